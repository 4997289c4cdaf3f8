// Game objects as references see them: GAME_OBJECT (an identity and its world entry),
// GAME_OBJECT_ENTRY (what the world's entry table holds while the object is registered) and
// GAME_OBJECT_REF (an identity that binds to the entry and is told when it goes away).
#pragma once

#include "core/listener_list.h"
#include "core/spin_lock.h"
#include "core/types.h"

namespace KMT
{
class GAME_OBJECT;

class GAME_OBJECT_ENTRY
{
public:
    // Codes of the entry's notification {entry, code}.
    enum EVENT : u32
    {
        EVENT_GOING_AWAY = 0,
        EVENT_OBJECT_CHANGED = 1,
    };

    explicit GAME_OBJECT_ENTRY(GAME_OBJECT* owner) : _ownObject(owner) {}
    GAME_OBJECT_ENTRY(const GAME_OBJECT_ENTRY&) = delete;
    GAME_OBJECT_ENTRY& operator=(const GAME_OBJECT_ENTRY&) = delete;

    GAME_OBJECT* GetOwnObject() const { return _ownObject; }
    // The object the entry stands for.
    GAME_OBJECT* GetObject() const { return _ownObject; }
    LOCKED_LISTENER_LIST& GetListeners() { return _listeners; }
    // Tells every bound reference that the entry goes away (they unbind and keep their identity).
    void Withdraw();

private:
    LOCKED_LISTENER_LIST _listeners;
    GAME_OBJECT* _ownObject;
};

class GAME_OBJECT
{
public:
    GAME_OBJECT(i64 id, i64 contextId) : _id(id), _contextId(contextId), _entry(this) {}
    GAME_OBJECT(const GAME_OBJECT&) = delete;
    GAME_OBJECT& operator=(const GAME_OBJECT&) = delete;

    i64 GetId() const { return _id; }
    i64 GetContextId() const { return _contextId; }
    GAME_OBJECT_ENTRY& GetEntry() { return _entry; }

private:
    i64 _id;
    i64 _contextId;
    GAME_OBJECT_ENTRY _entry;
};

class GAME_OBJECT_REF
{
public:
    // Unresolved, no identity.
    GAME_OBJECT_REF();
    // Unresolved, with that identity.
    GAME_OBJECT_REF(i64 id, i64 contextId);
    // Identity and binding.
    GAME_OBJECT_REF(const GAME_OBJECT_REF& other);
    GAME_OBJECT_REF& operator=(const GAME_OBJECT_REF& other);
    // Unbinds, then drops the listener parts.
    virtual ~GAME_OBJECT_REF();

    // Unbinds and takes the identity (resolved again on next use).
    void SetIdentity(i64 id, i64 contextId);
    // Unbinds and forgets the identity.
    void Reset() { SetIdentity(0, 0); }
    // Under the world lock, binds to the registered entry of the identity (none when not found).
    void Resolve();
    // Binds to an entry or to none; the reference's listeners hear of a change.
    void SetTarget(GAME_OBJECT_ENTRY* entry);
    // Resolves when unresolved and Id is set; the bound entry's object, or null.
    GAME_OBJECT* GetObject();

    i64 GetId() const { return _id; }
    i64 GetContextId() const { return _contextId; }
    // The bound entry (under the reference's lock: the world unbinds from its own threads).
    GAME_OBJECT_ENTRY* GetEntry() const;
    LISTENER_LIST& GetListeners() { return _listeners; }

private:
    // Joins the bound entry's list; code 0 unbinds the reference, code 1 tells its listeners.
    class TARGET_LISTENER : public LISTENER
    {
    public:
        explicit TARGET_LISTENER(GAME_OBJECT_REF* owner) : _owner(owner) {}
        void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
        void Notify2(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
        void Notify3(LISTENER_ARG entry, LISTENER_ARG code, LISTENER_ARG) override;
        void Notify4(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
        void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}

    private:
        GAME_OBJECT_REF* _owner;
    };

    LISTENER_LIST _listeners;
    mutable SPIN_LOCK _lock;
    TARGET_LISTENER _targetListener{this};
    i64 _id = 0;
    i64 _contextId = 0;
    GAME_OBJECT_ENTRY* _entry = nullptr;
};
} // namespace KMT
