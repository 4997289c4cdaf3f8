// The one block that installs every lower layer's hooks.
#include "app/engine_hooks.h"

#include "app/app_log.h"
#include "online/platform_services.h"
#include "sound/sound_manager.h"
#include "game_objects/game_object_ref_values.h"
#include "game_objects/game_object_values.h"
#include "GameEngine/Sources/Variables/communicator_variables.h"
#include "GameEngine/Sources/Variables/variable_connector.h"
#include "script/com_declarations_vm.h"
#include "script/request_manager.h"
#include "script/script_hooks.h"
#include "object_model/com_script_hooks.h"
#include "object_model/com_variable_hooks.h"
#include "object_model/kernel_class_bank.h"
#include "object_model/kernel_hook_entries.h"
#include "object_model/tool_data_import.h"
#include "kernel/expression_clock.h"
#include "kernel/kernel_hooks.h"
#include "core/core_hooks.h"

namespace KMT
{
namespace
{
// What QuitProcess does before the process ends: the request thread finishes what was
// submitted (a save handed to it is not lost) and is joined, the platform services hear of it,
// then the store client is shut down.
void BeforeQuitProcess()
{
    REQUEST_MANAGER::Destroy();
    if (PLATFORM_SERVICES* services = PLATFORM_SERVICES::Get())
        services->NotifyQuit();
    StoreClientShutdown();
    AppLog("quit");
}

// KERNEL's constructor makes sure a sound manager exists.
void CreateSilentSoundManager()
{
    if (g_soundManager == nullptr)
        new NULL_SOUND_MANAGER();
}

void SetSoundPanningRule(int rule)
{
    if (g_soundManager != nullptr)
        g_soundManager->SetPanningRule(rule);
}
} // namespace

void InstallEngineHooks()
{
    CORE_HOOKS core;
    core._expressionTime = ExpressionClockTime;
    core._expressionDelta = ExpressionClockDelta;
    SetCoreHooks(core);

    SetKernelHooks(GetObjectModelKernelHooks());
    SetComScriptHooks(GetScriptComHooks());
    SetComVariableHooks(GetVariableComHooks());
    SetKernelClassFactory(CreateVariableClass);
    SetGameObjectValueOperations(GetGameObjectRefValueOperations());
    SetComToolDataHooks(GetGameObjectToolDataHooks());

    SCRIPT_HOOKS script;
    script._beforeQuit = BeforeQuitProcess;
    script._createSilentSoundManager = CreateSilentSoundManager;
    script._setPanningRule = SetSoundPanningRule;
    script._isOnlineClientLoggedIn = IsOnlineClientLoggedIn;
    script._storeClient = GetStoreClient;
    script._sendTelemetryEvent = SendTelemetryEvent;
    SetScriptHooks(script);
}
} // namespace KMT
