// Components and the object life cycle: step order by priority, target marking, abstract
// objects, deleted components, the time budget, component lookups, events and the data
// dependencies a worker waits for.
#include "game_objects/game_component_ref.h"
#include "game_objects/tests/game_component_support.h"

#include "script/com_event_queue.h"
#include "script/script_services.h"
#include "script/value_array.h"

#include "testing/object_model_scope.h"

#include "object_model/class_ids.h"
#include "object_model/com_instance.h"

#include <atomic>
#include <thread>

using namespace KMT;
using namespace KMT::TESTING;

namespace
{
class GameComponentTest : public COMPONENT_TEST
{
};

// Spends every record's time and reports the budget gone after each.
class EMPTY_BUDGET : public STEP_TIME_BUDGET
{
public:
    bool Spend(double) override
    {
        ++_spent;
        return true;
    }
    u32 _spent = 0;
};
} // namespace

TEST_F(GameComponentTest, BringUpCallsComponentsBeforeTheirDataAndTeardownAfter)
{
    GAME_OBJECT* object = MakeObject(1, {{"A", 13}});
    object->MarkActivate();
    BringUp({object});
    EXPECT_TRUE(object->IsInState(STATE_ACTIVATED));
    EXPECT_EQ(_log.TakeSteps(),
              (std::vector<std::string>{"A.Instantiate", "A.RegisterThread", "A.data.OnRegisterThread",
                                        "A.RegisterMain", "A.data.OnRegisterMain", "A.Activate",
                                        "A.data.OnActivate"}));
    object->MarkUnregister();
    TakeDown({object});
    EXPECT_TRUE(object->IsInState(STATE_RELEASED));
    EXPECT_EQ(_log.TakeSteps(),
              (std::vector<std::string>{"A.data.OnDeactivate", "A.Deactivate", "A.data.OnUnregisterMain",
                                        "A.UnregisterMain", "A.data.OnUnregisterThread", "A.UnregisterThread",
                                        "A.Release"}));
    EXPECT_EQ(Component(object, 0)->GetInstanceData(), nullptr);
}

TEST_F(GameComponentTest, LowPrioritiesComeUpFirstAcrossObjectsAndGoDownLast)
{
    GAME_OBJECT* first = MakeObject(1, {{"late", 13}, {"early", 1}});
    GAME_OBJECT* second = MakeObject(2, {{"early2", 1}, {"last", 25}});
    first->MarkActivate();
    second->MarkActivate();
    BringUp({first, second});
    const std::vector<std::string> activations = _log.Filter(".Activate");
    EXPECT_EQ(activations, (std::vector<std::string>{"early.Activate", "early2.Activate", "late.Activate",
                                                     "last.Activate"}));
    first->MarkDeactivate();
    second->MarkDeactivate();
    COMPONENT_STEP_QUEUE queue;
    first->Deactivate(queue);
    second->Deactivate(queue);
    EXPECT_TRUE(queue.Run());
    EXPECT_EQ(_log.Filter(".Deactivate"),
              (std::vector<std::string>{"last.Deactivate", "late.Deactivate", "early.Deactivate",
                                        "early2.Deactivate"}));
    EXPECT_TRUE(first->IsInState(STATE_REGISTERED_MAIN));
}

TEST_F(GameComponentTest, AbstractObjectsInstantiateNothingAndReleaseNothing)
{
    GAME_OBJECT* object = MakeObject(1, {{"A", 13}});
    object->SetFlag(GAME_OBJECT::FLAG_ABSTRACT, true);
    object->MarkRegister();
    COMPONENT_STEP_QUEUE queue;
    ASSERT_TRUE(object->Instantiate(queue));
    queue.Run();
    EXPECT_TRUE(object->IsInState(STATE_INSTANTIATED));
    EXPECT_EQ(Component(object, 0)->GetInstanceData(), nullptr);
    object->MarkUnregister();
    ASSERT_TRUE(object->Release(queue));
    queue.Run();
    EXPECT_TRUE(object->IsInState(STATE_RELEASED));
    EXPECT_TRUE(_log.TakeSteps().empty());
}

