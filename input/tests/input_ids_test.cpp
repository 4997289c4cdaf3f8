// Input object ids: names, the name lookup, key codes and layout labels.
#include "input/input_hooks.h"
#include "input/input_ids.h"

#include "core/string.h"

#include <gtest/gtest.h>

#include <string>

namespace KMT
{
namespace
{
struct NAME_CASE
{
    i32 _id;
    const char* _name;
};

TEST(InputIdsTest, NamesOfIds)
{
    const NAME_CASE cases[] = {
        {0, "NOT_AN_INPUT_OBJECT"},
        {13, "NOT_AN_INPUT_OBJECT"},
        {14, "NOT_AN_INPUT_OBJECT"},
        {1000, "NOT_AN_INPUT_OBJECT"},
        {1196, "NOT_AN_INPUT_OBJECT"},
        {2000, "NOT_AN_INPUT_OBJECT"},
        {2145, "NOT_AN_INPUT_OBJECT"},
        {-1, "UNKNOWN"},
        {15, "UNKNOWN"},
        {999, "UNKNOWN"},
        {2146, "UNKNOWN"},
        {3000, "UNKNOWN"},
        {3021, "UNKNOWN"},
        {100001, "UNKNOWN"},
        {1, "MouseX"},
        {12, "Button8"},
        {1001, "LAxis_Hor"},
        {1018, "R3"},
        {1043, "P_DX_SLIDER2"},
        {1044, "P_DX_BUTTON1"},
        {1171, "P_DX_BUTTON128"},
        {1172, "P_DX_VELOCITYX"},
        {1195, "P_DX_SLIDERFORCE2"},
        {2001, "Escape"},
        {2002, "0"},
        {2011, "9"},
        {2028, "Return"},
        {2057, "Space"},
        {2144, "Media select"},
        {3001, "LAxis_Hor"},
        {3009, "LButtonTHUMBWHEEL"},
        {3020, "RThumbwheel"},
    };
    for (const NAME_CASE& c : cases)
        EXPECT_STREQ(GetInputObjectName(c._id), c._name) << c._id;
}

TEST(InputIdsTest, IdsOfNames)
{
    const NAME_CASE cases[] = {
        {1001, "LAxis_Hor"},
        {1003, "RAxis_Hor"},
        {2002, "0"},
        {12, "Button8"},
        {1019, "Start"},
        {-1, "LButtonRED"},
        {-1, "mousex"},
        {13, "NOT_AN_INPUT_OBJECT"},
        {-1, "UNKNOWN"},
        {1171, "P_DX_BUTTON128"},
        {2057, "Space"},
        {1005, "Cross"},
        {-1, ""},
    };
    for (const NAME_CASE& c : cases)
        EXPECT_EQ(GetInputObjectId(c._name), c._id) << c._name;
    EXPECT_EQ(GetInputObjectId(nullptr), -1);
}

TEST(InputIdsTest, EveryNamedIdRoundTrips)
{
    for (i32 id = 1; id <= 12; ++id)
        EXPECT_EQ(GetInputObjectId(GetInputObjectName(id)), id);
    for (i32 id = 1001; id <= 1195; ++id)
        EXPECT_EQ(GetInputObjectId(GetInputObjectName(id)), id);
    // Keyboard names that a pad or mouse id also carries would give that id; none does.
    for (i32 id = 2001; id <= 2144; ++id)
        EXPECT_EQ(GetInputObjectId(GetInputObjectName(id)), id) << id;
}

TEST(InputIdsTest, KeyCodesFollowTheKeyboardOrder)
{
    u32 code = 0;
    EXPECT_TRUE(GetKeyCode(2001, code));
    EXPECT_EQ(code, 1u);
    EXPECT_TRUE(GetKeyCode(2002, code));
    EXPECT_EQ(code, 11u);
    EXPECT_TRUE(GetKeyCode(2003, code));
    EXPECT_EQ(code, 2u);
    EXPECT_TRUE(GetKeyCode(2144, code));
    EXPECT_EQ(code, 237u);
    code = 99;
    EXPECT_FALSE(GetKeyCode(2000, code));
    EXPECT_FALSE(GetKeyCode(1005, code));
    EXPECT_EQ(code, 99u);
    EXPECT_EQ(GetKeyboardIdOfCode(57), 2057);
    EXPECT_EQ(GetKeyboardIdOfCode(84), 0);
}

bool Azerty()
{
    return true;
}

struct LABEL_CASE
{
    u32 _code;
    const char* _qwerty;
    const char* _azerty;
};

TEST(InputIdsTest, LabelsFollowTheLayout)
{
    const LABEL_CASE cases[] = {
        {16, "Q", "A"},         {28, "Enter", "Enter"}, {11, "0", "0"},
        {12, "-", ")"},         {40, "'", "&ugrave;"},  {146, ":", "M"},
        {1, "Esc", "Esc"},      {57, "Space", "Space"}, {237, "MediaSelect", "MediaSelect"},
        {86, "\\", "&lsaquo;"},
    };
    for (bool azerty : {false, true})
    {
        INPUT_PLATFORM_HOOKS hooks;
        if (azerty)
            hooks._isAzertyLayout = &Azerty;
        SetInputPlatformHooks(hooks);
        for (const LABEL_CASE& c : cases)
        {
            STRING label;
            EXPECT_TRUE(GetKeyLabel(c._code, label));
            EXPECT_STREQ(label.GetData(), azerty ? c._azerty : c._qwerty) << c._code;
        }
        STRING untouched("x");
        EXPECT_FALSE(GetKeyLabel(84, untouched));
        EXPECT_FALSE(GetKeyLabel(1018, untouched));
        EXPECT_STREQ(untouched.GetData(), "x");
    }
    SetInputPlatformHooks(INPUT_PLATFORM_HOOKS());
}
} // namespace
} // namespace KMT
