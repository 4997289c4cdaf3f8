// Tests of the small pool on a private heap: pages of a class, the fullest-first order, release of
// wholly free pages (decommitted, or kept committed while the bound allows) and batches.
#include "core/mem_large_heap.h"
#include "core/mem_small_pool.h"
#include "core/tests/mem_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace KMT
{
namespace
{
u64 Address(const void* p)
{
    return reinterpret_cast<u64>(p);
}

std::map<u64, std::vector<void*>> GroupByPage(const std::vector<void*>& blocks)
{
    std::map<u64, std::vector<void*>> perPage;
    for (void* p : blocks)
        perPage[Address(MEM_SMALL_PAGE::FromSlot(p))].push_back(p);
    return perPage;
}

std::vector<void*> AllocateMany(MEM_SMALL_POOL& pool, u32 size, u32 count)
{
    std::vector<void*> blocks;
    for (u32 i = 0; i < count; ++i)
        blocks.push_back(pool.AllocateSize(size));
    return blocks;
}

TEST(MemSmallPoolTest, PagesHoldTheirClassSlotCount)
{
    PRIVATE_SMALL_POOL fixture(0);
    ASSERT_TRUE(fixture.IsReady());
    for (const u32 size : {16u, 48u, 1024u})
    {
        SCOPED_TRACE(size);
        const u32 slots = MEM_SMALL_POOL::SlotsPerPage(size);
        const std::vector<void*> blocks = AllocateMany(fixture.Pool(), size, 3 * slots);
        const auto perPage = GroupByPage(blocks);
        EXPECT_EQ(perPage.size(), 3u);
        for (const auto& [page, pageBlocks] : perPage)
        {
            EXPECT_EQ(pageBlocks.size(), slots);
            EXPECT_EQ(reinterpret_cast<MEM_SMALL_PAGE*>(page)->_freeCount, 0u);
            EXPECT_EQ(reinterpret_cast<MEM_SMALL_PAGE*>(page)->_slotSize, size);
        }
        for (void* p : blocks)
            fixture.Pool().Free(p);
        EXPECT_EQ(fixture.CountPages(), 0u);
    }
}

// Without retention the chunk is decommitted and returned; with it the chunk stays committed,
// and either way the next block of the class comes from a freshly formatted page.
TEST(MemSmallPoolTest, FreeingTheLastSlotReleasesThePage)
{
    const struct
    {
        u32 retainLimit;
        u16 releasedKind;
    } cases[] = {{0, MEM_CHUNK_FREE}, {MEM_RETAINED_CHUNK_LIMIT, MEM_CHUNK_RETAINED}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.retainLimit);
        PRIVATE_SMALL_POOL fixture(c.retainLimit);
        ASSERT_TRUE(fixture.IsReady());
        MEM_SMALL_POOL& pool = fixture.Pool();
        const u32 size = 1008;
        const u32 slots = MEM_SMALL_POOL::SlotsPerPage(size);
        const auto perPage = GroupByPage(AllocateMany(pool, size, 2 * slots + 5));
        const auto full = std::find_if(perPage.begin(), perPage.end(),
                                       [&](const auto& entry) { return entry.second.size() == slots; });
        ASSERT_NE(full, perPage.end());
        auto* page = reinterpret_cast<MEM_SMALL_PAGE*>(full->first);
        for (u32 i = 0; i + 1 < slots; ++i)
            pool.Free(full->second[i]);
        EXPECT_EQ(MEM_LARGE_HEAP::DescriptorOf(page)->_kind, MEM_CHUNK_SMALL_PAGE);
        EXPECT_EQ(page->_freeCount, slots - 1);
        pool.Free(full->second.back());
        EXPECT_EQ(MEM_LARGE_HEAP::DescriptorOf(page)->_kind, c.releasedKind);

        for (auto& [address, pageBlocks] : perPage)
        {
            if (address != full->first)
                for (void* p : pageBlocks)
                    pool.Free(p);
        }
        const u32 sizeClass = MEM_SMALL_POOL::ClassOf(size);
        ASSERT_EQ(pool.GetClassHead(sizeClass), nullptr);
        void* fresh = pool.AllocateSize(size);
        EXPECT_EQ(MEM_SMALL_PAGE::FromSlot(fresh)->_freeCount, slots - 1);
        pool.Free(fresh);
        EXPECT_LE(fixture.Heap().GetRetainedChunks(), c.retainLimit);
    }
}

// A retained chunk is formatted anew for whichever class asks next.
TEST(MemSmallPoolTest, RetainedPageServesAnotherClass)
{
    PRIVATE_SMALL_POOL fixture(MEM_RETAINED_CHUNK_LIMIT);
    ASSERT_TRUE(fixture.IsReady());
    MEM_SMALL_POOL& pool = fixture.Pool();
    void* a = pool.AllocateSize(64);
    MEM_SMALL_PAGE* page = MEM_SMALL_PAGE::FromSlot(a);
    pool.Free(a);
    EXPECT_EQ(MEM_LARGE_HEAP::DescriptorOf(page)->_kind, MEM_CHUNK_RETAINED);
    EXPECT_EQ(fixture.Heap().GetRetainedChunks(), 1u);
    void* b = pool.AllocateSize(512);
    EXPECT_EQ(MEM_SMALL_PAGE::FromSlot(b), page);
    EXPECT_EQ(page->_slotSize, 512u);
    EXPECT_EQ(page->_freeCount, MEM_SMALL_POOL::SlotsPerPage(512) - 1);
    EXPECT_EQ(fixture.Heap().GetRetainedChunks(), 0u);
    pool.Free(b);
}

TEST(MemSmallPoolTest, PagesWithFewerFreeSlotsComeFirst)
{
    PRIVATE_SMALL_POOL fixture(0);
    ASSERT_TRUE(fixture.IsReady());
    MEM_SMALL_POOL& pool = fixture.Pool();
    const u32 size = 992;
    const u32 slots = MEM_SMALL_POOL::SlotsPerPage(size);
    auto perPage = GroupByPage(AllocateMany(pool, size, 3 * slots));
    ASSERT_EQ(perPage.size(), 3u);
    // Free a few from the first page and many from the second: the list walks fullest first.
    auto it = perPage.begin();
    std::vector<void*>& a = it->second;
    std::vector<void*>& b = (++it)->second;
    for (int i = 0; i < 10; ++i)
        pool.Free(b[i]);
    for (int i = 0; i < 3; ++i)
        pool.Free(a[i]);
    u16 previousFree = 0;
    u32 listed = 0;
    for (MEM_SMALL_PAGE* page = pool.GetClassHead(MEM_SMALL_POOL::ClassOf(size)); page; page = page->_next)
    {
        EXPECT_GE(page->_freeCount, previousFree);
        previousFree = page->_freeCount;
        ++listed;
    }
    EXPECT_EQ(listed, 2u);
    a.erase(a.begin(), a.begin() + 3);
    b.erase(b.begin(), b.begin() + 10);
    for (auto& [address, pageBlocks] : perPage)
        for (void* p : pageBlocks)
            pool.Free(p);
    EXPECT_EQ(fixture.CountPages(), 0u);
}

struct BATCH_CASE
{
    u32 size;
    u32 count;
    u32 expected; // a batch never formats a second page for its tail
};

TEST(MemSmallPoolTest, BatchesComeChainedAndGoBackUnderOneLock)
{
    const BATCH_CASE cases[] = {{16, 1, 1}, {16, 32, 32}, {1024, 127, 127}, {1024, 200, 127}, {512, 0, 0}};
    for (const BATCH_CASE& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.size << " x " << c.count);
        PRIVATE_SMALL_POOL fixture(0);
        ASSERT_TRUE(fixture.IsReady());
        MEM_SMALL_POOL& pool = fixture.Pool();
        const u32 sizeClass = MEM_SMALL_POOL::ClassOf(c.size);
        void* chain = reinterpret_cast<void*>(1);
        EXPECT_EQ(pool.AllocateBatch(sizeClass, c.count, &chain), c.expected);
        std::set<void*> distinct;
        u32 length = 0;
        for (void* slot = chain; slot != nullptr; slot = *static_cast<void**>(slot), ++length)
        {
            ASSERT_LT(length, c.expected);
            EXPECT_EQ(MEM_SMALL_PAGE::FromSlot(slot)->_slotSize, c.size);
            distinct.insert(slot);
        }
        EXPECT_EQ(length, c.expected);
        EXPECT_EQ(distinct.size(), c.expected);
        if (c.expected == 0)
            continue;
        MEM_SMALL_PAGE* page = MEM_SMALL_PAGE::FromSlot(chain);
        EXPECT_EQ(page->_freeCount, MEM_SMALL_POOL::SlotsPerPage(c.size) - c.expected);
        pool.FreeBatch(sizeClass, chain);
        EXPECT_EQ(fixture.CountPages(), 0u);
        EXPECT_EQ(pool.GetClassHead(sizeClass), nullptr);
    }
}

// Slots of several pages in one batch: each goes back to its own page, and every page that
// becomes wholly free is released.
TEST(MemSmallPoolTest, FreeBatchSpansPages)
{
    PRIVATE_SMALL_POOL fixture(0);
    ASSERT_TRUE(fixture.IsReady());
    MEM_SMALL_POOL& pool = fixture.Pool();
    const u32 size = 1024;
    const u32 slots = MEM_SMALL_POOL::SlotsPerPage(size);
    std::vector<void*> blocks = AllocateMany(pool, size, 3 * slots);
    ASSERT_EQ(fixture.CountPages(), 3u);
    // Chain every other block, then the rest: the first batch empties no page.
    for (const u32 start : {0u, 1u})
    {
        void* chain = nullptr;
        for (u32 i = start; i < blocks.size(); i += 2)
        {
            *static_cast<void**>(blocks[i]) = chain;
            chain = blocks[i];
        }
        pool.FreeBatch(MEM_SMALL_POOL::ClassOf(size), chain);
        EXPECT_EQ(fixture.CountPages(), start == 0 ? 3u : 0u);
    }
}
} // namespace
} // namespace KMT
