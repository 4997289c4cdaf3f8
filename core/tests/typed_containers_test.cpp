// Tests of the typed container instances: string and handle-like elements through reallocation,
// keyed and inner arrays, the keyed-array hash map, fixed array sets, sorted and locked lists.
#include "core/typed_containers.h"

#include "core/hash.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
// A reference-counted target and a handle that takes and releases references.
struct COUNTED
{
    int _references = 0;
};

class TEST_HANDLE
{
public:
    TEST_HANDLE() = default;
    explicit TEST_HANDLE(COUNTED* target) : _target(target) { AddRef(); }
    TEST_HANDLE(const TEST_HANDLE& other) : _target(other._target) { AddRef(); }
    TEST_HANDLE& operator=(const TEST_HANDLE& other)
    {
        if (_target != other._target)
        {
            Release();
            _target = other._target;
            AddRef();
        }
        return *this;
    }
    ~TEST_HANDLE() { Release(); }
    bool operator==(const TEST_HANDLE& other) const { return _target == other._target; }

private:
    void AddRef()
    {
        if (_target)
            ++_target->_references;
    }
    void Release()
    {
        if (_target)
            --_target->_references;
        _target = nullptr;
    }
    COUNTED* _target = nullptr;
};

TEST(TypedContainersTest, StringsSurviveReallocation)
{
    STRING_ARRAY array;
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i)
    {
        // Short texts sit in their inline buffers, long ones on the heap.
        const std::string text =
            (i % 3 ? std::string(10, 'a' + i % 26) : std::string(100, 'A' + i % 26)) + std::to_string(i);
        expected.push_back(text);
        array.PushBack(STRING(text.c_str()));
    }
    for (u32 i = 0; i < array.GetCount(); ++i)
    {
        ASSERT_STREQ(array[i].GetData(), expected[i].c_str());
        if (array[i].GetLength() < 60)
        {
            EXPECT_TRUE(array[i].RawData() == nullptr || array[i].UsesInlineBuffer());
        }
    }
    STRING_ARRAY copy(array);
    array.Destroy();
    EXPECT_EQ(array.GetData(), nullptr);
    EXPECT_EQ(array.GetCapacity(), 0u);
    EXPECT_STREQ(copy[39].GetData(), expected[39].c_str());
}

TEST(TypedContainersTest, StringArrayResizeAndUnique)
{
    STRING_ARRAY array;
    array.PushBack(STRING("x"));
    array.PushBack(STRING("y"));
    array.Resize(5);
    ASSERT_EQ(array.GetCount(), 5u);
    for (u32 i = 2; i < 5; ++i)
        EXPECT_EQ(array[i].GetLength(), 0);
    array.Resize(2);
    EXPECT_EQ(array.GetCount(), 2u);
    EXPECT_EQ(array.AddUnique(STRING("y"))._index, 1u);
    EXPECT_EQ(array.AddUnique(STRING("yy"))._index, 2u);
    EXPECT_EQ(array.RemoveValue(STRING("x")), 1u);
    EXPECT_STREQ(array[0].GetData(), "y");
    DestroyStringArray(array);
    EXPECT_EQ(array.GetCount(), 0u);
}

TEST(TypedContainersTest, ForeignStringStorageIsCopiedNotFreed)
{
    alignas(16) unsigned char block[sizeof(STRING) * 2];
    STRING* strings = reinterpret_cast<STRING*>(block);
    new (strings) STRING("first");
    new (strings + 1) STRING("second");
    STRING_ARRAY array(strings, 2, 2);
    array.PushBack(STRING("third"));
    EXPECT_TRUE(array.OwnsStorage());
    EXPECT_STREQ(array[0].GetData(), "first");
    EXPECT_STREQ(array[1].GetData(), "second");
    EXPECT_STREQ(array[2].GetData(), "third");
}

TEST(TypedContainersTest, WideStringsCopy)
{
    WSTRING_ARRAY array;
    for (int i = 0; i < 20; ++i)
        array.PushBack(WSTRING(u"wide text"));
    WSTRING_ARRAY copy;
    copy.Assign(array);
    EXPECT_EQ(copy.GetCount(), 20u);
    EXPECT_TRUE(copy[19] == WSTRING(u"wide text"));
}