TEST_F(GameComponentTest, RecordsOfADeletedComponentRunNothing)
{
    GAME_OBJECT* object = MakeObject(1, {{"A", 13}, {"B", 2}});
    object->MarkRegister();
    COMPONENT_STEP_QUEUE queue;
    ASSERT_TRUE(object->Instantiate(queue));
    EXPECT_EQ(queue.GetCount(), 2u);
    object->DeleteComponents();
    EXPECT_TRUE(object->GetComponents().IsEmpty());
    EXPECT_TRUE(queue.Run());
    EXPECT_TRUE(_log.TakeSteps().empty());
}

TEST_F(GameComponentTest, QueueBudget)
{
    COMPONENT_STEP_QUEUE empty;
    EXPECT_TRUE(empty.Run());
    EXPECT_FLOAT_EQ(empty.GetProgress(), 1.0f);

    GAME_OBJECT* object = MakeObject(1, {{"A", 3}, {"B", 2}, {"C", 1}});
    object->MarkRegister();
    EMPTY_BUDGET budget;
    COMPONENT_STEP_QUEUE queue;
    queue.SetBudget(&budget);
    ASSERT_TRUE(object->Instantiate(queue));
    // One record per call even with nothing left to spend.
    EXPECT_FALSE(queue.Run());
    EXPECT_EQ(_log.TakeSteps(), (std::vector<std::string>{"C.Instantiate"}));
    EXPECT_NEAR(queue.GetProgress(), 1.0f / 3.0f, 1e-5);
    EXPECT_FALSE(queue.Run());
    EXPECT_TRUE(queue.Run());
    EXPECT_EQ(_log.TakeSteps(), (std::vector<std::string>{"B.Instantiate", "A.Instantiate"}));
    EXPECT_FLOAT_EQ(queue.GetProgress(), 1.0f);
    EXPECT_EQ(budget._spent, 3u);
}

TEST_F(GameComponentTest, TargetMarking)
{
    enum OPERATION
    {
        REGISTER,
        ACTIVATE,
        DEACTIVATE,
        UNREGISTER,
        DESTROY
    };
    const struct
    {
        i32 _start;
        OPERATION _operation;
        bool _changed;
        i32 _target;
    } cases[] = {
        {0, REGISTER, true, 3},    {3, REGISTER, false, 3},  {4, REGISTER, false, 4},
        {2, ACTIVATE, true, 4},    {4, ACTIVATE, false, 4},  {4, DEACTIVATE, true, 3},
        {3, DEACTIVATE, false, 3}, {3, UNREGISTER, true, 0}, {0, UNREGISTER, false, 0},
        {0, DESTROY, true, -1},    {-1, DESTROY, false, -1}, {-1, REGISTER, true, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c._start << " op " << c._operation);
        GAME_OBJECT* object = MakeObject(static_cast<i64>(_objects.size() + 1), {{"A", 13}, {"B", 13}});
        object->SetTargetState(c._start);
        Component(object, 0)->ChangeTarget(c._start);
        Component(object, 1)->ChangeTarget(c._start);
        _log.Take();
        bool changed = false;
        switch (c._operation)
        {
        case REGISTER:
            changed = object->MarkRegister();
            break;
        case ACTIVATE:
            changed = object->MarkActivate();
            break;
        case DEACTIVATE:
            changed = object->MarkDeactivate();
            break;
        case UNREGISTER:
            changed = object->MarkUnregister();
            break;
        case DESTROY:
            changed = object->MarkDestroy();
            break;
        }
        EXPECT_EQ(changed, c._changed);
        EXPECT_EQ(object->GetTargetState(), c._target);
        EXPECT_EQ(Component(object, 0)->GetTargetState(), c._target);
        if (c._changed)
        {
            // Components follow last first.
            const std::string change =
                ".Target " + std::to_string(c._start) + "->" + std::to_string(c._target);
            EXPECT_EQ(_log.Take(), (std::vector<std::string>{"B" + change, "A" + change}));
        }
    }
}

