// Tests of the per-thread slot cache: its bounds and batches on a private pool, the flush when a
// thread ends (MEM's own cache, pools on), and a many-thread run with cross-thread frees.
#include "core/mem_thread_cache.h"

#include "core/mem.h"
#include "core/mem_large_heap.h"
#include "core/mem_small_pool.h"
#include "core/tests/mem_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
TEST(MemThreadCacheTest, ClassLimitsFollowTheByteBound)
{
    const std::pair<u32, u32> cases[] = {{16, 64}, {128, 64}, {256, 32}, {512, 16}, {1008, 8}, {1024, 8}};
    for (const auto& [slotSize, limit] : cases)
    {
        SCOPED_TRACE(slotSize);
        EXPECT_EQ(MEM_THREAD_CACHE::LimitOf(MEM_SMALL_POOL::ClassOf(slotSize)), limit);
    }
}

TEST(MemThreadCacheTest, AMissTakesHalfAStackAndReusesFreedSlotsFirst)
{
    PRIVATE_SMALL_POOL fixture(0);
    ASSERT_TRUE(fixture.IsReady());
    MEM_THREAD_CACHE cache;
    const u32 size = 100;
    const u32 sizeClass = MEM_SMALL_POOL::ClassOf(size);
    const u32 limit = MEM_THREAD_CACHE::LimitOf(sizeClass);
    void* first = cache.Allocate(fixture.Pool(), size);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache.GetCount(sizeClass), limit / 2 - 1);
    MEM_SMALL_PAGE* page = MEM_SMALL_PAGE::FromSlot(first);
    EXPECT_EQ(page->_freeCount, MEM_SMALL_POOL::SlotsPerPage(112) - limit / 2);
    cache.Free(fixture.Pool(), first);
    EXPECT_EQ(cache.Allocate(fixture.Pool(), size), first); // last freed, first reused
    cache.Free(fixture.Pool(), first);
    cache.End();
    EXPECT_EQ(cache.GetCount(sizeClass), 0u);
    EXPECT_EQ(fixture.CountPages(), 0u);
}

TEST(MemThreadCacheTest, AFullStackGivesBackAllButHalf)
{
    PRIVATE_SMALL_POOL fixture(0);
    ASSERT_TRUE(fixture.IsReady());
    MEM_SMALL_POOL& pool = fixture.Pool();
    const u32 size = 1024;
    const u32 sizeClass = MEM_SMALL_POOL::ClassOf(size);
    const u32 limit = MEM_THREAD_CACHE::LimitOf(sizeClass);
    // Slots taken straight from the pool, so the cache starts empty.
    std::vector<void*> blocks;
    for (u32 i = 0; i < 3 * limit; ++i)
        blocks.push_back(pool.AllocateSize(size));
    MEM_THREAD_CACHE cache;
    for (u32 i = 0; i < limit; ++i)
        cache.Free(pool, blocks[i]);
    EXPECT_EQ(cache.GetCount(sizeClass), limit);
    cache.Free(pool, blocks[limit]);
    EXPECT_EQ(cache.GetCount(sizeClass), limit / 2);
    // The kept half is the most recently freed.
    EXPECT_EQ(cache.Allocate(pool, size), blocks[limit]);
    EXPECT_EQ(cache.Allocate(pool, size), blocks[limit - 1]);
    cache.Free(pool, blocks[limit - 1]);
    cache.Free(pool, blocks[limit]);
    for (u32 i = limit + 1; i < blocks.size(); ++i)
        cache.Free(pool, blocks[i]);
    EXPECT_LE(cache.GetCount(sizeClass), limit);
    cache.Flush();
    EXPECT_EQ(fixture.CountPages(), 0u);
}

TEST(MemThreadCacheTest, AnEndedCachePassesEveryRequestThrough)
{
    PRIVATE_SMALL_POOL fixture(0);
    ASSERT_TRUE(fixture.IsReady());
    MEM_SMALL_POOL& pool = fixture.Pool();
    MEM_THREAD_CACHE cache;
    cache.End();
    void* slot = cache.Allocate(pool, 48);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(cache.GetCount(MEM_SMALL_POOL::ClassOf(48)), 0u);
    EXPECT_EQ(MEM_SMALL_PAGE::FromSlot(slot)->_freeCount, MEM_SMALL_POOL::SlotsPerPage(48) - 1);
    cache.Free(pool, slot);
    EXPECT_EQ(cache.GetCount(MEM_SMALL_POOL::ClassOf(48)), 0u);
    EXPECT_EQ(fixture.CountPages(), 0u);
}

// ---- MEM's own cache: given back when its thread ends ----

#define SKIP_WITHOUT_POOLS()                                                                                 \
    if (!MEM::PoolsEnabled())                                                                                \
    GTEST_SKIP() << "MEM pools are off in this build"

// Every page that held one of the blocks has been released (no slot is left in a cache).
void ExpectPagesReleased(const std::vector<void*>& blocks)
{
    std::set<MEM_SMALL_PAGE*> pages;
    for (void* p : blocks)
        pages.insert(MEM_SMALL_PAGE::FromSlot(p));
    for (MEM_SMALL_PAGE* page : pages)
        EXPECT_NE(MEM_LARGE_HEAP::DescriptorOf(page)->_kind, MEM_CHUNK_SMALL_PAGE);
}

// 1008 bytes: a class this program rarely uses; the test's own thread gives back what it holds.
constexpr u32 UNUSED_CLASS_SIZE = 1008;

void FlushOwnCache()
{
    t_memThreadCache.Flush();
}

