// Tests of the per-thread cache table: slot numbers, rows, destruction of cached objects,
// collection across threads, the full table, and concurrent attach/lookup/detach.
#include "core/thread_cache_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
struct COUNTED
{
    static inline std::atomic<int> s_destroyed{0};
    int _value = 0;
    ~COUNTED() { s_destroyed.fetch_add(1); }
};

// The lookup of GetThreadCacheEntry, over a private table and row.
COUNTED* Lookup(THREAD_CACHE_TABLE& table, i32& row, u32 slot)
{
    if (!table.AttachRow(row))
        return nullptr;
    if (THREAD_CACHE_ENTRY* entry = table.GetEntry(row, slot))
        return static_cast<THREAD_CACHE_HOLDER<COUNTED>*>(entry)->GetPayload();
    COUNTED* payload = new COUNTED();
    table.SetEntry(row, slot, new THREAD_CACHE_HOLDER<COUNTED>(payload));
    return payload;
}

class ThreadCacheTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _table = std::make_unique<THREAD_CACHE_TABLE>();
        COUNTED::s_destroyed = 0;
    }
    // Runs a body on a new thread with its own row, detaching at its end when asked.
    template <typename BODY> void OnThread(BODY body, bool detach)
    {
        std::thread(
            [&]
            {
                i32 row = THREAD_CACHE_TABLE::NO_ROW;
                body(row);
                if (detach)
                    _table->DetachRow(row);
            })
            .join();
    }

    std::unique_ptr<THREAD_CACHE_TABLE> _table;
};

TEST_F(ThreadCacheTableTest, ClaimsTheLowestFreeSlotNumber)
{
    u32 a = 99, b = 99, c = 99;
    EXPECT_EQ(_table->ClaimSlot(&a), &a);
    EXPECT_EQ(a, 0u);
    _table->ClaimSlot(&b);
    EXPECT_EQ(b, 1u);
    _table->ReleaseSlot(&a);
    _table->ClaimSlot(&c);
    EXPECT_EQ(c, 0u);
}

TEST_F(ThreadCacheTableTest, ThreadsGetTheLowestFreeRows)
{
    i32 mainRow = THREAD_CACHE_TABLE::NO_ROW;
    ASSERT_TRUE(_table->AttachRow(mainRow));
    EXPECT_EQ(mainRow, 0);
    EXPECT_TRUE(_table->AttachRow(mainRow)); // already attached: unchanged
    EXPECT_EQ(mainRow, 0);
    i32 seen = -1;
    OnThread(
        [&](i32& row)
        {
            _table->AttachRow(row);
            seen = row;
        },
        true);
    EXPECT_EQ(seen, 1);
    EXPECT_FALSE(_table->IsRowInUse(1));
    // The row freed by the ended thread goes to the next thread that attaches.
    OnThread(
        [&](i32& row)
        {
            _table->AttachRow(row);
            seen = row;
        },
        false);
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(_table->IsRowInUse(1));
}

TEST_F(ThreadCacheTableTest, ReleasingASlotDestroysEveryThreadsObjectOnce)
{
    u32 slot = 0;
    _table->ClaimSlot(&slot);
    i32 mainRow = THREAD_CACHE_TABLE::NO_ROW;
    COUNTED* mine = Lookup(*_table, mainRow, slot);
    EXPECT_EQ(Lookup(*_table, mainRow, slot), mine);
    for (int t = 0; t < 2; ++t)
        OnThread([&](i32& row) { EXPECT_NE(Lookup(*_table, row, slot), mine); }, false);
    _table->ReleaseSlot(&slot);
    EXPECT_EQ(COUNTED::s_destroyed.load(), 3);
    // A reclaimed number starts empty: the lookup creates a new object.
    u32 again = 0;
    _table->ClaimSlot(&again);
    EXPECT_EQ(again, slot);
    EXPECT_EQ(_table->GetEntry(mainRow, again), nullptr);
    EXPECT_NE(Lookup(*_table, mainRow, again), nullptr);
    _table->ReleaseSlot(&again);
    EXPECT_EQ(COUNTED::s_destroyed.load(), 4);
}

TEST_F(ThreadCacheTableTest, ReleasingAnUnusedSlotFreesTheNumber)
{
    u32 slot = 0, next = 0;
    _table->ClaimSlot(&slot);
    _table->ReleaseSlot(&slot);
    EXPECT_FALSE(_table->IsSlotInUse(slot));
    _table->ClaimSlot(&next);
    EXPECT_EQ(next, slot);
    EXPECT_EQ(COUNTED::s_destroyed.load(), 0);
}

TEST_F(ThreadCacheTableTest, DetachingDestroysTheRowsObjectsOfAllSlots)
{
    u32 first = 0, second = 0;
    _table->ClaimSlot(&first);
    _table->ClaimSlot(&second);
    OnThread(
        [&](i32& row)
        {
            Lookup(*_table, row, first);
            Lookup(*_table, row, second);
        },
        true);
    EXPECT_EQ(COUNTED::s_destroyed.load(), 2);
    for (u32 s : {first, second})
        EXPECT_EQ(_table->GetEntry(0, s), nullptr);
}

