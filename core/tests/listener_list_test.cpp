// Tests of LISTENER_LIST and LISTENER: both-sided membership, the switch to the bucket table,
// walk order, leaving during a notification, and the locked list under several threads.
#include "core/listener_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
// Logs which slot it received and may leave its list (or die) when notified.
class LOG_LISTENER : public LISTENER
{
public:
    explicit LOG_LISTENER(int id = 0, std::vector<int>* log = nullptr) : _id(id), _log(log) {}

    void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { Record(1); }
    void Notify2(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { Record(2); }
    void Notify3(LISTENER_ARG a1, LISTENER_ARG a2, LISTENER_ARG) override
    {
        _args[0] = a1;
        _args[1] = a2;
        Record(3);
    }
    void Notify4(LISTENER_ARG a1, LISTENER_ARG, LISTENER_ARG) override
    {
        _args[0] = a1;
        Record(4);
    }
    void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { Record(5); }

    int _id;
    std::vector<int>* _log;
    int _lastSlot = 0;
    int _calls = 0;
    LISTENER_ARG _args[2] = {};
    LISTENER_LIST* _leaveOnNotify = nullptr;
    bool _deleteOnNotify = false;

private:
    void Record(int slot)
    {
        _lastSlot = slot;
        ++_calls;
        if (_log)
            _log->push_back(_id);
        if (_leaveOnNotify)
            _leaveOnNotify->RemoveListener(this);
        if (_deleteOnNotify)
            delete this;
    }
};

std::vector<std::unique_ptr<LOG_LISTENER>> MakeListeners(int n, std::vector<int>* log)
{
    std::vector<std::unique_ptr<LOG_LISTENER>> listeners;
    for (int i = 0; i < n; ++i)
        listeners.push_back(std::make_unique<LOG_LISTENER>(i, log));
    return listeners;
}

TEST(ListenerListTest, AddingTwiceKeepsOneEntryAndOneRecord)
{
    LISTENER_LIST list;
    LOG_LISTENER a;
    list.AddListener(&a);
    list.AddListener(&a);
    EXPECT_EQ(list.GetListenerCount(), 1u);
    EXPECT_EQ(a.GetOwnerListCount(), 1u);
    EXPECT_EQ(a.GetFirstList(), &list);
}

TEST(ListenerListTest, SwitchesToTableOnTwentiethListener)
{
    struct CASE
    {
        int listeners;
        bool table;
    };
    for (const CASE c : {CASE{19, false}, CASE{20, true}, CASE{21, true}})
    {
        std::vector<int> log;
        auto listeners = MakeListeners(c.listeners, &log);
        LISTENER_LIST list;
        for (auto& l : listeners)
            list.AddListener(l.get());
        EXPECT_EQ(list.HasBucketTable(), c.table) << c.listeners;
        EXPECT_EQ(list.GetListenerCount(), static_cast<u32>(c.listeners));
        if (c.table)
        {
            EXPECT_EQ(list.GetArray().GetCount(), 0u);
            EXPECT_GT(list.GetArray().GetCapacity(), 0u);
            EXPECT_EQ(list.GetBucketTable()->_total, c.listeners);
            EXPECT_EQ(list.GetBucketTable()->_bucketCount, 64);
        }
        for (auto& l : listeners)
        {
            EXPECT_TRUE(list.Contains(l.get()));
            EXPECT_EQ(l->GetOwnerListCount(), 1u);
        }
        // Adding again changes nothing in either mode.
        list.AddListener(listeners[0].get());
        EXPECT_EQ(list.GetListenerCount(), static_cast<u32>(c.listeners));
        list.NotifyEach0();
        ASSERT_EQ(log.size(), static_cast<size_t>(c.listeners));
        for (auto& l : listeners)
            EXPECT_EQ(l->_calls, 1);
    }
}

TEST(ListenerListTest, TableStaysAfterEmptying)
{
    auto listeners = MakeListeners(20, nullptr);
    LISTENER_LIST list;
    for (auto& l : listeners)
        list.AddListener(l.get());
    list.RemoveAllListeners();
    EXPECT_TRUE(list.HasBucketTable());
    EXPECT_EQ(list.GetListenerCount(), 0u);
    for (auto& l : listeners)
        EXPECT_EQ(l->GetOwnerListCount(), 0u);
    list.NotifyEach0();
    list.AddListener(listeners[3].get());
    EXPECT_TRUE(list.HasBucketTable());
    EXPECT_EQ(list.GetListenerCount(), 1u);
    list.RemoveListener(listeners[3].get());
    EXPECT_EQ(list.GetListenerCount(), 0u);
    EXPECT_EQ(listeners[3]->GetOwnerListCount(), 0u);
}

TEST(ListenerListTest, AppendNeverSwitchesButNextAddDoes)
{
    auto listeners = MakeListeners(23, nullptr);
    LISTENER_LIST list;
    for (int i = 0; i < 22; ++i)
        list.AppendListener(listeners[i].get());
    EXPECT_FALSE(list.HasBucketTable());
    EXPECT_EQ(list.GetListenerCount(), 22u);
    list.AddListener(listeners[22].get());
    EXPECT_TRUE(list.HasBucketTable());
    EXPECT_EQ(list.GetListenerCount(), 23u);
}

TEST(ListenerListTest, ArrayModeNotifiesMostRecentFirst)
{
    std::vector<int> log;
    LOG_LISTENER a(1, &log), b(2, &log), c(3, &log);
    LISTENER_LIST list;
    list.AddListener(&a);
    list.AddListener(&b);
    list.AddListener(&c);
    list.NotifyEach0();
    EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));
    list.RemoveListener(&b);
    EXPECT_EQ(b.GetOwnerListCount(), 0u);
    log.clear();
    list.NotifyEach0();
    EXPECT_EQ(log, (std::vector<int>{3, 1}));
}

