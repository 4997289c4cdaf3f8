// The window layer over SDL2: one game window, its events, the displays, the cursor and message
// boxes. Without a reachable display it runs headless and message boxes go to standard error.
#pragma once

#include <cstdint>

namespace KMT
{
enum WINDOW_EVENT_KIND : int
{
    WE_NONE = 0,
    // The system asks the program to end (the last window went away, or a session logout).
    WE_QUIT,
    // The user asked to close the window (close button, Alt+F4).
    WE_CLOSE_REQUEST,
    WE_FOCUS_GAINED,
    WE_FOCUS_LOST,
    WE_MINIMIZED,
    WE_RESTORED,
    WE_RESIZED,
    WE_MOVED,
    WE_MOUSE_ENTER,
    WE_MOUSE_LEAVE,
    WE_DISPLAY_CHANGED,
    // Return pressed while the left Alt key is down.
    WE_ALT_ENTER,
};

struct WINDOW_EVENT
{
    int _kind = WE_NONE;
    // Size or position for WE_RESIZED and WE_MOVED.
    int _x = 0;
    int _y = 0;
};

struct WINDOW_DESC
{
    const char* _title = "";
    int _x = 0;
    int _y = 0;
    // Client size.
    int _width = 0;
    int _height = 0;
    bool _borderless = false;
    bool _hidden = true;
};

using WINDOW_HANDLE = void*;

// Starts the video layer once. With no display (no DISPLAY or WAYLAND_DISPLAY, or the display
// refused) it runs on SDL's dummy driver, or with no video at all; false only when even that
// failed. Never installs signal handlers of its own.
bool WindowSystemStart();
// Ends the video layer and everything SDL started; windows must be destroyed first.
void WindowSystemStop();
bool WindowSystemIsStarted();
// True when no window can be seen: message boxes then go to standard error.
bool WindowSystemIsHeadless();
// The video driver's name ("x11", "dummy"), or "none".
const char* WindowSystemDriverName();
// The number of displays; 0 when the video layer is not started.
std::uint32_t WindowSystemCountDisplays();
// Holds the screen saver and display blanking off while the program runs; false when there is
// no video layer to ask.
bool WindowKeepDisplayAwake();
bool WindowIsDisplayKeptAwake();

// Null when the system refuses the window (or no video layer exists).
WINDOW_HANDLE WindowCreate(const WINDOW_DESC& desc);
void WindowDestroy(WINDOW_HANDLE window);
void WindowShow(WINDOW_HANDLE window);
void WindowRaise(WINDOW_HANDLE window);
void WindowSetTitle(WINDOW_HANDLE window, const char* title);
void WindowSetTopmost(WINDOW_HANDLE window, bool topmost);
bool WindowHasInputFocus(WINDOW_HANDLE window);
void WindowGetClientSize(WINDOW_HANDLE window, int& width, int& height);
void WindowGetPosition(WINDOW_HANDLE window, int& x, int& y);
// The window's number for the renderer's handle list (0 when none).
std::uint32_t WindowGetId(WINDOW_HANDLE window);
void WindowMinimize(WINDOW_HANDLE window);
void WindowMaximize(WINDOW_HANDLE window);

// The next pending event; false when none is waiting.
bool WindowPollEvent(WINDOW_EVENT& event);

void CursorShow(bool show);
// Confines the pointer to the window (relative mode keeps a hidden pointer in place).
void CursorConfine(WINDOW_HANDLE window, bool confine);

enum MESSAGE_BOX_KIND : int
{
    MBK_OK_WARNING = 0,
    MBK_YES_NO_WARNING = 1,
};
enum MESSAGE_BOX_RESULT : int
{
    MBR_OK = 1,
    MBR_YES = 6,
    MBR_NO = 7,
};
// Shows the box and waits for the answer. Headless, or when the system cannot show it, the
// caption and text go to standard error and the answer is OK (YES for a question, so that a
// headless exit question does not hold the program).
int ShowMessageBox(WINDOW_HANDLE owner, const char* caption, const char* text, int kind);
} // namespace KMT
