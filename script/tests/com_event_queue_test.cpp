// Tests of the event queue and the script event controllers: bucket order, insertion during
// delivery, drains that deliver what they cause, removals, closed controllers, the life cycle of
// controllers with children, and the release of every handle the queue held.
#include "script/com_event_queue.h"

#include "script/script_call.h"
#include "script/script_event_controller.h"
#include "script/script_services.h"
#include "script/vm_service.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_database.h"
#include "object_model/com_declarations.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"
#include "object_model/com_service.h"
#include "object_model/kernel_class_bank.h"

#include "kernel/frame_phases.h"
#include "kernel/task_manager.h"
#include "testing/object_model_scope.h"
#include "testing/vm_scope.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <cstring>
#include <new>
#include <string>

namespace KMT
{
namespace
{
constexpr i32 TEST_CLASS = 66911;

class TEST_CONTROLLER : public SCRIPT_EVENT_CONTROLLER
{
public:
    using SCRIPT_EVENT_CONTROLLER::SCRIPT_EVENT_CONTROLLER;
    void Update(float step) override
    {
        ++_updates;
        if (_dequeueOnUpdate)
            DequeueActive();
        (void)step;
    }
    void OnKillReleased() override { ++_released; }
    i32 _updates = 0;
    i32 _released = 0;
    bool _dequeueOnUpdate = false;
};

i64 ConstructTestController(void* memory, void*, void* record)
{
    COM_INSTANCE* instance = static_cast<COM_INSTANCE*>(record);
    new (memory) TEST_CONTROLLER(instance, GetInstantiableClassDescriptor(instance->GetClassId()));
    return 0;
}

i64 DestroyTestController(void* object, void*, void*)
{
    static_cast<TEST_CONTROLLER*>(object)->~TEST_CONTROLLER();
    return 0;
}

i32 g_firstTestMethod = 0;

void DeclareTestController(COM_CLASS_DESCRIPTOR* d)
{
    d->SetMethodNative(0, ConstructTestController);
    d->SetMethodNative(1, DestroyTestController);
    MODULE_ABC* registry = MODULE_ABC::Get();
    g_firstTestMethod = static_cast<i32>(d->GetMethodCount());
    struct EVENT
    {
        const char* name;
        i32 parameters[3];
    };
    // OnInt(int), OnText(string), OnTwo(int, float), OnAll(bool, float, string), OnHandle(container)
    const EVENT events[] = {{"OnInt", {14, 0, 0}},
                            {"OnText", {16, 0, 0}},
                            {"OnTwo", {14, 13, 0}},
                            {"OnAll", {11, 13, 25}},
                            {"OnHandle", {2, 0, 0}}};
    for (const EVENT& event : events)
    {
        COM_METHOD_DESCRIPTOR* method = COM_METHOD_DESCRIPTOR::Create(
            event.name, 3, COM_METHOD_DESCRIPTOR::FLAG_EVENT | COM_METHOD_DESCRIPTOR::FLAG_EVENT_NO_RESULT);
        for (i32 type : event.parameters)
            if (type != 0)
                method->AddParameter(registry->GetClassDescriptor(type));
        d->AddMethod(method, nullptr, nullptr, 0);
    }
}

enum TEST_EVENT : i32
{
    ON_INT = 0,
    ON_TEXT,
    ON_TWO,
    ON_ALL,
    ON_HANDLE,
};

void EnsureTestClass()
{
    TESTING::EnsureObjectModel();
    if (GetInstantiableClassDescriptor(TEST_CLASS) != nullptr)
        return;
    MODULE_ABC* registry = MODULE_ABC::Get();
    COM_CLASS_DESCRIPTOR* d = COM_CLASS_DESCRIPTOR::Construct<COM_CONTROLLER_CLASS_DESCRIPTOR>(
        "TEST_EVENT_CONTROLLER", TEST_CLASS, sizeof(TEST_CONTROLLER), DeclareTestController,
        registry->GetClassDescriptor(SCRIPT_EVENT_CONTROLLER::CLASS_ID), 2, 64);
    registry->RegisterClass(d);
    d->InheritFromParent();
    BindScriptEventController();
}

// Lua: Post(name, eventOffset, bucket, int) posts OnInt-family events from handlers.
int PostFromScript(lua_State* state)
{
    const char* name = luaL_checkstring(state, 1);
    const i32 offset = static_cast<i32>(luaL_checkinteger(state, 2));
    const i32 bucket = static_cast<i32>(luaL_checkinteger(state, 3));
    const i32 value = static_cast<i32>(luaL_checkinteger(state, 4));
    COM_CLASS_DESCRIPTOR* d = GetInstantiableClassDescriptor(TEST_CLASS);
    COM_HANDLE target(d->FindInstanceByName(STRING(name)));
    if (COM_ARGUMENT_PACK* pack = COM_EVENT_QUEUE::PostEvent(target, g_firstTestMethod + offset, bucket))
        pack->PushInt(value);
    return 0;
}

class EventQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTestClass();
        _class = GetInstantiableClassDescriptor(TEST_CLASS);
        ASSERT_NE(_class, nullptr);
        ASSERT_EQ(_class->FindMethod("OnKill"), EVENT_ON_KILL);
        _service = VM_SERVICE::Create();
        _state = _service->GetState(0);
        lua_register(_state, "Post", PostFromScript);
        _queue = COM_EVENT_QUEUE::Create();
        SCRIPT_EVENT_CONTROLLER::StartControllerTasks();
        ASSERT_EQ(Run("log = {} function Log(text) log[#log + 1] = text end"), 0);
    }
    void TearDown() override
    {
        SCRIPT_EVENT_CONTROLLER::StopControllerTasks();
        COM_EVENT_QUEUE::Destroy();
        VM_SERVICE::Destroy();
    }

