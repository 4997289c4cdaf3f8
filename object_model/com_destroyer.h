// COM_DESTROYER: destroys the instances whose last reference went, staged over the releasing
// thread, its own thread "ComDestroyer" and per-frame passes on the main thread.
#pragma once

#include "core/list.h"
#include "core/spin_lock.h"
#include "core/types.h"
#include "core/wait_objects.h"

#include <atomic>

namespace KMT
{
class COM_INSTANCE;
class COMMUNICATOR;

struct COM_DESTROY_RECORD
{
    COM_INSTANCE* _instance;
    u8 _freeRecord;
    u8 _cancelled;
    u8 _waiting;
    u8 _deferred;
};

// Objects handed to the destroyer thread: their Call runs at the start of its next pass.
class COM_DESTROYER_CALL
{
public:
    virtual ~COM_DESTROYER_CALL() = default;
    virtual void Call() = 0;
};

class COM_DESTROYER
{
public:
    static constexpr u32 DEFERRED_PER_FRAME = 100;
    static constexpr u32 RETRY_TIMEOUT_MICROSECONDS = 5000;

    // Creates the destroyer (after COM_SERVICE) and enters it as "COM_DESTROYER"; the thread is
    // started unless COM_SERVICE's switch 11 is set.
    static COM_DESTROYER* Create();
    static COM_DESTROYER* Get();
    // Stops and joins the thread, drains what can be drained and frees the destroyer (exit, tests).
    static void Destroy();

    void QueueInstance(COM_INSTANCE* instance, u8& keep);
    bool ProcessRecord(COM_DESTROY_RECORD* record);
    void ProcessBucket(u32 index);
    void PostCall(COM_DESTROYER_CALL* object);
    bool AddWaitingObject(COMMUNICATOR* object);
    void ProcessWaitingObjects();
    void DeferRelease(COM_INSTANCE* instance);
    void ReleaseDeferred();
    bool Rescue(COM_INSTANCE* instance);
    bool HasQueuedRecords();
    // One pass of the thread's loop: the bucket that takes no new records, then the flip.
    void RunPass();
    // Stops the thread and waits for it; later queued records are processed by the frame passes.
    void StopThread();
    bool IsThreadRunning() const { return _running.load(std::memory_order_acquire) != 0; }
    // The per-frame step of the 3D engine module, until that module exists: the waiting objects'
    // clean-up hooks, then the deferred releases, then the loading stack's own step, on the
    // frame thread in FP_LOADINGSTACK. Start-up registers it; the frame removes it at exit.
    static void RunFramePass();
    static void RegisterFrameTask();
    static void UnregisterFrameTask();

    u32 GetWaitingCount();
    u32 GetDeferredCount();
    u32 GetBucketCount(u32 index);

private:
    COM_DESTROYER();
    ~COM_DESTROYER();
    static u32 ThreadMain(void* argument);

    std::atomic<u8> _running{0};
    u32 _thread = 0;
    EVENT _wake{true};
    SPIN_FLAG _callListFlag;
    LIST<COM_DESTROYER_CALL*> _callList;
    SPIN_LOCK _waitingLock;
    LIST<COMMUNICATOR*> _waitingList;
    SPIN_FLAG _releaseListFlag;
    LIST<COM_INSTANCE*> _releaseList;
    SPIN_LOCK _bucketLock;
    LIST<COM_DESTROY_RECORD*> _buckets[2];
    std::atomic<u32> _currentBucket{0};
};
} // namespace KMT
