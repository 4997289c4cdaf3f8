// Language codes and the version text.
#include "app/shell_utilities.h"

#include <gtest/gtest.h>

namespace KMT
{
TEST(ShellUtilitiesTest, LanguageCodeIndex)
{
    struct CASE
    {
        const char* code;
        i32 index;
    };
    const CASE cases[] = {{"ENG", 7},  {"eng", 25}, {"XXX", 25},  {"ARA", 0}, {"TUR", 24},
                          {"SCH", 21}, {"EN", 25},  {"ENGL", 25}, {"", 25},   {nullptr, 25}};
    for (const CASE& c : cases)
        EXPECT_EQ(LanguageCodeIndex(c.code), c.index) << (c.code ? c.code : "(null)");
    for (i32 i = 0; i < LANGUAGE_CODE_COUNT; ++i)
        EXPECT_EQ(LanguageCodeIndex(LANGUAGE_CODES[i]), i);
}

TEST(ShellUtilitiesTest, EngineVersionText)
{
    EXPECT_STREQ(EngineVersionTextOf("C:\\Games\\Game.exe").GetData(), "Game 8.0.4 SP52 (52)");
    EXPECT_STREQ(EngineVersionTextOf("/opt/game/kmt_runtime").GetData(), "kmt_runtime 8.0.4 SP52 (52)");
    EXPECT_STREQ(EngineVersionTextOf("").GetData(), " 8.0.4 SP52 (52)");
    EXPECT_STREQ(GetEngineVersionText().GetData(), "app_tests 8.0.4 SP52 (52)");
}
} // namespace KMT
