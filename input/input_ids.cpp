// Input object ids: the name tables, the two lookups and the keyboard labels.
#include "input/input_ids.h"

#include "input/input_hooks.h"

#include "core/string.h"

#include <cstdio>
#include <cstring>

namespace KMT
{
namespace
{
const char* const NOT_AN_INPUT_OBJECT = "NOT_AN_INPUT_OBJECT";
const char* const UNKNOWN_NAME = "UNKNOWN";

const char* const MOUSE_NAMES[12] = {"MouseX",  "MouseY",  "Wheel",   "Button0", "Button1", "Button2",
                                     "Button3", "Button4", "Button5", "Button6", "Button7", "Button8"};

// Ids 1001 to 1043.
const char* const PAD_NAMES[43] = {"LAxis_Hor",
                                   "LAxis_Ver",
                                   "RAxis_Hor",
                                   "RAxis_Ver",
                                   "Cross",
                                   "Triangle",
                                   "Square",
                                   "Circle",
                                   "Dpad_Down",
                                   "Dpad_Up",
                                   "Dpad_Left",
                                   "Dpad_Right",
                                   "L1",
                                   "L2",
                                   "L3",
                                   "R1",
                                   "R2",
                                   "R3",
                                   "Start",
                                   "Select",
                                   "Sensor_X",
                                   "Sensor_Y",
                                   "Sensor_Z",
                                   "Sensor_Gyro",
                                   "TouchButton",
                                   "TouchCount",
                                   "Touch1ID",
                                   "Touch1X",
                                   "Touch1Y",
                                   "Touch2ID",
                                   "Touch2X",
                                   "Touch2Y",
                                   "OrientationX",
                                   "OrientationY",
                                   "OrientationZ",
                                   "AccelerationX",
                                   "AccelerationY",
                                   "AccelerationZ",
                                   "AngularVelocityX",
                                   "AngularVelocityY",
                                   "AngularVelocityZ",
                                   "P_DX_SLIDER1",
                                   "P_DX_SLIDER2"};

// Ids 1172 to 1195.
const char* const PAD_MOTION_NAMES[24] = {"P_DX_VELOCITYX",
                                          "P_DX_VELOCITYY",
                                          "P_DX_VELOCITYZ",
                                          "P_DX_ANGULARVELOCITYX",
                                          "P_DX_ANGULARVELOCITYY",
                                          "P_DX_ANGULARVELOCITYZ",
                                          "P_DX_SLIDERVELOCITY1",
                                          "P_DX_SLIDERVELOCITY2",
                                          "P_DX_ACCELERATIONX",
                                          "P_DX_ACCELERATIONY",
                                          "P_DX_ACCELERATIONZ",
                                          "P_DX_ANGULARACCELERATIONX",
                                          "P_DX_ANGULARACCELERATIONY",
                                          "P_DX_ANGULARACCELERATIONZ",
                                          "P_DX_SLIDERACCELERATION1",
                                          "P_DX_SLIDERACCELERATION2",
                                          "P_DX_FORCEX",
                                          "P_DX_FORCEY",
                                          "P_DX_FORCEZ",
                                          "P_DX_ANGULARFORCEX",
                                          "P_DX_ANGULARFORCEY",
                                          "P_DX_ANGULARFORCEZ",
                                          "P_DX_SLIDERFORCE1",
                                          "P_DX_SLIDERFORCE2"};

// The key code of each keyboard id, from 2001 on.
const u8 KEY_CODES[INPUT_KEYBOARD_KEY_COUNT] = {
    1,   11,  2,   3,   4,   5,   6,   7,   8,   9,   10,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,
    22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,
    43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,
    64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  80,  81,  82,  83,  86,
    87,  88,  100, 101, 102, 112, 115, 121, 123, 125, 126, 141, 144, 145, 146, 147, 148, 149, 150, 151, 153,
    156, 157, 160, 161, 162, 164, 174, 176, 178, 179, 181, 183, 184, 197, 199, 200, 201, 203, 205, 207, 208,
    209, 210, 211, 219, 220, 221, 222, 223, 227, 229, 230, 231, 232, 233, 234, 235, 236, 237};

const char* const KEY_NAMES[INPUT_KEYBOARD_KEY_COUNT] = {"Escape",
                                                         "0",
                                                         "1",
                                                         "2",
                                                         "3",
                                                         "4",
                                                         "5",
                                                         "6",
                                                         "7",
                                                         "8",
                                                         "9",
                                                         "Minus",
                                                         "Equals",
                                                         "Backspace",
                                                         "Tab",
                                                         "Q",
                                                         "W",
                                                         "E",
                                                         "R",
                                                         "T",
                                                         "Y",
                                                         "U",
                                                         "I",
                                                         "O",
                                                         "P",
                                                         "Left bracket",
                                                         "Right bracket",
                                                         "Return",
                                                         "Left control",
                                                         "A",
                                                         "S",
                                                         "D",
                                                         "F",
                                                         "G",
                                                         "H",
                                                         "J",
                                                         "K",
                                                         "L",
                                                         "Semi colon",
                                                         "Apostrophe",
                                                         "Grave",
                                                         "Left shift",
                                                         "Backslash",
                                                         "Z",
                                                         "X",
                                                         "C",
                                                         "V",
                                                         "B",
                                                         "N",
                                                         "M",
                                                         "Comma",
                                                         "Period",
                                                         "Slash",
                                                         "Right shift",
                                                         "Numpad Multiply",
                                                         "Left menu",
                                                         "Space",
                                                         "Capital",
                                                         "F1",
                                                         "F2",
                                                         "F3",
                                                         "F4",
                                                         "F5",
                                                         "F6",
                                                         "F7",
                                                         "F8",
                                                         "F9",
                                                         "F10",
                                                         "Num lock",
                                                         "Scroll",
                                                         "Numpad 7",
                                                         "Numpad 8",
                                                         "Numpad 9",
                                                         "Numpad Subtract",
                                                         "Numpad 4",
                                                         "Numpad 5",
                                                         "Numpad 6",
                                                         "Numpad Add",
                                                         "Numpad 1",
                                                         "Numpad 2",
                                                         "Numpad 3",
                                                         "Numpad 0",
                                                         "Numpad Decimal",
                                                         "Oem 102",
                                                         "F11",
                                                         "F12",
                                                         "F13",
                                                         "F14",
                                                         "F15",
                                                         "Kana",
                                                         "Abnt C1",
                                                         "Convert",
                                                         "No convert",
                                                         "Yen",
                                                         "Abnt c2",
                                                         "Numpad equals",
                                                         "Previous track",
                                                         "At",
                                                         "Colon",
                                                         "Underline",
                                                         "Kanji",
                                                         "Stop",
                                                         "Ax",
                                                         "Unlabeled",
                                                         "Next track",
                                                         "Numpad enter",
                                                         "Right control",
                                                         "Mute",
                                                         "Calculator",
                                                         "Play/Pause",
                                                         "Media stop",
                                                         "Volume down",
                                                         "Volume up",
                                                         "Web home",
                                                         "Numpad comma",
                                                         "Numpad Divide",
                                                         "SysRq",
                                                         "Right menu",
                                                         "Pause",
                                                         "Home",
                                                         "Up arrow",
                                                         "Page up",
                                                         "Left arrow",
                                                         "Right arrow",
                                                         "End",
                                                         "Down arrow",
                                                         "Page down",
                                                         "Insert",
                                                         "Delete",
                                                         "Left win",
                                                         "Right win",
                                                         "Apps",
                                                         "Power",
                                                         "Sleep",
                                                         "Wake",
                                                         "Web search",
                                                         "Web favorites",
                                                         "Web refresh",
                                                         "Web stop",
                                                         "Web forward",
                                                         "Web back",
                                                         "My computer",
                                                         "Mail",
                                                         "Media select"};

// Ids 3001 to 3020.
const char* const VIRTUAL_CAMERA_NAMES[20] = {
    "LAxis_Hor",   "LAxis_Ver",     "LButtonRED",   "LButtonWHITE",      "LButtonBLACK",
    "LButtonBLUE", "LButtonBEHIND", "LButtonSTICK", "LButtonTHUMBWHEEL", "LThumbwheel",
    "RAxis_Hor",   "RAxis_Ver",     "RButtonRED",   "RButtonWHITE",      "RButtonBLACK",
    "RButtonBLUE", "RButtonBEHIND", "RButtonSTICK", "RButtonTHUMBWHEEL", "RThumbwheel"};

struct KEY_LABEL
{
    u8 _code;
    const char* _label;
};

// Labels that differ from the id's name.
const KEY_LABEL KEY_LABELS[] = {{1, "Esc"},
                                {12, "-"},
                                {13, "="},
                                {14, "Back space"},
                                {26, "["},
                                {27, "]"},
                                {28, "Enter"},
                                {29, "Left Control"},
                                {39, ";"},
                                {40, "'"},
                                {41, "`"},
                                {42, "Left Shift"},
                                {43, "\\"},
                                {51, ","},
                                {52, "."},
                                {53, "/"},
                                {54, "Right Shift"},
                                {55, "Numpad *"},
                                {56, "Left Alt"},
                                {58, "Caps Lock"},
                                {69, "Num Lock"},
                                {70, "Scroll Lock"},
                                {74, "Numpad -"},
                                {78, "Numpad +"},
                                {83, "Numpad ."},
                                {86, "\\"},
                                {115, "AbntC1"},
                                {123, "NoConvert"},
                                {125, "&yen;"},
                                {126, "AbntC2"},
                                {141, "="},
                                {144, "PrevTrack"},
                                {145, "@"},
                                {146, ":"},
                                {147, "_"},
                                {153, "NextTrack"},
                                {156, "Numpad Enter"},
                                {157, "Right Ctrl"},
                                {161, "Calc"},
                                {164, "Stop"},
                                {174, "Vol+"},
                                {176, "Vol-"},
                                {178, "WebHome"},
                                {179, "Numpad ,"},
                                {181, "Numpad /"},
                                {184, "Right Alt"},
                                {200, "Up"},
                                {201, "Page Up"},
                                {203, "Left"},
                                {205, "Right"},
                                {208, "Down"},
                                {209, "Page Down"},
                                {219, "Left Windows"},
                                {220, "Right Windows"},
                                {229, "WebSearch"},
                                {230, "WebFavorites"},
                                {231, "WebRefresh"},
                                {232, "WebStop"},
                                {233, "WebForward"},
                                {234, "WebBack"},
                                {235, "MyComputer"},
                                {237, "MediaSelect"}};

const KEY_LABEL AZERTY_LABELS[] = {{12, ")"},        {16, "A"}, {17, "Z"},        {26, "^"},      {27, "$"},
                                   {30, "Q"},        {39, "M"}, {40, "&ugrave;"}, {41, "&sup2;"}, {43, "*"},
                                   {44, "W"},        {50, ","}, {51, ";"},        {52, ":"},      {53, "!"},
                                   {86, "&lsaquo;"}, {146, "M"}};

// "P_DX_BUTTON1" to "P_DX_BUTTON128", made once.
struct DX_BUTTON_NAMES
{
    char _names[INPUT_DX_BUTTON_COUNT][16];

