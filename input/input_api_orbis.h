// INPUT_API_ORBIS: PS4 and PS5 controllers in four pads that exist for the API's life, with the
// touchpad, the motion sensors, an orientation integrated from the gyroscope, vibration and the
// light bar.
#pragma once

#include "input/input_device.h"

#include "core/maths/quaternion.h"
#include "platform/input/input.h"

namespace KMT
{
// The motion read-back of op 1: three rows of four floats.
struct INPUT_MOTION_STATE
{
    float _orientation[4];
    float _acceleration[4];
    float _angularVelocity[4];
};

class ORBIS_PAD_PS4 : public INPUT_DEVICE
{
public:
    static constexpr u32 OBJECT_COUNT = 40;
    static constexpr i32 STICK_DEAD_ZONE = 16;
    static constexpr float STICK_RANGE = 112.0f;
    static constexpr float TOUCH_WIDTH = 1920.0f;
    static constexpr float TOUCH_HEIGHT = 942.0f;
    static constexpr u32 VIBRATION_MILLISECONDS = 500;
    static constexpr u8 DEFAULT_LIGHT = 15;

    explicit ORBIS_PAD_PS4(i32 userNumber);

    // Reads the pad; dt (seconds since the previous read) moves the orientation by the gyroscope.
    bool ReadState(float dt);
    bool Command(i32 op, void* data, void* out) override;

    // A stick byte (0-255, centre 128) to a value.
    static float StickValue(i32 byte);
    // Pitch, yaw and roll of an orientation, without the division by cos(pitch) that fails at ±90°.
    static void OrientationAngles(const QUATERNION& q, float& pitch, float& yaw, float& roll);
    // The orientation turned by an angular velocity (radians per second, pad axes) for dt seconds.
    static QUATERNION Integrate(const QUATERNION& q, const float angularVelocity[3], float dt);

    i32 GetUserNumber() const { return _userNumber; }
    i32 GetInstance() const { return _instance; }
    void SetInstance(i32 instance) { _instance = instance; }
    const QUATERNION& GetOrientation() const { return _orientation; }
    // The last vibration bytes {big, small} and light colour sent.
    const u8* GetLastVibration() const { return _lastVibration; }
    const u8* GetLastLight() const { return _lastLight; }

private:
    void WriteSticks(const i16* axes);
    void WriteTouches(const INPUT_PAD_STATE& state);
    void WriteMotion(const INPUT_PAD_STATE& state);

    i32 _userNumber;
    i32 _instance = -1;
    QUATERNION _orientation = {0.0f, 0.0f, 0.0f, 1.0f};
    float _acceleration[3] = {};
    float _angularVelocity[3] = {};
    u8 _lastVibration[2] = {};
    u8 _lastLight[3] = {};
};

class INPUT_API_ORBIS : public INPUT_API
{
public:
    static constexpr u32 PAD_COUNT = 4;

    static INPUT_API* Make() { return new INPUT_API_ORBIS(); }
    ~INPUT_API_ORBIS() override;

    // Stays uninitialised, without pads, when the platform's controller layer cannot start.
    void Init() override;
    void Shutdown() override;
    void Update() override;
    i32 GetApiKind() const override { return INPUT_API_KIND_ORBIS; }
    // The update with its frame time in seconds.
    void UpdateWithTime(float dt);

    ORBIS_PAD_PS4* GetPad(u32 index) const { return _pads[index]; }

private:
    ORBIS_PAD_PS4* _pads[PAD_COUNT] = {};
};
} // namespace KMT