    i32 Run(const std::string& text) { return TESTING::RunScript(_state, text); }
    std::string Log()
    {
        Run("logText = table.concat(log, ' ')");
        return TESTING::GlobalText(_state, "logText");
    }
    // A named controller with a KMR table whose handlers log "<name>:<event>:<values>".
    COM_HANDLE MakeController(const char* name)
    {
        COM_HANDLE handle;
        handle.CreateNamed(TEST_CLASS, name);
        const std::string n = name;
        Run("KMR." + n + " = {} local t = KMR." + n + " function t:OnInt(v) Log('" + n +
            ":int:' .. v) end"
            " function t:OnText(v) Log('" +
            n +
            ":text:' .. v) end"
            " function t:OnTwo(a, b) Log('" +
            n +
            ":two:' .. a .. ',' .. b) end"
            " function t:OnAll(a, b, c) Log('" +
            n +
            ":all:' .. tostring(a) .. ',' .. b .. ',' .. c:GetX()) end"
            " function t:OnHandle(h) Log('" +
            n +
            ":handle:' .. tostring(HasHandle(h))) end"
            " function t:OnKill() Log('" +
            n + ":kill') end");
        return handle;
    }
    TEST_CONTROLLER* ControllerOf(const COM_HANDLE& handle)
    {
        return static_cast<TEST_CONTROLLER*>(ComCast<SCRIPT_EVENT_CONTROLLER>(handle.GetObject()));
    }
    COM_ARGUMENT_PACK* Post(const COM_HANDLE& target, i32 offset, i32 bucket)
    {
        return COM_EVENT_QUEUE::PostEvent(target, g_firstTestMethod + offset, bucket);
    }

    COM_CLASS_DESCRIPTOR* _class = nullptr;
    VM_SERVICE* _service = nullptr;
    lua_State* _state = nullptr;
    COM_EVENT_QUEUE* _queue = nullptr;
};

TEST_F(EventQueueTest, NoQueueNoEvent)
{
    COM_EVENT_QUEUE::Destroy();
    COM_HANDLE handle;
    handle.CreateNamed(TEST_CLASS, "lonely");
    EXPECT_EQ(COM_EVENT_QUEUE::PostEvent(handle, 0, 0), nullptr);
    _queue = COM_EVENT_QUEUE::Create();
}

TEST_F(EventQueueTest, ArgumentsReachTheHandlersInBucketOrder)
{
    COM_HANDLE a = MakeController("a");
    Post(a, ON_INT, 5)->PushInt(5);
    Post(a, ON_TEXT, 0)->PushString("cut\0hidden", 10);
    COM_ARGUMENT_PACK* two = Post(a, ON_TWO, 2);
    two->PushInt(7);
    two->PushFloat(1.5f);
    COM_ARGUMENT_PACK* all = Post(a, ON_ALL, 9);
    all->PushBool(true);
    all->PushFloat(2.0f);
    const float vector[4] = {3, 4, 5, 0};
    all->PushVector(vector);
    COM_HANDLE other;
    other.CreateNamed(2, "other");
    Post(a, ON_HANDLE, 1)->PushComInstance(other);
    EXPECT_EQ(_queue->GetPendingCount(), 5u);
    TASK_MANAGER::Get()->RunPhase(FP_EVENTMANAGER);
    EXPECT_EQ(Log(), "a:text:cut a:handle:true a:two:7,1.5 a:int:5 a:all:true,2,3");
    EXPECT_EQ(_queue->GetPendingCount(), 0u);
}

