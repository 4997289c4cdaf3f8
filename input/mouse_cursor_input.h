// MOUSE_CURSOR_INPUT: the user interface's normalised mouse cursor, moved by the first mouse of
// user 0; SetCursorLock: holds the system cursor while the mouse steers the camera.
#pragma once

#include "input/input_client.h"

#include "core/types.h"
#include "kernel/task.h"

namespace KMT
{
class MOUSE_CURSOR_INPUT
{
public:
    static constexpr float DEFAULT_SENSITIVITY = 1.1f;
    static constexpr u32 BUTTON_COUNT = 9;
    // Used when the desktop's size is unknown.
    static constexpr i32 FALLBACK_WIDTH = 1920;
    static constexpr i32 FALLBACK_HEIGHT = 1200;

    // Binds the axes and buttons, claims the user's first mouse and registers the FP_INPUT task.
    MOUSE_CURSOR_INPUT();
    MOUSE_CURSOR_INPUT(const MOUSE_CURSOR_INPUT&) = delete;
    MOUSE_CURSOR_INPUT& operator=(const MOUSE_CURSOR_INPUT&) = delete;
    ~MOUSE_CURSOR_INPUT();

    // Moves the cursor by the last poll's relative counts over the desktop's size, kept in 0..1.
    void Update();

    float GetX() const { return _x; }
    float GetY() const { return _y; }
    // Button0 to Button8, read by the owner.
    INPUT_OBJECT_BINDING& GetButton(u32 index) { return _buttons[index]; }
    INPUT_DEVICE_REF& GetMouse() { return _mouse; }

    float _sensitivity = DEFAULT_SENSITIVITY;

private:
    static void* UpdateCallback(void* owner, void*, void*, void*);

    INPUT_OBJECT_BINDING _axisX;
    INPUT_OBJECT_BINDING _axisY;
    INPUT_OBJECT_BINDING _buttons[BUTTON_COUNT];
    INPUT_DEVICE_REF _mouse;
    float _x = 0.5f;
    float _y = 0.5f;
    CALLBACK_TASK _task;
};

// Locked: the pointer is held where it is (relative mouse mode); nothing when the state matches.
void SetCursorLock(bool locked);
bool IsCursorLocked();
} // namespace KMT
