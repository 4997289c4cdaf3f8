// The alphabetical language table's lookup by code.
#include "kernel/language_manager.h"

#include <gtest/gtest.h>

namespace KMT
{
TEST(LanguageTableTest, IndexFromCode)
{
    struct CASE
    {
        const char* code;
        i32 length;
        u8 index;
    };
    const CASE cases[] = {{"ENG", -1, 7},  {"eng", -1, 25},   {"XXX", -1, 25},   {"ARA", -1, 0},
                          {"TUR", -1, 24}, {"SCH", -1, 21},   {"EN", -1, 25},    {"ENGL", -1, 25},
                          {"", -1, 25},    {nullptr, -1, 25}, {"FRE;ENG", 3, 9}, {"ENG", 2, 25}};
    for (const CASE& c : cases)
        EXPECT_EQ(GetLanguageTableIndex(c.code, c.length), c.index) << (c.code ? c.code : "(null)");
    for (u32 i = 0; i < LANGUAGE_TABLE_COUNT; ++i)
        EXPECT_EQ(GetLanguageTableIndex(LANGUAGE_TABLE[i]), i);
}
} // namespace KMT
