// PLAYER_TOUCH_PAD: finger records from the touch objects; TOUCH_PAD_AXIS: positions, drags and
// rotation from the records.
#include "input/player_touch_pad.h"

#include "input/input_ids.h"
#include "input/input_task.h"

#include "kernel/engine_time.h"
#include "kernel/frame_phases.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace KMT
{
namespace
{
constexpr float PI = std::numbers::pi_v<float>;
constexpr float TWO_PI = 2.0f * PI;

struct AXIS_ROW
{
    i32 _id;
    const char* _name;
    i32 _mode;
};

const AXIS_ROW AXIS_ROWS[] = {
    {TPA_X, "TouchPad_X", TOUCH_PAD_AXIS::MODE_DRAG},
    {TPA_Y, "TouchPad_Y", TOUCH_PAD_AXIS::MODE_DRAG},
    {TPA_POS_X, "TouchPad_PosX", TOUCH_PAD_AXIS::MODE_DRAG},
    {TPA_POS_Y, "TouchPad_PosY", TOUCH_PAD_AXIS::MODE_DRAG},
    {TPA_POS_X_SINGLE_TOUCH, "TouchPad_PosX_SingleTouch", TOUCH_PAD_AXIS::MODE_SINGLE_TOUCH_DRAG},
    {TPA_POS_Y_SINGLE_TOUCH, "TouchPad_PosY_SingleTouch", TOUCH_PAD_AXIS::MODE_SINGLE_TOUCH_DRAG},
    {TPA_ROTATION_DUAL_TOUCH, "TouchPad_Rotation_DualTouch", TOUCH_PAD_AXIS::MODE_ROTATION},
};

const AXIS_ROW* FindRow(i32 id)
{
    for (const AXIS_ROW& row : AXIS_ROWS)
    {
        if (row._id == id)
            return &row;
    }
    return nullptr;
}

float Clamp(float v, float low, float high)
{
    return v < low ? low : (v > high ? high : v);
}

float Length(const VECTOR2& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

float DistanceSquared(float ax, float ay, const TOUCH_RECORD& record)
{
    const float dx = ax - record._x;
    const float dy = ay - record._y;
    return dx * dx + dy * dy;
}

// An object value in -1..1 as a position in 0..1.
float ToPosition(float v)
{
    return (v + 1.0f) * 0.5f;
}

// One drag axis: the base moved by the drag times the factor, within [-1, 1] and the limits.
float DragAxis(float base, float drag, float factor, float low, float high)
{
    const float f = factor > 0.001f ? 1.0f / factor : 1.0f;
    return Clamp(Clamp(f * base + drag, -f, f) / f, low, high);
}
} // namespace

const char* GetTouchPadAxisName(i32 id)
{
    const AXIS_ROW* row = FindRow(id);
    return row != nullptr ? row->_name : "UNKNOWN";
}

i32 GetTouchPadAxisId(const char* name)
{
    for (const AXIS_ROW& row : AXIS_ROWS)
    {
        if (name != nullptr && std::strcmp(row._name, name) == 0)
            return row._id;
    }
    return TPA_UNKNOWN;
}

// ---------------------------------------------------------------------------------------
// TOUCH_PAD_AXIS

void TOUCH_PAD_AXIS::SetListening(PLAYER_TOUCH_PAD* pad, bool listening)
{
    if (pad != nullptr)
    {
        if (listening)
            pad->GetAxisListeners().AddListener(this);
        else
            pad->GetAxisListeners().RemoveListener(this);
    }
    _listening = listening;
}

void TOUCH_PAD_AXIS::Track(const PLAYER_TOUCH_PAD& pad)
{
    const TOUCH_RECORD& first = pad.GetRecord(0);
    const TOUCH_RECORD& second = pad.GetRecord(1);
    if (!_firstSeen && first._active)
        _firstAnchor = VECTOR2{first._x, first._y};
    if (!_secondSeen && second._active)
        _secondAnchor = VECTOR2{second._x, second._y};
    _firstSeen = first._active;
    _secondSeen = second._active;
    if (first._active)
    {
        _firstDrag = VECTOR2{first._x - _firstAnchor.x, first._y - _firstAnchor.y};
        _firstDragLength = Length(_firstDrag);
        _firstPosition = VECTOR2{first._x, first._y};
    }
    if (second._active)
    {
        _secondDrag = VECTOR2{second._x - _secondAnchor.x, second._y - _secondAnchor.y};
        _secondDragLength = Length(_secondDrag);
        _secondPosition = VECTOR2{second._x, second._y};
    }
}

void TOUCH_PAD_AXIS::Drag()
{
    // At the anchor or lifted: the output stays and becomes the base of the next drag.
    if (!(_firstDragLength > 0.0f))
    {
        _base = _output;
        return;
    }
    _output.x = DragAxis(_base.x, _firstDrag.x, _dragFactor.x, _limits[0], _limits[1]);
    _output.y = DragAxis(_base.y, _firstDrag.y, _dragFactor.y, _limits[2], _limits[3]);
}

void TOUCH_PAD_AXIS::Rotate(const PLAYER_TOUCH_PAD& pad)
{
    if (!pad.GetRecord(0)._active || !pad.GetRecord(1)._active)
    {
        _firstSeen = false;
        _secondSeen = false;
    }
    bool moved = false;
    if (_firstSeen && _secondSeen)
    {
        // y up.
        const VECTOR2 a{_secondAnchor.x - _firstAnchor.x, -(_secondAnchor.y - _firstAnchor.y)};
        const VECTOR2 b{_secondPosition.x - _firstPosition.x, -(_secondPosition.y - _firstPosition.y)};
        const float lengthA = Length(a);
        const float lengthB = Length(b);
        if (lengthA > 0.0f && lengthB > 0.0f)
        {
            const float cosine = Clamp((a.x * b.x + a.y * b.y) / (lengthA * lengthB), -1.0f, 1.0f);
            const float cross = a.x * b.y - a.y * b.x;
            const float sign = cross > 0.0f ? 1.0f : (cross < 0.0f ? -1.0f : cosine);
            float angle = std::acos(cosine) * sign;
            const float last = _lastRotationAngle;
            const float angleSign = angle > 0.0f ? 1.0f : (angle < 0.0f ? -1.0f : 0.0f);
            if (last * angleSign < 0.0f && std::fabs(last) > PI * 0.5f)
                angle -= std::floor((last >= 0.0f ? angle : angle + TWO_PI) / TWO_PI) * TWO_PI;
            if (std::fabs(last) > PI * 0.75f && std::fabs(angle) < PI * 0.5f)
            {
                // A jump across the half turn: the gesture restarts from new anchors.
                _firstSeen = false;
                _secondSeen = false;
            }
            else
            {
                _lastRotationAngle = Clamp(angle, -TWO_PI, TWO_PI);
                _rotationOutput = _lastRotationAngle / TWO_PI * _rotationFactor + _rotationBase;
                moved = true;
            }
        }
    }
    else
    {
        _lastRotationAngle = 0.0f;
    }
    _rotationOutput = Clamp(_rotationOutput, _limits[0], _limits[1]);
    if (!moved)
        _rotationBase = _rotationOutput;
}

void TOUCH_PAD_AXIS::Update(const PLAYER_TOUCH_PAD* pad)
{
    _firstPosition = VECTOR2{0.0f, 0.0f};
    _secondPosition = VECTOR2{0.0f, 0.0f};
    _firstDrag = VECTOR2{0.0f, 0.0f};
    _secondDrag = VECTOR2{0.0f, 0.0f};
    _firstDragLength = 0.0f;
    _secondDragLength = 0.0f;
    if (pad == nullptr)
        return;
    Track(*pad);
    if (_resetRequest)
    {
        _output = VECTOR2{0.0f, 0.0f};
        _base = VECTOR2{0.0f, 0.0f};
        _resetRequest = false;
    }
    if (_rotationResetRequest)
    {
        _rotationOutput = 0.0f;
        _rotationBase = 0.0f;
        _rotationResetRequest = false;
    }
    switch (_mode)
    {
    case MODE_DRAG:
        Drag();
        break;
    case MODE_SINGLE_TOUCH_DRAG:
        if (_firstSeen == _secondSeen)
        {
            // No finger or two: anchors are taken again at the next single touch.
            _firstSeen = false;
            _secondSeen = false;
            _base = _output;
        }
        else
        {
            Drag();
        }
        break;
    case MODE_ROTATION:
        Rotate(*pad);
        break;
    default:
        _mode = MODE_NONE;
        break;
    }
}

// ---------------------------------------------------------------------------------------
// PLAYER_TOUCH_PAD

PLAYER_TOUCH_PAD::PLAYER_TOUCH_PAD() = default;

PLAYER_TOUCH_PAD::~PLAYER_TOUCH_PAD()
{
    DeleteAxes();
    _axes.Destroy();
}

void* PLAYER_TOUCH_PAD::UpdateCallback(void* owner, void*, void*, void*)
{
    const TIME* time = TIME::Get();
    const double step = time != nullptr ? time->GetRawStep() : 0.0;
    const double now = time != nullptr ? time->GetElapsedMilliseconds() : 0.0;
    static_cast<PLAYER_TOUCH_PAD*>(owner)->Update(step, now);
    return nullptr;
}

void PLAYER_TOUCH_PAD::ResetRecords()
{
    _records[0] = TOUCH_RECORD();
    _records[1] = TOUCH_RECORD();
}

void PLAYER_TOUCH_PAD::Start()
{
    ResetRecords();
    _count = 0;
    SetPlayerIndex(PLAYER_INPUT_CLIENT::CURRENT_PLAYER);
    _touchButton.SetObjectId(IOI_TOUCH_BUTTON);
    _touchCount.SetObjectId(IOI_TOUCH_COUNT);
    _touchX[0].SetObjectId(IOI_TOUCH1_X);
    _touchX[1].SetObjectId(IOI_TOUCH2_X);
    _touchY[0].SetObjectId(IOI_TOUCH1_Y);
    _touchY[1].SetObjectId(IOI_TOUCH2_Y);
    _liftRemaining = 0.0f;
    if (_task == nullptr)
    {
        _task = new CALLBACK_TASK(this, UpdateCallback);
        AddInputTask(_task, FP_INPUT);
    }
    const TIME* time = TIME::Get();
    Update(0.0, time != nullptr ? time->GetElapsedMilliseconds() : 0.0);
}

void PLAYER_TOUCH_PAD::SetPlayerIndex(i32 playerIndex)
{
    ResetRecords();
    _buttonDown = false;
    _count = 0;
    PLAYER_INPUT_OBJECT* objects[] = {&_touchButton, &_touchCount, &_touchX[0],
                                      &_touchX[1],   &_touchY[0],  &_touchY[1]};
    for (PLAYER_INPUT_OBJECT* object : objects)
        object->SetPlayerIndex(playerIndex);
}

void PLAYER_TOUCH_PAD::Stop()
{
    ResetRecords();
    _count = 0;
    _buttonDown = false;
    if (_task == nullptr)
        return;
    RemoveInputTask(_task);
    delete _task;
    _task = nullptr;
}

bool PLAYER_TOUCH_PAD::AddAxis(i32 axisId)
{
    const AXIS_ROW* row = FindRow(axisId);
    if (row == nullptr || FindAxis(axisId) != nullptr)
        return false;
    TOUCH_PAD_AXIS* axis = new TOUCH_PAD_AXIS(row->_mode);
    axis->SetListening(this, true);
    _axes.PushBack(AXIS_ENTRY{axisId, axis});
    return true;
}

TOUCH_PAD_AXIS* PLAYER_TOUCH_PAD::FindAxis(i32 axisId) const
{
    for (const AXIS_ENTRY& entry : _axes)
    {
        if (entry._id == axisId && entry._axis != nullptr)
            return entry._axis;
    }
    return nullptr;
}

float PLAYER_TOUCH_PAD::GetAxisValue(i32 axisId) const
{
    const TOUCH_PAD_AXIS* axis = FindAxis(axisId);
    if (axis == nullptr)
        return 0.0f;
    switch (axisId)
    {
    case TPA_X:
        return axis->_firstPosition.x;
    case TPA_Y:
        return axis->_firstPosition.y;
    case TPA_POS_X:
    case TPA_POS_X_SINGLE_TOUCH:
        return axis->_output.x;
    case TPA_POS_Y:
    case TPA_POS_Y_SINGLE_TOUCH:
        return axis->_output.y;
    default:
        return axis->_rotationOutput;
    }
}

void PLAYER_TOUCH_PAD::SetAxisValue(i32 axisId, float a, float b)
{
    TOUCH_PAD_AXIS* axis = FindAxis(axisId);
    if (axis == nullptr)
        return;
    axis->_output = VECTOR2{a, b};
    axis->_base = VECTOR2{a, b};
    axis->_rotationOutput = a;
    axis->_rotationBase = a;
}

void PLAYER_TOUCH_PAD::DeleteAxes()
{
    Stop();
    for (AXIS_ENTRY& entry : _axes)
        delete entry._axis;
    _axes.Clear();
}

void PLAYER_TOUCH_PAD::ReadTouches(double realFrameMilliseconds)
{
    _buttonDown = _touchButton.ReadValue() > 0.0f;
    const i32 n = static_cast<i32>(_touchCount.ReadValue());
    if (_liftDelay > 0.0f && _liftRemaining > 0.0f && n <= 0 && _count > 0)
    {
        // A lost contact is held over: the touches keep their state for this frame.
        _liftRemaining -= static_cast<float>(realFrameMilliseconds);
        return;
    }
    _count = n;
    if (_count != 0)
    {
        _raw[0] = _touchX[0].ReadValue();
        _raw[1] = _touchY[0].ReadValue();
        _raw[2] = _touchX[1].ReadValue();
        _raw[3] = _touchY[1].ReadValue();
    }
    else
    {
        ResetRecords();
    }
    _liftRemaining = _liftDelay;
}

void PLAYER_TOUCH_PAD::AssignRecords(double nowMilliseconds)
{
    const float ax = ToPosition(_raw[0]);
    const float ay = ToPosition(_raw[1]);
    const bool two = _count > 1;
    const float bx = two ? ToPosition(_raw[2]) : 0.0f;
    const float by = two ? ToPosition(_raw[3]) : 0.0f;
    TOUCH_RECORD* p = &_records[0];
    TOUCH_RECORD* q = &_records[1];
    if (_records[0]._active || _records[1]._active)
    {
        bool swap = false;
        if (two || (_records[0]._active && _records[1]._active))
            swap = DistanceSquared(ax, ay, _records[1]) <= DistanceSquared(ax, ay, _records[0]);
        else
            swap = !_records[0]._active;
        if (swap)
        {
            p = &_records[1];
            q = &_records[0];
        }
    }
    if (!p->_active)
    {
        p->_downTime = nowMilliseconds;
        p->_startX = ax;
        p->_startY = ay;
    }
    p->_x = ax;
    p->_y = ay;
    p->_active = true;
    if (two)
    {
        if (!q->_active)
        {
            q->_downTime = nowMilliseconds;
            q->_startX = bx;
            q->_startY = by;
        }
        q->_x = bx;
        q->_y = by;
    }
    q->_active = two;
}

void PLAYER_TOUCH_PAD::Update(double realFrameMilliseconds, double nowMilliseconds)
{
    ReadTouches(realFrameMilliseconds);
    _buttonDown = _touchButton.ReadValue() > 0.0f;
    if (_count > 0)
        AssignRecords(nowMilliseconds);
    _axisListeners.NotifyEach1(reinterpret_cast<LISTENER_ARG>(this));
}
} // namespace KMT
