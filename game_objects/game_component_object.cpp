// GAME_OBJECT's component operations: adding, finding and deleting components, target marking
// and the object steps that queue one component step per component.
#include "game_objects/game_object.h"

#include "game_objects/game_component.h"
#include "game_objects/game_component_steps.h"

namespace KMT
{
bool GAME_OBJECT::AddComponent(GAME_COMPONENT_ABC* component)
{
    GAME_OBJECT* former = component->GetOwner();
    if (former == this)
        return false;
    // Target marking walks the list on any thread under the target lock.
    if (former != nullptr)
    {
        SPIN_LOCK_SCOPE scope(former->_targetLock);
        ARRAY<GAME_COMPONENT_ABC*>& list = former->_components;
        const u32 index = list.IndexOf(0, component);
        if (index != list.GetCount())
            list.EraseAt(index);
    }
    SPIN_LOCK_SCOPE scope(_targetLock);
    _components.PushBack(component);
    component->SetOwner(this);
    return true;
}

void GAME_OBJECT::DeleteComponents()
{
    for (;;)
    {
        GAME_COMPONENT_ABC* component = nullptr;
        {
            // Target marking walks the list on any thread under the target lock.
            SPIN_LOCK_SCOPE scope(_targetLock);
            if (_components.GetCount() == 0)
                return;
            component = _components[_components.GetCount() - 1];
            _components.EraseAt(_components.GetCount() - 1);
        }
        if (component->GetOwner() != this)
            continue;
        // Records still queued must let go before the derived parts are destroyed.
        component->TellLifetimeListeners();
        delete component;
    }
}

GAME_COMPONENT_ABC* GAME_OBJECT::GetComponentExact(const GC_DESCRIPTOR* type) const
{
    for (GAME_COMPONENT_ABC* component : _components)
        if (component->GetDescriptor() == type)
            return component;
    return nullptr;
}

GAME_COMPONENT_ABC* GAME_OBJECT::GetComponent(const GC_DESCRIPTOR* type) const
{
    if (type == nullptr)
        return nullptr;
    for (GAME_COMPONENT_ABC* component : _components)
    {
        const GC_DESCRIPTOR* own = component->GetDescriptor();
        if (own != nullptr && own->IsKindOf(type->GetNameHash()))
            return component;
    }
    return nullptr;
}

GAME_COMPONENT_ABC* GAME_OBJECT::GetParentComponent(const GC_DESCRIPTOR* type) const
{
    GAME_OBJECT_REF reference = GetParentRef();
    // A parent chain that loops ends after this many steps instead of hanging.
    for (u32 depth = 0; depth < 1024 && reference.GetId() != 0; ++depth)
    {
        GAME_OBJECT* ancestor = reference.GetObject();
        if (ancestor == nullptr)
            return nullptr;
        if (GAME_COMPONENT_ABC* component = ancestor->GetComponentExact(type))
            return component;
        reference = ancestor->GetParentRef();
    }
    return nullptr;
}

GCP_VALUE* GAME_OBJECT::FindProperty(const GCP_DESCRIPTOR* type, u64 propertyId) const
{
    if (propertyId == 0)
        return nullptr;
    for (GAME_COMPONENT_ABC* component : _components)
        if (GCP_VALUE* property = component->FindComponentProperty(type, propertyId))
            return property;
    return nullptr;
}

bool GAME_OBJECT::IsInState(i32 state) const
{
    if (GetState() != state)
        return false;
    for (const GAME_COMPONENT_ABC* component : _components)
        if (component->GetState() != state)
            return false;
    return true;
}

void GAME_OBJECT::PrepareComponentsForEntry()
{
    for (GAME_COMPONENT_ABC* component : _components)
        component->PrepareEntry(this);
}

void GAME_OBJECT::TellComponentsUnregistered()
{
    for (GAME_COMPONENT_ABC* component : _components)
        component->OnUnregisterEntry(this);
}

// --- Target marking --------------------------------------------------------------------------

template <typename CONDITION> bool GAME_OBJECT::MarkTarget(i32 target, CONDITION condition)
{
    SPIN_LOCK_SCOPE scope(_targetLock);
    if (!condition(GetTargetState()))
        return false;
    _targetState.store(target, std::memory_order_release);
    for (u32 i = _components.GetCount(); i-- > 0;)
        _components[i]->ChangeTarget(target);
    return true;
}

bool GAME_OBJECT::MarkRegister()
{
    return MarkTarget(STATE_REGISTERED_MAIN, [](i32 target) { return target < STATE_REGISTERED_MAIN; });
}

bool GAME_OBJECT::MarkActivate()
{
    return MarkTarget(STATE_ACTIVATED, [](i32 target) { return target < STATE_ACTIVATED; });
}

bool GAME_OBJECT::MarkDeactivate()
{
    return MarkTarget(STATE_REGISTERED_MAIN, [](i32 target) { return target > STATE_REGISTERED_MAIN; });
}

bool GAME_OBJECT::MarkUnregister()
{
    return MarkTarget(STATE_RELEASED, [](i32 target) { return target > STATE_RELEASED; });
}

bool GAME_OBJECT::MarkDestroy()
{
    return MarkTarget(STATE_DESTROYED, [](i32 target) { return target >= STATE_RELEASED; });
}

// --- Object steps ------------------------------------------------------------------------------

bool GAME_OBJECT::QueueStep(COMPONENT_STEP_QUEUE& queue, i32 from, i32 to, i32 code, PROPERTY_NODE restore)
{
    Pin();
    const bool up = to > from;
    const i32 target = GetTargetState();
    const i32 state = GetState();
    bool runs = (up ? target > from : target < from) && (state == from || state == to);
    if (runs)
    {
        // Up: done when the object and every component reached the new state; down: when none
        // is still at the old one.
        bool done = up ? state >= to : state < from;
        for (const GAME_COMPONENT_ABC* component : _components)
            done = done && (up ? component->GetState() >= to : component->GetState() < from);
        runs = !done;
    }
    if (runs)
    {
        SetState(to);
        queue.AddAll(static_cast<COMPONENT_STEP_CODE>(code), _components.GetData(), _components.GetCount(),
                     HasFlag(FLAG_ABSTRACT), restore);
    }
    Unpin();
    return runs;
}

bool GAME_OBJECT::Instantiate(COMPONENT_STEP_QUEUE& queue)
{
    return QueueStep(queue, STATE_RELEASED, STATE_INSTANTIATED, STEP_INSTANTIATE, PROPERTY_NODE());
}

bool GAME_OBJECT::RegisterThread(COMPONENT_STEP_QUEUE& queue, PROPERTY_NODE restore)
{
    return QueueStep(queue, STATE_INSTANTIATED, STATE_REGISTERED_THREAD, STEP_REGISTER_THREAD, restore);
}

bool GAME_OBJECT::RegisterMain(COMPONENT_STEP_QUEUE& queue, PROPERTY_NODE restore)
{
    return QueueStep(queue, STATE_REGISTERED_THREAD, STATE_REGISTERED_MAIN, STEP_REGISTER_MAIN, restore);
}

bool GAME_OBJECT::Activate(COMPONENT_STEP_QUEUE& queue, PROPERTY_NODE restore)
{
    return QueueStep(queue, STATE_REGISTERED_MAIN, STATE_ACTIVATED, STEP_ACTIVATE, restore);
}

bool GAME_OBJECT::Deactivate(COMPONENT_STEP_QUEUE& queue)
{
    return QueueStep(queue, STATE_ACTIVATED, STATE_REGISTERED_MAIN, STEP_DEACTIVATE, PROPERTY_NODE());
}

bool GAME_OBJECT::UnregisterMain(COMPONENT_STEP_QUEUE& queue)
{
    return QueueStep(queue, STATE_REGISTERED_MAIN, STATE_REGISTERED_THREAD, STEP_UNREGISTER_MAIN,
                     PROPERTY_NODE());
}

bool GAME_OBJECT::UnregisterThread(COMPONENT_STEP_QUEUE& queue)
{
    return QueueStep(queue, STATE_REGISTERED_THREAD, STATE_INSTANTIATED, STEP_UNREGISTER_THREAD,
                     PROPERTY_NODE());
}

bool GAME_OBJECT::Release(COMPONENT_STEP_QUEUE& queue)
{
    return QueueStep(queue, STATE_INSTANTIATED, STATE_RELEASED, STEP_RELEASE, PROPERTY_NODE());
}
} // namespace KMT
