// The life cycle under load: a thread that runs no frames requests registration, activation and
// destruction of 2,000 objects of four components while the test thread runs frames. Worker
// steps run on the "GameFactory" threads, main steps in the factory phase, component hooks in
// priority order; a destruction whose fourth object is pinned resumes; the ring frees them all.
#include "game_objects/tests/game_lifecycle_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
constexpr i64 GROUP_COUNT = 200;
constexpr i64 GROUP_SIZE = 10;
constexpr i64 OBJECT_COUNT = GROUP_COUNT * GROUP_SIZE;

i64 RootId(i64 group)
{
    return 1 + group * GROUP_SIZE;
}

// The process's threads by the name the system holds for them.
int CountThreadsNamed(const std::string& name)
{
    int count = 0;
    for (const std::filesystem::directory_entry& task :
         std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            ++count;
    }
    return count;
}

class LifeCycleStressTest : public TESTING::LIFECYCLE_TEST
{
protected:
    // Polled from the requesting thread while the frames run.
    static void WaitUntil(const std::function<bool()>& condition)
    {
        while (!condition())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    static bool AllAt(const std::vector<GAME_OBJECT*>& objects, i32 state)
    {
        for (GAME_OBJECT* object : objects)
            if (!IsFullyAt(object, state))
                return false;
        return true;
    }
};
} // namespace

TEST_F(LifeCycleStressTest, AnotherThreadRegistersActivatesAndDestroys2000ObjectsWhileFramesRun)
{
    // Each group: a root and nine children; destroying the root takes the children first.
    std::vector<GAME_OBJECT*> objects;
    std::vector<GAME_OBJECT*> firstGroup;
    for (i64 group = 0; group < GROUP_COUNT; ++group)
    {
        objects.push_back(MakeObject(RootId(group)));
        for (i64 child = 1; child < GROUP_SIZE; ++child)
            objects.push_back(MakeObject(RootId(group) + child, RootId(group)));
    }
    firstGroup.assign(objects.begin(), objects.begin() + GROUP_SIZE);
    // The fourth in destruction order: children come first, in their order.
    GAME_OBJECT* const fourth = firstGroup[4];

    std::atomic<bool> done{false};
    std::atomic<bool> stoppedAtFourth{false};
    std::atomic<bool> nullRequest{false};
    std::thread requester(
        [&]
        {
            for (i64 group = 0; group < GROUP_COUNT; group += 2)
            {
                GAME_OBJECT_REF root(RootId(group), 0);
                nullRequest =
                    nullRequest || _world->RequestRegisterObject(root, GFM_CHILD_OR_QUEUE) == nullptr;
            }
            for (i64 group = 0; group < GROUP_COUNT; ++group)
            {
                GAME_OBJECT_REF root(RootId(group), 0);
                nullRequest =
                    nullRequest || _world->RequestActivateObject(root, GFM_CHILD_OR_QUEUE) == nullptr;
            }
            WaitUntil([&] { return AllAt(objects, STATE_ACTIVATED); });

            // The first group is released first, so that its destruction is DESTROY_OBJECTS alone.
            GAME_OBJECT_REF firstRoot(RootId(0), 0);
            nullRequest =
                nullRequest || _world->RequestUnregisterObject(firstRoot, GFM_CHILD_OR_QUEUE) == nullptr;
            WaitUntil([&] { return AllAt(firstGroup, STATE_RELEASED); });

            fourth->Pin();
            for (i64 group = 0; group < GROUP_COUNT; ++group)
            {
                GAME_OBJECT_REF root(RootId(group), 0);
                nullRequest =
                    nullRequest || _world->RequestDestroyObject(root, GFM_CHILD_OR_QUEUE) == nullptr;
            }
            WaitUntil(
                [&]
                { return !Resolves(RootId(0) + 1) && !Resolves(RootId(0) + 2) && !Resolves(RootId(0) + 3); });
            stoppedAtFourth = Resolves(RootId(0) + 4) && Resolves(RootId(0) + 5) && Resolves(RootId(0));
            fourth->Unpin();
            WaitUntil(
                [&]
                {
                    for (i64 id = 1; id <= OBJECT_COUNT; ++id)
                        if (Resolves(id))
                            return false;
                    return true;
                });
            done = true;
        });
    // The frame in which each object of the first group left the world.
    std::map<i64, u32> unregistered;
    while (!done.load() || _factory->GetLiveJobCount() != 0)
    {
        const u32 frame = TASK_MANAGER::Get()->GetFrameCounter();
        RunFrame();
        for (i64 id = RootId(0); id < RootId(0) + GROUP_SIZE; ++id)
            if (unregistered.count(id) == 0 && !Resolves(id))
                unregistered[id] = frame;
    }
    requester.join();

    EXPECT_FALSE(nullRequest.load());
    EXPECT_TRUE(stoppedAtFourth.load());
    for (u32 i = 0; i < DELAYED_DELETE_RING::ROW_COUNT; ++i)
        RunFrame();
    EXPECT_EQ(_freed.GetCount(), int(OBJECT_COUNT));
    // Freed by the ring 50 advances after they were queued, never sooner. A worker may queue
    // them within the frame they left the world in, before that frame's advance.
    ASSERT_EQ(unregistered.size(), size_t(GROUP_SIZE));
    for (const auto& [id, frame] : unregistered)
        EXPECT_GE(_freed.GetFrame(id), i64(frame) + i64(DELAYED_DELETE_RING::ROW_COUNT) - 1) << id;

    const std::vector<TESTING::HOOK_RECORD> records = _log.Take();
    EXPECT_EQ(records.size(), size_t(OBJECT_COUNT * 4 * 8));
    const std::map<std::string, bool> onWorker = {
        {"Instantiate", true}, {"RegisterThread", true},  {"RegisterMain", false},    {"Activate", false},
        {"Deactivate", false}, {"UnregisterMain", false}, {"UnregisterThread", true}, {"Release", true}};
    // Per object and hook: bring-up in rising priority, teardown in falling priority.
    std::map<std::pair<i64, std::string>, std::vector<i32>> order;
    for (const TESTING::HOOK_RECORD& record : records)
    {
        const auto where = onWorker.find(record._hook);
        ASSERT_NE(where, onWorker.end()) << record._hook;
        if (where->second)
        {
            EXPECT_EQ(record._threadName, "GameFactory") << record._hook;
        }
        else
        {
            EXPECT_TRUE(record._mainThread) << record._hook;
            EXPECT_EQ(record._phase, u32(FP_GAMEOBJECTFACTORY)) << record._hook;
        }
        order[{record._object, record._hook}].push_back(record._priority);
    }
    const std::vector<i32> rising = {1, 7, 13, 25};
    const std::vector<i32> falling = {25, 13, 7, 1};
    for (const auto& [key, priorities] : order)
    {
        const bool up = key.second == "Instantiate" || key.second == "RegisterThread" ||
                        key.second == "RegisterMain" || key.second == "Activate";
        EXPECT_EQ(priorities, up ? rising : falling) << key.first << " " << key.second;
    }
    EXPECT_EQ(order.size(), size_t(OBJECT_COUNT * 8));

    // Stopping joins the workers: no "GameFactory" thread outlives the world.
    EXPECT_EQ(CountThreadsNamed("GameFactory"), int(GAME_FACTORY::WORKER_COUNT));
    _factory->StopWorkers();
    for (u32 i = 0; i < GAME_FACTORY::WORKER_COUNT; ++i)
        EXPECT_EQ(_factory->GetWorkerThreadId(i), 0u);
    EXPECT_EQ(CountThreadsNamed("GameFactory"), 0);
}
} // namespace KMT
