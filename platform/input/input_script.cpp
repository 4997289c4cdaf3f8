// Replay of a scripted input file (KMT_INPUT_SCRIPT): each line is "<milliseconds> <device>
// [ps4] <control> <value>", the control named as the engine names it, spaces included with the device "key",
// "mouse" or "padN" and the control named as the engine names its input objects. Pads become SDL virtual game
// controllers; keys and mouse become pushed SDL events, so both travel the same road as real input.
#include "platform/input/input.h"

#include "platform/input/input_devices.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace KMT
{
namespace
{
enum SCRIPT_DEVICE : int
{
    SD_KEY,
    SD_MOUSE,
    SD_PAD,
};

struct SCRIPT_LINE
{
    std::int64_t _ms = 0;
    int _device = SD_KEY;
    int _pad = 0;
    std::string _control;
    float _value = 0.0f;
    int _lineNumber = 0;
};

struct SCRIPT_PAD
{
    bool _used = false;
    bool _ps4 = false;
    SDL_JoystickID _instance = -1;
};

struct SCRIPT_STATE
{
    bool _loaded = false;
    std::vector<SCRIPT_LINE> _lines;
    std::size_t _next = 0;
    std::int64_t _startTicks = -1;
    std::vector<SCRIPT_PAD> _pads;
};

// Pads past this number are refused: the engine serves four users' pads at most.
constexpr int MAX_SCRIPT_PADS = 8;
constexpr std::uint16_t SONY_VENDOR = 0x054C;
constexpr std::uint16_t DUALSHOCK4_PRODUCT = 0x05C4;
constexpr std::uint16_t MICROSOFT_VENDOR = 0x045E;
constexpr std::uint16_t XBOX360_PRODUCT = 0x028E;

// Pad input object ids the replay can drive (the rest are derived by the engine).
constexpr int PAD_FIRST_ID = 1001;
constexpr int ID_TOUCH_BUTTON = 1025;
constexpr int ID_TOUCH_COUNT = 1026;
constexpr int ID_TOUCH1_X = 1028;
constexpr int ID_TOUCH1_Y = 1029;
constexpr int ID_TOUCH2_X = 1031;
constexpr int ID_TOUCH2_Y = 1032;
constexpr int ID_ACCELERATION_X = 1036;
constexpr int ID_ANGULAR_VELOCITY_Z = 1041;

SCRIPT_STATE& Script()
{
    static SCRIPT_STATE state;
    return state;
}

INPUT_DEVICE_RECORD* PadRecord(int pad)
{
    SCRIPT_STATE& script = Script();
    if (pad < 0 || pad >= static_cast<int>(script._pads.size()) || script._pads[pad]._instance < 0)
        return nullptr;
    return InputFindDevice(script._pads[pad]._instance);
}

int SDLCALL OnRumble(void* userdata, Uint16 low, Uint16 high)
{
    const int pad = static_cast<int>(reinterpret_cast<intptr_t>(userdata));
    INPUT_DEVICE_RECORD* record = PadRecord(pad);
    // The mixer re-sends a running vibration every frame: a command is logged when it changes.
    if (record != nullptr && record->_loggedRumble[0] == low && record->_loggedRumble[1] == high)
        return 0;
    if (record != nullptr)
    {
        record->_loggedRumble[0] = low;
        record->_loggedRumble[1] = high;
    }
    InputLog("input: pad %d rumble low %u high %u", pad, static_cast<unsigned>(low),
             static_cast<unsigned>(high));
    return 0;
}

int SDLCALL OnSetLed(void* userdata, Uint8 red, Uint8 green, Uint8 blue)
{
    const int pad = static_cast<int>(reinterpret_cast<intptr_t>(userdata));
    INPUT_DEVICE_RECORD* record = PadRecord(pad);
    if (record != nullptr && record->_ledLogged && record->_loggedLed[0] == red &&
        record->_loggedLed[1] == green && record->_loggedLed[2] == blue)
        return 0;
    if (record != nullptr)
    {
        record->_ledLogged = true;
        record->_loggedLed[0] = red;
        record->_loggedLed[1] = green;
        record->_loggedLed[2] = blue;
    }
    InputLog("input: pad %d led %u %u %u", pad, static_cast<unsigned>(red), static_cast<unsigned>(green),
             static_cast<unsigned>(blue));
    return 0;
}

bool ParseDevice(const std::string& word, SCRIPT_LINE& line)
{
    if (word == "key")
        line._device = SD_KEY;
    else if (word == "mouse")
        line._device = SD_MOUSE;
    else if (word.size() > 3 && word.compare(0, 3, "pad") == 0)
    {
        char* end = nullptr;
        const long pad = std::strtol(word.c_str() + 3, &end, 10);
        if (*end != 0 || pad < 0 || pad >= MAX_SCRIPT_PADS)
            return false;
        line._device = SD_PAD;
        line._pad = static_cast<int>(pad);
    }
    else
        return false;
    return true;
}

// One line into a record; false for a malformed line. Blank and '#' lines give no record.
bool ParseLine(const std::string& text, int number, SCRIPT_STATE& script)
{
    std::istringstream in(text);
    std::string first;
    if (!(in >> first) || first[0] == '#')
        return true;
    SCRIPT_LINE line;
    line._lineNumber = number;
    char* end = nullptr;
    line._ms = std::strtoll(first.c_str(), &end, 10);
    std::string device;
    if (*end != 0 || line._ms < 0 || !(in >> device) || !ParseDevice(device, line))
        return false;
    // The control's name may hold spaces ("Left menu"): every word but the last, which is the value.
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    bool ps4 = false;
    if (!words.empty() && words[0] == "ps4")
    {
        // Only a pad has a family.
        if (line._device != SD_PAD)
            return false;
        ps4 = true;
        words.erase(words.begin());
    }
    if (words.size() < 2)
        return false;
    line._value = std::strtof(words.back().c_str(), &end);
    if (*end != 0 || !std::isfinite(line._value))
        return false;
    std::string control = words[0];
    for (std::size_t i = 1; i + 1 < words.size(); ++i)
        control += " " + words[i];
    line._control = control;
    if (line._device == SD_PAD)
    {
        if (static_cast<int>(script._pads.size()) <= line._pad)
            script._pads.resize(line._pad + 1);
        script._pads[line._pad]._used = true;
        script._pads[line._pad]._ps4 = script._pads[line._pad]._ps4 || ps4;
    }
    script._lines.push_back(std::move(line));
    return true;
}

bool AttachPad(int pad, SCRIPT_PAD& record)
{
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    // Every button and axis, so that joystick button i is controller button i.
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.vendor_id = record._ps4 ? SONY_VENDOR : MICROSOFT_VENDOR;
    desc.product_id = record._ps4 ? DUALSHOCK4_PRODUCT : XBOX360_PRODUCT;
    desc.name = record._ps4 ? "Scripted PS4 pad" : "Scripted pad";
    desc.userdata = reinterpret_cast<void*>(static_cast<intptr_t>(pad));
    desc.Rumble = OnRumble;
    desc.SetLED = OnSetLed;
    const int deviceIndex = SDL_JoystickAttachVirtualEx(&desc);
    if (deviceIndex < 0)
    {
        InputLog("input: pad %d could not be attached: %s", pad, SDL_GetError());
        return false;
    }
    INPUT_DEVICE_RECORD* device = InputOpenDevice(deviceIndex);
    if (device == nullptr)
    {
        InputLog("input: pad %d could not be opened: %s", pad, SDL_GetError());
        return false;
    }
    device->_scriptPad = pad;
    record._instance = device->_instance;
    // Triggers rest at their lowest value, which the virtual axis reaches at its minimum.
    SDL_JoystickSetVirtualAxis(device->_joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
    SDL_JoystickSetVirtualAxis(device->_joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
    return true;
}

// -1 reaches the axis's lowest value and 1 its highest, as a real stick's extremes do.
Sint16 StickValue(float value)
{
    const float clamped = std::clamp(value, -1.0f, 1.0f);
    const float range = clamped < 0.0f ? -static_cast<float>(SDL_JOYSTICK_AXIS_MIN) : SDL_JOYSTICK_AXIS_MAX;
    return static_cast<Sint16>(std::lround(clamped * range));
}

Sint16 TriggerValue(float value)
{
    const double full = static_cast<double>(SDL_JOYSTICK_AXIS_MAX) - SDL_JOYSTICK_AXIS_MIN;
    return static_cast<Sint16>(std::lround(SDL_JOYSTICK_AXIS_MIN + std::clamp(value, 0.0f, 1.0f) * full));
}

// The controller button or axis that drives a pad input object id; -1 when none.
int PadButtonOf(int id)
{
    static constexpr int BUTTONS[] = {
        SDL_CONTROLLER_BUTTON_A,
        SDL_CONTROLLER_BUTTON_Y,
        SDL_CONTROLLER_BUTTON_X,
        SDL_CONTROLLER_BUTTON_B,
        SDL_CONTROLLER_BUTTON_DPAD_DOWN,
        SDL_CONTROLLER_BUTTON_DPAD_UP,
        SDL_CONTROLLER_BUTTON_DPAD_LEFT,
        SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
        SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
        -1,
        SDL_CONTROLLER_BUTTON_LEFTSTICK,
        SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
        -1,
        SDL_CONTROLLER_BUTTON_RIGHTSTICK,
        SDL_CONTROLLER_BUTTON_START,
        SDL_CONTROLLER_BUTTON_BACK,
    };
    // Ids 1005 ("Cross") to 1020 ("Select").
    if (id < 1005 || id > 1020)
        return -1;
    return BUTTONS[id - 1005];
}

int PadAxisOf(int id)
{
    switch (id)
    {
    case 1001:
        return SDL_CONTROLLER_AXIS_LEFTX;
    case 1002:
        return SDL_CONTROLLER_AXIS_LEFTY;
    case 1003:
        return SDL_CONTROLLER_AXIS_RIGHTX;
    case 1004:
        return SDL_CONTROLLER_AXIS_RIGHTY;
    case 1014:
        return SDL_CONTROLLER_AXIS_TRIGGERLEFT;
    case 1017:
        return SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    default:
        return -1;
    }
}

// Touchpad and sensor values go straight into the pad's state: SDL's virtual pads have neither.
bool PlayPadExtra(INPUT_DEVICE_RECORD& record, int id, float value)
{
    if (id == ID_TOUCH_BUTTON)
        record._scriptTouchButton = value >= 0.5f;
    else if (id == ID_TOUCH_COUNT)
    {
        for (int i = 0; i < 2; ++i)
        {
            const bool down = value >= static_cast<float>(i + 1);
            if (down && !record._scriptTouches[i]._down)
                record._scriptTouches[i]._id = static_cast<std::uint8_t>(record._nextTouchId++ & 127);
            record._scriptTouches[i]._down = down;
        }
    }
    else if (id == ID_TOUCH1_X || id == ID_TOUCH2_X)
        record._scriptTouches[id == ID_TOUCH1_X ? 0 : 1]._x = std::clamp((value + 1.0f) * 0.5f, 0.0f, 1.0f);
    else if (id == ID_TOUCH1_Y || id == ID_TOUCH2_Y)
        record._scriptTouches[id == ID_TOUCH1_Y ? 0 : 1]._y = std::clamp((value + 1.0f) * 0.5f, 0.0f, 1.0f);
    else if (id >= ID_ACCELERATION_X && id < ID_ACCELERATION_X + 3)
        record._scriptAcceleration[id - ID_ACCELERATION_X] = value;
    else if (id > ID_ACCELERATION_X + 2 && id <= ID_ANGULAR_VELOCITY_Z)
        record._scriptAngularVelocity[id - ID_ACCELERATION_X - 3] = value;
    else
        return false;
    return true;
}

bool PlayPad(const SCRIPT_LINE& line, int id)
{
    INPUT_DEVICE_RECORD* record = PadRecord(line._pad);
    if (record == nullptr || id < PAD_FIRST_ID)
        return false;
    const int button = PadButtonOf(id);
    if (button >= 0)
        return SDL_JoystickSetVirtualButton(record->_joystick, button, line._value >= 0.5f ? 1 : 0) == 0;
    const int axis = PadAxisOf(id);
    if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
        return SDL_JoystickSetVirtualAxis(record->_joystick, axis, TriggerValue(line._value)) == 0;
    if (axis >= 0)
        return SDL_JoystickSetVirtualAxis(record->_joystick, axis, StickValue(line._value)) == 0;
    return PlayPadExtra(*record, id, line._value);
}

bool PlayKey(int id, float value)
{
    const INPUT_SYSTEM_HOOKS& hooks = InputHooks();
    std::uint32_t code = 0;
    if (hooks._keyCode == nullptr || !hooks._keyCode(id, code))
        return false;
    const auto scancode = static_cast<SDL_Scancode>(InputKeyCodeToScancode(code));
    if (scancode == SDL_SCANCODE_UNKNOWN)
        return false;
    SDL_Event event;
    SDL_zero(event);
    const bool down = value >= 0.5f;
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    return SDL_PushEvent(&event) == 1;
}

bool PlayMouse(int id, float value)
{
    SDL_Event event;
    SDL_zero(event);
    const auto counts = static_cast<Sint32>(std::lround(value));
    static constexpr Uint8 BUTTONS[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1,
                                        SDL_BUTTON_X2};
    if (id == 1 || id == 2)
    {
        event.type = SDL_MOUSEMOTION;
        (id == 1 ? event.motion.xrel : event.motion.yrel) = counts;
    }
    else if (id == 3)
    {
        event.type = SDL_MOUSEWHEEL;
        event.wheel.y = counts;
        event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    }
    else if (id >= 4 && id < 9)
    {
        const bool down = value >= 0.5f;
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = BUTTONS[id - 4];
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    }
    else
        return false;
    return SDL_PushEvent(&event) == 1;
}

void Play(const SCRIPT_LINE& line)
{
    const INPUT_SYSTEM_HOOKS& hooks = InputHooks();
    const int id = hooks._objectId != nullptr ? hooks._objectId(line._control.c_str()) : -1;
    bool played = false;
    if (id >= 0)
    {
        if (line._device == SD_KEY)
            played = PlayKey(id, line._value);
        else if (line._device == SD_MOUSE)
            played = PlayMouse(id, line._value);
        else
            played = PlayPad(line, id);
    }
    if (!played)
        InputLog("input: script line %d: \"%s\" cannot be played on this device", line._lineNumber,
                 line._control.c_str());
}
} // namespace

bool InputScriptLoad(const char* path)
{
    InputScriptStop();
    SCRIPT_STATE& script = Script();
    std::ifstream in(path);
    if (!in)
    {
        InputLog("input: script %s cannot be read", path);
        return false;
    }
    std::string text;
    int number = 0;
    while (std::getline(in, text))
    {
        ++number;
        if (!ParseLine(text, number, script))
        {
            InputLog("input: script %s line %d is malformed", path, number);
            script = SCRIPT_STATE();
            return false;
        }
    }
    std::stable_sort(script._lines.begin(), script._lines.end(),
                     [](const SCRIPT_LINE& a, const SCRIPT_LINE& b) { return a._ms < b._ms; });
    for (int pad = 0; pad < static_cast<int>(script._pads.size()); ++pad)
    {
        if (script._pads[pad]._used && !AttachPad(pad, script._pads[pad]))
        {
            InputScriptStop();
            return false;
        }
    }
    script._loaded = true;
    InputLog("input: script %s loaded, %u lines", path, static_cast<unsigned>(script._lines.size()));
    return true;
}

void InputScriptLoadFromEnvironment()
{
    const char* path = std::getenv("KMT_INPUT_SCRIPT");
    if (path != nullptr && path[0] != 0)
        InputScriptLoad(path);
}

void InputScriptStop()
{
    SCRIPT_STATE& script = Script();
    for (const SCRIPT_PAD& pad : script._pads)
    {
        if (pad._instance < 0)
            continue;
        InputCloseDevice(pad._instance);
        // Virtual pads are detached by device index, which is looked up from the instance.
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
        {
            if (SDL_JoystickGetDeviceInstanceID(i) == pad._instance)
            {
                SDL_JoystickDetachVirtual(i);
                break;
            }
        }
    }
    script = SCRIPT_STATE();
}

void InputScriptUpdate()
{
    SCRIPT_STATE& script = Script();
    if (!script._loaded)
        return;
    const auto ticks = static_cast<std::int64_t>(SDL_GetTicks64());
    if (script._startTicks < 0)
        script._startTicks = ticks;
    const std::int64_t now = ticks - script._startTicks;
    while (script._next < script._lines.size() && script._lines[script._next]._ms <= now)
        Play(script._lines[script._next++]);
}

std::int64_t InputScriptClock()
{
    const SCRIPT_STATE& script = Script();
    if (!script._loaded || script._startTicks < 0)
        return -1;
    return static_cast<std::int64_t>(SDL_GetTicks64()) - script._startTicks;
}

bool InputScriptPending()
{
    const SCRIPT_STATE& script = Script();
    return script._loaded && script._next < script._lines.size();
}
} // namespace KMT
