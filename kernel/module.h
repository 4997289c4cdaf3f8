// MODULE and MODULE_CONTAINER: units of engine behaviour that own per-frame tasks, started and
// stopped as a whole, telling each other and the container's listeners of every change.
#pragma once

#include "core/array.h"
#include "core/list.h"
#include "core/listener_list.h"
#include "core/types.h"
#include "kernel/task.h"

namespace KMT
{
class MODULE;
class MODULE_CONTAINER;

enum MODULE_STATE : u32
{
    MODULE_STOPPED = 0,
    MODULE_STARTED = 1,
    MODULE_DESTROYED = 2,
};

using MODULE_FUNCTION = void (MODULE::*)();

// Casts a member function of a module class to the form tasks and ordering pairs keep.
template <typename T> constexpr MODULE_FUNCTION ModuleFunction(void (T::*function)())
{
    return static_cast<MODULE_FUNCTION>(function);
}

// The task of A runs after the task of B within their phase.
struct TASK_ORDER_PAIR
{
    MODULE_FUNCTION _a;
    MODULE_FUNCTION _b;
    TASK_ORDER_PAIR* _next;
};

// Base and derived component types by type id.
struct COMPONENT_TYPE_PAIR
{
    i32 _a;
    i32 _b;
    COMPONENT_TYPE_PAIR* _next;
};

// True when a pair (a, b) is met walking from p, or when one is reached through a pair's
// second element: the walk follows every pair's second element, whatever its first.
template <typename PAIR, typename VALUE> bool HasPairPath(const PAIR* p, const VALUE& a, const VALUE& b)
{
    if (a == b)
        return false;
    for (const PAIR* pair = p; pair != nullptr; pair = pair->_next)
    {
        if (pair->_a == a && pair->_b == b)
            return true;
        if (!(pair->_b == a) && HasPairPath(pair, pair->_b, b))
            return true;
    }
    return false;
}

bool HasTaskOrderPath(const TASK_ORDER_PAIR* first, MODULE_FUNCTION a, MODULE_FUNCTION b);
// Prepends the pair to a class's list unless it would close a cycle; false when refused.
bool AddTaskOrderPair(TASK_ORDER_PAIR*& list, TASK_ORDER_PAIR* pair);

bool IsDerivedComponentType(i32 a, i32 b);
// Appends a pair to the global component-type list unless it would close a cycle.
bool AddComponentTypePair(COMPONENT_TYPE_PAIR* pair);

// Calls one member function of its module in one frame phase.
class MODULE_TASK : public PHASE_CALLBACK
{
public:
    MODULE_TASK(MODULE* module, MODULE_FUNCTION function, u32 phase) : _function(function), _module(module)
    {
        _phase = phase;
    }
    void Execute() override;

    MODULE_FUNCTION _function;
    MODULE* _module;
};

class MODULE
{
public:
    MODULE() = default;
    MODULE(const MODULE&) = delete;
    MODULE& operator=(const MODULE&) = delete;
    virtual ~MODULE();
    virtual void OnStart() {}
    virtual void OnStop() {}
    virtual void OnStarted() {}
    virtual void OnStopping() {}
    virtual void OnAddedToContainer(MODULE_CONTAINER*) {}
    virtual void OnRemovedFromContainer(MODULE_CONTAINER*) {}
    virtual void OnDestroy() {}
    virtual void OnModuleAdded(MODULE*) {}
    virtual void OnModuleRemoved(MODULE*) {}
    virtual void OnModuleStarted(MODULE*) {}
    virtual void OnModuleStopped(MODULE*) {}
    virtual i32 GetTypeId() const = 0;
    virtual const TASK_ORDER_PAIR* GetTaskOrder() const = 0;

    // False, changing nothing, when a task already calls the function.
    bool AddTask(MODULE_FUNCTION function, u32 phase);
    void RemoveTask(MODULE_FUNCTION function);
    void Start();
    void Stop();
    // Stops the module and calls OnDestroy once; the state becomes destroyed.
    void Destroy();

