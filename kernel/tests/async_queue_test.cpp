// ASYNC_QUEUE: one operation at a time, hand-back and abort, service thread, polling task, stop.
#include "kernel/async_queue.h"

#include "kernel/task.h"
#include "kernel/task_manager.h"
#include "kernel/thread.h"
#include "platform/threads/thread.h"
#include "platform/threads/thread_id.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
struct OPERATION_LOG
{
    std::atomic<u32> _runs{0};
    std::atomic<u32> _aborts{0};
    std::atomic<u32> _deleted{0};
    std::atomic<u32> _concurrent{0};
    std::atomic<u32> _maxConcurrent{0};
};

// Blocks in Run until released or aborted; answers the stored result.
class TEST_OPERATION : public ASYNC_OPERATION
{
public:
    TEST_OPERATION(OPERATION_LOG* log, const char* name = "TestOperation", bool result = true,
                   bool gated = true)
        : ASYNC_OPERATION(name, 2), _log(log), _result(result)
    {
        _release.store(!gated);
    }
    ~TEST_OPERATION() override { _log->_deleted.fetch_add(1); }

    bool Run() override
    {
        const u32 now = _log->_concurrent.fetch_add(1) + 1;
        u32 seen = _log->_maxConcurrent.load();
        while (now > seen && !_log->_maxConcurrent.compare_exchange_weak(seen, now))
        {
        }
        const char* name = GetCurrentThreadName();
        _threadName = name != nullptr ? name : "";
        _threadId.store(GetCurrentThreadId());
        _entered.store(true);
        while (!_release.load() && !_aborted.load())
            YieldThread();
        _log->_runs.fetch_add(1);
        _log->_concurrent.fetch_sub(1);
        _finishedRun.store(true);
        return _result;
    }
    void Abort() override
    {
        _aborted.store(true);
        _log->_aborts.fetch_add(1);
    }

    OPERATION_LOG* _log;
    bool _result;
    std::atomic<bool> _release{false};
    std::atomic<bool> _aborted{false};
    std::atomic<bool> _entered{false};
    std::atomic<bool> _finishedRun{false};
    std::atomic<u32> _threadId{0};
    std::string _threadName;
};

void WaitFor(const std::atomic<bool>& flag)
{
    while (!flag.load())
        YieldThread();
}

void UpdateUntilRetired(ASYNC_QUEUE& queue, ASYNC_OPERATION* operation)
{
    while (operation->GetQueueState() < ASYNC_SUCCEEDED)
    {
        queue.Update();
        YieldThread();
    }
}
} // namespace

TEST(AsyncQueue, OperationsRunOneAtATimeOnTheirOwnThreads)
{
    OPERATION_LOG log;
    ASYNC_QUEUE queue;
    TEST_OPERATION* first = new TEST_OPERATION(&log, "FirstOperation");
    TEST_OPERATION* second = new TEST_OPERATION(&log, "SecondOperation", false);
    queue.Add(first);
    queue.Add(second);
    EXPECT_EQ(first->GetState(), ASYNC_WAITING);
    queue.Update();
    EXPECT_EQ(first->GetQueueState(), 1u);
    WaitFor(first->_entered);
    queue.Update(); // still running: nothing else starts
    EXPECT_EQ(second->GetState(), ASYNC_WAITING);
    EXPECT_EQ(second->GetQueueState(), 0u);
    first->_release.store(true);
    WaitFor(first->_finishedRun);
    while (!first->HasEnded())
        YieldThread();
    // Ended but not retired yet: the second waits for the Update that retires the first.
    EXPECT_EQ(second->GetQueueState(), 0u);
    queue.Update();
    EXPECT_EQ(first->GetQueueState(), static_cast<u32>(ASYNC_SUCCEEDED));
    EXPECT_EQ(second->GetQueueState(), 0u);
    queue.Update();
    WaitFor(second->_entered);
    second->_release.store(true);
    UpdateUntilRetired(queue, second);
    EXPECT_EQ(second->GetQueueState(), static_cast<u32>(ASYNC_FAILED)); // failures are retired too
    EXPECT_EQ(first->_threadName, "FirstOperation");
    EXPECT_EQ(second->_threadName, "SecondOperation");
    EXPECT_NE(first->_threadId.load(), GetCurrentThreadId());
    EXPECT_EQ(log._maxConcurrent.load(), 1u);
    EXPECT_EQ(queue.GetPendingCount(), 0u);
    queue.Finish(first);
    queue.Finish(second);
    EXPECT_EQ(log._aborts.load(), 0u); // both had ended
    queue.DispatchCompletions();
    EXPECT_EQ(log._deleted.load(), 2u);
}

