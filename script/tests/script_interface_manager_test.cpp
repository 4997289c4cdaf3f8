// Tests of SCRIPT_INTERFACE_MANAGER: buckets by id, moves and duplicates, removal, the dispatch
// between the before and after lists, and queued events whose interface left meanwhile.
#include "script/script_services.h"

#include "script/com_event_queue.h"
#include "script/script_interface.h"
#include "script/value_array.h"

#include "core/manager_registry.h"

#include <gtest/gtest.h>

#include <string>

namespace KMT
{
namespace
{
// Answers one function (id 7) by logging "<tag><first argument>".
class LOGGING_INTERFACE : public SCRIPT_INTERFACE
{
public:
    static constexpr i32 FUNCTION = 7;

    LOGGING_INTERFACE(std::string* log, char tag) : _log(log), _tag(tag)
    {
        _description._functions.PushBack({FUNCTION, Handle});
    }
    const SCRIPT_INTERFACE_DESCRIPTION* GetDescription() const override { return &_description; }

private:
    static bool Handle(SCRIPT_INTERFACE* self, VALUE_ARRAY& arguments, VALUE_ARRAY&)
    {
        auto* logging = static_cast<LOGGING_INTERFACE*>(self);
        logging->_log->push_back(logging->_tag);
        if (arguments.GetCount() > 0)
            logging->_log->append(std::to_string(static_cast<int>(arguments[0]._values[0])));
        return true;
    }

