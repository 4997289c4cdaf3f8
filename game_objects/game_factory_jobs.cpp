// The steps of the life-cycle job kinds: pinning their objects, filling step queues with object
// steps and running them, and taking destroyed objects out of the world.
#include "game_objects/game_factory_jobs.h"
#include "game_objects/game_object_pool.h"

#include "game_objects/game_engine.h"
#include "game_objects/game_object.h"

#include "platform/threads/thread_id.h"

#include "core/flag_scope.h"

#include <algorithm>

namespace KMT
{
GAME_FACTORY_JOB* MakeLifeCycleJob(GAME_FACTORY* factory, u32 kind)
{
    switch (kind)
    {
    case GFJ_ACTIVATE_OBJECTS:
        return new ACTIVATE_OBJECTS_JOB(factory, true);
    case GFJ_DEACTIVATE_OBJECTS:
        return new ACTIVATE_OBJECTS_JOB(factory, false);
    case GFJ_DESTROY_OBJECTS:
        return new DESTROY_OBJECTS_JOB(factory);
    case GFJ_REGISTER_OBJECTS:
        return new REGISTER_OBJECTS_JOB(factory);
    case GFJ_UNREGISTER_OBJECTS:
        return new UNREGISTER_OBJECTS_JOB(factory);
    case GFJ_UNREGISTER_OBJECTS_THREAD:
        return new UNREGISTER_OBJECTS_THREAD_JOB(factory);
    case GFJ_RUN_STEP_QUEUE:
        return new RUN_STEP_QUEUE_JOB(factory, nullptr);
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------
// LIFE_CYCLE_JOB

bool LIFE_CYCLE_JOB::TryPinObjects(ARRAY<GAME_OBJECT_ACCESSOR*>& pins)
{
    if (GetFactory()->PinObjects(this, pins))
        return true;
    YieldThread();
    return false;
}

bool LIFE_CYCLE_JOB::PinObjectsWaiting(ARRAY<GAME_OBJECT_ACCESSOR*>& pins)
{
    while (!GetFactory()->PinObjects(this, pins))
    {
        if (GetFactory()->IsStopping())
            return false;
        YieldThread();
    }
    return true;
}

void LIFE_CYCLE_JOB::HandQueueOn(COMPONENT_STEP_QUEUE& queue)
{
    if (!IsTimeSliced())
    {
        queue.SetBudget(nullptr);
        queue.Run();
        return;
    }
    RUN_STEP_QUEUE_JOB* runner =
        static_cast<RUN_STEP_QUEUE_JOB*>(GetFactory()->CreateJob(GFJ_RUN_STEP_QUEUE));
    runner->SetQueue(&queue);
    runner->GetObjectEntries().Reserve(GetObjectEntries().GetCount());
    for (const OBJECT_ENTRY& entry : GetObjectEntries())
        runner->GetObjectEntries().PushBack(entry);
    // This step runs on this thread: the runner becomes its first child.
    GetFactory()->Submit(runner, GFM_CHILD_OR_QUEUE);
}

// ---------------------------------------------------------------------------------------
// ACTIVATE_OBJECTS, DEACTIVATE_OBJECTS

ACTIVATE_OBJECTS_JOB::ACTIVATE_OBJECTS_JOB(GAME_FACTORY* factory, bool activate)
    : LIFE_CYCLE_JOB(factory), _activate(activate)
{
}

bool ACTIVATE_OBJECTS_JOB::MainStepAfter()
{
    ARRAY<GAME_OBJECT_ACCESSOR*> pins;
    if (!TryPinObjects(pins))
        return false;
    for (GAME_OBJECT_ACCESSOR* pin : pins)
    {
        GAME_OBJECT* object = pin->GetObject();
        if (object == nullptr)
            continue;
        if (_activate)
            object->Activate(_queue);
        else
            object->Deactivate(_queue);
    }
    HandQueueOn(_queue);
    GetFactory()->UnpinObjects(pins);
    return true;
}

// ---------------------------------------------------------------------------------------
// REGISTER_OBJECTS

void REGISTER_OBJECTS_JOB::WorkerStep()
{
    ARRAY<GAME_OBJECT_ACCESSOR*> pins;
    if (!PinObjectsWaiting(pins))
        return;
    for (GAME_OBJECT_ACCESSOR* pin : pins)
        if (GAME_OBJECT* object = pin->GetObject())
            object->Instantiate(_instantiate);
    _instantiate.Run();
    for (GAME_OBJECT_ACCESSOR* pin : pins)
        if (GAME_OBJECT* object = pin->GetObject())
            object->RegisterThread(_registerThread);
    _registerThread.Run();
    GetFactory()->UnpinObjects(pins);
}

bool REGISTER_OBJECTS_JOB::MainStepAfter()
{
    ARRAY<GAME_OBJECT_ACCESSOR*> pins;
    if (!TryPinObjects(pins))
        return false;
    for (GAME_OBJECT_ACCESSOR* pin : pins)
        if (GAME_OBJECT* object = pin->GetObject())
            object->RegisterMain(_registerMain);
    HandQueueOn(_registerMain);
    GetFactory()->UnpinObjects(pins);
    return true;
}

float REGISTER_OBJECTS_JOB::GetProgress() const
{
    return std::clamp(_registerThread.GetProgress(), 0.0f, 1.0f);
}

// ---------------------------------------------------------------------------------------
// UNREGISTER_OBJECTS, UNREGISTER_OBJECTS_THREAD

bool UNREGISTER_OBJECTS_JOB::MainStepBefore()
{
    // The frame thread never waits for a pin a worker holds: the step comes again.
    ARRAY<GAME_OBJECT_ACCESSOR*> pins;
    if (!TryPinObjects(pins))
        return false;
    for (GAME_OBJECT_ACCESSOR* pin : pins)
        if (GAME_OBJECT* object = pin->GetObject())
            object->UnregisterMain(_queue);
    HandQueueOn(_queue);
    GetFactory()->UnpinObjects(pins);
    return true;
}

void UNREGISTER_OBJECTS_THREAD_JOB::WorkerStep()
{
    ARRAY<GAME_OBJECT_ACCESSOR*> pins;
    if (!PinObjectsWaiting(pins))
        return;
    for (GAME_OBJECT_ACCESSOR* pin : pins)
        if (GAME_OBJECT* object = pin->GetObject())
            object->UnregisterThread(_queue);
    _queue.Run();
    for (GAME_OBJECT_ACCESSOR* pin : pins)
        if (GAME_OBJECT* object = pin->GetObject())
            object->Release(_queue);
    _queue.Run();
    GetFactory()->UnpinObjects(pins);
}

// ---------------------------------------------------------------------------------------
// DESTROY_OBJECTS

void DESTROY_OBJECTS_JOB::AddTarget(GAME_OBJECT* object)
{
    _targets.PushBack(GAME_OBJECT_REF(object));
}

bool DESTROY_OBJECTS_JOB::MainStepBefore()
{
    GAME_ENGINE* world = GAME_ENGINE::Get();
    while (_resumeIndex < _targets.GetCount())
    {
        GAME_OBJECT_ACCESSOR pin;
        bool pinned = false;
        {
            // Only the pin is taken under the flag: unregistering may wait for an owner's pin.
            FLAG_SCOPE scope(GetFactory()->GetPinFlag());
            pinned = pin.TryAcquire(_targets[_resumeIndex]);
        }
        if (!pinned)
        {
            // Called again (next frame when time-sliced), from this object on.
            YieldThread();
            return false;
        }
        ++_resumeIndex;
        if (GAME_OBJECT* object = pin.GetObject())
        {
            if (world != nullptr)
                world->UnregisterEntry(object);
            _handled.PushBack(object);
        }
        pin.Release();
    }
    return true;
}

void DESTROY_OBJECTS_JOB::WorkerStep()
{
    GAME_ENGINE* world = GAME_ENGINE::Get();
    for (GAME_OBJECT* object : _handled)
    {
        object->DeleteComponents();
        DeleteInstancePool(object->GetInstancePool());
        object->SetInstancePool(nullptr);
    }
    for (GAME_OBJECT* object : _handled)
    {
        if (world != nullptr)
            world->QueueDelayedDelete(object);
        else
            delete object;
    }
    _handled.Clear();
}

// ---------------------------------------------------------------------------------------
// RUN_STEP_QUEUE

bool RUN_STEP_QUEUE_JOB::MainStepAfter()
{
    if (_queue == nullptr)
        return true;
    ARRAY<GAME_OBJECT_ACCESSOR*> pins;
    if (!TryPinObjects(pins))
        return false;
    _queue->SetBudget(IsTimeSliced() ? &_budget : nullptr);
    const bool empty = _queue->Run();
    GetFactory()->UnpinObjects(pins);
    return empty;
}
} // namespace KMT
