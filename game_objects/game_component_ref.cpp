// GAME_COMPONENT_REF.
#include "game_objects/game_component_ref.h"

#include "game_objects/game_component.h"
#include "game_objects/game_engine.h"
#include "game_objects/game_object.h"

namespace KMT
{
namespace
{
// Binding changes take the world lock before the reference's own (the world's lock order).
class COMPONENT_REF_SCOPE
{
public:
    explicit COMPONENT_REF_SCOPE(SPIN_LOCK& own) : _world(GAME_ENGINE::Get()), _own(own)
    {
        if (_world != nullptr)
            _world->GetWorldLock().Lock();
        _own.Lock();
    }
    ~COMPONENT_REF_SCOPE()
    {
        _own.Unlock();
        if (_world != nullptr)
            _world->GetWorldLock().Unlock();
    }
    COMPONENT_REF_SCOPE(const COMPONENT_REF_SCOPE&) = delete;
    COMPONENT_REF_SCOPE& operator=(const COMPONENT_REF_SCOPE&) = delete;

private:
    GAME_ENGINE* _world;
    SPIN_LOCK& _own;
};
} // namespace

GAME_COMPONENT_REF::GAME_COMPONENT_REF()
{
    _object.GetListeners().AddListener(&_objectListener);
}

GAME_COMPONENT_REF::GAME_COMPONENT_REF(const GAME_OBJECT_REF& object, const GC_DESCRIPTOR* type)
    : GAME_COMPONENT_REF()
{
    SetObjectAndType(object, type);
}

GAME_COMPONENT_REF::GAME_COMPONENT_REF(GAME_COMPONENT_ABC* component) : GAME_COMPONENT_REF()
{
    SetComponent(component);
}

GAME_COMPONENT_REF::~GAME_COMPONENT_REF()
{
    _objectListener.LeaveAllLists();
    _listeners.RemoveAllListeners();
}

void GAME_COMPONENT_REF::SetObjectAndType(const GAME_OBJECT_REF& object, const GC_DESCRIPTOR* type)
{
    COMPONENT_REF_SCOPE scope(_lock);
    if (type == nullptr)
    {
        Clear();
        return;
    }
    _type = type;
    _object.Assign(object);
    Resolve();
}

void GAME_COMPONENT_REF::SetComponent(GAME_COMPONENT_ABC* component)
{
    if (component == nullptr || component->GetOwner() == nullptr)
    {
        Clear();
        return;
    }
    GAME_OBJECT_REF owner(component->GetOwner()->GetIdentity());
    SetObjectAndType(owner, component->GetDescriptor());
}

void GAME_COMPONENT_REF::Clear()
{
    COMPONENT_REF_SCOPE scope(_lock);
    if (_type == nullptr)
        return;
    _type = nullptr;
    _object.Reset();
    SetResolved(nullptr);
}

void GAME_COMPONENT_REF::Resolve()
{
    COMPONENT_REF_SCOPE scope(_lock);
    GAME_OBJECT* object = _type != nullptr ? _object.GetObject() : nullptr;
    SetResolved(object != nullptr ? object->GetComponentExact(_type) : nullptr);
}

GAME_COMPONENT_ABC* GAME_COMPONENT_REF::GetComponent() const
{
    SPIN_LOCK_SCOPE scope(_lock);
    return _component;
}

void GAME_COMPONENT_REF::SetResolved(GAME_COMPONENT_ABC* component)
{
    if (component == _component)
        return;
    _component = component;
    _listeners.NotifyEach1(reinterpret_cast<LISTENER_ARG>(this));
}
} // namespace KMT
