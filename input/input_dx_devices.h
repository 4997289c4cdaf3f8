// The DirectInput family of devices, read through the platform's input layer: the keyboard, the
// mouse, generic pads (joysticks without a game-controller mapping) and the virtual camera
// device made of the two "VCS Control" hand controllers.
#pragma once

#include "input/input_device.h"

#include "core/array.h"
#include "core/listener_list.h"
#include "platform/input/input.h"

namespace KMT
{
class INPUT_DEVICE_DX : public INPUT_DEVICE
{
public:
    INPUT_DEVICE_DX(i32 type, const char* typeName, const INPUT_DEVICE_IDENTITY& identity);

    // Creates the input objects; false when the device cannot be read.
    virtual bool Open() = 0;
    virtual void Close() {}
    // Reads the device and writes every object's raw value; false when it no longer answers.
    virtual bool Poll() = 0;

    // The platform joysticks the device reads (none for the keyboard and the mouse).
    ARRAY<i32>& GetInstances() { return _instances; }

private:
    ARRAY<i32> _instances;
};

class DX_KEYBOARD : public INPUT_DEVICE_DX
{
public:
    static constexpr i32 LEFT_MENU_ID = 2056;
    static constexpr i32 RETURN_ID = 2028;

    DX_KEYBOARD();
    bool Open() override;
    // Alt+Enter never reports Return.
    bool Poll() override;
    // Op 8: the key's label.
    bool Command(i32 op, void* data, void* out) override;

private:
    u8 _keys[256] = {};
};

class DX_MOUSE : public INPUT_DEVICE_DX
{
public:
    static constexpr u32 OBJECT_COUNT = 12;
    static constexpr u32 BUTTON_COUNT = 8;

    DX_MOUSE();
    ~DX_MOUSE() override;
    bool Open() override;
    bool Poll() override;

private:
    static void FocusLost(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG);
    static void FocusGained(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG);

    INPUT_MOUSE_STATE _state;
    CALLBACK_LISTENER _focusLostListener;
    CALLBACK_LISTENER _focusGainedListener;
};

class DX_GENERIC_PAD : public INPUT_DEVICE_DX
{
public:
    // Full force, as the constant-force effect's gain and magnitude count it.
    static constexpr float FORCE_SCALE = 10000.0f;
    static constexpr u32 FORCE_MILLISECONDS = 500;

    enum AXIS_FLAG : u32
    {
        AXIS_X = 1u << 0,
        AXIS_Y = 1u << 1,
        AXIS_Z = 1u << 2,
        AXIS_RX = 1u << 3,
        AXIS_RY = 1u << 4,
        AXIS_RZ = 1u << 5,
        AXIS_SLIDER = 1u << 6,
        AXIS_POV = 1u << 7,
    };
    enum POSITION : u32
    {
        POS_X,
        POS_Y,
        POS_RX,
        POS_RY,
        POS_POV_DOWN,
        POS_POV_UP,
        POS_POV_LEFT,
        POS_POV_RIGHT,
        POS_Z_POSITIVE,
        POS_Z_NEGATIVE,
        POS_FIRST_BUTTON,
        POS_COUNT
    };

    explicit DX_GENERIC_PAD(const INPUT_DEVICE_IDENTITY& identity);
    bool Open() override;
    void Close() override;
    bool Poll() override;
    // The default button layout as aliases.
    void OnAttached() override;
    // Op 0 restarts a 0.5 s force; every op answers false.
    bool Command(i32 op, void* data, void* out) override;
    void SetForce(float small, float big);

    // An axis reading to a value: dead zone below 50, then 1 per 1000.
    static float AxisValue(i32 reading);
    u32 GetButtonCount() const { return _buttonCount; }
    u32 GetAxisFlags() const { return _axisFlags; }
    // The last force magnitude sent, 0..10000.
    i32 GetLastForce() const { return _lastForce; }

private:
    void WriteAt(POSITION position, float value);

    INPUT_JOYSTICK_STATE _state;
    bool _hasEffect = false;
    u32 _buttonCount = 0;
    u32 _axisFlags = 0;
    i32 _positions[POS_COUNT];
    i32 _lastForce = 0;
};

class DX_VIRTUAL_CAM : public INPUT_DEVICE_DX
{
public:
    static constexpr u32 OBJECTS_PER_CONTROLLER = 10;

    explicit DX_VIRTUAL_CAM(const INPUT_DEVICE_IDENTITY& identity);
    bool Open() override;
    bool Poll() override;

private:
    bool PollController(u32 controller);
};
} // namespace KMT
