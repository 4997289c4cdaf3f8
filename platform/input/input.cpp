// The input layer over SDL2: device tracking, event intake and the per-frame reads.
#include "platform/input/input.h"

#include "platform/input/input_devices.h"
#include "platform/input/input_events.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace KMT
{
namespace
{
constexpr Uint32 SUBSYSTEMS = SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR | SDL_INIT_EVENTS;
// Wheel counts per notch, as the system mouse reports them.
constexpr std::int32_t WHEEL_COUNTS_PER_NOTCH = 120;
constexpr int FALLBACK_DESKTOP_WIDTH = 1920;
constexpr int FALLBACK_DESKTOP_HEIGHT = 1200;

struct INPUT_STATE
{
    bool _started = false;
    INPUT_SYSTEM_HOOKS _hooks;
    std::uint8_t _keys[256] = {};
    std::int32_t _mouseX = 0;
    std::int32_t _mouseY = 0;
    std::int32_t _wheel = 0;
    std::uint8_t _mouseButtons[8] = {};
    std::vector<std::unique_ptr<INPUT_DEVICE_RECORD>> _devices;
};

INPUT_STATE& State()
{
    static INPUT_STATE state;
    return state;
}

// SDL's mouse buttons to the device's order: left, right, middle, X1, X2.
int MouseButtonIndex(Uint8 button)
{
    switch (button)
    {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_X1:
        return 3;
    case SDL_BUTTON_X2:
        return 4;
    default:
        return -1;
    }
}

void CloseRecord(INPUT_DEVICE_RECORD& record)
{
    if (record._controller != nullptr)
        SDL_GameControllerClose(record._controller);
    else if (record._joystick != nullptr)
        SDL_JoystickClose(record._joystick);
    record._controller = nullptr;
    record._joystick = nullptr;
}

} // namespace

void InputCloseDevice(SDL_JoystickID instance)
{
    auto& devices = State()._devices;
    for (auto it = devices.begin(); it != devices.end(); ++it)
    {
        if ((*it)->_instance == instance)
        {
            CloseRecord(**it);
            devices.erase(it);
            return;
        }
    }
}

namespace
{

int KindOf(int deviceIndex)
{
    if (SDL_IsGameController(deviceIndex) == SDL_FALSE)
        return IJK_GENERIC;
    const SDL_GameControllerType type = SDL_GameControllerTypeForIndex(deviceIndex);
    if (type == SDL_CONTROLLER_TYPE_PS4 || type == SDL_CONTROLLER_TYPE_PS5)
        return IJK_PLAYSTATION;
    return IJK_CONTROLLER;
}

void FillIdentity(INPUT_DEVICE_RECORD& record)
{
    const SDL_JoystickGUID guid = SDL_JoystickGetGUID(record._joystick);
    static_assert(sizeof(guid.data) == 16);
    std::memcpy(record._info._identity, guid.data, 16);
    // Twins of one product differ by their rank among the attached ones.
    std::uint32_t rank = 0;
    for (const auto& other : State()._devices)
    {
        if (other.get() != &record && std::memcmp(other->_info._identity, guid.data, 12) == 0)
            ++rank;
    }
    std::uint32_t last = 0;
    std::memcpy(&last, record._info._identity + 12, 4);
    last += rank;
    std::memcpy(record._info._identity + 12, &last, 4);
}

void EnableSensors(SDL_GameController* controller)
{
    for (SDL_SensorType type : {SDL_SENSOR_ACCEL, SDL_SENSOR_GYRO})
    {
        if (SDL_GameControllerHasSensor(controller, type) == SDL_TRUE)
            SDL_GameControllerSetSensorEnabled(controller, type, SDL_TRUE);
    }
}

std::int32_t RescaleAxis(Sint16 value)
{
    const std::int32_t scaled = static_cast<std::int32_t>(
        std::lround(static_cast<double>(value) * INPUT_JOYSTICK_AXIS_RANGE / 32767.0));
    return std::clamp(scaled, -INPUT_JOYSTICK_AXIS_RANGE, INPUT_JOYSTICK_AXIS_RANGE);
}

std::int32_t HatAngle(Uint8 hat)
{
    switch (hat)
    {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 4500;
    case SDL_HAT_RIGHT:
        return 9000;
    case SDL_HAT_RIGHTDOWN:
        return 13500;
    case SDL_HAT_DOWN:
        return 18000;
    case SDL_HAT_LEFTDOWN:
        return 22500;
    case SDL_HAT_LEFT:
        return 27000;
    case SDL_HAT_LEFTUP:
        return 31500;
    default:
        return -1;
    }
}

void ReadTouches(INPUT_DEVICE_RECORD& record, INPUT_PAD_STATE& state)
{
    if (record._scriptPad >= 0)
    {
        state._touches[0] = record._scriptTouches[0];
        state._touches[1] = record._scriptTouches[1];
        return;
    }
    if (SDL_GameControllerGetNumTouchpads(record._controller) <= 0)
        return;
    const int fingers = std::min(SDL_GameControllerGetNumTouchpadFingers(record._controller, 0), 2);
    for (int i = 0; i < fingers; ++i)
    {
        Uint8 down = 0;
        float x = 0.0f;
        float y = 0.0f;
        float pressure = 0.0f;
        if (SDL_GameControllerGetTouchpadFinger(record._controller, 0, i, &down, &x, &y, &pressure) != 0)
            continue;
        INPUT_PAD_TOUCH& touch = state._touches[i];
        touch._down = down != 0;
        // Each new touch gets the next number, as the pad itself counts them.
        if (touch._down && !record._touchWasDown[i])
            record._touchIds[i] = static_cast<std::uint8_t>(record._nextTouchId++ & 127);
        record._touchWasDown[i] = touch._down;
        touch._id = record._touchIds[i];
        touch._x = x;
        touch._y = y;
    }
}

void ReadSensors(INPUT_DEVICE_RECORD& record, INPUT_PAD_STATE& state)
{
    if (record._scriptPad >= 0)
    {
        std::memcpy(state._acceleration, record._scriptAcceleration, sizeof(state._acceleration));
        std::memcpy(state._angularVelocity, record._scriptAngularVelocity, sizeof(state._angularVelocity));
        return;
    }
    float values[3] = {};
    if (SDL_GameControllerIsSensorEnabled(record._controller, SDL_SENSOR_ACCEL) == SDL_TRUE &&
        SDL_GameControllerGetSensorData(record._controller, SDL_SENSOR_ACCEL, values, 3) == 0)
    {
        for (int i = 0; i < 3; ++i)
            state._acceleration[i] = values[i] / SDL_STANDARD_GRAVITY;
    }
    if (SDL_GameControllerIsSensorEnabled(record._controller, SDL_SENSOR_GYRO) == SDL_TRUE &&
        SDL_GameControllerGetSensorData(record._controller, SDL_SENSOR_GYRO, values, 3) == 0)
        std::memcpy(state._angularVelocity, values, sizeof(state._angularVelocity));
}
} // namespace

const INPUT_SYSTEM_HOOKS& InputHooks()
{
    return State()._hooks;
}

void InputLog(const char* format, ...)
{
    const INPUT_SYSTEM_HOOKS& hooks = State()._hooks;
    if (hooks._log == nullptr)
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    hooks._log(line);
}

void InputSetSystemHooks(const INPUT_SYSTEM_HOOKS& hooks)
{
    State()._hooks = hooks;
}

bool InputSystemStart()
{
    INPUT_STATE& state = State();
    if (state._started)
        return true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Focus is the input manager's business: pads keep reporting while the window is behind.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SUBSYSTEMS) != 0)
    {
        InputLog("input: SDL refused game controllers and sensors: %s", SDL_GetError());
        return false;
    }
    state._started = true;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i)
        InputOpenDevice(i);
    InputScriptLoadFromEnvironment();
    return true;
}

