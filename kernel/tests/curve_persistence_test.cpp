// Tests of the kernel-side curve forms: "DiriviCurve" saved state and editor tool data.
#include "core/maths/curve.h"
#include "core/maths/curve_set.h"

#include "kernel/io/data_node.h"
#include "kernel/io/property_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace KMT
{
namespace
{
PROPERTY_NODE TopNode(PROPERTY_TREE& tree)
{
    return tree.AddTopObject("top");
}

TEST(CurvePersistence, KeyStateRoundTripIsBitExact)
{
    PROPERTY_TREE tree(0);
    const PROPERTY_NODE top = TopNode(tree);
    const CURVE_KEY key{1.5f, -2.0f, std::nanf("7"), 1e-40f, -0.0f, 3.0e38f};
    CURVE_KEY::SaveState(key, top);
    CURVE_KEY back{};
    EXPECT_TRUE(CURVE_KEY::LoadState(back, top));
    EXPECT_EQ(std::memcmp(&back, &key, sizeof(key)), 0);
}

TEST(CurvePersistence, KeyWithoutTanOutLoadsTheRest)
{
    PROPERTY_TREE tree(0);
    const PROPERTY_NODE top = TopNode(tree);
    const PROPERTY_NODE keyNode = top.AddObject("Key");
    for (const char* name : {"Pos", "TanIn"})
    {
        const PROPERTY_NODE pair = keyNode.AddObject(name);
        pair.AddFloat("Time", 4.0f);
        pair.AddFloat("Value", 5.0f);
    }
    CURVE_KEY key{0, 0, 0, 0, 9, 9};
    EXPECT_FALSE(CURVE_KEY::LoadState(key, top));
    EXPECT_EQ(key._time, 4.0f);
    EXPECT_EQ(key._inValue, 5.0f);
    EXPECT_EQ(key._outTime, 9.0f);
    CURVE_KEY none{};
    EXPECT_FALSE(CURVE_KEY::LoadState(none, keyNode));
    EXPECT_FALSE(CURVE_KEY::LoadState(none, PROPERTY_NODE()));
}

TEST(CurvePersistence, CurveStateRoundTrip)
{
    CURVE curve;
    curve._name = "glow";
    curve._keys.PushBack(CURVE_KEY{0, 1, 0, 0, 0.5f, 0});
    curve._keys.PushBack(CURVE_KEY{2, 3, -0.5f, 0, 0, 0});
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    const PROPERTY_NODE top = TopNode(tree);
    curve.SaveState(top);
    ASSERT_TRUE(top.FindObject("DiriviCurve").IsValid());
    CURVE back;
    back._keys.PushBack(CURVE_KEY{9, 9, 9, 9, 9, 9});
    ASSERT_TRUE(back.LoadState(top));
    EXPECT_STREQ(back._name.GetData(), "glow");
    ASSERT_EQ(back._keys.GetCount(), 2u);
    EXPECT_EQ(std::memcmp(back._keys.GetData(), curve._keys.GetData(), 48), 0);
    EXPECT_EQ(back._endTime, 2.0f);
}

TEST(CurvePersistence, CurveStateMissingParts)
{
    PROPERTY_TREE tree(0);
    const PROPERTY_NODE top = TopNode(tree);
    CURVE curve;
    EXPECT_FALSE(curve.LoadState(top));
    EXPECT_FALSE(curve.LoadState(PROPERTY_NODE()));
    const PROPERTY_NODE dirivi = top.AddObject("DiriviCurve");
    // A "Name" that is no string is not read as one.
    dirivi.AddFloat("Name", 1.0f);
    curve._name = "kept";
    EXPECT_FALSE(curve.LoadState(top));
    EXPECT_STREQ(curve._name.GetData(), "kept");

    // The first bad element stops the load; the keys before it stay.
    const PROPERTY_NODE keys = dirivi.AddArray("Keys");
    CURVE_KEY::SaveState(CURVE_KEY{1, 2, 3, 4, 5, 6}, keys.AddArrayObject());
    keys.AddArrayObject();
    CURVE_KEY::SaveState(CURVE_KEY{7, 8, 9, 10, 11, 12}, keys.AddArrayObject());
    EXPECT_FALSE(curve.LoadState(top));
    ASSERT_EQ(curve._keys.GetCount(), 1u);
    EXPECT_EQ(curve._keys[0]._outValue, 6.0f);
}

DATA_NODE* AddPoint(DATA_NODE* curve, const char* d)
{
    DATA_NODE* point = curve->AddChild("PT");
    point->AddString("d", d);
    return point;
}

TEST(CurvePersistence, ToolDataPoints)
{
    DATA_NODE root("PT");
    root.AddString("d", "30 1 0 0 10 0.5");
    CURVE_KEY key{};
    ASSERT_TRUE(CURVE::ReadToolDataPoint(key, root, CURVE_SET::TOOL_DATA_TIME_SCALE));
    EXPECT_FLOAT_EQ(key._time, 1.0f);
    EXPECT_EQ(key._value, 1.0f);
    EXPECT_EQ(key._inTime, 0.0f);
    EXPECT_EQ(key._inValue, 0.0f);
    EXPECT_FLOAT_EQ(key._outTime, 0.33333334f);
    EXPECT_EQ(key._outValue, 0.5f);

    const struct
    {
        const char* _d;
        bool _ok;
    } cases[] = {
        {"1 2 3 4 5", false},    {"", false},           {"   ", false},          {"1  2\t3 4 5 6", true},
        {"1 2 3 4 5 6 7", true}, {"a b c d e f", true}, {"1e39 2 3 4 5 6", true}};
    for (const auto& c : cases)
    {
        DATA_NODE point("PT");
        point.AddString("d", c._d);
        CURVE_KEY k{9, 9, 9, 9, 9, 9};
        EXPECT_EQ(CURVE::ReadToolDataPoint(k, point, 1.0f), c._ok) << c._d;
        if (!c._ok)
        {
            EXPECT_EQ(k._time, 9.0f);
        }
    }
    DATA_NODE noD("PT");
    EXPECT_FALSE(CURVE::ReadToolDataPoint(key, noD, 1.0f));
    // A very long piece is read by its head, never copied past the scratch.
    DATA_NODE longPiece("PT");
    std::string longText(5000, '1');
    longText.append(" 2 3 4 5 6");
    longPiece.AddString("d", longText.c_str());
    EXPECT_TRUE(CURVE::ReadToolDataPoint(key, longPiece, 1.0f));
}

TEST(CurvePersistence, ToolDataCurveLoad)
{
    DATA_NODE node("CURVE");
    node.AddString("name", "fade");
    AddPoint(&node, "60 2 0 0 0 0");
    AddPoint(&node, "30 1 0 0 0 0");
    node.AddChild("PTS");
    AddPoint(&node, "bad");
    CURVE curve;
    curve._keys.PushBack(CURVE_KEY{});
    curve.Load(node, CURVE_SET::TOOL_DATA_TIME_SCALE);
    EXPECT_STREQ(curve._name.GetData(), "fade");
    ASSERT_EQ(curve._keys.GetCount(), 2u);
    // Two keys in descending order are swapped.
    EXPECT_FLOAT_EQ(curve._keys[0]._time, 1.0f);
    EXPECT_FLOAT_EQ(curve._keys[1]._time, 2.0f);
    EXPECT_FLOAT_EQ(curve._startTime, 1.0f);
    EXPECT_FLOAT_EQ(curve._endTime, 2.0f);

    AddPoint(&node, "0 5 0 0 0 0");
    curve.Load(node, 1.0f);
    ASSERT_EQ(curve._keys.GetCount(), 3u);
    EXPECT_EQ(curve._keys[0]._time, 0.0f);
    EXPECT_EQ(curve._keys[2]._time, 60.0f);
}

TEST(CurvePersistence, ToolDataSet)
{
    DATA_NODE parent("item");
    DATA_NODE* uuid = parent.AddChild("QUuid");
    uuid->AddString("value", "{42}");
    parent.AddInt("runtimeId", 0x123456789LL);
    parent.AddString("name", "lamp");
    DATA_NODE* element = parent.AddChild("curves");
    const char* childNames[] = {"CURVE", "CURVE_1", "CURVES", "CURV", "OTHER"};
    const char* curveNames[] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; ++i)
    {
        DATA_NODE* curve = element->AddChild(childNames[i]);
        curve->AddString("name", curveNames[i]);
        AddPoint(curve, i == 1 ? "150 1 0 0 0 0" : "30 1 0 0 0 0");
    }
    // A name met twice loads into the same curve: the second load replaces the keys.
    DATA_NODE* again = element->AddChild("CURVE_2");
    again->AddString("name", "a");
    AddPoint(again, "0 7 0 0 0 0");
    AddPoint(again, "60 8 0 0 0 0");

    CURVE_SET set;
    set.LoadToolData(nullptr);
    EXPECT_EQ(set.GetCurveCount(), 0u);
    set.LoadToolData(element);
    EXPECT_STREQ(set._uuid.GetData(), "{42}");
    EXPECT_EQ(set._runtimeId, 0x123456789ull);
    EXPECT_STREQ(set._name.GetData(), "lamp");
    ASSERT_EQ(set.GetCurveCount(), 3u);
    EXPECT_STREQ(set.GetCurve(0)->_name.GetData(), "a");
    EXPECT_STREQ(set.GetCurve(1)->_name.GetData(), "b");
    EXPECT_STREQ(set.GetCurve(2)->_name.GetData(), "c");
    EXPECT_EQ(set.GetCurve(0)->_keys.GetCount(), 2u);
    EXPECT_EQ(set._startTime, 0.0f);
    EXPECT_FLOAT_EQ(set._endTime, 5.0f);

    // Reloading keeps the curves in place.
    CURVE* first = set.GetCurve(0);
    set.LoadCurves(*element);
    EXPECT_EQ(set.GetCurveCount(), 3u);
    EXPECT_EQ(set.GetCurve(0), first);

    // Without "runtimeId" the id is 0; without a parent only the curves load.
    DATA_NODE bare("item");
    DATA_NODE* bareElement = bare.AddChild("curves");
    set.LoadToolData(bareElement);
    EXPECT_EQ(set._runtimeId, 0u);
    EXPECT_STREQ(set._uuid.GetData(), "{42}");
    EXPECT_STREQ(set._name.GetData(), "");
}
} // namespace
} // namespace KMT
