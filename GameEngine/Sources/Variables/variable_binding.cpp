// Variable bindings: following one variable of a store as it comes and goes.
#include "GameEngine/Sources/Variables/variable_binding.h"

#include "GameEngine/Sources/Variables/variable_store.h"

namespace KMT
{
VARIABLE_BINDING::VARIABLE_BINDING()
    : _storeListener(this, OnStoreEvent), _variableListener(this, OnVariableEvent)
{
}

VARIABLE_BINDING::VARIABLE_BINDING(VARIABLE_STORE* store, const VARIABLE_PATH* path) : VARIABLE_BINDING()
{
    BindByPath(store, path);
}

VARIABLE_BINDING::VARIABLE_BINDING(const VARIABLE_BINDING& other) : VARIABLE_BINDING()
{
    _path.Assign(other._path);
    _flags.store(other._flags.load(std::memory_order_acquire), std::memory_order_release);
    SetStore(other._store);
    SetVariable(other._variable);
}

VARIABLE_BINDING::~VARIABLE_BINDING()
{
    SetVariable(nullptr);
    SetStore(nullptr);
    _path.Clear();
}

void VARIABLE_BINDING::SetStore(VARIABLE_STORE* store)
{
    SPIN_LOCK_SCOPE scope(_storeLock);
    if (_store != nullptr)
        _store->RemoveListener(&_storeListener);
    _store = store;
    if (store != nullptr)
        store->AddListener(&_storeListener);
}

void VARIABLE_BINDING::SetVariable(VARIABLE_ENTRY* entry)
{
    SPIN_LOCK_SCOPE scope(_variableLock);
    if (_variable != nullptr)
        _variable->GetListeners().RemoveListener(&_variableListener);
    _variable = entry;
    if (entry != nullptr)
        entry->GetListeners().AddListener(&_variableListener);
}

void VARIABLE_BINDING::ResolveAgainIfAsked()
{
    if (_variable == nullptr && _store != nullptr &&
        (_flags.load(std::memory_order_acquire) & FLAG_RESOLVE_AGAIN))
    {
        SetVariable(_path.Resolve(*_store));
        _flags.fetch_and(~FLAG_RESOLVE_AGAIN, std::memory_order_acq_rel);
    }
}

VARIABLE_ENTRY* VARIABLE_BINDING::BindByPath(VARIABLE_STORE* store, const VARIABLE_PATH* path)
{
    if (path != nullptr && store != nullptr)
    {
        _path.Assign(*path);
        SetStore(store);
        SetVariable(_path.Resolve(*store));
    }
    else
    {
        // A path without a store has nothing to resolve in: unbound as with no path.
        SetVariable(nullptr);
        SetStore(nullptr);
        _path.Clear();
    }
    ResolveAgainIfAsked();
    return _variable;
}

VARIABLE_ENTRY* VARIABLE_BINDING::BindByCrc(VARIABLE_STORE* store, u32 nameCrc)
{
    SetVariable(nullptr);
    SetStore(nullptr);
    _path.SetFromCrc(nameCrc);
    if (store != nullptr)
    {
        SetStore(store);
        SetVariable(store->FindVariableByCrc(nameCrc));
    }
    return _variable;
}

void VARIABLE_BINDING::Unbind()
{
    SetVariable(nullptr);
    SetStore(nullptr);
    _path.Clear();
}

VARIABLE_ENTRY* VARIABLE_BINDING::GetVariable()
{
    ResolveAgainIfAsked();
    return _variable;
}

void VARIABLE_BINDING::OnStoreEvent(void* owner, LISTENER_ARG, LISTENER_ARG code, LISTENER_ARG)
{
    VARIABLE_BINDING* self = static_cast<VARIABLE_BINDING*>(owner);
    switch (code)
    {
    case VARIABLE_STORE::EVENT_DESTROYED:
        self->SetStore(nullptr);
        self->SetVariable(nullptr);
        self->_flags.fetch_or(FLAG_RESOLVE_AGAIN, std::memory_order_acq_rel);
        break;
    case VARIABLE_STORE::EVENT_SUB_STORES_CHANGED:
        self->SetVariable(nullptr);
        self->_flags.fetch_or(FLAG_RESOLVE_AGAIN, std::memory_order_acq_rel);
        break;
    case VARIABLE_STORE::EVENT_VARIABLES_CHANGED:
        self->_flags.fetch_or(FLAG_RESOLVE_AGAIN, std::memory_order_acq_rel);
        break;
    default:
        break;
    }
}

void VARIABLE_BINDING::OnVariableEvent(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG)
{
    // The store's event 4, sent when the variable was unlinked, has asked for a new resolution.
    static_cast<VARIABLE_BINDING*>(owner)->SetVariable(nullptr);
}
} // namespace KMT
