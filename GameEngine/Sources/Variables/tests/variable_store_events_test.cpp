// Store events: the order listeners hear them in and what parents pass on.
#include "GameEngine/Sources/Variables/variable_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace KMT
{
namespace
{
struct HEARD
{
    int _listener;
    VARIABLE_STORE* _sender;
    u32 _code;
};

// One of several listeners writing into one shared log.
struct ORDER_LISTENER
{
    ORDER_LISTENER(int index, std::vector<HEARD>* log) : _index(index), _log(log), _listener(this, Hear) {}
    static void Hear(void* owner, LISTENER_ARG sender, LISTENER_ARG code, LISTENER_ARG)
    {
        ORDER_LISTENER* self = static_cast<ORDER_LISTENER*>(owner);
        self->_log->push_back(
            {self->_index, reinterpret_cast<VARIABLE_STORE*>(sender), static_cast<u32>(code)});
    }
    int _index;
    std::vector<HEARD>* _log;
    CALLBACK_LISTENER _listener;
};

TEST(VariableStoreEvents, ListenersHearTheLastAddedFirstAndParentsPassOnThreeAndFour)
{
    struct CASE
    {
        const char* _name;
        // Acts on (grandparent, parent, child); the listeners are on the grandparent.
        void (*_act)(VARIABLE_STORE& top, VARIABLE_STORE& middle, std::unique_ptr<VARIABLE_STORE>& child);
        // The codes heard, each by listeners 2, 1, 0 in that order; the sender is the top.
        std::vector<u32> _codes;
    };
    static i32 value = 0;
    const CASE cases[] = {
        {"a variable linked in the child",
         [](VARIABLE_STORE&, VARIABLE_STORE&, std::unique_ptr<VARIABLE_STORE>& child)
         { child->RegisterVariableNoText("X", VT_INT, &value); },
         {VARIABLE_STORE::EVENT_VARIABLES_CHANGED}},
        {"a sub-store added to the middle",
         [](VARIABLE_STORE&, VARIABLE_STORE& middle, std::unique_ptr<VARIABLE_STORE>&)
         {
             static VARIABLE_STORE other;
             middle.AddSubStore(&other);
             middle.RemoveSubStore(&other);
         },
         {VARIABLE_STORE::EVENT_SUB_STORES_CHANGED, VARIABLE_STORE::EVENT_SUB_STORES_CHANGED}},
        {"the child destroyed",
         [](VARIABLE_STORE&, VARIABLE_STORE&, std::unique_ptr<VARIABLE_STORE>& child) { child.reset(); },
         {VARIABLE_STORE::EVENT_SUB_STORES_CHANGED}},
        {"alias codes of the child are not passed on",
         [](VARIABLE_STORE&, VARIABLE_STORE&, std::unique_ptr<VARIABLE_STORE>& child)
         {
             child->Notify(VARIABLE_STORE::EVENT_ALIAS_BOUND);
             child->Notify(VARIABLE_STORE::EVENT_ALIAS_RELEASED);
         },
         {}},
        {"the top's own codes",
         [](VARIABLE_STORE& top, VARIABLE_STORE&, std::unique_ptr<VARIABLE_STORE>&)
         { top.Notify(VARIABLE_STORE::EVENT_ALIAS_BOUND); },
         {VARIABLE_STORE::EVENT_ALIAS_BOUND}},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c._name);
        std::vector<HEARD> log;
        ORDER_LISTENER first(0, &log), second(1, &log), third(2, &log);
        VARIABLE_STORE top, middle;
        std::unique_ptr<VARIABLE_STORE> child(new VARIABLE_STORE());
        top.AddSubStore(&middle);
        middle.AddSubStore(child.get());
        top.AddListener(&first._listener);
        top.AddListener(&second._listener);
        top.AddListener(&third._listener);
        c._act(top, middle, child);
        ASSERT_EQ(log.size(), c._codes.size() * 3);
        for (size_t i = 0; i < log.size(); ++i)
        {
            EXPECT_EQ(log[i]._listener, 2 - static_cast<int>(i % 3));
            EXPECT_EQ(log[i]._sender, &top);
            EXPECT_EQ(log[i]._code, c._codes[i / 3]);
        }
        top.RemoveListener(&first._listener);
        top.RemoveListener(&second._listener);
        top.RemoveListener(&third._listener);
    }
}

TEST(VariableStoreEvents, DestructionIsHeardFirstByTheLastAdded)
{
    std::vector<HEARD> log;
    ORDER_LISTENER first(0, &log), second(1, &log);
    {
        VARIABLE_STORE store;
        store.AddListener(&first._listener);
        store.AddListener(&second._listener);
    }
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0]._listener, 1);
    EXPECT_EQ(log[0]._code, VARIABLE_STORE::EVENT_DESTROYED);
    EXPECT_EQ(log[1]._listener, 0);
    EXPECT_EQ(log[1]._code, VARIABLE_STORE::EVENT_DESTROYED);
}
} // namespace
} // namespace KMT
