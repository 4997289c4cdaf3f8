// The start-up's hooks block fills every lower layer's hooks; the shell's process step records
// the process and the main thread and keeps the display awake; the online settings.
#include "app/engine_hooks.h"

#include "app/crash_report_channel.h"
#include "app/runtime_app.h"
#include "online/platform_services.h"
#include "sound/sound_manager.h"
#include "script/script_hooks.h"
#include "object_model/com_script_hooks.h"
#include "object_model/com_variable_hooks.h"
#include "object_model/tool_data_import.h"
#include "kernel/expression_clock.h"
#include "kernel/kernel_hooks.h"
#include "testing/scoped_settings.h"
#include "core/core_hooks.h"
#include "core/manager_registry.h"
#include "platform/threads/thread_id.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

using namespace KMT;

namespace
{
TEST(EngineHooksTest, EveryLayerIsFilledInOneBlock)
{
    SetCoreHooks(CORE_HOOKS());
    SetKernelHooks(KERNEL_HOOKS());
    SetComScriptHooks(COM_SCRIPT_HOOKS());
    SetScriptHooks(SCRIPT_HOOKS());
    SetComVariableHooks(COM_VARIABLE_HOOKS());
    SetComToolDataHooks(COM_TOOL_DATA_HOOKS());
    InstallEngineHooks();
    EXPECT_EQ(GetCoreHooks()._expressionTime, &ExpressionClockTime);
    EXPECT_EQ(GetCoreHooks()._expressionDelta, &ExpressionClockDelta);
    const KERNEL_HOOKS& kernel = GetKernelHooks();
    EXPECT_NE(kernel._isCatalogClass, nullptr);
    EXPECT_NE(kernel._getClassName, nullptr);
    EXPECT_NE(kernel._isClassOrDerived, nullptr);
    const COM_SCRIPT_HOOKS& objects = GetComScriptHooks();
    EXPECT_NE(objects._callMethodFromScript, nullptr);
    EXPECT_NE(objects._pushFromScript, nullptr);
    EXPECT_NE(objects._genericSetValue, nullptr);
    EXPECT_NE(GetScriptHooks()._beforeQuit, nullptr);
    EXPECT_NE(GetScriptHooks()._createSilentSoundManager, nullptr);
    EXPECT_NE(GetScriptHooks()._setPanningRule, nullptr);
    EXPECT_EQ(GetScriptHooks()._isOnlineClientLoggedIn, &IsOnlineClientLoggedIn);
    EXPECT_EQ(GetScriptHooks()._storeClient, &GetStoreClient);
    EXPECT_EQ(GetScriptHooks()._sendTelemetryEvent, &SendTelemetryEvent);
    EXPECT_NE(GetComVariableHooks()._createStore, nullptr);
    EXPECT_NE(GetComVariableHooks()._runMethod, nullptr);
    EXPECT_NE(GetComToolDataHooks()._importValue, nullptr);
}

// KERNEL's sound calls: the silent manager is made only when none exists; the panning rule
// reaches the manager, which the silent one ignores.
TEST(EngineHooksTest, SoundHooksMakeTheSilentManagerOnceAndPassThePanningRule)
{
    InstallEngineHooks();
    SOUND_MANAGER_ABSTRACT* saved = g_soundManager;
    g_soundManager = nullptr;
    GetScriptHooks()._createSilentSoundManager();
    SOUND_MANAGER_ABSTRACT* made = g_soundManager;
    ASSERT_NE(made, nullptr);
    GetScriptHooks()._createSilentSoundManager();
    EXPECT_EQ(g_soundManager, made);
    GetScriptHooks()._setPanningRule(1);
    GetScriptHooks()._setPanningRule(7);
    delete made;
    g_soundManager = nullptr;
    GetScriptHooks()._setPanningRule(0);
    g_soundManager = saved;
    ReplaceManager("SOUND_MANAGER_ABSTRACT", saved);
}

TEST(RuntimeProcessTest, RecordsTheProcessAndKeepsTheDisplayAwake)
{
    {
        RUNTIME_APP app;
        app.RecordProcess();
        EXPECT_EQ(app._processId, static_cast<i32>(::getpid()));
        EXPECT_EQ(g_mainThreadId, GetCurrentThreadId());
        EXPECT_GE(app._monitorCount, 1u);
        EXPECT_EQ(CRASH_REPORTER::GetGlobal(), &app._crashReporter);
        EXPECT_EQ(WindowIsDisplayKeptAwake(), WindowSystemCountDisplays() > 0);
        CRASH_REPORTER::SetGlobal(nullptr);
    }
    WindowSystemStop();
}

TEST(OnlineSettingsTest, EventPortAndIdentifiersComeFromTheSettings)
{
    KMT::TESTING::SCOPED_SETTINGS settings(
        "[INI]\n[INI]\nTwitchPlugPort=4455\n[STEAM]\nSteamProductionID=prod\n"
        "[GAUGEON]\n[GAUGEON]\nGaugeonTitleID=title\nGaugeonGroupID3=three\n");
    const i32 savedPort = g_tcpEventPort;
    ReadEventPortSetting();
    EXPECT_EQ(g_tcpEventPort, 4455);
    g_tcpEventPort = savedPort;
    PLATFORM_SERVICES* services = PLATFORM_SERVICES::Create();
    services->ReadIdentifierSettings();
    EXPECT_EQ(std::string(services->_productionId.GetData()), "prod");
    EXPECT_EQ(std::string(services->_telemetryTitleId.GetData()), "title");
    EXPECT_EQ(std::string(services->_telemetryGroupIds[3].GetData()), "three");
    EXPECT_EQ(std::string(services->_telemetryGroupIds[4].GetData()), GetGaugeonGroupId(4).GetData());
}
} // namespace
