// Job system: rings, prerequisites and dependents, reference counts, workers and a stress run.
#include "kernel/job.h"

#include "core/manager_registry.h"
#include "core/maths/vector_primitives.h"
#include "kernel/job_frame_group.h"
#include "kernel/job_ring.h"
#include "kernel/task_manager.h"
#include "kernel/thread.h"
#include "platform/threads/thread.h"
#include "platform/threads/thread_id.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
// Records each run in a log shared by the test.
struct RUN_LOG
{
    std::atomic<u32> _order{0};
};

class COUNT_JOB : public JOB
{
public:
    COUNT_JOB(RUN_LOG* log = nullptr, std::atomic<u32>* deleted = nullptr) : _log(log), _deleted(deleted) {}
    ~COUNT_JOB() override
    {
        if (_deleted != nullptr)
            _deleted->fetch_add(1);
    }
    void Execute() override
    {
        _runs.fetch_add(1);
        _thread = GetCurrentThreadId();
        _seenSeed = GetRandomSeed();
        if (_log != nullptr)
            _position = _log->_order.fetch_add(1);
    }

    RUN_LOG* _log;
    std::atomic<u32>* _deleted;
    std::atomic<u32> _runs{0};
    std::atomic<u32> _thread{0};
    std::atomic<u32> _seenSeed{0};
    std::atomic<u32> _position{0};
};

// A manager without workers: the test thread runs every job itself.
struct MANUAL_MANAGER
{
    MANUAL_MANAGER() { _manager = JOB_MANAGER::CreateInstance(0, 0); }
    ~MANUAL_MANAGER() { JOB_MANAGER::DestroyInstance(); }
    JOB_MANAGER* _manager;
};

// Jobs owned by the test: persistent, so that the last reference resets them.
std::unique_ptr<COUNT_JOB> MakeJob(RUN_LOG* log = nullptr, u32 priority = 0)
{
    auto job = std::make_unique<COUNT_JOB>(log);
    job->_persistent = 1;
    job->_priority = priority;
    return job;
}
} // namespace

TEST(JobManager, WorkerCountsFollowHardwareThreads)
{
    struct CASE
    {
        u32 _hardware;
        u32 _high;
        u32 _low;
    };
    const CASE cases[] = {{1, 1, 1}, {2, 1, 1},   {4, 1, 3},   {8, 5, 7},
                          {9, 6, 8}, {16, 12, 8}, {32, 12, 8}, {0, 1, 1}};
    for (const CASE& c : cases)
    {
        EXPECT_EQ(JOB_MANAGER::HighPriorityWorkerCount(c._hardware), c._high) << c._hardware;
        EXPECT_EQ(JOB_MANAGER::LowPriorityWorkerCount(c._hardware), c._low) << c._hardware;
    }
}

TEST(JobRing, PopsInOrderAcrossManyLaps)
{
    for (u32 capacity : {1u, 2u, 3u, 16u})
    {
        JOB_RING ring(capacity);
        EXPECT_EQ(ring.GetCapacity(), capacity == 3 ? 4u : capacity);
        std::vector<std::unique_ptr<COUNT_JOB>> jobs;
        for (u32 i = 0; i < 8; ++i)
            jobs.push_back(MakeJob());
        // Several laps: the lap tag must follow the ticket.
        for (u32 round = 0; round < 50; ++round)
        {
            const u32 batch = ring.GetCapacity() < 8 ? ring.GetCapacity() : 8;
            for (u32 i = 0; i < batch; ++i)
                ring.Push(jobs[i].get(), true);
            for (u32 i = 0; i < batch; ++i)
                EXPECT_EQ(ring.Pop(), jobs[i].get());
            EXPECT_EQ(ring.Pop(), nullptr);
        }
    }
}

TEST(JobRing, CancelledSlotIsSkippedAndRunsNowhere)
{
    JOB_RING ring(8);
    auto a = MakeJob();
    auto b = MakeJob();
    auto c = MakeJob();
    ring.Push(a.get(), true);
    ring.Push(b.get(), true);
    ring.Push(c.get(), false);
    EXPECT_EQ(a->_ticket.load(), 0);
    EXPECT_EQ(b->_ticket.load(), 1);
    EXPECT_EQ(c->_ticket.load(), -1);
    EXPECT_TRUE(ring.Cancel(b.get(), b->_ticket.load()));
    EXPECT_FALSE(ring.Cancel(b.get(), b->_ticket.load())); // already closed
    EXPECT_FALSE(ring.Cancel(c.get(), -1));
    EXPECT_EQ(ring.Pop(), a.get());
    EXPECT_FALSE(ring.Cancel(a.get(), 0)); // taken already
    EXPECT_EQ(ring.Pop(), c.get());
    EXPECT_EQ(ring.Pop(), nullptr);
}

