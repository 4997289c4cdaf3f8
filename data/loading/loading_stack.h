// The loading stack: eight priority queues of loading jobs, the "Loading Thread" that steps them,
// the ten read-chunk threads that parse object chunk streams, and the asynchronous reader.
#pragma once

#include "data/loading/aio_manager.h"
#include "data/loading/loading_job.h"

#include "core/array.h"
#include "core/list.h"
#include "core/spin_lock.h"
#include "core/string.h"
#include "core/types.h"
#include "core/wait_objects.h"

#include <atomic>

namespace KMT
{
class COM_DESTROYER;
class COM_INSTANCE;

namespace LOADING
{
class OBJECT_LOADING_JOB;

class LOADING_QUEUE
{
public:
    void PushBack(LOADING_JOB* job);
    void PushFront(LOADING_JOB* job);
    void InsertUrgent(LOADING_JOB* job);
    // Caller holds the lock.
    void Unlink(LOADING_JOB* job);
    bool TryRemove(LOADING_JOB* job);
    void CancelInstanceJobs(COM_INSTANCE* instance);
    bool ContainsInstance(COM_INSTANCE* instance);
    u32 GetCount() const { return _count.load(std::memory_order_acquire); }

    INTRUSIVE_LIST<LOADING_JOB> _jobs;
    std::atomic<u32> _count{0};
    SPIN_LOCK _lock;
    u32 _index = 0;

private:
    void Link(LOADING_JOB* job, LOADING_JOB* before);
};

// One object run once on the Loading Thread.
class LOADING_POSTED_CALL
{
public:
    virtual ~LOADING_POSTED_CALL() = default;
    virtual void Execute() = 0;
};

class LOADING_STACK
{
public:
    static constexpr u32 QUEUE_COUNT = 8;
    static constexpr u32 READ_CHUNK_THREAD_COUNT = 10;
    static constexpr u32 FORCE_LOAD_THREAD_COUNT = 8;
    static constexpr u32 GPU_STEPS_PER_PASS = 25;
    static constexpr u32 IDLE_QUEUE = 6;

    // Creates, constructs and registers the stack as "LOADING_STACK" (start-up only).
    static LOADING_STACK* Create();
    static LOADING_STACK* Get() { return s_stack.load(std::memory_order_acquire); }
    // Stops and joins every thread and frees the stack (exit, tests).
    static void Destroy();

    LOADING_JOB* QueueJob(u32 queue, LOADING_JOB* job, bool urgent);
    void UnqueueJob(LOADING_JOB* job);
    void RetireJob(LOADING_JOB* job);
    bool AssignReadChunkThread(OBJECT_LOADING_JOB* job);
    void PostCall(LOADING_POSTED_CALL* call);
    bool HasQueuedJobs();
    bool AreQueuesEmpty();
    // One pass over the queues; true when it returned early from queue 0.
    bool ProcessQueues(u8& progress, bool firstOnly);
    void PushInstance(COM_INSTANCE* instance);
    void RemoveInstance(COM_INSTANCE* instance);
    bool FlushInstances();
    u32 GetListedInstanceCount();

    // Holds the Loading Thread at its pause point (between passes) until Resume; waits for it.
    void Pause();
    void Resume() { _pauseRequest.store(0, std::memory_order_release); }
    // Nothing queued (queue 6 aside), no job waiting to be deleted and no read outstanding.
    bool IsIdle();
    bool IsLoadingThread() const;
    bool IsReadChunkThread() const;
    u32 GetFinishedJobCount();
    LOADING_QUEUE* GetQueue(u32 index) { return index < QUEUE_COUNT ? &_queues[index] : nullptr; }
    AIO_MANAGER* GetAio() { return _aio; }
    u32 GetGpuStepsThisPass() const { return _gpuStepsThisPass; }
    bool CountGpuStep();
    // Failed loads: their count and the last one's reason.
    void NoteFailure(const STRING& reason);
    STRING GetLastError();
    u32 GetFailureCount() const { return _failures.load(std::memory_order_acquire); }
    // The ring and header bytes held by object jobs, for the statistics.
    std::atomic<i64> _outputBytes{0};
    std::atomic<i64> _headerBytes{0};
    std::atomic<i64> _segmentBytes{0};

    // Plain bytes other subsystems read and write.
    std::atomic<u8> _hookByte{0};
    std::atomic<u8> _refuse{0};
    u8 _partitionByte = 0;
    std::atomic<u8> _pauseRequest{0};
    std::atomic<u8> _pausePoint{0};
    u8 _displayMode = 1;
    u8 _movieByte = 1;

private:
    struct THREAD_ARGUMENT
    {
        LOADING_STACK* _stack;
        u32 _index;
    };

    LOADING_STACK();
    ~LOADING_STACK();
    bool StartLoadingThread();
    bool StartReadChunkThreads();
    void StopThreads();
    static u32 LoadingThreadMain(void* argument);
    static u32 ReadChunkThreadMain(void* argument);
    void RunPostedCalls();
    bool DeleteFinishedJobs();
    void ReleaseEverything();
    // Takes a job out of every relation and deletes it (shutdown only).
    static void Detach(LOADING_JOB* job);

    static std::atomic<LOADING_STACK*> s_stack;

    AIO_MANAGER* _aio = nullptr;
    SPIN_LOCK _postedLock;
    ARRAY<LOADING_POSTED_CALL*> _posted;
    LOADING_QUEUE* _queues = nullptr;
    SEMAPHORE _loadingSemaphore{true};
    SEMAPHORE _readChunkSemaphores[READ_CHUNK_THREAD_COUNT] = {
        SEMAPHORE{true}, SEMAPHORE{true}, SEMAPHORE{true}, SEMAPHORE{true}, SEMAPHORE{true},
        SEMAPHORE{true}, SEMAPHORE{true}, SEMAPHORE{true}, SEMAPHORE{true}, SEMAPHORE{true}};
    std::atomic<u8> _loadingRunning{0};
    u32 _loadingThread = 0;
    std::atomic<u8> _readChunkRunning[READ_CHUNK_THREAD_COUNT] = {};
    u32 _readChunkThreads[READ_CHUNK_THREAD_COUNT] = {};
    std::atomic<OBJECT_LOADING_JOB*> _slots[READ_CHUNK_THREAD_COUNT] = {};
    THREAD_ARGUMENT _arguments[READ_CHUNK_THREAD_COUNT] = {};
    SPIN_FLAG _finishedFlag;
    ARRAY<LOADING_JOB*> _finishedJobs;
    SPIN_FLAG _instanceFlag;
    ARRAY<COM_INSTANCE*> _instances;
    u32 _gpuStepsThisPass = 0;
    std::atomic<u8> _passRunning{0};
    SPIN_LOCK _errorLock;
    STRING _lastError;
    std::atomic<u32> _failures{0};
};

// Runs passes on the calling thread until three in a row find nothing to do.
void WaitForLoadingIdle();
// Waits (without running anything) until loading has been idle across three frames.
COM_DESTROYER* WaitForLoadingIdleAcrossFrames();
} // namespace LOADING
} // namespace KMT
