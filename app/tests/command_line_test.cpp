// The two passes over the command line: option matching, skipped and recorded script text,
// the host window value and the launcher's token and locale.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace KMT
{
namespace
{
COMMAND_LINE_STATE ParseArguments(std::vector<const char*> arguments, u32 pass, bool terminate = true)
{
    arguments.insert(arguments.begin(), "game");
    const i32 count = static_cast<i32>(arguments.size());
    if (terminate)
        arguments.push_back(nullptr);
    COMMAND_LINE_STATE state;
    ParseCommandLine(count, arguments.data(), pass, state);
    return state;
}
} // namespace

TEST(CommandLineTest, CallIsSkippedInPassZeroAndRecordedInPassOne)
{
    for (const char* spelling : {"--call", "--CALL", "--Call"})
    {
        const COMMAND_LINE_STATE first = ParseArguments({spelling, "print(1)", "--nolog"}, 0);
        EXPECT_EQ(first._pendingCalls.GetCount(), 0u) << spelling;
        const COMMAND_LINE_STATE second = ParseArguments({spelling, "print(1)", "--nolog"}, 1);
        ASSERT_EQ(second._pendingCalls.GetCount(), 1u) << spelling;
        EXPECT_STREQ(second._pendingCalls[0].GetData(), "print(1)");
    }
}

TEST(CommandLineTest, TheNextArgumentOfCallIsNeverReadAsAnOption)
{
    const COMMAND_LINE_STATE state = ParseArguments({"--call", "--hwnd", "--call", "x=1"}, 1);
    EXPECT_EQ(state._hostMode, 0);
    ASSERT_EQ(state._pendingCalls.GetCount(), 2u);
    EXPECT_STREQ(state._pendingCalls[0].GetData(), "--hwnd");
    EXPECT_STREQ(state._pendingCalls[1].GetData(), "x=1");
}

TEST(CommandLineTest, MissingValuesReadAsEmptyWithOrWithoutTheNullEntry)
{
    for (bool terminate : {true, false})
    {
        const COMMAND_LINE_STATE call = ParseArguments({"--call"}, 1, terminate);
        ASSERT_EQ(call._pendingCalls.GetCount(), 1u);
        EXPECT_STREQ(call._pendingCalls[0].GetData(), "");
        const COMMAND_LINE_STATE hwnd = ParseArguments({"--hwnd"}, 0, terminate);
        EXPECT_EQ(hwnd._hostWindow, 0);
        EXPECT_EQ(hwnd._hostMode, 1);
        EXPECT_EQ(hwnd._keepForegroundExempt, 1);
    }
}

TEST(CommandLineTest, HostWindowValues)
{
    struct CASE
    {
        const char* text;
        i64 window;
    };
    const CASE cases[] = {{"1234", 1234},
                          {"-5", -5},
                          {"abc", 0},
                          {"", 0},
                          {"77xyz", 77},
                          {"  42", 42},
                          {"2147483647", 2147483647},
                          {"2147483648", 0},
                          {"-2147483648", -2147483647ll - 1},
                          {"99999999999999999999", 0}};
    for (const CASE& c : cases)
    {
        for (u32 pass : {0u, 1u})
        {
            const COMMAND_LINE_STATE state = ParseArguments({"--HWND", c.text}, pass);
            EXPECT_EQ(state._hostWindow, c.window) << c.text;
            EXPECT_EQ(state._hostMode, 1);
            EXPECT_EQ(state._keepForegroundExempt, 1);
        }
    }
}

TEST(CommandLineTest, AuthTokenIsDroppedOnlyWithItsEqualsSign)
{
    // 17 characters: x, the marker, y.
    const char* token = "x-AUTH_PASSWORD=y";
    ASSERT_EQ(std::strlen(token), 17u);
    const COMMAND_LINE_STATE dropped = ParseArguments({token, "--call", "a"}, 1);
    ASSERT_EQ(dropped._pendingCalls.GetCount(), 1u);
    EXPECT_STREQ(dropped._pendingCalls[0].GetData(), "a");
    // Without the equals sign the row does not match; the argument is simply ignored.
    const COMMAND_LINE_STATE ignored = ParseArguments({"x-AUTH_PASSWORDy", "-epiclocale=fr"}, 0);
    EXPECT_EQ(ignored._platformLanguage, 9);
}

TEST(CommandLineTest, ShaderWarmingIsCaseSensitiveAndNeverLowersAMode)
{
    EXPECT_EQ(ParseArguments({"--ShaderWarmingFilesOnly"}, 0)._warmUpMode, 3u);
    EXPECT_EQ(ParseArguments({"--shaderwarmingfilesonly"}, 0)._warmUpMode, 0u);

    const char* argv[] = {"game", "--ShaderWarmingFilesOnly", nullptr};
    for (u32 mode : {1u, 3u})
    {
        COMMAND_LINE_STATE state;
        state._warmUpMode = mode;
        ParseCommandLine(2, argv, 0, state);
        EXPECT_EQ(state._warmUpMode, mode);
    }
}

TEST(CommandLineTest, LauncherLocaleSetsThePlatformLanguage)
{
    struct CASE
    {
        const char* argument;
        u8 language;
    };
    const CASE cases[] = {
        {"-epiclocale=pt-BR", 1}, {"-epiclocale=zh-CHT", 2}, {"-epiclocale=zh-CHS", 21},
        {"-epiclocale=cs", 4},    {"-epiclocale=ar", 0},     {"-epiclocale=xx", 7},
        {"-epiclocale=", 7},      {"-epiclocal", 7},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(ParseArguments({c.argument}, 0)._platformLanguage, c.language) << c.argument;
}

TEST(CommandLineTest, NothingHappensWithoutArgumentsOrForUnknownOnes)
{
    COMMAND_LINE_STATE state;
    ParseCommandLine(0, nullptr, 1, state);
    const char* only[] = {"game", nullptr};
    ParseCommandLine(1, only, 1, state);
    const char* nulls[] = {"game", nullptr, "--unknown", nullptr};
    ParseCommandLine(3, nulls, 1, state);
    EXPECT_EQ(state._hostMode, 0);
    EXPECT_EQ(state._warmUpMode, 0u);
    EXPECT_EQ(state._platformLanguage, 7);
    EXPECT_EQ(state._pendingCalls.GetCount(), 0u);
}
} // namespace KMT
