// MOUSE_CURSOR_INPUT and the cursor lock.
#include "input/mouse_cursor_input.h"

#include "input/input_device.h"
#include "input/input_hooks.h"
#include "input/input_ids.h"
#include "input/input_task.h"

#include "kernel/frame_phases.h"

namespace KMT
{
namespace
{
bool s_cursorLocked = false;

void GetDesktopSize(float& width, float& height)
{
    i32 w = 0;
    i32 h = 0;
    const INPUT_PLATFORM_HOOKS& hooks = GetInputPlatformHooks();
    if (hooks._getDesktopSize == nullptr || !hooks._getDesktopSize(&w, &h) || w <= 0 || h <= 0)
    {
        w = MOUSE_CURSOR_INPUT::FALLBACK_WIDTH;
        h = MOUSE_CURSOR_INPUT::FALLBACK_HEIGHT;
    }
    width = static_cast<float>(w);
    height = static_cast<float>(h);
}

float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}
} // namespace

MOUSE_CURSOR_INPUT::MOUSE_CURSOR_INPUT() : _mouse(DEVICE_TYPE_MOUSE, 0, 0), _task(this, UpdateCallback)
{
    _axisX.SetObjectId(IOI_MOUSE_X);
    _axisY.SetObjectId(IOI_MOUSE_Y);
    for (u32 i = 0; i < BUTTON_COUNT; ++i)
        _buttons[i].SetObjectId(IOI_BUTTON0 + static_cast<i32>(i));
    _mouse.Resolve();
    AddInputTask(&_task, FP_INPUT);
}

MOUSE_CURSOR_INPUT::~MOUSE_CURSOR_INPUT()
{
    RemoveInputTask(&_task);
}

void* MOUSE_CURSOR_INPUT::UpdateCallback(void* owner, void*, void*, void*)
{
    static_cast<MOUSE_CURSOR_INPUT*>(owner)->Update();
    return nullptr;
}

void MOUSE_CURSOR_INPUT::Update()
{
    float width = 0.0f;
    float height = 0.0f;
    const float dx = _axisX.ReadValue();
    const float dy = _axisY.ReadValue();
    GetDesktopSize(width, height);
    _x = Clamp01(_x + dx * _sensitivity / width);
    _y = Clamp01(_y + dy * _sensitivity / height);
}

void SetCursorLock(bool locked)
{
    if (locked == s_cursorLocked)
        return;
    s_cursorLocked = locked;
    if (const auto setMode = GetInputPlatformHooks()._setRelativeMouseMode)
        setMode(locked);
}

bool IsCursorLocked()
{
    return s_cursorLocked;
}
} // namespace KMT
