// ASYNC_QUEUE's update, hand-back, service loop and stop.
#include "kernel/async_queue.h"

#include "kernel/task.h"
#include "kernel/task_manager.h"
#include "kernel/thread.h"
#include "platform/time/clock.h"

namespace KMT
{
namespace
{
constexpr u32 POLL_STEP_MS = 10;
constexpr u32 IDLE_SERVICE_MS = 100;

u32 OperationThreadEntry(void* operation)
{
    static_cast<ASYNC_OPERATION*>(operation)->Execute();
    return 0;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// ASYNC_OPERATION

ASYNC_OPERATION::~ASYNC_OPERATION()
{
    WaitUntilRunReturned();
}

void ASYNC_OPERATION::Execute()
{
    _runExecuting.store(1, std::memory_order_release);
    _state.store(ASYNC_RUNNING, std::memory_order_release);
    const bool succeeded = Run();
    // An abort marked the operation failed while Run executed: that mark stands.
    u32 expected = ASYNC_RUNNING;
    _state.compare_exchange_strong(expected, succeeded ? ASYNC_SUCCEEDED : ASYNC_FAILED,
                                   std::memory_order_acq_rel);
    _runExecuting.store(0, std::memory_order_release);
}

void ASYNC_OPERATION::WaitUntilRunReturned()
{
    while (IsRunExecuting())
        SleepMilliseconds(POLL_STEP_MS);
    const u32 threadId = _threadId.exchange(0, std::memory_order_acq_rel);
    if (threadId != 0)
        WaitForThread(threadId);
}

// ---------------------------------------------------------------------------------------------
// ASYNC_QUEUE

ASYNC_QUEUE::~ASYNC_QUEUE()
{
    Stop();
}

u32 ASYNC_QUEUE::GetPendingCount()
{
    SPIN_LOCK_SCOPE scope(_lock);
    return _pending.GetCount();
}

u32 ASYNC_QUEUE::GetHandedBackCount()
{
    SPIN_LOCK_SCOPE scope(_lock);
    return _handedBack.GetCount();
}

void ASYNC_QUEUE::Add(ASYNC_OPERATION* operation)
{
    SPIN_LOCK_SCOPE scope(_lock);
    if (operation->GetState() != ASYNC_RUNNING)
    {
        operation->_state.store(ASYNC_WAITING, std::memory_order_release);
        operation->_queueState.store(0, std::memory_order_release);
    }
    _pending.PushBack(operation);
}

void ASYNC_QUEUE::Finish(ASYNC_OPERATION* operation)
{
    if (!operation->HasEnded())
    {
        operation->Abort();
        operation->_state.store(ASYNC_FAILED, std::memory_order_release);
    }
    SPIN_LOCK_SCOPE scope(_lock);
    // An operation handed back while still pending would otherwise be run after its deletion.
    _pending.RemoveValue(operation);
    _handedBack.PushBack(operation);
}

void ASYNC_QUEUE::Update()
{
    ASYNC_OPERATION* first = nullptr;
    {
        SPIN_LOCK_SCOPE scope(_lock);
        if (!_pending.IsEmpty())
            first = _pending[0];
    }
    if (first != nullptr)
    {
        switch (first->GetState())
        {
        case ASYNC_WAITING:
            first->_queueState.store(1, std::memory_order_release);
            first->_state.store(ASYNC_RUNNING, std::memory_order_release);
            if (_serviceThreadId.load(std::memory_order_acquire) != 0)
                first->Execute();
            else
            {
                // Marked before the thread exists, so that nobody deletes it under Run.
                first->_runExecuting.store(1, std::memory_order_release);
                const u32 threadId =
                    CreateNamedThread(OperationThreadEntry, first, first->_name, first->_threadPriority);
                if (threadId == 0)
                {
                    first->_runExecuting.store(0, std::memory_order_release);
                    first->_state.store(ASYNC_FAILED, std::memory_order_release);
                }
                else
                    first->_threadId.store(threadId, std::memory_order_release);
            }
            break;
        case ASYNC_SUCCEEDED:
        case ASYNC_FAILED:
        {
            {
                SPIN_LOCK_SCOPE scope(_lock);
                if (!_pending.IsEmpty() && _pending[0] == first)
                    _pending.EraseAt(0);
            }
            first->_queueState.store(first->GetState(), std::memory_order_release);
            // Its thread has left Run: end it now rather than leave it unjoined.
            if (!first->IsRunExecuting())
                first->WaitUntilRunReturned();
            break;
        }
        default:
            break;
        }
    }
    DispatchCompletions();
}

void ASYNC_QUEUE::DispatchCompletions()
{
    for (;;)
    {
        ASYNC_OPERATION* operation = nullptr;
        {
            SPIN_LOCK_SCOPE scope(_lock);
            if (_handedBack.IsEmpty())
                return;
            operation = _handedBack[0];
            _handedBack.EraseAt(0);
        }
        if (!operation->HasEnded())
        {
            operation->Abort();
            operation->_state.store(ASYNC_FAILED, std::memory_order_release);
        }
        // Never deleted while its Run still executes.
        operation->WaitUntilRunReturned();
        delete operation;
    }
}

u32 ASYNC_QUEUE::Serve()
{
    u32 expected = 0;
    _serviceThreadId.compare_exchange_strong(expected, GetCurrentThreadId(), std::memory_order_acq_rel);
    while (_stopRequest.load(std::memory_order_acquire) == 0)
    {
        for (;;)
        {
            bool busy;
            {
                SPIN_LOCK_SCOPE scope(_lock);
                busy = !_pending.IsEmpty() || !_handedBack.IsEmpty();
            }
            if (!busy || _stopRequest.load(std::memory_order_acquire) != 0)
                break;
            Update();
        }
        if (_stopRequest.load(std::memory_order_acquire) != 0)
            break;
        SleepMilliseconds(IDLE_SERVICE_MS);
    }
    _serviceThreadId.store(0, std::memory_order_release);
    return 0;
}

u32 ASYNC_QUEUE::ServeEntry(void* queue)
{
    return static_cast<ASYNC_QUEUE*>(queue)->Serve();
}

bool ASYNC_QUEUE::StartServiceThread(const char* name, i32 priorityIndex)
{
    if (_serviceThreadId.load(std::memory_order_acquire) != 0)
        return false;
    _stopRequest.store(0, std::memory_order_release);
    const u32 threadId = CreateNamedThread(ServeEntry, this, name, priorityIndex);
    if (threadId == 0)
        return false;
    // Serve records its own id too; whichever comes first, the id is the thread's.
    u32 expected = 0;
    _serviceThreadId.compare_exchange_strong(expected, threadId, std::memory_order_acq_rel);
    return true;
}

void ASYNC_QUEUE::Stop()
{
    const u32 serviceThreadId = _serviceThreadId.load(std::memory_order_acquire);
    if (_pollingTask == nullptr && serviceThreadId == 0 && GetPendingCount() == 0 &&
        GetHandedBackCount() == 0)
        return;
    if (serviceThreadId != 0)
    {
        _stopRequest.store(1, std::memory_order_release);
        while (_serviceThreadId.load(std::memory_order_acquire) != 0)
            SleepMilliseconds(POLL_STEP_MS);
        _stopRequest.store(0, std::memory_order_release);
        WaitForThread(serviceThreadId);
    }
    if (_pollingTask != nullptr)
    {
        if (_pollingTask->_registered)
        {
            TASK_MANAGER::Get()->RemoveTask(_pollingTask);
            _pollingTask->_registered = 0;
        }
        delete _pollingTask;
        _pollingTask = nullptr;
    }
    {
        SPIN_LOCK_SCOPE scope(_lock);
        for (ASYNC_OPERATION* operation : _pending)
        {
            if (!operation->HasEnded())
            {
                operation->Abort();
                operation->_state.store(ASYNC_FAILED, std::memory_order_release);
            }
            operation->WaitUntilRunReturned();
        }
        // The operations stay with their owners.
        _pending.Clear();
    }
    DispatchCompletions();
}
} // namespace KMT
