// The life-cycle job kinds and the world's requests: steps and names of the kinds, requests with
// nothing to do, whole life cycles in priority order, time slicing across frames, pinned objects
// resumed later, hierarchies, owned dynamic objects, target states and destroying everything.
#include "game_objects/game_factory_jobs.h"
#include "game_objects/game_object_pool.h"

#include "game_objects/tests/game_lifecycle_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace KMT
{
namespace
{
using TESTING::FOREIGN_PIN;
using TESTING::HOOK_RECORD;

class LifeCycleJobTest : public TESTING::LIFECYCLE_TEST
{
protected:
    static std::vector<i32> Priorities(const std::vector<HOOK_RECORD>& records)
    {
        std::vector<i32> out;
        for (const HOOK_RECORD& record : records)
            out.push_back(record._priority);
        return out;
    }
    static std::vector<i64> Objects(const std::vector<HOOK_RECORD>& records)
    {
        std::vector<i64> out;
        for (const HOOK_RECORD& record : records)
            out.push_back(record._object);
        return out;
    }
};

class COUNTING_OBSERVER : public LISTENER
{
public:
    void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify2(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify3(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify4(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { ++_told; }
    int _told = 0;
};
} // namespace

TEST_F(LifeCycleJobTest, KindsCarryTheirStepsAndTheUnregistrationKindsTheirNames)
{
    const struct
    {
        u32 kind;
        u8 mask;
        const char* name;
    } cases[] = {{GFJ_ACTIVATE_OBJECTS, GFS_MAIN_AFTER, nullptr},
                 {GFJ_DEACTIVATE_OBJECTS, GFS_MAIN_AFTER, nullptr},
                 {GFJ_DESTROY_OBJECTS, GFS_MAIN_BEFORE | GFS_WORKER, nullptr},
                 {GFJ_REGISTER_OBJECTS, GFS_WORKER | GFS_MAIN_AFTER, nullptr},
                 {GFJ_UNREGISTER_OBJECTS, GFS_MAIN_BEFORE, "UNREGISTER_OBJECTS"},
                 {GFJ_UNREGISTER_OBJECTS_THREAD, GFS_WORKER, "UNREGISTER_OBJECTS_THREAD"},
                 {GFJ_RUN_STEP_QUEUE, GFS_MAIN_AFTER, nullptr}};
    for (const auto& c : cases)
    {
        GAME_FACTORY_JOB* job = _factory->CreateJob(c.kind);
        ASSERT_NE(job, nullptr) << c.kind;
        EXPECT_EQ(job->GetKind(), c.kind);
        EXPECT_EQ(job->GetStepMask(), c.mask) << c.kind;
        EXPECT_EQ(std::string(job->GetName() ? job->GetName() : ""), std::string(c.name ? c.name : ""));
        // Without objects every step has nothing to do.
        EXPECT_EQ(_factory->Submit(job, GFM_RUN_HERE), nullptr);
        EXPECT_FALSE(_factory->IsLive(job));
    }
}

TEST_F(LifeCycleJobTest, RequestsOnAReferenceThatDoesNotResolveAnswerNullAndSubmitNothing)
{
    GAME_OBJECT_REF nowhere(999, 0);
    const struct
    {
        const char* name;
        GAME_FACTORY_JOB* (*request)(GAME_ENGINE*, GAME_OBJECT_REF&);
    } cases[] = {
        {"register",
         [](GAME_ENGINE* w, GAME_OBJECT_REF& r) { return w->RequestRegisterObject(r, GFM_CHILD_OR_QUEUE); }},
        {"activate",
         [](GAME_ENGINE* w, GAME_OBJECT_REF& r) { return w->RequestActivateObject(r, GFM_CHILD_OR_QUEUE); }},
        {"unregister", [](GAME_ENGINE* w, GAME_OBJECT_REF& r)
         { return w->RequestUnregisterObject(r, GFM_CHILD_OR_QUEUE); }},
        {"deactivate", [](GAME_ENGINE* w, GAME_OBJECT_REF& r)
         { return w->RequestDeactivateObject(r, GFM_CHILD_OR_QUEUE, true); }},
        {"destroy",
         [](GAME_ENGINE* w, GAME_OBJECT_REF& r) { return w->RequestDestroyObject(r, GFM_CHILD_OR_QUEUE); }},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.request(_world, nowhere), nullptr) << c.name;
        EXPECT_EQ(_factory->GetLiveJobCount(), 0u) << c.name;
    }
    EXPECT_FALSE(_world->MarkRegisterHierarchy(nowhere));
    EXPECT_FALSE(_world->MarkActivateHierarchy(nowhere));
    EXPECT_FALSE(_world->MarkUnregisterHierarchy(nowhere));
    EXPECT_FALSE(_world->MarkDeactivateHierarchy(nowhere, false));
}

TEST_F(LifeCycleJobTest, RequestsWhoseObjectsAreAllInTheWantedStateAnswerNull)
{
    GAME_OBJECT* active = MakeObject(1);
    GAME_OBJECT* released = MakeObject(2);
    GAME_OBJECT* doomed = MakeObject(3);
    GAME_OBJECT_REF activeRef(1, 0), releasedRef(2, 0), doomedRef(3, 0);
    _world->RequestActivateObject(activeRef, GFM_RUN_HERE);
    ASSERT_TRUE(IsFullyAt(active, STATE_ACTIVATED));
    doomed->MarkDestroy();

    EXPECT_EQ(_world->RequestRegisterObject(activeRef, GFM_CHILD_OR_QUEUE), nullptr);
    EXPECT_EQ(_world->RequestActivateObject(activeRef, GFM_CHILD_OR_QUEUE), nullptr);
    EXPECT_EQ(_world->RequestUnregisterObject(releasedRef, GFM_CHILD_OR_QUEUE), nullptr);
    EXPECT_EQ(_world->RequestDeactivateObject(releasedRef, GFM_CHILD_OR_QUEUE, false), nullptr);
    EXPECT_EQ(_world->RequestDestroyObject(doomedRef, GFM_CHILD_OR_QUEUE), nullptr);
    EXPECT_EQ(_factory->GetLiveJobCount(), 0u);
    EXPECT_TRUE(IsFullyAt(released, STATE_RELEASED));
    // Handed back to the fixture's final destruction.
    doomed->SetTargetState(STATE_RELEASED);
}

TEST_F(LifeCycleJobTest, ModeZeroRunsTheWholeLifeCycleInPriorityOrderWithinTheJobsOwnSteps)
{
    GAME_OBJECT* object = MakeObject(1);
    MakeObject(2);
    GAME_OBJECT_REF reference(1, 0);

    EXPECT_EQ(_world->RequestActivateObject(reference, GFM_RUN_HERE), nullptr);
    EXPECT_TRUE(IsFullyAt(object, STATE_ACTIVATED));
    const std::vector<HOOK_RECORD> up = _log.Take();
    const struct
    {
        const char* hook;
        u32 kind;
    } bringUp[] = {{"Instantiate", GFJ_REGISTER_OBJECTS},
                   {"RegisterThread", GFJ_REGISTER_OBJECTS},
                   {"RegisterMain", GFJ_REGISTER_OBJECTS},
                   {"Activate", GFJ_ACTIVATE_OBJECTS}};
    for (const auto& step : bringUp)
    {
        std::vector<HOOK_RECORD> records;
        for (const HOOK_RECORD& record : up)
            if (record._hook == step.hook)
                records.push_back(record);
        EXPECT_EQ(Priorities(records), (std::vector<i32>{1, 7, 13, 25})) << step.hook;
        for (const HOOK_RECORD& record : records)
        {
            // Not handed to a step-queue job: the queue ran inside the job's own step.
            EXPECT_EQ(record._jobKind, i64(step.kind)) << step.hook;
            EXPECT_TRUE(record._mainThread);
            EXPECT_EQ(record._object, 1);
        }
    }

    _world->RequestDeactivateObject(reference, GFM_RUN_HERE, false);
    EXPECT_TRUE(IsFullyAt(object, STATE_REGISTERED_MAIN));
    const std::vector<HOOK_RECORD> deactivated = _log.Take("Deactivate");
    EXPECT_EQ(Priorities(deactivated), (std::vector<i32>{25, 13, 7, 1}));
    EXPECT_EQ(deactivated[0]._jobKind, i64(GFJ_DEACTIVATE_OBJECTS));

    _world->RequestUnregisterObject(reference, GFM_RUN_HERE);
    EXPECT_TRUE(IsFullyAt(object, STATE_RELEASED));
    const std::vector<HOOK_RECORD> down = _log.Take();
    const struct
    {
        const char* hook;
        u32 kind;
    } takeDown[] = {{"UnregisterMain", GFJ_UNREGISTER_OBJECTS},
                    {"UnregisterThread", GFJ_UNREGISTER_OBJECTS_THREAD},
                    {"Release", GFJ_UNREGISTER_OBJECTS_THREAD}};
    for (const auto& step : takeDown)
    {
        std::vector<HOOK_RECORD> records;
        for (const HOOK_RECORD& record : down)
            if (record._hook == step.hook)
                records.push_back(record);
        EXPECT_EQ(Priorities(records), (std::vector<i32>{25, 13, 7, 1})) << step.hook;
        EXPECT_EQ(records[0]._jobKind, i64(step.kind)) << step.hook;
    }

    _world->RequestDestroyObject(reference, GFM_RUN_HERE);
    EXPECT_FALSE(Resolves(1));
    EXPECT_TRUE(Resolves(2));
    EXPECT_EQ(_world->GetDelayedDeleteRing().GetQueuedCount(), 1u);
    for (u32 i = 0; i + 1 < DELAYED_DELETE_RING::ROW_COUNT; ++i)
        RunFrame();
    EXPECT_EQ(_freed.GetCount(), 0);
    RunFrame();
    EXPECT_EQ(_freed.GetCount(), 1);
}

TEST_F(LifeCycleJobTest, TimeSlicedActivationRunsThroughAStepQueueJobAcrossFrames)
{
    GAME_OBJECT* parent = MakeObject(1);
    GAME_OBJECT* child = MakeObject(2, 1);
    GAME_OBJECT_REF reference(1, 0);
    _world->RequestRegisterObject(reference, GFM_RUN_HERE);
    ASSERT_TRUE(IsFullyAt(child, STATE_REGISTERED_MAIN));
    _log.Take();

    // Every record spends the whole frame: one runs per frame.
    _factory->SetFrameBudget(0.0);
    EXPECT_NE(_world->RequestActivateObject(reference, GFM_CHILD_OR_QUEUE), nullptr);
    RunFramesUntilIdle();
    EXPECT_TRUE(IsFullyAt(parent, STATE_ACTIVATED));
    EXPECT_TRUE(IsFullyAt(child, STATE_ACTIVATED));

    const std::vector<HOOK_RECORD> records = _log.Take("Activate");
    EXPECT_EQ(Priorities(records), (std::vector<i32>{1, 1, 7, 7, 13, 13, 25, 25}));
    std::set<u32> frames;
    for (const HOOK_RECORD& record : records)
    {
        EXPECT_EQ(record._jobKind, i64(GFJ_RUN_STEP_QUEUE));
        EXPECT_TRUE(record._mainThread);
        EXPECT_EQ(record._phase, u32(FP_GAMEOBJECTFACTORY));
        frames.insert(record._frame);
    }
    EXPECT_EQ(frames.size(), records.size());
}

TEST_F(LifeCycleJobTest, ActivationWhoseObjectIsPinnedByAnotherThreadActivatesInALaterFrame)
{
    GAME_OBJECT* object = MakeObject(1);
    GAME_OBJECT_REF reference(1, 0);
    _world->RequestRegisterObject(reference, GFM_RUN_HERE);
    _log.Take();

    FOREIGN_PIN pin(object);
    GAME_FACTORY_JOB* job = _factory->CreateJob(GFJ_ACTIVATE_OBJECTS);
    ARRAY<GAME_OBJECT*> objects;
    objects.PushBack(object);
    job->SetObjects(objects);
    object->MarkActivate();
    ASSERT_EQ(_factory->Submit(job, GFM_CHILD_OR_QUEUE), job);
    RunFramesUntil([job] { return job->GetStatus() >= GFJS_AFTER_RUNNING; });
    for (int i = 0; i < 3; ++i)
        RunFrame();
    EXPECT_TRUE(_factory->IsLive(job));
    EXPECT_TRUE(IsFullyAt(object, STATE_REGISTERED_MAIN));
    EXPECT_TRUE(_log.Take().empty());
    const u32 pinnedFrame = TASK_MANAGER::Get()->GetFrameCounter();

    pin.Release();
    RunFramesUntilIdle();
    EXPECT_TRUE(IsFullyAt(object, STATE_ACTIVATED));
    const std::vector<HOOK_RECORD> records = _log.Take("Activate");
    ASSERT_EQ(records.size(), 4u);
    for (const HOOK_RECORD& record : records)
        EXPECT_GT(record._frame, pinnedFrame);
}

TEST_F(LifeCycleJobTest, DestructionDeletesTheInstancePoolOnTheWorkerBeforeTheRingFreesTheObject)
{
    GAME_OBJECT* object = MakeObject(1);
    ASSERT_NE(CreateInstancePool(*object), nullptr);
    DESTROY_OBJECTS_JOB* job = static_cast<DESTROY_OBJECTS_JOB*>(_factory->CreateJob(GFJ_DESTROY_OBJECTS));
    object->MarkDestroy();
    job->AddTarget(object);
    ASSERT_EQ(_factory->Submit(job, GFM_RUN_HERE), nullptr);
    EXPECT_FALSE(Resolves(1));
    ASSERT_EQ(_freed.GetCount(), 0);
    EXPECT_EQ(object->GetInstancePool(), nullptr);
    EXPECT_EQ(object->GetComponents().GetCount(), 0u);
}

TEST_F(LifeCycleJobTest, DestructionOfTenWhoseFourthIsPinnedUnregistersThreeThenResumes)
{
    std::vector<GAME_OBJECT*> objects;
    for (i64 id = 1; id <= 10; ++id)
        objects.push_back(MakeObject(id));
    DESTROY_OBJECTS_JOB* job = static_cast<DESTROY_OBJECTS_JOB*>(_factory->CreateJob(GFJ_DESTROY_OBJECTS));
    for (GAME_OBJECT* object : objects)
    {
        object->MarkDestroy();
        job->AddTarget(object);
    }
    FOREIGN_PIN pin(objects[3]);
    ASSERT_EQ(_factory->Submit(job, GFM_CHILD_OR_QUEUE), job);
    RunFramesUntil([] { return !Resolves(1); });
    for (int frame = 0; frame < 3; ++frame)
    {
        for (i64 id = 1; id <= 10; ++id)
            EXPECT_EQ(Resolves(id), id >= 4) << id;
        EXPECT_EQ(job->GetResumeIndex(), 3u);
        RunFrame();
    }

    pin.Release();
    RunFramesUntilIdle();
    for (i64 id = 1; id <= 10; ++id)
        EXPECT_FALSE(Resolves(id)) << id;
    // Frames keep running while the worker finishes, so the ring may already have let some go.
    EXPECT_EQ(_world->GetDelayedDeleteRing().GetQueuedCount() + static_cast<u32>(_freed.GetCount()), 10u);
    for (u32 i = 0; i < DELAYED_DELETE_RING::ROW_COUNT; ++i)
        RunFrame();
    EXPECT_EQ(_freed.GetCount(), 10);
}

TEST_F(LifeCycleJobTest, ActivationTakesTheParentWhenItActivatesItsChildren)
{
    const struct
    {
        bool activateChildren;
        bool parentActive;
        bool siblingActive;
    } cases[] = {{true, true, true}, {false, false, false}};
    i64 base = 10;
    for (const auto& c : cases)
    {
        GAME_OBJECT* parent = MakeObject(base);
        parent->SetFlag(GAME_OBJECT::FLAG_ACTIVATE_CHILDREN, c.activateChildren);
        GAME_OBJECT* child = MakeObject(base + 1, base);
        GAME_OBJECT* sibling = MakeObject(base + 2, base);
        GAME_OBJECT_REF reference(base + 1, 0);
        _world->RequestActivateObject(reference, GFM_RUN_HERE);
        EXPECT_TRUE(IsFullyAt(child, STATE_ACTIVATED));
        EXPECT_EQ(IsFullyAt(parent, STATE_ACTIVATED), c.parentActive);
        EXPECT_EQ(IsFullyAt(sibling, STATE_ACTIVATED), c.siblingActive);
        base += 10;
    }
}

TEST_F(LifeCycleJobTest, DeactivationFirstDestroysTheDynamicObjectsTheObjectOwns)
{
    GAME_OBJECT* owner = MakeObject(1);
    GAME_OBJECT* owned = MakeObject(2, 0, true);
    owned->SetOwner(GAME_OBJECT_REF(1, 0));
    GAME_OBJECT_REF ownerRef(1, 0), ownedRef(2, 0);
    _world->RequestActivateObject(ownerRef, GFM_RUN_HERE);
    _world->RequestActivateObject(ownedRef, GFM_RUN_HERE);
    ASSERT_TRUE(IsFullyAt(owned, STATE_ACTIVATED));
    _log.Take();

    _world->RequestDeactivateObject(ownerRef, GFM_RUN_HERE, false);
    EXPECT_FALSE(Resolves(2));
    EXPECT_TRUE(IsFullyAt(owner, STATE_REGISTERED_MAIN));
    EXPECT_EQ(owner->GetOwnedObjects().GetCount(), 0u);
    const std::vector<HOOK_RECORD> records = _log.Take("Deactivate");
    ASSERT_EQ(records.size(), 8u);
    EXPECT_EQ(Objects(records), (std::vector<i64>{2, 2, 2, 2, 1, 1, 1, 1}));
}

TEST_F(LifeCycleJobTest, DeactivationFollowsTheChildrensRedirectsOnlyWhenAsked)
{
    i64 base = 10;
    for (const bool follow : {true, false})
    {
        GAME_OBJECT_REF parentRef(base, 0), otherRef(base + 2, 0);
        MakeObject(base);
        GAME_OBJECT* child = MakeObject(base + 1, base);
        GAME_OBJECT* other = MakeObject(base + 2);
        _world->RequestActivateObject(parentRef, GFM_RUN_HERE);
        _world->RequestActivateObject(otherRef, GFM_RUN_HERE);
        _world->SetRedirect({base + 1, 0}, {base + 2, 0});

        _world->RequestDeactivateObject(parentRef, GFM_RUN_HERE, follow);
        EXPECT_EQ(IsFullyAt(child, STATE_ACTIVATED), follow) << follow;
        EXPECT_EQ(IsFullyAt(other, STATE_ACTIVATED), !follow) << follow;
        _world->ClearRedirect({base + 1, 0});
        base += 10;
    }
}

TEST_F(LifeCycleJobTest, DestructionTakesTheHierarchyDownDeepestFirst)
{
    MakeObject(1);
    MakeObject(2, 1);
    MakeObject(3, 2);
    GAME_OBJECT_REF reference(1, 0);
    _world->RequestActivateObject(reference, GFM_RUN_HERE);
    _log.Take();

    EXPECT_EQ(_world->RequestDestroyObject(reference, GFM_RUN_HERE), nullptr);
    for (i64 id = 1; id <= 3; ++id)
        EXPECT_FALSE(Resolves(id)) << id;
    const std::vector<HOOK_RECORD> records = _log.Take("Deactivate");
    ASSERT_EQ(records.size(), 12u);
    EXPECT_EQ(Objects(std::vector<HOOK_RECORD>(records.begin(), records.begin() + 3)),
              (std::vector<i64>{3, 2, 1}));
    EXPECT_EQ(_world->GetDelayedDeleteRing().GetQueuedCount(), 3u);
    // A second request finds nothing.
    EXPECT_EQ(_world->RequestDestroyObject(reference, GFM_CHILD_OR_QUEUE), nullptr);
}

TEST_F(LifeCycleJobTest, TargetMarkingAloneMovesNothingUntilTheTargetStateIsRequested)
{
    GAME_OBJECT* registered = MakeObject(1);
    GAME_OBJECT* active = MakeObject(2);
    GAME_OBJECT_REF registeredRef(1, 0), activeRef(2, 0);
    EXPECT_TRUE(_world->MarkRegisterHierarchy(registeredRef));
    EXPECT_TRUE(_world->MarkActivateHierarchy(activeRef));
    EXPECT_EQ(registered->GetTargetState(), STATE_REGISTERED_MAIN);
    EXPECT_EQ(active->GetTargetState(), STATE_ACTIVATED);
    EXPECT_EQ(_factory->GetLiveJobCount(), 0u);
    EXPECT_TRUE(IsFullyAt(active, STATE_RELEASED));

    _world->RequestTargetState(registeredRef);
    _world->RequestTargetState(activeRef);
    EXPECT_TRUE(IsFullyAt(registered, STATE_REGISTERED_MAIN));
    EXPECT_TRUE(IsFullyAt(active, STATE_ACTIVATED));

    EXPECT_TRUE(_world->MarkDeactivateHierarchy(activeRef, false));
    EXPECT_EQ(active->GetTargetState(), STATE_REGISTERED_MAIN);
    EXPECT_TRUE(_world->MarkUnregisterHierarchy(activeRef));
    EXPECT_EQ(active->GetTargetState(), STATE_RELEASED);
}

TEST_F(LifeCycleJobTest, DestroyAllObjectsTakesUnownedDynamicObjectsAndStaticRootsThenTellsObservers)
{
    MakeObject(1);
    MakeObject(2, 1);
    GAME_OBJECT* dynamic = MakeObject(3, 0, true);
    dynamic->SetOwner(GAME_OBJECT_REF());
    for (i64 id : {1, 3})
    {
        GAME_OBJECT_REF reference(id, 0);
        _world->RequestActivateObject(reference, GFM_RUN_HERE);
    }
    COUNTING_OBSERVER observer;
    _world->AddListener(&observer);
    _world->DestroyAllObjects();
    _world->RemoveListener(&observer);
    for (i64 id = 1; id <= 3; ++id)
        EXPECT_FALSE(Resolves(id)) << id;
    EXPECT_EQ(_world->GetUnownedObjectCount(), 0u);
    EXPECT_EQ(observer._told, 1);
    EXPECT_EQ(_world->GetDelayedDeleteRing().GetQueuedCount(), 3u);
}

TEST_F(LifeCycleJobTest, RegistrationReportsTheWorkerRegistrationAsItsProgress)
{
    GAME_OBJECT* object = MakeObject(1);
    GAME_FACTORY_JOB* job = _factory->CreateJob(GFJ_REGISTER_OBJECTS);
    ARRAY<GAME_OBJECT*> objects;
    objects.PushBack(object);
    job->SetObjects(objects);
    object->MarkRegister();
    EXPECT_EQ(job->GetProgress(), 0.0f);
    // Unsubmitted: the caller makes it a child later.
    ASSERT_EQ(_factory->Submit(job, 3), job);
    GAME_FACTORY_JOB* group = _factory->CreateJob(GFJ_GROUP);
    _factory->AddChild(group, job);
    float done = 0.0f, total = 0.0f;
    ASSERT_TRUE(_factory->GetProgress(group, done, total));
    EXPECT_EQ(total, 2.0f);
    EXPECT_EQ(done, 1.0f);
    _factory->Submit(group, GFM_RUN_HERE);
    EXPECT_TRUE(IsFullyAt(object, STATE_REGISTERED_MAIN));
}
} // namespace KMT
