// Tests of TASK_MANAGER: phase order, the task walk, callback ordering, the one-shot queue
// and its pending list, and posting from other threads while a phase runs.
#include "kernel/task_manager.h"

#include "core/manager_registry.h"
#include "kernel/io/enum_names.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
TASK_MANAGER* Manager()
{
    return TASK_MANAGER::Get();
}

// A task that calls a test function; counts its deletions.
std::atomic<int> g_deletedTasks{0};

class LAMBDA_TASK : public TASK
{
public:
    LAMBDA_TASK(u32 phase, std::function<void(LAMBDA_TASK*)> body) : _body(std::move(body))
    {
        _phase = phase;
    }
    ~LAMBDA_TASK() override { g_deletedTasks.fetch_add(1); }
    void Execute() override
    {
        ++_runs;
        if (_body)
            _body(this);
    }
    bool IsBound() const override { return static_cast<bool>(_body); }

    void Register()
    {
        Manager()->AddTask(this);
        _registered = 1;
    }
    void Unregister()
    {
        Manager()->RemoveTask(this);
        _registered = 0;
    }

    std::function<void(LAMBDA_TASK*)> _body;
    int _runs = 0;
};

std::atomic<int> g_deletedEntries{0};

class LAMBDA_ENTRY : public PHASE_QUEUE_ENTRY
{
public:
    explicit LAMBDA_ENTRY(std::function<void()> body, bool keep = false) : _body(std::move(body))
    {
        _keep = keep;
    }
    ~LAMBDA_ENTRY() override { g_deletedEntries.fetch_add(1); }
    void Run() override
    {
        if (_body)
            _body();
    }
    std::function<void()> _body;
};

class RECORDING_CALLBACK : public PHASE_CALLBACK
{
public:
    RECORDING_CALLBACK(std::string name, std::vector<std::string>* log, u32 phase)
        : _name(std::move(name)), _log(log)
    {
        _phase = phase;
    }
    void Execute() override
    {
        _log->push_back(_name);
        if (_onExecute)
            _onExecute();
    }
    void Register()
    {
        Manager()->GetPhaseCallbacks(_phase).Insert(this);
        _registered = 1;
    }
    std::string _name;
    std::vector<std::string>* _log;
    std::function<void()> _onExecute;
};

std::vector<std::string> ListOrder(u32 phase)
{
    std::vector<std::string> names;
    for (PHASE_CALLBACK* e = Manager()->GetPhaseCallbacks(phase).GetHead(); e != nullptr; e = TASK_PHASE_CALLBACKS::Next(e))
        names.push_back(static_cast<RECORDING_CALLBACK*>(e)->_name);
    return names;
}

TEST(TaskManagerTest, RegisteredOnceUnderItsName)
{
    TASK_MANAGER* manager = Manager();
    EXPECT_EQ(TASK_MANAGER::CreateInstance(), manager);
    EXPECT_EQ(FindManager("TASK_MANAGER"), manager);
}

TEST(TaskManagerTest, DeclarationTextListsThePhasesInOrder)
{
    std::vector<std::string> names;
    std::string text = FRAME_PHASE_DECLARATION;
    size_t start = 0;
    for (;;)
    {
        const size_t at = text.find(" , ", start);
        names.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            break;
        start = at + 3;
    }
    ASSERT_EQ(names.size(), static_cast<size_t>(FP_COUNT));
    const std::pair<u32, const char*> checks[] = {
        {FP_LOAD_PLUGINS, "FP_LOAD_PLUGINS"},
        {FP_TIME, "FP_TIME"},
        {FP_DISPLAY, "FP_DISPLAY"},
        {FP_INPUT, "FP_INPUT"},
        {FP_GAMEOBJECTFACTORY, "FP_GAMEOBJECTFACTORY"},
        {FP_PRESENT, "FP_PRESENT"},
        {FP_TELEMETRY, "FP_TELEMETRY"},
    };
    for (const auto& [value, name] : checks)
        EXPECT_EQ(names[value], name);
    ENUM_NAMES& table = GetFramePhaseNames();
    EXPECT_EQ(table.GetCount(), static_cast<u32>(FP_COUNT));
    for (u32 p = 0; p < FP_COUNT; ++p)
        EXPECT_STREQ(table.GetName(static_cast<i32>(p)).GetData(), names[p].c_str());
    EXPECT_EQ(FP_TIME, 22u);
    EXPECT_EQ(FP_GAMEOBJECTFACTORY, 96u);
    EXPECT_EQ(FP_TELEMETRY, 143u);
    EXPECT_EQ(FP_COUNT, 144u);
}

