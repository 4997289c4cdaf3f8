// Tests of the controller components: the delay's count in game, scaled and real time, pause
// and resume, its saved form, and the running counts on the root controller and its parents.
#include "game_objects/components/delay_task.h"
#include "game_objects/components/root_controller_instance.h"
#include "game_objects/types/object_model_components.h"
#include "game_objects/types/object_model_controllers.h"
#include "game_objects/types/object_model_types.h"

#include "game_objects/tests/world_fixture.h"

#include "script/script_event_controller.h"
#include "script/value_array.h"

#include "object_model/class_declaration.h"
#include "object_model/class_ids.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"
#include "object_model/com_instance.h"

#include "kernel/engine_time.h"
#include "kernel/frame_phases.h"
#include "kernel/io/data_node.h"
#include "kernel/io/property_tree.h"
#include "kernel/task_manager.h"

#include "testing/object_model_scope.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

namespace KMT
{
namespace
{
constexpr float FRAME_MILLISECONDS = 50.0f;
constexpr i32 COUNTED_CONTROLLER_CLASS = 66921;

// A plain script event controller the tests can make.
class COUNTED_CONTROLLER : public SCRIPT_EVENT_CONTROLLER
{
public:
    using SCRIPT_EVENT_CONTROLLER::SCRIPT_EVENT_CONTROLLER;
};

i64 ConstructCountedController(void* memory, void*, void* record)
{
    COM_INSTANCE* instance = static_cast<COM_INSTANCE*>(record);
    new (memory) COUNTED_CONTROLLER(instance, GetInstantiableClassDescriptor(instance->GetClassId()));
    return 0;
}

i64 DestroyCountedController(void* object, void*, void*)
{
    static_cast<COUNTED_CONTROLLER*>(object)->~COUNTED_CONTROLLER();
    return 0;
}

void DeclareCountedController(COM_CLASS_DESCRIPTOR* d)
{
    d->SetMethodNative(0, ConstructCountedController);
    d->SetMethodNative(1, DestroyCountedController);
}

void EnsureCountedControllerClass()
{
    TESTING::EnsureObjectModel();
    if (GetInstantiableClassDescriptor(COUNTED_CONTROLLER_CLASS) != nullptr)
        return;
    MODULE_ABC* registry = MODULE_ABC::Get();
    COM_CLASS_DESCRIPTOR* d = COM_CLASS_DESCRIPTOR::Construct<COM_CONTROLLER_CLASS_DESCRIPTOR>(
        "COUNTED_CONTROLLER", COUNTED_CONTROLLER_CLASS, sizeof(COUNTED_CONTROLLER), DeclareCountedController,
        registry->GetClassDescriptor(SCRIPT_EVENT_CONTROLLER::CLASS_ID), 2, 64);
    registry->RegisterClass(d);
    d->InheritFromParent();
}

// Counts the events a component raises.
class EVENT_COUNTER : public LISTENER
{
public:
    void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify2(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify3(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { ++_events; }
    void Notify4(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    int _events = 0;
};

class ControllerTest : public TESTING::WORLD_TEST
{
protected:
    void SetUp() override
    {
        TESTING::WORLD_TEST::SetUp();
        RegisterObjectModelTypes();
        _time = TIME::Create();
        // A fixed step of 50 ms a frame.
        _time->SetFrameCap(false);
        _time->SetTargetStep(FRAME_MILLISECONDS);
        _time->SetSpeed(1.0f);
        _time->SetTimeScaleNow(1.0f);
    }
    void TearDown() override
    {
        _time->SetTimeScaleNow(1.0f);
        _time->SetTargetStep(-1.0f);
        TESTING::WORLD_TEST::TearDown();
    }

    void Tick()
    {
        _time->Advance();
        TASK_MANAGER::Get()->RunPhase(FP_PREEVENTMANAGER);
    }

    static bool Call(GAME_COMPONENT_ABC& component, const char* method)
    {
        VALUE_ARRAY arguments;
        return CallOn(component, method, arguments);
    }
    // Looks the method up along the type chain, as the component type's interface does.
    static bool CallOn(GAME_COMPONENT_ABC& component, const char* method, VALUE_ARRAY& arguments)
    {
        for (GC_DESCRIPTOR* type = component.GetDescriptor(); type != nullptr; type = type->GetParent())
            if (type->FindScriptMethod(ElfHash(method)) != nullptr)
                return type->DispatchScriptMethod(ElfHash(method), &component, arguments);
        ADD_FAILURE() << method;
        return false;
    }

    TIME* _time = nullptr;
};

struct DELAY_CASE
{
    const char* _name;
    float _delay;
    float _timeScale;
    bool _excludeTimeScale;
    int _finishTick;
};

TEST_F(ControllerTest, ADelayFinishesInTheTickThatReachesItByItsClock)
{
    const DELAY_CASE cases[] = {
        {"game time", 0.12f, 1.0f, false, 3},          {"half time scale", 0.12f, 0.5f, false, 5},
        {"time scale excluded", 0.12f, 0.5f, true, 3}, {"zero delay", 0.0f, 1.0f, false, 1},
        {"negative delay", -1.0f, 1.0f, false, 1},
    };
    for (const DELAY_CASE& c : cases)
    {
        SCOPED_TRACE(c._name);
        _time->SetTimeScaleNow(c._timeScale);
        GC_DELAY_CONTROLLER delay;
        delay._delay._value = c._delay;
        delay._excludeTimeScale._value = c._excludeTimeScale;
        delay.Instantiate();
        EVENT_COUNTER finished;
        delay.GetEventListeners().AddListener(&finished);
        ASSERT_TRUE(Call(delay, "Start"));
        auto* instance = static_cast<DELAY_CONTROLLER_INSTANCE*>(delay.GetInstanceData());
        std::vector<float> counters;
        int tick = 0;
        while (instance->IsRunning() && tick < 20)
        {
            Tick();
            ++tick;
            counters.push_back(instance->GetTask()->_counter);
        }
        EXPECT_EQ(tick, c._finishTick);
        EXPECT_EQ(finished._events, 1);
        if (c._finishTick == 3 && c._delay > 0.0f)
        {
            EXPECT_FLOAT_EQ(counters[0], 0.05f);
            EXPECT_FLOAT_EQ(counters[1], 0.1f);
            EXPECT_FLOAT_EQ(counters[2], 0.15f);
        }
        // The counter keeps its value until the next start, which begins from 0.
        const float last = instance->GetTask()->_counter;
        Tick();
        EXPECT_EQ(instance->GetTask()->_counter, last);
        ASSERT_TRUE(Call(delay, "Start"));
        EXPECT_EQ(instance->GetTask()->_counter, 0.0f);
        EXPECT_TRUE(Call(delay, "Stop"));
        delay.GetEventListeners().RemoveListener(&finished);
        delay.Release();
    }
}

TEST_F(ControllerTest, APausedDelayDoesNotCountUntilResumed)
{
    GC_DELAY_CONTROLLER delay;
    delay._delay._value = 0.1f;
    // Without instance data the delay methods fail and "Start" answers false.
    EXPECT_FALSE(Call(delay, "Pause"));
    EXPECT_FALSE(Call(delay, "Resume"));
    EXPECT_FALSE(Call(delay, "Start"));
    EXPECT_FALSE(Call(delay, "Stop"));
    delay.Instantiate();
    EVENT_COUNTER finished;
    delay.GetEventListeners().AddListener(&finished);
    ASSERT_TRUE(Call(delay, "Start"));
    ASSERT_TRUE(Call(delay, "Pause"));
    for (int i = 0; i < 5; ++i)
        Tick();
    auto* instance = static_cast<DELAY_CONTROLLER_INSTANCE*>(delay.GetInstanceData());
    EXPECT_EQ(finished._events, 0);
    EXPECT_EQ(instance->GetTask()->_counter, 0.0f);
    EXPECT_TRUE(instance->IsRunning());
    ASSERT_TRUE(Call(delay, "Resume"));
    Tick();
    EXPECT_EQ(finished._events, 0);
    Tick();
    EXPECT_EQ(finished._events, 1);
    EXPECT_FALSE(instance->IsRunning());
    // "Stop" of a stopped controller answers true; "Start" of a running one changes nothing.
    EXPECT_TRUE(Call(delay, "Stop"));
    delay.GetEventListeners().RemoveListener(&finished);
    delay.Release();
}

TEST_F(ControllerTest, ASavedRunningDelayRestartsFromItsCounter)
{
    GC_DELAY_CONTROLLER stored;
    stored._delay._value = 1.0f;
    stored.Instantiate();
    auto* original = static_cast<DELAY_CONTROLLER_INSTANCE*>(stored.GetInstanceData());
    ASSERT_TRUE(original->StartController(PROPERTY_NODE()));
    for (int i = 0; i < 8; ++i)
        Tick();
    PROPERTY_TREE tree(0);
    PROPERTY_NODE record = tree.AddTopObject("Delay");
    ASSERT_TRUE(original->StoreInstanceState(record));
    bool started = false;
    EXPECT_TRUE(record.ReadBool("Started", started));
    EXPECT_TRUE(started);
    float counter = 0.0f;
    EXPECT_TRUE(record.FindObject("Controller").ReadFloat("Counter", counter));
    EXPECT_FLOAT_EQ(counter, 0.4f);
    stored.Release();

    // Activation with the record restarts it; the stored delay wins over the attribute.
    GC_DELAY_CONTROLLER restored;
    restored._delay._value = 5.0f;
    restored.Instantiate();
    auto* copy = static_cast<DELAY_CONTROLLER_INSTANCE*>(restored.GetInstanceData());
    copy->OnActivate(record);
    ASSERT_TRUE(copy->IsRunning());
    EXPECT_FLOAT_EQ(copy->GetTask()->_counter, 0.4f);
    int ticks = 0;
    while (copy->IsRunning() && ticks < 40)
    {
        Tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 12);

    // A record whose controller was stopped starts nothing; neither does an activation without one.
    PROPERTY_TREE stoppedTree(0);
    PROPERTY_NODE stopped = stoppedTree.AddTopObject("Delay");
    ASSERT_TRUE(copy->StoreInstanceState(stopped));
    copy->OnActivate(stopped);
    EXPECT_FALSE(copy->IsRunning());
    copy->OnActivate(PROPERTY_NODE());
    EXPECT_FALSE(copy->IsRunning());
    // Deactivation stops a running controller.
    ASSERT_TRUE(copy->StartController(PROPERTY_NODE()));
    copy->OnDeactivate();
    EXPECT_FALSE(copy->IsRunning());
    restored.Release();
}

class ControllerCountTest : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        EnsureCountedControllerClass();
    }

    SCRIPT_EVENT_CONTROLLER* MakeController(COM_HANDLE& handle, const char* name)
    {
        handle.CreateNamed(COUNTED_CONTROLLER_CLASS, name);
        return handle.IsEmpty() ? nullptr : ComCast<SCRIPT_EVENT_CONTROLLER>(handle.GetObject());
    }
};

struct COUNTS
{
    i32 _rootChildren, _rootDescendants, _parentDescendants, _grandparentDescendants;
};

TEST_F(ControllerCountTest, RunningControllersCountOnTheRootControllerAndItsParents)
{
    COM_HANDLE grandparentHandle, parentHandle, rootHandle;
    SCRIPT_EVENT_CONTROLLER* grandparent = MakeController(grandparentHandle, "count_grandparent");
    SCRIPT_EVENT_CONTROLLER* parent = MakeController(parentHandle, "count_parent");
    SCRIPT_EVENT_CONTROLLER* root = MakeController(rootHandle, "count_root");
    ASSERT_NE(grandparent, nullptr);
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(root, nullptr);
    parent->SetRootController(grandparentHandle);
    root->SetRootController(parentHandle);

    GAME_OBJECT* object = Make(41, 0, "counted");
    auto* rootComponent = new GC_ROOT_CONTROLLER();
    auto* first = new GC_DELAY_CONTROLLER();
    auto* second = new GC_DELAY_CONTROLLER();
    for (GAME_COMPONENT_ABC* component :
         {static_cast<GAME_COMPONENT_ABC*>(rootComponent), static_cast<GAME_COMPONENT_ABC*>(first),
          static_cast<GAME_COMPONENT_ABC*>(second)})
    {
        ASSERT_TRUE(object->AddComponent(component));
        component->Instantiate();
    }
    EXPECT_EQ(rootComponent->GetStepPriority(), 24);
    first->_delay._value = 10.0f;
    second->_delay._value = 0.1f;
    auto expect = [&](const COUNTS& counts, const char* step)
    {
        SCOPED_TRACE(step);
        EXPECT_EQ(root->_runningChildren, counts._rootChildren);
        EXPECT_EQ(root->_runningDescendants, counts._rootDescendants);
        EXPECT_EQ(parent->_runningDescendants, counts._parentDescendants);
        EXPECT_EQ(grandparent->_runningDescendants, counts._grandparentDescendants);
    };

    // Before the root controller is bound, starts count nowhere.
    ASSERT_TRUE(Call(*first, "Start"));
    expect({0, 0, 0, 0}, "unbound");
    ASSERT_TRUE(Call(*first, "Stop"));
    static_cast<ROOT_CONTROLLER_INSTANCE*>(rootComponent->GetInstanceData())->SetRootController(rootHandle);

    ASSERT_TRUE(Call(*first, "Start"));
    expect({1, 1, 1, 1}, "one started");
    ASSERT_TRUE(Call(*first, "Start"));
    expect({1, 1, 1, 1}, "started again");
    ASSERT_TRUE(Call(*second, "Start"));
    expect({2, 2, 2, 2}, "two started");
    // The second delay ends its work: it stops through the same path, and its count falls.
    Tick();
    Tick();
    expect({1, 1, 1, 1}, "one finished");
    ASSERT_TRUE(Call(*first, "Stop"));
    expect({0, 0, 0, 0}, "both stopped");
    ASSERT_TRUE(Call(*first, "Stop"));
    expect({0, 0, 0, 0}, "stopped again");

    // The life cycle releases instance data before components go.
    for (GAME_COMPONENT_ABC* component : object->GetComponents())
        component->Release();
    object->DeleteComponents();
}
} // namespace
} // namespace KMT
