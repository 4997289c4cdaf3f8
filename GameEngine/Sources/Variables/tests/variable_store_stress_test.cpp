// One store shared by several threads that create, find, resolve and remove local variables while
// a listener counts the store's events (run under ThreadSanitizer too).
#include "GameEngine/Sources/Variables/variable_path.h"
#include "GameEngine/Sources/Variables/variable_store.h"

#include "core/hash.h"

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
} // namespace
} // namespace KMT
