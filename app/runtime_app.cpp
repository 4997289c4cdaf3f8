// The application object: the start-up sequence, the message loop with its idle handler (one
// frame per call) and the exit handler.
#include "app/runtime_app.h"

#include "app/app_log.h"
#include "app/main_window.h"
#include "app/startup_data.h"
#include "app/system_queries.h"
#include "app/user_data_folder.h"
#include "app/user_manager.h"
#include "online/platform_services.h"
#include "gameplay/display_script_variables.h"
#include "physics/physics_manager.h"
#include "engine3d/display_manager.h"
#include "engine3d/moteur_3d.h"
#include "renderer/render_queue.h"
#include "renderer/vulkan/render_context.h"
#include "sound/sound_manager.h"
#include "input/input_singleton.h"
#include "animation/animation_component_types.h"
#include "ui/ui_module.h"
#include "game_objects/game_engine.h"
#include "script/kernel.h"
#include "script/script_call.h"
#include "script/script_services.h"
#include "script/vm_service.h"
#include "object_model/class_registry.h"
#include "object_model/com_database.h"
#include "object_model/com_destroyer.h"
#include "object_model/com_service.h"
#include "object_model/instance_loading.h"
#include "object_model/kernel_class_bank.h"
#include "core/manager_registry.h"
#include "core/mem.h"
#include "kernel/engine_time.h"
#include "kernel/expression_clock.h"
#include "kernel/io/file.h"
#include "kernel/provider.h"
#include "kernel/settings.h"
#include "kernel/task_manager.h"
#include "kernel/thread.h"
#include "platform/process/quit_signal.h"
#include "platform/threads/thread.h"
#include "platform/time/clock.h"
#include "platform/threads/thread_id.h"
#include "platform/window/window.h"

