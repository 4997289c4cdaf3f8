// The input layer over SDL2: keyboard, mouse, joysticks, game controllers and their sensors, and
// the replay of a scripted input file. The window layer's event pump hands it every input event;
// the engine's input APIs read the state gathered here once per frame on the main thread.
#pragma once

#include <cstdint>

namespace KMT
{
// Starts game controllers, joysticks and sensors once, and loads the file named by
// KMT_INPUT_SCRIPT when set. False when SDL refuses: no pad is then ever reported.
bool InputSystemStart();
// Closes every device and ends what the start began.
void InputSystemStop();
bool InputSystemIsStarted();

// Calls into the engine above, installed once at start-up; null entries do nothing.
struct INPUT_SYSTEM_HOOKS
{
    // The input object id of a control name; -1 when unknown.
    int (*_objectId)(const char* name) = nullptr;
    // The key code of a keyboard input object id; false for other ids.
    bool (*_keyCode)(int id, std::uint32_t& code) = nullptr;
    // One log line (no trailing newline).
    void (*_log)(const char* line) = nullptr;
};
void InputSetSystemHooks(const INPUT_SYSTEM_HOOKS& hooks);

// Keyboard: 256 bytes indexed by key code, 0x80 while the key is held. Keys SDL lacks stay 0.
void InputReadKeyboard(std::uint8_t keys[256]);
// The SDL scancode of a key code (0 when SDL has none) and back (0 when no key code).
std::uint32_t InputKeyCodeToScancode(std::uint32_t code);
std::uint32_t InputScancodeToKeyCode(std::uint32_t scancode);
// True when the active layout puts 'a' on the key right of Tab; false without a keymap.
bool InputIsAzertyLayout();

struct INPUT_MOUSE_STATE
{
    // Motion and wheel summed since the previous read; the wheel counts 120 per notch.
    std::int32_t _x = 0;
    std::int32_t _y = 0;
    std::int32_t _wheel = 0;
    // Left, right, middle, X1, X2, then three that never press; 0x80 while held.
    std::uint8_t _buttons[8] = {};
};
// Fills the state and clears the gathered motion.
void InputReadMouse(INPUT_MOUSE_STATE& state);
// Hides the pointer and holds it in place; motion keeps arriving as relative counts.
void InputSetRelativeMouseMode(bool on);
bool InputIsRelativeMouseMode();
// Display 0's size, else 1920x1200.
void InputGetDesktopSize(int& width, int& height);

enum INPUT_JOYSTICK_KIND : int
{
    // A joystick without a game-controller mapping.
    IJK_GENERIC = 0,
    // A game controller of any other family.
    IJK_CONTROLLER = 1,
    // A PS4 or PS5 controller.
    IJK_PLAYSTATION = 2,
};

struct INPUT_JOYSTICK_INFO
{
    // Names the device while it stays attached.
    std::int32_t _instance = -1;
    int _kind = IJK_GENERIC;
    std::uint16_t _vendor = 0;
    std::uint16_t _product = 0;
    // Tells devices apart: the product's GUID, its last word the rank among attached twins.
    std::uint8_t _identity[16] = {};
    std::int32_t _axes = 0;
    std::int32_t _buttons = 0;
    std::int32_t _hats = 0;
    char _name[128] = {};
};
// The attached joysticks and controllers, in order of arrival.
std::uint32_t InputCountJoysticks();
bool InputGetJoystickInfo(std::uint32_t index, INPUT_JOYSTICK_INFO& info);

constexpr std::int32_t INPUT_JOYSTICK_AXIS_RANGE = 1050;
constexpr std::uint32_t INPUT_JOYSTICK_MAX_AXES = 8;
constexpr std::uint32_t INPUT_JOYSTICK_MAX_BUTTONS = 128;

struct INPUT_JOYSTICK_STATE
{
    // Rescaled to -1050..1050, in the order X, Y, Z, rotation X, Y, Z, two sliders.
    std::int32_t _axes[INPUT_JOYSTICK_MAX_AXES] = {};
    // The same axes on the unscaled range 0..65535.
    std::int32_t _unscaledAxes[INPUT_JOYSTICK_MAX_AXES] = {};
    // The first hat in hundredths of a degree clockwise from up; -1 centred.
    std::int32_t _hat = -1;
    // 0x80 while held.
    std::uint8_t _buttons[INPUT_JOYSTICK_MAX_BUTTONS] = {};
};
// False when the device is gone.
bool InputReadJoystick(std::int32_t instance, INPUT_JOYSTICK_STATE& state);

// Game-controller buttons and axes, in SDL's order.
enum INPUT_PAD_BUTTON : int
{
    IPB_A,
    IPB_B,
    IPB_X,
    IPB_Y,
    IPB_BACK,
    IPB_GUIDE,
    IPB_START,
    IPB_LEFT_STICK,
    IPB_RIGHT_STICK,
    IPB_LEFT_SHOULDER,
    IPB_RIGHT_SHOULDER,
    IPB_DPAD_UP,
    IPB_DPAD_DOWN,
    IPB_DPAD_LEFT,
    IPB_DPAD_RIGHT,
    IPB_MISC1,
    IPB_PADDLE1,
    IPB_PADDLE2,
    IPB_PADDLE3,
    IPB_PADDLE4,
    IPB_TOUCHPAD,
    IPB_COUNT
};
enum INPUT_PAD_AXIS : int
{
    IPA_LEFT_X,
    IPA_LEFT_Y,
    IPA_RIGHT_X,
    IPA_RIGHT_Y,
    IPA_TRIGGER_LEFT,
    IPA_TRIGGER_RIGHT,
    IPA_COUNT
};

struct INPUT_PAD_TOUCH
{
    bool _down = false;
    // A new number for every new touch, 0 to 127.
    std::uint8_t _id = 0;
    // 0 to 1 from the pad's left and top.
    float _x = 0.0f;
    float _y = 0.0f;
};

struct INPUT_PAD_STATE
{
    // Sticks -32768..32767 with down positive; triggers 0..32767.
    std::int16_t _axes[IPA_COUNT] = {};
    std::uint8_t _buttons[IPB_COUNT] = {};
    INPUT_PAD_TOUCH _touches[2];
    // In g.
    float _acceleration[3] = {};
    // In radians per second.
    float _angularVelocity[3] = {};
};
// False when the device is gone or is no game controller.
bool InputReadPad(std::int32_t instance, INPUT_PAD_STATE& state);

// Both motors 0..65535 for at most the given time; false when the device has no motors.
bool InputRumble(std::int32_t instance, std::uint16_t low, std::uint16_t high, std::uint32_t milliseconds);
bool InputSetLed(std::int32_t instance, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// Virtual joysticks without a game-controller mapping, for tests of generic pads: the instance,
// or -1 when SDL refuses. Values take effect at the next pump.
std::int32_t InputAttachVirtualJoystick(const char* name, int axes, int buttons, int hats);
bool InputDetachVirtualJoystick(std::int32_t instance);
// Axis values are SDL's, -32768..32767; hat values SDL's bits (1 up, 2 right, 4 down, 8 left).
bool InputSetVirtualJoystickAxis(std::int32_t instance, int axis, std::int16_t value);
bool InputSetVirtualJoystickButton(std::int32_t instance, int button, bool down);
bool InputSetVirtualJoystickHat(std::int32_t instance, int hat, std::uint8_t value);

// Plays the lines of the loaded input script that are due; the window layer's pump calls it.
// The script's clock starts at the first call.
void InputScriptUpdate();
// Loads a script file (normally done by the start from KMT_INPUT_SCRIPT); false when it
// cannot be read or a line is malformed (the message goes to the log hook).
bool InputScriptLoad(const char* path);
// Milliseconds of script time played so far, or -1 when no script runs.
std::int64_t InputScriptClock();
// True while lines remain to be played.
bool InputScriptPending();
} // namespace KMT
