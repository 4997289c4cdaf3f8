// INPUT_BUTTON: one input object of one user as a digital button with hysteresis, optional
// auto-repeat and per-frame press and release counts, updated in FP_PRE_INPUT.
#pragma once

#include "input/input_client.h"

#include "core/listener_list.h"
#include "core/types.h"
#include "kernel/task.h"

namespace KMT
{
class INPUT_BUTTON
{
public:
    static constexpr float PRESS_THRESHOLD = 0.75f;
    static constexpr float RELEASE_THRESHOLD = 0.25f;
    static constexpr float MIN_REPEAT_DELAY = 0.05f;
    static constexpr float FIRST_REPEAT_DELAY = 0.25f;
    // Each repeat shortens the next delay by this factor, down to the minimum.
    static constexpr float REPEAT_DELAY_FACTOR = 0.75f;
    // The longest real-time step a frame adds to the held time.
    static constexpr float MAX_REAL_STEP = 0.1f;

    // In the context "Game", started.
    INPUT_BUTTON();
    INPUT_BUTTON(const INPUT_BUTTON&) = delete;
    INPUT_BUTTON& operator=(const INPUT_BUTTON&) = delete;
    virtual ~INPUT_BUTTON();

    // Binds the watcher and registers the update task (again).
    void Start();
    // Removes the update task.
    void Stop();
    bool IsPressed();
    bool WasPressed();
    u32 GetPressesThisFrame() const { return _pressesThisFrame; }
    u32 GetReleasesThisFrame() const { return _releasesThisFrame; }

    // The task's body; the held time advances by the frame's step in seconds, game or real time
    // as the button is set (real steps are capped at 0.1 s).
    void Update(float gameStepSeconds, float realStepSeconds);
    // Applies the thresholds to a new value.
    void OnValueChanged(float value);

    INPUT_OBJECT_WATCHER& GetWatcher() { return _watcher; }
    LISTENER_LIST& GetPressList() { return _pressList; }
    LISTENER_LIST& GetReleaseList() { return _releaseList; }
    bool HasTask() const { return _task != nullptr; }
    float GetHeldTime() const { return _heldTime; }
    float GetCurrentRepeatDelay() const { return _currentRepeatDelay; }

    float _pressThreshold = PRESS_THRESHOLD;
    float _releaseThreshold = RELEASE_THRESHOLD;
    bool _autoRepeat = false;
    float _minRepeatDelay = MIN_REPEAT_DELAY;
    float _firstRepeatDelay = FIRST_REPEAT_DELAY;
    bool _realTime = false;

private:
    static void* UpdateCallback(void* owner, void*, void*, void*);
    static void ValueChanged(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG);
    void Press();
    void Release();

    LISTENER_LIST _pressList;
    LISTENER_LIST _releaseList;
    CALLBACK_LISTENER _changeListener;
    float _lastValue = 0.0f;
    CALLBACK_TASK* _task = nullptr;
    INPUT_OBJECT_WATCHER _watcher;
    float _heldTime = 0.0f;
    float _currentRepeatDelay = 0.0f;
    bool _pressed = false;
    u32 _pressesThisFrame = 0;
    u32 _releasesThisFrame = 0;
};
} // namespace KMT
