// The stored-data language table: codes by index, indexes by code.
#include "kernel/io/language_codes.h"

#include <gtest/gtest.h>

namespace KMT
{
namespace
{
TEST(LanguageCodesTest, CodesByIndex)
{
    const char* const expected[LANGUAGE_CODE_COUNT] = {
        "FRE", "ENG", "GER", "ITA", "SPA", "DUT", "POR", "SWE", "DAN", "NOR", "FIN", "RUS", "POL",
        "JPN", "KOR", "CHI", "GRE", "CZE", "HUN", "CRO", "MEX", "BRA", "TUR", "ARA", "SCH"};
    for (u32 i = 0; i < LANGUAGE_CODE_COUNT; ++i)
    {
        EXPECT_STREQ(GetLanguageCode(static_cast<i32>(i)).GetData(), expected[i]);
        EXPECT_EQ(GetLanguageIndex(STRING(expected[i])), static_cast<i32>(i));
    }
}

TEST(LanguageCodesTest, OutOfRangeAndUnknown)
{
    EXPECT_STREQ(GetLanguageCode(25).GetData(), "<!>");
    EXPECT_STREQ(GetLanguageCode(-1).GetData(), "<!>");
    EXPECT_STREQ(GetLanguageCode(0x7FFFFFFF).GetData(), "<!>");
    EXPECT_EQ(GetLanguageIndex(STRING("eng")), -1);
    EXPECT_EQ(GetLanguageIndex(STRING("SCH")), 24);
    EXPECT_EQ(GetLanguageIndex(STRING("EN")), -1);
    EXPECT_EQ(GetLanguageIndex(STRING("ENGL")), -1);
    EXPECT_EQ(GetLanguageIndex(STRING()), -1);
    EXPECT_EQ(GetLanguageIndex(STRING("<!>")), -1);
}
} // namespace
} // namespace KMT