TEST_F(GameComponentTest, ObjectStepsRunOnlyTowardsTheTargetAndSkipWhenDone)
{
    GAME_OBJECT* object = MakeObject(1, {{"A", 13}});
    COMPONENT_STEP_QUEUE queue;
    EXPECT_FALSE(object->Instantiate(queue));
    object->MarkRegister();
    EXPECT_FALSE(object->RegisterThread(queue));
    EXPECT_TRUE(object->Instantiate(queue));
    queue.Run();
    EXPECT_FALSE(object->Instantiate(queue));
    EXPECT_EQ(queue.GetCount(), 0u);
    EXPECT_FALSE(object->Activate(queue));
    EXPECT_FALSE(object->Release(queue));
}

TEST_F(GameComponentTest, ComponentLookups)
{
    GAME_OBJECT* parent = MakeObject(1, {{"P", 13}});
    GAME_OBJECT* object = MakeObject(2, {{"A", 13}});
    object->SetParentIdentity(parent->GetIdentity());
    ASSERT_TRUE(_world->RegisterEntry(parent));
    ASSERT_TRUE(_world->RegisterEntry(object));
    GAME_COMPONENT_ABC* component = Component(object, 0);
    EXPECT_FALSE(object->AddComponent(component));
    EXPECT_EQ(object->GetComponentExact(_partType), component);
    EXPECT_EQ(object->GetComponentExact(_baseType), nullptr);
    EXPECT_EQ(object->GetComponent(_baseType), component);
    EXPECT_EQ(object->GetParentComponent(_partType), Component(parent, 0));
    EXPECT_EQ(parent->GetParentComponent(_partType), nullptr);

    // The event slot is a property found by its Guid and type.
    static_cast<TEST_COMPONENT*>(component)->_onPing.SetGuid(77);
    EXPECT_EQ(object->FindProperty(_eventType, 77), &static_cast<TEST_COMPONENT*>(component)->_onPing);
    EXPECT_EQ(object->FindProperty(_eventType, 0), nullptr);
    EXPECT_EQ(object->FindProperty(_eventType, 78), nullptr);

    // Moving a component takes it out of its former object.
    EXPECT_TRUE(parent->AddComponent(component));
    EXPECT_TRUE(object->GetComponents().IsEmpty());
    EXPECT_EQ(component->GetOwner(), parent);
    parent->DeleteComponents();
    EXPECT_TRUE(parent->GetComponents().IsEmpty());
}