TEST(TaskManagerTest, FrameRunsEveryPhaseInOrderAndCountsOneFrame)
{
    std::vector<u32> seen;
    std::vector<LAMBDA_TASK*> tasks;
    // Registered from the last phase to the first: run order must not follow registration.
    for (u32 p = FP_COUNT; p-- > 0;)
    {
        LAMBDA_TASK* task = new LAMBDA_TASK(p,
                                            [&seen](LAMBDA_TASK* t)
                                            {
                                                EXPECT_EQ(Manager()->GetCurrentPhase(), t->_phase);
                                                seen.push_back(t->_phase);
                                            });
        task->Register();
        tasks.push_back(task);
    }
    const u32 frames = Manager()->GetFrameCounter();
    Manager()->RunFrame();
    EXPECT_EQ(Manager()->GetFrameCounter(), frames + 1);
    EXPECT_EQ(Manager()->GetCurrentPhase(), 0u);
    ASSERT_EQ(seen.size(), static_cast<size_t>(FP_COUNT));
    for (u32 p = 0; p < FP_COUNT; ++p)
        EXPECT_EQ(seen[p], p);
    for (LAMBDA_TASK* task : tasks)
        delete task; // the destructor unregisters
    for (u32 p = 0; p < FP_COUNT; ++p)
        EXPECT_EQ(Manager()->GetSlot(p).GetTaskCount(), 0u);
}

TEST(TaskManagerTest, RunPhaseLeavesCounterAndCurrentPhase)
{
    int runs = 0;
    LAMBDA_TASK task(FP_INPUT, [&](LAMBDA_TASK*) { ++runs; });
    task.Register();
    const u32 frames = Manager()->GetFrameCounter();
    Manager()->RunPhase(FP_INPUT);
    Manager()->RunPhase(FP_COUNT); // out of range: nothing
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(Manager()->GetFrameCounter(), frames);
    EXPECT_EQ(Manager()->GetCurrentPhase(), 0u);
    task.Unregister();
}

TEST(TaskManagerTest, WalkSurvivesRemovalsDuringExecute)
{
    std::vector<int> order;
    LAMBDA_TASK* tasks[4];
    // Task 0 removes itself; task 1 removes task 2; tasks 2 and 3 just record.
    tasks[0] = new LAMBDA_TASK(FP_GAMEPLAY,
                               [&](LAMBDA_TASK* t)
                               {
                                   order.push_back(0);
                                   t->Unregister();
                               });
    tasks[1] = new LAMBDA_TASK(FP_GAMEPLAY,
                               [&](LAMBDA_TASK*)
                               {
                                   order.push_back(1);
                                   tasks[2]->Unregister();
                               });
    tasks[2] = new LAMBDA_TASK(FP_GAMEPLAY, [&](LAMBDA_TASK*) { order.push_back(2); });
    tasks[3] = new LAMBDA_TASK(FP_GAMEPLAY, [&](LAMBDA_TASK*) { order.push_back(3); });
    for (LAMBDA_TASK* t : tasks)
        t->Register();
    Manager()->RunPhase(FP_GAMEPLAY);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(Manager()->GetSlot(FP_GAMEPLAY).GetTaskCount(), 2u);
    for (LAMBDA_TASK* t : tasks)
        delete t;
    EXPECT_EQ(Manager()->GetSlot(FP_GAMEPLAY).GetTaskCount(), 0u);
    EXPECT_EQ(Manager()->GetSlot(FP_GAMEPLAY)._tasks.GetHead(), nullptr);
}