TEST(TypedContainersTest, HandleReferencesBalanceThroughEdits)
{
    COUNTED a, b;
    {
        ARRAY<TEST_HANDLE> handles;
        for (int i = 0; i < 10; ++i)
            handles.PushBack(TEST_HANDLE(i % 2 ? &a : &b));
        EXPECT_EQ(a._references, 5);
        EXPECT_EQ(b._references, 5);
        handles.Reallocate(40);
        EXPECT_EQ(a._references, 5);
        EXPECT_EQ(b._references, 5);
        EXPECT_EQ(handles.EraseAt(0), 9u);
        EXPECT_EQ(b._references, 4);
        handles.Resize(12);
        EXPECT_EQ(a._references + b._references, 9);
        handles.Resize(3);
        EXPECT_EQ(a._references + b._references, 3);
        EXPECT_EQ(handles.RemoveValue(TEST_HANDLE(&a)), 1u);
        ARRAY<TEST_HANDLE> other;
        other.Swap(handles);
        EXPECT_EQ(other.GetCount(), 2u);
        other.Clear();
        EXPECT_EQ(a._references + b._references, 0);
    }

    ARRAY<TEST_HANDLE> one;
    EXPECT_EQ(one.EraseAt(0), 0u);
    one.PushBack(TEST_HANDLE(&a));
    EXPECT_EQ(one.EraseAt(0), 0u);
    EXPECT_EQ(a._references, 0);
}

TEST(TypedContainersTest, PairsAndSortedKeys)
{
    ARRAY<INT_PAIR> pairs;
    PushBack2x32(pairs, 1, 2);
    InsertPair(pairs, pairs.Begin(), 3, 4);
    EXPECT_EQ(pairs[0]._first, 3);
    EXPECT_EQ(pairs[1]._second, 2);
    EXPECT_EQ(pairs.IndexOf(0, INT_PAIR{1, 2}), 1u);
    EXPECT_EQ(pairs.IndexOf(0, INT_PAIR{1, 3}), 2u);
    EXPECT_EQ(pairs.IndexOf(7, INT_PAIR{1, 2}), 2u);

    ARRAY<KEYED_VALUE> sorted;
    bool exists = false;
    sorted.InsertSortedByKey({10, 0.5f}, exists);
    sorted.InsertSortedByKey({11, -1.0f}, exists);
    EXPECT_EQ(sorted[0]._value, 11u);
}

TEST(TypedContainersTest, KeyedAndInnerArrays)
{
    ARRAY<KEYED_ARRAY> keyed;
    for (u32 k = 0; k < 4; ++k)
    {
        KEYED_ARRAY entry;
        entry._key = k;
        for (u64 v = 0; v <= k; ++v)
            entry._values.PushBack(v * 10);
        keyed.PushBack(entry);
    }
    ARRAY<KEYED_ARRAY> copy(keyed);
    ASSERT_EQ(copy.GetCount(), 4u);
    EXPECT_NE(copy[3]._values.GetData(), keyed[3]._values.GetData());
    EXPECT_EQ(copy[3]._values.GetCount(), 4u);
    // The last entry moves into the gap with its inner array.
    EXPECT_EQ(copy.EraseUnorderedAt(1), 1u);
    EXPECT_EQ(copy[1]._key, 3u);
    EXPECT_EQ(copy[1]._values[3], 30u);

    // Inner arrays on foreign storage are left alone when the outer array goes.
    alignas(16) u32 stack[2] = {1, 2};
    ARRAY<ARRAY<u32>> nested;
    nested.PushBack(ARRAY<u32>());
    nested[0].AttachForeign(stack, 2, 2);
    nested.PushBack(ARRAY<u32>());
    nested[1].PushBack(5);
    nested.Resize(5);
    EXPECT_EQ(nested[4].GetCount(), 0u);
    EXPECT_FALSE(nested[0].OwnsStorage());
    DestroyOwnedBlockArray(nested);
    EXPECT_EQ(nested.GetData(), nullptr);
    EXPECT_EQ(stack[1], 2u);
}

