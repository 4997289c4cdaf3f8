// Tests of ARRAY: growth rule, foreign storage, ordered and unordered edits, sorted insertion.
#include "core/array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace KMT
{
namespace
{
// Counts live instances so element lifetimes can be checked.
struct TRACKED
{
    static inline int s_live = 0;
    std::string _text;

    TRACKED() { ++s_live; }
    explicit TRACKED(const std::string& text) : _text(text) { ++s_live; }
    TRACKED(const TRACKED& other) : _text(other._text) { ++s_live; }
    TRACKED(TRACKED&& other) noexcept : _text(std::move(other._text)) { ++s_live; }
    TRACKED& operator=(const TRACKED&) = default;
    TRACKED& operator=(TRACKED&&) = default;
    ~TRACKED() { --s_live; }
    bool operator==(const TRACKED& other) const { return _text == other._text; }
};

struct KEYED
{
    u32 _value;
    float _key;
};

TEST(ArrayTest, GrowthSequenceFromEmpty)
{
    const u32 expected[] = {8, 12, 18, 27, 40, 60, 90, 106, 125, 148, 175, 207, 245, 290};
    u32 capacity = 0;
    for (const u32 next : expected)
    {
        capacity = ARRAY<u8>::NextCapacity(capacity);
        EXPECT_EQ(capacity, next);
    }
}

TEST(ArrayTest, PushGrowsOnlyWhenFull)
{
    struct CASE
    {
        u32 pushes;
        u32 capacity;
    };
    const CASE cases[] = {{1, 8}, {8, 8}, {9, 12}, {64, 64}, {65, 96}, {96, 96}, {97, 114}};
    for (const CASE& c : cases)
    {
        ARRAY<u64> array;
        if (c.pushes > 60)
            array.Reallocate(64);
        for (u32 i = 0; i < c.pushes; ++i)
            array.PushBack(i);
        EXPECT_EQ(array.GetCapacity(), c.capacity) << c.pushes << " pushes";
        EXPECT_EQ(array.GetCount(), c.pushes);
        EXPECT_EQ(array.GetCountWord(), c.pushes << 1);
        for (u32 i = 0; i < c.pushes; ++i)
            ASSERT_EQ(array[i], i);
    }
}

TEST(ArrayTest, StorageIsAligned)
{
    ARRAY<u8> bytes;
    for (int i = 0; i < 100; ++i)
    {
        bytes.PushBack(static_cast<u8>(i));
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(bytes.GetData()) % 16, 0u);
    }
}

TEST(ArrayTest, ReallocateZeroKeepsArrayValid)
{
    ARRAY<u32> array;
    array.Reallocate(0);
    EXPECT_NE(array.GetData(), nullptr);
    EXPECT_EQ(array.GetCapacity(), 0u);
    array.PushBack(7);
    EXPECT_EQ(array.GetCapacity(), 8u);
    EXPECT_EQ(array[0], 7u);
}

TEST(ArrayTest, ForeignStorageIsNeverFreed)
{
    // A stack block: freeing it would be caught by the allocator (and by ASan).
    alignas(16) u32 stack[4] = {1, 2, 3, 0};
    {
        ARRAY<u32> array(stack, 3, 4);
        EXPECT_FALSE(array.OwnsStorage());
        EXPECT_EQ(array.GetCountWord(), (3u << 1) | 1u);
        array.PushBack(4);
        EXPECT_EQ(array.GetData(), stack);
        array.Clear();
        EXPECT_EQ(array.GetCountWord(), 1u);
        EXPECT_FALSE(array.OwnsStorage());
    }
    EXPECT_EQ(stack[3], 4u);
}

TEST(ArrayTest, FirstGrowthOfForeignStorageTakesOwnership)
{
    alignas(16) u32 stack[2] = {5, 6};
    ARRAY<u32> array(stack, 2, 2);
    array.PushBack(7);
    EXPECT_TRUE(array.OwnsStorage());
    EXPECT_NE(array.GetData(), stack);
    EXPECT_EQ(array.GetCapacity(), 10u);
    EXPECT_EQ(array.GetCount(), 3u);
    EXPECT_EQ(array[0], 5u);
    EXPECT_EQ(array[2], 7u);
    EXPECT_EQ(stack[0], 5u);
}

TEST(ArrayTest, ForeignElementsAreReleasedButBlockKept)
{
    TRACKED::s_live = 0;
    alignas(16) unsigned char block[sizeof(TRACKED) * 2];
    TRACKED* elements = reinterpret_cast<TRACKED*>(block);
    new (elements) TRACKED("a");
    {
        ARRAY<TRACKED> array(elements, 1, 2);
        array.PushBack(TRACKED("b"));
        EXPECT_EQ(TRACKED::s_live, 2);
    }
    EXPECT_EQ(TRACKED::s_live, 0);
}

TEST(ArrayTest, ElementsWithOwnedPartsSurviveReallocation)
{
    TRACKED::s_live = 0;
    {
        ARRAY<TRACKED> array;
        for (int i = 0; i < 50; ++i)
            array.PushBack(TRACKED(std::string(40, static_cast<char>('a' + i % 26))));
        EXPECT_EQ(TRACKED::s_live, 50);
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(array[i]._text, std::string(40, static_cast<char>('a' + i % 26)));
        // Pushing an element of the array itself while it must grow.
        while (array.GetCount() < array.GetCapacity())
            array.PushBack(TRACKED("x"));
        array.PushBack(array[0]);
        EXPECT_EQ(array.GetLastElement()._text, array[0]._text);
        ARRAY<TRACKED> copy(array);
        EXPECT_EQ(copy.GetCount(), array.GetCount());
        EXPECT_TRUE(copy.OwnsStorage());
    }
    EXPECT_EQ(TRACKED::s_live, 0);
}

TEST(ArrayTest, InsertAtEndAppendsAndAtZeroShifts)
{
    ARRAY<u64> array;
    array.Insert(array.End(), 10);
    EXPECT_EQ(array.GetCount(), 1u);
    for (u64 v : {20, 30})
        array.Insert(array.End(), v);
    auto it = array.Insert(array.Begin(), 5);
    EXPECT_EQ(it._index, 0u);
    const u64 expected[] = {5, 10, 20, 30};
    ASSERT_EQ(array.GetCount(), 4u);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(array[i], expected[i]);
    array.Insert(ARRAY<u64>::ITERATOR{&array, 2}, 15);
    EXPECT_EQ(array[2], 15u);
    EXPECT_EQ(array[3], 20u);
}

TEST(ArrayTest, InsertGrowsAtFullCapacity)
{
    ARRAY<u64> array;
    for (u64 i = 0; i < 8; ++i)
        array.PushBack(i);
    array.Insert(array.Begin(), 100);
    EXPECT_EQ(array.GetCapacity(), 12u);
    EXPECT_EQ(array[0], 100u);
    EXPECT_EQ(array[8], 7u);
}

TEST(ArrayTest, RemoveValueAndUnordered)
{
    ARRAY<u64> array;
    for (u64 v : {1, 2, 3, 4})
        array.PushBack(v);
    EXPECT_EQ(array.RemoveValue(9), 0u);
    EXPECT_EQ(array.GetCount(), 4u);
    EXPECT_EQ(array.RemoveValue(2), 1u);
    EXPECT_EQ(array[1], 3u);
    EXPECT_EQ(array[2], 4u);
    // Unordered removal of the last element only lowers the count.
    EXPECT_EQ(array.RemoveValueUnordered(4), 1u);
    EXPECT_EQ(array.GetCount(), 2u);
    EXPECT_EQ(array[0], 1u);
    EXPECT_EQ(array[1], 3u);
    EXPECT_EQ(array.RemoveValueUnordered(1), 1u);
    EXPECT_EQ(array[0], 3u);
    EXPECT_EQ(array.GetCount(), 1u);
}

TEST(ArrayTest, EraseReturnsIteratorUnchangedAndEmptyEraseIsHarmless)
{
    ARRAY<u64> array;
    EXPECT_EQ(array.EraseAt(0), 0u);
    EXPECT_EQ(array.EraseUnorderedAt(0), 0u);
    array.PushBack(1);
    array.PushBack(2);
    auto it = array.Erase(array.Begin());
    EXPECT_EQ(it._index, 0u);
    EXPECT_EQ(*it, 2u);
    EXPECT_EQ(array.EraseAt(0), 0u);
}

TEST(ArrayTest, PairsCompareBothWords)
{
    struct PAIR
    {
        u64 _a;
        u64 _b;
    };
    ARRAY<PAIR> array;
    array.PushBack({1, 2});
    array.PushBack({1, 3});
    array.PushBack({4, 5});
    EXPECT_EQ(array.RemoveValueUnordered({1, 3}), 1u);
    ASSERT_EQ(array.GetCount(), 2u);
    EXPECT_EQ(array[1]._b, 5u);
    EXPECT_EQ(array.RemoveValueUnordered({1, 5}), 0u);
}

TEST(ArrayTest, AddUniqueFindsOrAppends)
{
    ARRAY<u64> array;
    EXPECT_EQ(array.AddUnique(3)._index, 0u);
    EXPECT_EQ(array.AddUnique(4)._index, 1u);
    EXPECT_EQ(array.AddUnique(3)._index, 0u);
    EXPECT_EQ(array.GetCount(), 2u);
    EXPECT_TRUE(array.Find(array.Begin(), 9).IsEnd());
    EXPECT_EQ(array.Find(ARRAY<u64>::ITERATOR{&array, 1}, 3)._index, 2u);
    EXPECT_EQ(array.IndexOf(5, 3), 2u);
}

TEST(ArrayTest, InsertSortedByKey)
{
    ARRAY<KEYED> array;
    bool exists = true;
    array.InsertSortedByKey({1, 2.0f}, exists);
    EXPECT_FALSE(exists);
    array.InsertSortedByKey({2, 1.0f}, exists);
    array.InsertSortedByKey({3, 3.0f}, exists);
    auto it = array.InsertSortedByKey({4, 2.0f}, exists);
    EXPECT_TRUE(exists);
    EXPECT_EQ(it._index, 1u);
    ASSERT_EQ(array.GetCount(), 3u);
    const u32 order[] = {2, 1, 3};
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(array[i]._value, order[i]);
}

TEST(ArrayTest, ResizeWithAndWithoutFill)
{
    ARRAY<u32> array;
    const u32 fill = 9;
    array.Resize(5, fill);
    EXPECT_EQ(array.GetCapacity(), 5u);
    for (u32 v : array)
        EXPECT_EQ(v, 9u);
    array.Resize(2);
    EXPECT_EQ(array.GetCount(), 2u);
    EXPECT_EQ(array.GetCapacity(), 5u);

    TRACKED::s_live = 0;
    ARRAY<TRACKED> tracked;
    tracked.Resize(2);
    tracked.Resize(5);
    EXPECT_EQ(TRACKED::s_live, 5);
    tracked.Resize(2);
    EXPECT_EQ(TRACKED::s_live, 2);
    tracked.Destroy();
    EXPECT_EQ(TRACKED::s_live, 0);
    EXPECT_EQ(tracked.GetData(), nullptr);
}

TEST(ArrayTest, SwapMovesForeignStorageFirst)
{
    alignas(16) u64 stack[2] = {1, 2};
    ARRAY<u64> foreign(stack, 2, 2);
    ARRAY<u64> owned;
    owned.PushBack(9);
    foreign.Swap(owned);
    EXPECT_TRUE(foreign.OwnsStorage());
    EXPECT_TRUE(owned.OwnsStorage());
    EXPECT_EQ(owned.GetCapacity(), 3u);
    ASSERT_EQ(owned.GetCount(), 2u);
    EXPECT_EQ(owned[1], 2u);
    ASSERT_EQ(foreign.GetCount(), 1u);
    EXPECT_EQ(foreign[0], 9u);
}

TEST(ArrayTest, DeleteAllKeepsStorage)
{
    TRACKED::s_live = 0;
    ARRAY<TRACKED*> array;
    array.PushBack(new TRACKED("a"));
    array.PushBack(nullptr);
    array.PushBack(new TRACKED("b"));
    const u32 capacity = array.GetCapacity();
    array.DeleteAll();
    EXPECT_EQ(TRACKED::s_live, 0);
    EXPECT_EQ(array.GetCount(), 0u);
    EXPECT_EQ(array.GetCapacity(), capacity);
}

TEST(ArrayTest, QuickSortMatchesStdSort)
{
    const std::vector<std::vector<int>> inputs = {
        {}, {1}, {2, 1}, {3, 3, 3}, {5, 1, 4, 2, 3}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}};
    for (const auto& input : inputs)
    {
        ARRAY<int> array;
        for (int v : input)
            array.PushBack(v);
        array.QuickSort([](int a, int b) { return a < b; });
        std::vector<int> sorted = input;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(std::vector<int>(array.begin(), array.end()), sorted);
    }
    // Sorted and reversed runs of many elements stay shallow.
    ARRAY<int> big;
    for (int i = 0; i < 100000; ++i)
        big.PushBack(i % 2 ? i : 100000 - i);
    big.QuickSort([](int a, int b) { return a < b; });
    EXPECT_TRUE(std::is_sorted(big.begin(), big.end()));
}

TEST(ArrayTest, FixedArrayRefusesPastCapacity)
{
    FIXED_ARRAY<u64> fixed(2);
    EXPECT_TRUE(fixed.PushBack(1));
    EXPECT_TRUE(fixed.PushBack(2));
    EXPECT_FALSE(fixed.PushBack(3));
    EXPECT_EQ(fixed.GetCount(), 2u);
}
} // namespace
} // namespace KMT
