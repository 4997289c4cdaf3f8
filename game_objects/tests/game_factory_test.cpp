// The game factory: job kinds, submission modes, steps on workers and in the factory phase,
// hold, ordering on package roots, time slicing, progress, pinning, exit, the delayed-delete ring.
#include "game_objects/game_factory.h"

#include "game_objects/game_engine.h"
#include "game_objects/game_object.h"
#include "game_objects/tests/game_factory_test_jobs.h"

#include "script/vm_service.h"

#include "kernel/task_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
class GameFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GAME_ENGINE::Destroy();
        _world = GAME_ENGINE::Create();
        _factory = &_world->GetFactory();
    }
    void TearDown() override { GAME_ENGINE::Destroy(); }

    // Runs frames until the factory has no live job.
    void RunFramesUntilIdle()
    {
        while (_factory->GetLiveJobCount() != 0)
            TASK_MANAGER::Get()->RunFrame();
    }

    GAME_ENGINE* _world = nullptr;
    GAME_FACTORY* _factory = nullptr;
    FACTORY_STEP_LOG _log;
};

class COUNTED_OBJECT : public GAME_OBJECT
{
public:
    explicit COUNTED_OBJECT(std::atomic<int>& deleted) : _deleted(deleted) {}
    ~COUNTED_OBJECT() override { ++_deleted; }

private:
    std::atomic<int>& _deleted;
};
} // namespace

TEST_F(GameFactoryTest, CreateJobAnswersOnlyForKindsItBuilds)
{
    // Kinds of later work (10-15, 17-22, 24, 29-31) come with their steps.
    const struct
    {
        u32 kind;
        bool made;
    } cases[] = {{GFJ_ACTIVATE_OBJECTS, true},
                 {GFJ_SPAWN_OBJECT, true},
                 {GFJ_CREATE_OBJECTS, true},
                 {GFJ_REGISTER_ENTRIES, true},
                 {GFJ_DEACTIVATE_OBJECTS, true},
                 {GFJ_INSTANTIATE_TEMPLATES, true},
                 {GFJ_DESTROY_OBJECTS, true},
                 {GFJ_REGISTER_OBJECTS, true},
                 {GFJ_UNREGISTER_OBJECTS, true},
                 {GFJ_UNREGISTER_OBJECTS_THREAD, true},
                 {10, false},
                 {15, false},
                 {GFJ_GROUP, true},
                 {17, false},
                 {22, false},
                 {23, false},
                 {24, false},
                 {GFJ_PRECREATE_POOL, true},
                 {33, false},
                 {GFJ_RUN_STEP_QUEUE, true},
                 {35, false},
                 {1000, false}};
    for (const auto& c : cases)
    {
        GAME_FACTORY_JOB* job = _factory->CreateJob(c.kind);
        EXPECT_EQ(job != nullptr, c.made) << c.kind;
        if (job != nullptr)
        {
            EXPECT_EQ(job->GetKind(), c.kind);
            EXPECT_TRUE(_factory->IsLive(job));
            EXPECT_EQ(_factory->Submit(job, GFM_RUN_HERE), nullptr);
            EXPECT_FALSE(_factory->IsLive(job));
        }
    }
    EXPECT_EQ(_factory->Submit(nullptr, GFM_CHILD_OR_QUEUE), nullptr);
    EXPECT_EQ(_factory->GetLiveJobCount(), 0u);
}

TEST_F(GameFactoryTest, ModeZeroOnTheMainThreadRunsStepsAndChildrenBeforeReturning)
{
    TEST_FACTORY_JOB* parent = MakeTestJob(*_factory, _log, "parent", STEP_ALL);
    parent->_childrenToSubmit = 2;
    EXPECT_EQ(_factory->Submit(parent, GFM_RUN_HERE), nullptr);
    const std::vector<std::string> expected = {"parent:B",   "parent:W",   "parent:A",
                                               "parent.0:B", "parent.0:W", "parent.0:A",
                                               "parent.1:B", "parent.1:W", "parent.1:A"};
    EXPECT_EQ(_log.Names(), expected);
    for (const FACTORY_STEP_RECORD& record : _log.Records())
    {
        EXPECT_TRUE(record._mainThread);
        EXPECT_FALSE(record._timeSliced) << record._name;
    }
    EXPECT_EQ(_factory->GetLiveJobCount(), 0u);
}

