// Life-cycle steps on a worker thread while requests change targets and components are deleted
// on other threads (run under ThreadSanitizer).
#include "game_objects/tests/game_component_support.h"

#include "testing/object_model_scope.h"

#include "object_model/class_ids.h"
#include "object_model/com_instance.h"

#include <atomic>
#include <random>
#include <thread>

using namespace KMT;
using namespace KMT::TESTING;

namespace
{
std::atomic<u32> g_stressReadyChecks{0};
// Ready on every 20th look, so some waits finish and others are cut short by a lowered target.
bool SometimesReady(const COM_HANDLE&)
{
    return g_stressReadyChecks.fetch_add(1) % 20 == 19;
}

class GameComponentStressTest : public COMPONENT_TEST
{
};
} // namespace

TEST_F(GameComponentStressTest, WorkerStepsRaceTargetChangesAndDeletions)
{
    constexpr u32 OBJECT_COUNT = 120;
    constexpr u32 ROUNDS = 12;
    EnsureObjectModel();
    COM_HANDLE dependency;
    dependency.CreateNamed(CLASS_RAW_DATA_INFO, "StressDependency");
    ASSERT_FALSE(dependency.IsEmpty());

    std::vector<GAME_OBJECT*> objects;
    for (u32 i = 0; i < OBJECT_COUNT; ++i)
    {
        GAME_OBJECT* object = MakeObject(i + 1, {{"a", 1}, {"b", 13}, {"c", 7}, {"d", 25}});
        auto* withDependency = static_cast<TEST_COMPONENT*>(Component(object, 1));
        withDependency->_dependency._classId = static_cast<u32>(dependency->GetClassId());
        withDependency->_dependency._instanceId = static_cast<u32>(dependency->GetInstanceId());
        object->MarkRegister();
        objects.push_back(object);
    }
    COMPONENT_DATA_DEPENDENCIES::SetReadyTest(SometimesReady);

    std::atomic<bool> stop{false};
    std::thread worker(
        [&]
        {
            for (u32 round = 0; round < ROUNDS; ++round)
            {
                COMPONENT_STEP_QUEUE up;
                for (GAME_OBJECT* object : objects)
                    object->Instantiate(up);
                up.Run();
                COMPONENT_STEP_QUEUE thread;
                for (GAME_OBJECT* object : objects)
                    object->RegisterThread(thread);
                thread.Run();
                COMPONENT_STEP_QUEUE down;
                for (GAME_OBJECT* object : objects)
                    object->UnregisterThread(down);
                down.Run();
                COMPONENT_STEP_QUEUE release;
                for (GAME_OBJECT* object : objects)
                    object->Release(release);
                release.Run();
            }
            stop = true;
        });
    std::thread deleter(
        [&]
        {
            // Every eighth object loses its components while records for them may be queued.
            for (u32 i = 0; i < OBJECT_COUNT && !stop; i += 8)
            {
                objects[i]->Pin();
                objects[i]->DeleteComponents();
                objects[i]->Unpin();
                std::this_thread::yield();
            }
        });
    std::mt19937 random(7);
    u32 marks = 0;
    while (!stop)
    {
        GAME_OBJECT* object = objects[random() % OBJECT_COUNT];
        if (random() % 2 == 0)
            object->MarkRegister();
        else
            object->MarkUnregister();
        const i32 state = object->GetState();
        EXPECT_GE(state, STATE_RELEASED);
        EXPECT_LE(state, STATE_REGISTERED_THREAD);
        ++marks;
    }
    worker.join();
    deleter.join();
    COMPONENT_DATA_DEPENDENCIES::SetReadyTest(nullptr);
    EXPECT_GT(marks, 0u);

    // Single-threaded again, every object goes down to released.
    for (GAME_OBJECT* object : objects)
        object->MarkUnregister();
    TakeDown(objects);
    for (GAME_OBJECT* object : objects)
        EXPECT_TRUE(object->IsInState(STATE_RELEASED));
}