    MODULE_TASK* FindTask(MODULE_FUNCTION function) const;
    u32 GetState() const { return _state; }
    bool IsLive() const { return _state != MODULE_DESTROYED; }
    MODULE_CONTAINER* GetContainer() const { return _container; }
    u32 GetTaskCount() const { return _tasks.GetCount(); }
    MODULE_TASK* GetTask(u32 index) const { return _tasks[index]; }
    LISTENER_LIST& GetListeners() { return _listeners; }

private:
    friend class MODULE_CONTAINER;

    static void Register(MODULE_TASK* task);
    static void Unregister(MODULE_TASK* task);

    LISTENER_LIST _listeners;
    ARRAY<MODULE_TASK*> _tasks;
    u32 _state = MODULE_STOPPED;
    MODULE_CONTAINER* _container = nullptr;
};

using MODULE_NODE = LIST<MODULE*>::NODE;

class MODULE_CONTAINER
{
public:
    MODULE_CONTAINER() = default;
    MODULE_CONTAINER(const MODULE_CONTAINER&) = delete;
    MODULE_CONTAINER& operator=(const MODULE_CONTAINER&) = delete;
    virtual ~MODULE_CONTAINER();

    MODULE* AddModule(MODULE* module, bool start);
    // A module of another container (or none) is left alone.
    void RemoveModule(MODULE* module);
    void RemoveModulesOfType(i32 type);
    MODULE* FindModuleByType(i32 type) const;
    // Appends every module of that type; returns how many were appended.
    u32 CollectModulesOfType(i32 type, ARRAY<MODULE*>& modules) const;

    u32 GetCount() const { return static_cast<u32>(_modules.GetCount()); }
    MODULE_NODE* GetHead() const { return _modules.GetFirst(); }

    // Told with (container, module).
    LISTENER_LIST _addedListeners;
    LISTENER_LIST _removedListeners;
    LISTENER_LIST _startedListeners;
    LISTENER_LIST _stoppedListeners;

private:
    friend class MODULE;

    MODULE_NODE* FindNode(const MODULE* module) const;

    LIST<MODULE*> _modules;
};

class ENABLE_MODULE : public MODULE
{
public:
    virtual void Enable() {}
    virtual void Disable() {}
    virtual void OnEnabled() {}
    virtual void OnDisabled() {}

    void OnStarted() override;
    void OnStopping() override;
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return _enabled != 0; }
    bool IsApplied() const { return _applied != 0; }

private:
    void Apply();

    u8 _enabled = 0;
    u8 _applied = 0;
};

// Listens to one module; forgets it when the module goes.
class MODULE_LISTENER : public LISTENER
{
public:
    MODULE_LISTENER() = default;
    ~MODULE_LISTENER() override;
    void SetModule(MODULE* module);
    MODULE* GetModule() const { return _module; }

    void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify2(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify3(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify4(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    // The module's no-argument notification: it is going.
    void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { OnModuleGone(); }
    virtual void OnModuleGone();

private:
    MODULE* _module = nullptr;
};

// The example module: three tasks in FP_GAMEMANAGER driven by process-wide flags.
class SAMPLE_MODULE : public MODULE
{
public:
    // Set by the caller; each task clears its own when it acts on it.
    static bool s_removeFirstAddSecond;
    static bool s_removeSecond;
    static bool s_addFirst;

    SAMPLE_MODULE();
    i32 GetTypeId() const override;
    const TASK_ORDER_PAIR* GetTaskOrder() const override { return s_taskOrder; }

    void First();
    void Second();
    void Third();

    static TASK_ORDER_PAIR* s_taskOrder;
    static i32 s_sampleComponent;
    static i32 s_sampleComponent1;
    static i32 s_sampleComponent2;
};
} // namespace KMT
