// The request thread, its completion pass, cancellation, the exit join and the network poll.
#include "script/request_manager.h"

#include "script/script_hooks.h"

#include "core/manager_registry.h"
#include "kernel/frame_phases.h"
#include "kernel/task_manager.h"
#include "platform/threads/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
// What the requests of one test did, in the order it happened.
struct REQUEST_LOG
{
    std::atomic<i32> _executed{0};
    std::atomic<i32> _finished{0};
    std::atomic<i32> _deleted{0};
    std::vector<i32> _executionOrder; // request thread only
};

class LOGGING_REQUEST : public REQUEST
{
public:
    LOGGING_REQUEST(REQUEST_LOG& log, i32 id, bool succeeds = true) : _log(log), _id(id), _succeeds(succeeds)
    {
    }
    ~LOGGING_REQUEST() override { _log._deleted.fetch_add(1); }

    bool Execute() override
    {
        while (_gate != nullptr && _gate->load() == 0)
            std::this_thread::yield();
        _log._executionOrder.push_back(_id);
        _log._executed.fetch_add(1);
        return _succeeds;
    }
    void OnFinished() override { _log._finished.fetch_add(1); }

    // When set, Execute waits until it turns non-zero: holds the thread in a known place.
    std::atomic<i32>* _gate = nullptr;

private:
    REQUEST_LOG& _log;
    i32 _id;
    bool _succeeds;
};

// Remembers the state of the request it was told about.
class REQUEST_STATE_LISTENER : public CALLBACK_LISTENER
{
public:
    REQUEST_STATE_LISTENER() : CALLBACK_LISTENER(this, &REQUEST_STATE_LISTENER::OnTold) {}

    std::atomic<i32> _told{0};
    std::atomic<i32> _state{-1};

private:
    static void OnTold(void* owner, LISTENER_ARG request, LISTENER_ARG, LISTENER_ARG)
    {
        auto* self = static_cast<REQUEST_STATE_LISTENER*>(owner);
        self->_state.store(reinterpret_cast<REQUEST*>(request)->GetState());
        self->_told.fetch_add(1);
    }
};

// Runs completion phases until the condition holds (bounded: a lost request fails the test).
template <typename CONDITION> bool CompleteRequestsUntil(CONDITION condition)
{
    for (u32 attempt = 0; attempt < 2000000; ++attempt)
    {
        TASK_MANAGER::Get()->RunPhase(FP_PREEVENTMANAGER);
        if (condition())
            return true;
        std::this_thread::yield();
    }
    return false;
}

class REQUEST_MANAGER_TEST : public ::testing::Test
{
protected:
    void SetUp() override { _manager = REQUEST_MANAGER::Create(); }
    void TearDown() override { REQUEST_MANAGER::Destroy(); }

    REQUEST_MANAGER* _manager = nullptr;
    REQUEST_LOG _log;
};

TEST_F(REQUEST_MANAGER_TEST, CreatedOnceRegisteredAndThreadStarted)
{
    EXPECT_EQ(REQUEST_MANAGER::Create(), _manager);
    EXPECT_EQ(FindManager("REQUEST_MANAGER"), _manager);
    EXPECT_TRUE(_manager->IsThreadRunning());
}

TEST_F(REQUEST_MANAGER_TEST, RequestsSubmittedDuringAPassRunInOrderAndCompleteInThePhase)
{
    std::atomic<i32> gate{0};
    auto* first = new LOGGING_REQUEST(_log, 0);
    first->_gate = &gate;
    _manager->Submit(first);
    // The thread holds the first request while the others queue up behind it.
    std::vector<REQUEST_STATE_LISTENER> listeners(5);
    for (i32 id = 1; id <= 4; ++id)
    {
        auto* request = new LOGGING_REQUEST(_log, id, id != 3);
        request->GetListeners().AddListener(&listeners[id]);
        _manager->Submit(request);
    }
    gate.store(1);
    ASSERT_TRUE(CompleteRequestsUntil([&] { return _log._deleted.load() == 5; }));
    EXPECT_EQ(_log._executionOrder, (std::vector<i32>{0, 1, 2, 3, 4}));
    EXPECT_EQ(_log._finished.load(), 5);
    for (i32 id = 1; id <= 4; ++id)
    {
        EXPECT_EQ(listeners[id]._told.load(), 1) << id;
        EXPECT_EQ(listeners[id]._state.load(), id == 3 ? RS_FAILED : RS_SUCCEEDED) << id;
        EXPECT_EQ(listeners[id].GetOwnerListCount(), 0u) << id;
    }
}

