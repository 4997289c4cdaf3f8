// Joystick identification and the device-product telemetry.
#include "input/input_identification.h"

#include "input/input_device.h"
#include "input/input_singleton.h"

#include "core/string.h"
#include "platform/input/input.h"

#include <strings.h>

namespace KMT
{
namespace
{
INPUT_TELEMETRY_FUNCTION s_telemetry = nullptr;

constexpr const char* PS3_PRODUCT_NAME = "PLAYSTATION(R)3 Controller";

bool IsApiReady(i32 kind)
{
    const INPUT_SINGLETON* input = INPUT_SINGLETON::Get();
    return input != nullptr && input->IsApiReady(kind);
}
} // namespace

const char* GetInputDriverName(INPUT_DRIVER driver)
{
    switch (driver)
    {
    case INPUT_DRIVER_PLAYSTATION4:
        return "Playstation4";
    case INPUT_DRIVER_PLAYSTATION3:
        return "Playstation3";
    case INPUT_DRIVER_XINPUT:
        return "XInput";
    default:
        return "DirectInput";
    }
}

INPUT_DRIVER IdentifyJoystick(const INPUT_JOYSTICK_INFO& info)
{
    if (info._kind == IJK_PLAYSTATION && IsApiReady(INPUT_API_KIND_ORBIS))
        return INPUT_DRIVER_PLAYSTATION4;
    if (IsApiReady(INPUT_API_KIND_LIBPAD) && strcasecmp(info._name, PS3_PRODUCT_NAME) == 0)
        return INPUT_DRIVER_PLAYSTATION3;
    if (info._kind != IJK_GENERIC && IsApiReady(INPUT_API_KIND_XINPUT))
        return INPUT_DRIVER_XINPUT;
    return INPUT_DRIVER_DIRECTINPUT;
}

i32 FindFreeJoystick(INPUT_DRIVER driver, const i32* taken, u32 takenCount)
{
    INPUT_JOYSTICK_INFO info;
    for (u32 i = 0; i < InputCountJoysticks(); ++i)
    {
        if (!InputGetJoystickInfo(i, info) || IdentifyJoystick(info) != driver)
            continue;
        bool used = false;
        for (u32 j = 0; j < takenCount; ++j)
            used = used || taken[j] == info._instance;
        if (!used)
            return info._instance;
    }
    return -1;
}

void SetInputTelemetry(INPUT_TELEMETRY_FUNCTION function)
{
    s_telemetry = function;
}

void INPUT_PRODUCT_REPORTER::Report(const INPUT_JOYSTICK_INFO& info, INPUT_DRIVER driver)
{
    if (s_telemetry == nullptr)
        return;
    if (_skip > 0)
    {
        --_skip;
        return;
    }
    const u32 product = (static_cast<u32>(info._product) << 16) | info._vendor;
    if (_reported.Contains(product))
        return;
    STRING payload;
    payload.Format("ValueKey>WPC_DeviceProduct|Value>Product:%s, Driver:%s", info._name,
                   GetInputDriverName(driver));
    s_telemetry("script_device_type", payload.GetData());
    _reported.PushBack(product);
}
} // namespace KMT
