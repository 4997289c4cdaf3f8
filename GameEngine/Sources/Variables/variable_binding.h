// VARIABLE_BINDING: a hold on one variable of a store, named by a path or a name CRC, that lets go
// when the variable or the store goes away and resolves again after the store reports a change.
#pragma once

#include "GameEngine/Sources/Variables/variable_path.h"

#include "core/listener_list.h"
#include "core/spin_lock.h"
#include "core/types.h"

#include <atomic>

namespace KMT
{
class VARIABLE_ENTRY;
class VARIABLE_STORE;

class VARIABLE_BINDING
{
public:
    // Set when the store reported a change since the last resolution.
    static constexpr u32 FLAG_RESOLVE_AGAIN = 1;

    VARIABLE_BINDING();
    VARIABLE_BINDING(VARIABLE_STORE* store, const VARIABLE_PATH* path);
    // Joins the same lists as the source; the path is copied deeply.
    VARIABLE_BINDING(const VARIABLE_BINDING& other);
    VARIABLE_BINDING& operator=(const VARIABLE_BINDING&) = delete;
    virtual ~VARIABLE_BINDING();

    void SetStore(VARIABLE_STORE* store);
    void SetVariable(VARIABLE_ENTRY* entry);
    // With a path (the store must not be null): binds the path's variable; a null path unbinds.
    VARIABLE_ENTRY* BindByPath(VARIABLE_STORE* store, const VARIABLE_PATH* path);
    // Keeps the CRC in the path; binds nothing without a store.
    VARIABLE_ENTRY* BindByCrc(VARIABLE_STORE* store, u32 nameCrc);
    void Unbind();
    // The bound variable, resolved again first when the store said so; for the owner's thread.
    VARIABLE_ENTRY* GetVariable();

    VARIABLE_STORE* GetStore() const { return _store; }
    VARIABLE_ENTRY* GetBoundVariable() const { return _variable; }
    const VARIABLE_PATH& GetPath() const { return _path; }
    u32 GetFlags() const { return _flags.load(std::memory_order_acquire); }

private:
    static void OnStoreEvent(void* owner, LISTENER_ARG sender, LISTENER_ARG code, LISTENER_ARG);
    static void OnVariableEvent(void* owner, LISTENER_ARG entry, LISTENER_ARG, LISTENER_ARG);
    void ResolveAgainIfAsked();

    CALLBACK_LISTENER _storeListener;
    CALLBACK_LISTENER _variableListener;
    VARIABLE_STORE* _store = nullptr;
    VARIABLE_ENTRY* _variable = nullptr;
    VARIABLE_PATH _path;
    SPIN_LOCK _storeLock;
    SPIN_LOCK _variableLock;
    // Set by store events, which may arrive on the thread that changed the store.
    std::atomic<u32> _flags{0};
};
} // namespace KMT
