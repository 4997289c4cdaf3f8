// Tests of EVENT and SEMAPHORE, with thread stress.
#include "core/wait_objects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
TEST(EventTest, SignalledWaitReturnsAtOnce)
{
    struct CASE
    {
        bool autoReset;
        bool signalledAfter;
    };
    for (const CASE c : {CASE{true, false}, CASE{false, true}})
    {
        EVENT event(c.autoReset);
        event.Signal();
        EXPECT_FALSE(event.Wait(0)) << c.autoReset;
        EXPECT_EQ(event.IsSignalled(), c.signalledAfter) << c.autoReset;
    }
}

TEST(EventTest, ManualResetEventStaysSignalledUntilReset)
{
    EVENT event(false);
    event.Signal();
    EXPECT_FALSE(event.Wait(1000));
    EXPECT_FALSE(event.Wait(1000));
    event.Reset();
    EXPECT_TRUE(event.Wait(1));
}

TEST(EventTest, TimeoutIsWholeMillisecondsPlusOne)
{
    const std::pair<u32, u32> cases[] = {{1, 1},    {999, 1},  {1000, 2},
                                         {1999, 2}, {2000, 3}, {0xFFFFFFFFu, 4294968}};
    for (const auto& [microseconds, milliseconds] : cases)
        EXPECT_EQ(EVENT::TimeoutToMilliseconds(microseconds), milliseconds) << microseconds;
}

TEST(EventTest, UnsignalledWaitTimesOut)
{
    EVENT event;
    EXPECT_TRUE(event.Wait(1));
    EXPECT_TRUE(event.Wait(1500));
    EXPECT_FALSE(event.IsSignalled());
}

TEST(EventTest, SignalWakesASleepingWaiter)
{
    EVENT event;
    std::atomic<bool> woke{false};
    std::thread waiter(
        [&]
        {
            EXPECT_FALSE(event.Wait(0));
            woke = true;
        });
    event.Signal();
    waiter.join();
    EXPECT_TRUE(woke.load());
    EXPECT_FALSE(event.IsSignalled());
}

// Ping-pong between two auto-reset events: every signal must be seen exactly once.
TEST(EventTest, StressPingPong)
{
    constexpr int ROUNDS = 2000;
    EVENT ping;
    EVENT pong;
    int counter = 0;
    std::thread other(
        [&]
        {
            for (int i = 0; i < ROUNDS; ++i)
            {
                ping.Wait(0);
                ++counter;
                pong.Signal();
            }
        });
    for (int i = 0; i < ROUNDS; ++i)
    {
        ping.Signal();
        pong.Wait(0);
    }
    other.join();
    EXPECT_EQ(counter, ROUNDS);
}

// Several sleepers on one auto-reset event: each signal releases one; none is lost.
TEST(EventTest, StressManyWaitersNoneLost)
{
    constexpr int WAITERS = 4;
    constexpr int PER_WAITER = 300;
    EVENT event;
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int w = 0; w < WAITERS; ++w)
        waiters.emplace_back(
            [&]
            {
                for (int i = 0; i < PER_WAITER; ++i)
                {
                    event.Wait(0);
                    released.fetch_add(1);
                }
            });
    while (released.load() < WAITERS * PER_WAITER)
    {
        event.Signal();
        std::this_thread::yield();
    }
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(released.load(), WAITERS * PER_WAITER);
}

TEST(SemaphoreTest, SingleSemaphoreNeverCountsAboveOne)
{
    SEMAPHORE semaphore(true);
    semaphore.Post();
    EXPECT_EQ(semaphore.GetCount(), 1u);
    const u32 wakes = semaphore.GetWakeCount();
    semaphore.Post();
    EXPECT_EQ(semaphore.GetCount(), 1u);
    EXPECT_EQ(semaphore.GetWakeCount(), wakes);
    semaphore.Wait();
    EXPECT_EQ(semaphore.GetCount(), 0u);
}

TEST(SemaphoreTest, CountsPosts)
{
    SEMAPHORE semaphore;
    for (int i = 0; i < 3; ++i)
        semaphore.Post();
    EXPECT_EQ(semaphore.GetCount(), 3u);
    semaphore.Wait();
    semaphore.Wait();
    EXPECT_EQ(semaphore.GetCount(), 1u);
}

// Producers and consumers: every post is taken exactly once, with sleepers woken as needed.
TEST(SemaphoreTest, StressProducersConsumers)
{
    constexpr int PRODUCERS = 2;
    constexpr int CONSUMERS = 3;
    constexpr int ITEMS = 3000;
    SEMAPHORE semaphore;
    std::atomic<int> consumed{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < CONSUMERS; ++c)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < PRODUCERS * ITEMS / CONSUMERS; ++i)
                {
                    semaphore.Wait();
                    consumed.fetch_add(1);
                }
            });
    for (int p = 0; p < PRODUCERS; ++p)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < ITEMS; ++i)
                    semaphore.Post();
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(consumed.load(), PRODUCERS * ITEMS);
    EXPECT_EQ(semaphore.GetCount(), 0u);
}
} // namespace
} // namespace KMT
