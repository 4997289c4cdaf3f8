// REQUEST_MANAGER runs blocking work on its thread "RequestAsyn" and completes it on the main
// thread; NETWORK_MANAGER tells its listeners once that the online client has logged in.
#pragma once

#include "core/array.h"
#include "core/listener_list.h"
#include "core/spin_lock.h"
#include "core/types.h"
#include "core/wait_objects.h"
#include "kernel/task.h"

#include <atomic>

namespace KMT
{
enum REQUEST_STATE : u8
{
    RS_NEW = 0,
    RS_RUNNING = 1,
    RS_CANCELLED = 2,
    RS_SUCCEEDED = 3,
    RS_FAILED = 4,
};

// A unit of work: Execute on the request thread, then OnFinished and the listeners (Notify1 with
// the request) on the main thread, after which the manager deletes it.
class REQUEST
{
public:
    REQUEST() = default;
    REQUEST(const REQUEST&) = delete;
    REQUEST& operator=(const REQUEST&) = delete;
    virtual ~REQUEST() = default;

    // True when the work succeeded.
    virtual bool Execute() = 0;
    virtual void OnFinished() {}

    LISTENER_LIST& GetListeners() { return _listeners; }
    REQUEST_STATE GetState() const
    {
        return static_cast<REQUEST_STATE>(_state.load(std::memory_order_acquire));
    }
    void SetState(REQUEST_STATE state) { _state.store(state, std::memory_order_release); }
    // New to running, unless a requester cancelled first.
    bool TryStart()
    {
        u8 expected = RS_NEW;
        return _state.compare_exchange_strong(expected, RS_RUNNING, std::memory_order_acq_rel);
    }

private:
    LISTENER_LIST _listeners;
    // Written by the requester (cancelled) and the request thread (running, succeeded, failed).
    std::atomic<u8> _state{RS_NEW};
};

class REQUEST_MANAGER
{
public:
    static constexpr i32 THREAD_PRIORITY_INDEX = 3;
    static constexpr u32 BATCH_STACK_ENTRIES = 8;

    // Creates the manager once (later calls answer the same one), enters it as "REQUEST_MANAGER",
    // registers its completion task and starts its thread.
    static REQUEST_MANAGER* Create();
    static REQUEST_MANAGER* Get() { return s_instance.load(std::memory_order_acquire); }
    // Exit: stops and joins the thread (the submitted requests run first), completes what
    // finished and frees the manager.
    static void Destroy();

    // Any thread. The requester may join the request's listeners first.
    void Submit(REQUEST* request);
    // The requester leaves the request and marks it cancelled; a request not yet started is then
    // never executed nor completed. False when the request has already been completed (its
    // listener was told): it may be gone, and nothing was touched. Safe from any thread while the
    // listener is one of the request's.
    bool Cancel(REQUEST* request, LISTENER* listener);
    // The completion pass (main thread, FP_PREEVENTMANAGER).
    void CompleteFinished();

    bool IsThreadRunning() const { return _thread != 0; }

private:
    REQUEST_MANAGER();
    ~REQUEST_MANAGER();

    static u32 ThreadMain(void* argument);
    static void* CompletionTaskMain(void* owner, void*, void*, void*);
    // One pass of the request thread over the submitted requests.
    void RunSubmitted();
    // Moves a queue's entries to the end of destination under the queue's flag.
    static void TakeQueue(ARRAY<REQUEST*>& queue, SPIN_FLAG& flag, ARRAY<REQUEST*>& destination);
    void StopThread();
    void Complete(REQUEST* request);

    ARRAY<REQUEST*> _submitted;
    ARRAY<REQUEST*> _finished;
    SPIN_FLAG _submittedFlag;
    SPIN_FLAG _finishedFlag;
    CALLBACK_TASK _completionTask;
    EVENT _wake{true};
    std::atomic<u8> _running{1};
    u32 _thread = 0;
    // Orders cancellations against completion, so a requester never reaches a deleted request.
    SPIN_LOCK _completionLock;

    static std::atomic<REQUEST_MANAGER*> s_instance;
};

// The subject whose listeners hear (Notify1 with true) that the online client has logged in.
class NETWORK_MANAGER : public LISTENER_LIST
{
public:
    static constexpr u8 STATE_UNKNOWN = 255;
    static constexpr u8 STATE_LOGGED_IN = 1;

    // Created once (later calls answer the same one) and entered as "NETWORK_MANAGER"; its poll
    // runs in FP_SERVICE_MANAGER.
    static NETWORK_MANAGER* Create();
    static NETWORK_MANAGER* Get() { return s_instance; }
    static void Destroy();

    // One poll: the first time the client reports a logged-in session, the state becomes 1 and
    // every listener is told; nothing sets it back.
    void Poll();
    u8 GetConnectionState() const { return _connectionState; }

private:
    NETWORK_MANAGER();
    ~NETWORK_MANAGER() override;
    static void* PollTaskMain(void* owner, void*, void*, void*);

    CALLBACK_TASK _pollTask;
    u8 _connectionState = STATE_UNKNOWN;

    static NETWORK_MANAGER* s_instance;
};
} // namespace KMT