TEST(TaskManagerTest, TaskAddedDuringItsPhaseRunsUnlessAdderWasLast)
{
    struct CASE
    {
        bool adderIsLast;
        int newRunsInFirstPass;
    };
    for (const CASE c : {CASE{false, 1}, CASE{true, 0}})
    {
        LAMBDA_TASK added(FP_WORLD, nullptr);
        LAMBDA_TASK adder(FP_WORLD,
                          [&](LAMBDA_TASK*)
                          {
                              if (!added._registered)
                                  added.Register();
                          });
        LAMBDA_TASK other(FP_WORLD, nullptr);
        if (c.adderIsLast)
        {
            other.Register();
            adder.Register();
        }
        else
        {
            adder.Register();
            other.Register();
        }
        Manager()->RunPhase(FP_WORLD);
        EXPECT_EQ(added._runs, c.newRunsInFirstPass) << c.adderIsLast;
        Manager()->RunPhase(FP_WORLD);
        EXPECT_EQ(added._runs, c.newRunsInFirstPass + 1) << c.adderIsLast;
        adder.Unregister();
        other.Unregister();
        added.Unregister();
    }
}

TEST(TaskManagerTest, FinishedTaskIsDeletedInsteadOfRun)
{
    LAMBDA_TASK* finished = new LAMBDA_TASK(FP_SEQUENCE, nullptr);
    LAMBDA_TASK* after = new LAMBDA_TASK(FP_SEQUENCE, nullptr);
    finished->Register();
    after->Register();
    finished->_finished = 1;
    const int deleted = g_deletedTasks.load();
    Manager()->RunPhase(FP_SEQUENCE);
    EXPECT_EQ(g_deletedTasks.load(), deleted + 1);
    EXPECT_EQ(after->_runs, 1);
    EXPECT_EQ(Manager()->GetSlot(FP_SEQUENCE).GetTaskCount(), 1u);
    EXPECT_EQ(Manager()->GetSlot(FP_SEQUENCE)._tasks.GetHead(), after);
    EXPECT_EQ(after->_previous, nullptr);
    delete after;
}

TEST(TaskManagerTest, TaskMarkingItselfFinishedRunsOnceMore)
{
    // Marked during its run: still listed until the next visit, which deletes it unrun.
    int runs = 0;
    LAMBDA_TASK* task = new LAMBDA_TASK(FP_STORYBOARD,
                                        [&](LAMBDA_TASK* t)
                                        {
                                            ++runs;
                                            t->_finished = 1;
                                        });
    task->Register();
    const int deleted = g_deletedTasks.load();
    Manager()->RunPhase(FP_STORYBOARD);
    EXPECT_EQ(g_deletedTasks.load(), deleted);
    Manager()->RunPhase(FP_STORYBOARD);
    EXPECT_EQ(g_deletedTasks.load(), deleted + 1);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(Manager()->GetSlot(FP_STORYBOARD).GetTaskCount(), 0u);
}

TEST(TaskManagerTest, EntriesRunInOrderAndThosePostedDuringDrainRunInSameDrain)
{
    std::vector<int> order;
    const int deleted = g_deletedEntries.load();
    ASSERT_TRUE(
        Manager()->QueueForPhase(new LAMBDA_ENTRY(
                                     [&]
                                     {
                                         order.push_back(1);
                                         // Posted to the running phase from the frame thread.
                                         EXPECT_TRUE(Manager()->QueueForPhase(
                                             new LAMBDA_ENTRY([&] { order.push_back(3); }), FP_GUI, false));
                                     }),
                                 FP_GUI, true));
    ASSERT_TRUE(Manager()->QueueForPhase(new LAMBDA_ENTRY([&] { order.push_back(2); }), FP_GUI, false));
    Manager()->RunPhase(FP_GUI);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(g_deletedEntries.load(), deleted + 3);
    EXPECT_TRUE(Manager()->GetSlot(FP_GUI)._queue._queued.IsEmpty());
}

TEST(TaskManagerTest, KeptEntryIsNotDeletedAndMayBePostedAgain)
{
    int runs = 0;
    LAMBDA_ENTRY entry([&] { ++runs; }, true);
    ASSERT_TRUE(Manager()->QueueForPhase(&entry, FP_SCRIPTTEXT, true));
    // Already queued: refused, not queued twice.
    EXPECT_FALSE(Manager()->QueueForPhase(&entry, FP_SCRIPTTEXT, true));
    EXPECT_FALSE(Manager()->QueueForPhase(&entry, FP_GUI, true));
    EXPECT_EQ(Manager()->GetSlot(FP_SCRIPTTEXT)._queue._queued.GetCount(), 1u);
    Manager()->RunPhase(FP_SCRIPTTEXT);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(entry._owner, nullptr);
    ASSERT_TRUE(Manager()->QueueForPhase(&entry, FP_SCRIPTTEXT, true));
    Manager()->RunPhase(FP_SCRIPTTEXT);
    EXPECT_EQ(runs, 2);
}

