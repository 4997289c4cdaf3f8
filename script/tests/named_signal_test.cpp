// Tests of named signals: creation and release, listener order and duplicates, collisions,
// changes made from inside OnSignal, and connect/emit/release racing on several threads.
#include "script/named_signal.h"

#include "core/hash.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
// Says who it is in a shared log; may run an action of the test's choosing once.
class LOGGING_LISTENER : public SIGNAL_LISTENER
{
public:
    LOGGING_LISTENER(std::string* log, char tag) : _log(log), _tag(tag) {}
    void OnSignal(u32 hash, void* argument, void* sender) override
    {
        _hash = hash;
        _argument = argument;
        _sender = sender;
        if (_log != nullptr)
            _log->push_back(_tag);
        if (_action)
        {
            auto action = _action;
            _action = nullptr;
            action();
        }
    }

    std::string* _log;
    char _tag;
    u32 _hash = 0;
    void* _argument = nullptr;
    void* _sender = nullptr;
    std::function<void()> _action;
};

// Two different names of equal CRC-32 (a known pair).
const char* const COLLIDING_A = "plumless";
const char* const COLLIDING_B = "buckeroo";

TEST(NamedSignalTest, FindCreatesWithOneUseAndReleaseRemovesIt)
{
    NAMED_SIGNAL_TABLE table;
    NAMED_SIGNAL* node = table.Find("door.open");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetUseCount(), 1u);
    EXPECT_EQ(node->GetHash(), StringCrc32("door.open"));
    EXPECT_EQ(table.GetCount(), 1u);
    EXPECT_EQ(table.Find("door.open"), node);
    EXPECT_EQ(node->GetUseCount(), 2u);
    table.ReleaseNode(node);
    EXPECT_EQ(table.GetCount(), 1u);
    table.ReleaseNode(node);
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_EQ(table.FindByHash(StringCrc32("door.open")), nullptr);
}

TEST(NamedSignalTest, EmitCallsListenersInConnectionOrderWithTheHash)
{
    std::string log;
    LOGGING_LISTENER a(&log, 'a'), b(&log, 'b'), c(&log, 'c');
    NAMED_SIGNAL_TABLE table;
    const u32 hash = table.Connect("zone.enter", &a);
    EXPECT_EQ(hash, StringCrc32("zone.enter"));
    table.Connect("zone.enter", &b);
    table.Connect("zone.enter", &c);
    table.Connect("zone.enter", &a); // already there: stays once
    NAMED_SIGNAL* node = table.Find("zone.enter");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetListenerCount(), 3u);
    int argument = 5, sender = 6;
    node->Emit(&argument, &sender);
    table.ReleaseNode(node);
    EXPECT_EQ(log, "abc");
    for (const LOGGING_LISTENER* listener : {&a, &b, &c})
    {
        EXPECT_EQ(listener->_hash, hash);
        EXPECT_EQ(listener->_argument, &argument);
        EXPECT_EQ(listener->_sender, &sender);
    }
    EXPECT_EQ(table.GetCount(), 1u); // still heard
}

TEST(NamedSignalTest, DisconnectOfTheLastListenerDeletesUnlessHeld)
{
    LOGGING_LISTENER a(nullptr, 'a');
    NAMED_SIGNAL_TABLE table;
    table.Connect("cam.cut", &a);
    NAMED_SIGNAL* held = table.Find("cam.cut");
    table.Disconnect("cam.cut", &a);
    EXPECT_EQ(table.GetCount(), 1u);
    EXPECT_EQ(held->GetListenerCount(), 0u);
    table.ReleaseNode(held);
    EXPECT_EQ(table.GetCount(), 0u);
    table.Connect("cam.cut", &a);
    table.Disconnect("cam.cut", &a);
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_EQ(a._previous, nullptr);
    EXPECT_EQ(a._next, nullptr);
}

TEST(NamedSignalTest, NeverConnectedNamesChangeNothing)
{
    LOGGING_LISTENER a(nullptr, 'a'), b(nullptr, 'b');
    NAMED_SIGNAL_TABLE table;
    table.Disconnect("nobody", &a);
    EXPECT_EQ(table.GetCount(), 0u);
    table.Connect("one", &a);
    table.Disconnect("one", &b); // b was never connected
    NAMED_SIGNAL* node = table.FindByHash(StringCrc32("one"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetListenerCount(), 1u);
    EXPECT_EQ(node->GetUseCount(), 0u);
    table.Disconnect("one", &a);
}

TEST(NamedSignalTest, ASecondNameOfTheSameHashReachesNobody)
{
    ASSERT_EQ(StringCrc32(COLLIDING_A), StringCrc32(COLLIDING_B));
    std::string log;
    LOGGING_LISTENER a(&log, 'a'), b(&log, 'b');
    NAMED_SIGNAL_TABLE table;
    table.Connect(COLLIDING_A, &a);
    EXPECT_EQ(table.Connect(COLLIDING_B, &b), StringCrc32(COLLIDING_B));
    EXPECT_EQ(table.Find(COLLIDING_B), nullptr);
    EXPECT_EQ(b._previous, nullptr);
    NAMED_SIGNAL* node = table.FindByHash(StringCrc32(COLLIDING_A));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetListenerCount(), 1u);
    // Empty names match whatever name holds the hash, both ways.
    EXPECT_EQ(table.FindOrCreate("", StringCrc32(COLLIDING_A)), node);
    NAMED_SIGNAL* unnamed = table.FindOrCreate("", 1234);
    EXPECT_EQ(table.FindOrCreate("anything", 1234), unnamed);
    table.ReleaseNode(unnamed);
    table.Disconnect(COLLIDING_A, &a);
    EXPECT_EQ(table.GetCount(), 0u);
}