TEST_F(REQUEST_MANAGER_TEST, CancelledBeforeItRanIsDeletedWithoutCompletion)
{
    std::atomic<i32> gate{0};
    auto* blocker = new LOGGING_REQUEST(_log, 0);
    blocker->_gate = &gate;
    _manager->Submit(blocker);
    REQUEST_STATE_LISTENER listener;
    auto* cancelled = new LOGGING_REQUEST(_log, 1);
    cancelled->GetListeners().AddListener(&listener);
    _manager->Submit(cancelled);
    EXPECT_TRUE(_manager->Cancel(cancelled, &listener));
    EXPECT_EQ(listener.GetOwnerListCount(), 0u);
    gate.store(1);
    ASSERT_TRUE(CompleteRequestsUntil([&] { return _log._deleted.load() == 2; }));
    EXPECT_EQ(_log._executionOrder, (std::vector<i32>{0}));
    EXPECT_EQ(_log._finished.load(), 1);
    EXPECT_EQ(listener._told.load(), 0);
}

TEST_F(REQUEST_MANAGER_TEST, CancelledWhileRunningEndsInItsOwnStateWithoutTheListener)
{
    std::atomic<i32> gate{0};
    REQUEST_STATE_LISTENER listener;
    auto* running = new LOGGING_REQUEST(_log, 0);
    running->_gate = &gate;
    running->GetListeners().AddListener(&listener);
    _manager->Submit(running);
    while (running->GetState() != RS_RUNNING)
        std::this_thread::yield();
    EXPECT_TRUE(_manager->Cancel(running, &listener));
    gate.store(1);
    ASSERT_TRUE(CompleteRequestsUntil([&] { return _log._deleted.load() == 1; }));
    // The thread's final state overwrote the cancellation, so the completion ran.
    EXPECT_EQ(_log._finished.load(), 1);
    EXPECT_EQ(listener._told.load(), 0);
}

TEST_F(REQUEST_MANAGER_TEST, CancelAfterCompletionTouchesNothing)
{
    REQUEST_STATE_LISTENER listener;
    auto* request = new LOGGING_REQUEST(_log, 0);
    request->GetListeners().AddListener(&listener);
    _manager->Submit(request);
    ASSERT_TRUE(CompleteRequestsUntil([&] { return _log._deleted.load() == 1; }));
    EXPECT_FALSE(_manager->Cancel(request, &listener));
}

TEST_F(REQUEST_MANAGER_TEST, ExitRunsWhatWasSubmittedJoinsTheThreadAndCompletes)
{
    std::atomic<i32> gate{0};
    auto* blocker = new LOGGING_REQUEST(_log, 0);
    blocker->_gate = &gate;
    _manager->Submit(blocker);
    REQUEST_STATE_LISTENER listener;
    auto* queued = new LOGGING_REQUEST(_log, 1);
    queued->GetListeners().AddListener(&listener);
    _manager->Submit(queued);
    std::thread opener(
        [&]
        {
            while (blocker->GetState() != RS_RUNNING)
                std::this_thread::yield();
            gate.store(1);
        });
    REQUEST_MANAGER::Destroy();
    opener.join();
    EXPECT_EQ(REQUEST_MANAGER::Get(), nullptr);
    EXPECT_EQ(FindManager("REQUEST_MANAGER"), nullptr);
    EXPECT_EQ(_log._executed.load(), 2);
    EXPECT_EQ(_log._deleted.load(), 2);
    EXPECT_EQ(listener._state.load(), RS_SUCCEEDED);
}

