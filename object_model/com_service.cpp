// COM_SERVICE: instance lookups across the live tables and the databases, the database lists
// and their precedence, dependency lists, archive reloads.
#include "object_model/com_service.h"
#include "core/string.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_database.h"
#include "object_model/com_instance.h"

#include "core/flag_scope.h"
#include "core/manager_registry.h"
#include "core/mem.h"
#include "kernel/io/bigfile.h"

#include <new>

namespace KMT
{
namespace
{
std::atomic<COM_SERVICE*> s_service{nullptr};

// The registry answers only classes that have an instance table.
COM_CLASS_DESCRIPTOR* TableClass(i32 classId)
{
    return GetInstantiableClassDescriptor(classId);
}
} // namespace

// ---------------------------------------------------------------------------------------------

DEPENDENCY_LIST::~DEPENDENCY_LIST()
{
    for (ENTRY* entry : _entries)
    {
        entry->~ENTRY();
        MEM::Free(entry);
    }
    _entries.Destroy();
}

u32 DEPENDENCY_LIST::Add(u32 classId, i32 instanceId, u32 wordA, u32 wordB, u32 flag)
{
    void* memory = MEM::Allocate(sizeof(ENTRY));
    ENTRY* entry =
        new (memory) ENTRY{classId, instanceId, STRING(), {wordA, wordB}, COM_LOCATION(), COM_HANDLE(), flag};
    _entries.PushBack(entry);
    return _entries.GetCount();
}

// ---------------------------------------------------------------------------------------------

COM_SERVICE* COM_SERVICE::Create()
{
    if (COM_SERVICE* existing = s_service.load(std::memory_order_acquire))
        return existing;
    void* memory = MEM::Allocate(sizeof(COM_SERVICE));
    COM_SERVICE* service = new (memory) COM_SERVICE();
    s_service.store(service, std::memory_order_release);
    RegisterManager("COM_SERVICE", service);
    return service;
}

COM_SERVICE* COM_SERVICE::Get()
{
    return s_service.load(std::memory_order_acquire);
}

void COM_SERVICE::Destroy()
{
    COM_SERVICE* service = s_service.exchange(nullptr, std::memory_order_acq_rel);
    if (service == nullptr)
        return;
    service->~COM_SERVICE();
    MEM::Free(service);
}

COM_SERVICE::COM_SERVICE() : _archiveName("BigFile")
{
    _switches[0] = 1;
}

COM_SERVICE::~COM_SERVICE()
{
    // Only tests end the service; the databases it still lists go with it.
    ARRAY<COM_DATABASE*>* lists[] = {&_archives, &_memoryDatabases, &_otherDatabases};
    for (ARRAY<COM_DATABASE*>* list : lists)
    {
        for (COM_DATABASE* database : *list)
        {
            database->Close();
            delete database;
        }
        list->Destroy();
    }
}

STRING COM_SERVICE::GetClassName(i32 classId) const
{
    const COM_CLASS_DESCRIPTOR* descriptor = TableClass(classId);
    return descriptor != nullptr ? STRING(descriptor->GetName()) : STRING();
}

void COM_SERVICE::SetInstanceNameIfEmpty(i32 classId, i32 instanceId, const STRING& name)
{
    COM_CLASS_DESCRIPTOR* descriptor = TableClass(classId);
    if (descriptor == nullptr)
        return;
    SPIN_LOCK_SCOPE table(descriptor->GetInstanceLock());
    COM_INSTANCE* record = descriptor->FindInstance(instanceId);
    if (record != nullptr && record->GetName().IsEmpty())
        record->SetName(name);
}

void COM_SERVICE::ApplyLocation(COM_INSTANCE* record, const COM_LOCATION& location)
{
    if (COM_STORED_INSTANCE* stored = record->AsStored())
    {
        stored->SetLocation(location._offset, location._size, location._fourth,
                            static_cast<u8>(location._dataFile));
        stored->SetSourceName(STRING());
    }
}

bool COM_SERVICE::FindLocation(i32 classId, i32 instanceId, COM_LOCATION& out, COM_DATABASE* only)
{
    out = COM_LOCATION();
    if (instanceId < 1)
        return false;
    FLAG_SCOPE list(_databaseListLock);
    for (u32 i = _archives.GetCount(); i-- > 0;)
    {
        COM_DATABASE* database = _archives[i];
        if (only != nullptr && database != only)
            continue;
        const BIGFILE* index = database->GetIndex();
        if (index == nullptr)
            continue;
        BIGFILE_CURSOR cursor;
        if (!index->Lookup(static_cast<u32>(classId), instanceId, cursor))
            continue;
        const BIGFILE_INDEX_ENTRY* entry = index->GetEntry(cursor);
        if (entry == nullptr)
            continue;
        out._database = database;
        out._instanceId = static_cast<i32>(entry->_instanceId);
        out._offset = entry->_offset;
        out._size = entry->_size;
        out._fourth = entry->_fourth;
        out._dataFile = static_cast<i8>(entry->_dataFile & 0xFF);
        out._variant = 0;
        out._further = 0;
        out._revision = 0;
        return true;
    }
    return false;
}

COM_INSTANCE* COM_SERVICE::CreateFromLocation(i32 classId, i32 instanceId, const COM_LOCATION& location)
{
    COM_INSTANCE* record = CreateStoredInstance(location._database, classId, instanceId);
    if (COM_CLASS_DESCRIPTOR* descriptor = TableClass(classId))
        descriptor->AddInstance(record);
    ApplyLocation(record, location);
    return record;
}

COM_INSTANCE* COM_SERVICE::GetInstance(i32 classId, i32 instanceId, COM_DATABASE* only, COM_HANDLE* reference)
{
    COM_CLASS_DESCRIPTOR* descriptor = TableClass(classId);
    // A live record needs only its table's lock (held until the caller's reference is taken);
    // the service lock is for making a record from an archive location.
    if (descriptor != nullptr && reference == nullptr)
    {
        if (COM_INSTANCE* record = descriptor->FindInstance(instanceId))
            return record;
    }
    else if (descriptor != nullptr)
    {
        SPIN_LOCK_SCOPE table(descriptor->GetInstanceLock());
        if (COM_INSTANCE* record = descriptor->FindInstance(instanceId))
        {
            reference->Assign(record);
            return record;
        }
    }
    FLAG_SCOPE lock(_instanceLock);
    // The table stays held until the caller's reference is taken.
    if (descriptor != nullptr)
        descriptor->GetInstanceLock().Lock();
    COM_INSTANCE* record = descriptor != nullptr ? descriptor->FindInstance(instanceId) : nullptr;
    if (record == nullptr)
    {
        COM_LOCATION location;
        if (FindLocation(classId, instanceId, location, only))
            record = CreateFromLocation(classId, instanceId, location);
    }
    if (record != nullptr && reference != nullptr)
        reference->Assign(record);
    if (descriptor != nullptr)
        descriptor->GetInstanceLock().Unlock();
    return record;
}

COM_INSTANCE* COM_SERVICE::GetInstanceWithRevision(i32 classId, i32 instanceId, u32 revision, i32 variant)
{
    // No service lock, but the class's table is held from the search to the entry, so two
    // callers cannot make two records of one instance.
    COM_CLASS_DESCRIPTOR* descriptor = TableClass(classId);
    if (descriptor != nullptr)
        descriptor->GetInstanceLock().Lock();
    COM_INSTANCE* record = descriptor != nullptr ? descriptor->FindInstance(instanceId) : nullptr;
    if (record == nullptr)
    {
        COM_LOCATION location;
        if (FindLocation(classId, instanceId, location) && location._revision == static_cast<i32>(revision) &&
            (variant == -1 || location._variant == variant))
            record = CreateFromLocation(classId, instanceId, location);
    }
    if (descriptor != nullptr)
        descriptor->GetInstanceLock().Unlock();
    // Archives are read in their index form only (the settings store's archive flag), so a
    // revision no location carries is given up at once rather than retried after a reload.
    return record;
}

COM_INSTANCE* COM_SERVICE::FindLiveInstance(i32 classId, i32 instanceId)
{
    COM_CLASS_DESCRIPTOR* descriptor = TableClass(classId);
    return descriptor != nullptr ? descriptor->FindInstance(instanceId) : nullptr;
}

COM_INSTANCE* COM_SERVICE::FindInstanceByName(i32 classId, const STRING& name)
{
    FLAG_SCOPE lock(_instanceLock);
    COM_CLASS_DESCRIPTOR* descriptor = TableClass(classId);
    return descriptor != nullptr ? descriptor->FindInstanceByName(name) : nullptr;
}

i32 COM_SERVICE::GetInstanceIdByName(i32 classId, const STRING& name)
{
    COM_INSTANCE* record = FindInstanceByName(classId, name);
    return record != nullptr && record->HasAnyFlag(COM_INSTANCE::FLAG_ARCHIVE_BACKED)
               ? record->GetInstanceId()
               : 0;
}

const STRING& COM_SERVICE::GetInstanceName(i32 classId, i32 instanceId)
{
    COM_INSTANCE* record = FindLiveInstance(classId, instanceId);
    _instanceNameResult = record != nullptr ? record->GetName() : STRING();
    return _instanceNameResult;
}

u32 COM_SERVICE::ResolveDependencyList(DEPENDENCY_LIST& list)
{
    u32 unresolved = 0;
    FLAG_SCOPE lock(_instanceLock);
    for (u32 i = 0; i < list.GetCount(); ++i)
    {
        DEPENDENCY_LIST::ENTRY* entry = list.GetEntry(i);
        if (!entry->_handle.IsEmpty())
            continue;
        const i32 classId = static_cast<i32>(entry->_classId);
        COM_CLASS_DESCRIPTOR* descriptor = TableClass(classId);
        bool resolved = false;
        if (descriptor != nullptr)
            descriptor->GetInstanceLock().Lock();
        COM_INSTANCE* live = descriptor != nullptr ? descriptor->FindInstance(entry->_instanceId) : nullptr;
        if (live != nullptr)
        {
            if (live->HasAnyFlag(COM_INSTANCE::FLAG_ARCHIVE_BACKED))
                resolved = entry->_handle.Assign(live);
        }
        else
        {
            // The location stays with the entry: a class without an instance table gets no
            // record here, and the container makes one from it.
            if (FindLocation(classId, entry->_instanceId, entry->_location) && descriptor != nullptr)
            {
                COM_INSTANCE* record =
                    entry->_location._database->GetOrCreateInstance(classId, entry->_instanceId);
                if (record != nullptr)
                {
                    ApplyLocation(record, entry->_location);
                    resolved = entry->_handle.Assign(record);
                }
            }
        }
        if (descriptor != nullptr)
            descriptor->GetInstanceLock().Unlock();
        if (!resolved)
            ++unresolved;
    }
    return unresolved;
}

bool COM_SERVICE::CollectDependencies(i32 classId, i32 instanceId, ARRAY<BIGFILE_DEPENDENCY>& out,
                                      COM_DATABASE* first)
{
    auto collect = [&](COM_DATABASE* database)
    {
        const BIGFILE* index = database != nullptr ? database->GetIndex() : nullptr;
        if (index == nullptr)
            return false;
        const i32 table = index->FindDependencyTable(static_cast<u32>(classId));
        if (table < 0)
            return false;
        index->GetDependencyTable(static_cast<u32>(table)).GetDependencies(static_cast<u32>(instanceId), out);
        return !out.IsEmpty();
    };
    if (collect(first))
        return true;
    FLAG_SCOPE list(_databaseListLock);
    for (u32 i = _archives.GetCount(); i-- > 0;)
    {
        if (_archives[i] != first && collect(_archives[i]))
            return true;
    }
    return false;
}

COM_DATABASE* COM_SERVICE::AddArchiveDatabase(const STRING& name, BIGFILE* index, i32 mode, i32 sequence)
{
    COM_DATABASE* database = new COM_DATABASE(name, mode, index, sequence);
    AddDatabase(database);
    return database;
}

COM_DATABASE* COM_SERVICE::AddMemoryDatabase(const STRING& name)
{
    i32 begin = 0;
    i32 end = name.GetLength();
    while (begin < end && IsAsciiBlank(name[begin]))
        ++begin;
    while (end > begin && IsAsciiBlank(name[end - 1]))
        --end;
    COM_DATABASE* database =
        new COM_DATABASE(name.Mid(begin, end - begin), COM_DATABASE::MODE_MEMORY, nullptr, 0);
    AddDatabase(database);
    return database;
}

COM_DATABASE* COM_SERVICE::GetDynamicDatabase()
{
    _dynamicDatabase = AddMemoryDatabase(STRING("DynamicDatabase"));
    return _dynamicDatabase;
}

void COM_SERVICE::AddDatabase(COM_DATABASE* database)
{
    const i32 mode = database->GetMode();
    if (mode == COM_DATABASE::MODE_MEMORY)
    {
        _memoryDatabases.PushBack(database);
        return;
    }
    if (mode == COM_DATABASE::MODE_MEMORY_OTHER)
    {
        _otherDatabases.PushBack(database);
        return;
    }
    if (!database->IsArchive())
        return;
    FLAG_SCOPE list(_databaseListLock);
    u32 position = _archives.GetCount();
    if (mode == COM_DATABASE::MODE_MAIN)
    {
        for (u32 i = 0; i < _archives.GetCount(); ++i)
        {
            const i32 other = _archives[i]->GetMode();
            if (other == COM_DATABASE::MODE_ADDITIONAL || other == COM_DATABASE::MODE_PATCH)
            {
                position = i;
                break;
            }
        }
    }
    else if (mode == COM_DATABASE::MODE_PATCH)
    {
        for (u32 i = 0; i < _archives.GetCount(); ++i)
        {
            const COM_DATABASE* other = _archives[i];
            if (other->GetMode() == COM_DATABASE::MODE_ADDITIONAL ||
                (other->GetMode() == COM_DATABASE::MODE_PATCH && other->GetSequence() != 0 &&
                 other->GetSequence() == database->GetSequence() + 1))
            {
                position = i;
                break;
            }
        }
    }
    if (position == _archives.GetCount())
        _archives.PushBack(database);
    else
        _archives.Insert(ARRAY<COM_DATABASE*>::ITERATOR{&_archives, position}, database);
}

bool COM_SERVICE::RemoveDatabase(COM_DATABASE* database, bool detach)
{
    ARRAY<COM_DATABASE*>* list = nullptr;
    const i32 mode = database->GetMode();
    if (database->IsArchive())
        list = &_archives;
    else if (mode == COM_DATABASE::MODE_MEMORY)
        list = &_memoryDatabases;
    else if (mode == COM_DATABASE::MODE_MEMORY_OTHER)
        list = &_otherDatabases;
    if (list == nullptr)
        return false;
    const BIGFILE* index = database->GetIndex();
    if (detach && index != nullptr && index->CountEntries() != 0)
    {
        BIGFILE_CURSOR cursor;
        for (index->NextEntry(cursor); cursor.IsValid(); index->NextEntry(cursor))
        {
            const BIGFILE_INDEX_ENTRY* entry = index->GetEntry(cursor);
            if (entry == nullptr)
                continue;
            const i32 classId =
                static_cast<i32>(index->GetIndexTable(static_cast<u32>(cursor._table))._typeId);
            if (COM_INSTANCE* live = FindLiveInstance(classId, static_cast<i32>(entry->_instanceId)))
                live->DetachObject();
        }
    }
    if (list == &_archives)
        SpinAcquireFlag(_databaseListLock);
    const u32 before = list->GetCount();
    list->RemoveValue(database);
    const bool found = list->GetCount() != before;
    if (list == &_archives)
        SpinReleaseFlag(_databaseListLock);
    if (database == _mainDatabase && found)
        _mainDatabase = nullptr;
    if (database == _dynamicDatabase && found)
        _dynamicDatabase = nullptr;
    return found;
}

void COM_SERVICE::ReloadArchives(bool all)
{
    ARRAY<COM_DATABASE*> chosen;
    {
        FLAG_SCOPE list(_databaseListLock);
        for (COM_DATABASE* database : _archives)
        {
            if (database->GetMode() == COM_DATABASE::MODE_ADDITIONAL &&
                (all || database->GetName().Equals(STRING("SourceControlBigFile"))))
                chosen.PushBack(database);
        }
    }
    for (COM_DATABASE* database : chosen)
    {
        BIGFILE* index = database->GetIndex();
        if (index == nullptr)
            continue;
        SpinAcquireFlag(database->GetLock());
        database->CloseDataFiles();
        index->Load();
        database->OpenDataFiles();
        SpinReleaseFlag(database->GetLock());
        BIGFILE_CURSOR cursor;
        for (index->NextEntry(cursor); cursor.IsValid(); index->NextEntry(cursor))
        {
            const BIGFILE_INDEX_ENTRY* entry = index->GetEntry(cursor);
            if (entry == nullptr || static_cast<i32>(entry->_instanceId) < 1)
                continue;
            const i32 classId =
                static_cast<i32>(index->GetIndexTable(static_cast<u32>(cursor._table))._typeId);
            COM_INSTANCE* live = FindLiveInstance(classId, static_cast<i32>(entry->_instanceId));
            if (COM_STORED_INSTANCE* stored = live != nullptr ? live->AsStored() : nullptr)
                stored->SetLocation(entry->_offset, entry->_size, stored->GetIndexWord(),
                                    static_cast<u8>(entry->_dataFile & 0xFF));
        }
    }
}

void COM_SERVICE::AppendDatabaseNames(STRING& out)
{
    FLAG_SCOPE list(_databaseListLock);
    for (const COM_DATABASE* database : _archives)
    {
        if (const BIGFILE* index = database->GetIndex())
        {
            out.Append(index->GetFolder());
            out.Append(index->GetName());
        }
        out.AppendCString("-[?]-");
    }
}
} // namespace KMT
