// The start-up sequence: a list of named phases run in order, each handing one subsystem its
// own set-up. A phase answers null to go on, or the text of the message that stops the start.
#include "app/runtime_app.h"

#include "app/app_log.h"
#include "app/engine_hooks.h"
#include "app/startup_data.h"
#include "app/user_data_folder.h"
#include "app/user_manager.h"
#include "online/platform_services.h"
#include "engine3d/display_manager.h"
#include "engine3d/moteur_3d.h"
#include "renderer/render_device.h"
#include "renderer/render_queue.h"
#include "sound/sound_manager.h"
#include "input/controllers/input_controllers.h"
#include "input/input_button.h"
#include "input/input_identification.h"
#include "input/input_ids.h"
#include "input/input_platform.h"
#include "input/input_singleton.h"
#include "animation/animation_component_types.h"
#include "ui/ui_module.h"
#include "game_objects/game_engine.h"
#include "game_objects/game_object_values.h"
#include "game_objects/game_object_group_module.h"
#include "GameEngine/Sources/Variables/ConnectorElements/register_all_element_types.h"
#include "data/containers/data_container.h"
#include "script/framework/game_class_bank.h"
#include "script/dynamic_class_module.h"
#include "script/kernel.h"
#include "script/kernel_classes/kernel_class_bank.h"
#include "script/request_manager.h"
#include "script/script_services.h"
#include "script/vm_service.h"
#include "data/loading/loading_stack.h"
#include "object_model/class_registry.h"
#include "object_model/com_database.h"
#include "object_model/com_destroyer.h"
#include "object_model/com_service.h"
#include "object_model/com_service_settings.h"
#include "object_model/instance_loading.h"
#include "object_model/kernel_class_bank.h"
#include "core/manager_registry.h"
#include "core/mem.h"
#include "kernel/engine_time.h"
#include "kernel/io/file.h"
#include "kernel/provider.h"
#include "kernel/settings.h"
#include "kernel/thread.h"
#include "platform/process/quit_signal.h"
#include "platform/threads/thread.h"
#include "platform/threads/thread_id.h"
#include "platform/time/clock.h"
#include "platform/window/window.h"

