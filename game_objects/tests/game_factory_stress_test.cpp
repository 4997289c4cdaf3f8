// The factory under load: a thread that runs no frames submits job trees, some on shared
// package roots, while the test thread runs frames; every step runs where it belongs.
#include "game_objects/game_factory.h"

#include "game_objects/game_engine.h"
#include "game_objects/game_object.h"
#include "game_objects/tests/game_factory_test_jobs.h"

#include "kernel/task_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace KMT
{
TEST(GameFactoryStress, TreesSubmittedFromAnotherThreadRunStepsOnWorkersAndInTheFactoryPhase)
{
    constexpr u32 ROOT_COUNT = 200;
    constexpr u32 CHILDREN_PER_ROOT = 3;
    constexpr u32 SHARED_OBJECT_COUNT = 4;
    GAME_ENGINE::Destroy();
    GAME_ENGINE* world = GAME_ENGINE::Create();
    GAME_FACTORY& factory = world->GetFactory();
    FACTORY_STEP_LOG log;
    GAME_OBJECT shared[SHARED_OBJECT_COUNT];
    for (u32 i = 0; i < SHARED_OBJECT_COUNT; ++i)
        shared[i].SetIdentity(100 + i, 0);

    std::atomic<bool> submitted{false};
    std::thread submitter(
        [&]
        {
            for (u32 i = 0; i < ROOT_COUNT; ++i)
            {
                TEST_FACTORY_JOB* root = MakeTestJob(factory, log, std::to_string(i).c_str(), STEP_ALL);
                root->_childrenToSubmit = CHILDREN_PER_ROOT;
                root->AddObjectEntry(&shared[i % SHARED_OBJECT_COUNT], i % 2 == 0);
                factory.Submit(root, i % 3 == 0 ? GFM_SECOND_QUEUE : GFM_CHILD_OR_QUEUE);
            }
            submitted = true;
        });
    while (!submitted.load() || factory.GetLiveJobCount() != 0)
        TASK_MANAGER::Get()->RunFrame();
    submitter.join();

    const std::vector<FACTORY_STEP_RECORD> records = log.Records();
    EXPECT_EQ(records.size(), size_t(ROOT_COUNT * (1 + CHILDREN_PER_ROOT) * 3));
    for (const FACTORY_STEP_RECORD& record : records)
    {
        if (record._step == 'W')
        {
            EXPECT_EQ(record._threadName, "GameFactory") << record._name;
        }
        else
        {
            EXPECT_TRUE(record._mainThread) << record._name;
            EXPECT_EQ(record._phase, u32(FP_GAMEOBJECTFACTORY)) << record._name;
        }
    }
    // Each job's steps in order, and a child's after its parent's.
    std::map<std::string, std::string> steps;
    for (const FACTORY_STEP_RECORD& record : records)
    {
        const size_t dot = record._name.find('.');
        if (dot != std::string::npos)
        {
            EXPECT_EQ(steps[record._name.substr(0, dot)], "BWA") << record._name;
        }
        steps[record._name] += record._step;
    }
    for (const auto& [name, order] : steps)
        EXPECT_EQ(order, "BWA") << name;
    GAME_ENGINE::Destroy();
}
} // namespace KMT