TEST(AsyncQueue, FinishBeforeStartAbortsAndDeletesWithoutWaiting)
{
    OPERATION_LOG log;
    ASYNC_QUEUE queue;
    TEST_OPERATION* operation = new TEST_OPERATION(&log);
    queue.Add(operation);
    queue.Finish(operation);
    EXPECT_EQ(log._aborts.load(), 1u);
    EXPECT_EQ(operation->GetState(), static_cast<u32>(ASYNC_FAILED));
    EXPECT_EQ(queue.GetPendingCount(), 0u);
    queue.Update();
    EXPECT_EQ(log._deleted.load(), 1u);
    EXPECT_EQ(log._runs.load(), 0u);
}

TEST(AsyncQueue, FinishWhileRunningAbortsAndDeletesOnlyAfterRunReturns)
{
    OPERATION_LOG log;
    ASYNC_QUEUE queue;
    TEST_OPERATION* operation = new TEST_OPERATION(&log);
    queue.Add(operation);
    queue.Update();
    WaitFor(operation->_entered);
    queue.Finish(operation); // Abort lets Run return
    queue.DispatchCompletions();
    EXPECT_EQ(log._aborts.load(), 1u);
    EXPECT_EQ(log._runs.load(), 1u);
    EXPECT_EQ(log._deleted.load(), 1u);
}

TEST(AsyncQueue, StopWaitsForARunningOperationAndLeavesWaitingOnesUnrun)
{
    OPERATION_LOG log;
    TEST_OPERATION* running = new TEST_OPERATION(&log);
    TEST_OPERATION* waiting = new TEST_OPERATION(&log);
    {
        ASYNC_QUEUE queue;
        queue.Add(running);
        queue.Add(waiting);
        queue.Update();
        WaitFor(running->_entered);
        queue.Stop();
        EXPECT_TRUE(running->_finishedRun.load());
        EXPECT_EQ(running->GetState(), static_cast<u32>(ASYNC_FAILED)); // aborted
        EXPECT_EQ(queue.GetPendingCount(), 0u);
    }
    EXPECT_EQ(log._runs.load(), 1u);
    EXPECT_EQ(waiting->_entered.load(), false);
    EXPECT_EQ(log._deleted.load(), 0u); // still the owner's
    delete running;
    delete waiting;
}

TEST(AsyncQueue, ServiceThreadRunsOperationsInOrderAndStops)
{
    OPERATION_LOG log;
    ASYNC_QUEUE queue;
    ASSERT_TRUE(queue.StartServiceThread("INPUT_API_DX::UpdateDevices", 2));
    EXPECT_FALSE(queue.StartServiceThread("Second", 2));
    const u32 serviceId = queue.GetServiceThreadId();
    std::vector<TEST_OPERATION*> operations;
    for (u32 i = 0; i < 4; ++i)
    {
        operations.push_back(new TEST_OPERATION(&log, "Unused", i != 2, false));
        queue.Add(operations.back());
    }
    for (TEST_OPERATION* operation : operations)
        while (operation->GetQueueState() < ASYNC_SUCCEEDED)
            YieldThread();
    for (u32 i = 0; i < 4; ++i)
    {
        EXPECT_EQ(operations[i]->_threadName, "INPUT_API_DX::UpdateDevices");
        EXPECT_EQ(operations[i]->GetQueueState(), i != 2 ? 2u : 3u);
        queue.Finish(operations[i]);
    }
    while (log._deleted.load() != 4)
        YieldThread();
    queue.Stop();
    EXPECT_EQ(queue.GetServiceThreadId(), 0u);
    EXPECT_FALSE(PlatformIsThreadJoinable(serviceId));
    EXPECT_EQ(log._maxConcurrent.load(), 1u);
}

