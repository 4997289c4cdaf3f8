// Several threads loading and unloading trees of the same catalogs while another thread serves
// the notification lists, as the loading thread does: every loader ends freed, every list empty.
#include "data/containers/load_tree.h"

#include "data/containers/tests/container_test_support.h"

#include "object_model/catalog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
constexpr u32 TREE_THREADS = 4;
constexpr u32 ROUNDS = 300;
constexpr u32 CATALOGS = 3;

TEST(ContainerLoadingStressTest, TreesOnManyThreadsLeaveNoLoaderAndNoNotification)
{
    TESTING::EnsureContainerClasses();
    ClearContainerNotifications();
    std::vector<COM_HANDLE> catalogs;
    std::vector<COM_HANDLE> containers;
    for (u32 c = 0; c < CATALOGS; ++c)
    {
        catalogs.push_back(TESTING::NewObject(CLASS_CATALOG));
        for (u32 i = 0; i < 2; ++i)
        {
            containers.push_back(TESTING::NewObject(CLASS_DATA_CONTAINER));
            containers.back()->SetFlags(COM_INSTANCE::FLAG_READY);
            CATALOG::FromObject(catalogs.back()->GetObject())->AddContent(containers.back().Get(), 0);
        }
    }
    std::atomic<u32> running{TREE_THREADS};
    std::thread server(
        [&running]
        {
            while (running.load() != 0 || HasPendingContainerNotifications())
            {
                ProcessLoadedContainerCallbacks(nullptr);
                ProcessUnloadedContainerCallbacks(nullptr);
                std::this_thread::yield();
            }
        });
    std::vector<std::thread> workers;
    for (u32 t = 0; t < TREE_THREADS; ++t)
    {
        workers.emplace_back(
            [&, t]
            {
                for (u32 round = 0; round < ROUNDS; ++round)
                {
                    LOAD_TREE tree;
                    tree.AddRoot(catalogs[(t + round) % CATALOGS], false);
                    tree.AddRoot(catalogs[(t + round + 1) % CATALOGS], false);
                    tree.Load(nullptr, round % 3 == 0);
                    if (round % 2 == 0)
                        tree.Unload(nullptr);
                }
                running.fetch_sub(1);
            });
    }
    for (std::thread& worker : workers)
        worker.join();
    server.join();
    EXPECT_FALSE(HasPendingContainerNotifications());
    EXPECT_EQ(CONTAINER_LOADER::CountLoaders(), 0u);
}
} // namespace
} // namespace KMT
