// Module framework: task ordering, start and stop, container notifications, enable modules.
#include "kernel/module.h"

#include "core/hash.h"
#include "core/string.h"
#include "kernel/task_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KMT
{
namespace
{
std::vector<std::string> g_log;

class LOGGING_MODULE : public MODULE
{
public:
    explicit LOGGING_MODULE(const char* name, i32 type = 1) : _name(name), _type(type) {}
    ~LOGGING_MODULE() override { g_log.push_back(_name + ".deleted"); }

    void OnStart() override { Log("OnStart"); }
    void OnStop() override { Log("OnStop"); }
    void OnStarted() override { Log("OnStarted"); }
    void OnStopping() override { Log("OnStopping"); }
    void OnAddedToContainer(MODULE_CONTAINER*) override { Log("OnAddedToContainer"); }
    void OnRemovedFromContainer(MODULE_CONTAINER*) override { Log("OnRemovedFromContainer"); }
    void OnDestroy() override { Log("OnDestroy"); }
    void OnModuleAdded(MODULE* other) override { Log("OnModuleAdded", other); }
    void OnModuleRemoved(MODULE* other) override { Log("OnModuleRemoved", other); }
    void OnModuleStarted(MODULE* other) override { Log("OnModuleStarted", other); }
    void OnModuleStopped(MODULE* other) override { Log("OnModuleStopped", other); }
    i32 GetTypeId() const override { return _type; }
    const TASK_ORDER_PAIR* GetTaskOrder() const override { return s_order; }

    void TaskA() { g_log.push_back(_name + ".A"); }
    void TaskB() { g_log.push_back(_name + ".B"); }
    void TaskC() { g_log.push_back(_name + ".C"); }

    void Log(const char* what, MODULE* other = nullptr)
    {
        std::string line = _name + "." + what;
        if (other != nullptr)
            line += "(" + static_cast<LOGGING_MODULE*>(other)->_name + ")";
        g_log.push_back(line);
    }

    std::string _name;
    i32 _type;
    static TASK_ORDER_PAIR* s_order;
};
TASK_ORDER_PAIR* LOGGING_MODULE::s_order = nullptr;
// A runs after B.
TASK_ORDER_PAIR g_aAfterB{ModuleFunction(&LOGGING_MODULE::TaskA), ModuleFunction(&LOGGING_MODULE::TaskB),
                          nullptr};
const bool g_orderDeclared = AddTaskOrderPair(LOGGING_MODULE::s_order, &g_aAfterB);

class CONTAINER_LISTENER : public LISTENER
{
public:
    explicit CONTAINER_LISTENER(const char* what) : _what(what) {}
    void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify2(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify3(LISTENER_ARG, LISTENER_ARG module, LISTENER_ARG) override
    {
        g_log.push_back("listener." + _what + "(" + reinterpret_cast<LOGGING_MODULE*>(module)->_name + ")");
    }
    void Notify4(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    std::string _what;
};

std::vector<MODULE_FUNCTION> PhaseOrder(u32 phase)
{
    std::vector<MODULE_FUNCTION> order;
    for (PHASE_CALLBACK* entry = TASK_MANAGER::Get()->GetPhaseCallbacks(phase).GetHead(); entry != nullptr;
         entry = TASK_PHASE_CALLBACKS::Next(entry))
        order.push_back(static_cast<MODULE_TASK*>(entry)->_function);
    return order;
}

constexpr u32 TEST_PHASE = FP_AI_CORE;
const MODULE_FUNCTION A = ModuleFunction(&LOGGING_MODULE::TaskA);
const MODULE_FUNCTION B = ModuleFunction(&LOGGING_MODULE::TaskB);
const MODULE_FUNCTION C = ModuleFunction(&LOGGING_MODULE::TaskC);
} // namespace

TEST(Module, DeclaredPairOrdersTasksWhicheverIsAddedFirst)
{
    ASSERT_TRUE(g_orderDeclared);
    for (bool aFirst : {true, false})
    {
        LOGGING_MODULE module("m");
        module.Start();
        if (aFirst)
        {
            EXPECT_TRUE(module.AddTask(A, TEST_PHASE));
            EXPECT_TRUE(module.AddTask(B, TEST_PHASE));
        }
        else
        {
            EXPECT_TRUE(module.AddTask(B, TEST_PHASE));
            EXPECT_TRUE(module.AddTask(A, TEST_PHASE));
        }
        EXPECT_FALSE(module.AddTask(A, TEST_PHASE)); // one task per function
        EXPECT_EQ(module.GetTaskCount(), 2u);
        const std::vector<MODULE_FUNCTION> order = PhaseOrder(TEST_PHASE);
        ASSERT_EQ(order.size(), 2u);
        EXPECT_TRUE(order[0] == B && order[1] == A) << aFirst;
        g_log.clear();
        TASK_MANAGER::Get()->RunPhase(TEST_PHASE);
        EXPECT_EQ(g_log, (std::vector<std::string>{"m.B", "m.A"}));
        g_log.clear();
    }
    EXPECT_TRUE(PhaseOrder(TEST_PHASE).empty()); // destruction unregistered everything
    g_log.clear();
}

TEST(Module, TasksAreRegisteredExactlyWhileStarted)
{
    LOGGING_MODULE module("m");
    module.AddTask(C, TEST_PHASE);
    EXPECT_TRUE(PhaseOrder(TEST_PHASE).empty());
    module.Start();
    EXPECT_EQ(PhaseOrder(TEST_PHASE).size(), 1u);
    EXPECT_EQ(module.GetTask(0)->_registered, 1);
    module.Stop();
    EXPECT_TRUE(PhaseOrder(TEST_PHASE).empty());
    module.Start();
    module.RemoveTask(C);
    EXPECT_TRUE(PhaseOrder(TEST_PHASE).empty());
    EXPECT_EQ(module.GetTaskCount(), 0u);
    module.RemoveTask(C); // absent: nothing
    EXPECT_FALSE(module.AddTask(A, FP_COUNT));
    g_log.clear();
}

TEST(Module, StartingTwiceOrStoppingTwiceCallsNothing)
{
    MODULE_CONTAINER container;
    LOGGING_MODULE* module =
        static_cast<LOGGING_MODULE*>(container.AddModule(new LOGGING_MODULE("m"), false));
    g_log.clear();
    module->Stop();
    EXPECT_TRUE(g_log.empty());
    module->Start();
    g_log.clear();
    module->Start();
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(module->GetState(), static_cast<u32>(MODULE_STARTED));
}

TEST(Module, ContainerNotificationOrder)
{
    CONTAINER_LISTENER added("added");
    CONTAINER_LISTENER removed("removed");
    CONTAINER_LISTENER started("started");
    CONTAINER_LISTENER stopped("stopped");
    {
        MODULE_CONTAINER container;
        container._addedListeners.AddListener(&added);
        container._removedListeners.AddListener(&removed);
        container._startedListeners.AddListener(&started);
        container._stoppedListeners.AddListener(&stopped);
        g_log.clear();
        LOGGING_MODULE* x = static_cast<LOGGING_MODULE*>(container.AddModule(new LOGGING_MODULE("x"), true));
        EXPECT_EQ(g_log, (std::vector<std::string>{"x.OnAddedToContainer", "listener.added(x)", "x.OnStart",
                                                   "listener.started(x)", "x.OnStarted"}));
        g_log.clear();
        LOGGING_MODULE* y = static_cast<LOGGING_MODULE*>(container.AddModule(new LOGGING_MODULE("y"), true));
        EXPECT_EQ(g_log, (std::vector<std::string>{"x.OnModuleAdded(y)", "y.OnAddedToContainer",
                                                   "listener.added(y)", "y.OnStart", "x.OnModuleStarted(y)",
                                                   "listener.started(y)", "y.OnStarted"}));
        container.AddModule(new LOGGING_MODULE("z"), false);
        g_log.clear();
        container.RemoveModule(y);
        EXPECT_EQ(g_log,
                  (std::vector<std::string>{"y.OnStopping", "y.OnStop", "x.OnModuleStopped(y)",
                                            "z.OnModuleStopped(y)", "listener.stopped(y)", "y.OnDestroy",
                                            "y.OnRemovedFromContainer", "x.OnModuleRemoved(y)",
                                            "z.OnModuleRemoved(y)", "listener.removed(y)", "y.deleted"}));
        EXPECT_EQ(container.GetCount(), 2u);
        // A module of no container is left alone.
        LOGGING_MODULE stray("stray");
        g_log.clear();
        container.RemoveModule(&stray);
        container.RemoveModule(nullptr);
        EXPECT_TRUE(g_log.empty());
        EXPECT_EQ(container.AddModule(nullptr, true), nullptr);
        (void)x;
        g_log.clear();
    }
    // The container removed the rest, head first.
    ASSERT_GE(g_log.size(), 3u);
    EXPECT_EQ(g_log[0], "stray.deleted");
    EXPECT_EQ(g_log[1], "x.OnStopping");
    EXPECT_EQ(g_log[g_log.size() - 2], "listener.removed(z)");
    EXPECT_EQ(g_log.back(), "z.deleted");
    g_log.clear();
}

TEST(Module, TypeQueries)
{
    MODULE_CONTAINER container;
    container.AddModule(new LOGGING_MODULE("a", 1), false);
    MODULE* b = container.AddModule(new LOGGING_MODULE("b", 2), false);
    container.AddModule(new LOGGING_MODULE("c", 1), false);
    EXPECT_EQ(container.FindModuleByType(2), b);
    EXPECT_EQ(container.FindModuleByType(3), nullptr);
    ARRAY<MODULE*> found;
    EXPECT_EQ(container.CollectModulesOfType(1, found), 2u);
    EXPECT_EQ(container.CollectModulesOfType(2, found), 1u);
    EXPECT_EQ(found.GetCount(), 3u);
    container.RemoveModulesOfType(1);
    EXPECT_EQ(container.GetCount(), 1u);
    EXPECT_EQ(container.GetHead()->_value, b);
    g_log.clear();
}

namespace
{
class SWITCH_MODULE : public ENABLE_MODULE
{
public:
    void Enable() override { g_log.push_back("Enable"); }
    void Disable() override { g_log.push_back("Disable"); }
    void OnEnabled() override { g_log.push_back("OnEnabled"); }
    void OnDisabled() override { g_log.push_back("OnDisabled"); }
    i32 GetTypeId() const override { return 7; }
    const TASK_ORDER_PAIR* GetTaskOrder() const override { return nullptr; }
};
} // namespace

TEST(Module, EnableModuleAppliesOnlyWhileStarted)
{
    SWITCH_MODULE module;
    g_log.clear();
    module.SetEnabled(true);
    EXPECT_EQ(g_log, (std::vector<std::string>{"OnEnabled"}));
    module.SetEnabled(true);
    EXPECT_EQ(g_log.size(), 1u);
    module.Start();
    EXPECT_EQ(g_log, (std::vector<std::string>{"OnEnabled", "Enable"}));
    EXPECT_TRUE(module.IsApplied());
    module.SetEnabled(false);
    EXPECT_EQ(g_log, (std::vector<std::string>{"OnEnabled", "Enable", "OnDisabled", "Disable"}));
    module.SetEnabled(true);
    module.Stop();
    EXPECT_EQ(g_log.back(), "Disable");
    EXPECT_FALSE(module.IsApplied());
    g_log.clear();
}

TEST(Module, ListenerForgetsAModuleThatGoes)
{
    LOGGING_MODULE* module = new LOGGING_MODULE("m");
    MODULE_LISTENER first;
    MODULE_LISTENER second;
    first.SetModule(module);
    second.SetModule(module);
    EXPECT_EQ(module->GetListeners().GetListenerCount(), 2u);
    second.SetModule(nullptr);
    EXPECT_EQ(module->GetListeners().GetListenerCount(), 1u);
    delete module;
    EXPECT_EQ(first.GetModule(), nullptr);
    EXPECT_EQ(first.GetOwnerListCount(), 0u);
    g_log.clear();
}

TEST(Module, OrderPathsAndComponentTypes)
{
    const MODULE_FUNCTION first = ModuleFunction(&SAMPLE_MODULE::First);
    const MODULE_FUNCTION second = ModuleFunction(&SAMPLE_MODULE::Second);
    const MODULE_FUNCTION third = ModuleFunction(&SAMPLE_MODULE::Third);
    const TASK_ORDER_PAIR* order = SAMPLE_MODULE::s_taskOrder;
    EXPECT_FALSE(HasTaskOrderPath(order, first, first));
    EXPECT_TRUE(HasTaskOrderPath(order, first, second));
    EXPECT_TRUE(HasTaskOrderPath(order, third, second));
    EXPECT_FALSE(HasTaskOrderPath(order, second, third));
    // A pair that would close a cycle is refused.
    TASK_ORDER_PAIR copyList[2] = {{first, second, nullptr}, {second, first, nullptr}};
    TASK_ORDER_PAIR* list = nullptr;
    EXPECT_TRUE(AddTaskOrderPair(list, &copyList[0]));
    EXPECT_FALSE(AddTaskOrderPair(list, &copyList[1]));
    EXPECT_EQ(list, &copyList[0]);

    const i32 s = static_cast<i32>(StringCrc32("SAMPLE_COMPONENT"));
    const i32 s1 = static_cast<i32>(StringCrc32("SAMPLE_COMPONENT_1"));
    const i32 s2 = static_cast<i32>(StringCrc32("SAMPLE_COMPONENT_2"));
    EXPECT_EQ(SAMPLE_MODULE::s_sampleComponent, s);
    EXPECT_TRUE(IsDerivedComponentType(s, s1));
    EXPECT_TRUE(IsDerivedComponentType(s, s2));
    EXPECT_TRUE(IsDerivedComponentType(s1, s2));
    EXPECT_FALSE(IsDerivedComponentType(s2, s));
    EXPECT_FALSE(IsDerivedComponentType(s, s));
}

TEST(Module, SampleModuleChangesItsTasksWhileThePhaseRuns)
{
    const MODULE_FUNCTION first = ModuleFunction(&SAMPLE_MODULE::First);
    const MODULE_FUNCTION second = ModuleFunction(&SAMPLE_MODULE::Second);
    const MODULE_FUNCTION third = ModuleFunction(&SAMPLE_MODULE::Third);
    MODULE_CONTAINER container;
    container.AddModule(new SAMPLE_MODULE(), true);
    EXPECT_EQ(PhaseOrder(FP_GAMEMANAGER), (std::vector<MODULE_FUNCTION>{second, first, third}));
    SAMPLE_MODULE::s_removeFirstAddSecond = true;
    TASK_MANAGER::Get()->RunPhase(FP_GAMEMANAGER);
    EXPECT_FALSE(SAMPLE_MODULE::s_removeFirstAddSecond);
    EXPECT_EQ(PhaseOrder(FP_GAMEMANAGER), (std::vector<MODULE_FUNCTION>{second, third}));
    SAMPLE_MODULE::s_addFirst = true;
    TASK_MANAGER::Get()->RunPhase(FP_GAMEMANAGER);
    EXPECT_EQ(PhaseOrder(FP_GAMEMANAGER), (std::vector<MODULE_FUNCTION>{second, first, third}));
    SAMPLE_MODULE::s_removeSecond = true;
    TASK_MANAGER::Get()->RunPhase(FP_GAMEMANAGER);
    EXPECT_EQ(PhaseOrder(FP_GAMEMANAGER), (std::vector<MODULE_FUNCTION>{first, third}));
    container.RemoveModulesOfType(SAMPLE_MODULE::s_sampleComponent);
    EXPECT_TRUE(PhaseOrder(FP_GAMEMANAGER).empty());
}
} // namespace KMT