void InputSystemStop()
{
    INPUT_STATE& state = State();
    if (!state._started)
        return;
    InputScriptStop();
    for (auto& record : state._devices)
        CloseRecord(*record);
    state._devices.clear();
    std::memset(state._keys, 0, sizeof(state._keys));
    std::memset(state._mouseButtons, 0, sizeof(state._mouseButtons));
    state._mouseX = state._mouseY = state._wheel = 0;
    SDL_QuitSubSystem(SUBSYSTEMS);
    state._started = false;
}

bool InputSystemIsStarted()
{
    return State()._started;
}

INPUT_DEVICE_RECORD* InputFindDevice(SDL_JoystickID instance)
{
    for (auto& record : State()._devices)
    {
        if (record->_instance == instance)
            return record.get();
    }
    return nullptr;
}

INPUT_DEVICE_RECORD* InputOpenDevice(int deviceIndex)
{
    INPUT_STATE& state = State();
    if (!state._started)
        return nullptr;
    const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    if (instance < 0)
        return nullptr;
    if (INPUT_DEVICE_RECORD* known = InputFindDevice(instance))
        return known;
    auto record = std::make_unique<INPUT_DEVICE_RECORD>();
    record->_instance = instance;
    record->_info._instance = instance;
    record->_info._kind = KindOf(deviceIndex);
    if (record->_info._kind != IJK_GENERIC)
    {
        record->_controller = SDL_GameControllerOpen(deviceIndex);
        if (record->_controller == nullptr)
            return nullptr;
        record->_joystick = SDL_GameControllerGetJoystick(record->_controller);
        EnableSensors(record->_controller);
    }
    else
    {
        record->_joystick = SDL_JoystickOpen(deviceIndex);
        if (record->_joystick == nullptr)
            return nullptr;
    }
    INPUT_JOYSTICK_INFO& info = record->_info;
    info._vendor = SDL_JoystickGetVendor(record->_joystick);
    info._product = SDL_JoystickGetProduct(record->_joystick);
    info._axes = SDL_JoystickNumAxes(record->_joystick);
    info._buttons = SDL_JoystickNumButtons(record->_joystick);
    info._hats = SDL_JoystickNumHats(record->_joystick);
    const char* name = SDL_JoystickName(record->_joystick);
    std::snprintf(info._name, sizeof(info._name), "%s", name != nullptr ? name : "");
    FillIdentity(*record);
    state._devices.push_back(std::move(record));
    return state._devices.back().get();
}