TEST_F(EventQueueTest, EventsPostedDuringDeliveryComeRightAfterInTheirBucket)
{
    COM_HANDLE a = MakeController("a");
    Run("function KMR.a:OnInt(v) Log('a:' .. v) if v == 1 then Post('a', 0, 0, 11) Post('a', 0, 0, 12) "
        "Post('a', 0, 0, 13) end if v == 20 then Post('a', 0, 2, 21) end end");
    Post(a, ON_INT, 0)->PushInt(1);
    Post(a, ON_INT, 0)->PushInt(2);
    Post(a, ON_INT, 5)->PushInt(20);
    Post(a, ON_INT, 5)->PushInt(22);
    _queue->Drain();
    EXPECT_EQ(Log(), "a:1 a:11 a:12 a:13 a:2 a:20 a:21 a:22");
}

TEST_F(EventQueueTest, SelfRepostingHandlerIsDeliveredWithinOneDrain)
{
    COM_HANDLE a = MakeController("a");
    Run("count = 0 function KMR.a:OnInt(v) count = count + 1 if v < 99 then Post('a', 0, 0, v + 1) end end");
    Post(a, ON_INT, 0)->PushInt(0);
    _queue->Drain();
    lua_getglobal(_state, "count");
    EXPECT_EQ(lua_tointeger(_state, -1), 100);
    lua_pop(_state, 1);
}

TEST_F(EventQueueTest, MismatchedArgumentsDropTheEvent)
{
    COM_HANDLE a = MakeController("a");
    Post(a, ON_TWO, 0)->PushInt(1);                 // one of two
    Post(a, ON_INT, 0)->PushFloat(1.0f);            // wrong class
    Post(a, ON_INT, 0);                             // none
    COM_EVENT* stray = new COM_EVENT(a, 100000, 0); // no such method
    _queue->Enqueue(stray);
    Post(a, ON_INT, 0)->PushInt(3);
    _queue->Drain();
    EXPECT_EQ(Log(), "a:int:3");
}

TEST_F(EventQueueTest, DisabledDeliveryAccumulates)
{
    COM_HANDLE a = MakeController("a");
    _queue->SetEnabled(false);
    Post(a, ON_INT, 4)->PushInt(4);
    Post(a, ON_INT, 1)->PushInt(1);
    TASK_MANAGER::Get()->RunPhase(FP_EVENTMANAGER);
    EXPECT_EQ(Log(), "");
    _queue->SetEnabled(true);
    TASK_MANAGER::Get()->RunPhase(FP_EVENTMANAGER);
    EXPECT_EQ(Log(), "a:int:1 a:int:4");
}

