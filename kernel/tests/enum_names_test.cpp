// ENUM_NAMES: declaration parsing, both lookups, malformed texts, display names and a thread test.
#include "kernel/io/enum_names.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
TEST(EnumNamesTest, ValuesCountOnFromExplicitNumbers)
{
    struct CASE
    {
        const char* text;
        std::vector<std::pair<const char*, i32>> items;
    };
    const CASE cases[] = {
        {"A , B = 5 , C", {{"A", 0}, {"B", 5}, {"C", 6}}},
        {"X = 3 , Y , Z = 1 , W", {{"X", 3}, {"Y", 4}, {"Z", 1}, {"W", 2}}},
        {"CAMERA_QUAKE_TRACK_PosX =0 , CAMERA_QUAKE_TRACK_PosY",
         {{"CAMERA_QUAKE_TRACK_PosX", 0}, {"CAMERA_QUAKE_TRACK_PosY", 1}}},
        {"CIT_DIALOG = 0 , CIT_ACTION", {{"CIT_DIALOG", 0}, {"CIT_ACTION", 1}}},
        {"A,,B , ,C,", {{"A", 0}, {"B", 1}, {"C", 2}}},
        {"\tNEG = -2 , NEXT", {{"NEG", -2}, {"NEXT", -1}}},
        {"TRAIL\n , LAST\t", {{"TRAIL", 0}, {"LAST", 1}}},
    };
    for (const CASE& c : cases)
    {
        ENUM_NAMES names(c.text);
        EXPECT_EQ(names.GetCount(), c.items.size()) << c.text;
        for (const auto& [name, value] : c.items)
            EXPECT_STREQ(names.GetName(value).GetData(), name) << c.text;
        EXPECT_EQ(names.GetMalformedCount(), 0u) << c.text;
    }
}

TEST(EnumNamesTest, LatestNameOfAValueWins)
{
    ENUM_NAMES names("A = 1 , B = 1");
    EXPECT_STREQ(names.GetName(1).GetData(), "B");
    ENUM_NAMES spread("X = 3 , Y , Z = 1 , W");
    EXPECT_STREQ(spread.GetName(4).GetData(), "Y");
    // 9 shares bucket 1 with 1: the lookup still compares values.
    EXPECT_STREQ(spread.GetName(9).GetData(), "");
}

TEST(EnumNamesTest, UnknownValueAndName)
{
    ENUM_NAMES names("QST_OPEN , QST_DONE = 8 , QST");
    EXPECT_STREQ(names.GetName(42).GetData(), "");
    EXPECT_STREQ(names.GetName(-1).GetData(), "");
    EXPECT_EQ(names.GetValue("DONE"), 8);
    EXPECT_EQ(names.GetValue("OPEN"), 0);
    EXPECT_EQ(names.GetValue("QST_OPEN"), -1);
    EXPECT_EQ(names.GetValue("MISSING"), -1);
    // A name of exactly four characters leaves an empty rest.
    EXPECT_EQ(names.GetValue(""), -1);
    ENUM_NAMES four("ABCD = 4");
    EXPECT_EQ(four.GetValue(""), 4);
}

TEST(EnumNamesTest, MalformedTextsNeverCrash)
{
    struct CASE
    {
        const char* text;
        u32 count;
        u32 malformed;
    };
    const CASE cases[] = {
        {"", 0, 0},
        {",,,", 0, 0},
        {"= 5 , B", 1, 1},             // "=" before any name: the item adds nothing
        {"A = x , B", 2, 1},           // not a number: 0
        {"A = 1 = 2", 1, 1},           // the last "=" counts
        {"A = 99999999999 , B", 2, 0}, // saturates instead of overflowing
        {"A = ", 1, 1},
        {"=", 0, 1},
        {"A = 3 junk , B", 2, 1},
    };
    for (const CASE& c : cases)
    {
        ENUM_NAMES names(c.text);
        EXPECT_EQ(names.GetCount(), c.count) << c.text;
        EXPECT_EQ(names.GetMalformedCount(), c.malformed) << c.text;
    }
    ENUM_NAMES nameless("= 5 , B");
    EXPECT_STREQ(nameless.GetName(5).GetData(), "B");
    ENUM_NAMES huge("A = 99999999999 , B");
    EXPECT_STREQ(huge.GetName(0x7FFFFFFF).GetData(), "A");
    ENUM_NAMES twice("A = 1 = 2");
    EXPECT_STREQ(twice.GetName(2).GetData(), "A = 1");
    ENUM_NAMES none(nullptr);
    EXPECT_EQ(none.GetCount(), 0u);
}

TEST(EnumNamesTest, DisplayNames)
{
    struct CASE
    {
        const char* name;
        i32 prefix;
        i32 suffix;
        const char* display;
    };
    const CASE cases[] = {
        {"FP_FX_CLOCK_MANAGER", 3, 0, "Fx Clock Manager"},
        {"LOAD_PLUGINS", 0, 0, "Load Plugins"},
        {"FP_FX_CLOCK_MANAGER", 10, 9, ""},
        {"FP_FX_CLOCK_MANAGER", 19, 5, ""},
        {"AB_2D_VIEW_X", 3, 2, "2D View"},
        {"camelCase", 0, 0, "camelcase"},
        {"A__B", -3, 1, "A  B"},
        {"RS_LOADED_END", 3, 4, "Loaded"},
    };
    for (const CASE& c : cases)
    {
        STRING out("stale");
        STRING(c.name).ToDisplayName(out, c.prefix, c.suffix);
        EXPECT_STREQ(out.GetData(), c.display) << c.name;
    }
}

TEST(EnumNamesTest, FunctionLocalTableIsSharedByThreads)
{
    constexpr int THREADS = 8;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    auto table = []() -> ENUM_NAMES&
    {
        static ENUM_NAMES names("QST_LOAD , QST_SERVICE , QST_INPUT = 10 , QST_RENDER");
        return names;
    };
    for (int t = 0; t < THREADS; ++t)
    {
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    ENUM_NAMES& names = table();
                    if (!names.GetName(11).Equals(STRING("QST_RENDER")) || names.GetValue("INPUT") != 10)
                        mismatches.fetch_add(1);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}
} // namespace
} // namespace KMT