TEST(ListenerListTest, TableWalksHighBucketsFirst)
{
    // Listeners placed at chosen addresses inside one 64 KiB-aligned block.
    constexpr size_t BLOCK = 0x10000;
    void* raw = std::aligned_alloc(BLOCK, BLOCK);
    ASSERT_NE(raw, nullptr);
    char* base = static_cast<char*>(raw);
    std::vector<int> log;
    std::vector<LOG_LISTENER*> listeners;
    for (int k = 0; k < 18; ++k)
        listeners.push_back(new (base + (20 + k) * 0x100) LOG_LISTENER(20 + k, &log));
    LOG_LISTENER* at1000 = new (base + 0x1000) LOG_LISTENER(16, &log);
    LOG_LISTENER* at4100 = new (base + 0x4100) LOG_LISTENER(1, &log);
    EXPECT_EQ(LISTENER_BUCKET_TABLE::BucketOf(at1000), 16u);
    EXPECT_EQ(LISTENER_BUCKET_TABLE::BucketOf(at4100), 1u);
    {
        LISTENER_LIST list;
        list.AddListener(at4100);
        for (LOG_LISTENER* l : listeners)
            list.AddListener(l);
        list.AddListener(at1000);
        ASSERT_TRUE(list.HasBucketTable());
        list.NotifyEach0();
        std::vector<int> expected;
        for (int k = 37; k >= 20; --k)
            expected.push_back(k);
        expected.push_back(16);
        expected.push_back(1);
        EXPECT_EQ(log, expected);
    }
    // The list is gone: every listener forgot it.
    for (LOG_LISTENER* l : listeners)
        EXPECT_EQ(l->GetOwnerListCount(), 0u);
    for (LOG_LISTENER* l : listeners)
        l->~LOG_LISTENER();
    at1000->~LOG_LISTENER();
    at4100->~LOG_LISTENER();
    std::free(raw);
}

