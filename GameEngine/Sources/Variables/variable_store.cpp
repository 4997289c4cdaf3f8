// The variable store: variables, local variables, sub-stores and their events.
#include "GameEngine/Sources/Variables/variable_store.h"

#include "GameEngine/Sources/Variables/variable_path.h"

#include "core/hash.h"

#include <cstring>

namespace KMT
{
VARIABLE_STORE::VARIABLE_STORE() : _parentListener(this, OnSubStoreEvent) {}

VARIABLE_STORE::~VARIABLE_STORE()
{
    Notify(EVENT_DESTROYED);
    Clear();
    delete _locals;
    _locals = nullptr;
    // The parent listener's destructor leaves every sub-store's list.
}

void VARIABLE_STORE::SetName(const STRING& name)
{
    _name = name;
    _nameCrc = StringCrc32(name);
}

// ---------------------------------------------------------------------------------------------
// Variables.

VARIABLE_ENTRY* VARIABLE_STORE::RegisterVariable(const char* name, const STRING& label, u8 type, void* value)
{
    const u32 crc = name ? Crc32(name, static_cast<u32>(std::strlen(name))) : 0;
    SPIN_LOCK_SCOPE scope(_dataLock);
    if (FindVariableByCrc(crc) != nullptr)
        return nullptr;
    return CreateVariable(name, label, crc, type, value);
}

VARIABLE_ENTRY* VARIABLE_STORE::RegisterVariableNoText(const char* name, u8 type, void* value)
{
    return RegisterVariable(name, STRING(), type, value);
}

VARIABLE_ENTRY* VARIABLE_STORE::CreateVariable(const char* name, const STRING& label, u32 nameCrc, u8 type,
                                               void* value)
{
    VARIABLE_ENTRY* entry = new VARIABLE_ENTRY(name, label, nameCrc, type, value);
    _ownedEntries.PushBack(entry);
    LinkVariable(entry);
    return entry;
}

VARIABLE_ENTRY* VARIABLE_STORE::CreateVariableNoText(const char* name, u32 nameCrc, u8 type, void* value)
{
    return CreateVariable(name, STRING(), nameCrc, type, value);
}

void VARIABLE_STORE::LinkVariable(VARIABLE_ENTRY* entry)
{
    SPIN_LOCK_SCOPE scope(_dataLock);
    entry->_prev = _last;
    entry->_next = nullptr;
    if (_last != nullptr)
        _last->_next = entry;
    else
        _first = entry;
    _last = entry;
    ++_count;
    Notify(EVENT_VARIABLES_CHANGED);
}

void VARIABLE_STORE::UnlinkVariable(VARIABLE_ENTRY* entry)
{
    SPIN_LOCK_SCOPE scope(_dataLock);
    if (entry->_prev != nullptr)
        entry->_prev->_next = entry->_next;
    else
        _first = entry->_next;
    if (entry->_next != nullptr)
        entry->_next->_prev = entry->_prev;
    else
        _last = entry->_prev;
    entry->_prev = nullptr;
    entry->_next = nullptr;
    --_count;
    Notify(EVENT_VARIABLES_CHANGED);
}

void VARIABLE_STORE::UnlinkVariableIfPresent(VARIABLE_ENTRY* entry)
{
    SPIN_LOCK_SCOPE scope(_dataLock);
    for (VARIABLE_ENTRY* e = _first; e != nullptr; e = e->_next)
    {
        if (e == entry)
        {
            UnlinkVariable(entry);
            return;
        }
    }
}

VARIABLE_ENTRY* VARIABLE_STORE::FindVariableByCrc(u32 nameCrc)
{
    SPIN_LOCK_SCOPE scope(_dataLock);
    for (VARIABLE_ENTRY* e = _first; e != nullptr; e = e->_next)
    {
        if (e->_nameCrc == nameCrc)
            return e;
    }
    return nullptr;
}

void VARIABLE_STORE::DeleteOwnedEntry(VARIABLE_ENTRY* entry)
{
    _ownedEntries.RemoveValue(entry);
    UnlinkVariable(entry);
    delete entry;
}

void VARIABLE_STORE::RemoveVariableByCrc(u32 nameCrc)
{
    SPIN_LOCK_SCOPE scope(_dataLock);
    if (VARIABLE_ENTRY* entry = FindVariableByCrc(nameCrc))
        DeleteOwnedEntry(entry);
}

void VARIABLE_STORE::DeleteAllVariables()
{
    SPIN_LOCK_SCOPE scope(_dataLock);
    while (_first != nullptr)
        DeleteOwnedEntry(_first);
    _subStores.Clear();
}

// ---------------------------------------------------------------------------------------------
// Local variables.

VARIABLE_ENTRY* VARIABLE_STORE::GetOrCreateLocalVariable(const STRING& path, u8 type, bool mustBeNew)
{
    SPIN_LOCK_SCOPE scope(_dataLock);
    VARIABLE_PATH parsed;
    parsed.Parse(path);
    if (VARIABLE_ENTRY* found = parsed.Resolve(*this))
        return mustBeNew ? nullptr : found;

    LOCAL_VARIABLE* record = new LOCAL_VARIABLE(path, parsed.GetNameCrc(), type);
    VARIABLE_ENTRY* entry = RegisterVariableNoText(record->GetName().GetData(), type, record->GetValue());
    if (entry == nullptr)
    {
        // A dotted name whose store part names no sub-store can meet a variable of that CRC:
        // no entry for the record, so no record either.
        delete record;
        return nullptr;
    }
    entry->_local = record;
    if (_locals == nullptr)
        _locals = new ARRAY<LOCAL_VARIABLE*>();
    _locals->PushBack(record);
    return entry;
}

LOCAL_VARIABLE* VARIABLE_STORE::FindLocalVariable(u32 nameCrc) const
{
    if (_locals == nullptr)
        return nullptr;
    for (LOCAL_VARIABLE* record : *_locals)
    {
        if (record->GetNameCrc() == nameCrc)
            return record;
    }
    return nullptr;
}

bool VARIABLE_STORE::RemoveLocalVariable(u32 nameCrc)
{
    // Under the data lock as a whole, so that two threads changing the locals cannot meet in the
    // array (the lock is recursive: the removal of the entry takes it again).
    SPIN_LOCK_SCOPE scope(_dataLock);
    LOCAL_VARIABLE* record = FindLocalVariable(nameCrc);
    if (record == nullptr)
        return false;
    RemoveVariableByCrc(nameCrc);
    _locals->RemoveValue(record);
    delete record;
    if (_locals->IsEmpty())
    {
        delete _locals;
        _locals = nullptr;
    }
    return true;
}

void VARIABLE_STORE::RemoveLocalVariables()
{
    SPIN_LOCK_SCOPE scope(_dataLock);
    while (_locals != nullptr && !_locals->IsEmpty())
        RemoveLocalVariable((*_locals)[0]->GetNameCrc());
}

void VARIABLE_STORE::CopyLocalVariablesTo(VARIABLE_STORE& other)
{
    if (&other == this)
        return;
    SPIN_LOCK_SCOPE scope(_dataLock);
    if (_locals == nullptr)
        return;
    for (LOCAL_VARIABLE* record : *_locals)
    {
        VARIABLE_ENTRY* target = other.GetOrCreateLocalVariable(record->GetName(), record->GetType(), false);
        if (target != nullptr && target->GetType() == record->GetType())
            target->SetValue(record->GetValue());
    }
}

// ---------------------------------------------------------------------------------------------
// Sub-stores and events.

void VARIABLE_STORE::AddSubStore(VARIABLE_STORE* store)
{
    _subStores.PushBack(store);
    store->AddListener(&_parentListener);
    Notify(EVENT_SUB_STORES_CHANGED);
}

void VARIABLE_STORE::RemoveSubStore(VARIABLE_STORE* store)
{
    store->RemoveListener(&_parentListener);
    Notify(EVENT_SUB_STORES_CHANGED);
    _subStores.RemoveValue(store);
}

VARIABLE_STORE* VARIABLE_STORE::FindSubStoreByCrc(u32 nameCrc) const
{
    for (VARIABLE_STORE* store : _subStores)
    {
        if (store->_nameCrc == nameCrc)
            return store;
    }
    return nullptr;
}

void VARIABLE_STORE::OnSubStoreEvent(void* owner, LISTENER_ARG sender, LISTENER_ARG code, LISTENER_ARG)
{
    VARIABLE_STORE* self = static_cast<VARIABLE_STORE*>(owner);
    VARIABLE_STORE* from = reinterpret_cast<VARIABLE_STORE*>(sender);
    switch (code)
    {
    case EVENT_DESTROYED:
        from->RemoveListener(&self->_parentListener);
        self->Notify(EVENT_SUB_STORES_CHANGED);
        self->_subStores.RemoveValue(from);
        break;
    case EVENT_SUB_STORES_CHANGED:
    case EVENT_VARIABLES_CHANGED:
        self->Notify(static_cast<u32>(code));
        break;
    default:
        break;
    }
}

void VARIABLE_STORE::Notify(u32 code)
{
    SPIN_LOCK_SCOPE scope(GetLock());
    NotifyEach2Int(this, code);
}

void VARIABLE_STORE::Clear()
{
    SPIN_LOCK_SCOPE scope(_dataLock);
    while (_locals != nullptr && !_locals->IsEmpty())
        RemoveLocalVariable((*_locals)[0]->GetNameCrc());
    while (!_ownedEntries.IsEmpty())
    {
        VARIABLE_ENTRY* entry = _ownedEntries[0];
        _ownedEntries.EraseAt(0);
        UnlinkVariable(entry);
        delete entry;
    }
    while (!_subStores.IsEmpty())
    {
        VARIABLE_STORE* store = _subStores.GetLastElement();
        store->RemoveListener(&_parentListener);
        Notify(EVENT_SUB_STORES_CHANGED);
        _subStores.PopBack();
    }
    while (_first != nullptr)
        UnlinkVariable(_first);
}
} // namespace KMT