namespace KMT
{
namespace
{
constexpr const char* SYSTEM_REQUIREMENTS_TEXT =
    "Your system does not meet the system requirements (SSE 4.1 and popcnt instruction).";
constexpr const char* ALREADY_RUNNING_TEXT = "The game is already running.";
// The settings file is looked for in the working folder.
constexpr u32 WORKING_FOLDER_ROOT = 7;
// The warm-up mode the command line sets for "--ShaderWarmingFilesOnly": no setting overrides it.
constexpr i32 WARM_UP_FILES_ONLY = 3;
// The priority index of the "GlobalWarming" thread, and the main thread's (time critical).
constexpr i32 WARM_UP_THREAD_PRIORITY = 2;
constexpr i32 MAIN_THREAD_PRIORITY = 5;

using STARTUP_FUNCTION = const char* (*)(RUNTIME_APP& app);
struct STARTUP_PHASE
{
    const char* _name;
    STARTUP_FUNCTION _run;
};

u32 ShaderWarmUpThreadMain(void* warmUpMode)
{
    MOTEUR_3D::GetSingleton()->WarmUpPipelines(*static_cast<i32*>(warmUpMode));
    return 0;
}

const char* InstallHooks(RUNTIME_APP&)
{
    InstallEngineHooks();
    return nullptr;
}

const char* InstallQuitSignals(RUNTIME_APP&)
{
    InstallQuitSignalHandlers();
    return nullptr;
}

// The local store; its user and file are set once the settings are read.
const char* StartStoreClient(RUNTIME_APP&)
{
    StoreClientInit();
    return nullptr;
}

const char* RecordProcess(RUNTIME_APP& app)
{
    app.RecordProcess();
    return nullptr;
}

// The memory manager comes first: everything after allocates through it.
const char* CreateMemoryManager(RUNTIME_APP&)
{
    MEM::CreateInstance();
    return nullptr;
}

const char* CreateClock(RUNTIME_APP&)
{
    TIME* time = TIME::Create();
    time->SetTargetStep(RUNTIME_APP::TARGET_FRAME_MILLISECONDS);
    time->SetFrameCap(true);
    return nullptr;
}

const char* CreateSettings(RUNTIME_APP&)
{
    SETTINGS::Create()->CreateMembers();
    return nullptr;
}

const char* CreateProvider(RUNTIME_APP&)
{
    PROVIDER::Create()->Register();
    return nullptr;
}

const char* CreateFilesManager(RUNTIME_APP&)
{
    FILES_MANAGER_ABC::Create();
    return nullptr;
}

const char* CreateDatabaseService(RUNTIME_APP&)
{
    DATABASE_SERVICE::Create();
    return nullptr;
}

const char* CreateObjectService(RUNTIME_APP&)
{
    COM_SERVICE::Create();
    return nullptr;
}

// Its passes run as a task of every frame.
const char* CreateDestroyer(RUNTIME_APP&)
{
    COM_DESTROYER::Create();
    COM_DESTROYER::RegisterFrameTask();
    return nullptr;
}

const char* CreateClassRegistry(RUNTIME_APP&)
{
    MODULE_ABC::Create();
    return nullptr;
}

const char* ParseCommandLineFirst(RUNTIME_APP& app)
{
    app.ParseCommandLinePass(0);
    return nullptr;
}

const char* CreateRequestManager(RUNTIME_APP&)
{
    REQUEST_MANAGER::Create();
    return nullptr;
}

const char* CreateUserManager(RUNTIME_APP&)
{
    RegisterManager("USER_MANAGER", USER_MANAGER::Create());
    return nullptr;
}

const char* CreateNetworkManager(RUNTIME_APP&)
{
    NETWORK_MANAGER::Create();
    return nullptr;
}

void LogInputLine(const char* line)
{
    AppLog("%s", line);
}

void RecordInputTelemetry(const char* type, const char* payload)
{
    if (TELEMETRY_CLIENT* telemetry = TELEMETRY_CLIENT::Get())
        telemetry->SendEvent(type, payload);
}

const char* StartInput(RUNTIME_APP&)
{
    ConnectInputPlatform(LogInputLine);
    InstallInputApis();
    INPUT_SINGLETON::Create()->Start();
    return nullptr;
}

// The right-stick button of any pad of user 0 runs the immediate script, in the context
// "Focus" so that it sleeps while the window is in the background.
const char* CreateImmediateScriptButton(RUNTIME_APP&)
{
    auto* button = new INPUT_BUTTON();
    INPUT_OBJECT_WATCHER& watcher = button->GetWatcher();
    watcher.Unregister();
    watcher.SetContext("Focus");
    watcher.Register();
    watcher.SetObjectId(IOI_R3);
    button->Start();
    g_immediateScriptButton = button;
    return nullptr;
}

const char* LoadSettingsFile(RUNTIME_APP&)
{
    const char* settingsFile = LoadStartupSettings(WORKING_FOLDER_ROOT);
    if (settingsFile != nullptr)
        AppLog("settings read from %s", settingsFile);
    else
        AppLog("no settings file: built-in defaults");
    return nullptr;
}

const char* ReadEventPort(RUNTIME_APP&)
{
    ReadEventPortSetting();
    return nullptr;
}

const char* SetUpLanguageList(RUNTIME_APP&)
{
    SetUpLanguages();
    return nullptr;
}

const char* StartCrashChannel(RUNTIME_APP& app)
{
    STRING release;
    release.Format("%s.%s", RUNTIME_APP::ENGINE_VERSION, RUNTIME_APP::BUILD_LABEL);
    app._crashReporter.StartForRun(release.GetData());
    return nullptr;
}

const char* CreateLoadingStack(RUNTIME_APP&)
{
    LOADING_STACK::Get();
    // The threaded stack with its reader: "Loading Thread", the read-chunk threads, "Aio Scheduler"
    // and "Aio Read", registered as "LOADING_STACK".
    LOADING::LOADING_STACK::Create();
    return nullptr;
}

const char* CreateGameObjectWorld(RUNTIME_APP&)
{
    GAME_ENGINE::Create();
    return nullptr;
}

const char* CheckProcessor(RUNTIME_APP&)
{
    return HasRequiredProcessorFeatures() ? nullptr : SYSTEM_REQUIREMENTS_TEXT;
}

const char* FixUserData(RUNTIME_APP&)
{
    FixUserDataFolder();
    return nullptr;
}

const char* CheckSingleInstance(RUNTIME_APP&)
{
    const bool refused = GetSettingFlag("EnableSingleRuntime", false) && IsAnotherInstanceRunning();
    return refused ? ALREADY_RUNNING_TEXT : nullptr;
}

// No sound engine is linked, so the manager is the silent one either way.
const char* CreateSoundManager(RUNTIME_APP&)
{
    if (g_soundManager == nullptr)
        new NULL_SOUND_MANAGER();
    return nullptr;
}

// The script classes module by module: bank 0, then (after the run-time class module) the
// kernel's script classes of bank 1000; the other banks with their subsystems, then the modules
// and component types that exist.
const char* RegisterKernelClasses(RUNTIME_APP&)
{
    KERNEL_CLASS_MODULE::Create();
    DYNAMIC_CLASS_MODULE::Create();
    RegisterKernelScriptClasses();
    BindDataContainerClasses();
    // Right after the kernel classes rather than inside their registration, which lives below
    // the variables layer.
    RegisterAllElementTypes();
    return nullptr;
}

const char* CreateUserInterfaceModule(RUNTIME_APP&)
{
    UI_MODULE::Create();
    return nullptr;
}

const char* CreateVideoModule(RUNTIME_APP&)
{
    VIDEO_SYSTEM::Create();
    return nullptr;
}

// Bank 19000 (the game-object groups), which ends with the object model's game types.
const char* RegisterObjectModel(RUNTIME_APP&)
{
    GameObjectGroupModule();
    return nullptr;
}

const char* RegisterEngineTypes(RUNTIME_APP&)
{
    RegisterEngineComponentTypes();
    return nullptr;
}

const char* RegisterGameObjectTypes(RUNTIME_APP&)
{
    InstallGameObjectValueClasses();
    RegisterGameObjectComponentTypes();
    return nullptr;
}

const char* RegisterAnimationType(RUNTIME_APP&)
{
    RegisterAnimationSystemType();
    return nullptr;
}

// The game bank's classes, before the script VM builds its class tables.
const char* RegisterGameClasses(RUNTIME_APP&)
{
    RegisterInputGameClasses();
    return nullptr;
}

const char* CreateKernelObject(RUNTIME_APP&)
{
    KERNEL::GetSingleton()->ReadTitleIdSetting();
    return nullptr;
}

// The game module and the debug HUD come with their classes.
const char* CreateScriptVm(RUNTIME_APP&)
{
    VM_SERVICE::Create();
    return nullptr;
}

const char* StartGameObjectServices(RUNTIME_APP&)
{
    GAME_ENGINE::Get()->StartServices();
    return nullptr;
}

const char* SetInputFocusRule(RUNTIME_APP&)
{
    INPUT_SINGLETON::Get()->SetDisabledWhenUnfocused(GetSettingFlag("InputDisabledOnFocusLost", true));
    return nullptr;
}

const char* DelayStart(RUNTIME_APP&)
{
    const i32 delay = GetSettingInt("StartupDelay", 0);
    if (delay != 0)
    {
        AppLog("Delaying startup for %dms...", delay);
        SleepMilliseconds(delay > 0 ? static_cast<u32>(delay) : 0);
    }
    return nullptr;
}

const char* ReadObjectServiceOptions(RUNTIME_APP&)
{
    ReadComServiceSettings();
    return nullptr;
}

const char* CreateGameManagerList(RUNTIME_APP&)
{
    GAME_MANAGER_LIST::Create();
    return nullptr;
}

const char* ReadReflections(RUNTIME_APP&)
{
    DISPLAY_MANAGER::GetRecord().ReadReflectionSetting();
    return nullptr;
}

// Window, KERNEL, MOTEUR_3D, the video thread.
const char* StartEngine(RUNTIME_APP& app)
{
    app.StartEngine();
    return nullptr;
}

const char* RecordFirstRenderFrame(RUNTIME_APP&)
{
    DISPLAY_MANAGER::GetRecord().RecordFirstFrame();
    return nullptr;
}

// The online back end logs in here, so the network manager hears of it on the first frame.
const char* ReadOnlineIdentifiers(RUNTIME_APP&)
{
    PLATFORM_SERVICES::Create()->ReadIdentifierSettings();
    ConfigureStoreClient(GetUserDataFolder());
    ONLINE_BACKEND::Create(ReadStoreUserId());
    return nullptr;
}

const char* ReadDemoMode(RUNTIME_APP&)
{
    KERNEL::GetSingleton()->ReadDemoModeSetting();
    return nullptr;
}

const char* ScanLanguages(RUNTIME_APP&)
{
    ScanLanguageFolder();
    return nullptr;
}

const char* RegisterArchives(RUNTIME_APP&)
{
    RegisterBigFiles();
    return nullptr;
}

const char* CreateScriptManager(RUNTIME_APP&)
{
    SCRIPT_MANAGER::GetSingleton();
    return nullptr;
}

// Its steps need the game manager's class; without it they are skipped.
const char* CreateGameManagerObject(RUNTIME_APP&)
{
    if (!CreateGameManager())
        AppLog("no game manager: the game framework is not built");
    return nullptr;
}

const char* CreateTelemetry(RUNTIME_APP&)
{
    TELEMETRY_CLIENT::Create();
    SetInputTelemetry(RecordInputTelemetry);
    return nullptr;
}

const char* DecideWarmUp(RUNTIME_APP& app)
{
    if (app._warmUpMode == WARM_UP_FILES_ONLY)
        return nullptr;
    if (GetSettingFlag("GlobalShaderWarming", false))
        app._warmUpMode = 1;
    else if (GetSettingFlag("ShaderWarmingOptimizationfiles", false) && !PipelineStateCacheExists())
        app._warmUpMode = 2;
    return nullptr;
}

// The warm-up on a thread of its own (the idle handler boots once it ends), or the boot now.
const char* WarmUpOrBoot(RUNTIME_APP& app)
{
    const bool windowExists = DISPLAY_MANAGER::GetRecord()._state == DISPLAY_MANAGER::STATE_WINDOW_CREATED;
    if (app._warmUpMode != 0 && windowExists && !RenderDeviceWarmedUp())
    {
        // Set before the thread starts, so the first idle call cannot take it for ended.
        g_warmUpInProgress.store(1, std::memory_order_release);
        app._warmUpThreadId = CreateNamedThread(ShaderWarmUpThreadMain, &app._warmUpMode, "GlobalWarming",
                                                WARM_UP_THREAD_PRIORITY);
        if (app._warmUpThreadId != 0)
            return nullptr;
        g_warmUpInProgress.store(0, std::memory_order_release);
    }
    BootGameObjectCollection(GetGameObjectCollectionBoot());
    return nullptr;
}

// The system may refuse without privileges.
const char* RaiseMainThreadPriority(RUNTIME_APP&)
{
    PlatformSetThreadPriority(GetCurrentThreadId(), GetThreadPriorityValue(MAIN_THREAD_PRIORITY));
    return nullptr;
}

const char* SetRenderDeviceCrashFields(RUNTIME_APP& app)
{
    app._crashReporter.SetRenderDeviceFields();
    return nullptr;
}

const char* ShowMainWindow(RUNTIME_APP& app)
{
    WindowShow(app._window);
    return nullptr;
}

const char* ParseCommandLineSecond(RUNTIME_APP& app)
{
    app.ParseCommandLinePass(1);
    return nullptr;
}

// Each "--call" text runs once, on the main state, now that the scripts' world exists.
const char* RunScriptCalls(RUNTIME_APP& app)
{
    app.RunPendingScriptCalls();
    return nullptr;
}

const char* ReadCursorSettings(RUNTIME_APP& app)
{
    app.ReadCursorSettings();
    return nullptr;
}

const char* LoadCursors(RUNTIME_APP& app)
{
    app.LoadCursors();
    return nullptr;
}

const char* BringToForeground(RUNTIME_APP& app)
{
    WindowRaise(app._window);
    return nullptr;
}

// In the order the start relies on. Absent here, and so not listed: the frame window of the
// windowing kit (the window layer's window is the main window, and nothing can refuse it), the
// HDR query library, the runtime-services plug-in and naming threads for a debugger (they carry their names
// from their start).
constexpr STARTUP_PHASE STARTUP_PHASES[] = {
    {"hooks", InstallHooks},
    {"quit signals", InstallQuitSignals},
    {"store client", StartStoreClient},
    {"process", RecordProcess},
    {"memory", CreateMemoryManager},
    {"clock", CreateClock},
    {"settings manager", CreateSettings},
    {"provider", CreateProvider},
    {"files", CreateFilesManager},
    {"database service", CreateDatabaseService},
    {"object service", CreateObjectService},
    {"destroyer", CreateDestroyer},
    {"class registry", CreateClassRegistry},
    {"command line", ParseCommandLineFirst},
    {"request manager", CreateRequestManager},
    {"user manager", CreateUserManager},
    {"network manager", CreateNetworkManager},
    {"input", StartInput},
    {"settings", LoadSettingsFile},
    {"event port", ReadEventPort},
    {"languages", SetUpLanguageList},
    {"crash channel", StartCrashChannel},
    {"loading stack", CreateLoadingStack},
    {"game-object world", CreateGameObjectWorld},
    {"processor check", CheckProcessor},
    {"user data folder", FixUserData},
    {"single instance", CheckSingleInstance},
    {"sound", CreateSoundManager},
    {"kernel classes", RegisterKernelClasses},
    {"user-interface module", CreateUserInterfaceModule},
    {"video module", CreateVideoModule},
    {"game-object group classes", RegisterObjectModel},
    {"engine component types", RegisterEngineTypes},
    {"game-object component types", RegisterGameObjectTypes},
    {"animation system type", RegisterAnimationType},
    {"kernel object", CreateKernelObject},
    {"game classes", RegisterGameClasses},
    {"script VM", CreateScriptVm},
    {"game-object services", StartGameObjectServices},
    {"input focus rule", SetInputFocusRule},
    {"immediate-script button", CreateImmediateScriptButton},
    {"start-up delay", DelayStart},
    {"object-service options", ReadObjectServiceOptions},
    {"game-manager list", CreateGameManagerList},
    {"reflections", ReadReflections},
    {"engine", StartEngine},
    {"first render frame", RecordFirstRenderFrame},
    {"online identifiers", ReadOnlineIdentifiers},
    {"demo mode", ReadDemoMode},
    {"language folder", ScanLanguages},
    {"archives", RegisterArchives},
    {"script manager", CreateScriptManager},
    {"game manager", CreateGameManagerObject},
    {"telemetry", CreateTelemetry},
    {"warm-up decision", DecideWarmUp},
    {"warm-up or boot", WarmUpOrBoot},
    {"main thread priority", RaiseMainThreadPriority},
    {"render device crash fields", SetRenderDeviceCrashFields},
    {"show window", ShowMainWindow},
    // The cursor flags before the calls run, so that a call's ShowCursor is not undone.
    {"cursor", ReadCursorSettings},
    {"cursors", LoadCursors},
    {"command line, second pass", ParseCommandLineSecond},
    {"script calls", RunScriptCalls},
    {"foreground", BringToForeground},
};
} // namespace

bool RUNTIME_APP::InitInstance()
{
    for (const STARTUP_PHASE& phase : STARTUP_PHASES)
    {
        if (const char* failure = phase._run(*this))
        {
            AppLog("start-up stopped at %s", phase._name);
            return FailStart(failure);
        }
    }
    AppLog("started");
    return true;
}

} // namespace KMT