// Requesters on several threads submit and cancel while the request thread runs and this
// thread completes: every request is deleted once, and no cancelled listener is told.
TEST_F(REQUEST_MANAGER_TEST, StressSubmitCancelAndCompleteFromSeveralThreads)
{
    constexpr i32 THREADS = 4;
    constexpr i32 PER_THREAD = 400;
    struct SLOT
    {
        REQUEST_STATE_LISTENER _listener;
        LOGGING_REQUEST* _request = nullptr;
        bool _cancelled = false;
    };
    std::vector<std::unique_ptr<SLOT[]>> slots;
    for (i32 t = 0; t < THREADS; ++t)
        slots.emplace_back(new SLOT[PER_THREAD]);
    REQUEST_LOG logs[THREADS];
    std::atomic<i32> requestersDone{0};
    std::vector<std::thread> requesters;
    for (i32 t = 0; t < THREADS; ++t)
    {
        requesters.emplace_back(
            [&, t]
            {
                std::minstd_rand random(static_cast<u32>(t + 1));
                SLOT* mine = slots[t].get();
                for (i32 i = 0; i < PER_THREAD; ++i)
                {
                    // The request thread keeps its own log: the requesters only count deletions.
                    mine[i]._request = new LOGGING_REQUEST(logs[t], i);
                    mine[i]._request->GetListeners().AddListener(&mine[i]._listener);
                    _manager->Submit(mine[i]._request);
                    const i32 back = static_cast<i32>(random() % 8);
                    if (random() % 3 == 0 && back <= i)
                        mine[i - back]._cancelled |=
                            _manager->Cancel(mine[i - back]._request, &mine[i - back]._listener);
                }
                requestersDone.fetch_add(1);
            });
    }
    const auto deletedAll = [&]
    {
        i32 deleted = 0;
        for (const REQUEST_LOG& log : logs)
            deleted += log._deleted.load();
        return deleted;
    };
    ASSERT_TRUE(CompleteRequestsUntil(
        [&] { return requestersDone.load() == THREADS && deletedAll() == THREADS * PER_THREAD; }));
    for (std::thread& requester : requesters)
        requester.join();
    for (i32 t = 0; t < THREADS; ++t)
    {
        for (i32 i = 0; i < PER_THREAD; ++i)
        {
            const SLOT& slot = slots[t][i];
            EXPECT_LE(slot._listener._told.load(), 1);
            if (slot._cancelled)
                EXPECT_EQ(slot._listener._told.load(), 0);
            else
                EXPECT_EQ(slot._listener._told.load(), 1);
        }
    }
}

class NETWORK_MANAGER_TEST : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _saved = GetScriptHooks();
        s_loggedIn = false;
        SCRIPT_HOOKS hooks = _saved;
        hooks._isOnlineClientLoggedIn = [] { return s_loggedIn; };
        SetScriptHooks(hooks);
        _manager = NETWORK_MANAGER::Create();
    }
    void TearDown() override
    {
        NETWORK_MANAGER::Destroy();
        SetScriptHooks(_saved);
    }

    static inline bool s_loggedIn = false;
    SCRIPT_HOOKS _saved;
    NETWORK_MANAGER* _manager = nullptr;
};

class NETWORK_FLAG_LISTENER : public CALLBACK_LISTENER
{
public:
    NETWORK_FLAG_LISTENER()
        : CALLBACK_LISTENER(this,
                            [](void* owner, LISTENER_ARG flag, LISTENER_ARG, LISTENER_ARG)
                            {
                                auto* self = static_cast<NETWORK_FLAG_LISTENER*>(owner);
                                ++self->_told;
                                self->_flag = flag;
                            })
    {
    }
    i32 _told = 0;
    LISTENER_ARG _flag = 0;
};

TEST_F(NETWORK_MANAGER_TEST, ListenersAreToldOnceOnTheFirstLoggedInPoll)
{
    EXPECT_EQ(NETWORK_MANAGER::Create(), _manager);
    EXPECT_EQ(FindManager("NETWORK_MANAGER"), _manager);
    NETWORK_FLAG_LISTENER early;
    _manager->AddListener(&early);
    TASK_MANAGER::Get()->RunPhase(FP_SERVICE_MANAGER);
    EXPECT_EQ(_manager->GetConnectionState(), NETWORK_MANAGER::STATE_UNKNOWN);
    EXPECT_EQ(early._told, 0);
    s_loggedIn = true;
    TASK_MANAGER::Get()->RunPhase(FP_SERVICE_MANAGER);
    EXPECT_EQ(_manager->GetConnectionState(), NETWORK_MANAGER::STATE_LOGGED_IN);
    EXPECT_EQ(early._told, 1);
    EXPECT_EQ(early._flag, 1u);
    // A late listener reads the state instead; nothing sets it back.
    NETWORK_FLAG_LISTENER late;
    _manager->AddListener(&late);
    s_loggedIn = false;
    TASK_MANAGER::Get()->RunPhase(FP_SERVICE_MANAGER);
    EXPECT_EQ(early._told, 1);
    EXPECT_EQ(late._told, 0);
    EXPECT_EQ(_manager->GetConnectionState(), NETWORK_MANAGER::STATE_LOGGED_IN);
}

TEST_F(NETWORK_MANAGER_TEST, WithoutAnOnlineLayerTheStateStaysUnknown)
{
    SCRIPT_HOOKS hooks = GetScriptHooks();
    hooks._isOnlineClientLoggedIn = nullptr;
    SetScriptHooks(hooks);
    _manager->Poll();
    EXPECT_EQ(_manager->GetConnectionState(), NETWORK_MANAGER::STATE_UNKNOWN);
}
} // namespace
} // namespace KMT
