// Tests of the curve key array operations, the key sort and TIME_RANGE_LIST.
#include "core/maths/curve_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace KMT
{
namespace
{
CURVE_KEY Key(float time, float value)
{
    return CURVE_KEY{time, value, 0, 0, 0, 0};
}

TEST(MathsCurveKeys, SortKeysByTime)
{
    CURVE_KEY keys[3] = {Key(3, 30), Key(1, 10), Key(2, 20)};
    SortKeys(keys, 0, 2);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(keys[i]._time, i + 1.0f);
        EXPECT_EQ(keys[i]._value, (i + 1) * 10.0f);
    }
    // Equal times: values intact, in some order.
    CURVE_KEY equal[4] = {Key(1, 1), Key(1, 2), Key(0, 0), Key(1, 3)};
    SortKeys(equal, 0, 3);
    EXPECT_EQ(equal[0]._value, 0.0f);
    std::vector<float> values = {equal[1]._value, equal[2]._value, equal[3]._value};
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<float>{1, 2, 3}));
}

TEST(MathsCurveKeys, SortAgreesWithStdSortAndSurvivesHostileInput)
{
    std::mt19937 random(3);
    std::vector<CURVE_KEY> keys;
    for (int i = 0; i < 5000; ++i)
        keys.push_back(Key(static_cast<float>(random() % 300), static_cast<float>(i)));
    std::vector<float> expected;
    for (const CURVE_KEY& k : keys)
        expected.push_back(k._time);
    std::sort(expected.begin(), expected.end());
    SortKeys(keys.data(), 0, static_cast<i32>(keys.size()) - 1);
    for (size_t i = 0; i < keys.size(); ++i)
        ASSERT_EQ(keys[i]._time, expected[i]);
    // Equal keys would recurse once per key in the plain form (and take quadratic time either way).
    std::vector<CURVE_KEY> same(30000, Key(1, 1));
    SortKeys(same.data(), 0, static_cast<i32>(same.size()) - 1);
    EXPECT_EQ(same.back()._time, 1.0f);
}

TEST(MathsCurveKeys, InsertAndAppend)
{
    ARRAY<CURVE_KEY> keys;
    auto at = Insert24(keys, keys.End(), Key(5, 5));
    EXPECT_EQ(at._index, 0u);
    ASSERT_EQ(keys.GetCount(), 1u);
    Push24(keys, Key(7, 7));
    at = Insert24(keys, ARRAY<CURVE_KEY>::ITERATOR{&keys, 1}, Key(6, 6));
    EXPECT_EQ(at._index, 1u);
    ASSERT_EQ(keys.GetCount(), 3u);
    EXPECT_EQ(keys[0]._time, 5.0f);
    EXPECT_EQ(keys[1]._time, 6.0f);
    EXPECT_EQ(keys[2]._time, 7.0f);

    ARRAY<CURVE_KEY> more;
    Push24(more, Key(8, 8));
    Push24(more, Key(9, 9));
    ARRAY<CURVE_KEY> target;
    Push24(target, Key(1, 1));
    Append24(target, keys);
    Append24(target, more);
    ASSERT_EQ(target.GetCount(), 6u);
    EXPECT_EQ(target[5]._time, 9.0f);
    EXPECT_GE(target.GetCapacity(), 6u);
}

TEST(MathsCurveKeys, DeleteCurvesKeepsStorage)
{
    ARRAY<CURVE*> curves;
    curves.PushBack(new CURVE());
    curves.PushBack(nullptr);
    curves.PushBack(new CURVE());
    curves[2]->_keys.PushBack(Key(1, 1));
    const u32 capacity = curves.GetCapacity();
    DeleteCurves(curves);
    EXPECT_EQ(curves.GetCount(), 0u);
    EXPECT_EQ(curves.GetCapacity(), capacity);
}

struct RANGE
{
    float _start;
    float _end;
    u64 _payload;
};

void Fill(TIME_RANGE_LIST& list, std::initializer_list<RANGE> ranges)
{
    for (const RANGE& r : ranges)
        list.Add(TIME_RANGE{r._start, r._end, {r._payload, r._payload + 1}});
}

struct RANGE_CASE
{
    std::vector<RANGE> _list;
    std::vector<RANGE> _insert;
    std::vector<RANGE> _expected;
};

TEST(MathsTimeRangeList, InsertRanges)
{
    const std::vector<RANGE_CASE> cases = {
        {{{0, 10, 1}}, {{2, 4, 2}}, {{0, 2, 1}, {2, 4, 2}, {4, 10, 1}}},
        {{{2, 4, 1}}, {{0, 10, 2}}, {{0, 10, 2}}},
        {{{0, 10, 1}}, {{5, 5, 2}}, {{0, 5, 1}, {5, 10, 1}}},
        {{{0, 5, 1}, {6, 10, 3}}, {{3, 8, 2}}, {{0, 3, 1}, {3, 8, 2}, {8, 10, 3}}},
        {{{6, 10, 3}, {0, 5, 1}}, {{20, 30, 2}}, {{0, 5, 1}, {6, 10, 3}, {20, 30, 2}}},
        {{{0, 10, 1}}, {{0, 10, 2}}, {{0, 10, 2}}},
        {{{0, 10, 1}}, {{-5, 3, 2}, {8, 12, 4}}, {{-5, 3, 2}, {3, 8, 1}, {8, 12, 4}}},
        {{{7, 9, 1}, {4, 6, 2}, {0, 2, 3}}, {{1, 8, 5}}, {{0, 1, 3}, {1, 8, 5}, {8, 9, 1}}},
        {{}, {{1, 2, 1}}, {{1, 2, 1}}},
    };
    for (size_t c = 0; c < cases.size(); ++c)
    {
        TIME_RANGE_LIST list;
        TIME_RANGE_LIST source;
        for (const RANGE& r : cases[c]._list)
            Fill(list, {r});
        for (const RANGE& r : cases[c]._insert)
            Fill(source, {r});
        list.InsertRanges(source);
        ASSERT_EQ(list.GetCount(), cases[c]._expected.size()) << "case " << c;
        for (u32 i = 0; i < list.GetCount(); ++i)
        {
            EXPECT_EQ(list[i]._start, cases[c]._expected[i]._start) << "case " << c << " range " << i;
            EXPECT_EQ(list[i]._end, cases[c]._expected[i]._end) << "case " << c << " range " << i;
            EXPECT_EQ(list[i]._payload[0], cases[c]._expected[i]._payload) << "case " << c << " range " << i;
            EXPECT_EQ(list[i]._payload[1], cases[c]._expected[i]._payload + 1);
        }
    }
}

TEST(MathsTimeRangeList, SortByStartAndSelfInsert)
{
    TIME_RANGE_LIST list;
    std::mt19937 random(1);
    for (int i = 0; i < 200; ++i)
    {
        const float start = static_cast<float>(random() % 50);
        Fill(list, {{start, start + 1, static_cast<u64>(i)}});
    }
    list.Sort(0, static_cast<i32>(list.GetCount()) - 1);
    for (u32 i = 1; i < list.GetCount(); ++i)
        EXPECT_LE(list[i - 1]._start, list[i]._start);
    list.InsertRanges(list);
    EXPECT_EQ(list.GetCount(), 200u);
}
} // namespace
} // namespace KMT
