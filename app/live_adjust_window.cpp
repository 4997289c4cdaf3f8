// The entry list and its operations; the window itself comes with the window layer, so
// creation answers "no instance" and only the list is kept.
#include "app/live_adjust_window.h"

#include "core/mem.h"

#include <bit>
#include <cmath>
#include <new>

namespace KMT
{
namespace
{
ARRAY<LIVE_ADJUST_ENTRY*> g_entries;
bool g_windowOpen = false;
void* g_window = nullptr;
void* g_moduleInstance = nullptr;
void* g_font = nullptr;
ARRAY<void*> g_labels;
ARRAY<void*> g_controls;

void AddEntry(const char* name, i32 kind, void* address, float minimum, float maximum)
{
    const bool wasOpen = g_windowOpen;
    if (wasOpen)
        LiveAdjustCloseWindow();
    LIVE_ADJUST_ENTRY* entry = new (MEM::Allocate(sizeof(LIVE_ADJUST_ENTRY))) LIVE_ADJUST_ENTRY;
    entry->_name = name ? name : "";
    entry->_kind = kind;
    entry->_address = address;
    entry->_minimum = minimum;
    entry->_maximum = maximum;
    g_entries.PushBack(entry);
    if (wasOpen)
        LiveAdjustCreateWindow();
}
} // namespace

i32 LiveAdjustAddFloat(const char* name, float* address, float minimum, float maximum)
{
    AddEntry(name, LAK_FLOAT, address, minimum, maximum);
    return LAR_OK;
}

i32 LiveAdjustAddBool(const char* name, bool* address)
{
    AddEntry(name, LAK_BOOL, address, 0.0f, 0.0f);
    return LAR_OK;
}

i32 LiveAdjustRemove(const void* address)
{
    const bool wasOpen = g_windowOpen;
    if (wasOpen)
        LiveAdjustCloseWindow();
    i32 result = LAR_NOT_FOUND;
    for (u32 i = 0; i < g_entries.GetCount(); ++i)
    {
        if (g_entries[i]->_address == address)
        {
            LIVE_ADJUST_ENTRY* entry = g_entries[i];
            g_entries.EraseAt(i);
            entry->~LIVE_ADJUST_ENTRY();
            MEM::Free(entry);
            result = LAR_OK;
            break;
        }
    }
    if (wasOpen)
    {
        const i32 reopened = LiveAdjustCreateWindow();
        if (reopened != LAR_OK)
            return reopened;
    }
    return result;
}

i32 LiveAdjustCreateWindow()
{
    if (g_moduleInstance == nullptr)
        return LAR_NO_INSTANCE;
    // The window layer does not exist yet; with an instance the window would open here.
    return LAR_NO_INSTANCE;
}

i32 LiveAdjustCloseWindow()
{
    if (!g_windowOpen)
        return LAR_NOT_OPEN;
    g_labels.Clear();
    g_controls.Clear();
    g_window = nullptr;
    g_font = nullptr;
    g_windowOpen = false;
    return LAR_OK;
}

bool LiveAdjustIsOpen()
{
    return g_windowOpen;
}

const ARRAY<LIVE_ADJUST_ENTRY*>& LiveAdjustGetEntries()
{
    return g_entries;
}

i32 LiveAdjustIntegerBound(float field)
{
    return std::bit_cast<i32>(field);
}

i32 LiveAdjustControlPosition(const LIVE_ADJUST_ENTRY& entry)
{
    switch (entry._kind)
    {
    case LAK_INTEGER:
        return *static_cast<const i32*>(entry._address);
    case LAK_FLOAT:
    {
        const float value = *static_cast<const float*>(entry._address);
        const float scaled =
            (value - entry._minimum) / (entry._maximum - entry._minimum) * LIVE_ADJUST_FLOAT_STEPS;
        // An empty range or a value off the range must not give an undefined conversion.
        if (!std::isfinite(scaled))
            return 0;
        if (scaled <= 0.0f)
            return 0;
        if (scaled >= LIVE_ADJUST_FLOAT_STEPS)
            return LIVE_ADJUST_FLOAT_STEPS;
        return static_cast<i32>(scaled);
    }
    default:
        return *static_cast<const bool*>(entry._address) ? 1 : 0;
    }
}

void LiveAdjustLabelText(const LIVE_ADJUST_ENTRY& entry, STRING& out)
{
    switch (entry._kind)
    {
    case LAK_INTEGER:
        out.Format("%s: %d", entry._name.GetData(), *static_cast<const i32*>(entry._address));
        break;
    case LAK_FLOAT:
        out.Format("%s: %.2f", entry._name.GetData(),
                   static_cast<double>(*static_cast<const float*>(entry._address)));
        break;
    default:
        out.Format("%s: %s", entry._name.GetData(),
                   *static_cast<const bool*>(entry._address) ? "true" : "false");
        break;
    }
}

void LiveAdjustApplySlider(const LIVE_ADJUST_ENTRY& entry, i32 position)
{
    if (entry._kind == LAK_INTEGER)
        *static_cast<i32*>(entry._address) = position;
    else if (entry._kind == LAK_FLOAT)
        *static_cast<float*>(entry._address) = entry._minimum + (entry._maximum - entry._minimum) *
                                                                    static_cast<float>(position) /
                                                                    LIVE_ADJUST_FLOAT_STEPS;
}

void LiveAdjustApplyCheck(const LIVE_ADJUST_ENTRY& entry, bool checked)
{
    if (entry._kind == LAK_BOOL)
        *static_cast<bool*>(entry._address) = checked;
}
} // namespace KMT