TEST(TaskManagerTest, PhaseAfterCurrentWrapsAfterTheLastPhase)
{
    // Between frames the current phase reads 0: the next phase is 1.
    LAMBDA_ENTRY between(nullptr, true);
    ASSERT_TRUE(Manager()->QueueForPhase(&between, FP_COUNT, true));
    EXPECT_EQ(between._owner, &Manager()->GetSlot(1)._queue);
    Manager()->RunPhase(1);
    EXPECT_EQ(between._owner, nullptr);

    // While phase 143 runs: phase 0.
    LAMBDA_ENTRY wrapped(nullptr, true);
    bool posted = false;
    LAMBDA_TASK last(FP_TELEMETRY,
                     [&](LAMBDA_TASK*)
                     {
                         if (!posted)
                             posted = Manager()->QueueForPhase(&wrapped, 200, false);
                     });
    last.Register();
    Manager()->RunFrame();
    last.Unregister();
    EXPECT_TRUE(posted);
    EXPECT_EQ(wrapped._owner, &Manager()->GetSlot(0)._queue);
    Manager()->RunPhase(0);
    EXPECT_EQ(wrapped._owner, nullptr);
}

TEST(TaskManagerTest, PendingEntriesWaitForANonEmptyPhaseAndRunAFrameLater)
{
    int runs = 0;
    LAMBDA_ENTRY* entry = new LAMBDA_ENTRY([&] { ++runs; });
    ASSERT_TRUE(Manager()->PostToFactoryPhase(entry));
    // Posted again while pending, or to a queue: refused, so it can never run twice.
    EXPECT_FALSE(Manager()->PostToFactoryPhase(entry));
    EXPECT_FALSE(Manager()->QueueForPhase(entry, FP_GAMEOBJECTFACTORY, true));
    PHASE_SLOT& slot = Manager()->GetSlot(FP_GAMEOBJECTFACTORY);
    EXPECT_EQ(slot._queue._pending.GetCount(), 1u);
    EXPECT_TRUE(slot._queue._queued.IsEmpty());
    // Only pending entries: the phase is skipped and they stay pending.
    Manager()->RunFrame();
    Manager()->RunFrame();
    EXPECT_EQ(slot._queue._pending.GetCount(), 1u);
    EXPECT_EQ(runs, 0);

    LAMBDA_TASK task(FP_GAMEOBJECTFACTORY, nullptr);
    task.Register();
    Manager()->RunFrame(); // the drain moves it to the queue
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(slot._queue._pending.GetCount(), 0u);
    EXPECT_EQ(slot._queue._queued.GetCount(), 1u);
    Manager()->RunFrame();
    EXPECT_EQ(runs, 1);
    task.Unregister();
}

TEST(TaskManagerTest, CallbacksRunBeforeQueueAndTasks)
{
    std::vector<std::string> log;
    RECORDING_CALLBACK* callback = new RECORDING_CALLBACK("callback", &log, FP_NETWORK);
    callback->Register();
    LAMBDA_TASK task(FP_NETWORK, [&](LAMBDA_TASK*) { log.push_back("task"); });
    task.Register();
    ASSERT_TRUE(
        Manager()->QueueForPhase(new LAMBDA_ENTRY([&] { log.push_back("entry"); }), FP_NETWORK, true));
    Manager()->RunPhase(FP_NETWORK);
    EXPECT_EQ(log, (std::vector<std::string>{"callback", "entry", "task"}));
    task.Unregister();
    delete callback; // unregisters itself
    EXPECT_EQ(Manager()->GetPhaseCallbacks(FP_NETWORK).GetCount(), 0u);
}

