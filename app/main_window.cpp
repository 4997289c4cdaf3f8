// The main window: engine start, window creation, the window procedure, focus and cursor, and
// the exit question.
#include "app/main_window.h"

#include "app/app_log.h"
#include "app/runtime_app.h"
#include "app/startup_data.h"
#include "online/platform_services.h"
#include "physics/physics_manager.h"
#include "engine3d/display_manager.h"
#include "engine3d/moteur_3d.h"
#include "sound/sound_manager.h"
#include "input/input_singleton.h"
#include "ui/ui_module.h"
#include "script/kernel.h"
#include "object_model/com_service_settings.h"
#include "core/endian.h"
#include "core/manager_registry.h"
#include "kernel/settings.h"
#include "kernel/thread.h"
#include "platform/window/window.h"

namespace KMT
{
i32 g_windowWidth = 0;
i32 g_windowHeight = 0;
i32 g_windowX = 20;
i32 g_windowY = 20;
u8 g_applicationFocused = 0;
u8 g_mouseInside = 0;
u8 g_applicationSuspended = 0;
u8 g_windowCreated = 0;

namespace
{
// The screen the borderless window is centred on.
constexpr i32 CENTRING_WIDTH = 1920;
constexpr i32 CENTRING_HEIGHT = 1080;

u32 ConfirmExit(void* application)
{
    RUNTIME_APP* app = static_cast<RUNTIME_APP*>(application);
    DISPLAY_MANAGER& display = DISPLAY_MANAGER::GetRecord();
    const bool wasFullscreen = display._mode == 0;
    if (wasFullscreen)
    {
        // The question must be visible.
        display._mode = 1;
        display.RaiseFlags(DISPLAY_MANAGER::CHANGE_MODE);
        display._temporaryMode = 1;
    }
    if (ShowMessageBox(app->_window, EXIT_QUESTION_CAPTION, EXIT_QUESTION_TEXT, MBK_YES_NO_WARNING) ==
        MBR_YES)
        QuitProcess();
    app->_closeConfirmationRunning.store(0);
    if (wasFullscreen)
    {
        display._mode = 0;
        display.RaiseFlags(DISPLAY_MANAGER::CHANGE_MODE);
        display._temporaryMode = 0;
    }
    WindowMaximize(app->_window);
    return 0;
}
} // namespace

ARRAY<u32>& GetMainWindowHandles()
{
    static ARRAY<u32>* handles = new ARRAY<u32>();
    return *handles;
}

MAIN_WINDOW_LAYOUT ComputeMainWindowLayout(bool haveResolution, i32 resolutionX, i32 resolutionY,
                                           bool fullscreen, bool noBorder, i32 positionX, i32 positionY)
{
    MAIN_WINDOW_LAYOUT layout;
    if (haveResolution && resolutionX > 0 && resolutionY > 0)
    {
        layout._width = resolutionX;
        layout._height = resolutionY;
    }
    else if (fullscreen)
    {
        layout._width = 1920;
        layout._height = 1080;
    }
    else
    {
        layout._width = 1024;
        layout._height = 576;
    }
    if (noBorder)
    {
        layout._borderless = true;
        const i32 x = (CENTRING_WIDTH - layout._width) / 2;
        const i32 y = (CENTRING_HEIGHT - layout._height) / 2;
        layout._x = x > 0 ? x : 0;
        layout._y = y > 0 ? y : 0;
    }
    else
    {
        layout._x = positionX;
        layout._y = positionY;
    }
    return layout;
}

STRING GetWindowTitle()
{
    return STRING("Wrenfall");
}

bool IsInputDesktopLocked()
{
    return false;
}

bool RUNTIME_APP::StartEngine()
{
    ENDIAN::Create();
    // The archive settings, which the database service applies.
    STRING& bigFile = GetBigFileName();
    bigFile = GetBigfile();
    ReadComServiceArchiveSettings();
    OpenMainArchive(bigFile);
    (void)GetDataVersion();
    if (_hostWindow != 0)
        AppLog("host windows are not supported on this system; the game opens a window of its own");
    CreateMainWindow();
    KERNEL::GetSingleton();
    DISPLAY_MANAGER& display = DISPLAY_MANAGER::GetRecord();
    display.ReadTextureSetting();
    VIDEO_SYSTEM::Create()->StartThread();
    display.ReadFrameRendererSetting();
    MOTEUR_3D::GetSingleton();
    UI_MODULE::Create()->ReadSubtitleSetting();
    display.ReadGuiSetting();
    if (PHYSICS_MANAGER_2* physics = PHYSICS_MANAGER_2::Get())
    {
        if (PHYSICS_VISUAL_DEBUGGER* debugger = physics->GetVisualDebugger())
            debugger->SetPort(GetSettingInt("PhysicsVisualDebuggerPort", 25001));
    }
    if (GetSettingFlag("WindowOnTop", false))
        WindowSetTopmost(_window, true);
    return true;
}

void RUNTIME_APP::CreateMainWindow()
{
    const bool haveResolution = ReadWindowResolution();
    const MAIN_WINDOW_LAYOUT layout =
        ComputeMainWindowLayout(haveResolution, g_windowResolutionX, g_windowResolutionY, IsFullscreen(),
                                GetSettingFlag("NoBorderMode", false), g_windowX, g_windowY);
    g_windowWidth = layout._width;
    g_windowHeight = layout._height;
    if (layout._borderless)
    {
        g_windowX = layout._x;
        g_windowY = layout._y;
    }
    _hostProcess = -1;
    WINDOW_DESC desc;
    desc._title = "Renderer";
    desc._x = layout._x;
    desc._y = layout._y;
    desc._width = layout._width;
    desc._height = layout._height;
    desc._borderless = layout._borderless;
    desc._hidden = true;
    _window = WindowCreate(desc);
    RegisterManager("HWND", _window);
    DISPLAY_MANAGER& display = DISPLAY_MANAGER::GetRecord();
    display.MarkWindowCreated();
    ARRAY<u32>& handles = GetMainWindowHandles();
    handles.Destroy();
    handles.PushBack(WindowGetId(_window));
    display.ReadRenderSettings(_window);
    const STRING title = GetWindowTitle();
    WindowSetTitle(_window, title.GetData());
    if (_window != nullptr)
        AppLog("window %dx%d opened (%s)", layout._width, layout._height, WindowSystemDriverName());
    else
        AppLog("no window: running headless");
}

void RUNTIME_APP::WindowProc(const WINDOW_EVENT& event)
{
    DISPLAY_MANAGER& display = DISPLAY_MANAGER::GetRecord();
    switch (event._kind)
    {
    case WE_QUIT:
        KERNEL::GetSingleton();
        QuitProcess();
    case WE_CLOSE_REQUEST:
        RequestClose();
        break;
    case WE_MINIMIZED:
        g_applicationSuspended = 1;
        if (g_soundManager != nullptr)
            g_soundManager->Suspend(true);
        break;
    case WE_FOCUS_GAINED:
        OnFocusGained();
        break;
    case WE_FOCUS_LOST:
        OnFocusLost();
        break;
    case WE_DISPLAY_CHANGED:
        display.RaiseFlags(DISPLAY_MANAGER::CHANGE_DISPLAY);
        break;
    case WE_ALT_ENTER:
        display.ToggleFullscreenMode();
        break;
    case WE_MOUSE_ENTER:
        g_mouseInside = 1;
        break;
    case WE_MOUSE_LEAVE:
        g_mouseInside = 0;
        break;
    default:
        break;
    }
}

void RUNTIME_APP::RequestClose()
{
    u8 expected = 0;
    if (!_closeConfirmationRunning.compare_exchange_strong(expected, 1))
        return;
    // The previous question's thread has ended (its flag was cleared): join it first.
    if (_closeConfirmationThreadId != 0)
        WaitForThread(_closeConfirmationThreadId);
    _closeConfirmationThreadId = CreateNamedThread(ConfirmExit, this, "WindowThread", 0);
    if (_closeConfirmationThreadId == 0)
        _closeConfirmationRunning.store(0);
}

void RUNTIME_APP::OnFocusGained()
{
    if (g_applicationSuspended != 0 && g_soundManager != nullptr)
        g_soundManager->Suspend(false);
    _hasFocus = 1;
    _ownsCursor = 1;
    g_applicationFocused = 1;
    g_applicationSuspended = 0;
    if (INPUT_SINGLETON* input = INPUT_SINGLETON::Get())
        input->OnWindowFocusGained();
    if (_ownsCursor != 0)
        CursorShow(g_showCursor != 0);
}

void RUNTIME_APP::OnFocusLost()
{
    _hasFocus = 0;
    _ownsCursor = 0;
    g_applicationFocused = 0;
    if (INPUT_SINGLETON* input = INPUT_SINGLETON::Get())
        input->OnWindowFocusLost();
    if (!IsInputDesktopLocked())
    {
        if (DISPLAY_MANAGER::GetRecord()._mode == 0)
            WindowMinimize(_window);
    }
    else
    {
        g_applicationSuspended = 1;
        if (g_soundManager != nullptr)
            g_soundManager->Suspend(true);
    }
    UpdateCursorClip();
    if (TELEMETRY_CLIENT* telemetry = TELEMETRY_CLIENT::Get())
        telemetry->CountFocusLoss();
}

void RUNTIME_APP::UpdateCursorClip()
{
    if (_ownsCursor == 0)
    {
        CursorConfine(_window, false);
        _savedCursorX = -1;
        _savedCursorY = -1;
        return;
    }
    if (g_showCursor == 0)
    {
        // The window layer keeps the hidden pointer in place itself: only the mark is kept.
        if (_savedCursorX == -1 && _savedCursorY == -1)
        {
            _savedCursorX = 0;
            _savedCursorY = 0;
        }
        ClipCursorToCentre();
        return;
    }
    CursorConfine(_window, DISPLAY_MANAGER::GetRecord()._mode == 0);
    _savedCursorX = -1;
    _savedCursorY = -1;
}

void RUNTIME_APP::ClipCursorToCentre()
{
    CursorConfine(_window, true);
}
} // namespace KMT