namespace
{
void* PollQueue(void* owner, void*, void*, void*)
{
    static_cast<ASYNC_QUEUE*>(owner)->Update();
    return nullptr;
}
} // namespace

TEST(AsyncQueue, PollingTaskDrivesTheQueueAndIsDeletedByStop)
{
    OPERATION_LOG log;
    ASYNC_QUEUE queue;
    CALLBACK_TASK* task = new CALLBACK_TASK(&queue, PollQueue);
    task->_phase = FP_LOADING_MANAGER;
    TASK_MANAGER* manager = TASK_MANAGER::Get();
    const u32 before = manager->GetSlot(FP_LOADING_MANAGER).GetTaskCount();
    manager->AddTask(task);
    task->_registered = 1;
    queue.SetPollingTask(task);
    TEST_OPERATION* operation = new TEST_OPERATION(&log, "Polled", true, false);
    queue.Add(operation);
    while (operation->GetQueueState() < ASYNC_SUCCEEDED)
        manager->RunPhase(FP_LOADING_MANAGER);
    queue.Finish(operation);
    queue.Stop();
    EXPECT_EQ(manager->GetSlot(FP_LOADING_MANAGER).GetTaskCount(), before);
    EXPECT_EQ(log._deleted.load(), 1u);
}

TEST(AsyncQueue, StressProducersAgainstTheServiceThread)
{
    constexpr u32 PRODUCERS = 4;
    constexpr u32 PER_PRODUCER = 25;
    OPERATION_LOG log;
    ASYNC_QUEUE queue;
    ASSERT_TRUE(queue.StartServiceThread("AsyncStress", 2));
    std::vector<std::thread> producers;
    for (u32 p = 0; p < PRODUCERS; ++p)
        producers.emplace_back(
            [&, p]
            {
                std::vector<TEST_OPERATION*> mine;
                for (u32 i = 0; i < PER_PRODUCER; ++i)
                {
                    mine.push_back(new TEST_OPERATION(&log, "Stress", (i + p) % 3 != 0, false));
                    queue.Add(mine.back());
                    // Some are handed back at once, racing the service thread.
                    if (i % 5 == 0)
                    {
                        queue.Finish(mine.back());
                        mine.pop_back();
                    }
                }
                for (TEST_OPERATION* operation : mine)
                {
                    while (operation->GetQueueState() < ASYNC_SUCCEEDED)
                        YieldThread();
                    queue.Finish(operation);
                }
            });
    for (std::thread& t : producers)
        t.join();
    queue.Stop();
    EXPECT_EQ(log._deleted.load(), PRODUCERS * PER_PRODUCER);
    EXPECT_EQ(log._maxConcurrent.load(), 1u);
}

TEST(AsyncQueue, EventWorkItemStartsSetAndDoneSetsIt)
{
    struct NOTHING_ITEM : EVENT_WORK_ITEM
    {
        void Run() override {}
    };
    NOTHING_ITEM item;
    item.Run();
    EXPECT_TRUE(item._event.IsSignalled());
    item._event.Reset();
    EXPECT_FALSE(item._event.IsSignalled());
    item.Done();
    EXPECT_TRUE(item._event.IsSignalled());
    EXPECT_FALSE(item._event.Wait(1000)); // manual reset: stays set
    EXPECT_TRUE(item._event.IsSignalled());
}
} // namespace KMT
