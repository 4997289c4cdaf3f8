// The window layer over SDL2.
#include "platform/window/window.h"

#include "platform/input/input.h"
#include "platform/input/input_events.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace KMT
{
namespace
{
std::atomic<int> s_started{0};
std::atomic<int> s_headless{1};
std::atomic<int> s_hasVideo{0};

bool HasDisplayEnvironment()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && x11[0] != 0) || (wayland != nullptr && wayland[0] != 0);
}

SDL_Window* AsWindow(WINDOW_HANDLE window)
{
    return static_cast<SDL_Window*>(window);
}
} // namespace

bool WindowSystemStart()
{
    if (s_started.load() != 0)
        return true;
    // The program has its own quit signals; SDL's would turn them into window events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const char* forced = std::getenv("SDL_VIDEODRIVER");
    const bool display = HasDisplayEnvironment() || (forced != nullptr && forced[0] != 0);
    if (!display)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    {
        // The display was named but refused: fall back to the dummy driver.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        {
            // No video at all: events only, and no window.
            if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
                return false;
            s_hasVideo.store(0);
            s_headless.store(1);
            s_started.store(1);
            return true;
        }
    }
    s_hasVideo.store(1);
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool invisible =
        driver == nullptr || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0;
    s_headless.store(invisible ? 1 : 0);
    s_started.store(1);
    return true;
}

void WindowSystemStop()
{
    if (s_started.exchange(0) == 0)
        return;
    // SDL_Quit below would end the input layer's devices under it.
    InputSystemStop();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    // Also ends what SDL started on its own behalf (its system-bus connection).
    SDL_Quit();
    s_hasVideo.store(0);
    s_headless.store(1);
}

bool WindowSystemIsStarted()
{
    return s_started.load() != 0;
}

bool WindowSystemIsHeadless()
{
    return s_headless.load() != 0;
}

const char* WindowSystemDriverName()
{
    if (s_hasVideo.load() == 0)
        return "none";
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr ? driver : "none";
}

std::uint32_t WindowSystemCountDisplays()
{
    if (s_hasVideo.load() == 0)
        return 0;
    const int count = SDL_GetNumVideoDisplays();
    return count > 0 ? static_cast<std::uint32_t>(count) : 0;
}

bool WindowKeepDisplayAwake()
{
    if (s_hasVideo.load() == 0)
        return false;
    SDL_DisableScreenSaver();
    return true;
}

bool WindowIsDisplayKeptAwake()
{
    return s_hasVideo.load() != 0 && SDL_IsScreenSaverEnabled() == SDL_FALSE;
}

WINDOW_HANDLE WindowCreate(const WINDOW_DESC& desc)
{
    if (s_hasVideo.load() == 0)
        return nullptr;
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (desc._borderless)
        flags = SDL_WINDOW_BORDERLESS;
    if (desc._hidden)
        flags |= SDL_WINDOW_HIDDEN;
    const int width = desc._width > 0 ? desc._width : 1;
    const int height = desc._height > 0 ? desc._height : 1;
    return SDL_CreateWindow(desc._title, desc._x, desc._y, width, height, flags);
}

void WindowDestroy(WINDOW_HANDLE window)
{
    if (window != nullptr)
        SDL_DestroyWindow(AsWindow(window));
}

void WindowShow(WINDOW_HANDLE window)
{
    if (window != nullptr)
        SDL_ShowWindow(AsWindow(window));
}

void WindowRaise(WINDOW_HANDLE window)
{
    if (window != nullptr)
        SDL_RaiseWindow(AsWindow(window));
}

void WindowSetTitle(WINDOW_HANDLE window, const char* title)
{
    if (window != nullptr)
        SDL_SetWindowTitle(AsWindow(window), title);
}

void WindowSetTopmost(WINDOW_HANDLE window, bool topmost)
{
    if (window != nullptr)
        SDL_SetWindowAlwaysOnTop(AsWindow(window), topmost ? SDL_TRUE : SDL_FALSE);
}