TEST(ListenerListTest, ListenerInThreeListsLeavesAllWhenDestroyed)
{
    LISTENER_LIST lists[3];
    LOG_LISTENER other;
    auto many = MakeListeners(25, nullptr);
    for (auto& l : many)
        lists[2].AddListener(l.get());
    {
        LOG_LISTENER gone;
        for (LISTENER_LIST& list : lists)
        {
            list.AddListener(&gone);
            list.AddListener(&other);
        }
        EXPECT_EQ(gone.GetOwnerListCount(), 3u);
        EXPECT_EQ(gone.GetFurtherLists().GetCount(), 2u);
    }
    EXPECT_EQ(lists[0].GetListenerCount(), 1u);
    EXPECT_EQ(lists[1].GetListenerCount(), 1u);
    EXPECT_EQ(lists[2].GetListenerCount(), 26u);
    EXPECT_EQ(other.GetOwnerListCount(), 3u);
    // Leaving the first list out of order keeps the records of the others in order.
    lists[0].RemoveListener(&other);
    EXPECT_EQ(other.GetFirstList(), nullptr);
    EXPECT_EQ(other.GetFurtherLists().GetCount(), 2u);
    lists[0].AddListener(&other);
    EXPECT_EQ(other.GetFirstList(), &lists[0]);
}

TEST(ListenerListTest, ArgumentsReachTheirSlots)
{
    LOG_LISTENER a;
    LISTENER_LIST list;
    list.AddListener(&a);
    int object = 0;
    list.NotifyEach2Int(&object, 77);
    EXPECT_EQ(a._lastSlot, 3);
    EXPECT_EQ(a._args[0], reinterpret_cast<LISTENER_ARG>(&object));
    EXPECT_EQ(a._args[1], 77u);
    list.NotifyEach1Bool(true);
    EXPECT_EQ(a._lastSlot, 4);
    EXPECT_EQ(a._args[0], 1u);
    list.NotifyEach1(5);
    EXPECT_EQ(a._args[0], 5u);
    list.NotifyEach2(8, 9);
    EXPECT_EQ(a._lastSlot, 3);
    EXPECT_EQ(a._args[1], 9u);
    list.NotifyEach0();
    EXPECT_EQ(a._lastSlot, 5);
}