TEST(MemThreadCacheTest, ThreadEndGivesItsCachedSlotsBack)
{
    SKIP_WITHOUT_POOLS();
    FlushOwnCache();
    std::vector<void*> blocks;
    std::thread worker(
        [&]
        {
            for (u32 i = 0; i < 2 * MEM_SMALL_POOL::SlotsPerPage(UNUSED_CLASS_SIZE); ++i)
                blocks.push_back(MEM::Allocate(UNUSED_CLASS_SIZE));
            for (void* p : blocks)
                MEM::Free(p);
            // Some are still cached as the thread ends.
            EXPECT_GT(t_memThreadCache.GetCount(MEM_SMALL_POOL::ClassOf(UNUSED_CLASS_SIZE)), 0u);
        });
    worker.join();
    ExpectPagesReleased(blocks);
}

TEST(MemThreadCacheTest, SlotsFreedByAnotherThreadReturnWhenItEnds)
{
    SKIP_WITHOUT_POOLS();
    FlushOwnCache();
    std::vector<void*> blocks;
    std::thread producer(
        [&]
        {
            for (u32 i = 0; i < 300; ++i)
                blocks.push_back(MEM::Allocate(UNUSED_CLASS_SIZE));
        });
    producer.join();
    std::thread consumer(
        [&]
        {
            for (void* p : blocks)
                MEM::Free(p);
        });
    consumer.join();
    ExpectPagesReleased(blocks);
}

// ---- many threads on one pool, blocks freed by threads other than their allocator ----

TEST(MemThreadCacheStressTest, CachesOnManyThreadsGiveEverythingBack)
{
    PRIVATE_SMALL_POOL fixture(64);
    ASSERT_TRUE(fixture.IsReady());
    MEM_SMALL_POOL& pool = fixture.Pool();
    constexpr int THREADS = 8;
    constexpr int STEPS = 30000;
    std::mutex mailboxLock;
    std::vector<std::pair<u8*, u32>> mailbox;
    std::atomic<int> failures{0};

    auto mark = [](u32 size) { return static_cast<u8>(size * 31 + 7); };
    auto check = [&](u8* p, u32 size)
    {
        if (p[0] != mark(size) || p[size - 1] != mark(size))
            failures.fetch_add(1);
    };
    auto worker = [&](int seed)
    {
        MEM_THREAD_CACHE cache;
        std::mt19937 random(seed);
        std::vector<std::pair<u8*, u32>> own;
        for (int step = 0; step < STEPS; ++step)
        {
            const u32 choice = random() % 100;
            if (choice < 50 || own.empty())
            {
                // A few classes, so threads meet on the same class locks and pages.
                const u32 size = 16 * (1 + random() % 8) + (choice < 5 ? 880 : 0);
                u8* p = static_cast<u8*>(cache.Allocate(pool, size));
                if (p == nullptr)
                {
                    failures.fetch_add(1);
                    continue;
                }
                std::memset(p, mark(size), size);
                own.emplace_back(p, size);
            }
            else if (choice < 70)
            {
                std::lock_guard<std::mutex> guard(mailboxLock);
                mailbox.push_back(own.back());
                own.pop_back();
            }
            else if (choice < 90)
            {
                std::pair<u8*, u32> block{nullptr, 0};
                {
                    std::lock_guard<std::mutex> guard(mailboxLock);
                    if (!mailbox.empty())
                    {
                        block = mailbox.back();
                        mailbox.pop_back();
                    }
                }
                if (block.first != nullptr)
                {
                    check(block.first, block.second);
                    cache.Free(pool, block.first);
                }
            }
            else
            {
                auto [p, size] = own.back();
                own.pop_back();
                check(p, size);
                cache.Free(pool, p);
            }
        }
        for (auto [p, size] : own)
        {
            check(p, size);
            cache.Free(pool, p);
        }
        cache.End(); // what the thread's end does for MEM's own cache
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back(worker, 500 + t);
    for (std::thread& thread : threads)
        thread.join();
    for (auto [p, size] : mailbox)
    {
        check(p, size);
        pool.Free(p);
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(fixture.CountPages(), 0u);
    for (u32 c = 0; c < MEM_SMALL_CLASS_COUNT; ++c)
        EXPECT_EQ(pool.GetClassHead(c), nullptr) << c;
    EXPECT_LE(fixture.Heap().GetRetainedChunks(), 64u);
}

// With the pools off MEM never uses the threads' own caches: here they serve a private pool, and
// the threads end without a word, so only their ends give the cached slots back.
TEST(MemThreadCacheStressTest, ThreadEndsGiveBackSlotsFreedAcrossThreads)
{
    if (MEM::PoolsEnabled())
        GTEST_SKIP() << "the threads' caches serve MEM's own pool in this build";
    PRIVATE_SMALL_POOL fixture(16);
    ASSERT_TRUE(fixture.IsReady());
    MEM_SMALL_POOL& pool = fixture.Pool();
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 2000;
    std::mutex mailboxLock;
    std::vector<void*> mailbox;
    auto worker = [&](int seed)
    {
        std::mt19937 random(seed);
        for (int round = 0; round < ROUNDS; ++round)
        {
            void* own = t_memThreadCache.Allocate(pool, 16 * (1 + random() % 64));
            void* other = nullptr;
            {
                std::lock_guard<std::mutex> guard(mailboxLock);
                mailbox.push_back(own);
                if (random() % 2 == 0)
                {
                    other = mailbox.front();
                    mailbox.front() = mailbox.back();
                    mailbox.pop_back();
                }
            }
            if (other != nullptr)
                t_memThreadCache.Free(pool, other);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back(worker, 900 + t);
    for (std::thread& thread : threads)
        thread.join();
    for (void* p : mailbox)
        pool.Free(p);
    EXPECT_EQ(fixture.CountPages(), 0u);
}
} // namespace
} // namespace KMT
