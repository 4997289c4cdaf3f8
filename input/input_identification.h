// Which input API serves an attached joystick, and the once-per-product telemetry report of
// newly identified game controllers.
#pragma once

#include "core/array.h"
#include "core/types.h"

namespace KMT
{
struct INPUT_JOYSTICK_INFO;

enum INPUT_DRIVER : i32
{
    INPUT_DRIVER_DIRECTINPUT = 0,
    INPUT_DRIVER_PLAYSTATION4 = 1,
    INPUT_DRIVER_PLAYSTATION3 = 2,
    INPUT_DRIVER_XINPUT = 3,
};

// "DirectInput", "Playstation4", "Playstation3", "XInput".
const char* GetInputDriverName(INPUT_DRIVER driver);

// By the APIs ready now: PS4 and PS5 controllers to the DualShock API, "PLAYSTATION(R)3
// Controller" to the libpad API, other game controllers to the XInput API, the rest to the
// DirectInput API.
INPUT_DRIVER IdentifyJoystick(const INPUT_JOYSTICK_INFO& info);

// The first attached joystick that the driver serves and that is not among the taken ones; -1
// when none is.
i32 FindFreeJoystick(INPUT_DRIVER driver, const i32* taken, u32 takenCount);

// Records one telemetry event; installed at start-up when a telemetry client exists.
using INPUT_TELEMETRY_FUNCTION = void (*)(const char* type, const char* payload);
void SetInputTelemetry(INPUT_TELEMETRY_FUNCTION function);

// The first identifications of a run are not reported; afterwards each product once.
class INPUT_PRODUCT_REPORTER
{
public:
    static constexpr i32 SKIPPED_IDENTIFICATIONS = 10;

    void Report(const INPUT_JOYSTICK_INFO& info, INPUT_DRIVER driver);
    u32 GetReportedCount() const { return _reported.GetCount(); }

private:
    i32 _skip = SKIPPED_IDENTIFICATIONS;
    // (product << 16) | vendor of every product reported.
    ARRAY<u32> _reported;
};
} // namespace KMT
