// The DirectInput family's devices: objects, scalings, open and poll.
#include "input/input_dx_devices.h"

#include "input/input_ids.h"
#include "input/input_singleton.h"

#include "core/string.h"

#include <cmath>

namespace KMT
{
namespace
{
// Both bounds inclusive: the diagonals press two directions.
bool HatIn(i32 hat, i32 from, i32 to)
{
    return hat >= from && hat <= to;
}

struct DEFAULT_ALIAS
{
    i32 _source;
    i32 _target;
};
constexpr DEFAULT_ALIAS GENERIC_PAD_LAYOUT[] = {
    {IOI_DX_BUTTON_BASE + 1, IOI_CROSS},  {IOI_DX_BUTTON_BASE + 2, IOI_CIRCLE},
    {IOI_DX_BUTTON_BASE + 3, IOI_SQUARE}, {IOI_DX_BUTTON_BASE + 4, IOI_TRIANGLE},
    {IOI_DX_BUTTON_BASE + 5, IOI_L1},     {IOI_DX_BUTTON_BASE + 6, IOI_R1},
    {IOI_DX_BUTTON_BASE + 7, IOI_SELECT}, {IOI_DX_BUTTON_BASE + 8, IOI_START},
    {IOI_DX_BUTTON_BASE + 9, IOI_L3},     {IOI_DX_BUTTON_BASE + 10, IOI_R3},
};

// The virtual camera controller's button bytes for objects b + 2 to b + 8.
constexpr u32 VIRTUAL_CAM_BUTTON_BYTES[] = {3, 2, 1, 0, 4, 5, 6};

float ButtonValue(u8 byte)
{
    return static_cast<float>(byte / 128);
}
} // namespace

INPUT_DEVICE_DX::INPUT_DEVICE_DX(i32 type, const char* typeName, const INPUT_DEVICE_IDENTITY& identity)
    : INPUT_DEVICE(type, DEVICE_PRODUCT_UNKNOWN, typeName)
{
    SetIdentity(identity);
}

DX_KEYBOARD::DX_KEYBOARD()
    : INPUT_DEVICE_DX(DEVICE_TYPE_KEYBOARD, "DX_Keyboard", INPUT_DEVICE_IDENTITY{{1, 0}})
{
}

bool DX_KEYBOARD::Open()
{
    for (i32 id = IOI_KEYBOARD_FIRST; id <= IOI_KEYBOARD_LAST; ++id)
        AddObject(new INPUT_OBJECT(id));
    return true;
}

bool DX_KEYBOARD::Poll()
{
    InputReadKeyboard(_keys);
    float returnValue = 0.0f;
    for (u32 i = 0; i < GetObjectCount(); ++i)
    {
        INPUT_OBJECT* object = GetObjectAt(i);
        u32 code = 0;
        if (!GetKeyCode(object->GetId(), code) || code > 255)
            continue;
        const float value = (_keys[code] & 0x80) != 0 ? 1.0f : 0.0f;
        if (object->GetId() == RETURN_ID)
            returnValue = value;
        else
            object->SetRawValue(value);
    }
    const INPUT_OBJECT* leftMenu = FindObject(LEFT_MENU_ID);
    if (leftMenu != nullptr && leftMenu->GetValue() != 0.0f)
        returnValue = 0.0f;
    if (INPUT_OBJECT* enter = FindObject(RETURN_ID))
        enter->SetRawValue(returnValue);
    return true;
}

bool DX_KEYBOARD::Command(i32 op, void* data, void*)
{
    if (op != IDC_OBJECT_LABEL || data == nullptr)
        return false;
    auto* request = static_cast<INPUT_OBJECT_LABEL_REQUEST*>(data);
    u32 code = 0;
    if (!GetKeyCode(request->_id, code))
        return false;
    request->_work = code;
    if (!GetKeyLabel(code, request->_label))
        request->_label = GetInputObjectName(request->_id);
    return true;
}

DX_MOUSE::DX_MOUSE()
    : INPUT_DEVICE_DX(DEVICE_TYPE_MOUSE, "DX_Mouse", INPUT_DEVICE_IDENTITY{{2, 0}}),
      _focusLostListener(this, FocusLost), _focusGainedListener(this, FocusGained)
{
    if (INPUT_SINGLETON* input = INPUT_SINGLETON::Get())
    {
        input->GetFocusLostList().AddListener(&_focusLostListener);
        input->GetFocusGainedList().AddListener(&_focusGainedListener);
    }
}

DX_MOUSE::~DX_MOUSE()
{
    if (INPUT_SINGLETON* input = INPUT_SINGLETON::Get())
    {
        input->GetFocusLostList().RemoveListener(&_focusLostListener);
        input->GetFocusGainedList().RemoveListener(&_focusGainedListener);
    }
}

void DX_MOUSE::FocusLost(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG)
{
    auto* mouse = static_cast<DX_MOUSE*>(owner);
    for (u32 i = 0; i < BUTTON_COUNT && 3 + i < mouse->GetObjectCount(); ++i)
        mouse->GetObjectAt(3 + i)->SetRawValue(0.0f);
}

void DX_MOUSE::FocusGained(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG)
{
    // The motion gathered while unfocused is dropped.
    InputReadMouse(static_cast<DX_MOUSE*>(owner)->_state);
}

bool DX_MOUSE::Open()
{
    for (i32 id = IOI_MOUSE_X; id <= IOI_BUTTON8; ++id)
        AddObject(new INPUT_OBJECT(id));
    return true;
}

bool DX_MOUSE::Poll()
{
    InputReadMouse(_state);
    GetObjectAt(0)->SetRawValue(static_cast<float>(_state._x));
    GetObjectAt(1)->SetRawValue(static_cast<float>(_state._y));
    GetObjectAt(2)->SetRawValue(static_cast<float>(_state._wheel));
    const INPUT_SINGLETON* input = INPUT_SINGLETON::Get();
    const bool focused = input == nullptr || input->IsWindowFocused();
    // The system gives the buttons in their physical order; no swap is reported.
    for (u32 i = 0; i < BUTTON_COUNT; ++i)
        GetObjectAt(3 + i)->SetRawValue(focused && _state._buttons[i] != 0 ? 1.0f : 0.0f);
    return true;
}

DX_GENERIC_PAD::DX_GENERIC_PAD(const INPUT_DEVICE_IDENTITY& identity)
    : INPUT_DEVICE_DX(DEVICE_TYPE_PAD, "DX_GenericPad", identity)
{
    for (i32& position : _positions)
        position = -1;
}

float DX_GENERIC_PAD::AxisValue(i32 reading)
{
    if (reading > -50 && reading < 50)
        return 0.0f;
    return reading > 0 ? static_cast<float>(reading - 50) / 1000.0f
                       : static_cast<float>(reading + 50) / 1000.0f;
}

bool DX_GENERIC_PAD::Open()
{
    INPUT_JOYSTICK_INFO info;
    const i32 instance = GetInstances().GetCount() == 1 ? GetInstances()[0] : -1;
    bool found = false;
    for (u32 i = 0; i < InputCountJoysticks() && !found; ++i)
        found = InputGetJoystickInfo(i, info) && info._instance == instance;
    if (!found)
        return false;
    // Axes in the order the system reports them: X, Y, Z, rotation X, Y, Z, then sliders.
    static constexpr u32 AXIS_ORDER[] = {AXIS_X,  AXIS_Y,  AXIS_Z,      AXIS_RX,
                                         AXIS_RY, AXIS_RZ, AXIS_SLIDER, AXIS_SLIDER};
    for (i32 i = 0; i < info._axes && i < static_cast<i32>(INPUT_JOYSTICK_MAX_AXES); ++i)
        _axisFlags |= AXIS_ORDER[i];
    if (info._hats > 0)
        _axisFlags |= AXIS_POV;
    // Buttons past the 128 named ids would reach other inputs' ids.
    _buttonCount = static_cast<u32>(info._buttons) < INPUT_DX_BUTTON_COUNT ? static_cast<u32>(info._buttons)
                                                                           : INPUT_DX_BUTTON_COUNT;
    auto add = [this](POSITION position, i32 id)
    {
        _positions[position] = static_cast<i32>(GetObjectCount());
        AddObject(new INPUT_OBJECT(id));
    };
    if (_axisFlags & AXIS_X)
        add(POS_X, IOI_LAXIS_HOR);
    if (_axisFlags & AXIS_Y)
        add(POS_Y, IOI_LAXIS_VER);
    if (_axisFlags & AXIS_RX)
        add(POS_RX, IOI_RAXIS_HOR);
    if (_axisFlags & AXIS_RY)
        add(POS_RY, IOI_RAXIS_VER);
    if (_axisFlags & AXIS_POV)
    {
        add(POS_POV_DOWN, IOI_DPAD_DOWN);
        add(POS_POV_UP, IOI_DPAD_UP);
        add(POS_POV_LEFT, IOI_DPAD_LEFT);
        add(POS_POV_RIGHT, IOI_DPAD_RIGHT);
    }
    if (_axisFlags & AXIS_Z)
    {
        add(POS_Z_POSITIVE, IOI_L2);
        add(POS_Z_NEGATIVE, IOI_R2);
    }
    if (_buttonCount > 0)
        _positions[POS_FIRST_BUTTON] = static_cast<i32>(GetObjectCount());
    for (u32 i = 0; i < _buttonCount; ++i)
        AddObject(new INPUT_OBJECT(static_cast<i32>(IOI_DX_BUTTON_BASE + 1 + i)));
    _hasEffect = true;
    return true;
}

void DX_GENERIC_PAD::Close()
{
    _hasEffect = false;
    _buttonCount = 0;
    _axisFlags = 0;
    for (i32& position : _positions)
        position = -1;
}

void DX_GENERIC_PAD::WriteAt(POSITION position, float value)
{
    if (_positions[position] >= 0)
        GetObjectAt(static_cast<u32>(_positions[position]))->SetRawValue(value);
}

bool DX_GENERIC_PAD::Poll()
{
    if (GetInstances().GetCount() != 1 || !InputReadJoystick(GetInstances()[0], _state))
        return false;
    const float z = AxisValue(_state._axes[2]);
    WriteAt(POS_Z_POSITIVE, z > 0.0f ? z : 0.0f);
    WriteAt(POS_Z_NEGATIVE, z < 0.0f ? -z : 0.0f);
    const i32 hat = _state._hat;
    const bool centred = hat < 0;
    WriteAt(POS_POV_DOWN, !centred && HatIn(hat, 13500, 22500) ? 1.0f : 0.0f);
    WriteAt(POS_POV_UP, !centred && (hat <= 4500 || hat >= 31500) ? 1.0f : 0.0f);
    WriteAt(POS_POV_LEFT, !centred && HatIn(hat, 22500, 31500) ? 1.0f : 0.0f);
    WriteAt(POS_POV_RIGHT, !centred && HatIn(hat, 4500, 13500) ? 1.0f : 0.0f);
    WriteAt(POS_X, AxisValue(_state._axes[0]));
    WriteAt(POS_Y, AxisValue(_state._axes[1]));
    WriteAt(POS_RX, AxisValue(_state._axes[3]));
    WriteAt(POS_RY, AxisValue(_state._axes[4]));
    if (_positions[POS_FIRST_BUTTON] >= 0)
    {
        const u32 first = static_cast<u32>(_positions[POS_FIRST_BUTTON]);
        for (u32 i = 0; i < _buttonCount; ++i)
            GetObjectAt(first + i)->SetRawValue(ButtonValue(_state._buttons[i]));
    }
    return true;
}

void DX_GENERIC_PAD::OnAttached()
{
    for (const DEFAULT_ALIAS& alias : GENERIC_PAD_LAYOUT)
        AddAlias(alias._source, alias._target);
}

void DX_GENERIC_PAD::SetForce(float small, float big)
{
    _lastForce = static_cast<i32>((small * 0.25f + big * 0.75f) * FORCE_SCALE);
    const float share = static_cast<float>(_lastForce) / FORCE_SCALE;
    const auto motor = static_cast<u16>(share > 0.0f ? std::lround(std::fmin(share, 1.0f) * 65535.0f) : 0);
    InputRumble(GetInstances()[0], motor, motor, FORCE_MILLISECONDS);
}

bool DX_GENERIC_PAD::Command(i32 op, void* data, void*)
{
    if (op == IDC_VIBRATION && data != nullptr && IsConnected() && _hasEffect &&
        GetInstances().GetCount() == 1)
    {
        const float* motors = static_cast<const float*>(data);
        SetForce(motors[0], motors[1]);
    }
    return false;
}

DX_VIRTUAL_CAM::DX_VIRTUAL_CAM(const INPUT_DEVICE_IDENTITY& identity)
    : INPUT_DEVICE_DX(DEVICE_TYPE_VIRTUALCAM, "DX_VirtualCam", identity)
{
}

bool DX_VIRTUAL_CAM::Open()
{
    if (GetInstances().GetCount() != 2)
        return false;
    for (i32 id = IOI_VIRTUAL_CAMERA_FIRST; id <= IOI_VIRTUAL_CAMERA_LAST; ++id)
        AddObject(new INPUT_OBJECT(id));
    return true;
}

bool DX_VIRTUAL_CAM::PollController(u32 controller)
{
    INPUT_JOYSTICK_STATE state;
    if (!InputReadJoystick(GetInstances()[controller], state))
        return false;
    const u32 base = controller * OBJECTS_PER_CONTROLLER;
    float horizontal = ((static_cast<float>(state._unscaledAxes[0]) - 8800.0f) * 2.0f - 44700.0f) / 44700.0f;
    if (horizontal >= -0.18f && horizontal <= 0.18f)
        horizontal = 0.0f;
    float vertical = ((static_cast<float>(state._unscaledAxes[1]) - 12800.0f) * 2.0f - 45200.0f) / 45200.0f;
    if (vertical >= -0.21f && vertical <= 0.21f)
        vertical = 0.0f;
    GetObjectAt(base)->SetRawValue(horizontal);
    GetObjectAt(base + 1)->SetRawValue(vertical);
    for (u32 i = 0; i < 7; ++i)
        GetObjectAt(base + 2 + i)->SetRawValue(ButtonValue(state._buttons[VIRTUAL_CAM_BUTTON_BYTES[i]]));
    GetObjectAt(base + 9)->SetRawValue(static_cast<float>(state._unscaledAxes[2]) / 128.0f);
    return true;
}

bool DX_VIRTUAL_CAM::Poll()
{
    return PollController(0) && PollController(1);
}
} // namespace KMT
