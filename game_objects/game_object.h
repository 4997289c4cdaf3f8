// GAME_OBJECT (an identity, a place under a parent and an owner, components and a life-cycle
// state), GAME_OBJECT_ENTRY (what the world's entry table and the scripts see of it while it is
// registered) and GAME_OBJECT_ACCESSOR (one thread's pin on an object).
#pragma once

#include "game_objects/game_object_ref.h"

#include "script/script_interface.h"

#include "object_model/com_handle.h"

#include "kernel/io/property_tree.h"

#include "core/array.h"
#include "core/listener_list.h"
#include "core/spin_lock.h"
#include "core/string.h"
#include "core/types.h"

#include <atomic>

namespace KMT
{
class GAME_COMPONENT_ABC;
class COMPONENT_STEP_QUEUE;
class GC_DESCRIPTOR;
class GCP_DESCRIPTOR;
class GCP_VALUE;
class INSTANCE_POOL;
class VARIABLE_ENTRY;

class GAME_OBJECT_ENTRY : public SCRIPT_INTERFACE
{
public:
    // Codes of the entry's notification {entry, code}.
    enum EVENT : u32
    {
        EVENT_GOING_AWAY = 0,
        EVENT_OBJECT_CHANGED = 1,
    };

    explicit GAME_OBJECT_ENTRY(GAME_OBJECT* owner) : _ownObject(owner), _effectiveObject(owner) {}
    ~GAME_OBJECT_ENTRY() override;
    GAME_OBJECT_ENTRY(const GAME_OBJECT_ENTRY&) = delete;
    GAME_OBJECT_ENTRY& operator=(const GAME_OBJECT_ENTRY&) = delete;

    GAME_OBJECT* GetOwnObject() const { return _ownObject; }
    // The object the entry stands for: the end of its redirect chain, else its own object.
    GAME_OBJECT* GetObject() const { return _effectiveObject; }
    GAME_OBJECT_ENTRY* GetRedirect() const { return _redirect; }
    LOCKED_LISTENER_LIST& GetListeners() { return _listeners; }

    // Follows the entry (or none): the listeners hear code 1 when the effective object changes.
    // The caller holds the world lock.
    void SetRedirect(GAME_OBJECT_ENTRY* target);
    // Tells every listener that the entry goes away, drops the redirect and the script binding.
    // The caller holds the world lock.
    void Withdraw();

private:
    // Joins the list of the entry this one is redirected to.
    class REDIRECT_LISTENER : public LISTENER
    {
    public:
        explicit REDIRECT_LISTENER(GAME_OBJECT_ENTRY* owner) : _owner(owner) {}
        void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
        void Notify2(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
        void Notify3(LISTENER_ARG entry, LISTENER_ARG code, LISTENER_ARG) override;
        void Notify4(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
        void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}

    private:
        GAME_OBJECT_ENTRY* _owner;
    };

    // Recomputes the effective object; tells the listeners (code 1) when it changed.
    void UpdateEffectiveObject();

    LOCKED_LISTENER_LIST _listeners;
    REDIRECT_LISTENER _redirectListener{this};
    GAME_OBJECT* _ownObject;
    GAME_OBJECT_ENTRY* _redirect = nullptr;
    GAME_OBJECT* _effectiveObject;
};

class GAME_OBJECT
{
public:
    enum FLAG : u8
    {
        FLAG_ABSTRACT = 1 << 0,
        FLAG_ACTIVATE_CHILDREN = 1 << 1,
        FLAG_DYNAMIC = 1 << 2,
        FLAG_SAVE_DEFINITION = 1 << 3,
    };

    explicit GAME_OBJECT(bool dynamic = false, bool saveDefinition = false);
    // Tells the object listeners (notification without argument); components are deleted before.
    virtual ~GAME_OBJECT();
    GAME_OBJECT(const GAME_OBJECT&) = delete;
    GAME_OBJECT& operator=(const GAME_OBJECT&) = delete;

    i64 GetId() const { return _id; }
    i64 GetContextId() const { return _contextId; }
    GAME_OBJECT_IDENTITY GetIdentity() const { return {_id, _contextId}; }
    // Set before registration.
    void SetIdentity(i64 id, i64 contextId)
    {
        _id = id;
        _contextId = contextId;
    }
    GAME_OBJECT_IDENTITY GetParentIdentity() const { return _parent; }
    void SetParentIdentity(const GAME_OBJECT_IDENTITY& parent) { _parent = parent; }
    GAME_OBJECT_IDENTITY GetOwnerIdentity() const { return _owner; }
    // Stored data name the owner before it can be linked (SetOwner links it later).
    void SetOwnerIdentity(const GAME_OBJECT_IDENTITY& owner) { _owner = owner; }

