// Threads resolving one collection's groups at once, and threads listing, unlisting and asking the
// save service about live collections at once: one resolution, one entry per collection.
#include "game_objects/game_object_group.h"
#include "game_objects/game_object_group_collection.h"
#include "game_objects/game_object_group_module.h"
#include "game_objects/types/object_model_services.h"

#include "tools/stored_game_object_groups.h"

#include "testing/object_model_scope.h"

#include "object_model/com_handle.h"
#include "object_model/com_instance.h"

#include "core/chunk_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
constexpr u32 STRESS_THREADS = 6;
constexpr u32 STRESS_ROUNDS = 300;

TEST(GameObjectGroupStressTest, ConcurrentResolutionsResolveOnce)
{
    TESTING::EnsureObjectModel();
    GAME_OBJECT_GROUP_MODULE::Create();
    std::vector<COM_HANDLE> groups(4);
    std::vector<STORED_GROUP_ID> ids;
    for (COM_HANDLE& group : groups)
    {
        group.CreateNamed(CLASS_GAME_OBJECT_GROUP, "StressGroup");
        ASSERT_FALSE(group.IsEmpty());
        ids.push_back({static_cast<u32>(group->GetClassId()), static_cast<u32>(group->GetInstanceId())});
    }
    for (u32 round = 0; round < 20; ++round)
    {
        COM_HANDLE self;
        self.CreateNamed(CLASS_GAME_OBJECT_GROUP_COLLECTION, "StressCollection");
        auto* collection = ComCast<GAME_OBJECT_GROUP_COLLECTION>(self.GetObject());
        ASSERT_NE(collection, nullptr);
        const std::vector<u8> payload = BuildCollectionPayload(ids);
        CHUNK_STREAM stream(payload.data(), static_cast<u32>(payload.size()));
        ASSERT_TRUE(GAME_OBJECT_GROUP_COLLECTION::ReadGroupIds(stream, collection));
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (u32 t = 0; t < STRESS_THREADS; ++t)
            threads.emplace_back(
                [&]
                {
                    while (!go.load(std::memory_order_acquire))
                        std::this_thread::yield();
                    collection->ResolveGroups();
                });
        go.store(true, std::memory_order_release);
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(collection->GetTemplates().GetCount(), ids.size());
        EXPECT_EQ(collection->GetStoredGroups().GetCount(), ids.size());
    }
}

TEST(GameObjectGroupStressTest, LiveListKeepsOneEntryPerCollectionUnderContention)
{
    GS_SAVE_SERVICE service;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (u32 t = 0; t < STRESS_THREADS; ++t)
        threads.emplace_back(
            [&, t]
            {
                while (!go.load(std::memory_order_acquire))
                    std::this_thread::yield();
                for (u32 round = 0; round < STRESS_ROUNDS; ++round)
                {
                    const COM_ID shared{19001, 1 + round % 8};
                    const COM_ID own{19001, 100 + t};
                    service.AddLiveCollection(shared);
                    service.AddLiveCollection(own);
                    EXPECT_TRUE(service.HasLiveCollection(own));
                    service.RemoveLiveCollection(own);
                    service.BeginStore();
                    service.EndStore();
                    service._busyCount.fetch_add(1);
                    service._busyCount.fetch_sub(1);
                }
            });
    go.store(true, std::memory_order_release);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(service.GetLiveCollectionCount(), 8u);
    EXPECT_EQ(service._busyCount.load(), 0);
}
} // namespace
} // namespace KMT
