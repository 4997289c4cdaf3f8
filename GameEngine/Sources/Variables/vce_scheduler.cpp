// The graph scheduler: update groups, their tasks and reusable jobs.
#include "GameEngine/Sources/Variables/vce_scheduler.h"

#include "kernel/task.h"
#include "kernel/task_manager.h"

#include "core/mem.h"

#include <atomic>

namespace KMT
{
namespace
{
std::atomic<VCE_SCHEDULER*> currentVceScheduler{nullptr};

void* VceGroupUpdateCall(void* group, void*, void*, void*)
{
    static_cast<VCE_UPDATE_GROUP*>(group)->Update();
    return nullptr;
}

void* VceGroupSyncCall(void* group, void*, void*, void*)
{
    static_cast<VCE_UPDATE_GROUP*>(group)->Sync();
    return nullptr;
}

} // namespace

void VCE_UPDATE_JOB::Execute()
{
    for (VCE_GRAPH_INSTANCE* instance : _instances)
        instance->Update();
}

// ---------------------------------------------------------------------------------------------

VCE_UPDATE_GROUP::VCE_UPDATE_GROUP(const VCE_UPDATE_KEY& key) : _key(key)
{
    if (key._updatePhase < VCE_UPDATE_KEY::NO_PHASE)
        _updateTask = AddPhaseTask(this, VceGroupUpdateCall, key._updatePhase);
    if (key._syncPhase < VCE_UPDATE_KEY::NO_PHASE)
        _syncTask = AddPhaseTask(this, VceGroupSyncCall, key._syncPhase);
    if (key._jobCount == 0)
        return;
    _jobs = static_cast<VCE_UPDATE_JOB**>(MEM::Allocate(key._jobCount * sizeof(VCE_UPDATE_JOB*)));
    for (u32 i = 0; i < key._jobCount; ++i)
    {
        auto* job = new VCE_UPDATE_JOB();
        job->_priority = 0;
        // Reused every frame: the job system never deletes it.
        job->_persistent = 1;
        job->Reset();
        _jobs[i] = job;
    }
}

VCE_UPDATE_GROUP::~VCE_UPDATE_GROUP()
{
    Sync();
    for (u32 i = 0; i < _key._jobCount && _jobs; ++i)
        delete _jobs[i];
    MEM::Free(_jobs);
    _jobs = nullptr;
    RemovePhaseTask(_updateTask);
    RemovePhaseTask(_syncTask);
}

void VCE_UPDATE_GROUP::Add(VCE_GRAPH_INSTANCE* instance)
{
    SPIN_LOCK_SCOPE scope(_lock);
    instance->_previous = _last;
    instance->_next = nullptr;
    if (_last)
        _last->_next = instance;
    else
        _first = instance;
    _last = instance;
    ++_count;
}

bool VCE_UPDATE_GROUP::Remove(VCE_GRAPH_INSTANCE* instance)
{
    SPIN_LOCK_SCOPE scope(_lock);
    VCE_GRAPH_INSTANCE* found = _first;
    while (found != nullptr && found != instance)
        found = found->_next;
    if (found == nullptr)
        return false;
    if (instance->_previous)
        instance->_previous->_next = instance->_next;
    else
        _first = instance->_next;
    if (instance->_next)
        instance->_next->_previous = instance->_previous;
    else
        _last = instance->_previous;
    instance->_previous = nullptr;
    instance->_next = nullptr;
    --_count;
    return true;
}

void VCE_UPDATE_GROUP::Update()
{
    if (_key._jobCount == 0)
    {
        SPIN_LOCK_SCOPE scope(_lock);
        ++_updateDepth;
        VCE_GRAPH_INSTANCE* instance = _first;
        while (instance != nullptr)
        {
            // Taken first: the update may stop (unlink) the instance it runs.
            VCE_GRAPH_INSTANCE* next = instance->_next;
            instance->Update();
            instance = next;
        }
        --_updateDepth;
    }
    else
    {
        // Last frame's jobs may still run (no sync phase): they finish before their lists change.
        Sync();
        for (u32 i = 0; i < _key._jobCount; ++i)
            _jobs[i]->_instances.Clear();
        {
            SPIN_LOCK_SCOPE scope(_lock);
            u32 k = 0;
            for (VCE_GRAPH_INSTANCE* instance = _first; instance != nullptr; instance = instance->_next, ++k)
                _jobs[k % _key._jobCount]->_instances.PushBack(instance);
        }
        JOB_MANAGER* manager = JOB_MANAGER::Peek();
        for (u32 i = 0; i < _key._jobCount; ++i)
        {
            if (manager != nullptr)
                manager->Submit(_jobs[i]);
            else
                _jobs[i]->Run();
        }
    }
    if (_destroyWhenDone && _updateDepth == 0)
    {
        // Emptied from inside this update: the frame deletes the running task itself.
        if (_updateTask != nullptr)
        {
            _updateTask->_finished = 1;
            _updateTask = nullptr;
        }
        delete this;
    }
}

void VCE_UPDATE_GROUP::Sync()
{
    // Each job not done is taken back and run here when no worker has it yet; otherwise the
    // workers are woken and this thread runs queued jobs (queues 0, 1, 2) until it is done.
    for (u32 i = 0; i < _key._jobCount && _jobs; ++i)
        _jobs[i]->Wait(true);
}

// ---------------------------------------------------------------------------------------------

VCE_SCHEDULER::~VCE_SCHEDULER()
{
    for (VCE_UPDATE_GROUP* group : _groups)
    {
        for (VCE_GRAPH_INSTANCE* instance = group->GetFirst(); instance != nullptr;
             instance = instance->_next)
            instance->ForgetScheduler();
        delete group;
    }
    _groups.Clear();
    VCE_SCHEDULER* self = this;
    currentVceScheduler.compare_exchange_strong(self, nullptr);
}

VCE_SCHEDULER* VCE_SCHEDULER::GetCurrent()
{
    return currentVceScheduler.load(std::memory_order_acquire);
}

void VCE_SCHEDULER::SetCurrent(VCE_SCHEDULER* scheduler)
{
    currentVceScheduler.store(scheduler, std::memory_order_release);
}

VCE_UPDATE_GROUP* VCE_SCHEDULER::FindGroup(const VCE_UPDATE_KEY& key) const
{
    for (VCE_UPDATE_GROUP* group : _groups)
        if (group->GetKey() == key)
            return group;
    return nullptr;
}

void VCE_SCHEDULER::Register(VCE_GRAPH_INSTANCE* instance, const VCE_UPDATE_KEY& key)
{
    VCE_UPDATE_GROUP* group = FindGroup(key);
    if (group == nullptr)
    {
        group = new VCE_UPDATE_GROUP(key);
        _groups.PushBack(group);
    }
    group->Add(instance);
}

void VCE_SCHEDULER::Unregister(VCE_GRAPH_INSTANCE* instance)
{
    for (u32 i = 0; i < _groups.GetCount(); ++i)
    {
        VCE_UPDATE_GROUP* group = _groups[i];
        if (!group->Remove(instance))
            continue;
        if (group->GetCount() == 0)
        {
            _groups.EraseAt(i);
            if (group->IsUpdating())
                group->_destroyWhenDone = true;
            else
                delete group;
        }
        return;
    }
}
} // namespace KMT
