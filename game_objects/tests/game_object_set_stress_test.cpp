// Stress test of game object sets whose instantiation runs on the factory's workers while another
// thread reads their lists and jobs: the object list and the job list stay consistent under their
// locks, and every set ends idle with all its objects.
#include "game_objects/game_object_set.h"
#include "game_objects/game_object_template.h"

#include "game_objects/tests/object_data_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace KMT::TESTING
{
namespace
{
class GameObjectSetStressTest : public OBJECT_DATA_TEST
{
};

TEST_F(GameObjectSetStressTest, ListsReadWhileWorkersInstantiate)
{
    constexpr int SET_COUNT = 8;
    constexpr u32 OBJECTS_PER_SET = 30;
    std::string text = R"({"Objects": [)";
    for (u32 id = 1; id <= OBJECTS_PER_SET; ++id)
        text +=
            (id > 1 ? ", " : "") + std::string(R"({"Guid": )") + std::to_string(id) + R"(, "Label": "S"})";
    text += "]}";
    GAME_OBJECT_GROUP_TEMPLATE record;
    ASSERT_TRUE(record.SetDescriptionText(text.c_str()));
    std::vector<std::unique_ptr<GAME_OBJECT_SET>> sets;
    for (int i = 0; i < SET_COUNT; ++i)
        sets.push_back(std::make_unique<GAME_OBJECT_SET>());

    std::atomic<bool> done{false};
    std::thread reader(
        [&]
        {
            while (!done.load())
                for (auto& set : sets)
                {
                    const u32 count = set->CopyObjects().GetCount();
                    EXPECT_TRUE(count == 0 || count == OBJECTS_PER_SET) << count;
                    set->GetJobCount();
                }
        });
    for (int i = 0; i < SET_COUNT; ++i)
        sets[i]->InstantiateOne(&record, GAME_OBJECT_REF(), ("Stress" + std::to_string(i)).c_str(), true,
                                i % 2 == 0 ? GFM_CHILD_OR_QUEUE : GFM_SECOND_QUEUE);
    RunFramesUntilIdle();
    done.store(true);
    reader.join();
    for (auto& set : sets)
    {
        EXPECT_TRUE(set->IsIdle());
        EXPECT_EQ(set->GetObjectCount(), OBJECTS_PER_SET);
        set->DestroyAll(GFM_CHILD_OR_QUEUE);
    }
    RunFramesUntilIdle();
    for (auto& set : sets)
        EXPECT_TRUE(set->IsIdle());
    EXPECT_EQ(_factory->GetLiveJobCount(), 0u);
}
} // namespace
} // namespace KMT::TESTING
