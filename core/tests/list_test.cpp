// Tests of LIST, the linked maps, INTRUSIVE_LIST, NODE_POOL, SLOT_POOL and SLOT_POOL_SET.
#include "core/linked_map.h"
#include "core/list.h"
#include "core/object_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
template <typename T> std::vector<T> Values(const LIST<T>& list)
{
    std::vector<T> out;
    for (const T& v : list)
        out.push_back(v);
    return out;
}

TEST(ListTest, IteratorsOfNullAndEmptyLists)
{
    const auto begin = LIST<i32>::Begin(nullptr);
    EXPECT_EQ(begin._node, nullptr);
    EXPECT_EQ(begin._list, nullptr);
    EXPECT_EQ(begin._owner, nullptr);
    INT_LIST list;
    EXPECT_TRUE(list.Begin() == list.End());
    EXPECT_TRUE(list.Find(3).IsEnd());
    EXPECT_EQ(list.End()._list, &list);
}

TEST(ListTest, PushInsertFindErase)
{
    INT_LIST list;
    list.PushBack(1);
    list.PushBack(3);
    list.InsertAt(list.Find(3), 2);
    list.InsertAt(list.End(), 4);
    list.InsertAt(list.Begin(), 0);
    EXPECT_EQ(Values(list), (std::vector<i32>{0, 1, 2, 3, 4}));
    EXPECT_EQ(list.GetCount(), 5);
    EXPECT_EQ(*list.Last(), 4);
    auto it = list.Find(2);
    ASSERT_FALSE(it.IsEnd());
    it = list.Erase(it);
    EXPECT_EQ(*it, 3);
    EXPECT_TRUE(list.Remove(0));
    EXPECT_FALSE(list.Remove(0));
    EXPECT_TRUE(list.Remove(4));
    EXPECT_EQ(Values(list), (std::vector<i32>{1, 3}));
    EXPECT_EQ(*list.Last(), 3);
    auto back = list.End();
    --back;
    EXPECT_EQ(*back, 3);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetFirst(), nullptr);
    EXPECT_EQ(list.GetLastNode(), nullptr);
    list.InsertAt(list.End(), 7);
    EXPECT_EQ(Values(list), (std::vector<i32>{7}));
}

TEST(ListTest, RecordsOfThreeFields)
{
    struct RECORD
    {
        u32 _a, _b, _c;
    };
    LIST<RECORD> list;
    list.InsertAt(list.End(), {1, 2, 3});
    list.InsertAt(list.Begin(), {4, 5, 6});
    EXPECT_EQ(list.GetFirst()->_value._a, 4u);
    EXPECT_FALSE(list.Find({1, 2, 3}).IsEnd());
    EXPECT_TRUE(list.Find({1, 2, 4}).IsEnd());
}

TEST(ListTest, SpliceMovesEveryNodeToTheTail)
{
    struct CASE
    {
        const char* _name;
        std::vector<i32> _target;
        std::vector<i32> _source;
    };
    const CASE cases[] = {
        {"both empty", {}, {}},           {"into empty", {}, {1, 2}}, {"from empty", {1, 2}, {}},
        {"both full", {1, 2}, {3, 4, 5}}, {"one each", {1}, {2}},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c._name);
        INT_LIST target;
        INT_LIST source;
        for (i32 v : c._target)
            target.PushBack(v);
        for (i32 v : c._source)
            source.PushBack(v);
        const LIST<i32>::NODE* moved = source.GetFirst();
        target.Splice(source);
        // The nodes themselves move: nothing is copied.
        if (moved != nullptr)
        {
            EXPECT_EQ(target.GetLastNode()->_value, c._source.back());
            const LIST<i32>::NODE* node = target.GetFirst();
            while (node != nullptr && node != moved)
                node = node->_next;
            EXPECT_EQ(node, moved);
        }
        std::vector<i32> expected = c._target;
        expected.insert(expected.end(), c._source.begin(), c._source.end());
        EXPECT_EQ(Values(target), expected);
        EXPECT_EQ(target.GetCount(), static_cast<i32>(expected.size()));
        EXPECT_TRUE(source.IsEmpty());
        EXPECT_EQ(source.GetFirst(), nullptr);
        EXPECT_EQ(source.GetLastNode(), nullptr);
        // The links hold backwards too, and both lists stay usable.
        std::vector<i32> backwards;
        for (auto it = target.Last(); !it.IsEnd(); --it)
        {
            backwards.insert(backwards.begin(), *it);
            if (it._node == target.GetFirst())
                break;
        }
        EXPECT_EQ(backwards, expected);
        source.PushBack(9);
        target.PushBack(8);
        EXPECT_EQ(Values(source), (std::vector<i32>{9}));
        EXPECT_EQ(*target.Last(), 8);
    }
    INT_LIST self;
    self.PushBack(1);
    self.Splice(self);
    EXPECT_EQ(Values(self), (std::vector<i32>{1}));
}

