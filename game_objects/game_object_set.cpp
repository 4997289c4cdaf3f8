// GAME_OBJECT_SET: instantiation through CREATE_OBJECTS, the life-cycle requests over its objects,
// its held jobs and the deletion of sets that are no longer wanted.
#include "game_objects/game_object_set.h"

#include "game_objects/game_engine.h"
#include "game_objects/game_factory.h"
#include "game_objects/game_factory_jobs.h"
#include "game_objects/game_factory_object_jobs.h"
#include "game_objects/game_object.h"
#include "game_objects/game_object_instantiate.h"

#include "kernel/task.h"
#include "kernel/task_manager.h"
#include "core/flag_scope.h"

namespace KMT
{
namespace
{
GAME_FACTORY* SetFactory()
{
    GAME_ENGINE* world = GAME_ENGINE::Get();
    return world != nullptr ? &world->GetFactory() : nullptr;
}

// Sets waiting for their jobs before they are destroyed; main thread only.
ARRAY<GAME_OBJECT_SET*>& WaitingSets()
{
    static ARRAY<GAME_OBJECT_SET*> sets;
    return sets;
}

void* DeleteIdleSets(void*, void*, void*, void*);

CALLBACK_TASK& SetDeletionTask()
{
    static CALLBACK_TASK task(nullptr, DeleteIdleSets);
    task._phase = FP_GAMEOBJECTFACTORY;
    return task;
}

void* DeleteIdleSets(void*, void*, void*, void*)
{
    ARRAY<GAME_OBJECT_SET*>& sets = WaitingSets();
    for (u32 i = sets.GetCount(); i-- > 0;)
    {
        GAME_OBJECT_SET* set = sets[i];
        if (!set->IsIdle())
            continue;
        sets.EraseAt(i);
        set->DestroyAll(GFM_SECOND_QUEUE);
        delete set;
    }
    CALLBACK_TASK& task = SetDeletionTask();
    if (sets.IsEmpty() && task._registered != 0)
    {
        if (TASK_MANAGER* manager = TASK_MANAGER::Peek())
            manager->RemoveTask(&task);
        task._registered = 0;
    }
    return nullptr;
}
} // namespace

GAME_OBJECT_SET::~GAME_OBJECT_SET()
{
    FinishPendingJobs();
}

void GAME_OBJECT_SET::Instantiate(const ARRAY<GAME_OBJECT_GROUP_TEMPLATE*>& templates,
                                  const GAME_OBJECT_REF& owner, const char* contextName, bool save, i32 mode)
{
    FinishPendingJobs();
    if (_instantiated != 0)
        return;
    GAME_FACTORY* factory = SetFactory();
    if (factory == nullptr)
        return;
    _contextName = contextName != nullptr ? contextName : "";
    _instantiated = 1;
    auto* job = static_cast<CREATE_OBJECTS_JOB*>(factory->CreateJob(GFJ_CREATE_OBJECTS));
    if (job == nullptr)
        return;
    for (GAME_OBJECT_GROUP_TEMPLATE* record : templates)
        job->AddTemplate(record);
    job->SetResultSet(this);
    job->SetOwner(owner);
    job->SetContextName(_contextName.GetData());
    job->SetSaveFlag(save);
    KeepJob(factory->Submit(job, mode));
}

void GAME_OBJECT_SET::InstantiateOne(GAME_OBJECT_GROUP_TEMPLATE* record, const GAME_OBJECT_REF& owner,
                                     const char* contextName, bool save, i32 mode)
{
    ARRAY<GAME_OBJECT_GROUP_TEMPLATE*> templates;
    templates.PushBack(record);
    Instantiate(templates, owner, contextName, save, mode);
}

void GAME_OBJECT_SET::RegisterAll(i32 mode)
{
    FinishPendingJobs();
    GAME_ENGINE* world = GAME_ENGINE::Get();
    if (_instantiated == 0 || _registered != 0 || world == nullptr)
        return;
    _registered = 1;
    for (GAME_OBJECT_REF& object : CopyObjects())
        world->RequestRegisterObject(object, mode);
}

void GAME_OBJECT_SET::ActivateAll(i32 mode)
{
    FinishPendingJobs();
    GAME_ENGINE* world = GAME_ENGINE::Get();
    if (_instantiated == 0 || _activated != 0 || world == nullptr)
        return;
    _registered = 1;
    _activated = 1;
    for (GAME_OBJECT_REF& object : CopyObjects())
        world->RequestActivateObject(object, mode);
}

void GAME_OBJECT_SET::DeactivateAll(i32 mode, bool followRedirects)
{
    FinishPendingJobs();
    GAME_ENGINE* world = GAME_ENGINE::Get();
    if (_instantiated == 0 || _activated == 0 || world == nullptr)
        return;
    _activated = 0;
    for (GAME_OBJECT_REF& object : CopyObjects())
        world->RequestDeactivateObject(object, mode, followRedirects);
}

void GAME_OBJECT_SET::UnregisterAll(i32 mode)
{
    FinishPendingJobs();
    GAME_ENGINE* world = GAME_ENGINE::Get();
    if (_instantiated == 0 || _registered == 0 || world == nullptr)
        return;
    _registered = 0;
    _activated = 0;
    for (GAME_OBJECT_REF& object : CopyObjects())
        world->RequestUnregisterObject(object, mode);
}

void GAME_OBJECT_SET::DestroyAll(i32 mode)
{
    FinishPendingJobs();
    if (_instantiated == 0)
        return;
    ARRAY<GAME_OBJECT_REF> objects;
    {
        SPIN_LOCK_SCOPE scope(_objectsLock);
        objects = static_cast<ARRAY<GAME_OBJECT_REF>&&>(_objects);
        _objects.Clear();
        _topObjects.Clear();
    }
    _instantiated = 0;
    _registered = 0;
    _activated = 0;
    _contextName = "";
    GAME_ENGINE* world = GAME_ENGINE::Get();
    if (world == nullptr)
        return;
    for (GAME_OBJECT_REF& object : objects)
        KeepJob(world->RequestDestroyObject(object, mode));
}

ARRAY<GAME_OBJECT_REF> GAME_OBJECT_SET::CopyObjects()
{
    SPIN_LOCK_SCOPE scope(_objectsLock);
    return _objects;
}

ARRAY<GAME_OBJECT_REF> GAME_OBJECT_SET::CopyTopObjects()
{
    SPIN_LOCK_SCOPE scope(_objectsLock);
    return _topObjects;
}

u32 GAME_OBJECT_SET::GetObjectCount()
{
    SPIN_LOCK_SCOPE scope(_objectsLock);
    return _objects.GetCount();
}

void GAME_OBJECT_SET::FinishPendingJobs()
{
    GAME_FACTORY* factory = SetFactory();
    for (;;)
    {
        GAME_FACTORY_JOB* job = nullptr;
        {
            FLAG_SCOPE hold(_jobsLock);
            if (_jobs.IsEmpty())
                return;
            job = _jobs[0];
        }
        // Never run under the lock: the job may fill this set.
        if (factory != nullptr)
            factory->RunIfLive(job);
        FLAG_SCOPE hold(_jobsLock);
        _jobs.RemoveValue(job);
    }
}

bool GAME_OBJECT_SET::IsIdle()
{
    GAME_FACTORY* factory = SetFactory();
    FLAG_SCOPE hold(_jobsLock);
    for (u32 i = _jobs.GetCount(); i-- > 0;)
        if (factory == nullptr || !factory->IsLive(_jobs[i]))
            _jobs.EraseAt(i);
    return _jobs.IsEmpty();
}

u32 GAME_OBJECT_SET::GetJobCount()
{
    FLAG_SCOPE hold(_jobsLock);
    return _jobs.GetCount();
}

void GAME_OBJECT_SET::AddMadeObjects(const ARRAY<GAME_OBJECT*>& objects)
{
    IDENTITY_TABLE<bool> batch;
    batch.Reserve(objects.GetCount());
    for (const GAME_OBJECT* object : objects)
        batch.Add(object->GetIdentity(), true);
    SPIN_LOCK_SCOPE scope(_objectsLock);
    _objects.Reserve(_objects.GetCount() + objects.GetCount());
    for (GAME_OBJECT* object : objects)
    {
        _objects.PushBack(GAME_OBJECT_REF(object));
        const GAME_OBJECT_IDENTITY parent = object->GetParentIdentity();
        if (parent._id == 0 || batch.Find(parent) == nullptr)
            _topObjects.PushBack(GAME_OBJECT_REF(object));
    }
}

void GAME_OBJECT_SET::KeepJob(GAME_FACTORY_JOB* job)
{
    if (job == nullptr)
        return;
    FLAG_SCOPE hold(_jobsLock);
    _jobs.PushBack(job);
}

void GAME_OBJECT_SET::QueueDelete(GAME_OBJECT_SET* set)
{
    if (set == nullptr)
        return;
    ARRAY<GAME_OBJECT_SET*>& sets = WaitingSets();
    const bool wasEmpty = sets.IsEmpty();
    sets.PushBack(set);
    CALLBACK_TASK& task = SetDeletionTask();
    if (wasEmpty && task._registered == 0)
    {
        TASK_MANAGER::Get()->AddTask(&task);
        task._registered = 1;
    }
}

u32 GAME_OBJECT_SET::GetQueuedDeleteCount()
{
    return WaitingSets().GetCount();
}
} // namespace KMT
