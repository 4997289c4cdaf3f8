// The request thread with its two queues and completion pass, and the network-state poll.
#include "script/request_manager.h"

#include "script/script_hooks.h"

#include "core/flag_scope.h"
#include "core/manager_registry.h"
#include "kernel/frame_phases.h"
#include "kernel/task_manager.h"
#include "kernel/thread.h"

namespace KMT
{
std::atomic<REQUEST_MANAGER*> REQUEST_MANAGER::s_instance{nullptr};
NETWORK_MANAGER* NETWORK_MANAGER::s_instance = nullptr;

namespace
{
// A batch gathered by one pass: on the caller's stack unless more requests arrived at once.
struct REQUEST_BATCH
{
    REQUEST* _stack[REQUEST_MANAGER::BATCH_STACK_ENTRIES];
    ARRAY<REQUEST*> _requests{_stack, 0, REQUEST_MANAGER::BATCH_STACK_ENTRIES};
};

void RegisterManagerTask(CALLBACK_TASK& task, u32 phase)
{
    task._phase = phase;
    TASK_MANAGER::Get()->AddTask(&task);
    task._registered = 1;
}

void UnregisterManagerTask(CALLBACK_TASK& task)
{
    if (task._registered == 0)
        return;
    if (TASK_MANAGER* manager = TASK_MANAGER::Peek())
        manager->RemoveTask(&task);
    task._registered = 0;
}
} // namespace

REQUEST_MANAGER::REQUEST_MANAGER() : _completionTask(this, &REQUEST_MANAGER::CompletionTaskMain)
{
    RegisterManagerTask(_completionTask, FP_PREEVENTMANAGER);
}

REQUEST_MANAGER::~REQUEST_MANAGER()
{
    UnregisterManagerTask(_completionTask);
}

REQUEST_MANAGER* REQUEST_MANAGER::Create()
{
    if (REQUEST_MANAGER* existing = Get())
        return existing;
    REQUEST_MANAGER* manager = new REQUEST_MANAGER();
    manager->_thread =
        CreateNamedThread(&REQUEST_MANAGER::ThreadMain, manager, "RequestAsyn", THREAD_PRIORITY_INDEX);
    s_instance.store(manager, std::memory_order_release);
    ReplaceManager("REQUEST_MANAGER", manager);
    return manager;
}

void REQUEST_MANAGER::Destroy()
{
    REQUEST_MANAGER* manager = Get();
    if (manager == nullptr)
        return;
    manager->StopThread();
    // Without a thread nothing reaches the submitted queue but this pass: what was submitted
    // still runs (a save handed over just before exit is written), then everything completes.
    manager->RunSubmitted();
    manager->CompleteFinished();
    s_instance.store(nullptr, std::memory_order_release);
    ReplaceManager("REQUEST_MANAGER", nullptr);
    delete manager;
}

void REQUEST_MANAGER::StopThread()
{
    if (_thread == 0)
        return;
    _running.store(0, std::memory_order_release);
    _wake.Signal();
    WaitForThread(_thread);
    _thread = 0;
}

void REQUEST_MANAGER::Submit(REQUEST* request)
{
    {
        FLAG_SCOPE scope(_submittedFlag);
        _submitted.PushBack(request);
    }
    _wake.Signal();
}

bool REQUEST_MANAGER::Cancel(REQUEST* request, LISTENER* listener)
{
    SPIN_LOCK_SCOPE scope(_completionLock);
    // The listener's own record of its lists tells, without reading the request, whether the
    // request still exists: completing it removes the listener from it first.
    LISTENER_LIST* const list = &request->GetListeners();
    const bool joined = listener->GetFirstList() == list || listener->GetFurtherLists().Contains(list);
    if (!joined)
        return false;
    request->GetListeners().RemoveListener(listener);
    request->SetState(RS_CANCELLED);
    return true;
}

void REQUEST_MANAGER::TakeQueue(ARRAY<REQUEST*>& queue, SPIN_FLAG& flag, ARRAY<REQUEST*>& destination)
{
    FLAG_SCOPE scope(flag);
    const u32 count = queue.GetCount();
    if (count == 0)
        return;
    destination.Reserve(destination.GetCount() + count);
    for (u32 i = 0; i < count; ++i)
        destination.PushBack(queue[i]);
    // The storage stays with the queue for the next submissions.
    queue.Clear();
}

u32 REQUEST_MANAGER::ThreadMain(void* argument)
{
    REQUEST_MANAGER* manager = static_cast<REQUEST_MANAGER*>(argument);
    while (manager->_running.load(std::memory_order_acquire) != 0)
    {
        manager->_wake.Wait(0);
        if (manager->_running.load(std::memory_order_acquire) == 0)
            break;
        manager->RunSubmitted();
    }
    return 0;
}

void REQUEST_MANAGER::RunSubmitted()
{
    REQUEST_BATCH batch;
    TakeQueue(_submitted, _submittedFlag, batch._requests);
    for (REQUEST* request : batch._requests)
    {
        if (request->TryStart())
        {
            // The final state overwrites a cancellation made while the work ran.
            request->SetState(request->Execute() ? RS_SUCCEEDED : RS_FAILED);
        }
        else if (request->GetState() != RS_CANCELLED)
            continue;
        FLAG_SCOPE scope(_finishedFlag);
        _finished.PushBack(request);
    }
}

void* REQUEST_MANAGER::CompletionTaskMain(void* owner, void*, void*, void*)
{
    static_cast<REQUEST_MANAGER*>(owner)->CompleteFinished();
    return nullptr;
}

void REQUEST_MANAGER::CompleteFinished()
{
    // A thread the system refused to start leaves the work to this pass, late but not lost.
    if (_thread == 0 && _running.load(std::memory_order_acquire) != 0)
        RunSubmitted();
    REQUEST_BATCH batch;
    TakeQueue(_finished, _finishedFlag, batch._requests);
    for (REQUEST* request : batch._requests)
        Complete(request);
}

void REQUEST_MANAGER::Complete(REQUEST* request)
{
    SPIN_LOCK_SCOPE scope(_completionLock);
    if (request->GetState() != RS_CANCELLED)
    {
        request->OnFinished();
        request->GetListeners().NotifyEach1(reinterpret_cast<LISTENER_ARG>(request));
    }
    delete request;
}

NETWORK_MANAGER::NETWORK_MANAGER() : _pollTask(this, &NETWORK_MANAGER::PollTaskMain)
{
    RegisterManagerTask(_pollTask, FP_SERVICE_MANAGER);
}

NETWORK_MANAGER::~NETWORK_MANAGER()
{
    UnregisterManagerTask(_pollTask);
}

NETWORK_MANAGER* NETWORK_MANAGER::Create()
{
    if (s_instance == nullptr)
    {
        s_instance = new NETWORK_MANAGER();
        ReplaceManager("NETWORK_MANAGER", s_instance);
    }
    return s_instance;
}

void NETWORK_MANAGER::Destroy()
{
    if (s_instance == nullptr)
        return;
    ReplaceManager("NETWORK_MANAGER", nullptr);
    delete s_instance;
    s_instance = nullptr;
}

void* NETWORK_MANAGER::PollTaskMain(void* owner, void*, void*, void*)
{
    static_cast<NETWORK_MANAGER*>(owner)->Poll();
    return nullptr;
}

void NETWORK_MANAGER::Poll()
{
    if (_connectionState == STATE_LOGGED_IN)
        return;
    const auto isLoggedIn = GetScriptHooks()._isOnlineClientLoggedIn;
    if (isLoggedIn == nullptr || !isLoggedIn())
        return;
    _connectionState = STATE_LOGGED_IN;
    NotifyEach1Bool(true);
}
} // namespace KMT