TEST(TaskManagerTest, CallbackInsertKeepsDependenciesInOrder)
{
    std::vector<std::string> log;
    RECORDING_CALLBACK a("a", &log, FP_AI_CORE), b("b", &log, FP_AI_CORE), c("c", &log, FP_AI_CORE),
        d("d", &log, FP_AI_CORE);
    // c after b after a, inserted in the opposite order.
    EXPECT_EQ(b.AddPredecessor(&a), 1);
    EXPECT_EQ(c.AddPredecessor(&b), 1);
    c.Register();
    b.Register();
    d.Register();
    a.Register();
    EXPECT_EQ(ListOrder(FP_AI_CORE), (std::vector<std::string>{"a", "b", "c", "d"}));

    // Dependence by id.
    RECORDING_CALLBACK e("e", &log, FP_AI_CORE);
    d._id = 7;
    e._predecessorIds.PushBack(7);
    e.Register();
    EXPECT_EQ(ListOrder(FP_AI_CORE), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_TRUE(e.DependsOn(&d, false));
    EXPECT_TRUE(c.DependsOn(&a, true));
    EXPECT_FALSE(c.DependsOn(&a, false));

    // Refused: a already runs before c.
    EXPECT_EQ(a.AddPredecessor(&c), -1);
    EXPECT_EQ(a._predecessors.GetCount(), 0u);
    EXPECT_EQ(c.AddPredecessor(&b), 0);
    EXPECT_EQ(e.AddPredecessor(&d), 0);
    // Re-sorted when a registered entry gains a predecessor.
    EXPECT_EQ(a.AddPredecessor(&d), 1);
    EXPECT_EQ(ListOrder(FP_AI_CORE), (std::vector<std::string>{"d", "a", "b", "c", "e"}));
    Manager()->RunPhase(FP_AI_CORE);
    EXPECT_EQ(log, (std::vector<std::string>{"d", "a", "b", "c", "e"}));
    for (RECORDING_CALLBACK* r : {&a, &b, &c, &d, &e})
    {
        Manager()->GetPhaseCallbacks(FP_AI_CORE).Remove(r);
        r->_registered = 0;
    }
    EXPECT_EQ(Manager()->GetPhaseCallbacks(FP_AI_CORE).GetCount(), 0u);
}

TEST(TaskManagerTest, CallbackRemovingTheNextEntrySkipsIt)
{
    std::vector<std::string> log;
    RECORDING_CALLBACK a("a", &log, FP_AI_TIME), b("b", &log, FP_AI_TIME), c("c", &log, FP_AI_TIME);
    // Independent entries go in at the head.
    c.Register();
    b.Register();
    a.Register();
    EXPECT_EQ(ListOrder(FP_AI_TIME), (std::vector<std::string>{"a", "b", "c"}));
    a._onExecute = [&]
    {
        Manager()->GetPhaseCallbacks(FP_AI_TIME).Remove(&b);
        b._registered = 0;
    };
    Manager()->RunPhase(FP_AI_TIME);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
    for (RECORDING_CALLBACK* r : {&a, &c})
    {
        Manager()->GetPhaseCallbacks(FP_AI_TIME).Remove(r);
        r->_registered = 0;
    }
}

// Holds a phase on the frame thread until another thread has tried to reach it.
TEST(TaskManagerThreadTest, OtherThreadWaitsOrFailsWhileThePhaseRuns)
{
    std::atomic<bool> inPhase{false};
    std::atomic<bool> attempted{false};
    std::atomic<bool> leaving{false};
    bool postWithoutWait = true;
    bool leftBeforeAdd = false;
    bool leftBeforePost = false;
    int entryRuns = 0;
    LAMBDA_TASK added(FP_MOVIE_JOB, nullptr);
    LAMBDA_ENTRY entry([&] { ++entryRuns; }, true);

    LAMBDA_TASK holder(FP_MOVIE_JOB,
                       [&](LAMBDA_TASK*)
                       {
                           inPhase = true;
                           while (!attempted.load())
                               std::this_thread::yield();
                           leaving = true;
                       });
    holder.Register();
    std::thread other(
        [&]
        {
            while (!inPhase.load())
                std::this_thread::yield();
            postWithoutWait = Manager()->QueueForPhase(&entry, FP_MOVIE_JOB, false);
            attempted = true;
            Manager()->AddTask(&added);
            added._registered = 1;
            leftBeforeAdd = leaving.load();
            EXPECT_TRUE(Manager()->QueueForPhase(&entry, FP_MOVIE_JOB, true));
            leftBeforePost = leaving.load();
        });
    Manager()->RunPhase(FP_MOVIE_JOB);
    other.join();
    EXPECT_FALSE(postWithoutWait);
    EXPECT_TRUE(leftBeforeAdd);
    EXPECT_TRUE(leftBeforePost);
    EXPECT_EQ(entryRuns, 0);
    Manager()->RunPhase(FP_MOVIE_JOB);
    EXPECT_EQ(entryRuns, 1);
    EXPECT_EQ(added._runs, 1);
    holder.Unregister();
    added.Unregister();
}

TEST(TaskManagerThreadTest, StressCrossThreadAddRemovePost)
{
    constexpr int WORKERS = 3;
    constexpr int ROUNDS = 2000;
    static const u32 phases[] = {FP_INPUT, FP_GUI, FP_WORLD, FP_PRESENT, FP_TIME};
    std::atomic<int> entriesRun{0};
    std::atomic<int> entriesPosted{0};
    std::atomic<int> done{0};

    std::vector<std::thread> workers;
    for (int w = 0; w < WORKERS; ++w)
        workers.emplace_back(
            [&, w]
            {
                std::mt19937 random(static_cast<unsigned>(w + 1));
                std::vector<LAMBDA_TASK*> mine;
                for (int i = 0; i < ROUNDS; ++i)
                {
                    const u32 phase = phases[random() % 5];
                    switch (random() % 4)
                    {
                    case 0:
                    {
                        LAMBDA_TASK* task = new LAMBDA_TASK(phase, nullptr);
                        task->Register();
                        mine.push_back(task);
                        break;
                    }
                    case 1:
                        if (!mine.empty())
                        {
                            // Removed before destruction: the frame may be running it right now.
                            mine.back()->Unregister();
                            delete mine.back();
                            mine.pop_back();
                        }
                        break;
                    default:
                    {
                        LAMBDA_ENTRY* entry = new LAMBDA_ENTRY([&] { entriesRun.fetch_add(1); });
                        const bool wait = (random() & 1) != 0;
                        if (Manager()->QueueForPhase(entry, phase, wait))
                            entriesPosted.fetch_add(1);
                        else
                            delete entry;
                        break;
                    }
                    }
                }
                for (LAMBDA_TASK* task : mine)
                {
                    task->Unregister();
                    delete task;
                }
                done.fetch_add(1);
            });
    while (done.load() < WORKERS)
        Manager()->RunFrame();
    for (std::thread& t : workers)
        t.join();
    Manager()->RunFrame();
    EXPECT_EQ(entriesRun.load(), entriesPosted.load());
    for (u32 phase : phases)
    {
        EXPECT_EQ(Manager()->GetSlot(phase).GetTaskCount(), 0u);
        EXPECT_EQ(Manager()->GetSlot(phase)._tasks.GetHead(), nullptr);
        EXPECT_TRUE(Manager()->GetSlot(phase)._queue._queued.IsEmpty());
    }
}

TEST(TaskManagerTest, DestroyedManagerUnlinksTasksAndDropsEntries)
{
    // A private manager; its tasks are unlinked, never deleted, when it goes.
    TASK_MANAGER* manager = new TASK_MANAGER();
    LAMBDA_TASK task(FP_INPUT, nullptr);
    manager->AddTask(&task);
    const int deleted = g_deletedEntries.load();
    ASSERT_TRUE(manager->QueueForPhase(new LAMBDA_ENTRY(nullptr), FP_INPUT, true));
    ASSERT_TRUE(manager->PostToFactoryPhase(new LAMBDA_ENTRY(nullptr)));
    delete manager;
    EXPECT_EQ(g_deletedEntries.load(), deleted + 2);
    EXPECT_EQ(task._previous, nullptr);
    EXPECT_EQ(task._next, nullptr);
    EXPECT_EQ(TASK_MANAGER::Peek(), Manager());
}
} // namespace
} // namespace KMT
