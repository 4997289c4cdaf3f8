// The live-adjust entry list and the row values the window shows and writes back.
#include "app/live_adjust_window.h"

#include <bit>
#include <gtest/gtest.h>

namespace KMT
{
TEST(LiveAdjustWindowTest, AddAndRemoveKeepRegistrationOrder)
{
    float a = 0.0f, b = 0.0f;
    bool c = false;
    const u32 before = LiveAdjustGetEntries().GetCount();
    EXPECT_EQ(LiveAdjustAddFloat("a", &a, 0.0f, 1.0f), LAR_OK);
    EXPECT_EQ(LiveAdjustAddBool("c", &c), LAR_OK);
    EXPECT_EQ(LiveAdjustAddFloat("b", &b, -1.0f, 1.0f), LAR_OK);
    const ARRAY<LIVE_ADJUST_ENTRY*>& entries = LiveAdjustGetEntries();
    ASSERT_EQ(entries.GetCount(), before + 3);
    EXPECT_STREQ(entries[before + 1]->_name.GetData(), "c");
    EXPECT_EQ(entries[before + 1]->_kind, LAK_BOOL);

    int never = 0;
    EXPECT_EQ(LiveAdjustRemove(&never), LAR_NOT_FOUND);
    EXPECT_EQ(entries.GetCount(), before + 3);

    EXPECT_EQ(LiveAdjustRemove(&c), LAR_OK);
    ASSERT_EQ(entries.GetCount(), before + 2);
    EXPECT_STREQ(entries[before]->_name.GetData(), "a");
    EXPECT_STREQ(entries[before + 1]->_name.GetData(), "b");
    EXPECT_EQ(LiveAdjustRemove(&c), LAR_NOT_FOUND);
    EXPECT_EQ(LiveAdjustRemove(&a), LAR_OK);
    EXPECT_EQ(LiveAdjustRemove(&b), LAR_OK);
    EXPECT_EQ(entries.GetCount(), before);
}

TEST(LiveAdjustWindowTest, WindowNeedsAModuleInstance)
{
    EXPECT_EQ(LiveAdjustCreateWindow(), LAR_NO_INSTANCE);
    EXPECT_FALSE(LiveAdjustIsOpen());
    EXPECT_EQ(LiveAdjustCloseWindow(), LAR_NOT_OPEN);
}

TEST(LiveAdjustWindowTest, FloatRowShowsItsPositionAndLabel)
{
    float value = 0.5f;
    LiveAdjustAddFloat("speed", &value, 0.0f, 2.0f);
    const LIVE_ADJUST_ENTRY& entry = *LiveAdjustGetEntries()[LiveAdjustGetEntries().GetCount() - 1];
    EXPECT_EQ(LiveAdjustControlPosition(entry), 250);
    STRING label;
    LiveAdjustLabelText(entry, label);
    EXPECT_STREQ(label.GetData(), "speed: 0.50");

    LiveAdjustApplySlider(entry, 750);
    EXPECT_FLOAT_EQ(value, 1.5f);
    LiveAdjustApplyCheck(entry, true);
    EXPECT_FLOAT_EQ(value, 1.5f);

    struct CASE
    {
        float value;
        i32 position;
    };
    for (const CASE& c : {CASE{-3.0f, 0}, CASE{9.0f, 1000}, CASE{2.0f, 1000}, CASE{0.0f, 0}})
    {
        value = c.value;
        EXPECT_EQ(LiveAdjustControlPosition(entry), c.position) << c.value;
    }
    EXPECT_EQ(LiveAdjustRemove(&value), LAR_OK);
}

TEST(LiveAdjustWindowTest, EmptyRangeGivesPositionZero)
{
    float value = 1.0f;
    LIVE_ADJUST_ENTRY entry;
    entry._name = "flat";
    entry._kind = LAK_FLOAT;
    entry._address = &value;
    entry._minimum = 1.0f;
    entry._maximum = 1.0f;
    EXPECT_EQ(LiveAdjustControlPosition(entry), 0);
    value = 2.0f;
    EXPECT_EQ(LiveAdjustControlPosition(entry), 0);
}

TEST(LiveAdjustWindowTest, BoolAndIntegerRows)
{
    bool flag = true;
    LiveAdjustAddBool("wire", &flag);
    const LIVE_ADJUST_ENTRY& boolEntry = *LiveAdjustGetEntries()[LiveAdjustGetEntries().GetCount() - 1];
    STRING label;
    LiveAdjustLabelText(boolEntry, label);
    EXPECT_STREQ(label.GetData(), "wire: true");
    EXPECT_EQ(LiveAdjustControlPosition(boolEntry), 1);
    LiveAdjustApplyCheck(boolEntry, false);
    EXPECT_FALSE(flag);
    LiveAdjustLabelText(boolEntry, label);
    EXPECT_STREQ(label.GetData(), "wire: false");
    LiveAdjustApplySlider(boolEntry, 5);
    EXPECT_FALSE(flag);
    EXPECT_EQ(LiveAdjustRemove(&flag), LAR_OK);

    i32 count = -7;
    LIVE_ADJUST_ENTRY intEntry;
    intEntry._name = "count";
    intEntry._kind = LAK_INTEGER;
    intEntry._address = &count;
    intEntry._minimum = std::bit_cast<float>(-10);
    intEntry._maximum = std::bit_cast<float>(10);
    EXPECT_EQ(LiveAdjustIntegerBound(intEntry._minimum), -10);
    EXPECT_EQ(LiveAdjustControlPosition(intEntry), -7);
    LiveAdjustLabelText(intEntry, label);
    EXPECT_STREQ(label.GetData(), "count: -7");
    LiveAdjustApplySlider(intEntry, 4);
    EXPECT_EQ(count, 4);
}
} // namespace KMT
