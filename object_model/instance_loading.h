// The least of the loading subsystem the object model needs: object-loading jobs that read a
// stored record's bytes from its archive data file and run its chunk readers, their queues
// (worked by an optional "Loading Thread" or by the waiting thread itself) and loading groups.
#pragma once

#include "object_model/com_handle.h"

#include "core/array.h"
#include "core/spin_lock.h"
#include "core/string.h"
#include "core/types.h"

#include <atomic>

namespace KMT
{
class COM_INSTANCE;
class COMMUNICATOR;
class EVENT;
class FILE;

class LOADING_JOB
{
public:
    static LOADING_JOB* Create();
    // Jobs are freed by the stack once run or withdrawn for good.
    static void Destroy(LOADING_JOB* job);

    void SetInstance(COM_INSTANCE* instance) { _instance = instance; }
    // Bytes [offset, offset + length) of the instance's data file; buffer 0: the job's own.
    void SetRange(u32 offset, u32 length, u8* buffer);
    void Lock() { _lock.Lock(); }
    void Unlock() { _lock.Unlock(); }

    // Under the leader's lock the follower records its leader and joins its followers; it
    // inherits the chain of loads that led to the leader, the leader's own included.
    static void AddFollower(LOADING_JOB* leader, LOADING_JOB* follower);
    // Whether this job loads the instance, or follows a load of it.
    bool FollowsLoadOf(const COM_INSTANCE* instance) const;

    // Reads the bytes and runs the readers on the calling thread; false when the load failed
    // (the reason is in GetError and the stack's last error).
    bool Run();

    COM_INSTANCE* GetInstance() const { return _instance; }
    const STRING& GetError() const { return _error; }
    void SetFailed(const char* format, ...) KMT_PRINTF_FORMAT(2, 3);

    float _priority = 3.4028235e38f;
    i32 _queueIndex = 0;
    // Written under the queue lock, read under the record's job lock.
    std::atomic<u8> _queued{0};
    u8 _started = 0;
    u8 _cancelled = 0;
    u8 _failed = 0;
    LOADING_JOB* _companion = nullptr;
    LOADING_JOB* _companionBack = nullptr;
    LOADING_JOB* _leader = nullptr;
    ARRAY<LOADING_JOB*> _followers;

private:
    LOADING_JOB() = default;
    // The data file holding the range, null (and the job failed) when the range is not in it.
    FILE* OpenRange();
    bool ReadBytes(FILE* file, u8* destination);
    void Complete(bool ok);

    COM_INSTANCE* _instance = nullptr;
    u32 _offset = 0;
    u32 _length = 0;
    u8* _buffer = nullptr;
    // The instances whose loads led to this one, by ids: their records may go meanwhile.
    ARRAY<COM_ID> _chain;
    SPIN_LOCK _lock;
    STRING _error;
};

// Jobs added by a caller to be queued together.
class LOADING_GROUP
{
public:
    LOADING_GROUP() = default;
    LOADING_GROUP(const LOADING_GROUP&) = delete;
    LOADING_GROUP& operator=(const LOADING_GROUP&) = delete;
    ~LOADING_GROUP();

    void AddJob(LOADING_JOB* job) { _jobs.PushBack(job); }
    u32 GetJobCount() const { return _jobs.GetCount(); }
    // Hands every job to the stack on the given queue and forgets them.
    void Submit(i32 queue);

private:
    ARRAY<LOADING_JOB*> _jobs;
};

// Blocks until the object's record is ready or its load was cancelled or failed; pumps the
// queues itself when the stack lets it.
void WaitForLoad(COMMUNICATOR* object);

class LOADING_STACK
{
public:
    static constexpr i32 QUEUE_COUNT = 4;

    // The process's stack, created on first use (no thread: waiting threads do the work).
    static LOADING_STACK* Get();
    // Stops the thread and frees the stack (exit, tests).
    static void Destroy();

    // Puts the job at the front or back of the queue (clamped to the queues there are); null when
    // the stack is closing (the job is destroyed).
    LOADING_JOB* QueueJob(i32 queue, LOADING_JOB* job, u8 front);
    // Takes the job out of its queue, and its followers unless told to keep them queued.
    bool Withdraw(LOADING_JOB* job, bool keepFollowers);
    // Withdraws a queued job and puts it at the front of the queue; false (nothing done) when the
    // job is not queued any more (a loading thread has it).
    bool MoveToFront(LOADING_JOB* job, i32 queue);
    // One step of pending loading work on the calling thread; false when nothing was queued.
    bool PumpOnce();
    // Runs queued work until the queues are empty.
    void PumpAll();
    bool HasQueuedJobs();

    // The "Loading Thread" that works the queues; stopped and joined by StopThread.
    bool StartThread();
    void StopThread();
    bool IsThreadRunning() const { return _threadRunning.load(std::memory_order_acquire) != 0; }

    void PushInstance(COM_INSTANCE* instance);
    void RemoveInstance(COM_INSTANCE* instance);
    u32 GetListedInstanceCount();

    void SetCurrentWaitText(const STRING& text);
    STRING GetLastError();
    void SetLastError(const STRING& text);
    u32 GetFailureCount() const { return _failures.load(std::memory_order_relaxed); }
    void CountFailure() { _failures.fetch_add(1, std::memory_order_relaxed); }

    // Pump switch: waits run loads themselves (any thread when the pump thread id is 0).
    u8 _pumpSwitch = 1;
    u32 _pumpThreadId = 0;
    u8 _wholeContainerMode = 0;

private:
    LOADING_STACK();
    ~LOADING_STACK();
    static u32 ThreadMain(void* argument);
    LOADING_JOB* PopJob();
    void RunJob(LOADING_JOB* job);

    SPIN_LOCK _queueLock;
    ARRAY<LOADING_JOB*> _queues[QUEUE_COUNT];
    SPIN_LOCK _instanceLock;
    ARRAY<COM_INSTANCE*> _instances;
    SPIN_LOCK _textLock;
    STRING _currentWaitText;
    STRING _lastError;
    std::atomic<u32> _failures{0};
    EVENT* _wake = nullptr;
    std::atomic<u8> _threadRunning{0};
    std::atomic<u8> _closing{0};
    u32 _thread = 0;
};
} // namespace KMT
