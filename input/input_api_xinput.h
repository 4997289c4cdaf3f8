// INPUT_API_XINPUT: game controllers of every family but the PlayStation ones, in four slots that
// exist for the API's life and enter and leave the connected devices.
#pragma once

#include "input/input_device.h"

namespace KMT
{
class XINPUT_PAD : public INPUT_DEVICE
{
public:
    static constexpr i32 OBJECT_COUNT = 20;
    static constexpr i32 DEAD_ZONE = 5000;
    static constexpr float STICK_RANGE = 27768.0f;
    static constexpr u32 VIBRATION_MILLISECONDS = 500;

    explicit XINPUT_PAD(i32 userIndex);

    // Reads the slot's controller; false when the slot has none. Objects keep their values then.
    bool ReadState();
    // Op 0 sets both motors; every op answers false.
    bool Command(i32 op, void* data, void* out) override;

    // A stick reading to a value: 0 within the dead zone, both extremes exactly 1 and -1.
    static float StickValue(i32 value);
    // The speed both motors get for a request.
    static u16 MotorSpeed(float small, float big);

    i32 GetUserIndex() const { return _userIndex; }
    // The platform controller in this slot, -1 when none.
    i32 GetInstance() const { return _instance; }
    void SetInstance(i32 instance) { _instance = instance; }

private:
    i32 _userIndex;
    i32 _instance = -1;
};

class INPUT_API_XINPUT : public INPUT_API
{
public:
    static constexpr u32 SLOT_COUNT = 4;

    static INPUT_API* Make() { return new INPUT_API_XINPUT(); }
    ~INPUT_API_XINPUT() override;

    // Without the platform's controller layer the API stays uninitialised and has no pads.
    void Init() override;
    void Shutdown() override;
    void Update() override;
    i32 GetApiKind() const override { return INPUT_API_KIND_XINPUT; }

    XINPUT_PAD* GetPad(u32 slot) const { return _pads[slot]; }

private:
    XINPUT_PAD* _pads[SLOT_COUNT] = {};
};
} // namespace KMT