TEST(LinkedMapTest, IntMapInsertIsUnique)
{
    INT_MAP map;
    auto first = map.Insert(5, 50);
    EXPECT_TRUE(first._inserted);
    auto again = map.Insert(5, 51);
    EXPECT_FALSE(again._inserted);
    EXPECT_TRUE(again._iterator.IsEnd());
    EXPECT_EQ(map.GetCount(), 1);
    auto found = map.FindOrInsert(5, 52);
    EXPECT_FALSE(found._inserted);
    EXPECT_EQ(found._iterator->_value, 50);
    auto added = map.FindOrInsert(6, 60);
    EXPECT_TRUE(added._inserted);
    EXPECT_EQ(*map.FindValue(6), 60);
    EXPECT_EQ(map.FindValue(7), nullptr);
}

TEST(LinkedMapTest, StringKeysCompareByLengthAndBytes)
{
    STRING_INT_MAP map;
    EXPECT_TRUE(map.Insert(STRING("Alpha"), 1)._inserted);
    EXPECT_TRUE(map.Insert(STRING("alpha"), 2)._inserted);
    EXPECT_TRUE(map.Insert(STRING("Alph"), 3)._inserted);
    const auto result = map.Insert(STRING("Alpha"), 9);
    EXPECT_FALSE(result._inserted);
    EXPECT_TRUE(result._iterator.IsEnd());
    EXPECT_EQ(map.GetCount(), 3);
    EXPECT_EQ(*map.FindValue(STRING("alpha")), 2);

    STRING_LIST names;
    names.PushBack(STRING("one"));
    names.PushBack(STRING("two"));
    EXPECT_FALSE(names.Find(STRING("two")).IsEnd());
    EXPECT_TRUE(names.Find(STRING("tw")).IsEnd());
    LIST<STRING> keys = names.CollectKeys();
    ASSERT_EQ(keys.GetCount(), 2);
    EXPECT_TRUE(keys.GetFirst()->_value == STRING("one"));
}

TEST(LinkedMapTest, StringArrayMapCopiesTheArray)
{
    STRING_ARRAY_MAP<u8> map;
    ARRAY<u8> bytes;
    for (u8 b : {1, 2, 3})
        bytes.PushBack(b);
    auto result = map.Insert(STRING("key"), bytes);
    ASSERT_TRUE(result._inserted);
    ARRAY<u8>& stored = result._iterator->_value;
    EXPECT_EQ(stored.GetCount(), 3u);
    EXPECT_NE(stored.GetData(), bytes.GetData());
    EXPECT_TRUE(stored.OwnsStorage());
    map.Clear();
    EXPECT_EQ(map.GetCount(), 0);
}

class ELEMENT : public INTRUSIVE_LINK
{
public:
    explicit ELEMENT(int id, int* deleted = nullptr) : _id(id), _deleted(deleted) {}
    ~ELEMENT() override
    {
        if (_deleted)
            ++*_deleted;
    }
    int _id;
    int* _deleted;
};

TEST(IntrusiveListTest, PushUnlinkDelete)
{
    int deleted = 0;
    INTRUSIVE_LIST<ELEMENT> list;
    EXPECT_EQ(list.PushFront(new ELEMENT(1, &deleted)), nullptr);
    ELEMENT* two = new ELEMENT(2, &deleted);
    EXPECT_EQ(list.PushFront(two)->_id, 1);
    ELEMENT* three = new ELEMENT(3, &deleted);
    list.PushBack(three);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.Unlink(two), two);
    EXPECT_EQ(two->_previous, nullptr);
    EXPECT_EQ(two->_next, nullptr);
    EXPECT_EQ(list.GetHead()->_id, 1);
    list.RemoveAndDelete(three);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(list.GetTail()->_id, 1);
    list.PushFront(two);
    list.DeleteAll();
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetHead(), nullptr);

    ELEMENT a(1), b(2);
    list.PushBack(&a);
    list.PushBack(&b);
    list.UnlinkAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(a._next, nullptr);
}

std::vector<int> Ids(const INTRUSIVE_LIST<ELEMENT>& list)
{
    std::vector<int> ids;
    for (ELEMENT* e = list.GetHead(); e != nullptr; e = INTRUSIVE_LIST<ELEMENT>::Next(e))
        ids.push_back(e->_id);
    std::vector<int> backwards;
    for (ELEMENT* e = list.GetTail(); e != nullptr; e = INTRUSIVE_LIST<ELEMENT>::Previous(e))
        backwards.insert(backwards.begin(), e->_id);
    EXPECT_EQ(ids, backwards);
    EXPECT_EQ(list.GetCount(), static_cast<i32>(ids.size()));
    return ids;
}