// The value-change form carries floats bit for bit (NaN, -0); both forms visit the most recent
// listener first and the locked list takes its lock around them.
TEST(ListenerListTest, ValueChangeAndFlagFormsReachTheirSlots)
{
    struct SEEN
    {
        std::vector<int> order;
        LISTENER_ARG args[3] = {};
    };
    SEEN seen;
    auto record = [](void* owner, LISTENER_ARG a1, LISTENER_ARG a2, LISTENER_ARG a3)
    {
        SEEN* s = static_cast<SEEN*>(owner);
        s->args[0] = a1;
        s->args[1] = a2;
        s->args[2] = a3;
    };
    LOCKED_LISTENER_LIST list;
    CALLBACK_LISTENER first(&seen, record);
    std::vector<int> order;
    LOG_LISTENER second(2, &order);
    list.AddListener(&first);
    list.AddListener(&second);
    int sender = 0;
    list.NotifyEachValueChange(&sender, -0.0f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(second._lastSlot, 2);
    EXPECT_EQ(seen.args[0], reinterpret_cast<LISTENER_ARG>(&sender));
    EXPECT_TRUE(std::signbit(FloatFromListenerArg(seen.args[1])));
    EXPECT_EQ(FloatFromListenerArg(seen.args[1]), 0.0f);
    EXPECT_TRUE(std::isnan(FloatFromListenerArg(seen.args[2])));
    list.NotifyEachWithFlag(&sender, true);
    EXPECT_EQ(second._lastSlot, 3);
    EXPECT_EQ(seen.args[1], 1u);
    list.NotifyEach1(9);
    EXPECT_EQ(second._lastSlot, 4);
    EXPECT_EQ(seen.args[0], 9u);
    EXPECT_EQ(list.GetLock().GetOwner(), 0u);
}

TEST(ListenerListTest, CopyListsFromJoinsTheSameListsOnce)
{
    LISTENER_LIST first;
    LISTENER_LIST second;
    LOG_LISTENER source;
    LOG_LISTENER copy;
    first.AddListener(&source);
    second.AddListener(&source);
    second.AddListener(&copy);
    copy.CopyListsFrom(source);
    EXPECT_EQ(copy.GetOwnerListCount(), 2u);
    EXPECT_TRUE(first.Contains(&copy));
    EXPECT_EQ(second.GetListenerCount(), 2u);
    copy.LeaveAllLists();
    EXPECT_EQ(copy.GetOwnerListCount(), 0u);
    EXPECT_FALSE(first.Contains(&copy));
    EXPECT_TRUE(first.Contains(&source));
}

// Leaving (or dying) during a notification: every listener is called exactly once.
TEST(ListenerListTest, LeavingDuringNotification)
{
    struct CASE
    {
        int listeners;
        int leaver;
        bool die;
    };
    const CASE cases[] = {{3, 2, false},  {3, 0, false},   {3, 1, true},   {19, 10, false},
                          {30, 0, false}, {30, 29, false}, {30, 12, true}, {100, 50, false}};
    for (const CASE& c : cases)
    {
        std::vector<int> log;
        LISTENER_LIST list;
        std::vector<LOG_LISTENER*> listeners;
        for (int i = 0; i < c.listeners; ++i)
            listeners.push_back(new LOG_LISTENER(i, &log));
        // Every listener leaves in its notification in one pass, the chosen one also in others.
        for (LOG_LISTENER* l : listeners)
            list.AddListener(l);
        listeners[c.leaver]->_leaveOnNotify = c.die ? nullptr : &list;
        listeners[c.leaver]->_deleteOnNotify = c.die;
        list.NotifyEach0();
        EXPECT_EQ(log.size(), static_cast<size_t>(c.listeners)) << c.listeners << "/" << c.leaver;
        std::vector<int> seen(c.listeners, 0);
        for (int id : log)
            ++seen[id];
        for (int count : seen)
            EXPECT_EQ(count, 1);
        EXPECT_EQ(list.GetListenerCount(), static_cast<u32>(c.listeners - 1));
        if (c.die)
            listeners[c.leaver] = nullptr;
        else
        {
            EXPECT_EQ(listeners[c.leaver]->GetOwnerListCount(), 0u);
        }

        // Everyone leaves in one walk.
        log.clear();
        for (LOG_LISTENER* l : listeners)
        {
            if (l)
                l->_leaveOnNotify = &list;
        }
        list.NotifyEach0();
        EXPECT_EQ(log.size(), static_cast<size_t>(c.listeners - 1));
        EXPECT_EQ(list.GetListenerCount(), 0u);
        for (LOG_LISTENER* l : listeners)
            delete l;
    }
}

TEST(ListenerListTest, RemovingOthersDuringNotificationStaysInBounds)
{
    std::vector<int> log;
    LISTENER_LIST list;
    auto listeners = MakeListeners(5, &log);
    for (auto& l : listeners)
        list.AddListener(l.get());
    // The last-added listener, notified first, makes three others leave.
    class CLEARER : public LOG_LISTENER
    {
    public:
        using LOG_LISTENER::LOG_LISTENER;
        void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override
        {
            _log->push_back(_id);
            for (int i = 1; i < 4; ++i)
                _list->RemoveListener((*_others)[i].get());
        }
        LISTENER_LIST* _list = nullptr;
        std::vector<std::unique_ptr<LOG_LISTENER>>* _others = nullptr;
    };
    CLEARER clearer(99, &log);
    clearer._list = &list;
    clearer._others = &listeners;
    list.AddListener(&clearer);
    list.NotifyEach0();
    EXPECT_EQ(log, (std::vector<int>{99, 4, 0}));
}

TEST(ListenerListTest, CallbackListenerForwardsEverySlot)
{
    struct TARGET
    {
        u64 _pad;
        LISTENER_ARG _sum = 0;
        int _calls = 0;
    };
    const auto record = [](void* self, LISTENER_ARG a1, LISTENER_ARG a2, LISTENER_ARG a3)
    {
        TARGET* t = reinterpret_cast<TARGET*>(static_cast<char*>(self) - 8);
        t->_sum += a1 + a2 + a3;
        ++t->_calls;
    };
    TARGET target;
    // The owner moved by 8 bytes reaches the member behind the padding.
    CALLBACK_LISTENER listener(&target, record, 8);
    EXPECT_TRUE(listener.IsBound());
    LISTENER_LIST list;
    list.AddListener(&listener);
    list.NotifyEach2(1, 2);
    list.NotifyEach1(4);
    list.NotifyEach0();
    listener.Notify1(8, 0, 0);
    listener.Notify2(0, 16, 0);
    EXPECT_EQ(target._calls, 5);
    EXPECT_EQ(target._sum, 31u);

    // Without an offset the owner itself is passed, with the arguments in order.
    struct SEEN
    {
        void* _owner = nullptr;
        LISTENER_ARG _arguments[3] = {};
    };
    SEEN seen;
    CALLBACK_LISTENER plain;
    plain.Bind(&seen,
               [](void* owner, LISTENER_ARG a1, LISTENER_ARG a2, LISTENER_ARG a3)
               {
                   SEEN* s = static_cast<SEEN*>(owner);
                   s->_owner = owner;
                   s->_arguments[0] = a1;
                   s->_arguments[1] = a2;
                   s->_arguments[2] = a3;
               });
    LISTENER& base = plain;
    base.Notify3(5, 7, 9);
    EXPECT_EQ(seen._owner, &seen);
    EXPECT_EQ(seen._arguments[0], 5u);
    EXPECT_EQ(seen._arguments[1], 7u);
    EXPECT_EQ(seen._arguments[2], 9u);

    // Unbound (no owner or no function): nothing is called.
    CALLBACK_LISTENER unbound;
    EXPECT_FALSE(unbound.IsBound());
    unbound.Notify3(1, 2, 3);
    CALLBACK_LISTENER noOwner(nullptr, record);
    EXPECT_FALSE(noOwner.IsBound());
    noOwner.Notify1(1, 2, 3);
    EXPECT_EQ(target._calls, 5);
}

// Threads join and leave one locked list while others notify it.
TEST(ListenerListTest, LockedListStress)
{
    class COUNTING : public LOG_LISTENER
    {
    public:
        void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override
        {
            _hits.fetch_add(1, std::memory_order_relaxed);
        }
        std::atomic<int> _hits{0};
    };
    LOCKED_LISTENER_LIST list;
    constexpr int THREADS = 4;
    constexpr int PER_THREAD = 12;
    constexpr int ROUNDS = 300;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    std::atomic<int> notifications{0};
    for (int n = 0; n < 2; ++n)
    {
        threads.emplace_back(
            [&]
            {
                while (!stop.load())
                {
                    list.NotifyEach0();
                    notifications.fetch_add(1);
                }
            });
    }
    std::vector<std::thread> members;
    for (int t = 0; t < THREADS; ++t)
    {
        members.emplace_back(
            [&, t]
            {
                std::vector<std::unique_ptr<COUNTING>> own;
                for (int i = 0; i < PER_THREAD; ++i)
                    own.push_back(std::make_unique<COUNTING>());
                for (int round = 0; round < ROUNDS; ++round)
                {
                    for (auto& l : own)
                    {
                        if (round % 3 == 2)
                            list.AppendListener(l.get());
                        else
                            list.AddListener(l.get());
                    }
                    for (size_t i = 0; i < own.size(); ++i)
                    {
                        // Alternate orders so both remove paths run.
                        auto& l = own[(round + t) % 2 ? i : own.size() - 1 - i];
                        list.RemoveListener(l.get());
                        if (round % 3 == 2)
                            list.RemoveListener(l.get());
                    }
                }
                for (auto& l : own)
                    EXPECT_EQ(l->GetOwnerListCount(), 0u);
            });
    }
    for (std::thread& m : members)
        m.join();
    stop = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(list.GetListenerCount(), 0u);
    EXPECT_GT(notifications.load(), 0);
}
} // namespace
} // namespace KMT
