// Tests of CRITICAL_SECTION (recursion, exclusion under contention) and CONDITION_VARIABLE
// (wake-ups, time-outs, waiting at a recursion depth).
#include "platform/sync/condition_variable.h"
#include "platform/sync/critical_section.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
TEST(CriticalSectionTest, OwnerMayEnterAgain)
{
    CRITICAL_SECTION section;
    section.Enter();
    section.Enter();
    EXPECT_TRUE(section.IsOwnedByCurrentThread());
    EXPECT_EQ(section.GetRecursionCount(), 2u);
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = section.TryEnter(); }).join();
    EXPECT_FALSE(otherGotIt);
    section.Leave();
    EXPECT_TRUE(section.IsOwnedByCurrentThread());
    section.Leave();
    EXPECT_FALSE(section.IsOwnedByCurrentThread());
    std::thread(
        [&]
        {
            otherGotIt = section.TryEnter();
            if (otherGotIt)
                section.Leave();
        })
        .join();
    EXPECT_TRUE(otherGotIt);
}

TEST(CriticalSectionTest, ExcludesUnderContention)
{
    CRITICAL_SECTION section;
    long counter = 0; // plain: only the section protects it
    constexpr int THREADS = 8;
    constexpr int STEPS = 50000;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < STEPS; ++i)
                {
                    CRITICAL_SECTION_SCOPE scope(section);
                    if (i % 7 == 0)
                    {
                        CRITICAL_SECTION_SCOPE again(section);
                        ++counter;
                    }
                    else
                    {
                        ++counter;
                    }
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, long(THREADS) * STEPS);
}

TEST(ConditionVariableTest, TimesOutWhenNobodyWakes)
{
    CRITICAL_SECTION section;
    CONDITION_VARIABLE condition;
    section.Enter();
    section.Enter();
    EXPECT_FALSE(condition.Wait(section, 20));
    // The section is held again at the depth it had.
    EXPECT_EQ(section.GetRecursionCount(), 2u);
    section.Leave();
    section.Leave();
}

TEST(ConditionVariableTest, ProducerWakesConsumers)
{
    CRITICAL_SECTION section;
    CONDITION_VARIABLE condition;
    int queued = 0;
    int consumed = 0;
    bool done = false;
    constexpr int ITEMS = 20000;
    std::vector<std::thread> consumers;
    for (int t = 0; t < 4; ++t)
        consumers.emplace_back(
            [&]
            {
                CRITICAL_SECTION_SCOPE scope(section);
                for (;;)
                {
                    while (queued == 0 && !done)
                        condition.Wait(section);
                    if (queued == 0)
                        return;
                    --queued;
                    ++consumed;
                }
            });
    for (int i = 0; i < ITEMS; ++i)
    {
        CRITICAL_SECTION_SCOPE scope(section);
        ++queued;
        condition.WakeOne();
    }
    {
        CRITICAL_SECTION_SCOPE scope(section);
        done = true;
        condition.WakeAll();
    }
    for (std::thread& consumer : consumers)
        consumer.join();
    EXPECT_EQ(consumed + queued, ITEMS);
    EXPECT_EQ(queued, 0);
}
} // namespace
} // namespace KMT
