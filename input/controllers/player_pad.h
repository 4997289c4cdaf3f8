// Player devices: PLAYER_DEVICE_ABC mirrors a player's input objects into named variables once
// per frame; PLAYER_PAD mirrors every pad input object and adds stick lengths, touch-pad axes
// and a sensor-driven stick. INPUT_SERVICE resets a pad's orientation sensor.
#pragma once

#include "input/player_input_client.h"
#include "input/player_sticks.h"
#include "input/player_touch_pad.h"

#include "object_model/communicator.h"

#include "core/array.h"
#include "core/types.h"

namespace KMT
{
class CALLBACK_TASK;

class PLAYER_DEVICE_ABC : public COMMUNICATOR
{
public:
    static constexpr i32 CLASS_ID = CLASS_PLAYER_DEVICE_ABC;
    static constexpr u32 INPUT_CAPACITY = 195;

    struct INPUT_ENTRY
    {
        // What scripts read; the entry's variable points here.
        float _value = 0.0f;
        PLAYER_INPUT_OBJECT _input;
    };

    PLAYER_DEVICE_ABC(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~PLAYER_DEVICE_ABC() override;

    virtual void OnActivated() {}
    virtual void OnDeactivated() {}
    virtual void OnPlayerIndexSet(i32) {}
    virtual void Update() {}

    void CreateInputList();
    // Nothing once the list is full.
    void AddInput(i32 id);
    PLAYER_INPUT_OBJECT* FindInput(i32 id) const;
    void SetPlayerIndex(i32 index);
    void SetDisabledDuringPause(bool on);
    void Activate();
    void Deactivate();
    // The task's body: every entry refreshed, then Update.
    void RefreshInputs();

    bool IsActive() const { return _task != nullptr; }
    i32 GetPlayerIndex() const { return _playerIndex; }
    bool IsDisabledDuringPause() const { return _disabledDuringPause; }
    const ARRAY<INPUT_ENTRY*>* GetInputs() const { return _inputs; }

private:
    static void* TaskCallback(void* owner, void*, void*, void*);
    void DestroyInputList();

    CALLBACK_TASK* _task = nullptr;
    i32 _playerIndex = -1;
    // Entries are allocated one by one so that their variables' addresses hold.
    ARRAY<INPUT_ENTRY*>* _inputs = nullptr;
    bool _disabledDuringPause = true;
};

class PLAYER_PAD : public PLAYER_DEVICE_ABC
{
public:
    static constexpr i32 CLASS_ID = CLASS_PLAYER_PAD;
    // The pad variables plus the named ones.
    static constexpr u32 NAMED_VARIABLE_COUNT = 29;

    PLAYER_PAD(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~PLAYER_PAD() override;

    void OnActivated() override;
    void OnDeactivated() override;
    void OnPlayerIndexSet(i32 index) override;
    void Update() override;
    void UpdateSensor();

    float _lAxisLength = 0.0f;
    float _rAxisLength = 0.0f;
    PLAYER_TOUCH_PAD _touchPad;
    TOUCH_PAD_AXIS _touchAxis{TOUCH_PAD_AXIS::MODE_DRAG};
    float _touchAxis1Hor = 0.0f;
    float _touchAxis1Ver = 0.0f;
    float _touchAxis2Hor = 0.0f;
    float _touchAxis2Ver = 0.0f;
    float _touchAxis1Length = 0.0f;
    float _touchAxis2Length = 0.0f;
    // The touch axis's mode as scripts write it; handed to the axis at each update.
    i32 _touchRelativeMode = TOUCH_PAD_AXIS::MODE_DRAG;
    i32 _sensorMode = PAD_MOTION_STICK::MODE_NONE;
    PAD_MOTION_STICK _motionStick;

private:
    void RegisterNamedVariables();
    void ResetMotionStick();
    static float ReadOf(PLAYER_INPUT_OBJECT* input);

    PLAYER_INPUT_OBJECT* _sticks[4] = {};
};

// Registers PLAYER_DEVICE_ABC, PLAYER_PAD and the INPUT_SERVICE script service in the game bank.
void RegisterPlayerDeviceClasses();
// The service's operation: op 2 on the user's first pad; nothing for a bad index or no pad.
void ResetDeviceOrientation(i32 userIndex);
} // namespace KMT