TEST_F(GameFactoryTest, QueuedJobsRunWorkerStepsOnGameFactoryThreadsAndMainStepsInTheFactoryPhase)
{
    for (const i32 mode : {GFM_CHILD_OR_QUEUE, GFM_SECOND_QUEUE})
    {
        _log.Clear();
        TEST_FACTORY_JOB* job = MakeTestJob(*_factory, _log, "job", STEP_ALL);
        job->_childrenToSubmit = 1;
        EXPECT_EQ(_factory->Submit(job, mode), job);
        RunFramesUntilIdle();
        const std::vector<std::string> expected = {"job:B",   "job:W",   "job:A",
                                                   "job.0:B", "job.0:W", "job.0:A"};
        EXPECT_EQ(_log.Names(), expected);
        for (const FACTORY_STEP_RECORD& record : _log.Records())
        {
            if (record._step == 'W')
            {
                EXPECT_EQ(record._threadName, "GameFactory");
                EXPECT_FALSE(record._mainThread);
            }
            else
            {
                EXPECT_TRUE(record._mainThread);
                EXPECT_EQ(record._phase, u32(FP_GAMEOBJECTFACTORY));
            }
        }
    }
}

TEST_F(GameFactoryTest, HeldJobsWaitUntilTheHoldIsReleased)
{
    _factory->SetHold();
    TEST_FACTORY_JOB* first = MakeTestJob(*_factory, _log, "first", STEP_WORKER);
    TEST_FACTORY_JOB* second = MakeTestJob(*_factory, _log, "second", STEP_WORKER);
    _factory->Submit(first, GFM_CHILD_OR_QUEUE);
    _factory->Submit(second, GFM_CHILD_OR_QUEUE);
    // Held jobs are in no queue a worker reads: they are still only submitted.
    EXPECT_EQ(first->GetStatus(), GFJS_SUBMITTED);
    EXPECT_EQ(second->GetStatus(), GFJS_SUBMITTED);
    EXPECT_TRUE(_log.Names().empty());
    _factory->ReleaseHold();
    EXPECT_FALSE(_factory->IsHeld());
    RunFramesUntilIdle();
    EXPECT_EQ(_log.Names().size(), 2u);
}

TEST_F(GameFactoryTest, AnOlderJobOnAPackageRootRunsFirst)
{
    GAME_OBJECT object;
    object.SetIdentity(5, 0);
    for (const bool packageRoot : {true, false})
    {
        _log.Clear();
        _factory->SetHold();
        TEST_FACTORY_JOB* older = MakeTestJob(*_factory, _log, "older", STEP_WORKER);
        older->AddObjectEntry(&object, packageRoot);
        _factory->Submit(older, GFM_SECOND_QUEUE);
        TEST_FACTORY_JOB* later = MakeTestJob(*_factory, _log, "later", STEP_WORKER);
        later->AddObjectEntry(&object, packageRoot);
        _factory->Submit(later, GFM_RUN_HERE);
        const std::vector<std::string> ordered = {"older:W", "later:W"};
        const std::vector<std::string> unordered = {"later:W"};
        EXPECT_EQ(_log.Names(), packageRoot ? ordered : unordered);
        _factory->ReleaseHold();
        RunFramesUntilIdle();
        EXPECT_EQ(_log.Names().size(), 2u);
    }
}