bool InputHandleEvent(const SDL_Event& event)
{
    INPUT_STATE& state = State();
    switch (event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    {
        const std::uint32_t code = InputScancodeToKeyCode(event.key.keysym.scancode);
        if (code != 0)
            state._keys[code] = event.type == SDL_KEYDOWN ? 0x80 : 0;
        return true;
    }
    case SDL_MOUSEMOTION:
        state._mouseX += event.motion.xrel;
        state._mouseY += event.motion.yrel;
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        const int index = MouseButtonIndex(event.button.button);
        if (index >= 0)
            state._mouseButtons[index] = event.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
        return true;
    }
    case SDL_MOUSEWHEEL:
    {
        const std::int32_t notches =
            event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        state._wheel += notches * WHEEL_COUNTS_PER_NOTCH;
        return true;
    }
    case SDL_JOYDEVICEADDED:
        InputOpenDevice(event.jdevice.which);
        return true;
    case SDL_JOYDEVICEREMOVED:
        InputCloseDevice(event.jdevice.which);
        return true;
    case SDL_JOYAXISMOTION:
    case SDL_JOYBALLMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_JOYBATTERYUPDATED:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEREMAPPED:
    case SDL_CONTROLLERTOUCHPADDOWN:
    case SDL_CONTROLLERTOUCHPADMOTION:
    case SDL_CONTROLLERTOUCHPADUP:
    case SDL_CONTROLLERSENSORUPDATE:
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
    case SDL_SENSORUPDATE:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
    case SDL_KEYMAPCHANGED:
        // Pads are read by polling their state, which SDL keeps current while it pumps.
        return true;
    default:
        return false;
    }
}

void InputReadKeyboard(std::uint8_t keys[256])
{
    std::memcpy(keys, State()._keys, 256);
}