class JobRingStress : public ::testing::TestWithParam<u32>
{
};

// Small rings, so that producers meet a full ring and cancelled slots meet the next lap.
INSTANTIATE_TEST_SUITE_P(Capacities, JobRingStress, ::testing::Values(2u, 64u));

TEST_P(JobRingStress, ManyProducersAndConsumers)
{
    constexpr u32 PRODUCERS = 4;
    constexpr u32 CONSUMERS = 4;
    // A ring of 2 makes every push wait: fewer jobs keep the run short.
    const u32 PER_PRODUCER = GetParam() < 8 ? 3000 : 20000;
    JOB_RING ring(GetParam());
    std::vector<std::unique_ptr<COUNT_JOB>> jobs;
    for (u32 i = 0; i < PRODUCERS * PER_PRODUCER; ++i)
        jobs.push_back(MakeJob());
    std::atomic<u32> popped{0};
    std::atomic<u32> cancelled{0};
    std::vector<std::thread> threads;
    for (u32 p = 0; p < PRODUCERS; ++p)
        threads.emplace_back(
            [&, p]
            {
                for (u32 i = 0; i < PER_PRODUCER; ++i)
                {
                    COUNT_JOB* job = jobs[p * PER_PRODUCER + i].get();
                    ring.Push(job, true);
                    // Some producers take back their own job, racing the consumers.
                    if (i % 7 == 0 && ring.Cancel(job, job->_ticket.load()))
                    {
                        job->_runs.fetch_add(1);
                        cancelled.fetch_add(1);
                    }
                }
            });
    for (u32 c = 0; c < CONSUMERS; ++c)
        threads.emplace_back(
            [&]
            {
                while (popped.load() + cancelled.load() < PRODUCERS * PER_PRODUCER)
                {
                    if (JOB* job = ring.Pop())
                    {
                        static_cast<COUNT_JOB*>(job)->_runs.fetch_add(1);
                        popped.fetch_add(1);
                    }
                }
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(popped.load() + cancelled.load(), PRODUCERS * PER_PRODUCER);
    for (const auto& job : jobs)
        ASSERT_EQ(job->_runs.load(), 1u);
    EXPECT_EQ(ring.Pop(), nullptr);
}

TEST(Job, CancelledByRunIfPendingRunsOnceHereAndItsSlotIsSkipped)
{
    MANUAL_MANAGER scope;
    auto a = MakeJob();
    auto b = MakeJob();
    scope._manager->Submit(a.get());
    scope._manager->Submit(b.get());
    EXPECT_EQ(scope._manager->GetQueuedHigh(), 2u);
    scope._manager->RunIfPending(b.get());
    EXPECT_EQ(b->_runs.load(), 1u);
    EXPECT_EQ(b->_thread.load(), GetCurrentThreadId());
    EXPECT_TRUE(b->IsDone());
    EXPECT_EQ(b->_ticket.load(), -1);
    EXPECT_EQ(scope._manager->GetQueuedHigh(), 1u);
    scope._manager->RunIfPending(b.get()); // nothing left to cancel
    EXPECT_TRUE(scope._manager->TryRunOne(0));
    EXPECT_FALSE(scope._manager->TryRunOne(0));
    EXPECT_EQ(a->_runs.load(), 1u);
    EXPECT_EQ(b->_runs.load(), 1u);
    EXPECT_EQ(scope._manager->GetQueuedHigh(), 0u);
    EXPECT_EQ(scope._manager->GetQueueSet(0)->_submitted.load(), 2u);
    EXPECT_EQ(scope._manager->GetQueueSet(0)->_completed.Load(), 2u);
}

TEST(Job, RunIfPendingOnATakenJobDoesNothing)
{
    MANUAL_MANAGER scope;
    auto a = MakeJob();
    scope._manager->Submit(a.get());
    JOB* taken = scope._manager->TryPop(0);
    ASSERT_EQ(taken, a.get());
    scope._manager->RunIfPending(a.get());
    EXPECT_EQ(a->_runs.load(), 0u);
    EXPECT_FALSE(a->IsDone());
    scope._manager->RunPopped(taken);
    EXPECT_EQ(a->_runs.load(), 1u);
}

TEST(Job, FinishedPrerequisiteDoesNotDelay)
{
    MANUAL_MANAGER scope;
    auto pre = MakeJob();
    auto job = MakeJob();
    pre->AddReference(); // the reference AddPrerequisite consumes
    scope._manager->Submit(pre.get());
    EXPECT_TRUE(scope._manager->TryRunOne(0));
    job->AddPrerequisite(pre.get());
    EXPECT_EQ(pre->_referenceCount.load(), 1u);
    scope._manager->SubmitWhenReady(job.get());
    EXPECT_EQ(job->_pendingCount.load(), 0u);
    EXPECT_TRUE(scope._manager->TryRunOne(0));
    EXPECT_EQ(job->_runs.load(), 1u);
}

TEST(Job, TwoPrerequisitesReleaseTheJobOnceAfterBoth)
{
    MANUAL_MANAGER scope;
    RUN_LOG log;
    auto a = MakeJob(&log);
    auto b = MakeJob(&log, 1);
    auto c = MakeJob(&log, 2);
    a->AddReference();
    b->AddReference();
    c->AddPrerequisite(a.get());
    c->AddPrerequisite(b.get()); // b's first slot: c goes to a's first slot, then b's
    EXPECT_EQ(c->_pendingCount.load(), 3u);
    scope._manager->SubmitWhenReady(c.get());
    scope._manager->Submit(a.get());
    scope._manager->Submit(b.get());
    EXPECT_EQ(c->_pendingCount.load(), 2u);
    EXPECT_TRUE(scope._manager->TryRunOne(0));
    EXPECT_EQ(c->_runs.load(), 0u);
    EXPECT_FALSE(scope._manager->TryRunOne(2)); // not ready yet
    EXPECT_TRUE(scope._manager->TryRunOne(1));
    EXPECT_TRUE(scope._manager->TryRunOne(2));
    EXPECT_FALSE(scope._manager->TryRunOne(2));
    EXPECT_EQ(c->_runs.load(), 1u);
    EXPECT_EQ(c->_position.load(), 2u);
}

TEST(Job, ManyDependentsUseTheListAndAllRun)
{
    MANUAL_MANAGER scope;
    auto pre = MakeJob();
    std::vector<std::unique_ptr<COUNT_JOB>> dependents;
    for (u32 i = 0; i < 10; ++i)
    {
        dependents.push_back(MakeJob());
        pre->AddReference();
        dependents.back()->AddPrerequisite(pre.get());
        scope._manager->SubmitWhenReady(dependents.back().get());
    }
    EXPECT_NE(pre->_dependents.load(), 0u);
    scope._manager->Submit(pre.get());
    u32 ran = 0;
    while (scope._manager->TryRunOne(0))
        ++ran;
    EXPECT_EQ(ran, 11u);
    for (const auto& job : dependents)
        EXPECT_EQ(job->_runs.load(), 1u);
    // The last reference reset the persistent prerequisite: list freed, slots open again.
    EXPECT_EQ(pre->_dependents.load(), 0u);
    EXPECT_EQ(pre->_firstDependent.load(), 0u);
    EXPECT_EQ(pre->_referenceCount.load(), 1u);
}

TEST(JobWorkers, DependentMadeReadyByAWorkerRunsNextOnThatWorker)
{
    JOB_MANAGER* manager = JOB_MANAGER::CreateInstance(1, 1);
    for (u32 priority : {0u, 3u})
    {
        SCOPED_TRACE(priority);
        auto pre = MakeJob(nullptr, priority);
        auto dependent = MakeJob(nullptr, priority);
        pre->AddReference(); // consumed by AddPrerequisite
        dependent->AddPrerequisite(pre.get());
        manager->SubmitWhenReady(dependent.get());
        manager->Submit(pre.get());
        // No help from this thread: the pool's only worker runs both.
        dependent->Wait(false);
        pre->Wait(false);
        EXPECT_EQ(pre->_runs.load(), 1u);
        EXPECT_EQ(dependent->_runs.load(), 1u);
        EXPECT_EQ(dependent->_thread.load(), pre->_thread.load());
        EXPECT_NE(dependent->_thread.load(), GetCurrentThreadId());
        while (pre->_referenceCount.load() != 1 || pre->_firstDependent.load() != 0)
            YieldThread();
    }
    EXPECT_EQ(manager->GetQueuedHigh(), 0u);
    EXPECT_EQ(manager->GetQueuedLow(), 0u);
    JOB_MANAGER::DestroyInstance();
}

// A job that waits, helping, for a graph it made itself: the dependent released by a job it
// runs inside must stay reachable to it rather than be kept for after the outer job.
class NESTED_GRAPH_JOB : public JOB
{
public:
    void Execute() override
    {
        JOB_MANAGER* manager = JOB_MANAGER::Peek();
        _pre.AddReference(); // consumed by AddPrerequisite
        _dependent.AddPrerequisite(&_pre);
        manager->SubmitWhenReady(&_dependent);
        manager->Submit(&_pre);
        _dependent.Wait(true);
        _pre.Wait(true);
        while (_pre._referenceCount.load() != 1 || _pre._firstDependent.load() != 0)
            YieldThread();
    }
    COUNT_JOB _pre;
    COUNT_JOB _dependent;
};

TEST(JobWorkers, HelpingWaitInsideAJobReachesTheDependentItReleased)
{
    JOB_MANAGER* manager = JOB_MANAGER::CreateInstance(1, 1);
    for (u32 round = 0; round < 20; ++round)
    {
        NESTED_GRAPH_JOB outer;
        outer._persistent = 1;
        outer._pre._persistent = 1;
        outer._dependent._persistent = 1;
        manager->Submit(&outer);
        outer.Wait(false);
        EXPECT_EQ(outer._pre._runs.load(), 1u);
        EXPECT_EQ(outer._dependent._runs.load(), 1u);
    }
    JOB_MANAGER::DestroyInstance();
}

TEST(Job, SubmitWhenReadyWithoutPrerequisitesRunsAtOnce)
{
    MANUAL_MANAGER scope;
    auto job = MakeJob();
    scope._manager->SubmitWhenReady(job.get());
    EXPECT_EQ(job->_pendingCount.load(), 0u);
    EXPECT_TRUE(scope._manager->TryRunOne(0));
    EXPECT_EQ(job->_runs.load(), 1u);
}

TEST(Job, LastReferenceDeletesOrResets)
{
    MANUAL_MANAGER scope;
    std::atomic<u32> deleted{0};
    COUNT_JOB* plain = new COUNT_JOB(nullptr, &deleted);
    plain->AddReference();
    scope._manager->Submit(plain);
    EXPECT_TRUE(scope._manager->TryRunOne(0));
    EXPECT_EQ(deleted.load(), 0u);
    EXPECT_TRUE(plain->IsDone());
    plain->Release();
    EXPECT_EQ(deleted.load(), 1u);

    COUNT_JOB* kept = new COUNT_JOB(nullptr, &deleted);
    kept->_persistent = 1;
    for (u32 round = 0; round < 3; ++round)
    {
        scope._manager->Submit(kept);
        EXPECT_FALSE(kept->IsDone());
        kept->Wait(true);
        EXPECT_EQ(kept->_referenceCount.load(), 1u);
    }
    EXPECT_EQ(kept->_runs.load(), 3u);
    EXPECT_EQ(deleted.load(), 1u);
    delete kept;
}

TEST(Job, SeedIsDrawnAtSubmissionAndInstalledWhileRunning)
{
    MANUAL_MANAGER scope;
    auto job = MakeJob();
    SetRandomSeed(777);
    scope._manager->Submit(job.get());
    const u32 stepped = 777u * 1664525u + 1013904223u;
    EXPECT_EQ(job->_randomSeed, __builtin_bswap32(stepped));
    EXPECT_TRUE(scope._manager->TryRunOne(0));
    EXPECT_EQ(job->_seenSeed.load(), __builtin_bswap32(stepped));
    EXPECT_EQ(GetRandomSeed(), stepped);
}

TEST(Job, UrgentJobsGoBeforeNormalOnes)
{
    MANUAL_MANAGER scope;
    RUN_LOG log;
    auto normal = MakeJob(&log);
    auto urgent = MakeJob(&log);
    auto low = MakeJob(&log, 3);
    scope._manager->Submit(normal.get());
    scope._manager->SubmitUrgent(urgent.get());
    scope._manager->Submit(low.get());
    EXPECT_EQ(scope._manager->GetQueuedHigh(), 2u);
    EXPECT_EQ(scope._manager->GetQueuedLow(), 1u);
    EXPECT_EQ(urgent->_ticket.load(), -1);
    while (scope._manager->TryRunOne(0))
    {
    }
    EXPECT_EQ(urgent->_position.load(), 0u);
    EXPECT_EQ(normal->_position.load(), 1u);
    EXPECT_TRUE(scope._manager->TryRunOne(3));
    EXPECT_EQ(scope._manager->GetQueuedLow(), 0u);
}

TEST(Job, ScratchJobHandsOutBothAreas)
{
    struct SEEN
    {
        void* _first;
        void* _second;
        void* _functionField;
        u32 _a;
        u32 _b;
    };
    struct TABLE_CASE
    {
        u32 _firstSize;
        u16 _secondCount;
        bool _first;
        bool _second;
        i64 _offset;
    };
    const TABLE_CASE cases[] = {{0, 0, false, false, 0},
                                {128, 0, true, false, 0},
                                {0, 4, false, true, 0},
                                {1024, 2, true, true, 1024},
                                {SCRATCH_JOB::SCRATCH_SIZE, 2, true, false, 0}};
    for (const TABLE_CASE& c : cases)
    {
        SCRATCH_JOB job;
        SEEN seen{};
        job._persistent = 1;
        job._parameters = &seen;
        job._firstScratchSize = c._firstSize;
        job._secondScratchCount = c._secondCount;
        job._function = [](SCRATCH_CONTEXT* context, void* functionField, void* parameters, u32 a, u32 b)
        {
            SEEN* out = static_cast<SEEN*>(parameters);
            out->_first = context->_firstScratch;
            out->_second = context->_secondScratch;
            out->_functionField = functionField;
            out->_a = a;
            out->_b = b;
        };
        job.Run();
        EXPECT_EQ(seen._first != nullptr, c._first);
        EXPECT_EQ(seen._second != nullptr, c._second);
        if (c._first && c._second)
        {
            EXPECT_EQ(static_cast<u8*>(seen._second) - static_cast<u8*>(seen._first), c._offset);
        }
        EXPECT_EQ(seen._functionField, static_cast<void*>(&job._function));
        EXPECT_EQ(seen._a, 0u);
        EXPECT_EQ(seen._b, 1u);
    }
}

TEST(JobWorkers, StartNamedGrowShrinkAndStopJoined)
{
    JOB_MANAGER* manager = JOB_MANAGER::CreateInstance();
    const u32 hardware = PlatformHardwareThreadCount();
    ASSERT_EQ(manager->GetHighWorkerCount(), JOB_MANAGER::HighPriorityWorkerCount(hardware));
    ASSERT_EQ(manager->GetLowWorkerCount(), JOB_MANAGER::LowPriorityWorkerCount(hardware));
    EXPECT_EQ(FindManager("JOB_MANAGER"), manager);
    std::vector<u32> ids;
    char name[THREAD_NAME_SIZE];
    for (u32 i = 0; i < manager->GetHighWorkerCount(); ++i)
    {
        const u32 id = manager->GetHighWorker(i)->_threadId;
        ids.push_back(id);
        // Listed by the thread itself once it runs.
        while (!CopyThreadName(id, name, sizeof(name)))
            YieldThread();
        EXPECT_EQ(std::string(name), "JobWorkerThread" + std::to_string(i));
    }
    for (u32 i = 0; i < manager->GetLowWorkerCount(); ++i)
    {
        const u32 id = manager->GetLowWorker(i)->_threadId;
        ids.push_back(id);
        while (!CopyThreadName(id, name, sizeof(name)))
            YieldThread();
        EXPECT_EQ(std::string(name), "JobWorkerThread_LowPrio" + std::to_string(i));
    }
    const u32 before = manager->GetHighWorkerCount();
    manager->AddWorker();
    manager->AddWorker();
    EXPECT_EQ(manager->GetHighWorkerCount(), before + 2);
    const u32 added = manager->GetHighWorker(before + 1)->_threadId;
    while (!CopyThreadName(added, name, sizeof(name)))
        YieldThread();
    EXPECT_EQ(std::string(name), "JobWorkerThread" + std::to_string(before + 1));
    manager->RemoveWorker();
    EXPECT_FALSE(PlatformIsThreadJoinable(added));
    ids.push_back(manager->GetHighWorker(before)->_threadId);
    EXPECT_EQ(manager->GetHighWorkerCount(), before + 1);

    // Work handed to one worker runs on that worker.
    auto job = MakeJob();
    ASSERT_TRUE(manager->SubmitToWorker(1 % manager->GetHighWorkerCount(), job.get()));
    job->Wait(false);
    EXPECT_EQ(job->_thread.load(), manager->GetHighWorker(1 % manager->GetHighWorkerCount())->_threadId);
    auto lowJob = MakeJob(nullptr, 3);
    ASSERT_TRUE(manager->SubmitToWorker(0, lowJob.get()));
    lowJob->Wait(false);
    EXPECT_EQ(lowJob->_thread.load(), manager->GetLowWorker(0)->_threadId);
    auto stray = MakeJob();
    EXPECT_FALSE(manager->SubmitToWorker(1000, stray.get()));

    JOB_MANAGER::DestroyInstance();
    EXPECT_EQ(JOB_MANAGER::Peek(), nullptr);
    EXPECT_EQ(FindManager("JOB_MANAGER"), nullptr);
    for (u32 id : ids)
        EXPECT_FALSE(PlatformIsThreadJoinable(id));
    EXPECT_EQ(JOB_MANAGER::GetAwakeHighWorkers(), 0u);
}

namespace
{
// A node of a random graph: it checks that all its prerequisites ran before it.
class GRAPH_JOB : public JOB
{
public:
    void Execute() override
    {
        for (GRAPH_JOB* pre : _prerequisites)
            if (pre->_runs.load() != 1)
                _orderBroken.store(true);
        _runs.fetch_add(1);
    }
    std::vector<GRAPH_JOB*> _prerequisites;
    std::atomic<u32> _runs{0};
    std::atomic<bool> _orderBroken{false};
};
} // namespace

TEST(JobWorkers, StressGraphsFromSeveralThreads)
{
    JOB_MANAGER::CreateInstance(4, 2);
    constexpr u32 SUBMITTERS = 3;
    constexpr u32 ROUNDS = 30;
    constexpr u32 NODES = 60;
    std::atomic<u32> failures{0};
    std::vector<std::thread> submitters;
    for (u32 s = 0; s < SUBMITTERS; ++s)
        submitters.emplace_back(
            [&, s]
            {
                JOB_MANAGER* manager = JOB_MANAGER::Peek();
                u32 random = 12345 + s;
                for (u32 round = 0; round < ROUNDS; ++round)
                {
                    std::vector<std::unique_ptr<GRAPH_JOB>> nodes;
                    for (u32 n = 0; n < NODES; ++n)
                    {
                        nodes.push_back(std::make_unique<GRAPH_JOB>());
                        GRAPH_JOB* job = nodes.back().get();
                        job->_persistent = 1;
                        job->_priority = n % 4;
                        // Prerequisites among earlier nodes, some already running or finished.
                        for (u32 k = 0; k < 3 && n > 0; ++k)
                        {
                            random = random * 1103515245u + 12345u;
                            GRAPH_JOB* pre = nodes[(random >> 8) % n].get();
                            pre->AddReference();
                            job->_prerequisites.push_back(pre);
                            job->AddPrerequisite(pre);
                        }
                        job->AddReference(); // held for the wait below
                        if (job->_prerequisites.empty() && n % 2 == 0)
                            manager->Submit(job);
                        else
                            manager->SubmitWhenReady(job);
                    }
                    for (auto& node : nodes)
                    {
                        node->Wait(node->_priority != 3);
                        if (node->_runs.load() != 1 || node->_orderBroken.load())
                            failures.fetch_add(1);
                    }
                    for (auto& node : nodes)
                        node->Release();
                    // Each node must be idle again before it is freed: its worker's last write is
                    // the done flag, stored after the reset.
                    for (auto& node : nodes)
                        while (node->_done.load(std::memory_order_acquire) != 1 ||
                               node->_referenceCount.load() != 1 || node->_firstDependent.load() != 0)
                            YieldThread();
                }
            });
    for (std::thread& t : submitters)
        t.join();
    EXPECT_EQ(failures.load(), 0u);
    JOB_MANAGER::DestroyInstance();
}
} // namespace KMT

namespace KMT
{
namespace
{
class COUNT_ITEM : public FRAME_JOB_ITEM
{
public:
    void Run() override { _runs.fetch_add(1); }
    std::atomic<u32> _runs{0};
};
} // namespace

TEST(FrameJobGroup, AddItemPicksTheJobWithFewestFirstOfEquals)
{
    MANUAL_MANAGER scope;
    FRAME_JOB_GROUP group;
    FRAME_JOB_GROUP_DESC desc;
    desc._jobCount = 2;
    desc._priority = 1;
    desc._creatorValue = 42;
    group.Init(desc);
    EXPECT_EQ(group.GetLaunchTask(), nullptr);
    EXPECT_EQ(group.GetCollectTask(), nullptr);
    ASSERT_EQ(group.GetJobCount(), 2u);
    EXPECT_EQ(group.GetJob(0)->_creatorValue, 42u);
    EXPECT_EQ(group.GetJob(1)->_priority, 1u);
    EXPECT_TRUE(group.GetJob(0)->IsDone());
    COUNT_ITEM items[8];
    for (u32 i = 0; i < 6; ++i)
        group.AddItem(&items[i]);
    EXPECT_EQ(group.GetJob(0)->_itemCount, 3u);
    EXPECT_EQ(group.GetJob(1)->_itemCount, 3u);
    group.AddItem(&items[6]);
    EXPECT_EQ(group.GetJob(0)->_itemCount, 4u);
    EXPECT_EQ(group.GetJob(0)->_tail, &items[6]);
    EXPECT_EQ(group.ItemCount(), 7u);
    group.RemoveItem(&items[0]);
    group.RemoveItem(&items[1]);
    group.RemoveItem(&items[7]); // never added
    EXPECT_EQ(group.ItemCount(), 5u);
    EXPECT_EQ(group.GetJob(0)->_itemCount + group.GetJob(1)->_itemCount, 5u);
    FRAME_JOB_GROUP_DESC none;
    group.Init(none);
    EXPECT_EQ(group.GetJobCount(), 0u);
    EXPECT_EQ(group.ItemCount(), 0u);
}

TEST(FrameJobGroup, LaunchAndCollectPhasesRunEveryItemOncePerFrame)
{
    for (u32 workers : {0u, 4u})
    {
        JOB_MANAGER::CreateInstance(workers, workers);
        TASK_MANAGER* tasks = TASK_MANAGER::Get();
        const u32 launchBefore = tasks->GetSlot(FP_ANIMATION_JOB).GetTaskCount();
        {
            FRAME_JOB_GROUP group;
            FRAME_JOB_GROUP_DESC desc;
            desc._launchPhase = FP_ANIMATION_JOB;
            desc._collectPhase = FP_HIERARCHY_MAPPING;
            desc._jobCount = 3;
            desc._flags = FRAME_JOB_GROUP::FLAG_WAKE_WORKERS;
            group.Init(desc);
            ASSERT_NE(group.GetLaunchTask(), nullptr);
            EXPECT_EQ(tasks->GetSlot(FP_ANIMATION_JOB).GetTaskCount(), launchBefore + 1);
            COUNT_ITEM items[10];
            for (COUNT_ITEM& item : items)
                group.AddItem(&item);
            for (u32 frame = 1; frame <= 5; ++frame)
            {
                tasks->RunPhase(FP_ANIMATION_JOB);
                tasks->RunPhase(FP_HIERARCHY_MAPPING);
                for (u32 j = 0; j < group.GetJobCount(); ++j)
                    EXPECT_TRUE(group.GetJob(j)->IsDone());
                for (COUNT_ITEM& item : items)
                    ASSERT_EQ(item._runs.load(), frame) << workers;
            }
            // Launched twice without a collect between (jobs still queued, nobody to take them):
            // nothing is submitted twice.
            if (workers == 0)
            {
                tasks->RunPhase(FP_ANIMATION_JOB);
                tasks->RunPhase(FP_ANIMATION_JOB);
                EXPECT_EQ(JOB_MANAGER::Peek()->GetQueuedHigh(), 3u);
                group.Collect();
                for (COUNT_ITEM& item : items)
                    EXPECT_EQ(item._runs.load(), 6u);
            }
        }
        EXPECT_EQ(tasks->GetSlot(FP_ANIMATION_JOB).GetTaskCount(), launchBefore);
        JOB_MANAGER::DestroyInstance();
    }
}
} // namespace KMT
