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
class COMMUNICATOR_PARTITION;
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
    bool TryLock() { return _lock.TryLock(); }

    // Under the leader's lock the follower records its leader and joins its followers; it
    // inherits the chain of loads that led to the leader, the leader's own included.
    static void AddFollower(LOADING_JOB* leader, LOADING_JOB* follower);
    // Whether this job loads the instance, or follows a load of it.
    bool FollowsLoadOf(const COM_INSTANCE* instance) const;

    // Reads the bytes and runs the readers on the calling thread; false when the load failed
    // (the reason is in GetError and the stack's last error).
    bool Run();

    // A part read: the bytes go to the partition's OnPartData instead of chunk readers. The
    // buffer given to SetRange lies inside rawBuffer (the partition's allocation), or is the job's
    // own when rawBuffer is null.
    void SetPartRead(COMMUNICATOR_PARTITION* partition, u8* rawBuffer);
    bool IsPartRead() const { return _partition != nullptr; }
    // Cancel and detach: the stack drops the job without calling its partition back, and the job
    // frees the partition's read buffer itself. False when the job already began to hand its
    // bytes over (the partition then hears from it under its own lock).
    bool Detach();
    bool IsDetached() const { return _partState.load(std::memory_order_acquire) == PART_DETACHED; }
    // Drops a part read without running it (stack closing): its partition hears ForgetRequest.
    void Drop();

    COM_INSTANCE* GetInstance() const { return _instance; }
    const STRING& GetError() const { return _error; }
    void SetFailed(const char* format, ...) KMT_PRINTF_FORMAT(2, 3);

    float _priority = 3.4028235e38f;
    // Partitions' priority byte, handed back to OnPartLoaded.
    u8 _priorityByte = 0;
    i32 _queueIndex = 0;
    // Written under the queue lock, read under the record's job lock.
    std::atomic<u8> _queued{0};
    std::atomic<u8> _started{0};
    std::atomic<u8> _cancelled{0};
    u8 _failed = 0;
    LOADING_JOB* _companion = nullptr;
    LOADING_JOB* _companionBack = nullptr;
    LOADING_JOB* _leader = nullptr;
    ARRAY<LOADING_JOB*> _followers;

private:
    // Part reads: pending until the job hands its bytes over (delivering) or its partition lets
    // it go (detached); done once the partition heard from it.
    enum PART_STATE : u8
    {
        PART_PENDING,
        PART_DELIVERING,
        PART_DETACHED,
        PART_DONE,
    };

    LOADING_JOB() = default;
    // The data file holding the range, null (and the job failed) when the range is not in it.
    FILE* OpenRange();
    bool ReadBytes(FILE* file, u8* destination);
    // Records of partition classes open with a 16-byte header whose last word sizes a block
    // that follows it; both are stepped over. False (job failed) when they overrun the record.
    bool SkipRecordHeader(FILE* file);
    void Complete(bool ok);
    bool RunPartRead();
    // Hands the bytes (null: the read failed or was dropped) to the partition, unless detached.
    void FinishPartRead(const u8* bytes);

    COM_INSTANCE* _instance = nullptr;
    u32 _offset = 0;
    u32 _length = 0;
    u8* _buffer = nullptr;
    // The instances whose loads led to this one, by ids: their records may go meanwhile.
    ARRAY<COM_ID> _chain;
    SPIN_LOCK _lock;
    STRING _error;
    COMMUNICATOR_PARTITION* _partition = nullptr;
    // A part read keeps its record: a detached read may still be running when the partition goes.
    COM_HANDLE _partRecord;
    u8* _partRawBuffer = nullptr;
    std::atomic<u8> _partState{PART_PENDING};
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
    // The stack when it exists; never creates it.
    static LOADING_STACK* Peek();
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
    // Resubmission of a part request with a new mode (its queue) and flag (front): only while the
    // job waits in a queue and the new mode is more urgent (lower), or the same with the flag set.
    // The caller holds the job's lock. False when the stage does not accept it.
    bool Resubmit(LOADING_JOB* job, i32 queue, u8 front);
    // One step of pending loading work on the calling thread; false when nothing was queued.
    bool PumpOnce();
    // Runs queued work until the queues are empty.
    void PumpAll();
    bool HasQueuedJobs();
    // Without waiting: true when a queue holds a job or another thread holds the queues' lock.
    bool HasWorkNow();

    // The "Loading Thread" that works the queues; stopped and joined by StopThread.
    bool StartThread();
    void StopThread();
    bool IsThreadRunning() const { return _threadRunning.load(std::memory_order_acquire) != 0; }

    void PushInstance(COM_INSTANCE* instance);
    void RemoveInstance(COM_INSTANCE* instance);
    u32 GetListedInstanceCount();

    void SetCurrentWaitText(const STRING& text);
    STRING GetCurrentWaitText();
    // Raised while a synchronous part wait lasts.
    void SetPartWaiting(bool waiting) { _partWaiting.store(waiting ? 1 : 0, std::memory_order_release); }
    bool IsPartWaiting() const { return _partWaiting.load(std::memory_order_acquire) != 0; }
    // Whether the calling thread may run loading work itself (pump switch and pump thread).
    bool MayPumpHere() const;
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
    std::atomic<u8> _partWaiting{0};
    EVENT* _wake = nullptr;
    std::atomic<u8> _threadRunning{0};
    std::atomic<u8> _closing{0};
    u32 _thread = 0;
};
} // namespace KMT
