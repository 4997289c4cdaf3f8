// The version text.
#include "app/shell_utilities.h"

#include <gtest/gtest.h>

namespace KMT
{
TEST(ShellUtilitiesTest, EngineVersionText)
{
    EXPECT_STREQ(EngineVersionTextOf("C:\\Games\\Game.exe").GetData(), "Game 8.0.4 SP52 (52)");
    EXPECT_STREQ(EngineVersionTextOf("/opt/game/kmt_runtime").GetData(), "kmt_runtime 8.0.4 SP52 (52)");
    EXPECT_STREQ(EngineVersionTextOf("").GetData(), " 8.0.4 SP52 (52)");
    EXPECT_STREQ(GetEngineVersionText().GetData(), "app_tests 8.0.4 SP52 (52)");
}
} // namespace KMT
