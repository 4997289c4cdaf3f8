// QuitProcess runs the installed before-quit call, then ends the process with code 0.
#include "script/script_hooks.h"

#include "script/kernel.h"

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
} // namespace
