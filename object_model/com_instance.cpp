// COM_INSTANCE records: creation in their two forms, names, reference counting and freeing;
// the memory counters of instance records.
#include "object_model/com_instance.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_database.h"
#include "object_model/com_destroyer.h"
#include "object_model/communicator.h"
#include "object_model/instance_loading.h"

#include "core/mem.h"

#include <new>

namespace KMT
{
namespace
{
std::atomic<i64> s_residentBytes{0};
std::atomic<i64> s_storedBytes{0};
std::atomic<i64> s_totalBytes{0};

u32 StorageBitsForDatabase(const COM_DATABASE* database)
{
    const i32 mode = database->GetMode();
    return (mode == COM_DATABASE::MODE_MEMORY || mode == COM_DATABASE::MODE_MEMORY_OTHER)
               ? COM_INSTANCE::FLAG_MEMORY_DATABASE
               : COM_INSTANCE::FLAG_ARCHIVE_BACKED;
}

STRING* NewString(const STRING& text)
{
    void* memory = MEM::Allocate(sizeof(STRING));
    return new (memory) STRING(text);
}

void DeleteString(STRING* text)
{
    if (text == nullptr)
        return;
    text->~STRING();
    MEM::Free(text);
}

const STRING& EmptyName()
{
    static const STRING empty{};
    return empty;
}
} // namespace

COM_INSTANCE_MEMORY GetComInstanceMemory()
{
    return COM_INSTANCE_MEMORY{s_residentBytes.load(), s_storedBytes.load(), s_totalBytes.load()};
}

COM_INSTANCE::COM_INSTANCE(COM_DATABASE* database, i32 classId, i32 instanceId)
    : _flags(FLAG_LOADED | FLAG_CONSTRUCTED), _classId(classId), _instanceId(instanceId), _database(database)
{
    if (database != nullptr)
        _flags.fetch_or(StorageBitsForDatabase(database));
}

COM_RESIDENT_INSTANCE::COM_RESIDENT_INSTANCE(COM_DATABASE* database, i32 classId, i32 instanceId)
    : COM_INSTANCE(database, classId, instanceId)
{
}

COM_STORED_INSTANCE::COM_STORED_INSTANCE(COM_DATABASE* database, i32 classId, i32 instanceId)
    : COM_INSTANCE(database, classId, instanceId)
{
}

COM_INSTANCE* CreateResidentInstance(COM_DATABASE* database, i32 classId, i32 instanceId)
{
    void* memory = MEM::Allocate(sizeof(COM_RESIDENT_INSTANCE));
    COM_RESIDENT_INSTANCE* record = new (memory) COM_RESIDENT_INSTANCE(database, classId, instanceId);
    record->SetFlags(COM_INSTANCE::FLAG_RESIDENT);
    s_residentBytes.fetch_add(sizeof(COM_RESIDENT_INSTANCE));
    s_totalBytes.fetch_add(sizeof(COM_RESIDENT_INSTANCE));
    return record;
}

COM_INSTANCE* CreateStoredInstance(COM_DATABASE* database, i32 classId, i32 instanceId)
{
    void* memory = MEM::Allocate(sizeof(COM_STORED_INSTANCE));
    COM_STORED_INSTANCE* record = new (memory) COM_STORED_INSTANCE(database, classId, instanceId);
    record->SetFlags(COM_INSTANCE::FLAG_STORED);
    s_storedBytes.fetch_add(sizeof(COM_STORED_INSTANCE));
    s_totalBytes.fetch_add(sizeof(COM_STORED_INSTANCE));
    return record;
}

COM_STORED_INSTANCE* COM_INSTANCE::AsStored()
{
    return IsStored() ? static_cast<COM_STORED_INSTANCE*>(this) : nullptr;
}

const COM_STORED_INSTANCE* COM_INSTANCE::AsStored() const
{
    return IsStored() ? static_cast<const COM_STORED_INSTANCE*>(this) : nullptr;
}

COM_RESIDENT_INSTANCE* COM_INSTANCE::AsResident()
{
    return IsResident() ? static_cast<COM_RESIDENT_INSTANCE*>(this) : nullptr;
}

void COM_STORED_INSTANCE::SetLocation(u32 location, u32 storedSize, u32 indexWord, u8 dataFileNumber)
{
    _location = location;
    _storedSize = storedSize;
    _indexWord = indexWord;
    _dataFileNumber = dataFileNumber;
}

STRING* COM_STORED_INSTANCE::SetSourceName(const STRING& text)
{
    if (_sourceName == nullptr)
        _sourceName = NewString(text);
    else if (_sourceName != &text)
        *_sourceName = text;
    return _sourceName;
}

void COM_INSTANCE::SetDatabase(COM_DATABASE* database)
{
    _database = database;
    if (database == nullptr)
        return;
    ClearFlags(STORAGE_BITS);
    SetFlags(StorageBitsForDatabase(database));
}

const STRING& COM_INSTANCE::GetName() const
{
    return _name != nullptr ? *_name : EmptyName();
}

void COM_INSTANCE::SetName(const STRING& text)
{
    if (_name == nullptr)
        _name = NewString(text);
    else if (_name != &text)
        *_name = text;
    if (COMMUNICATOR* object = PeekObject())
        object->RenameVariableContainer(*_name);
}

void COM_INSTANCE::SetName(const char* text)
{
    SetName(STRING(text));
}

COM_CLASS_DESCRIPTOR* COM_INSTANCE::GetClassDescriptor() const
{
    if (const COMMUNICATOR* object = PeekObject())
    {
        if (object->GetClass() != nullptr)
            return object->GetClass();
    }
    return GetInstantiableClassDescriptor(_classId);
}

void COM_INSTANCE::GetDebugName(STRING& out) const
{
    const COM_CLASS_DESCRIPTOR* descriptor = GetInstantiableClassDescriptor(_classId);
    out.Format("%s::%s(%i::%i)", descriptor ? descriptor->GetName() : "", GetName().GetData(), _classId,
               _instanceId);
}

void COM_INSTANCE::GetName(const COM_HANDLE& handle, STRING& out)
{
    if (handle.IsEmpty())
    {
        out = "0::0(NULL)";
        return;
    }
    handle.Get()->GetDebugName(out);
}

void COM_INSTANCE::ReleaseLast()
{
    // The last reference: it drops with the class's table lock held and the record leaves the
    // table at once, so a lookup (which adds its reference under the same lock) can never reach
    // a record on its way to the destroyer. Content release runs after the lock is dropped.
    COM_CLASS_DESCRIPTOR* descriptor = GetInstantiableClassDescriptor(_classId);
    SPIN_LOCK* tableLock =
        descriptor != nullptr && descriptor->HasInstances() ? &descriptor->GetInstanceLock() : nullptr;
    if (tableLock != nullptr)
        tableLock->Lock();
    // Holders outside the table may have added references meanwhile: count down what is there now.
    u16 count = _referenceCount.load(std::memory_order_relaxed);
    while (count != 0 &&
           !_referenceCount.compare_exchange_weak(count, static_cast<u16>(count - 1),
                                                  std::memory_order_acq_rel, std::memory_order_relaxed))
    {
    }
    const bool reachedZero = count == 1;
    COM_DESTROYER* destroyer = COM_DESTROYER::Get();
    if (reachedZero && destroyer != nullptr && descriptor != nullptr)
        descriptor->RemoveInstance(this);
    if (tableLock != nullptr)
        tableLock->Unlock();
    if (reachedZero && destroyer != nullptr)
    {
        u8 keep = 1;
        destroyer->QueueInstance(this, keep);
    }
}

bool COM_INSTANCE::FreeRecord()
{
    if (GetReferenceCount() != 0)
        return false;
    if (PeekObject() != nullptr)
        ReleaseObject();
    if (HasAnyFlag(FLAG_LISTED))
        LOADING_STACK::Get()->RemoveInstance(this);
    DeleteString(_name);
    _name = nullptr;
    if (COM_STORED_INSTANCE* stored = AsStored())
    {
        DeleteString(stored->_sourceName);
        stored->_sourceName = nullptr;
        stored->~COM_STORED_INSTANCE();
        MEM::Free(stored);
        s_storedBytes.fetch_sub(sizeof(COM_STORED_INSTANCE));
        s_totalBytes.fetch_sub(sizeof(COM_STORED_INSTANCE));
        return true;
    }
    COM_RESIDENT_INSTANCE* resident = static_cast<COM_RESIDENT_INSTANCE*>(this);
    resident->~COM_RESIDENT_INSTANCE();
    MEM::Free(resident);
    s_residentBytes.fetch_sub(sizeof(COM_RESIDENT_INSTANCE));
    s_totalBytes.fetch_sub(sizeof(COM_RESIDENT_INSTANCE));
    return true;
}
} // namespace KMT
