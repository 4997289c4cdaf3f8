// ASYNC_QUEUE: runs long blocking operations one at a time away from the frame thread, on a
// service thread of its own, on a thread per operation, or from an owner's per-frame task.
#pragma once

#include "core/array.h"
#include "core/spin_lock.h"
#include "core/types.h"
#include "core/wait_objects.h"

#include <atomic>

namespace KMT
{
class TASK;

// Operation states.
enum ASYNC_STATE : u32
{
    ASYNC_WAITING = 0,
    ASYNC_RUNNING = 1,
    ASYNC_SUCCEEDED = 2,
    ASYNC_FAILED = 3, // failed or aborted
};

class ASYNC_OPERATION
{
public:
    ASYNC_OPERATION(const char* name, i32 threadPriority) : _threadPriority(threadPriority), _name(name) {}
    ASYNC_OPERATION(const ASYNC_OPERATION&) = delete;
    ASYNC_OPERATION& operator=(const ASYNC_OPERATION&) = delete;
    // Waits while the operation's Run is still executing.
    virtual ~ASYNC_OPERATION();
    virtual bool Run() = 0;
    // Asks a running Run to return early; also called on operations that never ran.
    virtual void Abort() = 0;

    // Run with the state words kept: state 1, then 2 or 3 by Run's answer.
    void Execute();
    // Sleeps in 10 ms steps until no Run of this operation executes; joins its own thread.
    void WaitUntilRunReturned();
    bool IsRunExecuting() const { return _runExecuting.load(std::memory_order_acquire) != 0; }
    u32 GetState() const { return _state.load(std::memory_order_acquire); }
    u32 GetQueueState() const { return _queueState.load(std::memory_order_acquire); }
    bool HasEnded() const
    {
        const u32 state = GetState();
        return state == ASYNC_SUCCEEDED || state == ASYNC_FAILED;
    }

    i32 _threadPriority;
    const char* _name;
    std::atomic<u32> _state{ASYNC_WAITING};
    // 0 not started, 1 started, 2 or 3 retired by the queue with that result.
    std::atomic<u32> _queueState{0};

private:
    friend class ASYNC_QUEUE;

    // Abort writes the state word at once, so the state alone cannot tell that Run returned.
    std::atomic<u8> _runExecuting{0};
    // The thread started for this operation alone, joined once; 0 when none.
    std::atomic<u32> _threadId{0};
};

class ASYNC_QUEUE
{
public:
    ASYNC_QUEUE() = default;
    ASYNC_QUEUE(const ASYNC_QUEUE&) = delete;
    ASYNC_QUEUE& operator=(const ASYNC_QUEUE&) = delete;
    // Stop, then free both arrays.
    ~ASYNC_QUEUE();

    void Add(ASYNC_OPERATION* operation);
    // Hands the operation back: aborted when it has not ended, deleted by the next dispatch.
    void Finish(ASYNC_OPERATION* operation);
    void Update();
    void DispatchCompletions();
    // The service thread's loop; returns 0.
    u32 Serve();
    static u32 ServeEntry(void* queue);
    // Starts the service thread through the thread wrapper; false when one runs already or
    // the system refuses.
    bool StartServiceThread(const char* name, i32 priorityIndex);
    // The owner's per-frame task that calls Update; the queue deletes it in Stop.
    void SetPollingTask(TASK* task) { _pollingTask = task; }
    void Stop();

    u32 GetPendingCount();
    u32 GetHandedBackCount();
    u32 GetServiceThreadId() const { return _serviceThreadId.load(std::memory_order_acquire); }

private:
    SPIN_LOCK _lock;
    TASK* _pollingTask = nullptr;
    ARRAY<ASYNC_OPERATION*> _pending;
    ARRAY<ASYNC_OPERATION*> _handedBack;
    std::atomic<u8> _stopRequest{0};
    std::atomic<u32> _serviceThreadId{0};
};

class WORK_ITEM
{
public:
    WORK_ITEM() = default;
    WORK_ITEM(const WORK_ITEM&) = delete;
    WORK_ITEM& operator=(const WORK_ITEM&) = delete;
    virtual ~WORK_ITEM() = default;
    virtual void Run() = 0;
    virtual void Done() {}
};

// A work item whose completion sets a manual-reset event, created set.
class EVENT_WORK_ITEM : public WORK_ITEM
{
public:
    EVENT_WORK_ITEM() : _event(false) { _event.Signal(); }
    void Done() override { _event.Signal(); }

    EVENT _event;
};
} // namespace KMT
