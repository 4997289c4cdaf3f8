// INPUT_API_ORBIS: the pad's forty objects, their scalings and the output commands.
#include "input/input_api_orbis.h"

#include "input/input_identification.h"
#include "input/input_ids.h"
#include "input/input_singleton.h"

#include "core/maths/matrix.h"
#include "kernel/engine_time.h"
#include "platform/input/input.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace KMT
{
namespace
{
// The PS4 pads' identities start here.
constexpr u64 IDENTITY_BASE = 2000;
constexpr float TRIGGER_RANGE = 32767.0f;
// The older sensor pads' scale: 113 counts per g around a centre of 512.
constexpr float SENSOR_COUNTS_PER_G = 113.0f;
constexpr float SENSOR_CENTRE = 512.0f;
constexpr float SENSOR_Y_OFFSET = 30.0f;
constexpr float GYRO_COUNTS_PER_90_DEGREES = 123.0f;
// The longest gap the gyroscope is integrated over: a stall must not spin the orientation.
constexpr float MAX_INTEGRATION_STEP = 0.1f;

enum POSITION : u32
{
    POS_LAXIS_HOR = 0,
    POS_SENSOR_X = 19,
    POS_SENSOR_GYRO = 22,
    POS_TOUCH_BUTTON = 23,
    POS_TOUCH_COUNT = 24,
    POS_TOUCH1 = 25,
    POS_TOUCH2 = 28,
    POS_ORIENTATION = 31,
    POS_ACCELERATION = 34,
    POS_ANGULAR_VELOCITY = 37,
};

struct BUTTON_SOURCE
{
    u32 _position;
    INPUT_PAD_BUTTON _button;
};
constexpr BUTTON_SOURCE BUTTONS[] = {
    {4, IPB_A},
    {5, IPB_Y},
    {6, IPB_X},
    {7, IPB_B},
    {8, IPB_DPAD_DOWN},
    {9, IPB_DPAD_UP},
    {10, IPB_DPAD_LEFT},
    {11, IPB_DPAD_RIGHT},
    {12, IPB_LEFT_SHOULDER},
    {14, IPB_LEFT_STICK},
    {15, IPB_RIGHT_SHOULDER},
    {17, IPB_RIGHT_STICK},
    {18, IPB_START},
    {POS_TOUCH_BUTTON, IPB_TOUCHPAD},
};
constexpr u32 POS_L2 = 13;
constexpr u32 POS_R2 = 16;

// SDL's stick reading as the pad's byte: 0 to 255 with 128 at rest.
i32 StickByte(i16 value)
{
    return (static_cast<i32>(value) + 32768) >> 8;
}

QUATERNION Multiply(const QUATERNION& a, const QUATERNION& b)
{
    return QUATERNION{
        a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
} // namespace

ORBIS_PAD_PS4::ORBIS_PAD_PS4(i32 userNumber)
    : INPUT_DEVICE(DEVICE_TYPE_PAD, DEVICE_PRODUCT_ORBIS, "Orbis_PadPs4"), _userNumber(userNumber)
{
    SetIdentity(INPUT_DEVICE_IDENTITY{{IDENTITY_BASE + static_cast<u64>(userNumber), 0}});
    for (i32 id = IOI_LAXIS_HOR; id <= IOI_START; ++id)
        AddObject(new INPUT_OBJECT(id));
    // No "Select" on this pad.
    for (i32 id = IOI_SENSOR_X; id <= IOI_ANGULAR_VELOCITY_Z; ++id)
        AddObject(new INPUT_OBJECT(id));
}

float ORBIS_PAD_PS4::StickValue(i32 byte)
{
    const i32 d = byte - 128;
    if (d >= -STICK_DEAD_ZONE && d <= STICK_DEAD_ZONE)
        return 0.0f;
    return d > 0 ? static_cast<float>(d + 1 - STICK_DEAD_ZONE) / STICK_RANGE
                 : static_cast<float>(d + STICK_DEAD_ZONE) / STICK_RANGE;
}

void ORBIS_PAD_PS4::OrientationAngles(const QUATERNION& q, float& pitch, float& yaw, float& roll)
{
    MATRIX m;
    MATRIX::SetRotationFromQuaternionScalar(m, q);
    // cos(pitch) is never negative, so the atan2 forms equal the divided ones and hold at ±90°.
    pitch = std::atan2(-m(2, 1), std::sqrt(m(2, 0) * m(2, 0) + m(2, 2) * m(2, 2)));
    yaw = std::atan2(m(2, 0), m(2, 2));
    roll = std::atan2(m(0, 1), m(1, 1));
}

QUATERNION ORBIS_PAD_PS4::Integrate(const QUATERNION& q, const float angularVelocity[3], float dt)
{
    const float rate =
        std::sqrt(angularVelocity[0] * angularVelocity[0] + angularVelocity[1] * angularVelocity[1] +
                  angularVelocity[2] * angularVelocity[2]);
    const float step = std::clamp(dt, 0.0f, MAX_INTEGRATION_STEP);
    if (!(rate > 0.0f) || step == 0.0f)
        return q;
    const float half = rate * step * 0.5f;
    const float s = std::sin(half) / rate;
    const QUATERNION turn{angularVelocity[0] * s, angularVelocity[1] * s, angularVelocity[2] * s,
                          std::cos(half)};
    QUATERNION out = Multiply(q, turn);
    const float length = std::sqrt(out.x * out.x + out.y * out.y + out.z * out.z + out.w * out.w);
    out = QUATERNION{out.x / length, out.y / length, out.z / length, out.w / length};
    return out;
}

void ORBIS_PAD_PS4::WriteSticks(const i16* axes)
{
    for (u32 i = 0; i < 4; ++i)
        GetObjectAt(POS_LAXIS_HOR + i)->SetRawValue(StickValue(StickByte(axes[i])));
}

void ORBIS_PAD_PS4::WriteTouches(const INPUT_PAD_STATE& state)
{
    const u32 count = (state._touches[0]._down ? 1u : 0u) + (state._touches[1]._down ? 1u : 0u);
    GetObjectAt(POS_TOUCH_COUNT)->SetRawValue(static_cast<float>(count));
    u32 written = 0;
    for (const INPUT_PAD_TOUCH& touch : state._touches)
    {
        if (!touch._down)
            continue;
        // The pad's own coordinates, then -1..1 across the pad. Absent touches keep their values.
        const float x = touch._x * TOUCH_WIDTH;
        const float y = touch._y * TOUCH_HEIGHT;
        const u32 base = written == 0 ? POS_TOUCH1 : POS_TOUCH2;
        GetObjectAt(base)->SetRawValue(static_cast<float>(touch._id));
        GetObjectAt(base + 1)->SetRawValue(x / TOUCH_WIDTH * 2.0f - 1.0f);
        GetObjectAt(base + 2)->SetRawValue(y / TOUCH_HEIGHT * 2.0f - 1.0f);
        ++written;
    }
}

void ORBIS_PAD_PS4::WriteMotion(const INPUT_PAD_STATE& state)
{
    float pitch = 0.0f;
    float yaw = 0.0f;
    float roll = 0.0f;
    OrientationAngles(_orientation, pitch, yaw, roll);
    GetObjectAt(POS_ORIENTATION)->SetRawValue(pitch);
    GetObjectAt(POS_ORIENTATION + 1)->SetRawValue(yaw);
    GetObjectAt(POS_ORIENTATION + 2)->SetRawValue(roll);
    for (u32 i = 0; i < 3; ++i)
    {
        GetObjectAt(POS_ACCELERATION + i)->SetRawValue(state._acceleration[i]);
        GetObjectAt(POS_ANGULAR_VELOCITY + i)->SetRawValue(state._angularVelocity[i]);
    }
    const float* a = state._acceleration;
    GetObjectAt(POS_SENSOR_X)->SetRawValue(-a[0] * SENSOR_COUNTS_PER_G / SENSOR_CENTRE);
    GetObjectAt(POS_SENSOR_X + 1)
        ->SetRawValue((-a[1] * SENSOR_COUNTS_PER_G - SENSOR_Y_OFFSET) / SENSOR_CENTRE);
    GetObjectAt(POS_SENSOR_X + 2)->SetRawValue(-a[2] * SENSOR_COUNTS_PER_G / SENSOR_CENTRE);
    const float degrees = state._angularVelocity[2] * 180.0f / std::numbers::pi_v<float>;
    GetObjectAt(POS_SENSOR_GYRO)->SetRawValue(degrees * GYRO_COUNTS_PER_90_DEGREES / 90.0f / SENSOR_CENTRE);
}

bool ORBIS_PAD_PS4::ReadState(float dt)
{
    INPUT_PAD_STATE state;
    const bool connected = _instance >= 0 && InputReadPad(_instance, state);
    if (connected)
    {
        WriteSticks(state._axes);
        for (const BUTTON_SOURCE& source : BUTTONS)
            GetObjectAt(source._position)->SetRawValue(state._buttons[source._button] != 0 ? 1.0f : 0.0f);
        GetObjectAt(POS_L2)->SetRawValue(static_cast<float>(state._axes[IPA_TRIGGER_LEFT]) / TRIGGER_RANGE);
        GetObjectAt(POS_R2)->SetRawValue(static_cast<float>(state._axes[IPA_TRIGGER_RIGHT]) / TRIGGER_RANGE);
        _orientation = Integrate(_orientation, state._angularVelocity, dt);
        for (u32 i = 0; i < 3; ++i)
        {
            _acceleration[i] = state._acceleration[i];
            _angularVelocity[i] = state._angularVelocity[i];
        }
        WriteMotion(state);
        WriteTouches(state);
    }
    if (connected != IsConnected())
        SetConnected(connected);
    return connected;
}

bool ORBIS_PAD_PS4::Command(i32 op, void* data, void* out)
{
    if (!IsConnected())
        return false;
    switch (op)
    {
    case IDC_VIBRATION:
    {
        if (data == nullptr)
            return true;
        const float* motors = static_cast<const float*>(data);
        _lastVibration[0] = static_cast<u8>(std::lround(std::clamp(motors[1], 0.0f, 1.0f) * 255.0f));
        _lastVibration[1] = static_cast<u8>(std::lround(std::clamp(motors[0], 0.0f, 1.0f) * 255.0f));
        if (_instance >= 0)
            InputRumble(_instance, static_cast<u16>(_lastVibration[0] * 257),
                        static_cast<u16>(_lastVibration[1] * 257), VIBRATION_MILLISECONDS);
        return true;
    }
    case IDC_READ_MOTION:
    {
        auto* motion = static_cast<INPUT_MOTION_STATE*>(out != nullptr ? out : data);
        if (motion == nullptr)
            return true;
        *motion = INPUT_MOTION_STATE{{_orientation.x, _orientation.y, _orientation.z, _orientation.w},
                                     {_acceleration[0], _acceleration[1], _acceleration[2], 0.0f},
                                     {_angularVelocity[0], _angularVelocity[1], _angularVelocity[2], 0.0f}};
        return true;
    }
    case IDC_RESET_ORIENTATION:
        _orientation = QUATERNION{0.0f, 0.0f, 0.0f, 1.0f};
        return true;
    case IDC_LIGHT_BAR:
    {
        const u8* colour = static_cast<const u8*>(data);
        for (u32 i = 0; i < 3; ++i)
            _lastLight[i] = colour != nullptr ? colour[i] : DEFAULT_LIGHT;
        if (_instance >= 0)
            InputSetLed(_instance, _lastLight[0], _lastLight[1], _lastLight[2]);
        return true;
    }
    default:
        return false;
    }
}

INPUT_API_ORBIS::~INPUT_API_ORBIS()
{
    Shutdown();
}

void INPUT_API_ORBIS::Init()
{
    // The controller layer's start is checked: without it the API stays unready.
    if (!InputSystemStart())
        return;
    for (u32 i = 0; i < PAD_COUNT; ++i)
        _pads[i] = new ORBIS_PAD_PS4(static_cast<i32>(i + 1));
    SetInitialised(true);
}

void INPUT_API_ORBIS::Shutdown()
{
    for (ORBIS_PAD_PS4*& pad : _pads)
    {
        RemoveAndDelete(pad);
        pad = nullptr;
    }
    SetInitialised(false);
}

void INPUT_API_ORBIS::Update()
{
    const TIME* time = TIME::Get();
    UpdateWithTime(time != nullptr ? static_cast<float>(time->GetStep() * 0.001) : 0.0f);
}

void INPUT_API_ORBIS::UpdateWithTime(float dt)
{
    if (!IsInitialised())
        return;
    for (ORBIS_PAD_PS4* pad : _pads)
    {
        if (pad->GetInstance() < 0)
        {
            i32 taken[PAD_COUNT];
            for (u32 i = 0; i < PAD_COUNT; ++i)
                taken[i] = _pads[i]->GetInstance();
            pad->SetInstance(FindFreeJoystick(INPUT_DRIVER_PLAYSTATION4, taken, PAD_COUNT));
        }
        const bool was = pad->IsConnected();
        const bool connected = pad->ReadState(dt);
        if (!connected)
            pad->SetInstance(-1);
        if (connected == was)
            continue;
        PublishConnection(pad, connected);
    }
}
} // namespace KMT