TEST(IntrusiveListTest, InsertAfterAndBefore)
{
    ELEMENT a(1), b(2), c(3), d(4), e(5), f(6);
    INTRUSIVE_LIST<ELEMENT> list;
    EXPECT_FALSE(list.IsLinked(&a));
    list.InsertAfter(nullptr, &b); // empty list: head and tail
    EXPECT_EQ(Ids(list), (std::vector<int>{2}));
    EXPECT_TRUE(list.IsLinked(&b));
    list.InsertAfter(&b, &d);      // after the tail
    list.InsertAfter(nullptr, &a); // null anchor: the head
    list.InsertAfter(&b, &c);      // in the middle
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(list.GetTail(), &d);
    list.InsertBefore(nullptr, &f); // null: the tail
    list.InsertBefore(&f, &e);
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    list.Unlink(&a);
    EXPECT_FALSE(list.IsLinked(&a));
    list.InsertBefore(list.GetHead(), &a); // before the head
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(list.IsLinked(&a));
    list.Unlink(&f);
    list.Unlink(&c);
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 4, 5}));
    list.UnlinkAll();
    EXPECT_EQ(Ids(list), (std::vector<int>{}));
}

TEST(IntrusiveListTest, UnlinkMovesAWalkCursorOn)
{
    struct CASE
    {
        const char* _name;
        int _removed;     // index into the four elements
        int _cursor;      // index, or -1 for a null cursor
        int _cursorAfter; // index, or -1 for null
    };
    const CASE cases[] = {
        {"cursor on the removed one", 1, 1, 2},
        {"cursor on the last, removed", 3, 3, -1},
        {"cursor elsewhere", 0, 2, 2},
        {"null cursor", 2, -1, -1},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c._name);
        ELEMENT elements[4] = {ELEMENT(0), ELEMENT(1), ELEMENT(2), ELEMENT(3)};
        INTRUSIVE_LIST<ELEMENT> list;
        for (ELEMENT& e : elements)
            list.PushBack(&e);
        ELEMENT* cursor = c._cursor >= 0 ? &elements[c._cursor] : nullptr;
        EXPECT_TRUE(list.Contains(&elements[c._removed]));
        EXPECT_EQ(list.Unlink(&elements[c._removed], cursor), &elements[c._removed]);
        EXPECT_EQ(cursor, c._cursorAfter >= 0 ? &elements[c._cursorAfter] : nullptr);
        EXPECT_FALSE(list.Contains(&elements[c._removed]));
        EXPECT_EQ(list.GetCount(), 3);
        list.UnlinkAll();
    }
    INTRUSIVE_LIST<ELEMENT> empty;
    ELEMENT lone(7);
    EXPECT_FALSE(empty.Contains(&lone));
}

// Pools live for the process, as the engine's do; each test run takes a fresh one.
NODE_POOL& FreshPool(u32 nodeSize)
{
    // A plain static table keeps the pools reachable until the leak check at exit.
    static NODE_POOL* s_pools[256];
    static u32 s_count = 0;
    NODE_POOL*& pool = s_pools[s_count++ % 256];
    pool = new NODE_POOL(nodeSize);
    return *pool;
}

TEST(NodePoolTest, SixtyFifthPopTakesASecondBlock)
{
    NODE_POOL& pool56 = FreshPool(56);
    std::set<void*> nodes;
    for (int i = 0; i < 64; ++i)
    {
        void* node = pool56.Pop();
        EXPECT_TRUE(nodes.insert(node).second);
        std::memset(node, 0xAB, 56);
    }
    EXPECT_EQ(pool56.GetBlockCount(), 1u);
    void* extra = pool56.Pop();
    EXPECT_EQ(pool56.GetBlockCount(), 2u);
    EXPECT_EQ(nodes.count(extra), 0u);
    // Pushed nodes come back last in, first out.
    pool56.Push(extra);
    EXPECT_EQ(pool56.Pop(), extra);
    for (void* node : nodes)
        pool56.Push(node);
    pool56.Push(extra);
}

