// Module tasks and ordering pairs, module start and stop, containers, enable modules and the
// example module.
#include "kernel/module.h"

#include "core/hash.h"
#include "kernel/task_manager.h"

#include <cstring>

namespace KMT
{
namespace
{
COMPONENT_TYPE_PAIR* g_componentTypePairs = nullptr;

i32 NameId(const char* name)
{
    return static_cast<i32>(Crc32(name, static_cast<u32>(std::strlen(name))));
}
} // namespace

bool HasTaskOrderPath(const TASK_ORDER_PAIR* first, MODULE_FUNCTION a, MODULE_FUNCTION b)
{
    return HasPairPath(first, a, b);
}

bool AddTaskOrderPair(TASK_ORDER_PAIR*& list, TASK_ORDER_PAIR* pair)
{
    if (HasTaskOrderPath(list, pair->_b, pair->_a))
        return false;
    pair->_next = list;
    list = pair;
    return true;
}

bool IsDerivedComponentType(i32 a, i32 b)
{
    return HasPairPath(g_componentTypePairs, a, b);
}

bool AddComponentTypePair(COMPONENT_TYPE_PAIR* pair)
{
    if (HasPairPath(g_componentTypePairs, pair->_b, pair->_a))
        return false;
    // Kept in declaration order: the path walk only looks forward from each pair.
    pair->_next = nullptr;
    COMPONENT_TYPE_PAIR** link = &g_componentTypePairs;
    while (*link != nullptr)
        link = &(*link)->_next;
    *link = pair;
    return true;
}

void MODULE_TASK::Execute()
{
    // The call may remove and delete this task: nothing of it is read afterwards.
    MODULE* const module = _module;
    const MODULE_FUNCTION function = _function;
    (module->*function)();
}

// ---------------------------------------------------------------------------------------------
// MODULE

MODULE::~MODULE()
{
    _listeners.NotifyEach0();
    Destroy();
    while (!_tasks.IsEmpty())
        RemoveTask(_tasks[0]->_function);
}

void MODULE::Register(MODULE_TASK* task)
{
    TASK_PHASE_CALLBACKS& list = TASK_MANAGER::Get()->GetPhaseCallbacks(task->_phase);
    if (task->_registered)
        list.Remove(task);
    list.Insert(task);
    task->_registered = 1;
}

void MODULE::Unregister(MODULE_TASK* task)
{
    if (!task->_registered)
        return;
    TASK_MANAGER::Get()->GetPhaseCallbacks(task->_phase).Remove(task);
    task->_registered = 0;
}

MODULE_TASK* MODULE::FindTask(MODULE_FUNCTION function) const
{
    for (MODULE_TASK* task : _tasks)
        if (task->_function == function)
            return task;
    return nullptr;
}

bool MODULE::AddTask(MODULE_FUNCTION function, u32 phase)
{
    // A phase outside the table would index past the phase slots.
    if (phase >= FP_COUNT || FindTask(function) != nullptr)
        return false;
    MODULE_TASK* task = new MODULE_TASK(this, function, phase);
    _tasks.PushBack(task);
    for (const TASK_ORDER_PAIR* pair = GetTaskOrder(); pair != nullptr; pair = pair->_next)
    {
        MODULE_TASK* after = FindTask(pair->_a);
        MODULE_TASK* before = FindTask(pair->_b);
        // A refused cycle (-1) is ignored.
        if (after != nullptr && before != nullptr && (after == task || before == task))
            after->AddPredecessor(before);
    }
    if (_state == MODULE_STARTED)
        Register(task);
    return true;
}

void MODULE::RemoveTask(MODULE_FUNCTION function)
{
    MODULE_TASK* task = FindTask(function);
    if (task == nullptr)
        return;
    _tasks.RemoveValue(task);
    for (MODULE_TASK* other : _tasks)
        other->_predecessors.RemoveValue(task);
    if (_state == MODULE_STARTED)
        Unregister(task);
    delete task;
}

void MODULE::Start()
{
    // A destroyed module stays down.
    if (_state != MODULE_STOPPED)
        return;
    for (MODULE_TASK* task : _tasks)
        Register(task);
    _state = MODULE_STARTED;
    OnStart();
    if (_container != nullptr)
    {
        for (MODULE_NODE* node = _container->GetHead(); node != nullptr; node = node->_next)
            if (node->_value != this && node->_value->IsLive())
                node->_value->OnModuleStarted(this);
        _container->_startedListeners.NotifyEach2(reinterpret_cast<LISTENER_ARG>(_container),
                                                  reinterpret_cast<LISTENER_ARG>(this));
    }
    OnStarted();
}

void MODULE::Stop()
{
    if (_state != MODULE_STARTED)
        return;
    OnStopping();
    for (MODULE_TASK* task : _tasks)
        Unregister(task);
    _state = MODULE_STOPPED;
    OnStop();
    if (_container != nullptr)
    {
        for (MODULE_NODE* node = _container->GetHead(); node != nullptr; node = node->_next)
            if (node->_value != this && node->_value->IsLive())
                node->_value->OnModuleStopped(this);
        _container->_stoppedListeners.NotifyEach2(reinterpret_cast<LISTENER_ARG>(_container),
                                                  reinterpret_cast<LISTENER_ARG>(this));
    }
}

void MODULE::Destroy()
{
    Stop();
    if (_state != MODULE_DESTROYED)
    {
        OnDestroy();
        _state = MODULE_DESTROYED;
    }
}

// ---------------------------------------------------------------------------------------------
// MODULE_CONTAINER

MODULE_CONTAINER::~MODULE_CONTAINER()
{
    while (_modules.GetCount() != 0)
        RemoveModule(_modules.GetFirst()->_value);
    _modules.Clear();
}

MODULE_NODE* MODULE_CONTAINER::FindNode(const MODULE* module) const
{
    for (MODULE_NODE* node = _modules.GetFirst(); node != nullptr; node = node->_next)
        if (node->_value == module)
            return node;
    return nullptr;
}

MODULE* MODULE_CONTAINER::AddModule(MODULE* module, bool start)
{
    if (module == nullptr)
        return nullptr;
    module->_container = this;
    for (MODULE_NODE* node = _modules.GetFirst(); node != nullptr; node = node->_next)
        if (node->_value->IsLive())
            node->_value->OnModuleAdded(module);
    _modules.PushBack(module);
    module->OnAddedToContainer(this);
    _addedListeners.NotifyEach2(reinterpret_cast<LISTENER_ARG>(this), reinterpret_cast<LISTENER_ARG>(module));
    if (start)
        module->Start();
    return module;
}

void MODULE_CONTAINER::RemoveModule(MODULE* module)
{
    if (module == nullptr)
        return;
    MODULE_NODE* node = FindNode(module);
    if (node == nullptr)
        return;
    module->Destroy();
    // Unlink after stopping: the stop was told to the other modules of this container.
    _modules.Remove(module);
    module->OnRemovedFromContainer(this);
    for (MODULE_NODE* other = _modules.GetFirst(); other != nullptr; other = other->_next)
        if (other->_value->IsLive())
            other->_value->OnModuleRemoved(module);
    _removedListeners.NotifyEach2(reinterpret_cast<LISTENER_ARG>(this),
                                  reinterpret_cast<LISTENER_ARG>(module));
    delete module;
}

void MODULE_CONTAINER::RemoveModulesOfType(i32 type)
{
    MODULE_NODE* node = _modules.GetFirst();
    while (node != nullptr)
    {
        MODULE_NODE* next = node->_next;
        if (node->_value->GetTypeId() == type)
        {
            RemoveModule(node->_value);
            // A removal may have changed the list beyond the next node: start again.
            next = _modules.GetFirst();
        }
        node = next;
    }
}

MODULE* MODULE_CONTAINER::FindModuleByType(i32 type) const
{
    for (MODULE_NODE* node = _modules.GetFirst(); node != nullptr; node = node->_next)
        if (node->_value->GetTypeId() == type)
            return node->_value;
    return nullptr;
}

u32 MODULE_CONTAINER::CollectModulesOfType(i32 type, ARRAY<MODULE*>& modules) const
{
    u32 appended = 0;
    for (MODULE_NODE* node = _modules.GetFirst(); node != nullptr; node = node->_next)
        if (node->_value->GetTypeId() == type)
        {
            modules.PushBack(node->_value);
            ++appended;
        }
    return appended;
}

// ---------------------------------------------------------------------------------------------
// ENABLE_MODULE

void ENABLE_MODULE::Apply()
{
    _applied = _enabled;
    if (_enabled)
        Enable();
    else
        Disable();
}

void ENABLE_MODULE::OnStarted()
{
    if (_enabled != _applied)
        Apply();
}

void ENABLE_MODULE::OnStopping()
{
    if (_applied)
    {
        _applied = 0;
        Disable();
    }
}

void ENABLE_MODULE::SetEnabled(bool enabled)
{
    const u8 value = enabled ? 1 : 0;
    if (value == _enabled)
        return;
    _enabled = value;
    if (enabled)
        OnEnabled();
    else
        OnDisabled();
    if (GetState() == MODULE_STARTED && _enabled != _applied)
        Apply();
}

// ---------------------------------------------------------------------------------------------
// MODULE_LISTENER

MODULE_LISTENER::~MODULE_LISTENER()
{
    SetModule(nullptr);
}

void MODULE_LISTENER::SetModule(MODULE* module)
{
    if (_module != nullptr)
        _module->GetListeners().RemoveListener(this);
    _module = module;
    if (_module != nullptr)
        _module->GetListeners().AddListener(this);
}

void MODULE_LISTENER::OnModuleGone()
{
    if (_module != nullptr)
        _module->GetListeners().RemoveListener(this);
    _module = nullptr;
}

// ---------------------------------------------------------------------------------------------
// SAMPLE_MODULE

bool SAMPLE_MODULE::s_removeFirstAddSecond = false;
bool SAMPLE_MODULE::s_removeSecond = false;
bool SAMPLE_MODULE::s_addFirst = false;
TASK_ORDER_PAIR* SAMPLE_MODULE::s_taskOrder = nullptr;
i32 SAMPLE_MODULE::s_sampleComponent = NameId("SAMPLE_COMPONENT");
i32 SAMPLE_MODULE::s_sampleComponent1 = NameId("SAMPLE_COMPONENT_1");
i32 SAMPLE_MODULE::s_sampleComponent2 = NameId("SAMPLE_COMPONENT_2");

namespace
{
TASK_ORDER_PAIR g_firstAfterSecond{ModuleFunction(&SAMPLE_MODULE::First),
                                   ModuleFunction(&SAMPLE_MODULE::Second), nullptr};
TASK_ORDER_PAIR g_thirdAfterSecond{ModuleFunction(&SAMPLE_MODULE::Third),
                                   ModuleFunction(&SAMPLE_MODULE::Second), nullptr};
TASK_ORDER_PAIR g_thirdAfterFirst{ModuleFunction(&SAMPLE_MODULE::Third),
                                  ModuleFunction(&SAMPLE_MODULE::First), nullptr};
COMPONENT_TYPE_PAIR g_sampleToSample1{0, 0, nullptr};
COMPONENT_TYPE_PAIR g_sample1ToSample2{0, 0, nullptr};

// Ordering pairs and component-type pairs are declared once, at static initialisation.
struct SAMPLE_REGISTRATION
{
    SAMPLE_REGISTRATION()
    {
        AddTaskOrderPair(SAMPLE_MODULE::s_taskOrder, &g_firstAfterSecond);
        AddTaskOrderPair(SAMPLE_MODULE::s_taskOrder, &g_thirdAfterSecond);
        AddTaskOrderPair(SAMPLE_MODULE::s_taskOrder, &g_thirdAfterFirst);
        g_sampleToSample1 = {NameId("SAMPLE_COMPONENT"), NameId("SAMPLE_COMPONENT_1"), nullptr};
        g_sample1ToSample2 = {NameId("SAMPLE_COMPONENT_1"), NameId("SAMPLE_COMPONENT_2"), nullptr};
        AddComponentTypePair(&g_sampleToSample1);
        AddComponentTypePair(&g_sample1ToSample2);
    }
} g_sampleRegistration;
} // namespace

SAMPLE_MODULE::SAMPLE_MODULE()
{
    AddTask(ModuleFunction(&SAMPLE_MODULE::First), FP_GAMEMANAGER);
    AddTask(ModuleFunction(&SAMPLE_MODULE::Second), FP_GAMEMANAGER);
    AddTask(ModuleFunction(&SAMPLE_MODULE::Third), FP_GAMEMANAGER);
}

i32 SAMPLE_MODULE::GetTypeId() const
{
    return s_sampleComponent;
}

void SAMPLE_MODULE::First()
{
    if (!s_removeFirstAddSecond)
        return;
    s_removeFirstAddSecond = false;
    RemoveTask(ModuleFunction(&SAMPLE_MODULE::First));
    AddTask(ModuleFunction(&SAMPLE_MODULE::Second), FP_GAMEMANAGER);
}

void SAMPLE_MODULE::Second()
{
    if (!s_removeSecond)
        return;
    s_removeSecond = false;
    RemoveTask(ModuleFunction(&SAMPLE_MODULE::Second));
}

void SAMPLE_MODULE::Third()
{
    if (!s_addFirst)
        return;
    s_addFirst = false;
    AddTask(ModuleFunction(&SAMPLE_MODULE::First), FP_GAMEMANAGER);
}
} // namespace KMT
