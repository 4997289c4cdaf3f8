// One store shared by several threads that create, find, resolve and remove local variables while
// a listener counts the store's events (run under ThreadSanitizer too).
#include "GameEngine/Sources/Variables/variable_path.h"
#include "GameEngine/Sources/Variables/variable_store.h"

#include "core/byte_buffer.h"
#include "core/hash.h"
#include "kernel/io/memory_stream.h"
#include "kernel/io/property_tree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
TEST(VariableStoreStress, ThreadsShareOneStore)
{
    constexpr u32 THREADS = 4;
    constexpr u32 ROUNDS = 300;
    VARIABLE_STORE store;
    std::atomic<u32> events{0};
    CALLBACK_LISTENER counter(&events, [](void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG)
                              { static_cast<std::atomic<u32>*>(owner)->fetch_add(1); });
    store.AddListener(&counter);
    std::atomic<u32> failures{0};
    std::vector<std::thread> threads;
    for (u32 t = 0; t < THREADS; ++t)
    {
        threads.emplace_back(
            [&store, &failures, t]
            {
                for (u32 round = 0; round < ROUNDS; ++round)
                {
                    STRING name;
                    name.Format("T%u_%u", t, round % 7);
                    VARIABLE_ENTRY* entry = store.GetOrCreateLocalVariable(name, VT_INT, false);
                    if (entry == nullptr)
                    {
                        failures.fetch_add(1);
                        continue;
                    }
                    {
                        SPIN_LOCK_SCOPE scope(store.GetDataLock());
                        VARIABLE_PATH path;
                        path.Parse(name);
                        VARIABLE_ENTRY* found = path.Resolve(store);
                        if (found == nullptr)
                            failures.fetch_add(1);
                        else
                            *static_cast<i32*>(found->GetValue()) = static_cast<i32>(round);
                    }
                    if (round % 3 == 0)
                        store.RemoveLocalVariable(StringCrc32(name));
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0u);
    // Every link and unlink was told once: what is left is linked.
    store.RemoveLocalVariables();
    EXPECT_EQ(store.GetCount(), 0u);
    EXPECT_EQ(events.load() % 2, 0u);
    store.RemoveListener(&counter);
}
// Saves hold the data lock for their whole run: while other threads add, write and remove
// local variables, every save is whole and reads back.
TEST(VariableStoreStress, SavesStayWholeWhileOtherThreadsChangeTheStore)
{
    constexpr u32 CHANGERS = 3;
    constexpr u32 ROUNDS = 200;
    VARIABLE_STORE store;
    std::atomic<bool> done{false};
    std::atomic<u32> failures{0};
    std::vector<std::thread> threads;
    for (u32 t = 0; t < CHANGERS; ++t)
    {
        threads.emplace_back(
            [&store, t]
            {
                for (u32 round = 0; round < ROUNDS; ++round)
                {
                    STRING name;
                    name.Format("S%u_%u", t, round % 5);
                    {
                        SPIN_LOCK_SCOPE scope(store.GetDataLock());
                        if (VARIABLE_ENTRY* entry = store.GetOrCreateLocalVariable(name, VT_STRING, false))
                            *static_cast<STRING*>(entry->GetValue()) = name;
                    }
                    if (round % 2 == 0)
                        store.RemoveLocalVariable(StringCrc32(name));
                }
            });
    }
    std::thread saver(
        [&store, &done, &failures]
        {
            do
            {
                PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
                const PROPERTY_NODE root = tree.AddTopObject("Root");
                if (!store.SaveLocalVariables(root))
                    failures.fetch_add(1);
                BYTE_BUFFER buffer(256);
                store.SaveToBuffer(buffer);
                VARIABLE_STORE copy;
                MEMORY_STREAM stream(buffer.GetData(), buffer.GetLength());
                if (!copy.LoadFromStream(stream) || stream.GetPosition() != buffer.GetLength())
                    failures.fetch_add(1);
            } while (!done.load());
        });
    for (std::thread& thread : threads)
        thread.join();
    done.store(true);
    saver.join();
    EXPECT_EQ(failures.load(), 0u);
}
} // namespace
} // namespace KMT
