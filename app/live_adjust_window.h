// The live-adjust facility: engine variables (integer, float, bool) registered by address
// under a name, shown one row each in the "Live adjust" window with a slider or check box.
#pragma once

#include "core/array.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
enum LIVE_ADJUST_KIND : i32
{
    LAK_INTEGER = 0,
    LAK_FLOAT = 1,
    LAK_BOOL = 2,
};

enum LIVE_ADJUST_RESULT : i32
{
    LAR_OK = 0,
    LAR_NOT_OPEN = 2,
    LAR_NOT_FOUND = 0x10000002,
    LAR_NO_INSTANCE = 0x10000003,
};

// One registered variable. An integer entry keeps its range as 32-bit integers in the same
// fields (read with LiveAdjustIntegerBound).
struct LIVE_ADJUST_ENTRY
{
    STRING _name;
    i32 _kind = LAK_FLOAT;
    void* _address = nullptr;
    float _minimum = 0.0f;
    float _maximum = 0.0f;
};

// Slider steps of a float row.
constexpr i32 LIVE_ADJUST_FLOAT_STEPS = 1000;
constexpr i32 LIVE_ADJUST_ROW_HEIGHT = 21;
constexpr i32 LIVE_ADJUST_FIRST_CONTROL_ID = 110;

i32 LiveAdjustAddFloat(const char* name, float* address, float minimum, float maximum);
i32 LiveAdjustAddBool(const char* name, bool* address);
// Removes the first entry of that address: LAR_OK, LAR_NOT_FOUND, or the error of opening
// the window again.
i32 LiveAdjustRemove(const void* address);
// LAR_NO_INSTANCE until the facility is given a module instance (nothing gives one yet).
i32 LiveAdjustCreateWindow();
// LAR_NOT_OPEN when the window is not open.
i32 LiveAdjustCloseWindow();
bool LiveAdjustIsOpen();

// The entries in registration order.
const ARRAY<LIVE_ADJUST_ENTRY*>& LiveAdjustGetEntries();

// What the window's timer shows for one row: the control's position (integer value, float
// scaled to 0..1000 over its range, bool 0 or 1) and the label text.
i32 LiveAdjustControlPosition(const LIVE_ADJUST_ENTRY& entry);
void LiveAdjustLabelText(const LIVE_ADJUST_ENTRY& entry, STRING& out);
// A moved slider writes the variable; a clicked check box writes the bool.
void LiveAdjustApplySlider(const LIVE_ADJUST_ENTRY& entry, i32 position);
void LiveAdjustApplyCheck(const LIVE_ADJUST_ENTRY& entry, bool checked);
i32 LiveAdjustIntegerBound(float field);
} // namespace KMT