    // The embedded entry (the world's table holds it while the object is registered).
    GAME_OBJECT_ENTRY& GetEntry() { return _entry; }
    // The entry the world holds for the object's identity; null when not registered.
    GAME_OBJECT_ENTRY* FindWorldEntry() const;

    GAME_OBJECT_REF MakeParentRef() const { return GAME_OBJECT_REF(_parent); }
    GAME_OBJECT_REF MakeOwnerRef() const { return GAME_OBJECT_REF(_owner); }
    // The parent reference when there is a parent, else the owner reference.
    GAME_OBJECT_REF GetParentRef() const { return _parent._id != 0 ? MakeParentRef() : MakeOwnerRef(); }

    // Leaves the former owner's owned list (or the world's unowned list), then joins the new
    // owner's (or the world's when the reference names no object).
    void SetOwner(const GAME_OBJECT_REF& owner);
    // Joins the parent's children once; leaves them.
    void AddToParent();
    void RemoveFromParent();
    void LockHierarchy() { _hierarchyLock.Lock(); }
    void UnlockHierarchy() { _hierarchyLock.Unlock(); }
    // Walked under the hierarchy lock.
    ARRAY<GAME_OBJECT_REF>& GetChildren() { return _children; }
    // Changed under the access lock.
    ARRAY<GAME_OBJECT_REF>& GetOwnedObjects() { return _ownedObjects; }
    ARRAY<GAME_COMPONENT_ABC*>& GetComponents() { return _components; }

    // The owner-thread access lock: the same thread may pin again; free when the count returns
    // to 0. Pin waits, TryPin never does.
    void Pin() { _accessLock.Lock(); }
    bool TryPin() { return _accessLock.TryLock(); }
    void Unpin() { _accessLock.Unlock(); }
    bool IsPinnedByCurrentThread() const { return _accessLock.IsOwnedByCurrentThread(); }

    // State and target are read on any thread while a worker or a request changes them.
    i32 GetState() const { return _state.load(std::memory_order_acquire); }
    void SetState(i32 state) { _state.store(state, std::memory_order_release); }
    i32 GetTargetState() const { return _targetState.load(std::memory_order_acquire); }
    void SetTargetState(i32 target)
    {
        SPIN_LOCK_SCOPE scope(_targetLock);
        _targetState.store(target, std::memory_order_release);
    }
    SPIN_LOCK& GetTargetLock() { return _targetLock; }

    // --- Components (game_component_object.cpp) -------------------------------------------------
    // False when the component already belongs to this object; else it leaves its former object.
    bool AddComponent(GAME_COMPONENT_ABC* component);
    // Last first: each leaves the list and is deleted (its lifetime listeners are told).
    void DeleteComponents();
    GAME_COMPONENT_ABC* GetComponentExact(const GC_DESCRIPTOR* type) const;
    // The first component whose type or an ancestor has the type's name hash.
    GAME_COMPONENT_ABC* GetComponent(const GC_DESCRIPTOR* type) const;
    // The exact match on the nearest ancestor (parent, else owner) that has one.
    GAME_COMPONENT_ABC* GetParentComponent(const GC_DESCRIPTOR* type) const;
    // Null for id 0; else the first component property with that Guid and type.
    GCP_VALUE* FindProperty(const GCP_DESCRIPTOR* type, u64 propertyId) const;
    // The object and every component are in that state.
    bool IsInState(i32 state) const;
    // The variable a dotted path names in the store of the object's variable container; null
    // without an instantiated container (variable_container.cpp).
    VARIABLE_ENTRY* FindVariable(const STRING& path) const;
    // The pre-registration hook of every component; their OnUnregisterEntry.
    void PrepareComponentsForEntry();
    void TellComponentsUnregistered();

    // --- Target marking (any thread; the target lock, never the access lock) ------------------
    // Each answers whether the target changed; components, last first, follow the object.
    bool MarkRegister();
    bool MarkActivate();
    bool MarkDeactivate();
    bool MarkUnregister();
    bool MarkDestroy();