void InputReadMouse(INPUT_MOUSE_STATE& mouse)
{
    INPUT_STATE& state = State();
    mouse._x = state._mouseX;
    mouse._y = state._mouseY;
    mouse._wheel = state._wheel;
    std::memcpy(mouse._buttons, state._mouseButtons, sizeof(mouse._buttons));
    state._mouseX = state._mouseY = state._wheel = 0;
}

void InputSetRelativeMouseMode(bool on)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
}

bool InputIsRelativeMouseMode()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetRelativeMouseMode() == SDL_TRUE;
}

void InputGetDesktopSize(int& width, int& height)
{
    SDL_DisplayMode mode;
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 &&
        mode.h > 0)
    {
        width = mode.w;
        height = mode.h;
        return;
    }
    width = FALLBACK_DESKTOP_WIDTH;
    height = FALLBACK_DESKTOP_HEIGHT;
}

std::uint32_t InputCountJoysticks()
{
    return static_cast<std::uint32_t>(State()._devices.size());
}

bool InputGetJoystickInfo(std::uint32_t index, INPUT_JOYSTICK_INFO& info)
{
    const auto& devices = State()._devices;
    if (index >= devices.size())
        return false;
    info = devices[index]->_info;
    return true;
}

bool InputReadJoystick(std::int32_t instance, INPUT_JOYSTICK_STATE& state)
{
    state = INPUT_JOYSTICK_STATE();
    INPUT_DEVICE_RECORD* record = InputFindDevice(instance);
    if (record == nullptr || record->_joystick == nullptr ||
        SDL_JoystickGetAttached(record->_joystick) == SDL_FALSE)
        return false;
    const int axes = std::min<int>(record->_info._axes, INPUT_JOYSTICK_MAX_AXES);
    for (int i = 0; i < axes; ++i)
    {
        const Sint16 value = SDL_JoystickGetAxis(record->_joystick, i);
        state._axes[i] = RescaleAxis(value);
        state._unscaledAxes[i] = static_cast<std::int32_t>(value) - SDL_JOYSTICK_AXIS_MIN;
    }
    if (record->_info._hats > 0)
        state._hat = HatAngle(SDL_JoystickGetHat(record->_joystick, 0));
    const int buttons = std::min<int>(record->_info._buttons, INPUT_JOYSTICK_MAX_BUTTONS);
    for (int i = 0; i < buttons; ++i)
        state._buttons[i] = SDL_JoystickGetButton(record->_joystick, i) != 0 ? 0x80 : 0;
    return true;
}

bool InputReadPad(std::int32_t instance, INPUT_PAD_STATE& state)
{
    state = INPUT_PAD_STATE();
    INPUT_DEVICE_RECORD* record = InputFindDevice(instance);
    if (record == nullptr || record->_controller == nullptr ||
        SDL_GameControllerGetAttached(record->_controller) == SDL_FALSE)
        return false;
    for (int i = 0; i < IPA_COUNT; ++i)
        state._axes[i] =
            SDL_GameControllerGetAxis(record->_controller, static_cast<SDL_GameControllerAxis>(i));
    for (int i = 0; i < IPB_COUNT; ++i)
        state._buttons[i] =
            SDL_GameControllerGetButton(record->_controller, static_cast<SDL_GameControllerButton>(i)) != 0
                ? 1
                : 0;
    if (record->_scriptTouchButton)
        state._buttons[IPB_TOUCHPAD] = 1;
    ReadTouches(*record, state);
    ReadSensors(*record, state);
    return true;
}

bool InputRumble(std::int32_t instance, std::uint16_t low, std::uint16_t high, std::uint32_t milliseconds)
{
    INPUT_DEVICE_RECORD* record = InputFindDevice(instance);
    if (record == nullptr || record->_joystick == nullptr)
        return false;
    return SDL_JoystickRumble(record->_joystick, low, high, milliseconds) == 0;
}

bool InputSetLed(std::int32_t instance, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    INPUT_DEVICE_RECORD* record = InputFindDevice(instance);
    if (record == nullptr || record->_joystick == nullptr)
        return false;
    return SDL_JoystickSetLED(record->_joystick, red, green, blue) == 0;
}
} // namespace KMT