TEST_F(GameFactoryTest, AMainStepNotDoneRunsAgainNextFrameWhenTimeSlicedAndAtOnceOtherwise)
{
    TEST_FACTORY_JOB* sliced = MakeTestJob(*_factory, _log, "sliced", STEP_AFTER);
    sliced->_notDoneCalls = 2;
    _factory->Submit(sliced, GFM_CHILD_OR_QUEUE);
    RunFramesUntilIdle();
    std::vector<FACTORY_STEP_RECORD> records = _log.Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_LT(records[0]._frame, records[1]._frame);
    EXPECT_LT(records[1]._frame, records[2]._frame);
    EXPECT_TRUE(records[0]._timeSliced);

    _log.Clear();
    TEST_FACTORY_JOB* direct = MakeTestJob(*_factory, _log, "direct", STEP_AFTER);
    direct->_notDoneCalls = 2;
    _factory->Submit(direct, GFM_RUN_HERE);
    records = _log.Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]._frame, records[2]._frame);
}

TEST_F(GameFactoryTest, ProgressCountsTheTreeWhileLiveOnly)
{
    TEST_FACTORY_JOB* job = MakeTestJob(*_factory, _log, "job", STEP_ALL);
    float done = -1.0f;
    float total = -1.0f;
    EXPECT_TRUE(_factory->GetProgress(job, done, total));
    EXPECT_EQ(done, 0.0f);
    EXPECT_EQ(total, 1.0f);
    _factory->Submit(job, GFM_RUN_HERE);
    EXPECT_FALSE(_factory->GetProgress(job, done, total));
}

TEST_F(GameFactoryTest, StatusOnlyRises)
{
    GAME_FACTORY_JOB* job = _factory->CreateJob(GFJ_GROUP);
    job->SetStatus(GFJS_WORKER_RUNNING);
    job->SetStatus(GFJS_BEFORE_RUNNING);
    EXPECT_EQ(job->GetStatus(), GFJS_WORKER_RUNNING);
    job->SetStatus(GFJS_COMPLETE);
    EXPECT_EQ(job->GetStatus(), GFJS_COMPLETE);
}

TEST_F(GameFactoryTest, PinningTakesTheWholeSetOrNothing)
{
    GAME_OBJECT first;
    first.SetIdentity(1, 0);
    GAME_OBJECT second;
    second.SetIdentity(2, 0);
    ASSERT_TRUE(_world->RegisterEntry(&first));
    ASSERT_TRUE(_world->RegisterEntry(&second));
    GAME_FACTORY_JOB* job = _factory->CreateJob(GFJ_GROUP);
    job->AddObjectEntry(&first, false);
    job->AddObjectEntry(&second, false);

    std::atomic<int> step{0};
    std::thread holder(
        [&]
        {
            GAME_OBJECT_REF own(2, 0);
            GAME_OBJECT_ACCESSOR accessor(own);
            step = 1;
            while (step.load() != 2)
                std::this_thread::yield();
        });
    while (step.load() != 1)
        std::this_thread::yield();
    ARRAY<GAME_OBJECT_ACCESSOR*> pins;
    EXPECT_FALSE(_factory->PinObjects(job, pins));
    EXPECT_EQ(pins.GetCount(), 0u);
    step = 2;
    holder.join();
    EXPECT_TRUE(_factory->PinObjects(job, pins));
    ASSERT_EQ(pins.GetCount(), 2u);
    EXPECT_EQ(pins[0]->GetObject(), &first);
    _factory->UnpinObjects(pins);
    _factory->Submit(job, GFM_RUN_HERE);
    _world->UnregisterEntry(&first);
    _world->UnregisterEntry(&second);
}

