// Stress and edge tests of SPIN_LOCK, SPIN_FLAG and RW_SPIN_LOCK.
#include "core/spin_lock.h"

#include "core/flag_scope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
constexpr int THREADS = 4;
constexpr int ROUNDS = 20000;

// Waits (without a deadline) until the predicate holds.
template <typename F> void SpinUntil(F predicate)
{
    while (!predicate())
        std::this_thread::yield();
}

TEST(SpinLockTest, FreshLockIsFree)
{
    SPIN_LOCK lock;
    EXPECT_EQ(lock.GetOwner(), 0u);
    lock.Lock();
    EXPECT_EQ(lock.GetOwner(), GetCurrentThreadId());
    EXPECT_NE(lock.GetOwner(), 0u);
    lock.Unlock();
    EXPECT_EQ(lock.GetOwner(), 0u);
}

TEST(SpinLockTest, ThreadIdsDifferBetweenThreads)
{
    const u32 mine = GetCurrentThreadId();
    u32 other = 0;
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(mine, 0u);
    EXPECT_NE(other, 0u);
    EXPECT_NE(mine, other);
}

TEST(SpinLockTest, RecursiveHolderKeepsLockUntilLastRelease)
{
    SPIN_LOCK lock;
    lock.Lock();
    lock.Lock();
    EXPECT_EQ(lock.GetRecursionCount(), 2u);

    std::atomic<bool> acquired{false};
    std::atomic<bool> tried{false};
    std::thread other(
        [&]
        {
            EXPECT_FALSE(lock.TryLock());
            tried = true;
            lock.Lock();
            acquired = true;
            lock.Unlock();
        });
    SpinUntil([&] { return tried.load(); });
    lock.Unlock();
    // Still held once: the other thread must not get in.
    EXPECT_EQ(lock.GetOwner(), GetCurrentThreadId());
    EXPECT_FALSE(acquired.load());
    lock.Unlock();
    other.join();
    EXPECT_TRUE(acquired.load());
    EXPECT_EQ(lock.GetOwner(), 0u);
}

TEST(SpinLockTest, TryLockOnOwnedLockCountsUp)
{
    SPIN_LOCK lock;
    EXPECT_TRUE(lock.TryLock());
    EXPECT_TRUE(lock.TryLock());
    EXPECT_EQ(lock.GetRecursionCount(), 2u);
    lock.Unlock();
    lock.Unlock();
    EXPECT_EQ(lock.GetOwner(), 0u);
}

// Mutual exclusion with and without back-off, with nested acquisition inside.
class SpinLockStressTest : public ::testing::TestWithParam<bool>
{
};

TEST_P(SpinLockStressTest, CountersStayConsistent)
{
    const bool spin = GetParam();
    SPIN_LOCK lock;
    u64 counter = 0;
    u64 shadow = 0;
    std::atomic<int> inside{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < ROUNDS; ++i)
                {
                    lock.Lock(spin);
                    EXPECT_EQ(inside.fetch_add(1), 0);
                    lock.Lock(spin); // recursion while others contend
                    ++counter;
                    lock.Unlock();
                    ++shadow;
                    inside.fetch_sub(1);
                    lock.Unlock();
                }
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, static_cast<u64>(THREADS) * ROUNDS);
    EXPECT_EQ(shadow, counter);
    EXPECT_EQ(lock.GetOwner(), 0u);
}

INSTANTIATE_TEST_SUITE_P(BackOff, SpinLockStressTest, ::testing::Values(true, false));

TEST(SpinFlagTest, MutualExclusion)
{
    SPIN_FLAG flag;
    u64 counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < ROUNDS; ++i)
                {
                    SpinAcquireFlag(flag);
                    ++counter;
                    SpinReleaseFlag(flag);
                }
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, static_cast<u64>(THREADS) * ROUNDS);
    EXPECT_EQ(flag._value.load(), 0);
}

// The scope holds the flag exactly for its block, also when threads compete for it.
TEST(SpinFlagTest, ScopeHoldsTheFlagForItsBlock)
{
    SPIN_FLAG flag;
    {
        FLAG_SCOPE scope(flag);
        EXPECT_EQ(flag._value.load(), 1);
    }
    EXPECT_EQ(flag._value.load(), 0);

    u64 counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < ROUNDS; ++i)
                {
                    FLAG_SCOPE scope(flag);
                    ++counter;
                }
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, static_cast<u64>(THREADS) * ROUNDS);
    EXPECT_EQ(flag._value.load(), 0);
}

TEST(RwSpinLockTest, WriterReleaseKeepsReadersAndClearsActive)
{
    RW_SPIN_LOCK lock;
    lock.LockWrite();
    EXPECT_EQ(lock.GetWord(), RW_SPIN_LOCK::WRITER_ACTIVE);
    lock.UnlockWrite();
    EXPECT_EQ(lock.GetWord(), 0u);
    lock.LockRead();
    lock.LockRead();
    EXPECT_EQ(lock.GetReaderCount(), 2);
    lock.UnlockRead();
    lock.UnlockRead();
    EXPECT_EQ(lock.GetWord(), 0u);
}

TEST(RwSpinLockTest, ReaderArrivingWhileWriterWaitsEntersAfterWriter)
{
    RW_SPIN_LOCK lock;
    lock.LockRead(); // keeps the writer waiting
    std::atomic<int> order{0};
    int writerTurn = -1;
    int readerTurn = -1;
    std::thread writer(
        [&]
        {
            lock.LockWrite();
            writerTurn = order.fetch_add(1);
            lock.UnlockWrite();
        });
    SpinUntil([&] { return (lock.GetWord() & RW_SPIN_LOCK::WRITER_WAITING) != 0; });
    std::thread reader(
        [&]
        {
            lock.LockRead();
            readerTurn = order.fetch_add(1);
            lock.UnlockRead();
        });
    // The late reader must not have raised the count while the writer waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(lock.GetReaderCount(), 1);
    lock.UnlockRead();
    writer.join();
    reader.join();
    EXPECT_EQ(writerTurn, 0);
    EXPECT_EQ(readerTurn, 1);
    EXPECT_EQ(lock.GetWord(), 0u);
}

TEST(RwSpinLockTest, WriterWaitsForEveryReader)
{
    RW_SPIN_LOCK lock;
    lock.LockRead();
    lock.LockRead();
    std::atomic<bool> written{false};
    std::thread writer(
        [&]
        {
            lock.LockWrite();
            written = true;
            lock.UnlockWrite();
        });
    SpinUntil([&] { return (lock.GetWord() & RW_SPIN_LOCK::WRITER_WAITING) != 0; });
    lock.UnlockRead();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(written.load());
    lock.UnlockRead();
    writer.join();
    EXPECT_TRUE(written.load());
}

TEST(RwSpinLockTest, StressReadersSeeWholeWrites)
{
    RW_SPIN_LOCK lock;
    u64 a = 0;
    u64 b = 0;
    std::atomic<bool> mismatch{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < ROUNDS / 4; ++i)
                {
                    lock.LockWrite();
                    ++a;
                    ++b;
                    lock.UnlockWrite();
                }
            });
    for (int t = 0; t < 3; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < ROUNDS / 4; ++i)
                {
                    lock.LockRead();
                    if (a != b)
                        mismatch = true;
                    lock.UnlockRead();
                }
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_FALSE(mismatch.load());
    EXPECT_EQ(a, static_cast<u64>(ROUNDS / 4) * 2);
    EXPECT_EQ(lock.GetWord(), 0u);
}
} // namespace
} // namespace KMT
