// The loading stack: queues, the Loading Thread's passes, read-chunk threads, retiring and
// deleting jobs, the instance list and the idle waits.
#include "data/loading/loading_stack.h"

#include "data/loading/object_loading_job.h"

#include "object_model/com_destroyer.h"
#include "object_model/com_instance.h"

#include "core/manager_registry.h"
#include "core/mem.h"
#include "kernel/frame_phases.h"
#include "kernel/task_manager.h"
#include "kernel/thread.h"
#include "platform/threads/thread_id.h"
#include "platform/time/clock.h"

#include <new>

namespace KMT
{
namespace LOADING
{
std::atomic<LOADING_STACK*> LOADING_STACK::s_stack{nullptr};

namespace
{
constexpr i32 LOADING_THREAD_PRIORITY = 4;
constexpr i32 READ_CHUNK_THREAD_PRIORITY = 2;
constexpr u32 INSTANCE_LISTED = 0x80000000u;
constexpr u32 IDLE_PASSES = 3;
} // namespace

// ---------------------------------------------------------------------------------------------
// Queues

void LOADING_QUEUE::Link(LOADING_JOB* job, LOADING_JOB* before)
{
    _jobs.InsertBefore(before, job);
    job->_queue = this;
    _count.fetch_add(1, std::memory_order_acq_rel);
}

void LOADING_QUEUE::PushBack(LOADING_JOB* job)
{
    _lock.Lock();
    Link(job, nullptr);
    _lock.Unlock();
}

void LOADING_QUEUE::PushFront(LOADING_JOB* job)
{
    _lock.Lock();
    job->SetFlag(LOADING_JOB::JOB_URGENT);
    Link(job, _jobs.GetHead());
    _lock.Unlock();
}

void LOADING_QUEUE::InsertUrgent(LOADING_JOB* job)
{
    _lock.Lock();
    job->SetFlag(LOADING_JOB::JOB_URGENT);
    LOADING_JOB* node = _jobs.GetHead();
    while (node != nullptr && node->HasFlag(LOADING_JOB::JOB_URGENT))
        node = INTRUSIVE_LIST<LOADING_JOB>::Next(node);
    Link(job, node);
    _lock.Unlock();
}

void LOADING_QUEUE::Unlink(LOADING_JOB* job)
{
    if (job->_queue != this || !_jobs.IsLinked(job))
        return;
    _jobs.Unlink(job);
    job->_queue = nullptr;
    _count.fetch_sub(1, std::memory_order_acq_rel);
}

bool LOADING_QUEUE::TryRemove(LOADING_JOB* job)
{
    if (!_lock.TryLock())
        return false;
    const bool listed = job->_queue == this && _jobs.IsLinked(job);
    if (listed)
        Unlink(job);
    _lock.Unlock();
    return listed;
}

void LOADING_QUEUE::CancelInstanceJobs(COM_INSTANCE* instance)
{
    ARRAY<LOADING_JOB*> retired;
    _lock.Lock();
    LOADING_JOB* job = _jobs.GetTail();
    while (job != nullptr)
    {
        LOADING_JOB* previous = INTRUSIVE_LIST<LOADING_JOB>::Previous(job);
        if (job->_instance == instance)
        {
            Unlink(job);
            retired.PushBack(job);
        }
        job = previous;
    }
    _lock.Unlock();
    if (LOADING_STACK* stack = LOADING_STACK::Get())
    {
        for (LOADING_JOB* each : retired)
            stack->RetireJob(each);
    }
}

bool LOADING_QUEUE::ContainsInstance(COM_INSTANCE* instance)
{
    _lock.Lock();
    bool found = false;
    for (LOADING_JOB* job = _jobs.GetHead(); job != nullptr && !found;
         job = INTRUSIVE_LIST<LOADING_JOB>::Next(job))
        found = job->_instance == instance;
    _lock.Unlock();
    return found;
}

// ---------------------------------------------------------------------------------------------
// Life

LOADING_STACK* LOADING_STACK::Create()
{
    if (LOADING_STACK* existing = Get())
        return existing;
    void* memory = MEM::Allocate(sizeof(LOADING_STACK));
    LOADING_STACK* stack = new (memory) LOADING_STACK();
    s_stack.store(stack, std::memory_order_release);
    RegisterManager("LOADING_STACK", stack);
    if (!stack->StartLoadingThread() || !stack->StartReadChunkThreads())
        stack->StopThreads();
    stack->_aio = new (MEM::Allocate(sizeof(AIO_MANAGER))) AIO_MANAGER();
    stack->_aio->StartThreads();
    return stack;
}

void LOADING_STACK::Destroy()
{
    LOADING_STACK* stack = s_stack.load(std::memory_order_acquire);
    if (stack == nullptr)
        return;
    stack->StopThreads();
    stack->ReleaseEverything();
    s_stack.store(nullptr, std::memory_order_release);
    stack->~LOADING_STACK();
    MEM::Free(stack);
}

LOADING_STACK::LOADING_STACK()
{
    for (u32 i = 0; i < READ_CHUNK_THREAD_COUNT; ++i)
        _arguments[i] = THREAD_ARGUMENT{this, i};
    _queues = static_cast<LOADING_QUEUE*>(MEM::Allocate(sizeof(LOADING_QUEUE) * QUEUE_COUNT));
    for (u32 i = 0; i < QUEUE_COUNT; ++i)
    {
        new (&_queues[i]) LOADING_QUEUE();
        _queues[i]._index = i;
    }
}

LOADING_STACK::~LOADING_STACK()
{
    for (u32 i = 0; i < QUEUE_COUNT; ++i)
        _queues[i].~LOADING_QUEUE();
    MEM::Free(_queues);
    if (_aio != nullptr)
    {
        _aio->~AIO_MANAGER();
        MEM::Free(_aio);
    }
}

bool LOADING_STACK::StartLoadingThread()
{
    _loadingRunning.store(1, std::memory_order_release);
    _loadingThread =
        CreateNamedThread(&LOADING_STACK::LoadingThreadMain, this, "Loading Thread", LOADING_THREAD_PRIORITY);
    if (_loadingThread == 0)
        _loadingRunning.store(0, std::memory_order_release);
    return _loadingThread != 0;
}

bool LOADING_STACK::StartReadChunkThreads()
{
    bool ok = true;
    for (u32 i = 0; i < READ_CHUNK_THREAD_COUNT; ++i)
    {
        _readChunkRunning[i].store(1, std::memory_order_release);
        // Thread names are cut to 15 characters by the system only.
        const char* name = i < FORCE_LOAD_THREAD_COUNT ? "Force Load Read Chunk Thread" : "Read Chunk Thread";
        _readChunkThreads[i] = CreateNamedThread(&LOADING_STACK::ReadChunkThreadMain, &_arguments[i], name,
                                                 READ_CHUNK_THREAD_PRIORITY);
        if (_readChunkThreads[i] == 0)
        {
            _readChunkRunning[i].store(0, std::memory_order_release);
            ok = false;
        }
    }
    return ok;
}

void LOADING_STACK::StopThreads()
{
    if (_loadingThread != 0)
    {
        _loadingRunning.store(0, std::memory_order_release);
        _loadingSemaphore.Post();
        WaitForThread(_loadingThread);
        _loadingThread = 0;
    }
    for (u32 i = 0; i < READ_CHUNK_THREAD_COUNT; ++i)
    {
        if (_readChunkThreads[i] == 0)
            continue;
        // A parser waiting for bytes that will never come gives up.
        if (OBJECT_LOADING_JOB* job = _slots[i].load(std::memory_order_acquire))
            job->AbortStream();
        _readChunkRunning[i].store(0, std::memory_order_release);
        _readChunkSemaphores[i].Post();
        WaitForThread(_readChunkThreads[i]);
        _readChunkThreads[i] = 0;
    }
}

void LOADING_STACK::ReleaseEverything()
{
    // Threads are stopped: everything left belongs to this thread now.
    for (u32 i = 0; i < QUEUE_COUNT; ++i)
    {
        LOADING_QUEUE& queue = _queues[i];
        while (LOADING_JOB* job = queue._jobs.GetHead())
        {
            queue.Unlink(job);
            if (job->_instance != nullptr)
                job->_instance->ClearFlags(LOADING_JOB::INSTANCE_LOAD_PENDING);
            Detach(job);
        }
    }
    SpinAcquireFlag(_finishedFlag);
    ARRAY<LOADING_JOB*> finished;
    finished.Swap(_finishedJobs);
    SpinReleaseFlag(_finishedFlag);
    for (LOADING_JOB* job : finished)
        job->Release();
    _postedLock.Lock();
    for (LOADING_POSTED_CALL* call : _posted)
        call->~LOADING_POSTED_CALL();
    _posted.Clear();
    _postedLock.Unlock();
    if (_aio != nullptr)
        _aio->StopThreads();
    SpinAcquireFlag(_instanceFlag);
    for (COM_INSTANCE* instance : _instances)
        instance->ClearFlags(INSTANCE_LISTED);
    _instances.Clear();
    SpinReleaseFlag(_instanceFlag);
}

void LOADING_STACK::Detach(LOADING_JOB* job)
{
    LOADING_JOB::Detach(job, false);
    job->_subJobLock.Lock();
    ARRAY<LOADING_JOB*> subs;
    subs.Swap(job->_subJobs);
    job->_subJobLock.Unlock();
    job->Release();
}

// ---------------------------------------------------------------------------------------------
// Queueing

bool LOADING_STACK::IsLoadingThread() const
{
    return _loadingThread != 0 && GetCurrentThreadId() == _loadingThread &&
           _loadingRunning.load(std::memory_order_acquire) != 0;
}

bool LOADING_STACK::IsReadChunkThread() const
{
    const u32 self = GetCurrentThreadId();
    for (u32 id : _readChunkThreads)
    {
        if (id != 0 && id == self)
            return true;
    }
    return false;
}

LOADING_JOB* LOADING_STACK::QueueJob(u32 queue, LOADING_JOB* job, bool urgent)
{
    while (_pauseRequest.load(std::memory_order_acquire) != 0)
        YieldThread();
    if (_refuse.load(std::memory_order_acquire) != 0 || queue >= QUEUE_COUNT)
    {
        job->Release();
        return nullptr;
    }
    job->_priority = static_cast<i32>(queue);
    job->Lock();
    LOADING_QUEUE& target = _queues[queue];
    if (IsReadChunkThread() || IsLoadingThread())
    {
        if (queue == 0)
            target.PushFront(job);
        else
            target.InsertUrgent(job);
    }
    else if (urgent)
        target.InsertUrgent(job);
    else
        target.PushBack(job);
    LOADING_JOB::PropagatePriority(job);
    job->Unlock();
    _loadingSemaphore.Post();
    return job;
}

void LOADING_STACK::UnqueueJob(LOADING_JOB* job)
{
    const i32 priority = job->_priority;
    if (priority < 0 || priority >= static_cast<i32>(QUEUE_COUNT))
        return;
    LOADING_QUEUE& queue = _queues[priority];
    queue._lock.Lock();
    queue.Unlink(job);
    queue._lock.Unlock();
}

void LOADING_STACK::RetireJob(LOADING_JOB* job)
{
    COM_INSTANCE* instance = job->_instance;
    if (job->_preJobOf != nullptr)
    {
        job->_preJobOf->_preJob = nullptr;
        job->_preJobOf = nullptr;
    }
    SpinAcquireFlag(job->_stateFlag);
    job->_stop.store(1, std::memory_order_release);
    job->SetFlag(LOADING_JOB::JOB_ABANDONED);
    SpinReleaseFlag(job->_stateFlag);
    LOADING_JOB::DetachChildren(job);
    while (job->_decodesSubmitted.load(std::memory_order_acquire) !=
           job->_decodesCompleted.load(std::memory_order_acquire))
        YieldThread();
    job->_decodesSubmitted.store(0, std::memory_order_release);
    job->_decodesCompleted.store(0, std::memory_order_release);
    if (instance != nullptr)
    {
        instance->LockLoad();
        instance->ClearFlags(LOADING_JOB::INSTANCE_LOAD_PENDING);
        instance->UnlockLoad();
    }
    job->_handle.Release();
    SpinAcquireFlag(_finishedFlag);
    bool listed = false;
    for (LOADING_JOB* each : _finishedJobs)
        listed = listed || each == job;
    if (!listed)
        _finishedJobs.PushBack(job);
    SpinReleaseFlag(_finishedFlag);
    _loadingSemaphore.Post();
}

bool LOADING_STACK::AssignReadChunkThread(OBJECT_LOADING_JOB* job)
{
    if (job == nullptr)
        return true;
    const u32 first = job->GetPriority() == 0 ? 0 : FORCE_LOAD_THREAD_COUNT;
    const u32 end = job->GetPriority() == 0 ? FORCE_LOAD_THREAD_COUNT : READ_CHUNK_THREAD_COUNT;
    for (u32 i = first; i < end; ++i)
    {
        if (_readChunkThreads[i] == 0)
            continue;
        OBJECT_LOADING_JOB* expected = nullptr;
        if (_slots[i].compare_exchange_strong(expected, job, std::memory_order_acq_rel))
        {
            _readChunkSemaphores[i].Post();
            return true;
        }
    }
    return false;
}

void LOADING_STACK::PostCall(LOADING_POSTED_CALL* call)
{
    _postedLock.Lock();
    _posted.PushBack(call);
    _postedLock.Unlock();
    _loadingSemaphore.Post();
}

void LOADING_STACK::Pause()
{
    _pauseRequest.store(1, std::memory_order_release);
    if (_loadingThread == 0 || IsLoadingThread())
        return;
    // A point reached before the request does not count: the thread may be about to run a pass.
    _pausePoint.store(0, std::memory_order_release);
    // A sleeping thread is woken so that it reaches the point.
    _loadingSemaphore.Post();
    while (_pausePoint.load(std::memory_order_acquire) == 0)
        YieldThread();
}

bool LOADING_STACK::HasQueuedJobs()
{
    for (u32 i = 0; i < QUEUE_COUNT; ++i)
    {
        if (_queues[i].GetCount() != 0)
            return true;
    }
    return false;
}

bool LOADING_STACK::AreQueuesEmpty()
{
    return !HasQueuedJobs();
}

u32 LOADING_STACK::GetFinishedJobCount()
{
    SpinAcquireFlag(_finishedFlag);
    const u32 count = _finishedJobs.GetCount();
    SpinReleaseFlag(_finishedFlag);
    return count;
}

bool LOADING_STACK::IsIdle()
{
    if (_passRunning.load(std::memory_order_acquire) != 0)
        return false;
    for (u32 i = 0; i < QUEUE_COUNT; ++i)
    {
        if (i != IDLE_QUEUE && _queues[i].GetCount() != 0)
            return false;
    }
    return GetFinishedJobCount() == 0;
}

void LOADING_STACK::NoteFailure(const STRING& reason)
{
    _errorLock.Lock();
    _lastError = reason;
    _errorLock.Unlock();
    _failures.fetch_add(1, std::memory_order_acq_rel);
}

STRING LOADING_STACK::GetLastError()
{
    _errorLock.Lock();
    STRING copy = _lastError;
    _errorLock.Unlock();
    return copy;
}

bool LOADING_STACK::CountGpuStep()
{
    if (_gpuStepsThisPass >= GPU_STEPS_PER_PASS)
        return false;
    ++_gpuStepsThisPass;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The Loading Thread

bool LOADING_STACK::ProcessQueues(u8& progress, bool firstOnly)
{
    progress = 0;
    if (_queues == nullptr)
        return false;
    _gpuStepsThisPass = 0;
    for (u32 i = 0; i < QUEUE_COUNT; ++i)
    {
        LOADING_QUEUE& queue = _queues[i];
        // Jobs are deleted only on this thread, so a remembered neighbour stays valid; whether it
        // is still queued here is asked under the queue lock.
        LOADING_JOB* next = nullptr;
        bool started = false;
        bool ranAny = false;
        for (;;)
        {
            if (!queue._lock.TryLock())
                break;
            LOADING_JOB* job = started ? next : queue._jobs.GetHead();
            started = true;
            if (job != nullptr && job->_queue != &queue)
                job = nullptr;
            if (job == nullptr)
            {
                queue._lock.Unlock();
                break;
            }
            LOADING_JOB* following = INTRUSIVE_LIST<LOADING_JOB>::Next(job);
            if (!job->TryLock())
            {
                queue._lock.Unlock();
                next = following;
                continue;
            }
            queue._lock.Unlock();
            ranAny = true;
            bool gone = false;
            if (job->_markedForRemoval.load(std::memory_order_acquire) != 0)
            {
                job->Unlock();
                LOADING_JOB::Detach(job, false);
                job->OnCancel(job->_destroyResource != 0);
                if (job->_holders.IsEmpty())
                    RetireJob(job);
                gone = true;
            }
            else
            {
                const i32 result = job->Run(&queue, 0);
                job->Unlock();
                if (result == RUN_FINISHED)
                {
                    LOADING_JOB::Detach(job, false);
                    if (job->_holders.IsEmpty())
                        RetireJob(job);
                    gone = true;
                    progress = 1;
                }
                else if (result == RUN_PROGRESS)
                    progress = 1;
            }
            if (i == 0 && firstOnly)
                return true;
            queue._lock.Lock();
            next = !gone && job->_queue == &queue ? INTRUSIVE_LIST<LOADING_JOB>::Next(job) : following;
            queue._lock.Unlock();
        }
        // Nothing below queue 0 runs in a pass in which queue 0 held jobs.
        if (i == 0 && (ranAny || queue.GetCount() != 0))
            return true;
    }
    return false;
}

void LOADING_STACK::RunPostedCalls()
{
    _postedLock.Lock();
    ARRAY<LOADING_POSTED_CALL*> calls;
    calls.Swap(_posted);
    _postedLock.Unlock();
    for (LOADING_POSTED_CALL* call : calls)
        call->Execute();
}

bool LOADING_STACK::DeleteFinishedJobs()
{
    SpinAcquireFlag(_finishedFlag);
    ARRAY<LOADING_JOB*> jobs;
    jobs.Swap(_finishedJobs);
    SpinReleaseFlag(_finishedFlag);
    ARRAY<LOADING_JOB*> kept;
    for (LOADING_JOB* job : jobs)
    {
        bool keep = !job->CancelReads() || job->HasReads() ||
                    job->_busy.load(std::memory_order_acquire) != 0 || job->IsLocked() ||
                    job->HasFlag2(LOADING_JOB::JOB_WAITING_FOR_PARENT);
        for (u32 i = 0; i < READ_CHUNK_THREAD_COUNT && !keep; ++i)
            keep = _slots[i].load(std::memory_order_acquire) == job;
        if (keep)
            kept.PushBack(job);
        else
            job->Release();
    }
    if (!kept.IsEmpty())
    {
        SpinAcquireFlag(_finishedFlag);
        for (LOADING_JOB* job : kept)
            _finishedJobs.PushBack(job);
        SpinReleaseFlag(_finishedFlag);
    }
    return !kept.IsEmpty();
}

u32 LOADING_STACK::LoadingThreadMain(void* argument)
{
    LOADING_STACK* stack = static_cast<LOADING_STACK*>(argument);
    u8 progress = 1;
    while (stack->_loadingRunning.load(std::memory_order_acquire) != 0)
    {
        if (progress == 0)
            SleepMilliseconds(1);
        stack->_pausePoint.store(1, std::memory_order_release);
        if (stack->_pauseRequest.load(std::memory_order_acquire) != 0)
        {
            YieldThread();
            continue;
        }
        stack->_pausePoint.store(0, std::memory_order_release);
        stack->_loadingSemaphore.Wait();
        if (stack->_loadingRunning.load(std::memory_order_acquire) == 0)
            break;
        if (stack->_pauseRequest.load(std::memory_order_acquire) != 0)
        {
            // Paused while asleep: the wake-up is kept for the pass after the pause.
            stack->_loadingSemaphore.Post();
            progress = 1;
            continue;
        }
        // A job between its queue and the finished list is in neither: the pass counts as work.
        stack->_passRunning.store(1, std::memory_order_release);
        stack->RunPostedCalls();
        const bool finishedLeft = stack->DeleteFinishedJobs();
        stack->ProcessQueues(progress, false);
        stack->_passRunning.store(0, std::memory_order_release);
        const bool work = finishedLeft;
        if (work)
            progress = 1;
        if (stack->HasQueuedJobs() || work)
            stack->_loadingSemaphore.Post();
        else
            progress = 1;
    }
    stack->_pausePoint.store(0, std::memory_order_release);
    return 0;
}

u32 LOADING_STACK::ReadChunkThreadMain(void* argument)
{
    const THREAD_ARGUMENT* record = static_cast<const THREAD_ARGUMENT*>(argument);
    LOADING_STACK* stack = record->_stack;
    const u32 index = record->_index;
    while (stack->_readChunkRunning[index].load(std::memory_order_acquire) != 0)
    {
        stack->_readChunkSemaphores[index].Wait();
        OBJECT_LOADING_JOB* job = stack->_slots[index].load(std::memory_order_acquire);
        if (job == nullptr)
            continue;
        job->ReadChunks();
        // The slot is cleared before the byte is set: the Loading Thread deletes a job only
        // when no slot holds it.
        stack->_slots[index].store(nullptr, std::memory_order_release);
        job->_chunksRead.store(1, std::memory_order_release);
        stack->_loadingSemaphore.Post();
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Instance list

void LOADING_STACK::PushInstance(COM_INSTANCE* instance)
{
    SpinAcquireFlag(_instanceFlag);
    bool listed = false;
    for (COM_INSTANCE* each : _instances)
        listed = listed || each == instance;
    if (!listed)
        _instances.PushBack(instance);
    instance->SetFlags(INSTANCE_LISTED);
    SpinReleaseFlag(_instanceFlag);
}

void LOADING_STACK::RemoveInstance(COM_INSTANCE* instance)
{
    SpinAcquireFlag(_instanceFlag);
    for (u32 i = 0; i < _instances.GetCount(); ++i)
    {
        if (_instances[i] == instance)
        {
            _instances[i] = _instances[_instances.GetCount() - 1];
            _instances.PopBack();
            instance->ClearFlags(INSTANCE_LISTED);
            break;
        }
    }
    SpinReleaseFlag(_instanceFlag);
}

bool LOADING_STACK::FlushInstances()
{
    SpinAcquireFlag(_instanceFlag);
    if (!_instances.IsEmpty())
        _loadingSemaphore.Post();
    while (!_instances.IsEmpty())
    {
        // Off the list means not listed: the bit goes with it.
        _instances[0]->ClearFlags(INSTANCE_LISTED);
        _instances[0] = _instances[_instances.GetCount() - 1];
        _instances.PopBack();
    }
    SpinReleaseFlag(_instanceFlag);
    return true;
}

u32 LOADING_STACK::GetListedInstanceCount()
{
    SpinAcquireFlag(_instanceFlag);
    const u32 count = _instances.GetCount();
    SpinReleaseFlag(_instanceFlag);
    return count;
}

// ---------------------------------------------------------------------------------------------
// Idle waits

namespace
{
bool LoadingHasWork(LOADING_STACK* stack)
{
    COM_DESTROYER* destroyer = COM_DESTROYER::Get();
    return (stack != nullptr && !stack->IsIdle()) || (destroyer != nullptr && destroyer->HasQueuedRecords());
}
} // namespace

void WaitForLoadingIdle()
{
    LOADING_STACK* stack = LOADING_STACK::Get();
    u32 idle = IDLE_PASSES - 1;
    for (;;)
    {
        if (LoadingHasWork(stack))
            idle = IDLE_PASSES - 1;
        else if (idle == 0)
            break;
        else
            --idle;
        if (TASK_MANAGER* tasks = TASK_MANAGER::Peek())
        {
            tasks->RunPhase(FP_EVENTMANAGER);
            tasks->RunPhase(FP_LOADINGSTACK);
            tasks->RunPhase(FP_LOADING_MANAGER);
            tasks->RunPhase(FP_STREAMING_MANAGER_UPDATE);
        }
        YieldThread();
    }
}

COM_DESTROYER* WaitForLoadingIdleAcrossFrames()
{
    LOADING_STACK* stack = LOADING_STACK::Get();
    u32 count = IDLE_PASSES;
    u32 seenFrame = 0xFFFFFFFFu;
    for (;;)
    {
        if (LoadingHasWork(stack))
            count = IDLE_PASSES;
        else
        {
            if (count == 0)
                break;
            TASK_MANAGER* tasks = TASK_MANAGER::Peek();
            // Without a frame clock every idle test counts as a frame of its own.
            const u32 frame = tasks != nullptr ? tasks->GetFrameCounter() : seenFrame + 1;
            if (frame != seenFrame)
            {
                --count;
                seenFrame = frame;
            }
        }
        YieldThread();
    }
    return COM_DESTROYER::Get();
}
} // namespace LOADING
} // namespace KMT
