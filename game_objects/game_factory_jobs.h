// The life-cycle job kinds of the game factory: registration, activation, deactivation,
// unregistration and destruction of whole sets of objects, and the job that runs a step queue
// across frames.
#pragma once

#include "game_objects/game_component_steps.h"
#include "game_objects/game_factory.h"
#include "game_objects/game_object_ref.h"

#include "core/array.h"
#include "core/types.h"

namespace KMT
{
class GAME_OBJECT;

// The kinds built here (0, 4, 6, 7, 8, 9, 34); null for any other.
GAME_FACTORY_JOB* MakeLifeCycleJob(GAME_FACTORY* factory, u32 kind);

// Time-sliced queues stop once the factory's frame budget is spent.
class FACTORY_FRAME_BUDGET : public STEP_TIME_BUDGET
{
public:
    explicit FACTORY_FRAME_BUDGET(GAME_FACTORY* factory) : _factory(factory) {}
    bool Spend(double) override { return _factory->IsFrameBudgetSpent(); }

private:
    GAME_FACTORY* _factory;
};

// Shared by the kinds that fill a step queue on pinned objects and hand it on.
class LIFE_CYCLE_JOB : public GAME_FACTORY_JOB
{
public:
    using GAME_FACTORY_JOB::GAME_FACTORY_JOB;

protected:
    // One pass over the job's objects; false (nothing pinned, after a yield) when another thread
    // holds one of them.
    bool TryPinObjects(ARRAY<GAME_OBJECT_ACCESSOR*>& pins);
    // Repeats the pass until it succeeds; false when the factory stops meanwhile.
    bool PinObjectsWaiting(ARRAY<GAME_OBJECT_ACCESSOR*>& pins);
    // Time-sliced: a RUN_STEP_QUEUE job takes the queue over (a child of the job whose step runs
    // here, else queued); otherwise the queue runs to its end at once.
    void HandQueueOn(COMPONENT_STEP_QUEUE& queue);
};

// Kinds 0 and 4: one object step per pinned object, then the queue.
class ACTIVATE_OBJECTS_JOB : public LIFE_CYCLE_JOB
{
public:
    ACTIVATE_OBJECTS_JOB(GAME_FACTORY* factory, bool activate);
    u32 GetKind() const override { return _activate ? GFJ_ACTIVATE_OBJECTS : GFJ_DEACTIVATE_OBJECTS; }
    u8 GetStepMask() const override { return GFS_MAIN_AFTER; }
    bool MainStepAfter() override;
    float GetProgress() const override { return _queue.GetProgress(); }

private:
    bool _activate;
    COMPONENT_STEP_QUEUE _queue;
};

// Kind 7: instantiation and registration on a worker, registration on the main thread.
class REGISTER_OBJECTS_JOB : public LIFE_CYCLE_JOB
{
public:
    using LIFE_CYCLE_JOB::LIFE_CYCLE_JOB;
    u32 GetKind() const override { return GFJ_REGISTER_OBJECTS; }
    u8 GetStepMask() const override { return GFS_WORKER | GFS_MAIN_AFTER; }
    void WorkerStep() override;
    bool MainStepAfter() override;
    // The worker registration alone counts.
    float GetProgress() const override;

private:
    COMPONENT_STEP_QUEUE _instantiate;
    COMPONENT_STEP_QUEUE _registerThread;
    COMPONENT_STEP_QUEUE _registerMain;
};

// Kind 8: unregistration on the main thread.
class UNREGISTER_OBJECTS_JOB : public LIFE_CYCLE_JOB
{
public:
    using LIFE_CYCLE_JOB::LIFE_CYCLE_JOB;
    u32 GetKind() const override { return GFJ_UNREGISTER_OBJECTS; }
    u8 GetStepMask() const override { return GFS_MAIN_BEFORE; }
    const char* GetName() const override { return "UNREGISTER_OBJECTS"; }
    bool MainStepBefore() override;

private:
    COMPONENT_STEP_QUEUE _queue;
};

// Kind 9: unregistration on a worker, then release.
class UNREGISTER_OBJECTS_THREAD_JOB : public LIFE_CYCLE_JOB
{
public:
    using LIFE_CYCLE_JOB::LIFE_CYCLE_JOB;
    u32 GetKind() const override { return GFJ_UNREGISTER_OBJECTS_THREAD; }
    u8 GetStepMask() const override { return GFS_WORKER; }
    const char* GetName() const override { return "UNREGISTER_OBJECTS_THREAD"; }
    void WorkerStep() override;

private:
    COMPONENT_STEP_QUEUE _queue;
};

// Kind 6: takes the objects out of the world one by one on the main thread, resuming where a
// busy object stopped it; then deletes their components and queues them for delayed deletion.
class DESTROY_OBJECTS_JOB : public GAME_FACTORY_JOB
{
public:
    using GAME_FACTORY_JOB::GAME_FACTORY_JOB;
    u32 GetKind() const override { return GFJ_DESTROY_OBJECTS; }
    u8 GetStepMask() const override { return GFS_MAIN_BEFORE | GFS_WORKER; }
    bool MainStepBefore() override;
    void WorkerStep() override;

    // In destruction order.
    void AddTarget(GAME_OBJECT* object);
    u32 GetTargetCount() const { return _targets.GetCount(); }
    u32 GetResumeIndex() const { return _resumeIndex; }

private:
    ARRAY<GAME_OBJECT_REF> _targets;
    u32 _resumeIndex = 0;
    ARRAY<GAME_OBJECT*> _handled;
};

// Kind 34: runs the queue of the job that made it, a frame's budget at a time when time-sliced.
class RUN_STEP_QUEUE_JOB : public LIFE_CYCLE_JOB
{
public:
    RUN_STEP_QUEUE_JOB(GAME_FACTORY* factory, COMPONENT_STEP_QUEUE* queue)
        : LIFE_CYCLE_JOB(factory), _queue(queue), _budget(factory)
    {
    }
    u32 GetKind() const override { return GFJ_RUN_STEP_QUEUE; }
    u8 GetStepMask() const override { return GFS_MAIN_AFTER; }
    bool MainStepAfter() override;
    float GetProgress() const override { return _queue != nullptr ? _queue->GetProgress() : 1.0f; }
    void SetQueue(COMPONENT_STEP_QUEUE* queue) { _queue = queue; }

private:
    COMPONENT_STEP_QUEUE* _queue;
    FACTORY_FRAME_BUDGET _budget;
};
} // namespace KMT
