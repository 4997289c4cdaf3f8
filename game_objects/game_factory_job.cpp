// The job base of the game factory and the way jobs run: Execute, the steps, completion and
// the retirement of job trees.
#include "game_objects/game_factory.h"

#include "game_objects/game_object.h"

#include "kernel/task_manager.h"

#include "platform/threads/thread_id.h"

#include <bit>

namespace KMT
{
namespace
{
// Jobs whose step runs on this thread, innermost last; jobs inside Execute on this thread.
thread_local ARRAY<GAME_FACTORY_JOB*> t_currentJobs;
thread_local ARRAY<GAME_FACTORY_JOB*> t_runningJobs;

bool IsRunningHere(GAME_FACTORY_JOB* job)
{
    return t_runningJobs.Contains(job);
}
} // namespace

// ---------------------------------------------------------------------------------------
// GAME_FACTORY_JOB

GAME_FACTORY_JOB::GAME_FACTORY_JOB(GAME_FACTORY* factory) : _factory(factory)
{
    _keep = 1;
}

GAME_FACTORY_JOB::~GAME_FACTORY_JOB()
{
    if (_factory != nullptr)
        _factory->RemoveFromPhaseQueue(this);
}

void GAME_FACTORY_JOB::SetStatus(i32 status)
{
    i32 current = _status.load(std::memory_order_acquire);
    while (status > current && !_status.compare_exchange_weak(current, status, std::memory_order_acq_rel))
    {
    }
}

u8 GAME_FACTORY_JOB::PendingBit(GAME_FACTORY_STEP step) const
{
    return static_cast<u8>(step);
}

bool GAME_FACTORY_JOB::IsStepPending(GAME_FACTORY_STEP step) const
{
    return (_pending.load(std::memory_order_acquire) & PendingBit(step)) != 0;
}

void GAME_FACTORY_JOB::OnSubmit()
{
    _pending.store(GetStepMask() & (GFS_MAIN_BEFORE | GFS_WORKER | GFS_MAIN_AFTER),
                   std::memory_order_release);
    _creationTime = GAME_FACTORY::Now();
    _creationSequence = _factory->_nextSequence.fetch_add(1, std::memory_order_relaxed);
    SetStatus(GFJS_SUBMITTED);
    _indexed.Reserve(_indexed.GetCount() + _objects.GetCount());
    for (const OBJECT_ENTRY& entry : _objects)
        _factory->IndexJob(this, entry._reference.GetIdentity());
}

float GAME_FACTORY_JOB::GetProgress() const
{
    const u32 mask = GetStepMask() & (GFS_MAIN_BEFORE | GFS_WORKER | GFS_MAIN_AFTER);
    if (mask == 0)
        return 1.0f;
    if (GetStatus() < GFJS_SUBMITTED)
        return 0.0f;
    const u32 pending = _pending.load(std::memory_order_acquire) & mask;
    return static_cast<float>(std::popcount(mask) - std::popcount(pending)) /
           static_cast<float>(std::popcount(mask));
}

void GAME_FACTORY_JOB::AddObjectEntry(GAME_OBJECT* object, bool packageRoot)
{
    // Made in place: pushing a made entry would copy its reference, binding and unbinding it.
    if (_objects.GetCount() == _objects.GetCapacity())
        _objects.Reserve(ARRAY<OBJECT_ENTRY>::NextCapacity(_objects.GetCapacity()));
    _objects.Resize(_objects.GetCount() + 1);
    OBJECT_ENTRY& entry = _objects.GetLastElement();
    entry._reference.SetObject(object);
    entry._packageRoot = packageRoot;
}

void GAME_FACTORY_JOB::SetObjects(const ARRAY<GAME_OBJECT*>& objects)
{
    // The package-root flag comes from the objects' activation configuration, which no type
    // provides yet: every object counts as no package root.
    // Growing would copy every bound reference: room for all at once.
    _objects.Reserve(_objects.GetCount() + objects.GetCount());
    for (GAME_OBJECT* object : objects)
        AddObjectEntry(object, false);
}

u32 GAME_FACTORY_JOB::GetPendingChildCount()
{
    SPIN_LOCK_SCOPE scope(_pendingLock);
    return _pendingChildren.GetCount();
}

u32 GAME_FACTORY_JOB::GetFinishedChildCount()
{
    SPIN_LOCK_SCOPE scope(_finishedLock);
    return _finishedChildren.GetCount();
}

void GAME_FACTORY_JOB::RunInPhase()
{
    GAME_FACTORY* factory = _factory;
    if (IsRunningHere(this))
        return;
    t_runningJobs.PushBack(this);
    factory->RunMainStep(this, GFS_MAIN_BEFORE);
    if (!IsStepPending(GFS_MAIN_BEFORE) && !IsStepPending(GFS_WORKER))
        factory->RunMainStep(this, GFS_MAIN_AFTER);
    t_runningJobs.RemoveValue(this);
}

// ---------------------------------------------------------------------------------------
// Running jobs

GAME_FACTORY_JOB* GAME_FACTORY::GetCurrentJob()
{
    return t_currentJobs.IsEmpty() ? nullptr : t_currentJobs.GetLastElement();
}

void GAME_FACTORY::Execute(GAME_FACTORY_JOB* job)
{
    if (IsRunningHere(job))
        return;
    t_runningJobs.PushBack(job);
    job->_runCount.fetch_add(1, std::memory_order_acq_rel);

    WaitForOlderJobs(job);
    // A step still pending here was given up because the workers quit: the later ones wait.
    DriveMainStep(job, GFS_MAIN_BEFORE);
    if (!job->IsStepPending(GFS_MAIN_BEFORE))
        RunWorkerStep(job);
    if (!job->IsStepPending(GFS_MAIN_BEFORE) && !job->IsStepPending(GFS_WORKER))
        DriveMainStep(job, GFS_MAIN_AFTER);

    t_runningJobs.RemoveValue(job);
    job->_runCount.fetch_sub(1, std::memory_order_acq_rel);
    while (job->_runCount.load(std::memory_order_acquire) != 0)
        YieldThread();

    // A step left pending (the workers were told to quit while it waited) keeps the job open.
    if (job->_pending.load(std::memory_order_acquire) != 0)
        return;
    job->_lock.Lock();
    const i32 status = job->GetPendingChildCount() != 0 ? GFJS_CHILDREN_PENDING : GFJS_COMPLETE;
    const bool completes = status == GFJS_COMPLETE && job->GetStatus() != GFJS_COMPLETE;
    job->SetStatus(status);
    job->_lock.Unlock();
    if (completes)
        Complete(job);
}

void GAME_FACTORY::WaitForOlderJobs(GAME_FACTORY_JOB* job)
{
    if (job->GetStatus() >= GFJS_DONE_WAITING)
        return;
    GAME_FACTORY_JOB* const top = TopmostLiveAncestor(this, job);
    ARRAY<GAME_FACTORY_JOB*> older;
    ARRAY<GAME_FACTORY_JOB*> found;
    job->_lock.Lock();
    for (const GAME_FACTORY_JOB::OBJECT_ENTRY& entry : job->_objects)
    {
        if (!entry._packageRoot)
            continue;
        found.Clear();
        CollectJobsOf(entry._reference.GetIdentity(), found);
        for (GAME_FACTORY_JOB* other : found)
        {
            GAME_FACTORY_JOB* const otherTop = TopmostLiveAncestor(this, other);
            const bool earlier = otherTop->_creationTime < top->_creationTime ||
                                 (otherTop->_creationTime == top->_creationTime &&
                                  otherTop->_creationSequence < top->_creationSequence);
            if (otherTop != top && earlier && !older.Contains(otherTop))
            {
                otherTop->_referenceCount.fetch_add(1, std::memory_order_acq_rel);
                older.PushBack(otherTop);
            }
            other->_referenceCount.fetch_sub(1, std::memory_order_acq_rel);
        }
    }
    job->_lock.Unlock();
    if (older.IsEmpty())
        return;
    // The older jobs run without this job's lock: their main steps may need the frame thread,
    // which may be waiting for this lock.
    job->SetStatus(GFJS_WAITING_OLDER);
    for (GAME_FACTORY_JOB* other : older)
    {
        RunIfLive(other);
        other->_referenceCount.fetch_sub(1, std::memory_order_acq_rel);
    }
    job->SetStatus(GFJS_DONE_WAITING);
}

void GAME_FACTORY::DriveMainStep(GAME_FACTORY_JOB* job, GAME_FACTORY_STEP step)
{
    if (!job->IsStepPending(step))
        return;
    if (IsMainThread())
    {
        // Work driven from the frame thread is not spread over frames.
        SetTimeSliced(job, false);
        RunMainStep(job, step);
        return;
    }
    if (!PostToPhase(job, step))
        return;
    while (job->IsStepPending(step) && !IsStopping())
        YieldThread();
}

void GAME_FACTORY::RunMainStep(GAME_FACTORY_JOB* job, GAME_FACTORY_STEP step)
{
    SPIN_LOCK_SCOPE scope(job->_lock);
    if (!job->IsStepPending(step))
        return;
    const bool before = step == GFS_MAIN_BEFORE;
    job->SetStatus(before ? GFJS_BEFORE_RUNNING : GFJS_AFTER_RUNNING);
    for (;;)
    {
        t_currentJobs.PushBack(job);
        const bool done = before ? job->MainStepBefore() : job->MainStepAfter();
        t_currentJobs.PopBack();
        if (done)
        {
            job->SetStatus(before ? GFJS_BEFORE_DONE : GFJS_AFTER_DONE);
            job->_pending.fetch_and(static_cast<u8>(~job->PendingBit(step)), std::memory_order_acq_rel);
            return;
        }
        if (job->IsTimeSliced())
        {
            // Called again in the next frame.
            TASK_MANAGER::Get()->PostToFactoryPhase(job);
            return;
        }
    }
}

void GAME_FACTORY::RunWorkerStep(GAME_FACTORY_JOB* job)
{
    // The lock makes a second thread wait while the first runs the step.
    SPIN_LOCK_SCOPE scope(job->_lock);
    if (!job->IsStepPending(GFS_WORKER))
        return;
    job->SetStatus(GFJS_WORKER_RUNNING);
    t_currentJobs.PushBack(job);
    job->WorkerStep();
    t_currentJobs.PopBack();
    job->SetStatus(GFJS_WORKER_DONE);
    job->_pending.fetch_and(static_cast<u8>(~job->PendingBit(GFS_WORKER)), std::memory_order_acq_rel);
}

bool GAME_FACTORY::PostToPhase(GAME_FACTORY_JOB* job, GAME_FACTORY_STEP step)
{
    PHASE_SLOT& slot = TASK_MANAGER::Get()->GetSlot(FP_GAMEOBJECTFACTORY);
    // The slot is held for the whole phase: retry until the phase is over.
    while (!slot._lock.TryLock())
    {
        if (!job->IsStepPending(step) || IsStopping())
            return false;
        YieldThread();
    }
    // A job posted already runs in that drain.
    if (job->_owner == nullptr)
        slot._queue.Post(job);
    slot._lock.Unlock();
    return true;
}

void GAME_FACTORY::RemoveFromPhaseQueue(GAME_FACTORY_JOB* job)
{
    TASK_MANAGER* manager = TASK_MANAGER::Peek();
    if (manager == nullptr)
        return;
    PHASE_SLOT& slot = manager->GetSlot(FP_GAMEOBJECTFACTORY);
    SPIN_LOCK_SCOPE scope(slot._lock);
    if (job->_owner == nullptr)
        return;
    slot._queue._queued.RemoveValue(job);
    slot._queue._pending.RemoveValue(job);
    job->_owner = nullptr;
}

void GAME_FACTORY::Complete(GAME_FACTORY_JOB* job)
{
    while (job != nullptr)
    {
        GAME_FACTORY_JOB* parent = nullptr;
        {
            SPIN_LOCK_SCOPE scope(job->_lock);
            UnindexJob(job);
            job->_objects.Clear();
            parent = job->_parent;
        }
        if (parent == nullptr)
            return;
        SPIN_LOCK_SCOPE parentScope(parent->_lock);
        {
            SPIN_LOCK_SCOPE pendingScope(parent->_pendingLock);
            parent->_pendingChildren.RemoveValue(job);
        }
        {
            SPIN_LOCK_SCOPE finishedScope(parent->_finishedLock);
            parent->_finishedChildren.PushBack(job);
        }
        // A parent some RunJob still walks is finished by that walk.
        const bool finishes = parent->_referenceCount.load(std::memory_order_acquire) == 0 &&
                              parent->GetStatus() >= GFJS_CHILDREN_PENDING &&
                              parent->GetStatus() != GFJS_COMPLETE && parent->GetPendingChildCount() == 0;
        if (!finishes)
            return;
        parent->SetStatus(GFJS_COMPLETE);
        job = parent;
    }
}

void GAME_FACTORY::ReleaseWalkReference(GAME_FACTORY_JOB* job)
{
    // Checked and dropped under the job's lock, with the reference still held: once it is
    // dropped a retiring walk may delete the job, and it takes the lock once before it does.
    SPIN_LOCK_SCOPE scope(job->_lock);
    const bool finishes = job->_referenceCount.load(std::memory_order_acquire) == 1 &&
                          job->GetStatus() == GFJS_CHILDREN_PENDING && job->GetPendingChildCount() == 0;
    if (finishes)
    {
        job->SetStatus(GFJS_COMPLETE);
        Complete(job);
    }
    job->_referenceCount.fetch_sub(1, std::memory_order_acq_rel);
}

void GAME_FACTORY::WalkJobTree(GAME_FACTORY_JOB* root)
{
    ARRAY<GAME_FACTORY_JOB*> walk;
    walk.PushBack(root);
    for (u32 i = 0; i < walk.GetCount(); ++i)
    {
        GAME_FACTORY_JOB* const job = walk[i];
        // A job retired meanwhile is gone; only a walk of live jobs meets one.
        if (!AcquireIfLive(job))
            continue;
        Execute(job);
        {
            SPIN_LOCK_SCOPE scope(job->_pendingLock);
            u32 at = i + 1;
            for (GAME_FACTORY_JOB* child : job->_pendingChildren)
            {
                if (!walk.Contains(child))
                    walk.Insert(ARRAY<GAME_FACTORY_JOB*>::ITERATOR{&walk, at++}, child);
            }
        }
        ReleaseWalkReference(job);
    }
}

void GAME_FACTORY::RunJob(GAME_FACTORY_JOB* job)
{
    WalkJobTree(job);
    Retire(job);
}

void GAME_FACTORY::RunIfLive(GAME_FACTORY_JOB* job)
{
    WalkJobTree(job);
}

void GAME_FACTORY::Retire(GAME_FACTORY_JOB* root)
{
    ARRAY<GAME_FACTORY_JOB*> walk;
    walk.PushBack(root);
    for (u32 i = 0; i < walk.GetCount(); ++i)
    {
        GAME_FACTORY_JOB* const job = walk[i];
        RemoveFromPhaseQueue(job);
        u32 at = i + 1;
        // Completing a child moves it between the lists under the parent's lock: read both under it.
        SPIN_LOCK_SCOPE jobScope(job->_lock);
        {
            SPIN_LOCK_SCOPE scope(job->_finishedLock);
            for (GAME_FACTORY_JOB* child : job->_finishedChildren)
                walk.Insert(ARRAY<GAME_FACTORY_JOB*>::ITERATOR{&walk, at++}, child);
        }
        // Children of a tree left unfinished at exit go with it.
        SPIN_LOCK_SCOPE scope(job->_pendingLock);
        for (GAME_FACTORY_JOB* child : job->_pendingChildren)
            walk.Insert(ARRAY<GAME_FACTORY_JOB*>::ITERATOR{&walk, at++}, child);
    }
    for (u32 i = walk.GetCount(); i-- > 0;)
    {
        GAME_FACTORY_JOB* const job = walk[i];
        {
            SPIN_LOCK_SCOPE scope(_liveLock);
            _liveJobs.RemoveValue(job);
        }
        while (job->_referenceCount.load(std::memory_order_acquire) != 0)
            YieldThread();
        // The last holder drops its reference under the lock: wait until it has let go.
        job->_lock.Lock();
        job->_lock.Unlock();
        UnindexJob(job);
        delete job;
    }
}
} // namespace KMT