TEST(TypedContainersTest, KeyedArrayHashMap)
{
    KEYED_ARRAY_HASH_MAP map;
    ARRAY<u64> values;
    values.PushBack(1);
    values.PushBack(2);
    for (u32 key = 0; key < 40; ++key)
    {
        const auto it = map.Insert(key, values);
        u32 k = key;
        EXPECT_EQ(it._bucket, XxHash32(&k, 4) & 15);
        EXPECT_EQ(it->_key, key);
        EXPECT_NE(it->_values.GetData(), values.GetData());
    }
    EXPECT_EQ(map.GetCount(), 40u);
    const auto found = map.Find(17);
    ASSERT_FALSE(found.IsEnd());
    EXPECT_EQ(found->_values.GetCount(), 2u);
    EXPECT_TRUE(map.Find(99).IsEnd());
    map.Clear();
    EXPECT_EQ(map.GetCount(), 0u);
}

TEST(TypedContainersTest, FixedArraySet)
{
    FIXED_ARRAY_SET<KEYED_ARRAY, 16> set;
    set.Resize();
    EXPECT_EQ(set.GetCount(), 16u);
    set[3].PushBack(KEYED_ARRAY{7, {}});
    set[3][0]._values.PushBack(1);
    set.Clear();
    EXPECT_EQ(set.GetCount(), 0u);
    EXPECT_EQ(set[3].GetData(), nullptr);
    set.Resize();
    EXPECT_EQ(set[3].GetCount(), 0u);
}

TEST(TypedContainersTest, SortedRecordListMerges)
{
    struct RECORD
    {
        u8 _payload[64];
        double _key;
        u8 _tail[24];
    };
    static_assert(sizeof(RECORD) == 96);
    SORTED_RECORD_LIST<RECORD> list;
    bool equal = true;
    RECORD r{};
    for (double key : {3.0, 1.0, 2.0})
    {
        r._key = key;
        list.InsertSorted(r, equal);
        EXPECT_FALSE(equal);
    }
    LIST<RECORD> chain;
    r._key = 2.5;
    chain.PushBack(r);
    EXPECT_FALSE(list.Merge(chain));
    r._key = 1.0;
    chain.PushBack(r);
    EXPECT_TRUE(list.Merge(chain));
    std::vector<double> keys;
    for (const RECORD& record : list)
        keys.push_back(record._key);
    EXPECT_EQ(keys, (std::vector<double>{1.0, 1.0, 2.0, 2.5, 2.5, 3.0}));
}

TEST(TypedContainersTest, ElementDestructors)
{
    STRING text("to release");
    DestroyString(text);
    EXPECT_EQ(text.GetLength(), 0);
    void* slot = &text;
    ResetPointer(&slot);
    EXPECT_EQ(slot, nullptr);
    i32 value = 5;
    struct HOLDER
    {
        i32* _target;
    } holder{&value};
    ClearPointedInt(&holder);
    EXPECT_EQ(value, 0);
    FreeMemBlock(MEM::AllocateAligned(16, 32));
    void* block = MEM::Allocate(32);
    FreeMemPointer(&block);
    EXPECT_EQ(block, nullptr);
    KEY_VALUE_LIST list;
    EXPECT_TRUE(list.FindOrInsert(1, 2)._inserted);
    EXPECT_FALSE(list.FindOrInsert(1, 3)._inserted);
    EXPECT_EQ(*list.FindValue(1), 2u);
}

// Several threads append through the spin flag.
TEST(TypedContainersTest, LockedPointerArrayStress)
{
    LOCKED_POINTER_ARRAY<int> array;
    std::vector<int> targets(4 * 5000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 5000; ++i)
                    array.PushBack(&targets[t * 5000 + i]);
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_EQ(array.GetCount(), 20000u);
    std::vector<bool> seen(targets.size(), false);
    for (int* p : array.GetArray())
        seen[p - targets.data()] = true;
    for (bool s : seen)
        EXPECT_TRUE(s);
}
} // namespace
} // namespace KMT
