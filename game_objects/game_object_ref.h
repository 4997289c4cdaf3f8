// GAME_OBJECT_REF: names a game object by its identity {Id, ContextId}, binds to the object's
// world entry while it is registered and is told when that binding changes.
#pragma once

#include "core/listener_list.h"
#include "core/spin_lock.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class GAME_OBJECT;
class GAME_OBJECT_ENTRY;

// {0, 0} names no object.
struct GAME_OBJECT_IDENTITY
{
    i64 _id = 0;
    i64 _contextId = 0;

    bool operator==(const GAME_OBJECT_IDENTITY& other) const
    {
        return _id == other._id && _contextId == other._contextId;
    }
    bool IsNull() const { return _id == 0 && _contextId == 0; }
};

class GAME_OBJECT_REF
{
public:
    // Unresolved, no identity.
    GAME_OBJECT_REF();
    // Unresolved, with that identity.
    GAME_OBJECT_REF(i64 id, i64 contextId);
    explicit GAME_OBJECT_REF(const GAME_OBJECT_IDENTITY& identity);
    // The object's identity, bound at once to its entry.
    explicit GAME_OBJECT_REF(GAME_OBJECT* object);
    // The identity of the entry's own object, bound to the entry.
    explicit GAME_OBJECT_REF(GAME_OBJECT_ENTRY* entry);
    // Identity and binding; the copy's listeners are those of the source.
    GAME_OBJECT_REF(const GAME_OBJECT_REF& other);
    // Identity and binding (listeners kept).
    GAME_OBJECT_REF& operator=(const GAME_OBJECT_REF& other);
    // Unbinds, then drops the listener parts.
    virtual ~GAME_OBJECT_REF();

    // The decimal numbers before and after the first colon ("12:-3"); {0, 0} without a colon or
    // with the colon first or last.
    static GAME_OBJECT_IDENTITY ParseIdentity(const char* text);

    // Nothing when both name the same identity; else unbinds, takes its identity and binding.
    void Assign(const GAME_OBJECT_REF& other);
    // Takes the object's identity and binds to its entry.
    void SetObject(GAME_OBJECT* object);
    // Unbinds and takes the identity (resolved again on next use).
    void SetIdentity(i64 id, i64 contextId);
    // Unbinds and forgets the identity.
    void Reset() { SetIdentity(0, 0); }
    // Under the world lock, binds to the registered entry of the identity (none when not found).
    void Resolve();
    // Binds to an entry or to none; the reference's listeners hear of a change.
    void SetTarget(GAME_OBJECT_ENTRY* entry);
    // Resolves when unresolved and Id is set; the bound entry's effective object, or null.
    GAME_OBJECT* GetObject();

    // Pins the effective object for the calling thread, waiting while another thread holds it;
    // null when the reference does not resolve. The caller unpins with GAME_OBJECT::Unpin.
    GAME_OBJECT* Pin();
    // Pins the entry's own object without waiting: null with busy set when another thread holds
    // it, null with busy clear when the reference does not resolve.
    GAME_OBJECT* TryPin(bool& busy);

    // The effective object's label, or "[Id:ContextId] : invalid object"; with own, the own
    // object's text comes first when the entry is redirected.
    STRING ToString(bool withOwn = false);

    i64 GetId() const { return _id; }
    i64 GetContextId() const { return _contextId; }
    GAME_OBJECT_IDENTITY GetIdentity() const { return {_id, _contextId}; }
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

    // Takes the other's identity and binding under its lock.
    void CopyFrom(const GAME_OBJECT_REF& other);

    LISTENER_LIST _listeners;
    mutable SPIN_LOCK _lock;
    TARGET_LISTENER _targetListener{this};
    i64 _id = 0;
    i64 _contextId = 0;
    GAME_OBJECT_ENTRY* _entry = nullptr;
};
} // namespace KMT
