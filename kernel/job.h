// JOB and JOB_MANAGER: short units of work run on pools of worker threads fed by lock-free
// rings, with prerequisites, dependents and reference counts; SCRATCH_JOB runs a function
// with stack scratch space.
#pragma once

#include "core/array.h"
#include "core/spin_lock.h"
#include "core/types.h"
#include "kernel/job_ring.h"
#include "platform/sync/condition_variable.h"
#include "platform/sync/critical_section.h"

#include <atomic>

namespace KMT
{
class JOB_MANAGER;

// Priority 0..3 names a queue set; this one names none (completion is not counted).
constexpr u32 JOB_PRIORITY_NONE = 5;
constexpr u32 JOB_QUEUE_SET_COUNT = 4;

class JOB
{
public:
    JOB() = default;
    JOB(const JOB&) = delete;
    JOB& operator=(const JOB&) = delete;
    virtual ~JOB();
    virtual void Execute() = 0;
    // Called when the last reference goes, before deletion; the base form resets the job.
    virtual void OnFinished() { Reset(); }

    // Makes this job wait for pre; consumes one reference of pre.
    void AddPrerequisite(JOB* pre);
    // Runs the job here and releases its dependents and one reference.
    void Run();
    // Reference count 1, nothing pending, done, no dependents.
    void Reset();
    // Returns once done; with help the caller runs queued jobs meanwhile.
    void Wait(bool help);

    void AddReference() { _referenceCount.fetch_add(1, std::memory_order_relaxed); }
    // At 0: OnFinished, then deletion unless persistent.
    void Release();
    bool IsDone() const { return _done.load(std::memory_order_acquire) != 0; }

    std::atomic<u32> _referenceCount{1};
    // Prerequisites not yet finished, plus 1 while prerequisites are being added.
    std::atomic<u32> _pendingCount{0};
    // A JOB pointer, or the closed marker once finished.
    std::atomic<u64> _firstDependent{0};
    // The further dependents: a node list, or the closed marker.
    std::atomic<u64> _dependents{0};
    // Ticket of the job's slot in a normal ring; -1 when in no cancellable slot.
    std::atomic<i64> _ticket{-1};
    u32 _priority = 0;
    u32 _creatorValue = 0;
    u32 _randomSeed = 0;
    u8 _persistent = 0;
    std::atomic<u8> _done{1};

private:
    void ReleaseDependent(u64 dependent);
    static void FreeDependents(u64 list);

    // The list a finished run closed: appenders may still walk it until the last reference
    // goes, so Reset frees it rather than the run.
    u64 _closedDependents = 0;
};

// One further dependent of a job.
struct JOB_DEPENDENT_NODE
{
    JOB* _job;
    std::atomic<u64> _next;
};
static_assert(sizeof(JOB_DEPENDENT_NODE) == 16);

// A count many threads add to at once: each thread adds on a cache line of its own (shared only
// when more threads count than there are lines), and a read sums the lines. One shared line
// made every job's run wait for it.
class JOB_SHARDED_COUNT
{
public:
    static constexpr u32 SHARD_COUNT = 16;

    void Add(u64 count) { _shards[ShardIndex()]._value.fetch_add(count, std::memory_order_relaxed); }
    u64 Load() const
    {
        u64 sum = 0;
        for (const SHARD& shard : _shards)
            sum += shard._value.load(std::memory_order_acquire);
        return sum;
    }

private:
    struct alignas(64) SHARD
    {
        std::atomic<u64> _value{0};
    };
    // The calling thread's line, given out in turn at its first count.
    static u32 ShardIndex();

    SHARD _shards[SHARD_COUNT];
};

class JOB_QUEUE_SET
{
public:
    JOB_QUEUE_SET(u32 normalCapacity, u32 readyCapacity) : _normal(normalCapacity), _ready(readyCapacity) {}
    virtual ~JOB_QUEUE_SET() = default;

    // Ready ring first, then the normal ring.
    JOB* Pop();

    // Producers count one, every worker the other.
    alignas(64) std::atomic<u64> _submitted{0};
    JOB_SHARDED_COUNT _completed;
    JOB_RING _normal;
    JOB_RING _ready;
};

class JOB_WORKER
{
    // Pops and runs shared jobs of the worker's pool until none is left; true when one ran.
    bool RunSharedJobs();
    // Runs the job, then the dependents its run handed to this worker.
    void RunWithDependents(JOB* job, bool popped);

public:
    JOB_WORKER(u32 index, bool highPriority);
    JOB_WORKER(const JOB_WORKER&) = delete;
    JOB_WORKER& operator=(const JOB_WORKER&) = delete;
    ~JOB_WORKER();

    void Start(JOB_MANAGER* manager);
    // Clears running, wakes the worker and waits for its thread to end.
    void StopAndJoin();
    void Wake();
    // True when the worker slept and this call woke it.
    bool WakeIfSleeping();
    u32 Run();
    // Keeps a dependent that the worker loop's job made ready to run next on this thread, when
    // it belongs to this worker's pool and none is kept yet; false when the caller must queue it.
    static bool KeepAsNext(const JOB* releaser, JOB* job);