TEST_F(GameFactoryTest, DestroyingTheWorldDoesNotWaitForAMainStepNoFrameRuns)
{
    TEST_FACTORY_JOB* job = MakeTestJob(*_factory, _log, "stuck", STEP_ALL);
    _factory->Submit(job, GFM_CHILD_OR_QUEUE);
    // Once the worker has posted the main step, no frame will ever run it.
    PHASE_SLOT& slot = TASK_MANAGER::Get()->GetSlot(FP_GAMEOBJECTFACTORY);
    for (bool posted = false; !posted; std::this_thread::yield())
    {
        SPIN_LOCK_SCOPE scope(slot._lock);
        posted = !slot._queue._queued.IsEmpty();
    }
    GAME_ENGINE::Destroy();
    EXPECT_TRUE(_log.Names().empty());
    SPIN_LOCK_SCOPE scope(slot._lock);
    EXPECT_TRUE(slot._queue._queued.IsEmpty());
}

TEST_F(GameFactoryTest, TheRingDeletesAfterFiftyAdvancesAndStandsStillWhileAScriptThreadRuns)
{
    std::atomic<int> deleted{0};
    _world->QueueDelayedDelete(new COUNTED_OBJECT(deleted));
    for (u32 i = 0; i + 1 < DELAYED_DELETE_RING::ROW_COUNT; ++i)
        _world->GetDelayedDeleteRing().Advance();
    EXPECT_EQ(deleted.load(), 0);
    EXPECT_EQ(_world->GetDelayedDeleteRing().GetQueuedCount(), 1u);

    VM_SERVICE* vm = VM_SERVICE::Create();
    vm->BeginScriptThread();
    _world->RunFrameTask();
    EXPECT_EQ(deleted.load(), 0);
    vm->EndScriptThread();
    _world->RunFrameTask();
    EXPECT_EQ(deleted.load(), 1);
    VM_SERVICE::Destroy();

    // What is still queued goes with the world.
    _world->QueueDelayedDelete(new COUNTED_OBJECT(deleted));
    GAME_ENGINE::Destroy();
    EXPECT_EQ(deleted.load(), 2);
}

TEST_F(GameFactoryTest, StartedServicesAdvanceTheRingEveryFrame)
{
    std::atomic<int> deleted{0};
    TASK_MANAGER* manager = TASK_MANAGER::Get();
    const u32 factoryTasks = manager->GetSlot(FP_GAMEOBJECTFACTORY).GetTaskCount();
    const u32 budgetTasks = manager->GetSlot(FP_POSTEVENTMANAGER).GetTaskCount();
    _world->StartServices();
    EXPECT_EQ(manager->GetSlot(FP_GAMEOBJECTFACTORY).GetTaskCount(), factoryTasks + 1);
    EXPECT_EQ(manager->GetSlot(FP_POSTEVENTMANAGER).GetTaskCount(), budgetTasks + 1);
    _world->QueueDelayedDelete(new COUNTED_OBJECT(deleted));
    for (u32 i = 0; i < DELAYED_DELETE_RING::ROW_COUNT; ++i)
    {
        EXPECT_EQ(deleted.load(), 0);
        TASK_MANAGER::Get()->RunFrame();
    }
    EXPECT_EQ(deleted.load(), 1);
    _world->StopServices();
    EXPECT_EQ(manager->GetSlot(FP_GAMEOBJECTFACTORY).GetTaskCount(), factoryTasks);
    EXPECT_EQ(manager->GetSlot(FP_POSTEVENTMANAGER).GetTaskCount(), budgetTasks);
}

TEST_F(GameFactoryTest, TheFrameBudgetIsOneMillisecondUnlessSetOtherwise)
{
    EXPECT_EQ(_factory->GetFrameBudget(), GAME_FACTORY::FACTORY_TIME_BUDGET);
    EXPECT_EQ(GAME_FACTORY::FACTORY_TIME_BUDGET, 1.0);
    _factory->SetFrameBudget(0.0);
    _factory->ResetFrameBudget();
    EXPECT_TRUE(_factory->IsFrameBudgetSpent());
    // Far more than any test lasts.
    _factory->SetFrameBudget(1.0e12);
    EXPECT_FALSE(_factory->IsFrameBudgetSpent());
}
} // namespace KMT