struct POSTING_LISTENER : LISTENER
{
    COM_HANDLE _target;
    i32 _told = 0;
    void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify2(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify3(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify4(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override
    {
        if (++_told == 1)
            COM_EVENT_QUEUE::PostEvent(_target, g_firstTestMethod + ON_INT, 0)->PushInt(77);
    }
};

TEST_F(EventQueueTest, DrainedListenerEventsComeInTheSameDrain)
{
    COM_HANDLE a = MakeController("a");
    POSTING_LISTENER listener;
    listener._target = a;
    _queue->GetDrainedListeners().AddListener(&listener);
    Post(a, ON_INT, 0)->PushInt(1);
    _queue->Drain();
    EXPECT_EQ(Log(), "a:int:1 a:int:77");
    EXPECT_EQ(listener._told, 2);
    _queue->GetDrainedListeners().RemoveListener(&listener);
}

TEST_F(EventQueueTest, RemovalsAndTheDestructorReleaseHeldHandles)
{
    COM_HANDLE a = MakeController("a");
    COM_HANDLE carried;
    carried.CreateNamed(2, "carried");
    const u16 references = carried->GetReferenceCount();
    Post(a, ON_HANDLE, 0)->PushComInstance(carried);
    COM_EVENT_QUEUE::PostEvent(a, EVENT_ON_KILL, 3);
    Post(a, ON_INT, 3)->PushInt(1);
    EXPECT_EQ(carried->GetReferenceCount(), references + 1);
    _queue->RemovePendingEventsEverywhere(a);
    EXPECT_EQ(carried->GetReferenceCount(), references);
    EXPECT_EQ(_queue->GetPendingCount(), 1u); // OnKill stays
    _queue->RemovePendingKillEvents(3, a);
    EXPECT_EQ(_queue->GetPendingCount(), 0u);

    Post(a, ON_HANDLE, 7)->PushComInstance(carried);
    Post(a, ON_INT, 0)->PushInt(1);
    _queue->RemovePendingEventsByName(0, STRING("a"));
    EXPECT_EQ(_queue->GetPendingCount(), 1u);
    EXPECT_EQ(carried->GetReferenceCount(), references + 1);
    const u16 targetReferences = a->GetReferenceCount();
    COM_EVENT_QUEUE::Destroy();
    EXPECT_EQ(carried->GetReferenceCount(), references);
    EXPECT_EQ(a->GetReferenceCount(), targetReferences - 1);
    _queue = COM_EVENT_QUEUE::Create();
}

TEST_F(EventQueueTest, ClosedControllerTakesLateBucketsAndKillOnly)
{
    COM_HANDLE a = MakeController("a");
    COM_HANDLE carried;
    carried.CreateNamed(2, "carried");
    const u16 references = carried->GetReferenceCount();
    TEST_CONTROLLER* controller = ControllerOf(a);
    ASSERT_NE(controller, nullptr);
    controller->_eventsClosed = 1;
    Post(a, ON_HANDLE, 0)->PushComInstance(carried);
    Post(a, ON_INT, 3)->PushInt(3);
    Post(a, ON_INT, 4)->PushInt(4);
    Run("function KMR.a:Kill() Log('a:Kill') end");
    COM_EVENT_QUEUE::PostEvent(a, METHOD_KILL, 0);
    _queue->Drain();
    EXPECT_EQ(Log(), "a:Kill a:int:4");
    EXPECT_EQ(carried->GetReferenceCount(), references);
}

TEST_F(EventQueueTest, KillPostsChildrenOnKillFirstAndReleasesAfterTheEventPhase)
{
    COM_HANDLE parent = MakeController("parent");
    COM_HANDLE first = MakeController("first");
    COM_HANDLE second = MakeController("second");
    TEST_CONTROLLER* p = ControllerOf(parent);
    TEST_CONTROLLER* c1 = ControllerOf(first);
    TEST_CONTROLLER* c2 = ControllerOf(second);
    p->Start(nullptr, false);
    c1->SetRootController(parent);
    c2->SetRootController(parent);
    c1->Start(nullptr, false);
    c2->Start(nullptr, false);
    EXPECT_EQ(p->_runningChildren, 2);
    EXPECT_EQ(p->_children.GetCount(), 2u);
    p->Kill(false);
    EXPECT_EQ(p->PostEvent(g_firstTestMethod + ON_INT, 0), nullptr);
    EXPECT_NE(p->PostEvent(EVENT_ON_KILL, 3), nullptr);
    EXPECT_EQ(p->_children.GetCount(), 0u);
    EXPECT_EQ(p->_runningChildren, 0);
    EXPECT_EQ(SCRIPT_EVENT_CONTROLLER::GetKilledCount(), 3u);
    p->Kill(false); // already killing: nothing
    EXPECT_EQ(SCRIPT_EVENT_CONTROLLER::GetKilledCount(), 3u);
    TASK_MANAGER::Get()->RunPhase(FP_EVENTMANAGER);
    EXPECT_EQ(Log(), "second:kill first:kill parent:kill parent:kill");
    EXPECT_EQ(SCRIPT_EVENT_CONTROLLER::GetKilledCount(), 0u);
    EXPECT_EQ(p->_released + c1->_released + c2->_released, 3);
}

TEST_F(EventQueueTest, RestartDropsTheQueuedOnKillAndSilentControllersAreNotListed)
{
    COM_HANDLE a = MakeController("a");
    TEST_CONTROLLER* controller = ControllerOf(a);
    controller->Start(nullptr, false);
    controller->Start(nullptr, true);
    EXPECT_EQ(SCRIPT_EVENT_CONTROLLER::GetKilledCount(), 0u);
    _queue->Drain();
    EXPECT_EQ(Log(), "");

    COM_HANDLE quiet = MakeController("quiet");
    TEST_CONTROLLER* silent = ControllerOf(quiet);
    silent->_killNotification = 0;
    silent->Start(nullptr, false);
    silent->Kill(false);
    EXPECT_EQ(SCRIPT_EVENT_CONTROLLER::GetKilledCount(), 0u);
    EXPECT_EQ(_queue->GetPendingCount(), 0u);
}

TEST_F(EventQueueTest, ActiveListUpdates)
{
    COM_HANDLE a = MakeController("a");
    COM_HANDLE b = MakeController("b");
    TEST_CONTROLLER* first = ControllerOf(a);
    TEST_CONTROLLER* second = ControllerOf(b);
    first->_dequeueOnUpdate = true;
    first->Start(nullptr, false);
    second->Start(nullptr, false);
    EXPECT_EQ(SCRIPT_EVENT_CONTROLLER::GetActiveCount(), 2u);
    SCRIPT_EVENT_CONTROLLER::UpdateActiveControllers(16.0f);
    EXPECT_EQ(first->_updates, 1);
    EXPECT_EQ(second->_updates, 1);
    SCRIPT_EVENT_CONTROLLER::UpdateActiveControllers(16.0f);
    EXPECT_EQ(first->_updates, 1);
    EXPECT_EQ(second->_updates, 2);
    TASK_MANAGER::Get()->RunPhase(FP_SCRIPTCONTROLLERS_JOB);
    EXPECT_EQ(second->_updates, 3);
}

TEST_F(EventQueueTest, ScriptMethodsOfControllers)
{
    COM_HANDLE parent = MakeController("parent");
    COM_HANDLE child = MakeController("child");
    COM_HANDLE other = MakeController("other");
    TEST_CONTROLLER* p = ControllerOf(parent);
    p->Start(nullptr, false);
    Run("KMR.child._Instance = NewOS('child', " + std::to_string(TEST_CLASS) + ", " +
        std::to_string(child->GetInstanceId()) + ") KMR.other._Instance = NewOS('other', " +
        std::to_string(TEST_CLASS) + ", " + std::to_string(other->GetInstanceId()) +
        ") local p = NewOS('parent', " + std::to_string(TEST_CLASS) + ", " +
        std::to_string(parent->GetInstanceId()) +
        ") KMR.child._Instance:SetRootController(p) KMR.other._Instance:SetRootController(p) "
        "KMR.other._Instance:SetInstanceContext({})");
    EXPECT_EQ(ControllerOf(child)->GetRootController().Get(), parent.Get());
    EXPECT_STREQ(ControllerOf(other)->GetInstanceContext()._text->GetData(), "Bad string parameter");
    ControllerOf(child)->Start(nullptr, false);
    ControllerOf(other)->Start(nullptr, false);
    Run("NewOS('parent', " + std::to_string(TEST_CLASS) + ", " + std::to_string(parent->GetInstanceId()) +
        "):KillChildByContext('default_ctx')");
    EXPECT_NE(ControllerOf(child)->_killing, 0);
    EXPECT_EQ(ControllerOf(other)->_killing, 0);
    Run("KMR.other._Instance:SetRootController(nil)");
    EXPECT_TRUE(ControllerOf(other)->GetRootController().IsEmpty());
    EXPECT_EQ(p->_children.GetCount(), 1u);
}

TEST_F(EventQueueTest, KernelControllerClassesInheritTheControllerMethods)
{
    const struct
    {
        const char* _name;
        i32 _index;
        i16 _accessLevel;
    } methods[] = {{"SetRootController", METHOD_SET_ROOT_CONTROLLER, 3},
                   {"OnKill", EVENT_ON_KILL, 3},
                   {"SetInstanceContext", METHOD_SET_INSTANCE_CONTEXT, 3},
                   {"Kill", METHOD_KILL, 4},
                   {"KillChildren", METHOD_KILL_CHILDREN, 2},
                   {"KillChildByContext", METHOD_KILL_CHILD_BY_CONTEXT, 3}};
    const i32 ids[] = {CLASS_SCRIPT_EVENT_CONTROLLER, CLASS_VARIABLE_CONTROLLER,
                       CLASS_VARIABLE_CONNECTOR_CONTROLLER, CLASS_COM_INSTANCE_LIST_ITERATOR, TEST_CLASS};
    for (const i32 id : ids)
    {
        const COM_CLASS_DESCRIPTOR* d = FindClass(id);
        ASSERT_NE(d, nullptr) << id;
        EXPECT_GE(d->GetInstanceSize(), SCRIPT_EVENT_CONTROLLER_SIZE) << id;
        for (const auto& method : methods)
        {
            EXPECT_EQ(d->FindMethod(method._name), method._index) << id << " " << method._name;
            EXPECT_NE(d->GetMethodScriptFunction(method._index), nullptr) << id << " " << method._name;
            EXPECT_EQ(MethodOf(d, method._index)->_accessLevel, method._accessLevel) << method._name;
            // Class tables are built for the banks' classes; the class itself is abstract.
            if (id == CLASS_SCRIPT_EVENT_CONTROLLER || id == TEST_CLASS)
                continue;
            const std::string check =
                std::string("assert(rawget(KMT.") + d->GetName() + "._MT, '" + method._name + "') ~= nil)";
            EXPECT_EQ(Run(check), 0) << id << " " << method._name;
        }
    }
    const u32 onKill = MethodOf(FindClass(CLASS_VARIABLE_CONTROLLER), EVENT_ON_KILL)->GetFlags();
    EXPECT_EQ(onKill, COM_METHOD_DESCRIPTOR::FLAG_DECLARED | COM_METHOD_DESCRIPTOR::FLAG_EVENT |
                          COM_METHOD_DESCRIPTOR::FLAG_KILL_EVENT |
                          COM_METHOD_DESCRIPTOR::FLAG_EVENT_NO_RESULT);
}

TEST_F(EventQueueTest, KernelControllerClassesBuildControllers)
{
    for (const i32 id :
         {CLASS_VARIABLE_CONTROLLER, CLASS_VARIABLE_CONNECTOR_CONTROLLER, CLASS_COM_INSTANCE_LIST_ITERATOR})
    {
        const std::string name = "kernel" + std::to_string(id);
        ASSERT_EQ(Run("KMR." + name + " = {_Instance = NewOS('" + name + "', " + std::to_string(id) +
                      ", 0)} KMR." + name + "._Instance:SetInstanceContext('ctx')"),
                  0);
        COM_HANDLE handle(FindClass(id)->FindInstanceByName(STRING(name.c_str())));
        ASSERT_FALSE(handle.IsEmpty()) << id;
        SCRIPT_EVENT_CONTROLLER* controller = ComCast<SCRIPT_EVENT_CONTROLLER>(handle.GetObject());
        ASSERT_NE(controller, nullptr) << id;
        EXPECT_EQ(controller->GetClass(), FindClass(id));
        EXPECT_STREQ(controller->GetInstanceContext()._text->GetData(), "ctx");
        const u32 active = SCRIPT_EVENT_CONTROLLER::GetActiveCount();
        controller->Start(nullptr, false);
        EXPECT_EQ(SCRIPT_EVENT_CONTROLLER::GetActiveCount(), active + 1);
        // The default update dequeues the controller after its first frame.
        SCRIPT_EVENT_CONTROLLER::UpdateActiveControllers(16.0f);
        EXPECT_EQ(SCRIPT_EVENT_CONTROLLER::GetActiveCount(), active);
        ASSERT_EQ(Run("KMR." + name + "._Instance:Kill()"), 0);
        EXPECT_NE(controller->_killed, 0) << id;
        SCRIPT_EVENT_CONTROLLER::ReleaseKilledControllers();
        EXPECT_EQ(controller->_killed, 0) << id;
    }
    // A communicator that is no controller is never taken for one.
    COM_HANDLE container;
    container.CreateNamed(CLASS_COMMUNICATOR_CONTAINER, "plain");
    EXPECT_EQ(ComCast<SCRIPT_EVENT_CONTROLLER>(container.GetObject()), nullptr);
}
} // namespace
} // namespace KMT

namespace KMT
{
namespace
{
TEST_F(EventQueueTest, CreateControllerGivesANamedTableItsControllerInstance)
{
    const std::string id = std::to_string(TEST_CLASS);
    Run("KMR.made = {} CreateController('made', " + id + ") CreateController('made', " + id + ")");
    Run("ok = HasHandle(KMR.made._Instance) and getmetatable(KMR.made) == controllerMT "
        "and KMR.made._Instance:GetType() == " +
        id);
    lua_getglobal(_state, "ok");
    EXPECT_TRUE(lua_toboolean(_state, -1));
    lua_pop(_state, 1);
    // Created once, then found by name.
    EXPECT_NE(_class->FindInstanceByName(STRING("made")), nullptr);
    Run("first = KMR.made._Instance CreateController('made', " + id + ") same = first == KMR.made._Instance");
    lua_getglobal(_state, "same");
    EXPECT_TRUE(lua_toboolean(_state, -1));
    lua_pop(_state, 1);
    Run("DestroyController('made') gone = KMR.made._Instance == nil");
    lua_getglobal(_state, "gone");
    EXPECT_TRUE(lua_toboolean(_state, -1));
    lua_pop(_state, 1);
}
} // namespace
} // namespace KMT

namespace KMT
{
namespace
{
class COUNTING_INTERFACE : public SCRIPT_INTERFACE
{
public:
    COUNTING_INTERFACE() { _description._functions.PushBack({7, Count}); }
    const SCRIPT_INTERFACE_DESCRIPTION* GetDescription() const override { return &_description; }
    i32 _calls = 0;
    float _last = 0.0f;

private:
    static bool Count(SCRIPT_INTERFACE* self, VALUE_ARRAY& arguments, VALUE_ARRAY&)
    {
        auto* counting = static_cast<COUNTING_INTERFACE*>(self);
        ++counting->_calls;
        counting->_last = arguments.GetCount() > 0 ? arguments[0]._values[0] : -1.0f;
        return true;
    }
    SCRIPT_INTERFACE_DESCRIPTION _description;
};

struct FENCE_LISTENER : LISTENER
{
    i32 _told = 0;
    void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify2(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify3(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    // The one-argument notification, with the fence.
    void Notify4(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { ++_told; }
    void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
};

TEST_F(EventQueueTest, InterfaceEventsAndFences)
{
    SCRIPT_INTERFACE_MANAGER::Create();
    COUNTING_INTERFACE counting;
    ASSERT_TRUE(counting.Bind("Component", "Counter"));
    const SCRIPT_INTERFACE_ID id = counting.GetRegistration()._id;
    auto* kept = new INTERFACE_EVENT(id, 1, 2, 7);
    kept->_arguments.PushFloat(4.0f);
    _queue->Enqueue(kept);
    _queue->Enqueue(new INTERFACE_EVENT(id, 3, 4, 7));
    _queue->Enqueue(new INTERFACE_EVENT(SCRIPT_INTERFACE_ID{9, 9}, 1, 2, 7)); // nobody bound
    auto* fence = new EVENT_FENCE();
    FENCE_LISTENER listener;
    fence->_listeners.AddListener(&listener);
    _queue->Enqueue(fence);
    _queue->RemovePendingInterfaceEvents(0, 3, 4);
    EXPECT_EQ(_queue->GetPendingCount(), 3u);
    _queue->Drain();
    EXPECT_EQ(counting._calls, 1);
    EXPECT_FLOAT_EQ(counting._last, 4.0f);
    EXPECT_EQ(listener._told, 1);
}
} // namespace
} // namespace KMT

namespace KMT
{
namespace
{
TEST_F(EventQueueTest, OnKillLetsTheHandlersSelfGoForMemoryInstances)
{
    COM_HANDLE a = MakeController("mem");
    ASSERT_TRUE(a->HasAnyFlag(COM_INSTANCE::FLAG_MEMORY_DATABASE));
    Run("KMR.mem._Instance = NewOS('mem', " + std::to_string(TEST_CLASS) + ", " +
        std::to_string(a->GetInstanceId()) + ")");
    const u16 references = a->GetReferenceCount();
    COM_EVENT_QUEUE::PostEvent(a, EVENT_ON_KILL, 3);
    _queue->Drain();
    EXPECT_EQ(Log(), "mem:kill");
    Run("held = HasHandle(KMR.mem._Instance)");
    lua_getglobal(_state, "held");
    EXPECT_FALSE(lua_toboolean(_state, -1));
    lua_pop(_state, 1);
    EXPECT_EQ(a->GetReferenceCount(), references - 1);
}
} // namespace
} // namespace KMT
