// VARIABLE_STORE: named, typed variables with sub-stores (for dotted paths) and listeners. The
// store is itself the list its listeners join.
#pragma once

#include "GameEngine/Sources/Variables/variable_entry.h"

#include "core/array.h"
#include "core/listener_list.h"
#include "core/spin_lock.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class BYTE_BUFFER;
class CHUNK_STREAM;
class PROPERTY_NODE;
class STREAM;

class VARIABLE_STORE : public LOCKED_LISTENER_LIST
{
public:
    // Codes of the two-argument notification {sender store, code}.
    enum EVENT : u32
    {
        EVENT_DESTROYED = 0,
        EVENT_ALIAS_BOUND = 1,
        EVENT_ALIAS_RELEASED = 2,
        EVENT_SUB_STORES_CHANGED = 3,
        EVENT_VARIABLES_CHANGED = 4,
    };

    VARIABLE_STORE();
    // Tells the listeners (event 0), clears, and leaves every sub-store's list.
    ~VARIABLE_STORE() override;

    // Copies the name and keeps its CRC-32 (0xFFFFFFFF until a name is set).
    void SetName(const STRING& name);
    const STRING& GetName() const { return _name; }
    u32 GetNameCrc() const { return _nameCrc; }

    // Variables. Register refuses (null) a name whose CRC a linked variable already has.
    VARIABLE_ENTRY* RegisterVariable(const char* name, const STRING& label, u8 type, void* value);
    VARIABLE_ENTRY* RegisterVariableNoText(const char* name, u8 type, void* value);
    // No duplicate check; the store owns the entry.
    VARIABLE_ENTRY* CreateVariable(const char* name, const STRING& label, u32 nameCrc, u8 type, void* value);
    VARIABLE_ENTRY* CreateVariableNoText(const char* name, u32 nameCrc, u8 type, void* value);
    // Shows an entry owned elsewhere (it must be linked nowhere).
    void LinkVariable(VARIABLE_ENTRY* entry);
    void UnlinkVariable(VARIABLE_ENTRY* entry);
    void UnlinkVariableIfPresent(VARIABLE_ENTRY* entry);
    VARIABLE_ENTRY* FindVariableByCrc(u32 nameCrc);
    // Deletes the first linked variable of that CRC: only for variables the store created.
    void RemoveVariableByCrc(u32 nameCrc);
    void DeleteAllVariables();

    // Local variables: storage the store owns. Null when must-be-new finds one, or when the
    // registration is refused (the record is freed then).
    VARIABLE_ENTRY* GetOrCreateLocalVariable(const STRING& path, u8 type, bool mustBeNew);
    LOCAL_VARIABLE* FindLocalVariable(u32 nameCrc) const;
    bool RemoveLocalVariable(u32 nameCrc);
    // Removes the first local variable until none is left.
    void RemoveLocalVariables();
    // Null while the store has none.
    const ARRAY<LOCAL_VARIABLE*>* GetLocalVariables() const { return _locals; }
    // For each local variable: the same path and type in the other store, created when absent,
    // given this one's value when the types agree.
    void CopyLocalVariablesTo(VARIABLE_STORE& other);

    // Every linked variable of this store that the other does not link by CRC, created there
    // after the local variables on the same value storage and name text.
    void CopyVariablesTo(VARIABLE_STORE& other);

    // Stored forms. The tree form: a "Variables" array under the node, one object per linked
    // variable {"Type", "ID", "Name", "Label", "Local", "Value"}. A variable without a value form
    // is left out (no object) and the save answers false at its end.
    bool SaveLocalVariables(const PROPERTY_NODE& node);
    // Local variables are replaced by the saved ones; values and labels go to the variables
    // named by CRC when their types agree.
    bool LoadLocalVariables(const PROPERTY_NODE& node);
    // The byte-buffer form: u32 count, then {u8 type, u32 CRC, u32 name length, name, u8 local,
    // value}; "ThisCommunicator" and variables flagged not-buffered are left out.
    void SaveToBuffer(BYTE_BUFFER& buffer);
    // False when the data are cut short or claim more than the stream holds (reading stops).
    bool LoadFromStream(STREAM& stream);
    // The chunk block of version 4; false (store unchanged, only the version read) for another
    // version, or when the block is cut short.
    bool LoadFromChunkStream(CHUNK_STREAM& stream);

    // Sub-stores (not owned).
    void AddSubStore(VARIABLE_STORE* store);
    void RemoveSubStore(VARIABLE_STORE* store);
    VARIABLE_STORE* FindSubStoreByCrc(u32 nameCrc) const;
    const ARRAY<VARIABLE_STORE*>& GetSubStores() const { return _subStores; }

    // Every listener's two-argument notification {this, code}, the last added first.
    void Notify(u32 code);
    // Locals, owned entries, sub-stores, then entries owned elsewhere: the store is left empty.
    void Clear();

    VARIABLE_ENTRY* GetFirst() const { return _first; }
    VARIABLE_ENTRY* GetLast() const { return _last; }
    u32 GetCount() const { return _count; }
    SPIN_LOCK& GetDataLock() { return _dataLock; }

private:
    static void OnSubStoreEvent(void* owner, LISTENER_ARG sender, LISTENER_ARG code, LISTENER_ARG);
    void DeleteOwnedEntry(VARIABLE_ENTRY* entry);

    CALLBACK_LISTENER _parentListener;
    STRING _name;
    u32 _nameCrc = 0xFFFFFFFFu;
    VARIABLE_ENTRY* _first = nullptr;
    VARIABLE_ENTRY* _last = nullptr;
    u32 _count = 0;
    // Exists only while it holds a record.
    ARRAY<LOCAL_VARIABLE*>* _locals = nullptr;
    SPIN_LOCK _dataLock;
    ARRAY<VARIABLE_STORE*> _subStores;
    ARRAY<VARIABLE_ENTRY*> _ownedEntries;
};
} // namespace KMT