TEST(NamedSignalTest, ListenersMayChangeTheSignalFromInsideOnSignal)
{
    struct CASE
    {
        const char* _name;
        char _actor;  // whose call runs the action
        char _target; // who is removed ('-': a new listener is connected, '!': a nested emit)
        const char* _log;
    };
    const CASE cases[] = {
        {"removes itself", 'b', 'b', "abc"},
        {"removes its successor", 'a', 'b', "ac"},
        {"removes an earlier one", 'b', 'a', "abc"},
        {"connects a new one before the walk's end", 'b', '-', "abcd"},
        {"connects a new one from the last", 'c', '-', "abc"},
        {"emits again", 'a', '!', "aabcbc"},
    };
    for (const CASE& test : cases)
    {
        SCOPED_TRACE(test._name);
        std::string log;
        LOGGING_LISTENER a(&log, 'a'), b(&log, 'b'), c(&log, 'c'), d(&log, 'd');
        LOGGING_LISTENER* byTag[] = {&a, &b, &c};
        NAMED_SIGNAL_TABLE table;
        for (LOGGING_LISTENER* listener : byTag)
            table.Connect("msg", listener);
        NAMED_SIGNAL* node = table.Find("msg");
        LOGGING_LISTENER* actor = byTag[test._actor - 'a'];
        if (test._target == '-')
            actor->_action = [&] { table.Connect("msg", &d); };
        else if (test._target == '!')
            actor->_action = [&] { node->Emit(nullptr, nullptr); };
        else
            actor->_action = [&, target = byTag[test._target - 'a']] { table.Disconnect("msg", target); };
        node->Emit(nullptr, nullptr);
        EXPECT_EQ(log, test._log);
        table.ReleaseNode(node);
        for (LOGGING_LISTENER* listener : {&a, &b, &c, &d})
            table.Disconnect("msg", listener);
        EXPECT_EQ(table.GetCount(), 0u);
    }
}

TEST(NamedSignalTest, DestroyingTheTableDeletesOrForgetsItsNodes)
{
    LOGGING_LISTENER a(nullptr, 'a');
    {
        NAMED_SIGNAL_TABLE table;
        table.Connect("left", &a);
    }
    // The node's end unlinked the listener.
    EXPECT_EQ(a._previous, nullptr);
    EXPECT_EQ(a._next, nullptr);
    NAMED_SIGNAL* kept = nullptr;
    {
        NAMED_SIGNAL_TABLE table;
        table.SetNotOwning(true);
        kept = table.Find("kept");
    }
    ASSERT_NE(kept, nullptr);
    EXPECT_STREQ(kept->GetName().GetData(), "kept");
    delete kept;
}

// Counts its calls; the count is read after the threads are joined.
class SIGNAL_COUNTING_LISTENER : public SIGNAL_LISTENER
{
public:
    void OnSignal(u32, void*, void*) override { _calls.fetch_add(1, std::memory_order_relaxed); }
    std::atomic<u32> _calls{0};
};

// Senders find, emit and release while subscribers connect and disconnect the same few names:
// no node may be deleted while found or heard, and the table ends empty.
TEST(NamedSignalTest, ConnectEmitAndReleaseRaceOnSeveralThreads)
{
    constexpr int SENDERS = 3;
    constexpr int SUBSCRIBERS = 3;
    constexpr int ROUNDS = 3000;
    const char* const names[] = {"race.a", "race.b", "race.c"};
    SIGNAL_COUNTING_LISTENER listeners[SUBSCRIBERS][3];
    NAMED_SIGNAL_TABLE table;
    std::atomic<u32> emitted{0};
    std::vector<std::thread> threads;
    for (int s = 0; s < SENDERS; ++s)
        threads.emplace_back(
            [&, s]
            {
                for (int round = 0; round < ROUNDS; ++round)
                {
                    const char* name = names[(round + s) % 3];
                    if (NAMED_SIGNAL* node = table.Find(name))
                    {
                        node->Emit(nullptr, nullptr);
                        emitted.fetch_add(1, std::memory_order_relaxed);
                        table.ReleaseNode(node);
                    }
                }
            });
    for (int t = 0; t < SUBSCRIBERS; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < ROUNDS; ++round)
                {
                    const int which = (round + t) % 3;
                    table.Connect(names[which], &listeners[t][which]);
                    if (round % 2 == 0)
                        table.Disconnect(names[which], &listeners[t][which]);
                    else
                        table.Disconnect(names[(which + 1) % 3], &listeners[t][(which + 1) % 3]);
                }
                for (int which = 0; which < 3; ++which)
                    table.Disconnect(names[which], &listeners[t][which]);
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(emitted.load(), static_cast<u32>(SENDERS * ROUNDS));
    EXPECT_EQ(table.GetCount(), 0u);
}
} // namespace
} // namespace KMT