    DX_BUTTON_NAMES()
    {
        for (u32 n = 1; n <= INPUT_DX_BUTTON_COUNT; ++n)
            std::snprintf(_names[n - 1], sizeof(_names[n - 1]), "P_DX_BUTTON%u", n);
    }
};

const char* DxButtonName(u32 n)
{
    static const DX_BUTTON_NAMES names;
    return names._names[n - 1];
}

const char* FindLabel(const KEY_LABEL* table, u32 count, u32 code)
{
    for (u32 i = 0; i < count; ++i)
    {
        if (table[i]._code == code)
            return table[i]._label;
    }
    return nullptr;
}

bool IsAzertyLayout()
{
    const INPUT_PLATFORM_HOOKS& hooks = GetInputPlatformHooks();
    return hooks._isAzertyLayout != nullptr && hooks._isAzertyLayout();
}

i32 FindIdInRange(const char* name, i32 first, i32 last)
{
    for (i32 id = first; id <= last; ++id)
    {
        if (std::strcmp(GetInputObjectName(id), name) == 0)
            return id;
    }
    return -1;
}
} // namespace

const char* GetInputObjectName(i32 id)
{
    if (id >= 1 && id <= 12)
        return MOUSE_NAMES[id - 1];
    if (id >= IOI_PAD_FIRST && id <= IOI_DX_SLIDER2)
        return PAD_NAMES[id - IOI_PAD_FIRST];
    if (id > IOI_DX_BUTTON_BASE && id <= IOI_DX_BUTTON_LAST)
        return DxButtonName(static_cast<u32>(id - IOI_DX_BUTTON_BASE));
    if (id > IOI_DX_BUTTON_LAST && id <= IOI_PAD_LAST)
        return PAD_MOTION_NAMES[id - IOI_DX_BUTTON_LAST - 1];
    if (id >= IOI_KEYBOARD_FIRST && id <= IOI_KEYBOARD_LAST)
        return KEY_NAMES[id - IOI_KEYBOARD_FIRST];
    if (id >= IOI_VIRTUAL_CAMERA_FIRST && id <= IOI_VIRTUAL_CAMERA_LAST)
        return VIRTUAL_CAMERA_NAMES[id - IOI_VIRTUAL_CAMERA_FIRST];
    switch (id)
    {
    case 0:
    case 13:
    case 14:
    case 1000:
    case 1196:
    case 2000:
    case 2145:
        return NOT_AN_INPUT_OBJECT;
    default:
        return UNKNOWN_NAME;
    }
}

i32 GetInputObjectId(const char* name)
{
    if (name == nullptr)
        return -1;
    i32 id = FindIdInRange(name, IOI_PAD_FIRST, IOI_PAD_LAST);
    if (id < 0)
        id = FindIdInRange(name, IOI_KEYBOARD_FIRST, IOI_KEYBOARD_LAST);
    if (id < 0)
        id = FindIdInRange(name, 1, IOI_NOT_AN_INPUT_OBJECT);
    return id;
}

bool GetKeyLabel(u32 keyCode, STRING& out)
{
    const i32 id = GetKeyboardIdOfCode(keyCode);
    if (id == 0)
        return false;
    const char* label = nullptr;
    if (IsAzertyLayout())
        label = FindLabel(AZERTY_LABELS, sizeof(AZERTY_LABELS) / sizeof(AZERTY_LABELS[0]), keyCode);
    if (label == nullptr)
        label = FindLabel(KEY_LABELS, sizeof(KEY_LABELS) / sizeof(KEY_LABELS[0]), keyCode);
    out = label != nullptr ? label : KEY_NAMES[id - IOI_KEYBOARD_FIRST];
    return true;
}

bool GetKeyCode(i32 id, u32& out)
{
    if (id < IOI_KEYBOARD_FIRST || id > IOI_KEYBOARD_LAST)
        return false;
    out = KEY_CODES[id - IOI_KEYBOARD_FIRST];
    return true;
}

i32 GetKeyboardIdOfCode(u32 keyCode)
{
    for (u32 i = 0; i < INPUT_KEYBOARD_KEY_COUNT; ++i)
    {
        if (KEY_CODES[i] == keyCode)
            return IOI_KEYBOARD_FIRST + static_cast<i32>(i);
    }
    return 0;
}
} // namespace KMT
