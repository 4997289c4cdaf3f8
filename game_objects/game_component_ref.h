// GAME_COMPONENT_REF: one component, of one exact type, of a referenced object; it follows the
// object reference, so a redirect or a new registration re-resolves it.
#pragma once

#include "game_objects/game_object_ref.h"

#include "core/listener_list.h"
#include "core/spin_lock.h"

namespace KMT
{
class GAME_COMPONENT_ABC;
class GC_DESCRIPTOR;

class GAME_COMPONENT_REF
{
public:
    GAME_COMPONENT_REF();
    GAME_COMPONENT_REF(const GAME_OBJECT_REF& object, const GC_DESCRIPTOR* type);
    explicit GAME_COMPONENT_REF(GAME_COMPONENT_ABC* component);
    GAME_COMPONENT_REF(const GAME_COMPONENT_REF&) = delete;
    GAME_COMPONENT_REF& operator=(const GAME_COMPONENT_REF&) = delete;
    virtual ~GAME_COMPONENT_REF();

    // A null type clears the reference.
    void SetObjectAndType(const GAME_OBJECT_REF& object, const GC_DESCRIPTOR* type);
    // The component's type and owner.
    void SetComponent(GAME_COMPONENT_ABC* component);
    void Clear();
    // The wanted type's exact component on the object's effective object; the listeners
    // (NotifyEach1 with this reference) hear only of a change.
    void Resolve();

    GAME_COMPONENT_ABC* GetComponent() const;
    const GC_DESCRIPTOR* GetType() const { return _type; }
    GAME_OBJECT_REF& GetObjectRef() { return _object; }
    LISTENER_LIST& GetListeners() { return _listeners; }

private:
    // Any change of the object reference resolves the component again.
    class OBJECT_LISTENER : public LISTENER
    {
    public:
        explicit OBJECT_LISTENER(GAME_COMPONENT_REF* owner) : _owner(owner) {}
        void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { _owner->Resolve(); }
        void Notify2(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { _owner->Resolve(); }
        void Notify3(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { _owner->Resolve(); }
        void Notify4(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { _owner->Resolve(); }
        void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { _owner->Resolve(); }

    private:
        GAME_COMPONENT_REF* _owner;
    };

    void SetResolved(GAME_COMPONENT_ABC* component);

    LISTENER_LIST _listeners;
    OBJECT_LISTENER _objectListener{this};
    mutable SPIN_LOCK _lock;
    GAME_OBJECT_REF _object;
    const GC_DESCRIPTOR* _type = nullptr;
    GAME_COMPONENT_ABC* _component = nullptr;
};
} // namespace KMT
