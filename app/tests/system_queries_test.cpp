// Registry paths and tool folders, executable names, and child processes started from
// argument vectors with their standard error captured.
#include "app/system_queries.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace KMT
{
TEST(SystemQueriesTest, TechAndToolsFoldersFromAStoredValue)
{
    EXPECT_STREQ(MakeTechFolder(STRING("C:/Dev/Tech")).GetData(), "C:\\Dev\\Tech\\");
    EXPECT_STREQ(MakeTechFolder(STRING("C:\\Dev\\Tech\\")).GetData(), "C:\\Dev\\Tech\\");
    EXPECT_STREQ(MakeTechFolder(STRING("")).GetData(), "");
    // No registry here: the tech folder is absent and the tools folder is the bare suffix.
    EXPECT_STREQ(GetTechFolder().GetData(), "");
    EXPECT_STREQ(GetToolsFolder().GetData(), "Tools\\x64\\");
}

TEST(SystemQueriesTest, RegistryRootNames)
{
    EXPECT_EQ(RegistryRootIndex("HKEY_LOCAL_MACHINE"), 3);
    EXPECT_EQ(RegistryRootIndex("hkey_local_machine"), 3);
    EXPECT_EQ(RegistryRootIndex("HKEY_USERS"), 4);
    EXPECT_EQ(RegistryRootIndex("HKEY_USER"), -1);
    EXPECT_EQ(RegistryRootIndex("HKEY_USERSX"), -1);
    EXPECT_EQ(RegistryRootIndex(""), -1);
    STRING result("kept");
    EXPECT_FALSE(ReadRegistryString("HKEY_NOWHERE/Key", "Value", result));
    EXPECT_FALSE(ReadRegistryString("hkey_local_machine/SOFTWARE/Kelmoor", "CurrentTechFolder", result));
    EXPECT_FALSE(ReadRegistryString(nullptr, "Value", result));
    EXPECT_STREQ(result.GetData(), "kept");
}

TEST(SystemQueriesTest, ExecutableNameAndFolder)
{
    struct CASE
    {
        const char* path;
        const char* name;
        const char* folder;
    };
    const CASE cases[] = {
        {"C:\\Games\\Game.EXE", "Game.exe", "C:\\GAMES\\"},
        {"/opt/game/bin/kmt_runtime", "kmt_runtime.exe", "/OPT/GAME/BIN/"},
        {"/opt/game.v2/game", "game.exe", "/OPT/GAME.V2/"},
        {"/game/game", "game.exe", "/GAME/"},
        {"game", "game.exe", ""},
        {"", ".exe", ""},
    };
    for (const CASE& c : cases)
    {
        EXPECT_STREQ(ExecutableNameOfPath(c.path).GetData(), c.name) << c.path;
        EXPECT_STREQ(ExecutableFolderUpperOfPath(c.path).GetData(), c.folder) << c.path;
    }
    const std::string longName(300, 'a');
    EXPECT_EQ(ExecutableNameOfPath(longName.c_str()).GetLength(), 256 + 4);

    char path[MODULE_PATH_SIZE];
    GetModulePath(path);
    EXPECT_NE(std::string(path).find("app_tests"), std::string::npos);
    EXPECT_STREQ(GetExecutableName().GetData(), "app_tests.exe");
}

TEST(SystemQueriesTest, SessionUserAndCpuBrandAreTexts)
{
    // Either may be empty on a bare machine; neither may hold an embedded terminator.
    const STRING user = GetSessionUserName();
    EXPECT_EQ(static_cast<size_t>(user.GetLength()), std::string(user.GetData()).size());
    const STRING brand = GetCpuBrand();
    EXPECT_LE(brand.GetLength(), 48);
    EXPECT_EQ(static_cast<size_t>(brand.GetLength()), std::string(brand.GetData()).size());
}

TEST(SystemQueriesTest, ChildStandardErrorIsCapturedAndStandardOutputIsNot)
{
    struct CASE
    {
        const char* script;
        const char* captured;
    };
    const CASE cases[] = {
        {"echo to-error 1>&2", "to-error\n"},
        {"echo only-output > /dev/null; echo out", ""},
        {"printf '%s' \"$0\" 1>&2", "sh"},
    };
    for (const CASE& c : cases)
    {
        CHILD_PROCESS child;
        child._capture = 1;
        child._programPath = "/bin/sh";
        child._hasArguments = 1;
        child._arguments.PushBack(STRING("-c"));
        child._arguments.PushBack(STRING(c.script));
        ASSERT_TRUE(child.Start()) << c.script;
        child.ReadOutput();
        EXPECT_EQ(child.WaitForExit(), 0);
        EXPECT_STREQ(child._output.GetData(), c.captured) << c.script;
    }
}

TEST(SystemQueriesTest, ArgumentsReachTheChildUnsplitAndUnexpanded)
{
    CHILD_PROCESS child;
    child._capture = 1;
    child._programPath = "/bin/sh";
    child._hasArguments = 1;
    child._arguments.PushBack(STRING("-c"));
    child._arguments.PushBack(STRING("printf '[%s]' \"$@\" 1>&2"));
    child._arguments.PushBack(STRING("sh"));
    child._arguments.PushBack(STRING("a b; rm -rf /nonexistent"));
    child._arguments.PushBack(STRING("$HOME"));
    ASSERT_TRUE(child.Start());
    child.ReadOutput();
    EXPECT_EQ(child.WaitForExit(), 0);
    EXPECT_STREQ(child._output.GetData(), "[a b; rm -rf /nonexistent][$HOME]");
}

TEST(SystemQueriesTest, WorkingFolderAndLargeOutput)
{
    CHILD_PROCESS child;
    child._capture = 1;
    child._programPath = "/bin/sh";
    child._hasArguments = 1;
    child._arguments.PushBack(STRING("-c"));
    // More than the pipe holds, so reading must run while the child still writes.
    child._arguments.PushBack(STRING("pwd 1>&2; head -c 200000 /dev/zero | tr '\\0' x 1>&2"));
    child._workingFolder = "/tmp";
    child._hasFolder = 1;
    ASSERT_TRUE(child.Start());
    child.ReadOutput();
    EXPECT_EQ(child.WaitForExit(), 0);
    const std::string output(child._output.GetData(), child._output.GetLength());
    EXPECT_EQ(output.substr(0, 5), "/tmp\n");
    EXPECT_EQ(output.size(), 5u + 200000u);
}

TEST(SystemQueriesTest, FailuresAnswerFalse)
{
    CHILD_PROCESS missing;
    missing._capture = 1;
    missing._programPath = "/nonexistent/compiler";
    EXPECT_FALSE(missing.Start());
    missing.ReadOutput();
    EXPECT_EQ(missing.WaitForExit(), -1);
    EXPECT_STREQ(missing._output.GetData(), "");

    CHILD_PROCESS empty;
    EXPECT_FALSE(empty.Start());

    CHILD_PROCESS badFolder;
    badFolder._programPath = "/bin/true";
    badFolder._workingFolder = "/nonexistent/folder";
    badFolder._hasFolder = 1;
    EXPECT_FALSE(badFolder.Start());

    CHILD_PROCESS failing;
    failing._programPath = "/bin/false";
    ASSERT_TRUE(failing.Start());
    EXPECT_EQ(failing.WaitForExit(), 1);
}
} // namespace KMT