namespace KMT
{
RUNTIME_APP* RUNTIME_APP::s_app = nullptr;
void* g_immediateScriptButton = nullptr;

namespace
{
constexpr const char* ERROR_CAPTION = "Error";
constexpr const char* SYSTEM_REQUIREMENTS_TEXT =
    "Your system does not meet the system requirements (SSE 4.1 and popcnt instruction).";
constexpr const char* ALREADY_RUNNING_TEXT = "The game is already running.";
// The settings file is looked for in the working folder.
constexpr u32 WORKING_FOLDER_ROOT = 7;

// What QuitProcess does before the process ends: the platform services hear of it, then the
// store client is shut down.
void BeforeQuitProcess()
{
    if (PLATFORM_SERVICES* services = PLATFORM_SERVICES::Get())
        services->NotifyQuit();
    StoreClientShutdown();
    AppLog("quit");
}

u32 ShaderWarmUpThreadMain(void* warmUpMode)
{
    MOTEUR_3D::GetSingleton()->WarmUpPipelines(*static_cast<i32*>(warmUpMode));
    return 0;
}

void LogSettingsFile(const char* name)
{
    if (name != nullptr)
        AppLog("settings read from %s", name);
    else
        AppLog("no settings file: built-in defaults");
}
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

bool RUNTIME_APP::InitInstance()
{
    InstallQuitSignalHandlers();
    SetQuitProcessHandler(BeforeQuitProcess);
    // 1. The store client (none on this system: the call fails and nothing depends on it).
    StoreClientInit();
    // 2. Monitors; the window layer is the one that can count them.
    WindowSystemStart();
    _monitorCount = WindowSystemCountDisplays();
    if (_monitorCount == 0)
        _monitorCount = CountMonitors();
    CRASH_REPORTER::SetGlobal(&_crashReporter);
    // 3. Kernel managers; the memory manager comes first, everything after allocates through it.
    MEM::CreateInstance();
    TIME* time = TIME::Create();
    time->SetTargetStep(TARGET_FRAME_MILLISECONDS);
    time->SetFrameCap(true);
    InstallExpressionClock();
    SETTINGS::Create()->CreateMembers();
    PROVIDER::Create()->Register();
    FILES_MANAGER_ABC::Create();
    DATABASE_SERVICE::Create();
    COM_SERVICE::Create();
    COM_DESTROYER::Create();
    COM_DESTROYER::RegisterFrameTask();
    MODULE_ABC::Create();
    // 4. First command-line pass.
    ParseCommandLine(_argc, _argv, 0, _commandLine);
    _warmUpMode = static_cast<i32>(_commandLine._warmUpMode);
    _hostWindow = _commandLine._hostWindow;
    _hostMode = _commandLine._hostMode;
    g_platformLanguage = _commandLine._platformLanguage;
    // 5. Request, user, network and input managers.
    REQUEST_MANAGER::Create();
    RegisterManager("USER_MANAGER", USER_MANAGER::Create());
    NETWORK_MANAGER::Create();
    INPUT_SINGLETON::Create()->_started = 1;
    // 6. Settings.
    const char* settingsFile = SelectSettingsFile(WORKING_FOLDER_ROOT);
    if (!FileExists(settingsFile, WORKING_FOLDER_ROOT))
        settingsFile = nullptr;
    LoadSettings(settingsFile, FILES_MANAGER_ABC::Get()->_defaultFileRoot);
    LogSettingsFile(settingsFile);
    // 7. The event port.
    g_tcpEventPort = GetSettingInt("TwitchPlugPort", 0);
    // 8. Languages.
    SetUpLanguages();
    // 9. Crash channel.
    _crashReporter.Start(GetCrashHandlerUrl());
    _crashReporter.SetField("sentry[user][ip_address]", "{{auto}}");
    if (GetSettingFlag("CrashHandlerUploadUsername", false))
        _crashReporter.SetField("sentry[user][username]", GetSessionUserName().GetData());
    STRING release;
    release.Format("%s.%s", ENGINE_VERSION, BUILD_LABEL);
    _crashReporter.SetField("sentry[release]", release.GetData());
    const STRING brand = GetCpuBrand();
    if (!brand.IsEmpty())
        _crashReporter.SetField("sentry[tags][CPU Brand]", brand.GetData());
    // 10. The loading machinery and the game-object world.
    LOADING_STACK::Get();
    GAME_ENGINE::Create();
    // 11. Processor check.
    if (!HasRequiredProcessorFeatures())
        return FailStart(SYSTEM_REQUIREMENTS_TEXT);
    // 12. The per-user data folder.
    FixUserDataFolder();
    // 13. Single instance.
    if (GetSettingFlag("EnableSingleRuntime", false) && IsAnotherInstanceRunning())
        return FailStart(ALREADY_RUNNING_TEXT);
    // 14. Sound: no sound engine is linked, so the manager is the silent one either way.
    if (g_soundManager == nullptr)
        new NULL_SOUND_MANAGER();
    // 15. Script classes module by module: the kernel classes; the other banks come with their
    // subsystems. Then the modules and component types that exist.
    KERNEL_CLASS_MODULE::Create();
    UI_MODULE::Create();
    VIDEO_SYSTEM::Create();
    RegisterEngineComponentTypes();
    RegisterGameObjectComponentTypes();
    RegisterAnimationSystemType();
    // 16. KERNEL and its title id.
    KERNEL* kernel = KERNEL::GetSingleton();
    const STRING titleId = ReadTitleId();
    if (!titleId.IsEmpty())
        kernel->_titleId = titleId;
    // 17. The game module and the debug HUD come with their classes; the VM; the world finishes.
    VM_SERVICE::Create();
    GAME_ENGINE::Get()->FinishSetup();
    // 18. Input while unfocused.
    INPUT_SINGLETON::Get()->SetDisabledWhenUnfocused(GetSettingFlag("InputDisabledOnFocusLost", true));
    // 19. Start-up delay.
    const i32 delay = GetSettingInt("StartupDelay", 0);
    if (delay != 0)
    {
        AppLog("Delaying startup for %dms...", delay);
        SleepMilliseconds(delay > 0 ? static_cast<u32>(delay) : 0);
    }
    // 20. Object-service options.
    COM_SERVICE* objects = COM_SERVICE::Get();
    objects->SetSwitch(COM_SERVICE::SWITCH_DATA_CONTAINERS,
                       GetSettingFlag("EnableDataContainer", false) ? 1 : 0);
    objects->_retrieveLabelMode = GetSettingInt("BigfileRetrieveLabel", 2);
    // 21. The game-manager list.
    GAME_MANAGER_LIST::Create();
    // 22. Screen-space reflections.
    if (GetSettingFlag("SSRFullResolution", false))
        DISPLAY_MANAGER::GetRecord()._ssrFullResolution = 1;
    // 23. The engine: window, KERNEL, MOTEUR_3D, video thread.
    StartEngine();
    // 24. The first render-queue frame.
    DISPLAY_MANAGER& display = DISPLAY_MANAGER::GetRecord();
    display._renderQueue.BeginFrame(display._renderQueueArguments);
    const u8 cinemaRatio = GetSettingFlag("UseCinemaRatio", false) ? 1 : 0;
    if (cinemaRatio != display._cinemaRatio)
    {
        display._cinemaRatio = cinemaRatio;
        display._renderQueue.UpdateCinemaRatio();
    }
    display._renderQueue.EndFrame(1);
    // 25. Online identifiers.
    PLATFORM_SERVICES* services = PLATFORM_SERVICES::Create();
    services->_productionId = GetSteamProductionId();
    services->_telemetryTitleId = GetGaugeonTitleId();
    for (u32 i = 0; i < PLATFORM_SERVICES::GROUP_COUNT; ++i)
        services->_telemetryGroupIds[i] = GetGaugeonGroupId(i);
    // 26. Demo mode.
    if (GetSettingFlag("DemoMode", false))
        kernel->_demoMode = 1;
    // 27. Archives.
    ScanLanguageFolder();
    RegisterBigFiles();
    // 28. SCRIPT_MANAGER.
    SCRIPT_MANAGER::GetSingleton();
    // 29. The frame window: the window layer's window is the main window; nothing can refuse.
    const bool baseInitialised = true;
    // 30. No HDR query library exists on this system: the display keeps no query function.
    // 31. The game manager needs its class; without it its steps are skipped.
    if (!CreateGameManager())
        AppLog("no game manager: the game framework is not built");
    // 32. No runtime-services plug-in exists on this system: the step is skipped.
    // 33. Telemetry.
    TELEMETRY_CLIENT::Create();
    // 34. Shader warm-up decision.
    if (_warmUpMode != 3)
    {
        if (GetSettingFlag("GlobalShaderWarming", false))
            _warmUpMode = 1;
        else if (GetSettingFlag("ShaderWarmingOptimizationfiles", false) && !PipelineStateCacheExists())
            _warmUpMode = 2;
    }
    // 35. Warm up on a thread of its own, or boot now.
    const RENDER_CONTEXT* context = RENDER_CONTEXT::Get();
    const bool warmedUp = context != nullptr && context->_warmUpDone != 0;
    if (_warmUpMode != 0 && display._state == DISPLAY_MANAGER::STATE_WINDOW_CREATED && !warmedUp)
    {
        // Set before the thread starts, so the first idle call cannot take it for ended.
        g_warmUpInProgress.store(1, std::memory_order_release);
        _warmUpThreadId = CreateNamedThread(ShaderWarmUpThreadMain, &_warmUpMode, "GlobalWarming", 2);
        if (_warmUpThreadId == 0)
        {
            g_warmUpInProgress.store(0, std::memory_order_release);
            BootGameObjectCollection(GetGameObjectCollectionBoot());
        }
    }
    else
        BootGameObjectCollection(GetGameObjectCollectionBoot());
    // 36. The main thread is time critical (the system may refuse without privileges).
    PlatformSetThreadPriority(GetCurrentThreadId(), GetThreadPriorityValue(5));
    // 37. GPU crash fields, when the handler is installed and a device exists.
    if (_crashReporter._handlerInstalled != 0 && context != nullptr)
    {
        _crashReporter.SetField("sentry[tags][GPU Name]", context->_deviceName.GetData());
        _crashReporter.SetField("sentry[tags][GPU Driver]", context->_driverVersion.GetData());
    }
    // 38.
    if (!baseInitialised)
        return false;
    // 39. Activate and show the window.
    WindowShow(_window);
    // 40. Second command-line pass.
    ParseCommandLine(_argc, _argv, 1, _commandLine);
    // Each "--call" text runs once, on the main state, now that the scripts' world exists.
    for (const STRING& text : _commandLine._pendingCalls)
    {
        AppLog("running script call: %s", text.GetData());
        RunScriptCallText(text);
    }
    _commandLine._pendingCalls.Clear();
    // 41. The immediate-script button needs input objects, which do not exist yet.
    // 42. Cursor.
    if (GetSettingFlag("NeverHideCursor", false))
    {
        g_neverHideCursor = 1;
        g_showCursor = 1;
    }
    else
        g_showCursor = GetSettingFlag("ShowCursor", true) ? 1 : 0;
    if (_ownsCursor != 0)
        CursorShow(g_showCursor != 0);
    // 43. Threads carry their names from their start on this system: nothing to hand over.
    // 44. Cursors: the arrow is the current one.
    _cursorsLoaded = 1;
    _currentCursor = 0;
    // 45. Foreground.
    WindowRaise(_window);
    _initialised = 1;
    AppLog("started");
    return baseInitialised;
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
    const RENDER_CONTEXT* context = RENDER_CONTEXT::Get();
    const u32 created = context != nullptr ? context->_pipelinesFromOptimizationFiles : 0;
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
        if (g_showCursor != 0 && g_cursorKind <= 1)
            _currentCursor = g_cursorKind;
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
    // 3. The immediate script needs its button and the script runner: neither exists yet.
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
        return 1;
    g_immediateScriptButton = nullptr;
    GAME_ENGINE::Destroy();
    SCRIPT_INTERFACE_MANAGER::Destroy();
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
