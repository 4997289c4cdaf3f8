// The application object: the shell's own start-up steps, the message loop with its idle handler
// (one frame per call) and the exit handler.
#include "app/runtime_app.h"

#include "app/app_log.h"
#include "app/main_window.h"
#include "app/startup_data.h"
#include "app/user_data_folder.h"
#include "online/platform_services.h"
#include "engine3d/display_manager.h"
#include "input/input_button.h"
#include "engine3d/moteur_3d.h"
#include "renderer/render_device.h"
#include "sound/sound_manager.h"
#include "data/loading/loading_stack.h"
#include "ui/ui_module.h"
#include "game_objects/game_engine.h"
#include "script/kernel.h"
#include "script/request_manager.h"
#include "script/script_call.h"
#include "script/script_services.h"
#include "script/vm_service.h"
#include "object_model/com_destroyer.h"
#include "kernel/settings.h"
#include "kernel/task_manager.h"
#include "kernel/thread.h"
#include "platform/process/process_id.h"
#include "platform/process/quit_signal.h"
#include "platform/threads/thread_id.h"
#include "platform/window/window.h"

#include <cstdio>

namespace KMT
{
RUNTIME_APP* RUNTIME_APP::s_app = nullptr;
INPUT_BUTTON* g_immediateScriptButton = nullptr;
u32 g_mainThreadId = 0;

namespace
{
constexpr const char* ERROR_CAPTION = "Error";
} // namespace

bool HasRequiredProcessorFeatures()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("popcnt");
}

RUNTIME_APP::RUNTIME_APP(i32 argc, const char* const* argv) : _argc(argc), _argv(argv)
{
    s_app = this;
}

RUNTIME_APP::~RUNTIME_APP()
{
    if (s_app == this)
        s_app = nullptr;
}

bool RUNTIME_APP::FailStart(const char* text)
{
    ShowMessageBox(nullptr, ERROR_CAPTION, text, MBK_OK_WARNING);
    _startFailed = 1;
    return false;
}

// The window layer is the one that can count the monitors. The display is kept awake while
// the game runs.
void RUNTIME_APP::RecordProcess()
{
    WindowSystemStart();
    _monitorCount = WindowSystemCountDisplays();
    if (_monitorCount == 0)
        _monitorCount = CountMonitors();
    CRASH_REPORTER::SetGlobal(&_crashReporter);
    g_mainThreadId = GetCurrentThreadId();
    WindowKeepDisplayAwake();
    _processId = GetCurrentProcessId();
}

void RUNTIME_APP::ParseCommandLinePass(i32 pass)
{
    ParseCommandLine(_argc, _argv, pass, _commandLine);
    if (pass != 0)
        return;
    _warmUpMode = static_cast<i32>(_commandLine._warmUpMode);
    _hostWindow = _commandLine._hostWindow;
    _hostMode = _commandLine._hostMode;
    g_platformLanguage = _commandLine._platformLanguage;
}

void RUNTIME_APP::RunPendingScriptCalls()
{
    for (const STRING& text : _commandLine._pendingCalls)
    {
        AppLog("running script call: %s", text.GetData());
        RunScriptCallText(text);
    }
    _commandLine._pendingCalls.Clear();
}

void RUNTIME_APP::ReadCursorSettings()
{
    if (GetSettingFlag("NeverHideCursor", false))
    {
        g_neverHideCursor = 1;
        g_showCursor = 1;
    }
    else
        g_showCursor = GetSettingFlag("ShowCursor", true) ? 1 : 0;
    if (_ownsCursor != 0)
        CursorShow(g_showCursor != 0);
}

// The arrow is the current cursor.
void RUNTIME_APP::LoadCursors()
{
    _cursorsLoaded = 1;
    _currentCursor = 0;
}
void RUNTIME_APP::UpdateWarmUp()
{
    DISPLAY_MANAGER& display = DISPLAY_MANAGER::GetRecord();
    if (_warmUpMode == 0 || display._state != DISPLAY_MANAGER::STATE_WINDOW_CREATED || _warmUpThreadId == 0)
        return;
    if (g_warmUpInProgress.load(std::memory_order_acquire) == 0)
    {
        WaitForThread(_warmUpThreadId);
        _warmUpThreadId = 0;
        BootGameObjectCollection(GetGameObjectCollectionBoot());
        return;
    }
    const MOTEUR_3D* engine = MOTEUR_3D::GetSingleton();
    const u32 created = RenderDevicePipelinesFromOptimizationFiles();
    STRING line;
    display.DrawDebugText("Launching Wrenfall", 3, 10);
    display.DrawDebugText("  Shader pipelines cache creation", 3, 12);
    display.DrawDebugText("  This process can be quite long, depending on your CPU speed and your GPU model",
                          3, 14);
    display.DrawDebugText("  Please don't quit until it is done", 3, 16);
    line.Format("  Remaining graphic Assets for optimization files generation: %d",
                static_cast<i32>(engine->GetAssetsToProcess()));
    display.DrawDebugText(line.GetData(), 3, 20);
    line.Format("  Remaining pipeline states to process: %d",
                static_cast<i32>(engine->GetPipelineStatesToBuild() - engine->GetPipelinesCreated()));
    display.DrawDebugText(line.GetData(), 3, 24);
    line.Format("  Created shader pipelines from optimized files: %d", static_cast<i32>(created));
    display.DrawDebugText(line.GetData(), 3, 26);
}