    std::string* _log;
    char _tag;
    SCRIPT_INTERFACE_DESCRIPTION _description;
};

// Logs "<tag>:<event id>" when told.
class CALL_LISTENER : public LISTENER
{
public:
    CALL_LISTENER(std::string* log, const char* tag) : _log(log), _tag(tag) {}
    void Notify1(LISTENER_ARG eventId, LISTENER_ARG arguments, LISTENER_ARG) override
    {
        _log->append(_tag + ":" + std::to_string(static_cast<u32>(eventId)) + " ");
        _arguments = reinterpret_cast<VALUE_ARRAY*>(arguments);
    }
    void Notify2(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify3(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify4(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}

    std::string* _log;
    std::string _tag;
    VALUE_ARRAY* _arguments = nullptr;
};

class ScriptInterfaceManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { SCRIPT_INTERFACE_MANAGER::Destroy(); }
    void TearDown() override { SCRIPT_INTERFACE_MANAGER::Destroy(); }

    static SCRIPT_INTERFACE_MANAGER* Manager() { return SCRIPT_INTERFACE_MANAGER::Get(); }
    static bool Register(SCRIPT_INTERFACE& target, u64 word0, u64 word1)
    {
        return SCRIPT_INTERFACE_MANAGER::Register(&target.GetRegistration(),
                                                  SCRIPT_INTERFACE_ID{word1, word0});
    }
    static SCRIPT_INTERFACE* Find(u64 word0, u64 word1)
    {
        return Manager() != nullptr ? Manager()->Find(SCRIPT_INTERFACE_ID{word1, word0}) : nullptr;
    }
};

TEST_F(ScriptInterfaceManagerTest, FirstRegistrationMakesTheManagerAndNamesIt)
{
    std::string log;
    LOGGING_INTERFACE a(&log, 'a');
    EXPECT_EQ(Manager(), nullptr);
    EXPECT_TRUE(Register(a, 1, 2));
    ASSERT_NE(Manager(), nullptr);
    EXPECT_EQ(FindManager("SCRIPT_INTERFACE_MANAGER"), Manager());
    EXPECT_EQ(Find(1, 2), &a);
    SCRIPT_INTERFACE_MANAGER::Destroy();
    // The registry no longer points at the freed manager; the record forgot its id.
    EXPECT_EQ(FindManager("SCRIPT_INTERFACE_MANAGER"), nullptr);
    EXPECT_FALSE(a.GetRegistration().IsRegistered());
}

TEST_F(ScriptInterfaceManagerTest, IdsSharingABucketAreToldApartByBothWords)
{
    struct CASE
    {
        u64 _word0, _word1;
        u32 _bucket;
    };
    const CASE cases[] = {
        {0x100, 0, 0}, {0, 0x100, 0}, {0x1FF, 0x100, 0xFF}, {0x12, 0x34, 0x26}, {~0ull, 0xFFull << 56, 0xFF},
    };
    std::string log;
    LOGGING_INTERFACE interfaces[5] = {{&log, 'a'}, {&log, 'b'}, {&log, 'c'}, {&log, 'd'}, {&log, 'e'}};
    for (u32 i = 0; i < 5; ++i)
    {
        EXPECT_EQ(SCRIPT_INTERFACE_MANAGER::BucketOf(SCRIPT_INTERFACE_ID{cases[i]._word1, cases[i]._word0}),
                  cases[i]._bucket);
        Register(interfaces[i], cases[i]._word0, cases[i]._word1);
    }
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(Find(cases[i]._word0, cases[i]._word1), &interfaces[i]) << i;
    EXPECT_EQ(Find(0x100, 0x100), nullptr);
    EXPECT_EQ(Manager()->GetCount(), 5u);
}

TEST_F(ScriptInterfaceManagerTest, RegisteringAgainMovesAndDuplicatesAnswerTheFirst)
{
    std::string log;
    LOGGING_INTERFACE a(&log, 'a'), b(&log, 'b'), c(&log, 'c');
    Register(a, 5, 0);
    Register(a, 6, 0);
    EXPECT_EQ(Find(5, 0), nullptr);
    EXPECT_EQ(Find(6, 0), &a);
    Register(b, 6, 0);
    Register(c, 0x106, 0); // same bucket
    EXPECT_EQ(Find(6, 0), &a);
    SCRIPT_INTERFACE_MANAGER::Unregister(&a.GetRegistration());
    EXPECT_EQ(Find(6, 0), &b);
    EXPECT_EQ(Find(0x106, 0), &c);
    EXPECT_FALSE(a.GetRegistration().IsRegistered());
    SCRIPT_INTERFACE_MANAGER::Unregister(&a.GetRegistration()); // nothing: not registered
    // {0, 0} means "not registered": nothing is stored.
    Register(a, 0, 0);
    EXPECT_EQ(Find(0, 0), nullptr);
    EXPECT_EQ(Manager()->GetCount(), 2u);
}

TEST_F(ScriptInterfaceManagerTest, DestroyedInterfacesLeaveTheirBucket)
{
    std::string log;
    LOGGING_INTERFACE kept(&log, 'k');
    Register(kept, 9, 1);
    {
        LOGGING_INTERFACE gone(&log, 'g');
        Register(gone, 9, 1 | 0x200);
    }
    EXPECT_EQ(Manager()->GetCount(), 1u);
    EXPECT_EQ(Find(9, 1), &kept);
    EXPECT_EQ(Find(9, 0x201), nullptr);
}

TEST_F(ScriptInterfaceManagerTest, DispatchTellsBeforeThenAfterAroundTheInterface)
{
    std::string log;
    LOGGING_INTERFACE a(&log, 'a');
    Register(a, 3, 4);
    CALL_LISTENER before1(&log, "b1"), before2(&log, "b2"), after(&log, "after");
    SCRIPT_INTERFACE_REGISTRATION& record = a.GetRegistration();
    record._beforeDispatch.AddListener(&before1);
    record._beforeDispatch.AddListener(&before2);
    record._afterDispatch.AddListener(&after);
    VALUE_ARRAY arguments;
    arguments.PushFloat(42.0f);
    const SCRIPT_INTERFACE_ID id{4, 3};
    EXPECT_EQ(SCRIPT_INTERFACE_MANAGER::Dispatch(id, LOGGING_INTERFACE::FUNCTION, arguments),
              SCRIPT_INTERFACE::DISPATCH_HANDLED);
    EXPECT_EQ(log, "b2:7 b1:7 a42after:7 ");
    EXPECT_EQ(after._arguments, &arguments);
    log.clear();
    EXPECT_EQ(SCRIPT_INTERFACE_MANAGER::Dispatch(id, 8, arguments), SCRIPT_INTERFACE::DISPATCH_UNKNOWN);
    EXPECT_EQ(log, "b2:8 b1:8 after:8 ");
    log.clear();
    // Nobody registered under the id: nobody is told.
    EXPECT_EQ(SCRIPT_INTERFACE_MANAGER::Dispatch(SCRIPT_INTERFACE_ID{4, 4}, 7, arguments),
              SCRIPT_INTERFACE::DISPATCH_UNKNOWN);
    EXPECT_EQ(log, "");
    record._beforeDispatch.RemoveAllListeners();
    record._afterDispatch.RemoveAllListeners();
}

TEST_F(ScriptInterfaceManagerTest, PostedEventsFindTheirInterfaceAgainOnDelivery)
{
    COM_EVENT_QUEUE* queue = COM_EVENT_QUEUE::Create();
    std::string log;
    LOGGING_INTERFACE a(&log, 'a');
    auto* b = new LOGGING_INTERFACE(&log, 'b');
    Register(a, 10, 20);
    Register(*b, 11, 20);
    VALUE_ARRAY arguments;
    arguments.PushFloat(1.0f);
    SCRIPT_INTERFACE_MANAGER::PostEvent(SCRIPT_INTERFACE_ID{20, 10}, LOGGING_INTERFACE::FUNCTION, 77, 88,
                                        arguments);
    arguments.Clear();
    arguments.PushFloat(2.0f);
    SCRIPT_INTERFACE_MANAGER::PostEvent(SCRIPT_INTERFACE_ID{20, 11}, LOGGING_INTERFACE::FUNCTION, 77, 88,
                                        arguments);
    ASSERT_EQ(queue->GetBucket(0).GetCount(), 2);
    const auto* first = static_cast<const INTERFACE_EVENT*>(queue->GetBucket(0).GetHead());
    EXPECT_EQ(first->_source[0], 77u);
    EXPECT_EQ(first->_source[1], 88u);
    delete b; // unregisters before the drain: its event is dropped
    arguments.Clear();
    queue->Drain();
    EXPECT_EQ(log, "a1");
    COM_EVENT_QUEUE::Destroy();
    // Without a queue nothing is posted.
    SCRIPT_INTERFACE_MANAGER::PostEvent(SCRIPT_INTERFACE_ID{20, 10}, 7, 0, 0, arguments);
}
} // namespace
} // namespace KMT
