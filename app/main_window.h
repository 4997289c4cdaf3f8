// The main window's globals and the pure parts of its set-up: the window's size and place and
// the exit question.
#pragma once

// The cursor flags the shell shows the cursor by are the kernel script class's.
#include "script/kernel.h"

#include "core/array.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
// Window size (0 until set) and position (20, 20 until set).
extern i32 g_windowWidth;
extern i32 g_windowHeight;
extern i32 g_windowX;
extern i32 g_windowY;
// Read by other subsystems.
extern u8 g_applicationFocused;
extern u8 g_mouseInside;
extern u8 g_applicationSuspended;
extern u8 g_windowCreated;
// The renderer's list of window handles (the window layer's window numbers).
ARRAY<u32>& GetMainWindowHandles();

struct MAIN_WINDOW_LAYOUT
{
    i32 _x = 0;
    i32 _y = 0;
    i32 _width = 0;
    i32 _height = 0;
    bool _borderless = false;
};

// Size: the configured resolution when both are above 0, else 1920 x 1080 full screen or
// 1024 x 576. Without a border the window is centred on 1920 x 1080, never at a negative place;
// otherwise it goes to the window position.
MAIN_WINDOW_LAYOUT ComputeMainWindowLayout(bool haveResolution, i32 resolutionX, i32 resolutionY,
                                           bool fullscreen, bool noBorder, i32 positionX, i32 positionY);
STRING GetWindowTitle();
// There is no locked-workstation state to ask on this system: never locked.
bool IsInputDesktopLocked();

// The exit question's texts.
constexpr const char* EXIT_QUESTION_TEXT = "Are you sure you want to exit?";
constexpr const char* EXIT_QUESTION_CAPTION = "Exit?";
} // namespace KMT