    // --- Object steps (under the access lock): one record per component into the queue -------
    // Each answers false when it does not run or is skipped (nothing queued).
    bool Instantiate(COMPONENT_STEP_QUEUE& queue);
    bool RegisterThread(COMPONENT_STEP_QUEUE& queue, PROPERTY_NODE restore = PROPERTY_NODE());
    bool RegisterMain(COMPONENT_STEP_QUEUE& queue, PROPERTY_NODE restore = PROPERTY_NODE());
    bool Activate(COMPONENT_STEP_QUEUE& queue, PROPERTY_NODE restore = PROPERTY_NODE());
    bool Deactivate(COMPONENT_STEP_QUEUE& queue);
    bool UnregisterMain(COMPONENT_STEP_QUEUE& queue);
    bool UnregisterThread(COMPONENT_STEP_QUEUE& queue);
    bool Release(COMPONENT_STEP_QUEUE& queue);

    bool HasFlag(FLAG flag) const { return (_flags & flag) != 0; }
    void SetFlag(FLAG flag, bool on) { _flags = on ? (_flags | flag) : (_flags & ~flag); }
    bool IsDynamic() const { return HasFlag(FLAG_DYNAMIC); }

    const STRING& GetContextName() const { return _contextName; }
    void SetContextName(const char* name) { _contextName = name; }
    const STRING& GetLabel() const { return _label; }
    void SetLabel(const char* label) { _label = label; }
    // The pool of ready copies when the object serves as a template; deleted with the object.
    INSTANCE_POOL* GetInstancePool() const { return _instancePool; }
    void SetInstancePool(INSTANCE_POOL* pool) { _instancePool = pool; }
    const COM_ID& GetOrigin() const { return _origin; }
    void SetOrigin(const COM_ID& origin) { _origin = origin; }
    LISTENER_LIST& GetListeners() { return _listeners; }

private:
    LISTENER_LIST _listeners;
    i64 _id = 0;
    i64 _contextId = 0;
    GAME_OBJECT_IDENTITY _parent;
    GAME_OBJECT_IDENTITY _owner;
    ARRAY<GAME_OBJECT_REF> _children;
    // Blank child references known to lead the list (a hint for leaving children; see
    // RemoveFromParent).
    u32 _leadingBlankChildren = 0;
    ARRAY<GAME_OBJECT_REF> _ownedObjects;
    ARRAY<GAME_COMPONENT_ABC*> _components;
    STRING _contextName;
    GAME_OBJECT_ENTRY _entry{this};
    INSTANCE_POOL* _instancePool = nullptr;
    COM_ID _origin;
    SPIN_LOCK _accessLock;
    std::atomic<i32> _state{0};
    std::atomic<i32> _targetState{0};
    SPIN_LOCK _targetLock;
    SPIN_LOCK _hierarchyLock;
    STRING _label;
    u8 _flags = FLAG_ACTIVATE_CHILDREN;

    // Marks the target when the condition holds, under the target lock.
    template <typename CONDITION> bool MarkTarget(i32 target, CONDITION condition);
    // One bring-up or teardown step from state from to state to.
    bool QueueStep(COMPONENT_STEP_QUEUE& queue, i32 from, i32 to, i32 code, PROPERTY_NODE restore);
};

// Pins one object for the calling thread; released when the object goes away.
class GAME_OBJECT_ACCESSOR : public LISTENER
{
public:
    GAME_OBJECT_ACCESSOR() = default;
    // Pins at once (waiting).
    explicit GAME_OBJECT_ACCESSOR(GAME_OBJECT_REF& reference) { Acquire(reference); }
    ~GAME_OBJECT_ACCESSOR() override;

    // Releases any pin, then pins the reference's effective object, waiting; false when the
    // reference does not resolve.
    bool Acquire(GAME_OBJECT_REF& reference);
    // The same without waiting: false only when another thread holds the object; true with
    // nothing pinned when the reference resolves to no object.
    bool TryAcquire(GAME_OBJECT_REF& reference);
    // Releases any pin, then pins the object directly.
    void AcquireObject(GAME_OBJECT* object);
    void Release();

    GAME_OBJECT* GetObject() const { return _object; }
    u32 GetThreadId() const { return _threadId; }

    // Any notification from the object's list (it is being deleted) releases the pin.
    void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { Release(); }
    void Notify2(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { Release(); }
    void Notify3(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { Release(); }
    void Notify4(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { Release(); }
    void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { Release(); }

private:
    // Joins the pinned object's listeners and points the own reference at it.
    void Hold(GAME_OBJECT* object);

    GAME_OBJECT_REF* _reference = nullptr;
    GAME_OBJECT* _object = nullptr;
    u32 _threadId = 0;
};
} // namespace KMT