TEST_F(ThreadCacheTableTest, CollectAppendsHoldersInRowOrder)
{
    u32 slot = 0;
    _table->ClaimSlot(&slot);
    ARRAY<THREAD_CACHE_ENTRY*> entries;
    _table->Collect(slot, entries);
    EXPECT_EQ(entries.GetCount(), 0u);

    std::vector<THREAD_CACHE_ENTRY*> holders;
    for (int t = 0; t < 3; ++t)
        OnThread(
            [&](i32& row)
            {
                Lookup(*_table, row, slot);
                holders.push_back(_table->GetEntry(row, slot));
            },
            false);
    _table->Collect(slot, entries);
    ASSERT_EQ(entries.GetCount(), 3u);
    EXPECT_GE(entries.GetCapacity(), THREAD_CACHE_TABLE::ROW_COUNT);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(entries[i], holders[i]);
    _table->ReleaseSlot(&slot);
}

TEST_F(ThreadCacheTableTest, AFullTableRefusesRatherThanOverflows)
{
    std::vector<u32> cells(THREAD_CACHE_TABLE::SLOT_COUNT);
    for (u32 i = 0; i < THREAD_CACHE_TABLE::SLOT_COUNT; ++i)
    {
        _table->ClaimSlot(&cells[i]);
        ASSERT_EQ(cells[i], i);
    }
    u32 extra = 0;
    _table->ClaimSlot(&extra);
    EXPECT_EQ(extra, THREAD_CACHE_TABLE::INVALID_SLOT);
    _table->ReleaseSlot(&extra); // harmless

    std::vector<i32> rows(THREAD_CACHE_TABLE::ROW_COUNT, THREAD_CACHE_TABLE::NO_ROW);
    for (i32& row : rows)
        ASSERT_TRUE(_table->AttachRow(row));
    i32 oneTooMany = THREAD_CACHE_TABLE::NO_ROW;
    EXPECT_FALSE(_table->AttachRow(oneTooMany));
    EXPECT_EQ(oneTooMany, THREAD_CACHE_TABLE::NO_ROW);
    _table->DetachRow(rows[17]);
    EXPECT_TRUE(_table->AttachRow(oneTooMany));
    EXPECT_EQ(oneTooMany, 17);
}

// The program-wide table behind MEM, through the calling thread's own row.
TEST(ThreadCacheGlobalTest, LookupsAreCreatedOncePerThread)
{
    u32* cell = static_cast<u32*>(MEM::Allocate(sizeof(u32)));
    ClaimThreadCacheSlot(cell);
    ASSERT_LT(*cell, THREAD_CACHE_TABLE::SLOT_COUNT);
    COUNTED::s_destroyed = 0;
    COUNTED* mine = GetThreadCacheEntry<COUNTED>(*cell);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(GetThreadCacheEntry<COUNTED>(*cell), mine);
    EXPECT_NE(AttachThreadCacheRow(), THREAD_CACHE_TABLE::NO_ROW);
    std::thread(
        [&]
        {
            COUNTED* theirs = GetThreadCacheEntry<COUNTED>(*cell);
            EXPECT_NE(theirs, mine);
            DetachThreadCacheRow();
            EXPECT_EQ(t_threadCacheRow, THREAD_CACHE_TABLE::NO_ROW);
        })
        .join();
    EXPECT_EQ(COUNTED::s_destroyed.load(), 1);
    ARRAY<THREAD_CACHE_ENTRY*> entries;
    CollectThreadCacheEntries(*cell, entries);
    EXPECT_EQ(entries.GetCount(), 1u);
    ReleaseThreadCacheSlot(cell);
    EXPECT_EQ(COUNTED::s_destroyed.load(), 2);
    EXPECT_EQ(GetThreadCacheEntry<COUNTED>(THREAD_CACHE_TABLE::INVALID_SLOT), nullptr);
    MEM::Free(cell);
}

TEST_F(ThreadCacheTableTest, ConcurrentAttachLookupAndDetach)
{
    constexpr int THREADS = 16;
    constexpr int ROUNDS = 200;
    std::vector<u32> slots(4);
    for (u32& slot : slots)
        _table->ClaimSlot(&slot);
    std::atomic<int> created{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
    {
        threads.emplace_back(
            [&]
            {
                for (int round = 0; round < ROUNDS; ++round)
                {
                    i32 row = THREAD_CACHE_TABLE::NO_ROW;
                    ASSERT_TRUE(_table->AttachRow(row));
                    for (u32 slot : slots)
                    {
                        COUNTED* object = Lookup(*_table, row, slot);
                        if (object->_value == 0)
                            created.fetch_add(1);
                        ++object->_value;
                        EXPECT_EQ(Lookup(*_table, row, slot), object);
                    }
                    _table->DetachRow(row);
                }
            });
    }
    // Meanwhile other numbers are claimed and released.
    std::thread claimer(
        [&]
        {
            while (!stop.load())
            {
                u32 cell = 0;
                _table->ClaimSlot(&cell);
                _table->ReleaseSlot(&cell);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    stop = true;
    claimer.join();
    EXPECT_EQ(created.load(), THREADS * ROUNDS * 4);
    EXPECT_EQ(COUNTED::s_destroyed.load(), THREADS * ROUNDS * 4);
    for (u32 r = 0; r < THREAD_CACHE_TABLE::ROW_COUNT; ++r)
        EXPECT_FALSE(_table->IsRowInUse(r));
}
} // namespace
} // namespace KMT
