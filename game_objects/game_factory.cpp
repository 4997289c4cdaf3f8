// The game factory: its worker threads, the queues and the hold, submission, the live jobs,
// the per-object job table, pinning and the per-frame budget.
#include "game_objects/game_factory.h"

#include "game_objects/game_factory_jobs.h"
#include "game_objects/game_factory_object_jobs.h"
#include "game_objects/game_object.h"

#include "kernel/engine_time.h"
#include "kernel/thread.h"

#include "platform/threads/thread_id.h"
#include "platform/time/clock.h"

#include "core/flag_scope.h"

namespace KMT
{
// ---------------------------------------------------------------------------------------
// WORKER_SIGNAL

void WORKER_SIGNAL::Signal()
{
    CRITICAL_SECTION_SCOPE scope(_section);
    if (_signalled != 0)
        return;
    _signalled = 1;
    if (_sleeping != 0)
    {
        _sleeping = 0;
        _condition.WakeAll();
    }
}

void WORKER_SIGNAL::Wait()
{
    CRITICAL_SECTION_SCOPE scope(_section);
    // Wake-ups may be spurious: sleep again while nothing was signalled.
    while (_signalled == 0 && !IsQuitSet())
    {
        _sleeping = 1;
        _condition.Wait(_section);
    }
    _sleeping = 0;
    if (_autoReset != 0)
        _signalled = 0;
}

void WORKER_SIGNAL::Stop()
{
    _quit.store(1, std::memory_order_release);
    Signal();
    {
        // Signalled already, the worker may still sleep on an older wake-up: wake it for quit.
        CRITICAL_SECTION_SCOPE scope(_section);
        _condition.WakeAll();
    }
    if (_threadId != 0)
    {
        WaitForThread(_threadId);
        _threadId = 0;
    }
}

// ---------------------------------------------------------------------------------------
// GAME_FACTORY

namespace
{
struct FACTORY_WORKER_START
{
    GAME_FACTORY* _factory;
    u32 _index;
};
} // namespace

GAME_FACTORY::GAME_FACTORY() : _mainThread(GetCurrentThreadId())
{
    ResetFrameBudget();
}

void GAME_FACTORY::StartWorkers()
{
    if (_workersStarted.load(std::memory_order_acquire) != 0)
        return;
    SPIN_LOCK_SCOPE scope(_startLock);
    if (_workersStarted.load(std::memory_order_relaxed) != 0 || IsStopping())
        return;
    for (u32 i = 0; i < WORKER_COUNT; ++i)
    {
        // Each worker reads its own start record; the thread is created after it is written.
        FACTORY_WORKER_START* start = new FACTORY_WORKER_START{this, i};
        _workers[i]._threadId =
            CreateNamedThread(&GAME_FACTORY::WorkerMain, start, "GameFactory", WORKER_PRIORITY_INDEX);
        if (_workers[i]._threadId == 0)
            delete start;
    }
    _workersStarted.store(1, std::memory_order_release);
}

GAME_FACTORY::~GAME_FACTORY()
{
    StopWorkers();
    // What no worker finished is freed with the factory, root by root.
    for (;;)
    {
        GAME_FACTORY_JOB* root = nullptr;
        {
            SPIN_LOCK_SCOPE scope(_liveLock);
            for (GAME_FACTORY_JOB* job : _liveJobs)
            {
                if (job->_parent == nullptr)
                {
                    root = job;
                    break;
                }
            }
            if (root == nullptr)
            {
                for (GAME_FACTORY_JOB* job : _liveJobs)
                    delete job;
                _liveJobs.Destroy();
            }
        }
        if (root == nullptr)
            break;
        Retire(root);
    }
    for (JOB_BUCKET& bucket : _jobTable)
        bucket._records.Destroy();
    FreeSpareAccessors();
}

void GAME_FACTORY::FreeSpareAccessors()
{
    ARRAY<GAME_OBJECT_ACCESSOR*> spares;
    {
        SPIN_LOCK_SCOPE scope(_spareLock);
        spares.Swap(_spareAccessors);
    }
    for (GAME_OBJECT_ACCESSOR* accessor : spares)
        delete accessor;
}

void GAME_FACTORY::StopWorkers()
{
    {
        // A start racing the stop either finishes first or sees the stop and starts nothing.
        SPIN_LOCK_SCOPE scope(_startLock);
        _stopping.store(1, std::memory_order_release);
    }
    for (WORKER_SIGNAL& worker : _workers)
        worker.Stop();
}

bool GAME_FACTORY::IsMainThread() const
{
    return GetCurrentThreadId() == _mainThread;
}

u32 GAME_FACTORY::WorkerMain(void* argument)
{
    FACTORY_WORKER_START* start = static_cast<FACTORY_WORKER_START*>(argument);
    GAME_FACTORY* const factory = start->_factory;
    const u32 index = start->_index;
    delete start;
    // No physics layer exists: the workers enter none and have none to leave.
    factory->RunWorkerLoop(index);
    return 0;
}

void GAME_FACTORY::RunWorkerLoop(u32 index)
{
    WORKER_SIGNAL& signal = _workers[index];
    while (!signal.IsQuitSet())
    {
        signal.Wait();
        while (!signal.IsQuitSet())
        {
            GAME_FACTORY_JOB* job = PopQueuedJob();
            if (job == nullptr)
                break;
            RunJob(job);
        }
    }
}

GAME_FACTORY_JOB* GAME_FACTORY::PopQueuedJob()
{
    for (JOB_QUEUE& queue : _queues)
    {
        SPIN_LOCK_SCOPE scope(queue._lock);
        if (!queue._jobs.IsEmpty())
        {
            GAME_FACTORY_JOB* job = queue._jobs[0];
            queue._jobs.EraseAt(0);
            return job;
        }
    }
    return nullptr;
}

GAME_FACTORY_JOB* GAME_FACTORY::CreateJob(u32 kind)
{
    // The kinds whose steps exist; the restore and object-making kinds come with their steps.
    switch (kind)
    {
    case GFJ_GROUP:
        return AdoptJob(new GAME_FACTORY_GROUP_JOB(this));
    case GFJ_SPAWN_OBJECT:
    case GFJ_CREATE_OBJECTS:
    case GFJ_REGISTER_ENTRIES:
    case GFJ_INSTANTIATE_TEMPLATES:
    case GFJ_PRECREATE_POOL:
    case GFJ_RESTORE_OBJECTS:
    case GFJ_RESTORE_REGISTER:
    case GFJ_RESTORE_ACTIVATE:
    case GFJ_POST_RESTORE:
        return AdoptJob(MakeObjectJob(this, kind));
    default:
        return AdoptJob(MakeLifeCycleJob(this, kind));
    }
}

GAME_FACTORY_JOB* GAME_FACTORY::AdoptJob(GAME_FACTORY_JOB* job)
{
    if (job == nullptr)
        return nullptr;
    SPIN_LOCK_SCOPE scope(_liveLock);
    _liveJobs.PushBack(job);
    return job;
}

GAME_FACTORY_JOB* GAME_FACTORY::Submit(GAME_FACTORY_JOB* job, i32 mode)
{
    if (job == nullptr)
        return nullptr;
    StartWorkers();
    switch (mode)
    {
    case GFM_RUN_HERE:
        job->OnSubmit();
        RunJob(job);
        return nullptr;
    case GFM_CHILD_OR_QUEUE:
        if (GAME_FACTORY_JOB* current = GetCurrentJob())
        {
            AddChild(current, job);
            return job;
        }
        job->OnSubmit();
        Enqueue(job, 0);
        return job;
    case GFM_SECOND_QUEUE:
        job->OnSubmit();
        Enqueue(job, 1);
        return job;
    default:
        return job;
    }
}

void GAME_FACTORY::Enqueue(GAME_FACTORY_JOB* job, u32 queue)
{
    {
        // Under the held queue's lock, so that ReleaseHold sees every job held before it.
        SPIN_LOCK_SCOPE heldScope(_heldQueues[queue]._lock);
        if (IsHeld())
        {
            _heldQueues[queue]._jobs.PushBack(job);
        }
        else
        {
            SPIN_LOCK_SCOPE scope(_queues[queue]._lock);
            _queues[queue]._jobs.PushBack(job);
        }
    }
    WakeWorkers();
}

void GAME_FACTORY::AddChild(GAME_FACTORY_JOB* parent, GAME_FACTORY_JOB* child)
{
    {
        SPIN_LOCK_SCOPE scope(parent->_lock);
        {
            SPIN_LOCK_SCOPE pendingScope(parent->_pendingLock);
            // A step queue runs before the parent's other children.
            if (child->GetKind() == GFJ_RUN_STEP_QUEUE)
                parent->_pendingChildren.Insert(parent->_pendingChildren.Begin(), child);
            else
                parent->_pendingChildren.PushBack(child);
        }
        child->_parent = parent;
        if (!parent->IsTimeSliced())
            SetTimeSliced(child, false);
    }
    child->OnSubmit();
}

void GAME_FACTORY::SetTimeSliced(GAME_FACTORY_JOB* job, bool timeSliced)
{
    const u8 value = timeSliced ? 1 : 0;
    if (job->_timeSliced.exchange(value, std::memory_order_acq_rel) == value)
        return;
    SPIN_LOCK_SCOPE scope(job->_pendingLock);
    for (GAME_FACTORY_JOB* child : job->_pendingChildren)
        SetTimeSliced(child, timeSliced);
}

void GAME_FACTORY::WakeWorkers()
{
    for (WORKER_SIGNAL& worker : _workers)
        worker.Signal();
}

void GAME_FACTORY::ReleaseHold()
{
    if (!IsHeld())
        return;
    for (u32 i = 0; i < 2; ++i)
    {
        SPIN_LOCK_SCOPE heldScope(_heldQueues[i]._lock);
        if (i == 0)
            _hold.store(0, std::memory_order_release);
        SPIN_LOCK_SCOPE scope(_queues[i]._lock);
        for (GAME_FACTORY_JOB* job : _heldQueues[i]._jobs)
            _queues[i]._jobs.PushBack(job);
        _heldQueues[i]._jobs.Clear();
    }
    WakeWorkers();
}

bool GAME_FACTORY::IsLive(const GAME_FACTORY_JOB* job)
{
    SPIN_LOCK_SCOPE scope(_liveLock);
    return _liveJobs.Contains(const_cast<GAME_FACTORY_JOB*>(job));
}

u32 GAME_FACTORY::GetLiveJobCount()
{
    SPIN_LOCK_SCOPE scope(_liveLock);
    return _liveJobs.GetCount();
}

bool GAME_FACTORY::AcquireIfLive(GAME_FACTORY_JOB* job)
{
    SPIN_LOCK_SCOPE scope(_liveLock);
    if (!_liveJobs.Contains(job))
        return false;
    job->_referenceCount.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

bool GAME_FACTORY::GetProgress(GAME_FACTORY_JOB* job, float& done, float& total)
{
    done = 0.0f;
    total = 0.0f;
    if (!AcquireIfLive(job))
        return false;
    AddProgress(job, done, total);
    job->_referenceCount.fetch_sub(1, std::memory_order_acq_rel);
    return true;
}

void GAME_FACTORY::AddProgress(GAME_FACTORY_JOB* job, float& done, float& total)
{
    total += 1.0f;
    done += job->GetProgress();
    {
        SPIN_LOCK_SCOPE scope(job->_finishedLock);
        for (GAME_FACTORY_JOB* child : job->_finishedChildren)
            AddProgress(child, done, total);
    }
    SPIN_LOCK_SCOPE scope(job->_pendingLock);
    for (GAME_FACTORY_JOB* child : job->_pendingChildren)
        AddProgress(child, done, total);
}

GAME_FACTORY_JOB* GAME_FACTORY::TopmostLiveAncestor(GAME_FACTORY* factory, GAME_FACTORY_JOB* job)
{
    while (job->_parent != nullptr && factory->IsLive(job->_parent))
        job = job->_parent;
    return job;
}

// ---------------------------------------------------------------------------------------
// Per-object job table

void GAME_FACTORY::IndexJob(GAME_FACTORY_JOB* job, const GAME_OBJECT_IDENTITY& identity)
{
    JOB_BUCKET& bucket = _jobTable[static_cast<u32>(identity._id) & (JOB_BUCKET_COUNT - 1)];
    {
        SPIN_LOCK_SCOPE scope(bucket._lock);
        bucket._records.PushBack(JOB_RECORD{identity, job});
    }
    job->_indexed.PushBack(identity);
}

void GAME_FACTORY::UnindexJob(GAME_FACTORY_JOB* job)
{
    for (const GAME_OBJECT_IDENTITY& identity : job->_indexed)
    {
        JOB_BUCKET& bucket = _jobTable[static_cast<u32>(identity._id) & (JOB_BUCKET_COUNT - 1)];
        SPIN_LOCK_SCOPE scope(bucket._lock);
        const u32 count = bucket._records.GetCount();
        for (u32 i = 0; i < count; ++i)
        {
            const JOB_RECORD& record = bucket._records[i];
            if (record._job == job && record._identity == identity)
            {
                // Ordered: the jobs of one identity are found in the order they were entered.
                bucket._records.EraseAt(i);
                break;
            }
        }
    }
    job->_indexed.Clear();
}

void GAME_FACTORY::CollectJobsOf(const GAME_OBJECT_IDENTITY& identity, ARRAY<GAME_FACTORY_JOB*>& jobs)
{
    JOB_BUCKET& bucket = _jobTable[static_cast<u32>(identity._id) & (JOB_BUCKET_COUNT - 1)];
    SPIN_LOCK_SCOPE scope(bucket._lock);
    for (const JOB_RECORD& record : bucket._records)
    {
        if (record._identity == identity && AcquireIfLive(record._job))
            jobs.PushBack(record._job);
    }
}

void GAME_FACTORY::TakeAccessors(u32 count, ARRAY<GAME_OBJECT_ACCESSOR*>& pins)
{
    pins.Reserve(pins.GetCount() + count);
    u32 taken = 0;
    {
        SPIN_LOCK_SCOPE scope(_spareLock);
        const u32 spare = _spareAccessors.GetCount();
        taken = count < spare ? count : spare;
        // The last ones given back, in the order they were given: the same objects come first.
        for (u32 i = spare - taken; i < spare; ++i)
            pins.PushBack(_spareAccessors[i]);
        _spareAccessors.Resize(spare - taken);
    }
    for (u32 i = taken; i < count; ++i)
        pins.PushBack(new GAME_OBJECT_ACCESSOR());
}

bool GAME_FACTORY::PinObjects(GAME_FACTORY_JOB* job, ARRAY<GAME_OBJECT_ACCESSOR*>& pins)
{
    // One job pins its whole set at a time: two jobs never hold parts of each other's sets.
    FLAG_SCOPE scope(_pinFlag);
    const u32 first = pins.GetCount();
    TakeAccessors(job->_objects.GetCount(), pins);
    for (u32 i = 0; i < job->_objects.GetCount(); ++i)
    {
        if (!pins[first + i]->TryAcquire(job->_objects[i]._reference))
        {
            UnpinObjects(pins);
            return false;
        }
    }
    return true;
}

void GAME_FACTORY::UnpinObjects(ARRAY<GAME_OBJECT_ACCESSOR*>& pins)
{
    for (GAME_OBJECT_ACCESSOR* accessor : pins)
        accessor->Release();
    {
        SPIN_LOCK_SCOPE scope(_spareLock);
        const u32 room = _spareAccessors.GetCount() < MAX_SPARE_ACCESSORS
                             ? MAX_SPARE_ACCESSORS - _spareAccessors.GetCount()
                             : 0;
        const u32 kept = pins.GetCount() < room ? pins.GetCount() : room;
        _spareAccessors.Reserve(_spareAccessors.GetCount() + kept);
        for (u32 i = 0; i < kept; ++i)
            _spareAccessors.PushBack(pins[i]);
        for (u32 i = kept; i < pins.GetCount(); ++i)
            delete pins[i];
    }
    pins.Clear();
}

// ---------------------------------------------------------------------------------------
// Time

double GAME_FACTORY::Now()
{
    if (const TIME* time = TIME::Get())
        return time->GetElapsedMilliseconds();
    return static_cast<double>(ReadPerformanceCounter()) * 1000.0 /
           static_cast<double>(ReadCounterFrequency());
}

void GAME_FACTORY::ResetFrameBudget()
{
    _budgetStart.store(Now(), std::memory_order_relaxed);
}

bool GAME_FACTORY::IsFrameBudgetSpent() const
{
    return Now() - _budgetStart.load(std::memory_order_relaxed) >= _budgetMilliseconds;
}
} // namespace KMT
