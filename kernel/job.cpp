// JOB's run, prerequisites and dependents; JOB_MANAGER's submission, workers and helping waits.
#include "kernel/job.h"

#include "core/manager_registry.h"
#include "core/maths/lcg_random.h"
#include "core/maths/vector_primitives.h"
#include "core/mem.h"
#include "kernel/thread.h"
#include "platform/threads/thread.h"
#include "platform/threads/thread_id.h"
#include "platform/time/clock.h"

#include <cstdio>
#include <cstring>

namespace KMT
{
std::atomic<JOB_MANAGER*> JOB_MANAGER::s_instance{nullptr};
std::atomic<u32> JOB_MANAGER::s_awakeHighWorkers{0};

namespace
{
// The worker whose thread this is; null on every other thread.
thread_local JOB_WORKER* t_worker = nullptr;

constexpr u32 NORMAL_CAPACITY[JOB_QUEUE_SET_COUNT] = {16384, 4096, 4096, 8192};
constexpr u32 READY_CAPACITY[JOB_QUEUE_SET_COUNT] = {512, 256, 256, 1};
constexpr u32 WAKE_AT_QUEUED = 5;
constexpr u32 HIGH_IDLE_WAIT_MS = 2;
constexpr u32 LOW_IDLE_WAIT_MS = 1;
constexpr i64 IDLE_SPIN_MICROSECONDS = 200;
constexpr u32 IDLE_SPIN_PAUSES = 32;
constexpr i32 HIGH_WORKER_PRIORITY = 4;
constexpr i32 LOW_WORKER_PRIORITY = 0;

// The job's queue set; a job of no set is queued with priority 0.
u32 QueueSetIndex(const JOB* job)
{
    return job->_priority < JOB_QUEUE_SET_COUNT ? job->_priority : 0;
}

// Same step as the thread random generator; the job gets the new value byte-reversed.
u32 DrawJobSeed()
{
    const u32 seed = LCG_RANDOM::Step(GetRandomSeed());
    SetRandomSeed(seed);
    return __builtin_bswap32(seed);
}

u32 Clamp(i64 value, i64 low, i64 high)
{
    return static_cast<u32>(value < low ? low : (value > high ? high : value));
}

// One registry entry across re-creations (tests stop and create the manager many times).
void SetRegisteredManager(JOB_MANAGER* manager)
{
    ReplaceManager("JOB_MANAGER", manager);
}

u32 WorkerEntry(void* worker)
{
    return static_cast<JOB_WORKER*>(worker)->Run();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// JOB

JOB::~JOB()
{
    // A job deleted without a reset still holds its lists.
    FreeDependents(_dependents.load(std::memory_order_acquire));
    FreeDependents(_closedDependents);
}

void JOB::FreeDependents(u64 list)
{
    while (list != 0 && list != JOB_CLOSED_MARKER)
    {
        JOB_DEPENDENT_NODE* node = reinterpret_cast<JOB_DEPENDENT_NODE*>(list);
        list = node->_next.load(std::memory_order_acquire);
        MEM::Free(node);
    }
}

void JOB::Release()
{
    if (_referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // A persistent job's reset publishes it done as its last step: nothing is touched after.
        OnFinished();
        if (!_persistent)
            delete this;
    }
}

void JOB::ReleaseDependent(u64 dependent)
{
    if (dependent == 0 || dependent == JOB_CLOSED_MARKER)
        return;
    JOB* job = reinterpret_cast<JOB*>(dependent);
    if (job->_pendingCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        JOB_MANAGER* manager = JOB_MANAGER::Peek();
        if (manager == nullptr)
            job->Run();
        else if (!JOB_WORKER::KeepAsNext(this, job))
            manager->PushReady(job);
    }
}

void JOB::Run()
{
    const u32 savedSeed = GetRandomSeed();
    SetRandomSeed(_randomSeed);
    Execute();
    SetRandomSeed(savedSeed);

    if (_priority != JOB_PRIORITY_NONE)
    {
        JOB_MANAGER* manager = JOB_MANAGER::Peek();
        if (manager != nullptr)
            manager->GetQueueSet(QueueSetIndex(this))->_completed.Add(1);
    }

    // Closing the slot and the list makes later AddPrerequisite calls see this job finished.
    ReleaseDependent(_firstDependent.exchange(JOB_CLOSED_MARKER, std::memory_order_acq_rel));
    u64 list = _dependents.exchange(JOB_CLOSED_MARKER, std::memory_order_acq_rel);
    _closedDependents = list;
    while (list != 0 && list != JOB_CLOSED_MARKER)
    {
        JOB_DEPENDENT_NODE* node = reinterpret_cast<JOB_DEPENDENT_NODE*>(list);
        ReleaseDependent(reinterpret_cast<u64>(node->_job));
        // Only the end of the chain is closed, so that Reset can still walk it to free the
        // nodes; an appender that got there first hands us its node instead.
        u64 next = 0;
        if (node->_next.compare_exchange_strong(next, JOB_CLOSED_MARKER, std::memory_order_acq_rel))
            break;
        list = next;
    }
    // A persistent job is published done by one store, the last touch of this run: by the reset
    // when ours is its last reference (so whoever sees it done may submit it again at once),
    // else after our reference is dropped (its holders wait for done before they let go).
    if (_persistent)
    {
        if (_referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            OnFinished();
        else
            _done.store(1, std::memory_order_release);
        return;
    }
    _done.store(1, std::memory_order_release);
    Release();
}

void JOB::AddPrerequisite(JOB* pre)
{
    u32 zero = 0;
    _pendingCount.compare_exchange_strong(zero, 1, std::memory_order_acq_rel);
    _pendingCount.fetch_add(1, std::memory_order_acq_rel);

    u64 expected = 0;
    const u64 self = reinterpret_cast<u64>(this);
    if (!pre->_firstDependent.compare_exchange_strong(expected, self, std::memory_order_acq_rel))
    {
        if (expected == JOB_CLOSED_MARKER)
            _pendingCount.fetch_sub(1, std::memory_order_acq_rel);
        else
        {
            JOB_DEPENDENT_NODE* node =
                static_cast<JOB_DEPENDENT_NODE*>(MEM::Allocate(sizeof(JOB_DEPENDENT_NODE)));
            node->_job = this;
            new (&node->_next) std::atomic<u64>(0);
            const u64 nodeValue = reinterpret_cast<u64>(node);
            std::atomic<u64>* link = &pre->_dependents;
            for (;;)
            {
                u64 current = 0;
                if (link->compare_exchange_strong(current, nodeValue, std::memory_order_acq_rel))
                    break;
                if (current == JOB_CLOSED_MARKER)
                {
                    _pendingCount.fetch_sub(1, std::memory_order_acq_rel);
                    MEM::Free(node);
                    break;
                }
                link = &reinterpret_cast<JOB_DEPENDENT_NODE*>(current)->_next;
            }
        }
    }
    pre->Release();
}

void JOB::Reset()
{
    _referenceCount.store(1, std::memory_order_relaxed);
    _pendingCount.store(0, std::memory_order_relaxed);
    FreeDependents(_dependents.exchange(0, std::memory_order_acq_rel));
    FreeDependents(_closedDependents);
    _closedDependents = 0;
    _firstDependent.store(0, std::memory_order_release);
    // Done last: whoever sees it finds the job idle in every field.
    _done.store(1, std::memory_order_release);
}

void JOB::Wait(bool help)
{
    if (IsDone())
        return;
    JOB_MANAGER* manager = JOB_MANAGER::Peek();
    if (manager == nullptr)
    {
        while (!IsDone())
            SleepMilliseconds(0);
        return;
    }
    if (!help)
    {
        manager->WakeWorkers();
        while (!IsDone())
            SleepMilliseconds(0);
        return;
    }
    manager->RunIfPending(this);
    if (IsDone())
        return;
    manager->WakeWorkers();
    while (!IsDone())
    {
        if (!manager->TryRunOne(0) && !manager->TryRunOne(1))
            manager->TryRunOne(2);
    }
}

// ---------------------------------------------------------------------------------------------
// JOB_SHARDED_COUNT and JOB_QUEUE_SET

u32 JOB_SHARDED_COUNT::ShardIndex()
{
    static std::atomic<u32> s_nextShard{0};
    thread_local u32 t_shard = s_nextShard.fetch_add(1, std::memory_order_relaxed) % SHARD_COUNT;
    return t_shard;
}

JOB* JOB_QUEUE_SET::Pop()
{
    JOB* job = _ready.Pop();
    return job != nullptr ? job : _normal.Pop();
}

// ---------------------------------------------------------------------------------------------
// JOB_WORKER

JOB_WORKER::JOB_WORKER(u32 index, bool highPriority) : _index(index), _highPriority(highPriority ? 1 : 0) {}

JOB_WORKER::~JOB_WORKER()
{
    StopAndJoin();
}

void JOB_WORKER::Start(JOB_MANAGER* manager)
{
    _manager = manager;
    _running.store(1, std::memory_order_release);
    char name[THREAD_NAME_SIZE];
    std::snprintf(name, sizeof(name), _highPriority ? "JobWorkerThread%u" : "JobWorkerThread_LowPrio%u",
                  _index);
    _threadId = CreateNamedThread(WorkerEntry, this, name,
                                  _highPriority ? HIGH_WORKER_PRIORITY : LOW_WORKER_PRIORITY);
    if (_threadId == 0)
        _running.store(0, std::memory_order_release);
}

void JOB_WORKER::StopAndJoin()
{
    if (_running.load(std::memory_order_acquire) == 0 || _threadId == 0)
        return;
    _running.store(0, std::memory_order_release);
    Wake();
    WaitForThread(_threadId);
    _threadId = 0;
}

void JOB_WORKER::Wake()
{
    // No section needed: the wait reads the variable's sequence under the section, so a wake
    // between that read and the sleep is not lost.
    _condition.WakeOne();
}

bool JOB_WORKER::WakeIfSleeping()
{
    // One wake per sleep: concurrent wakers do not each pay for a system call.
    if (_sleeping.load(std::memory_order_relaxed) == 0 ||
        _sleeping.exchange(0, std::memory_order_acq_rel) == 0)
        return false;
    _condition.WakeOne();
    return true;
}

bool JOB_WORKER::KeepAsNext(const JOB* releaser, JOB* job)
{
    // A dependent run at once by the worker that released it costs no ring round trip and
    // finds its prerequisite's data still in this processor's cache. Only the job the worker
    // loop runs hands one on: a job run inside it (by a helping wait) queues what it releases,
    // since that wait may be for the very job released.
    JOB_WORKER* worker = t_worker;
    if (worker == nullptr || worker->_topJob != releaser || worker->_nextJob != nullptr ||
        (job->_priority == 3) == (worker->_highPriority != 0))
        return false;
    worker->_nextJob = job;
    return true;
}

void JOB_WORKER::RunWithDependents(JOB* job, bool popped)
{
    for (;;)
    {
        _topJob = job;
        if (popped)
            _manager->RunPopped(job);
        else
            job->Run();
        _topJob = nullptr;
        job = _nextJob;
        if (job == nullptr)
            return;
        _nextJob = nullptr;
        popped = true;
    }
}

bool JOB_WORKER::RunSharedJobs()
{
    bool ran = false;
    for (;;)
    {
        JOB* job = nullptr;
        if (_highPriority)
        {
            for (u32 priority = 0; priority < 3 && job == nullptr; ++priority)
                job = _manager->TryPop(priority);
        }
        else
            job = _manager->TryPop(3);
        if (job == nullptr)
            return ran;
        RunWithDependents(job, true);
        ran = true;
    }
}

u32 JOB_WORKER::Run()
{
    const bool high = _highPriority != 0;
    t_worker = this;
    if (high)
        JOB_MANAGER::s_awakeHighWorkers.fetch_add(1, std::memory_order_acq_rel);
    while (_running.load(std::memory_order_acquire) != 0)
    {
        if (JOB* job = _private.Pop())
            RunWithDependents(job, false);
        if (RunSharedJobs())
            continue;
        // A short watch before sleeping: work that arrives in bursts then costs no wake-up.
        // Low-priority workers only sleep: their spinning would take processors from the others.
        bool found = false;
        if (high)
        {
            const i64 frequency = ReadCounterFrequency();
            const i64 deadline = ReadPerformanceCounter() + frequency * IDLE_SPIN_MICROSECONDS / 1000000;
            for (u32 round = 0; !found; ++round)
            {
                for (u32 i = 0; i < IDLE_SPIN_PAUSES; ++i)
                    __builtin_ia32_pause();
                found = RunSharedJobs() || _private._ready.GetApproximateSize() != 0 ||
                        _private._normal.GetApproximateSize() != 0 ||
                        _running.load(std::memory_order_acquire) == 0;
                if ((round & 15) == 15)
                {
                    if (ReadPerformanceCounter() >= deadline)
                        break;
                    // On a busy machine a thread we wait for may be waiting for a processor.
                    YieldThread();
                }
            }
        }
        if (found)
            continue;
        // Waking is advisory: a missed wake only delays the work until the time-out.
        if (high)
            JOB_MANAGER::s_awakeHighWorkers.fetch_sub(1, std::memory_order_acq_rel);
        {
            CRITICAL_SECTION_SCOPE scope(_section);
            _sleeping.store(1, std::memory_order_release);
            if (_running.load(std::memory_order_acquire) != 0)
                _condition.Wait(_section, high ? HIGH_IDLE_WAIT_MS : LOW_IDLE_WAIT_MS);
            _sleeping.store(0, std::memory_order_release);
        }
        if (high)
            JOB_MANAGER::s_awakeHighWorkers.fetch_add(1, std::memory_order_acq_rel);
    }
    if (high)
        JOB_MANAGER::s_awakeHighWorkers.fetch_sub(1, std::memory_order_acq_rel);
    t_worker = nullptr;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// JOB_MANAGER

u32 JOB_MANAGER::HighPriorityWorkerCount(u32 hardwareThreads)
{
    return Clamp(static_cast<i64>(hardwareThreads) - 3, 1, 12);
}

u32 JOB_MANAGER::LowPriorityWorkerCount(u32 hardwareThreads)
{
    return Clamp(static_cast<i64>(hardwareThreads) - 1, 1, 8);
}

JOB_MANAGER* JOB_MANAGER::CreateInstance()
{
    const u32 hardwareThreads = PlatformHardwareThreadCount();
    return CreateInstance(HighPriorityWorkerCount(hardwareThreads), LowPriorityWorkerCount(hardwareThreads));
}

JOB_MANAGER* JOB_MANAGER::CreateInstance(u32 highWorkers, u32 lowWorkers)
{
    JOB_MANAGER* manager = s_instance.load(std::memory_order_acquire);
    if (manager != nullptr)
        return manager;
    manager = new JOB_MANAGER(highWorkers, lowWorkers);
    JOB_MANAGER* expected = nullptr;
    if (!s_instance.compare_exchange_strong(expected, manager, std::memory_order_acq_rel))
    {
        delete manager;
        return expected;
    }
    SetRegisteredManager(manager);
    manager->CreateQueueSets();
    return manager;
}

void JOB_MANAGER::DestroyInstance()
{
    JOB_MANAGER* manager = s_instance.load(std::memory_order_acquire);
    if (manager == nullptr)
        return;
    manager->Stop();
    // Jobs still queued run here, so that no reference or dependent is left hanging.
    for (u32 priority = 0; priority < JOB_QUEUE_SET_COUNT; ++priority)
        while (manager->TryRunOne(priority))
        {
        }
    s_instance.store(nullptr, std::memory_order_release);
    SetRegisteredManager(nullptr);
    delete manager;
}

JOB_MANAGER::JOB_MANAGER()
    : JOB_MANAGER(HighPriorityWorkerCount(PlatformHardwareThreadCount()),
                  LowPriorityWorkerCount(PlatformHardwareThreadCount()))
{
}

JOB_MANAGER::JOB_MANAGER(u32 highWorkers, u32 lowWorkers)
{
    for (u32 i = 0; i < highWorkers; ++i)
        _highWorkers.PushBack(new JOB_WORKER(i, true));
    _highWorkerCount.store(highWorkers, std::memory_order_relaxed);
    for (u32 i = 0; i < lowWorkers; ++i)
        _lowWorkers.PushBack(new JOB_WORKER(i, false));
}

JOB_MANAGER::~JOB_MANAGER()
{
    Stop();
    for (JOB_WORKER* worker : _highWorkers)
        delete worker;
    for (JOB_WORKER* worker : _lowWorkers)
        delete worker;
    for (JOB_QUEUE_SET* set : _queueSets)
        delete set;
}

void JOB_MANAGER::CreateQueueSets()
{
    if (_queueSets.IsEmpty())
    {
        _queueSets.Reserve(JOB_QUEUE_SET_COUNT);
        for (u32 i = 0; i < JOB_QUEUE_SET_COUNT; ++i)
            _queueSets.PushBack(new JOB_QUEUE_SET(NORMAL_CAPACITY[i], READY_CAPACITY[i]));
    }
    StartWorkers();
}

void JOB_MANAGER::StartWorkers()
{
    for (u32 i = 0; i < _highWorkers.GetCount(); ++i)
    {
        _highWorkers[i]->_index = i;
        if (_highWorkers[i]->_running.load(std::memory_order_acquire) == 0)
            _highWorkers[i]->Start(this);
    }
    for (u32 i = 0; i < _lowWorkers.GetCount(); ++i)
    {
        _lowWorkers[i]->_index = i;
        if (_lowWorkers[i]->_running.load(std::memory_order_acquire) == 0)
            _lowWorkers[i]->Start(this);
    }
}

void JOB_MANAGER::AddWorker()
{
    _poolLock.LockWrite();
    JOB_WORKER* worker = new JOB_WORKER(_highWorkers.GetCount(), true);
    _highWorkers.PushBack(worker);
    _highWorkerCount.store(_highWorkers.GetCount(), std::memory_order_relaxed);
    _poolLock.UnlockWrite();
    worker->Start(this);
}

void JOB_MANAGER::RemoveWorker()
{
    _poolLock.LockWrite();
    if (_highWorkers.IsEmpty())
    {
        _poolLock.UnlockWrite();
        return;
    }
    JOB_WORKER* worker = _highWorkers.GetLastElement();
    _highWorkers.PopBack();
    _highWorkerCount.store(_highWorkers.GetCount(), std::memory_order_relaxed);
    _poolLock.UnlockWrite();
    worker->StopAndJoin();
    // Jobs handed to this worker alone run here rather than being lost.
    while (JOB* job = worker->_private.Pop())
        job->Run();
    delete worker;
}

void JOB_MANAGER::SetFurtherThread(u32 threadId, std::atomic<u8>* running)
{
    _furtherThreadId = threadId;
    _furtherThreadRunning = running;
}

void JOB_MANAGER::Stop()
{
    if (_furtherThreadRunning != nullptr && _furtherThreadRunning->load(std::memory_order_acquire) != 0)
    {
        _furtherThreadRunning->store(0, std::memory_order_release);
        WaitForThread(_furtherThreadId);
        _furtherThreadRunning = nullptr;
        _furtherThreadId = 0;
    }
    for (JOB_WORKER* worker : _highWorkers)
        worker->StopAndJoin();
    for (JOB_WORKER* worker : _lowWorkers)
        worker->StopAndJoin();
}

u32 JOB_MANAGER::GetHighWorkerCount() const
{
    _poolLock.LockRead();
    const u32 count = _highWorkers.GetCount();
    _poolLock.UnlockRead();
    return count;
}

JOB_QUEUE_SET* JOB_MANAGER::GetQueueSet(u32 priority) const
{
    return _queueSets[priority < JOB_QUEUE_SET_COUNT ? priority : 0];
}

u32 JOB_MANAGER::CountQueued(const JOB* job)
{
    return (job->_priority == 3 ? _queuedLow : _queuedHigh).CountIn();
}

void JOB_MANAGER::Prepare(JOB* job)
{
    job->_randomSeed = DrawJobSeed();
    job->_done.store(0, std::memory_order_relaxed);
}

void JOB_MANAGER::AfterQueued(u32 priority, u32 queuedIn)
{
    // With every worker awake a wake does nothing: the poppers' count, a line every pop
    // writes, is read only when one may sleep.
    if (s_awakeHighWorkers.load(std::memory_order_acquire) >=
        _highWorkerCount.load(std::memory_order_relaxed))
        return;
    const u32 queued =
        priority == 3 ? _queuedHigh.Get() : queuedIn - static_cast<u32>(_queuedHigh._out.Load());
    if (queued == WAKE_AT_QUEUED)
        WakeWorkers();
}

void JOB_MANAGER::Submit(JOB* job)
{
    // Once queued, a worker may run and free the job: nothing of it is read afterwards.
    const u32 priority = job->_priority;
    Prepare(job);
    const u32 queued = CountQueued(job);
    JOB_QUEUE_SET* set = _queueSets[QueueSetIndex(job)];
    set->_submitted.fetch_add(1, std::memory_order_relaxed);
    set->_normal.Push(job, true);
    AfterQueued(priority, queued);
}

void JOB_MANAGER::SubmitUrgent(JOB* job)
{
    const u32 priority = job->_priority;
    Prepare(job);
    const u32 queued = CountQueued(job);
    PushReady(job);
    AfterQueued(priority, queued);
}

void JOB_MANAGER::SubmitWhenReady(JOB* job)
{
    const u32 priority = job->_priority;
    Prepare(job);
    const u32 queued = CountQueued(job);
    _queueSets[QueueSetIndex(job)]->_submitted.fetch_add(1, std::memory_order_relaxed);
    // A job given no prerequisite has no guard to remove: it is ready now.
    u32 pending = job->_pendingCount.load(std::memory_order_acquire);
    bool ready = false;
    for (;;)
    {
        if (pending == 0)
        {
            ready = true;
            break;
        }
        if (job->_pendingCount.compare_exchange_weak(pending, pending - 1, std::memory_order_acq_rel))
        {
            ready = pending == 1;
            break;
        }
    }
    if (ready)
        PushReady(job);
    AfterQueued(priority, queued);
}

void JOB_MANAGER::PushReady(JOB* job)
{
    // Workers push the dependents they release: a worker must not wait for a full ready ring
    // (capacity 1 for low priority) that only its own pool empties. The normal ring takes them.
    JOB_QUEUE_SET* set = _queueSets[QueueSetIndex(job)];
    if (!set->_ready.TryPush(job, false))
        set->_normal.Push(job, false);
}

bool JOB_MANAGER::SubmitToWorker(u32 workerIndex, JOB* job)
{
    ARRAY<JOB_WORKER*>& pool = job->_priority == 3 ? _lowWorkers : _highWorkers;
    _poolLock.LockRead();
    if (workerIndex >= pool.GetCount())
    {
        _poolLock.UnlockRead();
        return false;
    }
    JOB_WORKER* worker = pool[workerIndex];
    Prepare(job);
    _queueSets[QueueSetIndex(job)]->_submitted.fetch_add(1, std::memory_order_relaxed);
    worker->_private._submitted.fetch_add(1, std::memory_order_relaxed);
    worker->_private._normal.Push(job, false);
    worker->WakeIfSleeping();
    _poolLock.UnlockRead();
    return true;
}

void JOB_MANAGER::WakeWorkers()
{
    // Every worker awake (the usual case while work flows): nothing to take the pool lock for.
    if (s_awakeHighWorkers.load(std::memory_order_acquire) >=
        _highWorkerCount.load(std::memory_order_relaxed))
        return;
    _poolLock.LockRead();
    if (s_awakeHighWorkers.load(std::memory_order_acquire) < _highWorkers.GetCount())
    {
        // Each sleeper woken costs a system call, and a waiter calls this for every job it finds
        // still running: no more sleepers are woken than jobs are queued for them.
        u32 wanted = _queuedHigh.Get();
        for (u32 i = 0; i < _highWorkers.GetCount() && wanted != 0; ++i)
        {
            if (_highWorkers[i]->WakeIfSleeping())
                --wanted;
        }
    }
    _poolLock.UnlockRead();
}

JOB* JOB_MANAGER::TryPop(u32 priority)
{
    if (priority >= _queueSets.GetCount())
        return nullptr;
    return _queueSets[priority]->Pop();
}

bool JOB_MANAGER::TryRunOne(u32 priority)
{
    JOB* job = TryPop(priority);
    if (job == nullptr)
        return false;
    RunPopped(job);
    return true;
}

void JOB_MANAGER::RunIfPending(JOB* job)
{
    const i64 ticket = job->_ticket.load(std::memory_order_acquire);
    if (ticket == -1)
        return;
    if (!_queueSets[QueueSetIndex(job)]->_normal.Cancel(job, ticket))
        return;
    job->_ticket.store(-1, std::memory_order_release);
    RunPopped(job);
}

// ---------------------------------------------------------------------------------------------
// SCRATCH_JOB

void SCRATCH_JOB::Execute()
{
    alignas(16) u8 scratch[SCRATCH_SIZE];
    SCRATCH_CONTEXT context;
    std::memset(&context, 0, sizeof(context));
    if (_firstScratchSize != 0)
        context._firstScratch = scratch;
    // A first area as large as the scratch leaves no room for a second one.
    if (_secondScratchCount != 0 && _firstScratchSize < SCRATCH_SIZE)
        context._secondScratch = scratch + _firstScratchSize;
    _function(&context, reinterpret_cast<void*>(&_function), _parameters, 0, 1);
}
} // namespace KMT
