// QuitProcess runs the installed before-quit call, then ends the process with code 0; KERNEL
// reads its title id and demo flag from the settings.
#include "script/script_hooks.h"

#include "script/kernel.h"
#include "testing/scoped_settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace KMT;

namespace
{
void WriteBeforeQuit()
{
    std::fputs("before quit\n", stderr);
}

TEST(ScriptHooksDeathTest, QuitProcessRunsTheBeforeQuitCallFirst)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const SCRIPT_HOOKS saved = GetScriptHooks();
    SCRIPT_HOOKS hooks;
    hooks._beforeQuit = WriteBeforeQuit;
    SetScriptHooks(hooks);
    EXPECT_EXIT(QuitProcess(), ::testing::ExitedWithCode(0), "before quit");
    // Nothing installed: the process still ends cleanly.
    SetScriptHooks(SCRIPT_HOOKS());
    EXPECT_EXIT(QuitProcess(), ::testing::ExitedWithCode(0), "");
    SetScriptHooks(saved);
}

TEST(KernelObjectTest, TitleIdAndDemoModeComeFromTheSettings)
{
    struct CASE
    {
        const char* _settings;
        const char* _titleId;
        u8 _demoMode;
    };
    const CASE cases[] = {
        // The built-in default title id.
        {"", "WRF001", 0},
        {"[SKU]\nTitleID=ab-cd-12\n[INI]\n[INI]\nDemoMode=1\n", "ABCD12", 1},
        {"[SKU]\nTitleID=---\n[INI]\n[INI]\nDemoMode=2\n", "kept", 0},
    };
    for (const CASE& c : cases)
    {
        KMT::TESTING::SCOPED_SETTINGS settings(c._settings);
        KERNEL* kernel = KERNEL::GetSingleton();
        kernel->_titleId = "kept";
        kernel->_demoMode = 0;
        kernel->ReadTitleIdSetting();
        kernel->ReadDemoModeSetting();
        EXPECT_EQ(std::string(kernel->_titleId.GetData()), c._titleId) << c._settings;
        EXPECT_EQ(kernel->_demoMode, c._demoMode) << c._settings;
    }
    KERNEL::Destroy();
}
} // namespace
