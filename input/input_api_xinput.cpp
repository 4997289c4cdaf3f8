// INPUT_API_XINPUT: four pad slots, their table of twenty objects and the motors.
#include "input/input_api_xinput.h"

#include "input/input_identification.h"
#include "input/input_ids.h"
#include "input/input_singleton.h"

#include "platform/input/input.h"

namespace KMT
{
namespace
{
struct BUTTON_SOURCE
{
    i32 _id;
    INPUT_PAD_BUTTON _button;
};
// Objects 4-12 and 14-19 after the sticks, with the triggers at 13 and 16 read from axes.
constexpr i32 OBJECT_IDS[XINPUT_PAD::OBJECT_COUNT] = {
    IOI_LAXIS_HOR, IOI_LAXIS_VER, IOI_RAXIS_HOR, IOI_RAXIS_VER, IOI_CROSS,      IOI_TRIANGLE, IOI_SQUARE,
    IOI_CIRCLE,    IOI_DPAD_DOWN, IOI_DPAD_UP,   IOI_DPAD_LEFT, IOI_DPAD_RIGHT, IOI_L1,       IOI_L2,
    IOI_L3,        IOI_R1,        IOI_R2,        IOI_R3,        IOI_START,      IOI_SELECT,
};
constexpr BUTTON_SOURCE BUTTONS[] = {
    {IOI_CROSS, IPB_A},
    {IOI_TRIANGLE, IPB_Y},
    {IOI_SQUARE, IPB_X},
    {IOI_CIRCLE, IPB_B},
    {IOI_DPAD_DOWN, IPB_DPAD_DOWN},
    {IOI_DPAD_UP, IPB_DPAD_UP},
    {IOI_DPAD_LEFT, IPB_DPAD_LEFT},
    {IOI_DPAD_RIGHT, IPB_DPAD_RIGHT},
    {IOI_L1, IPB_LEFT_SHOULDER},
    {IOI_L3, IPB_LEFT_STICK},
    {IOI_R1, IPB_RIGHT_SHOULDER},
    {IOI_R3, IPB_RIGHT_STICK},
    {IOI_START, IPB_START},
    {IOI_SELECT, IPB_BACK},
};
constexpr float TRIGGER_RANGE = 32767.0f;
// The XInput slots' identities start here.
constexpr u64 IDENTITY_BASE = 3000;
} // namespace

XINPUT_PAD::XINPUT_PAD(i32 userIndex)
    : INPUT_DEVICE(DEVICE_TYPE_PAD, DEVICE_PRODUCT_XBOX, "XInput_Pad"), _userIndex(userIndex)
{
    SetIdentity(INPUT_DEVICE_IDENTITY{{IDENTITY_BASE + static_cast<u64>(userIndex), 0}});
    for (i32 id : OBJECT_IDS)
        AddObject(new INPUT_OBJECT(id));
}

float XINPUT_PAD::StickValue(i32 value)
{
    if (value >= -DEAD_ZONE && value <= DEAD_ZONE)
        return 0.0f;
    return value > 0 ? static_cast<float>(value + 1 - DEAD_ZONE) / STICK_RANGE
                     : static_cast<float>(value + DEAD_ZONE) / STICK_RANGE;
}

u16 XINPUT_PAD::MotorSpeed(float small, float big)
{
    const float share = small * 0.25f + big * 0.75f;
    if (!(share > 0.0f))
        return 0;
    return static_cast<u16>(share >= 1.0f ? 65535.0f : share * 65535.0f);
}

bool XINPUT_PAD::ReadState()
{
    INPUT_PAD_STATE state;
    const bool connected = _instance >= 0 && InputReadPad(_instance, state);
    if (connected)
    {
        // SDL's vertical axes already point down, as the game reads them.
        FindObject(IOI_LAXIS_HOR)->SetRawValue(StickValue(state._axes[IPA_LEFT_X]));
        FindObject(IOI_LAXIS_VER)->SetRawValue(StickValue(state._axes[IPA_LEFT_Y]));
        FindObject(IOI_RAXIS_HOR)->SetRawValue(StickValue(state._axes[IPA_RIGHT_X]));
        FindObject(IOI_RAXIS_VER)->SetRawValue(StickValue(state._axes[IPA_RIGHT_Y]));
        for (const BUTTON_SOURCE& source : BUTTONS)
            FindObject(source._id)->SetRawValue(state._buttons[source._button] != 0 ? 1.0f : 0.0f);
        FindObject(IOI_L2)->SetRawValue(static_cast<float>(state._axes[IPA_TRIGGER_LEFT]) / TRIGGER_RANGE);
        FindObject(IOI_R2)->SetRawValue(static_cast<float>(state._axes[IPA_TRIGGER_RIGHT]) / TRIGGER_RANGE);
    }
    if (connected != IsConnected())
        SetConnected(connected);
    return connected;
}

bool XINPUT_PAD::Command(i32 op, void* data, void*)
{
    if (op == IDC_VIBRATION && data != nullptr && _instance >= 0)
    {
        const float* motors = static_cast<const float*>(data);
        const u16 speed = MotorSpeed(motors[0], motors[1]);
        InputRumble(_instance, speed, speed, VIBRATION_MILLISECONDS);
    }
    return false;
}

INPUT_API_XINPUT::~INPUT_API_XINPUT()
{
    Shutdown();
}

void INPUT_API_XINPUT::Init()
{
    if (!InputSystemStart())
        return;
    for (u32 i = 0; i < SLOT_COUNT; ++i)
        _pads[i] = new XINPUT_PAD(static_cast<i32>(i));
    SetInitialised(true);
}

void INPUT_API_XINPUT::Shutdown()
{
    for (XINPUT_PAD*& pad : _pads)
    {
        RemoveAndDelete(pad);
        pad = nullptr;
    }
    SetInitialised(false);
}

void INPUT_API_XINPUT::Update()
{
    if (!IsInitialised())
        return;
    for (XINPUT_PAD* pad : _pads)
    {
        if (pad->GetInstance() < 0)
        {
            i32 taken[SLOT_COUNT];
            for (u32 i = 0; i < SLOT_COUNT; ++i)
                taken[i] = _pads[i]->GetInstance();
            pad->SetInstance(FindFreeJoystick(INPUT_DRIVER_XINPUT, taken, SLOT_COUNT));
        }
        const bool was = pad->IsConnected();
        const bool connected = pad->ReadState();
        // A slot whose controller went away takes the next one that arrives.
        if (!connected)
            pad->SetInstance(-1);
        if (connected == was)
            continue;
        PublishConnection(pad, connected);
    }
}
} // namespace KMT