bool WindowHasInputFocus(WINDOW_HANDLE window)
{
    if (window == nullptr)
        return false;
    return (SDL_GetWindowFlags(AsWindow(window)) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void WindowGetClientSize(WINDOW_HANDLE window, int& width, int& height)
{
    width = 0;
    height = 0;
    if (window != nullptr)
        SDL_GetWindowSize(AsWindow(window), &width, &height);
}

void WindowGetPosition(WINDOW_HANDLE window, int& x, int& y)
{
    x = 0;
    y = 0;
    if (window != nullptr)
        SDL_GetWindowPosition(AsWindow(window), &x, &y);
}

std::uint32_t WindowGetId(WINDOW_HANDLE window)
{
    return window != nullptr ? SDL_GetWindowID(AsWindow(window)) : 0;
}

void WindowMinimize(WINDOW_HANDLE window)
{
    if (window != nullptr)
        SDL_MinimizeWindow(AsWindow(window));
}

void WindowMaximize(WINDOW_HANDLE window)
{
    if (window != nullptr)
        SDL_MaximizeWindow(AsWindow(window));
}

bool WindowPollEvent(WINDOW_EVENT& event)
{
    if (s_started.load() == 0)
        return false;
    // Scripted input due by now joins the queue before it is drained.
    InputScriptUpdate();
    SDL_Event sdl;
    while (SDL_PollEvent(&sdl) != 0)
    {
        event = WINDOW_EVENT();
        // The one pump: input events go to the input layer, which keeps their state.
        InputHandleEvent(sdl);
        switch (sdl.type)
        {
        case SDL_QUIT:
            event._kind = WE_QUIT;
            return true;
        case SDL_DISPLAYEVENT:
            event._kind = WE_DISPLAY_CHANGED;
            return true;
        case SDL_KEYDOWN:
            if (sdl.key.keysym.sym == SDLK_RETURN && (SDL_GetModState() & KMOD_LALT) != 0)
            {
                event._kind = WE_ALT_ENTER;
                return true;
            }
            break;
        case SDL_WINDOWEVENT:
            switch (sdl.window.event)
            {
            case SDL_WINDOWEVENT_CLOSE:
                event._kind = WE_CLOSE_REQUEST;
                return true;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                event._kind = WE_FOCUS_GAINED;
                return true;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                event._kind = WE_FOCUS_LOST;
                return true;
            case SDL_WINDOWEVENT_MINIMIZED:
                event._kind = WE_MINIMIZED;
                return true;
            case SDL_WINDOWEVENT_RESTORED:
                event._kind = WE_RESTORED;
                return true;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                event._kind = WE_RESIZED;
                event._x = sdl.window.data1;
                event._y = sdl.window.data2;
                return true;
            case SDL_WINDOWEVENT_MOVED:
                event._kind = WE_MOVED;
                event._x = sdl.window.data1;
                event._y = sdl.window.data2;
                return true;
            case SDL_WINDOWEVENT_ENTER:
                event._kind = WE_MOUSE_ENTER;
                return true;
            case SDL_WINDOWEVENT_LEAVE:
                event._kind = WE_MOUSE_LEAVE;
                return true;
            default:
                break;
            }
            break;
        default:
            break;
        }
    }
    return false;
}

void CursorShow(bool show)
{
    if (s_hasVideo.load() != 0)
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void CursorConfine(WINDOW_HANDLE window, bool confine)
{
    if (window != nullptr)
        SDL_SetWindowGrab(AsWindow(window), confine ? SDL_TRUE : SDL_FALSE);
}

int ShowMessageBox(WINDOW_HANDLE owner, const char* caption, const char* text, int kind)
{
    const bool question = kind == MBK_YES_NO_WARNING;
    if (s_hasVideo.load() != 0 && s_headless.load() == 0)
    {
        SDL_MessageBoxButtonData buttons[2];
        int count = 0;
        if (question)
        {
            buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, MBR_YES, "Yes"};
            buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, MBR_NO, "No"};
            count = 2;
        }
        else
        {
            buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                          MBR_OK, "OK"};
            count = 1;
        }
        SDL_MessageBoxData data = {};
        data.flags = SDL_MESSAGEBOX_WARNING;
        data.window = AsWindow(owner);
        data.title = caption;
        data.message = text;
        data.numbuttons = count;
        data.buttons = buttons;
        int answer = 0;
        if (SDL_ShowMessageBox(&data, &answer) == 0 && answer != 0)
            return answer;
    }
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    return question ? MBR_YES : MBR_OK;
}
} // namespace KMT
