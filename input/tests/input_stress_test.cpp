// Threads against the input layer's locks: changes queued into a watcher from several threads
// while the main thread flushes, and listeners joining and leaving a locked large list while it
// notifies. Run under ThreadSanitizer.
#include "input_test_support.h"

#include "input/input_client.h"
#include "input/large_listener_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
constexpr u32 THREADS = 4;
constexpr u32 CHANGES_PER_THREAD = 2000;

TEST(InputStressTest, WatcherQueueTakesChangesFromManyThreads)
{
    INPUT_SCOPE scope;
    scope.Connect(DEVICE_TYPE_PAD, {1005});
    INPUT_OBJECT_WATCHER watcher;
    VALUE_LOG log;
    watcher.GetChangeList().AddListener(&log);
    watcher.SetObjectId(1005);
    std::atomic<u32> running{THREADS};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (u32 t = 0; t < THREADS; ++t)
    {
        threads.emplace_back(
            [&watcher, &running, &go, t]
            {
                while (!go.load())
                    std::this_thread::yield();
                for (u32 i = 1; i <= CHANGES_PER_THREAD; ++i)
                    watcher.OnObjectChanged(static_cast<float>(t * CHANGES_PER_THREAD + i), 0.0f);
                running.fetch_sub(1);
            });
    }
    size_t flushes = 0;
    go.store(true);
    do
    {
        watcher.Flush();
        ++flushes;
    } while (running.load() != 0);
    for (std::thread& thread : threads)
        thread.join();
    watcher.Flush();
    EXPECT_GT(flushes, 0u);
    EXPECT_LE(log._entries.size(), static_cast<size_t>(THREADS * CHANGES_PER_THREAD));
    EXPECT_GT(log._entries.size(), 0u);
    EXPECT_TRUE(watcher.GetPending().IsEmpty());
    EXPECT_LE(watcher.GetPending().GetCapacity(), INPUT_OBJECT_WATCHER::QUEUE_CAPACITY);
}

TEST(InputStressTest, LockedLargeListTakesListenersFromManyThreads)
{
    LOCKED_LARGE_LISTENER_LIST list;
    std::atomic<u32> running{THREADS};
    std::vector<std::thread> threads;
    for (u32 t = 0; t < THREADS; ++t)
    {
        threads.emplace_back(
            [&list, &running]
            {
                std::vector<std::unique_ptr<VALUE_LOG>> mine;
                for (u32 i = 0; i < 200; ++i)
                {
                    mine.push_back(std::make_unique<VALUE_LOG>());
                    list.AddListener(mine.back().get());
                    if (i % 3 == 0)
                        list.RemoveListener(mine[i / 2].get());
                }
                // A listener leaves before its derived part is gone: a notification may be running.
                for (const auto& listener : mine)
                    list.RemoveListener(listener.get());
                mine.clear();
                running.fetch_sub(1);
            });
    }
    while (running.load() != 0)
        list.NotifyEach0();
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(list.GetListenerCount(), 0u);
}
} // namespace
} // namespace KMT