TEST(NodePoolTest, ThreadsPopAndPushWithoutSharingANode)
{
    NODE_POOL& stressPool = FreshPool(104);
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 2000;
    std::atomic<int> faults{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                std::vector<u64*> held;
                for (int round = 0; round < ROUNDS; ++round)
                {
                    for (int i = 0; i < 5; ++i)
                    {
                        u64* node = static_cast<u64*>(stressPool.Pop());
                        for (int w = 0; w < 13; ++w)
                            node[w] = static_cast<u64>(t);
                        held.push_back(node);
                    }
                    for (u64* node : held)
                    {
                        for (int w = 0; w < 13; ++w)
                        {
                            if (node[w] != static_cast<u64>(t))
                                faults.fetch_add(1);
                        }
                        stressPool.Push(node);
                    }
                    held.clear();
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(faults.load(), 0);
}

struct SLOT_ELEMENT
{
    u64 _words[22] = {};
};

TEST(SlotPoolTest, AllocateUntilFullThenFree)
{
    SLOT_POOL<SLOT_ELEMENT, 32> pool;
    std::vector<void*> slots;
    u8 previousFlag = 2;
    for (int i = 0; i < 32; ++i)
    {
        void* slot = nullptr;
        SLOT_SIDE_RECORD* side = nullptr;
        ASSERT_TRUE(pool.Allocate(&slot, &side));
        EXPECT_EQ(side->_weight, -1.0f);
        EXPECT_EQ(side->_marker, 0xFFFF);
        EXPECT_NE(side->_flag, previousFlag);
        previousFlag = side->_flag;
        EXPECT_EQ(static_cast<SLOT_ELEMENT*>(slot)->_words[0], 0u);
        slots.push_back(slot);
    }
    // Slots are handed out in block order at first.
    EXPECT_EQ(slots[1], static_cast<u8*>(slots[0]) + 176);
    void* none = nullptr;
    EXPECT_FALSE(pool.Allocate(&none, nullptr));
    EXPECT_EQ(pool.GetUsedCount(), 32u);

    bool empty = true;
    SLOT_POOL<SLOT_ELEMENT, 32> other;
    void* foreign = nullptr;
    ASSERT_TRUE(other.Allocate(&foreign, nullptr));
    EXPECT_FALSE(pool.Free(foreign, empty));
    EXPECT_FALSE(pool.Free(static_cast<u8*>(slots[3]) + 8, empty));
    EXPECT_EQ(pool.GetUsedCount(), 32u);

    // Freed slots come back last in, first out; a slot freed twice is refused.
    ASSERT_TRUE(pool.Free(slots[5], empty));
    EXPECT_FALSE(empty);
    EXPECT_FALSE(pool.Free(slots[5], empty));
    ASSERT_TRUE(pool.Free(slots[9], empty));
    void* again = nullptr;
    ASSERT_TRUE(pool.Allocate(&again, nullptr));
    EXPECT_EQ(again, slots[9]);
    ASSERT_TRUE(pool.Allocate(&again, nullptr));
    EXPECT_EQ(again, slots[5]);

    // The index list holds exactly the slots in use.
    std::set<u16> used(pool.GetIndexList(), pool.GetIndexList() + pool.GetUsedCount());
    EXPECT_EQ(used.size(), 32u);
    for (void* slot : slots)
        ASSERT_TRUE(pool.Free(slot, empty));
    EXPECT_TRUE(empty);
    EXPECT_EQ(pool.GetUsedCount(), 0u);
}

TEST(SlotPoolTest, FreeingTheOnlySlotReportsEmpty)
{
    SLOT_POOL<SLOT_ELEMENT, 32> pool;
    void* slot = nullptr;
    ASSERT_TRUE(pool.Allocate(&slot, nullptr));
    bool empty = false;
    EXPECT_TRUE(pool.Free(slot, empty));
    EXPECT_TRUE(empty);
}

TEST(SlotPoolTest, SetCreatesASecondPoolForAFullKey)
{
    SLOT_POOL_SET<SLOT_ELEMENT, 32> set;
    std::vector<void*> slots;
    for (int i = 0; i < 33; ++i)
        slots.push_back(set.Allocate(7, nullptr));
    EXPECT_EQ(set.GetPoolCount(), 2u);
    EXPECT_EQ(set.GetHandedOutCount(), 33);
    set.Allocate(8, nullptr);
    EXPECT_EQ(set.GetPoolCount(), 3u);
    EXPECT_FALSE(set.Free(8, slots[0]));
    EXPECT_TRUE(set.Free(7, slots[0]));
    EXPECT_EQ(set.Allocate(7, nullptr), slots[0]);
}

TEST(SlotPoolTest, SetUnderThreads)
{
    SLOT_POOL_SET<SLOT_ELEMENT, 32> set;
    std::vector<std::thread> threads;
    std::atomic<int> faults{0};
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 200; ++round)
                {
                    std::vector<SLOT_ELEMENT*> held;
                    for (int i = 0; i < 20; ++i)
                    {
                        auto* e = static_cast<SLOT_ELEMENT*>(set.Allocate(static_cast<u64>(t % 2), nullptr));
                        e->_words[1] = static_cast<u64>(t);
                        held.push_back(e);
                    }
                    for (SLOT_ELEMENT* e : held)
                    {
                        if (e->_words[1] != static_cast<u64>(t))
                            faults.fetch_add(1);
                        if (!set.Free(static_cast<u64>(t % 2), e))
                            faults.fetch_add(1);
                    }
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(set.GetHandedOutCount(), 0);
}
} // namespace
} // namespace KMT