    u32 _threadId = 0;
    u32 _index = 0;
    JOB_QUEUE_SET _private{16, 1};
    std::atomic<u8> _running{0};
    std::atomic<u8> _sleeping{0};
    u8 _highPriority = 0;
    JOB_MANAGER* _manager = nullptr;
    // A ready dependent released by this worker's last run (counted as queued).
    JOB* _nextJob = nullptr;
    // The job the worker loop is running (not one run inside it); only it hands one on.
    const JOB* _topJob = nullptr;
    CRITICAL_SECTION _section;
    CONDITION_VARIABLE _condition;
};

class JOB_MANAGER
{
public:
    // High-priority and low-priority worker counts for a number of hardware threads.
    static u32 HighPriorityWorkerCount(u32 hardwareThreads);
    static u32 LowPriorityWorkerCount(u32 hardwareThreads);

    // Creates the manager with its queue sets and started workers when none exists.
    static JOB_MANAGER* CreateInstance();
    // The same with pools of the given sizes (0 leaves a pool empty: callers run the jobs).
    static JOB_MANAGER* CreateInstance(u32 highWorkers, u32 lowWorkers);
    static JOB_MANAGER* Peek() { return s_instance.load(std::memory_order_acquire); }
    // Stops the workers and deletes the manager.
    static void DestroyInstance();

    // Worker records for this machine's hardware threads (not started).
    JOB_MANAGER();
    JOB_MANAGER(u32 highWorkers, u32 lowWorkers);
    JOB_MANAGER(const JOB_MANAGER&) = delete;
    JOB_MANAGER& operator=(const JOB_MANAGER&) = delete;
    virtual ~JOB_MANAGER();

    void CreateQueueSets();
    void StartWorkers();
    void AddWorker();
    void RemoveWorker();
    void Stop();

    void Submit(JOB* job);
    void SubmitUrgent(JOB* job);
    void SubmitWhenReady(JOB* job);
    // False when no worker of that index exists in the job's pool.
    bool SubmitToWorker(u32 workerIndex, JOB* job);
    void WakeWorkers();
    bool TryRunOne(u32 priority);
    JOB* TryPop(u32 priority);
    void RunIfPending(JOB* job);
    // Pushes a job whose last prerequisite finished on its ready ring.
    void PushReady(JOB* job);

    u32 GetHighWorkerCount() const;
    u32 GetLowWorkerCount() const { return _lowWorkers.GetCount(); }
    JOB_WORKER* GetHighWorker(u32 index) const { return _highWorkers[index]; }
    JOB_WORKER* GetLowWorker(u32 index) const { return _lowWorkers[index]; }
    JOB_QUEUE_SET* GetQueueSet(u32 priority) const;
    u32 GetQueuedHigh() const { return _queuedHigh.Get(); }
    u32 GetQueuedLow() const { return _queuedLow.Get(); }
    static u32 GetAwakeHighWorkers() { return s_awakeHighWorkers.load(std::memory_order_relaxed); }

    // The further thread that Stop ends (recorded by its owner).
    void SetFurtherThread(u32 threadId, std::atomic<u8>* running);

    // Counts a job of the pool as queued; returns the pool's submitted count after it.
    u32 CountQueued(const JOB* job);
    // Uncounts a job taken off a shared ring and runs it.
    void RunPopped(JOB* job)
    {
        (job->_priority == 3 ? _queuedLow : _queuedHigh).CountOut();
        job->Run();
    }

    static std::atomic<u32> s_awakeHighWorkers;

private:
    void Prepare(JOB* job);
    void AfterQueued(u32 priority, u32 queuedIn);

    // Taken for writing only while a pool grows or shrinks.
    mutable RW_SPIN_LOCK _poolLock;
    ARRAY<JOB_WORKER*> _highWorkers;
    // The high pool's size, read without the pool lock by submitters.
    std::atomic<u32> _highWorkerCount{0};
    ARRAY<JOB_WORKER*> _lowWorkers;
    ARRAY<JOB_QUEUE_SET*> _queueSets;
    u32 _furtherThreadId = 0;
    std::atomic<u8>* _furtherThreadRunning = nullptr;
    // Submitters and poppers count on lines of their own: one shared counter made every
    // submission and every pop fight over a single line.
    struct QUEUED_COUNT
    {
        alignas(64) std::atomic<u32> _in{0};
        JOB_SHARDED_COUNT _out;

        // The submitters' count after this one.
        u32 CountIn() { return _in.fetch_add(1, std::memory_order_acq_rel) + 1; }
        void CountOut() { _out.Add(1); }
        // Pops first: every counted pop follows its job's submission, so the difference never wraps.
        u32 Get() const
        {
            const u32 out = static_cast<u32>(_out.Load());
            return _in.load(std::memory_order_acquire) - out;
        }
    };
    QUEUED_COUNT _queuedHigh;
    QUEUED_COUNT _queuedLow;

    static std::atomic<JOB_MANAGER*> s_instance;
};

// Stack scratch handed to a SCRATCH_JOB's function.
struct SCRATCH_CONTEXT
{
    void* _firstScratch;
    void* _secondScratch;
    u64 _reserved[6];
};

class SCRATCH_JOB : public JOB
{
public:
    static constexpr u32 SCRATCH_SIZE = 256 * 1024;
    using FUNCTION = void (*)(SCRATCH_CONTEXT* context, void* functionField, void* parameters, u32 a, u32 b);

    void Execute() override;

    FUNCTION _function = nullptr;
    void* _parameters = nullptr;
    u32 _firstScratchSize = 0;
    u16 _secondScratchCount = 0;
};
} // namespace KMT