namespace
{
class RECORDING_INTERFACE : public SCRIPT_INTERFACE
{
public:
    i32 Dispatch(i32 functionId, VALUE_ARRAY& arguments, VALUE_ARRAY&) override
    {
        _eventId = functionId;
        _count = arguments.GetCount();
        ++_calls;
        return DISPATCH_HANDLED;
    }
    i32 _eventId = 0;
    u32 _count = 0;
    u32 _calls = 0;
};

class EVENT_RECORDER : public LISTENER
{
public:
    void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify2(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify3(LISTENER_ARG event, LISTENER_ARG arguments, LISTENER_ARG) override
    {
        _event = event;
        _count = reinterpret_cast<VALUE_ARRAY*>(arguments)->GetCount();
    }
    void Notify4(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    LISTENER_ARG _event = 0;
    u32 _count = 0;
};
} // namespace

TEST_F(GameComponentTest, EventsCarryContextAndEntryAndReachTheTypeInterface)
{
    GAME_OBJECT* object = MakeObject(5, {{"A", 13}});
    object->SetContextName("Level");
    ASSERT_TRUE(_world->RegisterEntry(object));
    auto* component = static_cast<TEST_COMPONENT*>(Component(object, 0));
    EXPECT_EQ(component->_onPing._eventHash, ElfHash("OnPing"));
    EXPECT_EQ(_log.Filter("OnRegisterEntry"), (std::vector<std::string>{"A.OnRegisterEntry"}));

    RECORDING_INTERFACE typeInterface;
    SCRIPT_INTERFACE_MANAGER::Register(&typeInterface.GetRegistration(),
                                       GetComponentTypeInterfaceId(*_partType));
    EVENT_RECORDER early;
    EVENT_RECORDER late;
    component->GetEventListeners().AddListener(&early);
    component->GetLateEventListeners().AddListener(&late);

    // Without a script function only the listeners hear it.
    VALUE_ARRAY arguments;
    arguments.PushBool(true);
    component->RaiseEvent(component->_onPing, arguments, true);
    EXPECT_EQ(arguments.GetCount(), 3u);
    EXPECT_STREQ(arguments[1]._text.GetData(), "Level");
    EXPECT_EQ(early._event, static_cast<LISTENER_ARG>(ElfHash("OnPing")));
    EXPECT_EQ(late._event, reinterpret_cast<LISTENER_ARG>(&component->_onPing));
    EXPECT_EQ(typeInterface._calls, 0u);

    component->_onPing._scriptFunction._value = "OnPingHandler";
    VALUE_ARRAY more;
    component->RaiseEvent(component->_onPing, more, true);
    EXPECT_EQ(typeInterface._calls, 1u);
    EXPECT_EQ(typeInterface._eventId, static_cast<i32>(ElfHash("OnPing")));
    EXPECT_EQ(typeInterface._count, 2u);

    // Queued: one interface event addressed to the type, with the object's identity as source.
    COM_EVENT_QUEUE* queue = COM_EVENT_QUEUE::Create();
    const u32 pending = queue->GetPendingCount();
    component->RaiseEventNoArgs(component->_onPing);
    EXPECT_EQ(typeInterface._calls, 1u);
    ASSERT_EQ(queue->GetPendingCount(), pending + 1);
    const auto* record = static_cast<const INTERFACE_EVENT*>(queue->GetBucket(0).GetTail());
    ASSERT_EQ(record->_kind, COM_QUEUE_RECORD::KIND_INTERFACE);
    EXPECT_TRUE(record->_id == GetComponentTypeInterfaceId(*_partType));
    EXPECT_EQ(record->_source[0], 5u);
    EXPECT_EQ(record->_source[1], 0u);
    EXPECT_EQ(record->_eventId, static_cast<i32>(ElfHash("OnPing")));
    EXPECT_EQ(record->_arguments.GetCount(), 2u);
    queue->RemovePendingInterfaceEvents(0, 5, 0);
    EXPECT_EQ(queue->GetPendingCount(), pending);
    SCRIPT_INTERFACE_MANAGER::Unregister(&typeInterface.GetRegistration());

    EXPECT_TRUE(_world->UnregisterEntry(object));
    EXPECT_EQ(_log.Filter("OnUnregisterEntry"), (std::vector<std::string>{"A.OnUnregisterEntry"}));
}

TEST_F(GameComponentTest, DependenciesLoadAtOnceOnTheMainThread)
{
    EnsureObjectModel();
    COM_HANDLE instance;
    instance.CreateNamed(CLASS_RAW_DATA_INFO, "Dependency");
    ASSERT_FALSE(instance.IsEmpty());
    GAME_OBJECT* object = MakeObject(1, {{"A", 13}});
    auto* component = static_cast<TEST_COMPONENT*>(Component(object, 0));
    component->_dependency._classId = static_cast<u32>(instance->GetClassId());
    component->_dependency._instanceId = static_cast<u32>(instance->GetInstanceId());
    object->MarkRegister();
    BringUp({object});
    EXPECT_TRUE(object->IsInState(STATE_REGISTERED_MAIN));
    EXPECT_EQ(component->GetDataDependencies().GetCount(), 1u);
    object->MarkUnregister();
    TakeDown({object});
    EXPECT_EQ(component->GetDataDependencies().GetCount(), 0u);
}

namespace
{
std::atomic<u32> g_readyChecks{0};
bool NeverReady(const COM_HANDLE&)
{
    g_readyChecks.fetch_add(1);
    return false;
}
} // namespace

TEST_F(GameComponentTest, AWorkerWaitingForDependenciesGivesUpWhenTheTargetDrops)
{
    EnsureObjectModel();
    COM_HANDLE instance;
    instance.CreateNamed(CLASS_RAW_DATA_INFO, "Pending");
    ASSERT_FALSE(instance.IsEmpty());
    GAME_OBJECT* object = MakeObject(1, {{"A", 13}});
    auto* component = static_cast<TEST_COMPONENT*>(Component(object, 0));
    component->_dependency._classId = static_cast<u32>(instance->GetClassId());
    component->_dependency._instanceId = static_cast<u32>(instance->GetInstanceId());
    object->MarkRegister();
    COMPONENT_STEP_QUEUE queue;
    ASSERT_TRUE(object->Instantiate(queue));
    queue.Run();
    ASSERT_TRUE(object->RegisterThread(queue));

    g_readyChecks = 0;
    COMPONENT_DATA_DEPENDENCIES::SetReadyTest(NeverReady);
    std::thread worker([&queue] { queue.Run(); });
    while (g_readyChecks.load() < 10)
        std::this_thread::yield();
    object->MarkUnregister();
    worker.join();
    COMPONENT_DATA_DEPENDENCIES::SetReadyTest(nullptr);

    EXPECT_EQ(component->GetState(), STATE_INSTANTIATED);
    EXPECT_EQ(component->GetDataDependencies().GetCount(), 0u);
    EXPECT_TRUE(_log.Filter("RegisterThread").empty());
}

namespace
{
class CHANGE_COUNTER : public LISTENER
{
public:
    void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { ++_count; }
    void Notify2(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { ++_count; }
    void Notify3(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { ++_count; }
    void Notify4(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { ++_count; }
    void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { ++_count; }
    u32 _count = 0;
};
} // namespace

TEST_F(GameComponentTest, ComponentReferencesFollowTheirObject)
{
    GAME_OBJECT* object = MakeObject(1, {{"A", 13}});
    GAME_COMPONENT_REF reference(GAME_OBJECT_REF(object->GetIdentity()), _partType);
    CHANGE_COUNTER changes;
    reference.GetListeners().AddListener(&changes);
    EXPECT_EQ(reference.GetComponent(), nullptr);

    ASSERT_TRUE(_world->RegisterEntry(object));
    reference.Resolve();
    EXPECT_EQ(reference.GetComponent(), Component(object, 0));
    EXPECT_EQ(changes._count, 1u);
    reference.Resolve();
    EXPECT_EQ(changes._count, 1u);

    // The object leaves the world: the reference loses its component.
    EXPECT_TRUE(_world->UnregisterEntry(object));
    EXPECT_EQ(reference.GetComponent(), nullptr);

    // From a component; a type the object lacks resolves to none.
    ASSERT_TRUE(_world->RegisterEntry(object));
    GAME_COMPONENT_REF direct(Component(object, 0));
    EXPECT_EQ(direct.GetComponent(), Component(object, 0));
    direct.SetObjectAndType(GAME_OBJECT_REF(object->GetIdentity()), _baseType);
    EXPECT_EQ(direct.GetComponent(), nullptr);
    direct.Clear();
    EXPECT_EQ(direct.GetType(), nullptr);
    reference.GetListeners().RemoveListener(&changes);
}
