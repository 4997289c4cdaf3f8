// Frame jobs and frame job groups: launch and collect tasks, item spreading.
#include "kernel/job_frame_group.h"

#include "core/mem.h"
#include "kernel/task.h"
#include "kernel/task_manager.h"

namespace KMT
{
namespace
{
void* LaunchCall(void* group, void*, void*, void*)
{
    static_cast<FRAME_JOB_GROUP*>(group)->Launch();
    return nullptr;
}

void* CollectCall(void* group, void*, void*, void*)
{
    static_cast<FRAME_JOB_GROUP*>(group)->Collect();
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// FRAME_JOB

void FRAME_JOB::Execute()
{
    for (FRAME_JOB_ITEM* item = _head; item != nullptr; item = item->_nextItem)
        item->Run();
}

void FRAME_JOB::Append(FRAME_JOB_ITEM* item)
{
    item->_prevItem = _tail;
    item->_nextItem = nullptr;
    if (_tail != nullptr)
        _tail->_nextItem = item;
    else
        _head = item;
    _tail = item;
    ++_itemCount;
}

bool FRAME_JOB::Remove(FRAME_JOB_ITEM* item)
{
    // The links alone cannot tell which job holds the item: look for it.
    FRAME_JOB_ITEM* found = _head;
    while (found != nullptr && found != item)
        found = found->_nextItem;
    if (found == nullptr)
        return false;
    if (item->_prevItem != nullptr)
        item->_prevItem->_nextItem = item->_nextItem;
    else
        _head = item->_nextItem;
    if (item->_nextItem != nullptr)
        item->_nextItem->_prevItem = item->_prevItem;
    else
        _tail = item->_prevItem;
    item->_prevItem = nullptr;
    item->_nextItem = nullptr;
    --_itemCount;
    return true;
}

// ---------------------------------------------------------------------------------------------
// FRAME_JOB_GROUP

void FRAME_JOB_GROUP::Init(const FRAME_JOB_GROUP_DESC& desc)
{
    Release();
    if (desc._jobCount == 0)
        return;
    _jobCount = desc._jobCount;
    _flags = desc._flags;
    _jobs = static_cast<FRAME_JOB**>(MEM::Allocate(_jobCount * sizeof(FRAME_JOB*)));
    for (u32 i = 0; i < _jobCount; ++i)
    {
        FRAME_JOB* job = new FRAME_JOB();
        job->_priority = desc._priority;
        job->_creatorValue = desc._creatorValue;
        job->_ticket.store(-1, std::memory_order_relaxed);
        job->_persistent = 1;
        job->Reset();
        _jobs[i] = job;
    }
    if (desc._launchPhase < FP_COUNT)
        _launchTask = AddPhaseTask(this, LaunchCall, desc._launchPhase);
    if (desc._collectPhase < FP_COUNT)
        _collectTask = AddPhaseTask(this, CollectCall, desc._collectPhase);
}

void FRAME_JOB_GROUP::Release()
{
    RemovePhaseTask(_launchTask);
    RemovePhaseTask(_collectTask);
    if (_jobs == nullptr)
        return;
    // No job may still run when it is deleted.
    Collect();
    for (u32 i = 0; i < _jobCount; ++i)
        delete _jobs[i];
    MEM::Free(_jobs);
    _jobs = nullptr;
    _jobCount = 0;
}

void FRAME_JOB_GROUP::Launch()
{
    JOB_MANAGER* manager = JOB_MANAGER::Peek();
    for (u32 i = 0; i < _jobCount; ++i)
    {
        FRAME_JOB* job = _jobs[i];
        // A job of an uncollected launch is still queued or running: it is not submitted twice.
        if (job->_itemCount == 0 || !job->IsDone())
            continue;
        if (manager != nullptr)
            manager->Submit(job);
        else
            job->Run();
    }
    if (manager != nullptr && (_flags & FLAG_WAKE_WORKERS) != 0)
        manager->WakeWorkers();
}

void FRAME_JOB_GROUP::Collect()
{
    JOB_MANAGER* manager = JOB_MANAGER::Peek();
    for (u32 i = 0; i < _jobCount; ++i)
    {
        FRAME_JOB* job = _jobs[i];
        if (job->IsDone())
            continue;
        if (manager == nullptr)
        {
            while (!job->IsDone())
            {
            }
            continue;
        }
        manager->RunIfPending(job);
        if (job->IsDone())
            continue;
        manager->WakeWorkers();
        while (!job->IsDone())
        {
            if (!manager->TryRunOne(0) && !manager->TryRunOne(1))
                manager->TryRunOne(2);
        }
    }
}

void FRAME_JOB_GROUP::AddItem(FRAME_JOB_ITEM* item)
{
    Collect();
    if (_jobCount == 0)
        return;
    FRAME_JOB* fewest = _jobs[0];
    for (u32 i = 1; i < _jobCount; ++i)
        if (_jobs[i]->_itemCount < fewest->_itemCount)
            fewest = _jobs[i];
    fewest->Append(item);
}

void FRAME_JOB_GROUP::RemoveItem(FRAME_JOB_ITEM* item)
{
    Collect();
    for (u32 i = 0; i < _jobCount; ++i)
        if (_jobs[i]->Remove(item))
            return;
}

u32 FRAME_JOB_GROUP::ItemCount() const
{
    u32 count = 0;
    for (u32 i = 0; i < _jobCount; ++i)
        count += _jobs[i]->_itemCount;
    return count;
}
} // namespace KMT
