// Virtual joysticks without a controller mapping, made on request (tests of generic pads).
#include "platform/input/input.h"

#include "platform/input/input_devices.h"

#include <SDL.h>

namespace KMT
{
namespace
{
SDL_Joystick* Joystick(std::int32_t instance)
{
    INPUT_DEVICE_RECORD* record = InputFindDevice(instance);
    return record != nullptr ? record->_joystick : nullptr;
}
} // namespace

std::int32_t InputAttachVirtualJoystick(const char* name, int axes, int buttons, int hats)
{
    if (!InputSystemIsStarted())
        return -1;
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = static_cast<Uint16>(axes);
    desc.nbuttons = static_cast<Uint16>(buttons);
    desc.nhats = static_cast<Uint16>(hats);
    desc.name = name;
    const int deviceIndex = SDL_JoystickAttachVirtualEx(&desc);
    if (deviceIndex < 0)
        return -1;
    INPUT_DEVICE_RECORD* record = InputOpenDevice(deviceIndex);
    return record != nullptr ? record->_instance : -1;
}

bool InputDetachVirtualJoystick(std::int32_t instance)
{
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
    {
        if (SDL_JoystickGetDeviceInstanceID(i) == instance && SDL_JoystickIsVirtual(i) == SDL_TRUE)
        {
            InputCloseDevice(instance);
            return SDL_JoystickDetachVirtual(i) == 0;
        }
    }
    return false;
}

bool InputSetVirtualJoystickAxis(std::int32_t instance, int axis, std::int16_t value)
{
    SDL_Joystick* joystick = Joystick(instance);
    return joystick != nullptr && SDL_JoystickSetVirtualAxis(joystick, axis, value) == 0;
}

bool InputSetVirtualJoystickButton(std::int32_t instance, int button, bool down)
{
    SDL_Joystick* joystick = Joystick(instance);
    return joystick != nullptr && SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0) == 0;
}

bool InputSetVirtualJoystickHat(std::int32_t instance, int hat, std::uint8_t value)
{
    SDL_Joystick* joystick = Joystick(instance);
    return joystick != nullptr && SDL_JoystickSetVirtualHat(joystick, hat, value) == 0;
}
} // namespace KMT