void RUNTIME_APP::RunImmediateScript()
{
    SCRIPT_CALL call;
    lua_State* state = call.GetState();
    if (state == nullptr)
        return;
    SCRIPT_STATE_LOCK_SCOPE lock(state);
    const i32 status = RunScriptFile(call, IMMEDIATE_SCRIPT_FILE);
    AppLog("immediate script %s ran: %d", IMMEDIATE_SCRIPT_FILE, status);
}

bool RUNTIME_APP::OnIdle(i32)
{
    // 1. Warm-up screen, or the boot once the warm-up has ended.
    UpdateWarmUp();
    // 2. Focus and cursor.
    if (_keepForegroundCopied == 0)
    {
        _keepForegroundCopied = 1;
        _keepForegroundExempt =
            _commandLine._keepForegroundExempt | DISPLAY_MANAGER::GetRecord()._keepForegroundExempt;
    }
    if (_ownsCursor != 0)
    {
        if (_closeConfirmationRunning.load() == 0 && _keepForegroundExempt == 0 && _window != nullptr &&
            !WindowHasInputFocus(_window))
            WindowRaise(_window);
        // Modes other than 0 and 1 keep the current image.
        if (g_showCursor != 0 && (g_cursorKind == 0 || g_cursorKind == 1))
            _currentCursor = static_cast<u8>(g_cursorKind);
        if (g_showCursor == 0 && _savedCursorX == -1 && _savedCursorY == -1)
            CursorShow(false);
        UpdateCursorClip();
    }
    else if (IsInputDesktopLocked())
    {
        g_applicationSuspended = 1;
        if (g_soundManager != nullptr)
            g_soundManager->Suspend(true);
    }
    // 3. The immediate script, once per press of its button.
    if (g_immediateScriptButton != nullptr && g_immediateScriptButton->GetPressesThisFrame() > 0)
        RunImmediateScript();
    // 4, 5. No host process or host window on this system.
    // A finished exit question's thread is joined here.
    if (_closeConfirmationThreadId != 0 && _closeConfirmationRunning.load() == 0)
    {
        WaitForThread(_closeConfirmationThreadId);
        _closeConfirmationThreadId = 0;
    }
    // 7. Focus.
    _hasFocus = _hostMode != 0 ? 1 : (WindowHasInputFocus(_window) ? 1 : 0);
    // 8. One frame.
    TASK_MANAGER::Get()->RunFrame();
    ++_framesRun;
    // 9. Offline render finished.
    const DISPLAY_MANAGER& display = DISPLAY_MANAGER::GetRecord();
    const MOTEUR_3D* engine = MOTEUR_3D::Peek();
    if (display._frameRendererMode != 0 && engine != nullptr && engine->IsFrameRendererOffline() &&
        engine->IsOfflineSequenceFinished() && display._offlineRenderFinished != 0)
    {
        _quitRequested = 1;
        std::fflush(nullptr);
        QuitProcess();
    }
    // 10. Asked to quit.
    if (_quitRequested != 0)
    {
        KERNEL::GetSingleton();
        QuitProcess();
    }
    // 11. The store client's callbacks.
    StoreClientRunCallbacks();
    return true;
}

i32 RUNTIME_APP::ExitInstance()
{
    if (_startFailed != 0)
    {
        // The loading threads start before the checks that may fail; none may outlive the process's
        // own exit. Nothing else is released.
        LOADING::LOADING_STACK::Destroy();
        return 1;
    }
    delete g_immediateScriptButton;
    g_immediateScriptButton = nullptr;
    ReleaseBootedGameObjectCollection();
    GAME_ENGINE::Destroy();
    // Every loading thread is stopped and joined while the job workers its inflates use still run.
    LOADING::LOADING_STACK::Destroy();
    // The request thread is joined; what was submitted still runs and completes first.
    REQUEST_MANAGER::Destroy();
    NETWORK_MANAGER::Destroy();
    StoreClientShutdown();
    ONLINE_BACKEND::Destroy();
    SCRIPT_INTERFACE_MANAGER::Destroy();
    // Its destructor stops the job manager and joins the workers.
    KERNEL::Destroy();
    // Cleared as well: a thread still running must not reach a deleted manager.
    delete g_soundManager;
    g_soundManager = nullptr;
    // The video thread has nothing to play and has ended; it is joined so it leaks nothing.
    VIDEO_SYSTEM::Destroy();
    // The destroyer's thread would otherwise never end.
    COM_DESTROYER::UnregisterFrameTask();
    if (COM_DESTROYER* destroyer = COM_DESTROYER::Get())
        destroyer->StopThread();
    if (_warmUpThreadId != 0)
    {
        WaitForThread(_warmUpThreadId);
        _warmUpThreadId = 0;
    }
    if (_closeConfirmationThreadId != 0 && _closeConfirmationRunning.load() == 0)
    {
        WaitForThread(_closeConfirmationThreadId);
        _closeConfirmationThreadId = 0;
    }
    // The window layer is the platform's: closed so the system's connections are let go.
    WindowDestroy(_window);
    _window = nullptr;
    WindowSystemStop();
    AppLog("quit after %u frames", _framesRun);
    return 0;
}

i32 RUNTIME_APP::Run()
{
    if (!InitInstance())
        return ExitInstance();
    i32 idleCount = 0;
    // The window layer's events first; the idle handler runs when none is waiting. A quit
    // signal ends the loop the way the system's quit message ends it.
    while (!IsQuitRequested())
    {
        WINDOW_EVENT event;
        if (WindowPollEvent(event))
        {
            WindowProc(event);
            idleCount = 0;
            continue;
        }
        OnIdle(idleCount++);
    }
    return ExitInstance();
}
} // namespace KMT
