// A player's touch pad: PLAYER_TOUCH_PAD follows the pad's touch objects and keeps a record per
// finger; TOUCH_PAD_AXIS turns the fingers into named axes (position, drags, two-finger rotation).
#pragma once

#include "input/player_input_client.h"

#include "core/array.h"
#include "core/listener_list.h"
#include "core/maths/vector.h"
#include "core/types.h"
#include "kernel/task.h"

namespace KMT
{
class PLAYER_TOUCH_PAD;

enum TOUCH_PAD_AXIS_ID : i32
{
    TPA_UNKNOWN = 100000,
    TPA_X = 100001,
    TPA_Y = 100002,
    TPA_POS_X = 100003,
    TPA_POS_Y = 100004,
    TPA_POS_X_SINGLE_TOUCH = 100005,
    TPA_POS_Y_SINGLE_TOUCH = 100006,
    TPA_ROTATION_DUAL_TOUCH = 100007,
};

// "UNKNOWN" for any other id.
const char* GetTouchPadAxisName(i32 id);
// 100000 for an unmatched name.
i32 GetTouchPadAxisId(const char* name);

// One finger; positions in [0, 1].
struct TOUCH_RECORD
{
    bool _active = false;
    double _downTime = 0.0;
    float _startX = 0.5f;
    float _startY = 0.5f;
    float _x = 0.5f;
    float _y = 0.5f;
};

class TOUCH_PAD_AXIS : public LISTENER
{
public:
    enum MODE : i32
    {
        MODE_NONE = 0,
        // The output follows drags of the first finger.
        MODE_DRAG = 1,
        // Drags of one finger only.
        MODE_SINGLE_TOUCH_DRAG = 2,
        // Two-finger rotation.
        MODE_ROTATION = 3,
    };

    explicit TOUCH_PAD_AXIS(i32 mode) : _mode(mode) {}

    // Told once per frame by the pad (one-argument notification).
    void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify2(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify3(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify4(LISTENER_ARG pad, LISTENER_ARG, LISTENER_ARG) override
    {
        Update(reinterpret_cast<const PLAYER_TOUCH_PAD*>(pad));
    }
    void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}

    void Update(const PLAYER_TOUCH_PAD* pad);
    void SetListening(PLAYER_TOUCH_PAD* pad, bool listening);

    i32 GetMode() const { return _mode; }
    void SetMode(i32 mode) { _mode = mode; }
    bool IsListening() const { return _listening; }

    VECTOR2 _firstDrag = {0.0f, 0.0f};
    VECTOR2 _secondDrag = {0.0f, 0.0f};
    float _firstDragLength = 0.0f;
    float _secondDragLength = 0.0f;
    VECTOR2 _firstPosition = {0.0f, 0.0f};
    VECTOR2 _secondPosition = {0.0f, 0.0f};
    bool _resetRequest = false;
    VECTOR2 _output = {0.0f, 0.0f};
    VECTOR2 _dragFactor = {2.0f, 2.0f};
    // Min x, max x, min y, max y; the rotation output uses the x limits.
    float _limits[4] = {-1.0f, 1.0f, -1.0f, 1.0f};
    bool _rotationResetRequest = false;
    float _rotationOutput = 0.0f;
    float _rotationFactor = 2.0f;
    VECTOR2 _base = {0.0f, 0.0f};
    float _rotationBase = 0.0f;
    VECTOR2 _firstAnchor = {0.0f, 0.0f};
    VECTOR2 _secondAnchor = {0.0f, 0.0f};
    bool _firstSeen = false;
    bool _secondSeen = false;
    float _lastRotationAngle = 0.0f;

private:
    void Track(const PLAYER_TOUCH_PAD& pad);
    void Drag();
    void Rotate(const PLAYER_TOUCH_PAD& pad);

    bool _listening = false;
    i32 _mode;
};

class PLAYER_TOUCH_PAD
{
public:
    PLAYER_TOUCH_PAD();
    PLAYER_TOUCH_PAD(const PLAYER_TOUCH_PAD&) = delete;
    PLAYER_TOUCH_PAD& operator=(const PLAYER_TOUCH_PAD&) = delete;
    // Stops and deletes the axes.
    virtual ~PLAYER_TOUCH_PAD();

    // Current player, objects bound, the FP_INPUT task registered, one update at once.
    void Start();
    void SetPlayerIndex(i32 playerIndex);
    void Stop();
    bool AddAxis(i32 axisId);
    TOUCH_PAD_AXIS* FindAxis(i32 axisId) const;
    float GetAxisValue(i32 axisId) const;
    void SetAxisValue(i32 axisId, float a, float b);
    void DeleteAxes();

    // The task's body: the milliseconds of the last frame, and the clock's now.
    void Update(double realFrameMilliseconds, double nowMilliseconds);

    const TOUCH_RECORD& GetRecord(u32 index) const { return _records[index]; }
    i32 GetTouchCount() const { return _count; }
    bool IsButtonDown() const { return _buttonDown; }
    bool HasTask() const { return _task != nullptr; }
    LISTENER_LIST& GetAxisListeners() { return _axisListeners; }

    // Milliseconds a lost contact is held over; off when not above 0.
    float _liftDelay = -1.0f;

private:
    struct AXIS_ENTRY
    {
        i32 _id;
        TOUCH_PAD_AXIS* _axis;
    };

    static void* UpdateCallback(void* owner, void*, void*, void*);
    void ResetRecords();
    void ReadTouches(double realFrameMilliseconds);
    void AssignRecords(double nowMilliseconds);

    LISTENER_LIST _axisListeners;
    PLAYER_INPUT_OBJECT _touchButton;
    PLAYER_INPUT_OBJECT _touchCount;
    // First and second touch.
    PLAYER_INPUT_OBJECT _touchX[2];
    PLAYER_INPUT_OBJECT _touchY[2];
    CALLBACK_TASK* _task = nullptr;
    bool _buttonDown = false;
    TOUCH_RECORD _records[2];
    float _liftRemaining = 0.0f;
    i32 _count = 0;
    // Object values, -1 to 1: first x, first y, second x, second y.
    float _raw[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ARRAY<AXIS_ENTRY> _axes;
};
} // namespace KMT
