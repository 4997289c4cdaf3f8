// Input object ids: one number per control of a device (mouse 1-12, pad 1001-1195, keyboard
// 2001-2144, virtual camera 3001-3020), their names, and the labels of keyboard keys.
#pragma once

#include "core/types.h"

namespace KMT
{
class STRING;

enum INPUT_OBJECT_ID : i32
{
    IOI_NONE = 0,
    IOI_MOUSE_X = 1,
    IOI_MOUSE_Y = 2,
    IOI_WHEEL = 3,
    IOI_BUTTON0 = 4,
    IOI_BUTTON8 = 12,
    IOI_NOT_AN_INPUT_OBJECT = 13,

    IOI_LAXIS_HOR = 1001,
    IOI_LAXIS_VER = 1002,
    IOI_RAXIS_HOR = 1003,
    IOI_RAXIS_VER = 1004,
    IOI_CROSS = 1005,
    IOI_TRIANGLE = 1006,
    IOI_SQUARE = 1007,
    IOI_CIRCLE = 1008,
    IOI_DPAD_DOWN = 1009,
    IOI_DPAD_UP = 1010,
    IOI_DPAD_LEFT = 1011,
    IOI_DPAD_RIGHT = 1012,
    IOI_L1 = 1013,
    IOI_L2 = 1014,
    IOI_L3 = 1015,
    IOI_R1 = 1016,
    IOI_R2 = 1017,
    IOI_R3 = 1018,
    IOI_START = 1019,
    IOI_SELECT = 1020,
    IOI_SENSOR_X = 1021,
    IOI_SENSOR_Y = 1022,
    IOI_SENSOR_Z = 1023,
    IOI_SENSOR_GYRO = 1024,
    IOI_TOUCH_BUTTON = 1025,
    IOI_TOUCH_COUNT = 1026,
    IOI_TOUCH1_ID = 1027,
    IOI_TOUCH1_X = 1028,
    IOI_TOUCH1_Y = 1029,
    IOI_TOUCH2_ID = 1030,
    IOI_TOUCH2_X = 1031,
    IOI_TOUCH2_Y = 1032,
    IOI_ORIENTATION_X = 1033,
    IOI_ORIENTATION_Y = 1034,
    IOI_ORIENTATION_Z = 1035,
    IOI_ACCELERATION_X = 1036,
    IOI_ACCELERATION_Y = 1037,
    IOI_ACCELERATION_Z = 1038,
    IOI_ANGULAR_VELOCITY_X = 1039,
    IOI_ANGULAR_VELOCITY_Y = 1040,
    IOI_ANGULAR_VELOCITY_Z = 1041,
    IOI_DX_SLIDER1 = 1042,
    IOI_DX_SLIDER2 = 1043,
    // Generic pad button n (1 to 128) is IOI_DX_BUTTON_BASE + n.
    IOI_DX_BUTTON_BASE = 1043,
    IOI_DX_BUTTON_LAST = 1171,
    IOI_PAD_FIRST = 1001,
    IOI_PAD_LAST = 1195,

    IOI_KEYBOARD_FIRST = 2001,
    IOI_KEYBOARD_LAST = 2144,

    IOI_VIRTUAL_CAMERA_FIRST = 3001,
    IOI_VIRTUAL_CAMERA_LAST = 3020,
};

// Generic pad buttons beyond this have no id of their own.
constexpr u32 INPUT_DX_BUTTON_COUNT = 128;
constexpr u32 INPUT_KEYBOARD_KEY_COUNT = 144;

// A static name: the id's, "NOT_AN_INPUT_OBJECT" for the gaps of the id space, "UNKNOWN" otherwise.
const char* GetInputObjectName(i32 id);
// The first of the ids 1001-1195, then 2001-2144, then 1-13 whose name equals the text byte for
// byte; -1 when none does (so virtual camera ids are never returned).
i32 GetInputObjectId(const char* name);
// The key's label on the current layout; false, out untouched, for a code without one.
bool GetKeyLabel(u32 keyCode, STRING& out);
// The key code of a keyboard id; false for any other id.
bool GetKeyCode(i32 id, u32& out);
// The keyboard id of a key code; 0 when the code has none.
i32 GetKeyboardIdOfCode(u32 keyCode);
} // namespace KMT
