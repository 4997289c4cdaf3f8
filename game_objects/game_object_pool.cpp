// Pools of ready template copies and the job that fills them.
#include "game_objects/game_object_pool.h"

#include "game_objects/game_engine.h"
#include "game_objects/game_object.h"
#include "game_objects/game_object_instantiate.h"

#include "kernel/frame_phases.h"
#include "kernel/task_manager.h"

namespace KMT
{
namespace
{
void DeletePooledObject(GAME_OBJECT* object)
{
    object->DeleteComponents();
    delete object;
}
} // namespace

INSTANCE_POOL::INSTANCE_POOL(GAME_OBJECT* templateObject) : _template(templateObject->GetIdentity()) {}

INSTANCE_POOL::~INSTANCE_POOL()
{
    RemoveTask();
    for (i32 i = 0; i <= _top; ++i)
        DeletePooledObject(_ready[static_cast<u32>(i)]);
}

void* INSTANCE_POOL::TaskMain(void* owner, void*, void*, void*)
{
    static_cast<INSTANCE_POOL*>(owner)->RunFrame();
    return nullptr;
}

void INSTANCE_POOL::AddTask()
{
    if (_task != nullptr)
        return;
    _task = new CALLBACK_TASK(this, &INSTANCE_POOL::TaskMain);
    _task->_phase = FP_GAMEOBJECTFACTORY;
    if (TASK_MANAGER* manager = TASK_MANAGER::Peek())
    {
        manager->AddTask(_task);
        _task->_registered = 1;
    }
}

void INSTANCE_POOL::RemoveTask()
{
    if (_task == nullptr)
        return;
    if (_task->_registered != 0)
        if (TASK_MANAGER* manager = TASK_MANAGER::Peek())
            manager->RemoveTask(_task);
    _task->_registered = 0;
    delete _task;
    _task = nullptr;
}

void INSTANCE_POOL::SetSize(i32 size)
{
    ARRAY<GAME_OBJECT*> dropped;
    {
        SPIN_LOCK_SCOPE scope(_lock);
        while (_top >= 0 && _top >= size)
            dropped.PushBack(_ready[static_cast<u32>(_top--)]);
        _size = size > 0 ? size : 0;
        _ready.Resize(static_cast<u32>(_size), nullptr);
        if (_top + 1 < _size)
            _refill = true;
    }
    for (GAME_OBJECT* object : dropped)
        DeletePooledObject(object);
    if (size < 1)
        RemoveTask();
    else
        AddTask();
}

i32 INSTANCE_POOL::GetSize()
{
    SPIN_LOCK_SCOPE scope(_lock);
    return _size;
}

i32 INSTANCE_POOL::GetTop()
{
    SPIN_LOCK_SCOPE scope(_lock);
    return _top;
}

bool INSTANCE_POOL::HasFreeSlot()
{
    SPIN_LOCK_SCOPE scope(_lock);
    return _top + 1 < _size;
}

bool INSTANCE_POOL::IsRefillWanted()
{
    SPIN_LOCK_SCOPE scope(_lock);
    return _refill;
}

GAME_OBJECT* INSTANCE_POOL::Take()
{
    SPIN_LOCK_SCOPE scope(_lock);
    if (_top < 0)
        return nullptr;
    GAME_OBJECT* object = _ready[static_cast<u32>(_top)];
    _ready[static_cast<u32>(_top--)] = nullptr;
    _refill = true;
    return object;
}

bool INSTANCE_POOL::Push(GAME_OBJECT* instance)
{
    SPIN_LOCK_SCOPE scope(_lock);
    if (_top + 1 >= _size)
        return false;
    _ready[static_cast<u32>(++_top)] = instance;
    return true;
}

void INSTANCE_POOL::RunFrame()
{
    {
        SPIN_LOCK_SCOPE scope(_lock);
        if (!_refill)
            return;
        _refill = false;
    }
    GAME_ENGINE* world = GAME_ENGINE::Get();
    if (world == nullptr)
        return;
    GAME_FACTORY& factory = world->GetFactory();
    auto* job = static_cast<PRECREATE_POOL_JOB*>(factory.CreateJob(GFJ_PRECREATE_POOL));
    if (job == nullptr)
        return;
    job->SetTemplate(_template);
    factory.Submit(job, GFM_CHILD_OR_QUEUE);
}

INSTANCE_POOL* CreateInstancePool(GAME_OBJECT& object)
{
    if (object.GetInstancePool() == nullptr)
        object.SetInstancePool(new INSTANCE_POOL(&object));
    return object.GetInstancePool();
}

void DeleteInstancePool(INSTANCE_POOL* pool)
{
    delete pool;
}

void PrecreateInstance(GAME_OBJECT& templateObject)
{
    INSTANCE_POOL* pool = templateObject.GetInstancePool();
    if (pool == nullptr)
        return;
    GAME_OBJECT* instance = NewObject(true, false);
    instance->SetLabel(templateObject.GetLabel().GetData());
    instance->SetContextName(templateObject.GetContextName().GetData());
    instance->SetIdentity(templateObject.GetId(), templateObject.GetContextId());
    instance->SetParentIdentity(templateObject.GetParentIdentity());
    CloneComponents(*instance, templateObject);
    if (!pool->Push(instance))
        DeletePooledObject(instance);

    templateObject.LockHierarchy();
    ARRAY<GAME_OBJECT_IDENTITY> children;
    for (const GAME_OBJECT_REF& child : templateObject.GetChildren())
        children.PushBack(child.GetIdentity());
    templateObject.UnlockHierarchy();
    for (const GAME_OBJECT_IDENTITY& identity : children)
    {
        GAME_OBJECT_REF reference(identity);
        reference.Resolve();
        const GAME_OBJECT_ENTRY* entry = reference.GetEntry();
        GAME_OBJECT* child = entry != nullptr ? entry->GetOwnObject() : nullptr;
        if (child != nullptr && child->GetInstancePool() != nullptr)
            PrecreateInstance(*child);
    }
}

void PRECREATE_POOL_JOB::WorkerStep()
{
    GAME_OBJECT* templateObject = _template.GetObject();
    if (templateObject == nullptr || templateObject->GetInstancePool() == nullptr)
        return;
    // Each pass pushes one copy; a pool that refuses it ends the loop.
    while (templateObject->GetInstancePool()->HasFreeSlot())
    {
        const i32 before = templateObject->GetInstancePool()->GetTop();
        PrecreateInstance(*templateObject);
        if (templateObject->GetInstancePool()->GetTop() == before)
            break;
    }
}
} // namespace KMT
