// COMMUNICATOR_CONTAINER's dependency rules: which stored references a container admits, how
// each class of container takes a resolved list, whole dependency trees of content-data
// containers, and the stored dependencies a data-container member's catalog asks for.
#include "object_model/communicator_container.h"

#include "object_model/com_class_descriptor.h"
#include "object_model/com_database.h"
#include "object_model/com_instance.h"
#include "object_model/com_instance_access.h"
#include "object_model/com_service.h"

#include "kernel/io/bigfile.h"

namespace KMT
{
namespace
{
// Classes whose instances are loaded on their own, never as a content's dependency.
constexpr i32 CLASSES_NOT_CONTENT[] = {
    CLASS_DATA_CONTAINER_CONTENT, 2002, 2009, 2013, 2064, 2174, 2177, 2199};
// A stored data container of this size or less holds no data of its own.
constexpr u32 EMPTY_DATA_CONTAINER_SIZE = 41;
constexpr const char* BOOT_CONTAINER_NAME = "BOOT";
// The patch class that stands in for an empty data container of a loading zone.
i32 PatchClassOf(i32 classId)
{
    switch (classId)
    {
    case CLASS_DATA_CONTAINER:
        return CLASS_DATA_CONTAINER_PATCH;
    case CLASS_DATA_CONTAINER_BUILD:
        return CLASS_DATA_CONTAINER_BUILD_PATCH;
    case CLASS_DATA_CONTAINER_LOADING_GROUP:
        return CLASS_DATA_CONTAINER_LOADING_GROUP_PATCH;
    default:
        return 0;
    }
}

bool Contains(const ARRAY<COM_HANDLE>& list, const COM_INSTANCE* instance)
{
    for (const COM_HANDLE& handle : list)
    {
        if (ComHandleInstance(handle) == instance)
            return true;
    }
    return false;
}

// The instance of a resolved entry: its handle's, else a stored record in the main database
// made from the location found for it (held by keep); null with neither.
COM_INSTANCE* EntryInstance(DEPENDENCY_LIST::ENTRY& entry, COM_HANDLE& keep)
{
    if (COM_INSTANCE* instance = ComHandleInstance(entry._handle))
        return instance;
    if (entry._location._database == nullptr)
        return nullptr;
    COM_SERVICE* service = COM_SERVICE::Get();
    COM_DATABASE* main = service ? service->GetMainDatabase() : nullptr;
    if (main == nullptr)
        main = entry._location._database;
    COM_INSTANCE* record = main->CreateStoredInstance(static_cast<i32>(entry._classId), entry._instanceId);
    COM_SERVICE::ApplyLocation(record, entry._location);
    ComHandleAssign(keep, record);
    return record;
}
} // namespace

bool COMMUNICATOR_CONTAINER::AcceptContent(u32 classId, i32 instanceId)
{
    const i32 contentClass = static_cast<i32>(classId);
    if (_class && _class->IsA(CLASS_LOADING_ZONE))
        return !ClassIsA(contentClass, CLASS_DATA_CONTAINER);
    if (!IsContainerMember())
        return true;
    COM_SERVICE* service = COM_SERVICE::Get();
    COM_DATABASE* database = GetDatabase();
    // By the container's exact class: these classes are declared by the game modules.
    switch (_class ? _class->GetClassId() : 0)
    {
    case CLASS_AREA:
        if (contentClass == CLASS_CATALOG && service && database &&
            !service->FindLiveInstance(contentClass, instanceId))
            database->CreateResidentInstance(contentClass, instanceId);
        return true;
    case CLASS_SCRIPT_OBJECT:
    case CLASS_CHARACTER:
        return contentClass == CLASS_CATALOG;
    case CLASS_MOVIE:
    case CLASS_SCRIPT_BANK:
    {
        if (!service || service->FindLiveInstance(contentClass, instanceId))
            return true;
        COM_LOCATION location;
        if (service->FindLocation(contentClass, instanceId, location))
        {
            // The record belongs to the archive that has the instance.
            service->GetInstance(contentClass, instanceId, location._database);
            return true;
        }
        if (contentClass == CLASS_LOADING_ZONE)
            return false;
        if (database)
            database->CreateResidentInstance(contentClass, instanceId);
        return true;
    }
    default:
        return true;
    }
}

bool COMMUNICATOR_CONTAINER::IsWithoutContentDependencies(const COM_INSTANCE* content) const
{
    const i32 classId = ComInstanceClassId(content);
    if (classId == CLASS_GAME_MANAGER || ClassIsA(classId, CLASS_DATA_CONTAINER))
        return true;
    for (const i32 excluded : CLASSES_NOT_CONTENT)
    {
        if (classId == excluded)
            return true;
    }
    return classId == CLASS_CATALOG && _instance &&
           ComInstanceName(_instance).Equals(STRING(BOOT_CONTAINER_NAME));
}

bool COMMUNICATOR_CONTAINER::LoadingZoneKeeps(COM_INSTANCE* content)
{
    const i32 classId = ComInstanceClassId(content);
    COM_SERVICE* service = COM_SERVICE::Get();
    if (ClassIsA(classId, CLASS_DATA_CONTAINER))
    {
        if (content->GetStoredSize() > EMPTY_DATA_CONTAINER_SIZE)
            return true;
        // A data container without data goes on only when its patch has some.
        const i32 patchClass = PatchClassOf(classId);
        if (patchClass == 0 || !service)
            return false;
        COM_HANDLE patch;
        service->GetInstance(patchClass, ComInstanceId(content), nullptr, &patch);
        return !patch.IsEmpty() && patch->GetStoredSize() > EMPTY_DATA_CONTAINER_SIZE;
    }
    if (classId != CLASS_DATA_CONTAINER_CONTENT)
        return true;
    COM_DATABASE* database = GetDatabase();
    const BIGFILE* index = database ? database->GetIndex() : nullptr;
    if (!index)
        return false;
    BIGFILE_CURSOR cursor;
    if (!index->Lookup(static_cast<u32>(classId), ComInstanceId(content), cursor))
        return true;
    const i32 table = index->FindDependencyTable(static_cast<u32>(classId));
    ARRAY<BIGFILE_DEPENDENCY> records;
    if (table >= 0)
        index->GetDependencyTable(static_cast<u32>(table))
            .GetDependencies(static_cast<u32>(ComInstanceId(content)), records);
    return !records.IsEmpty();
}

void COMMUNICATOR_CONTAINER::ApplyDependencyList(DEPENDENCY_LIST& list)
{
    if (COM_SERVICE* service = COM_SERVICE::Get())
        service->ResolveDependencyList(list);
    const i32 ownClass = _class ? _class->GetClassId() : 0;
    const bool zone = ownClass == CLASS_LOADING_ZONE;
    const bool contentContainer = _class && _class->IsA(CLASS_DATA_CONTAINER_CONTENT);
    const bool catalog = _class && _class->IsA(CLASS_CATALOG);
    // Data containers of a catalog go after every other content, ordered by the id rule.
    ARRAY<CONTENT_ENTRY> dataContainers;
    for (u32 i = 0; i < list.GetCount(); ++i)
    {
        DEPENDENCY_LIST::ENTRY& entry = *list.GetEntry(i);
        COM_HANDLE made;
        COM_INSTANCE* instance = EntryInstance(entry, made);
        if (!instance)
            continue;
        const i32 flag = static_cast<i32>(entry._flag);
        const i32 classId = ComInstanceClassId(instance);
        if (zone && !LoadingZoneKeeps(instance))
        {
            // Dropped: the record goes when nothing else holds it.
            entry._handle.Release();
            continue;
        }
        if (contentContainer)
        {
            if (classId == CLASS_LOCALIZATION_CONTAINER)
                continue;
            ARRAY<COM_HANDLE> gathered;
            CollectContentDependencies(instance, gathered);
            if (IsWithoutContentDependencies(instance))
                continue;
            for (u32 g = gathered.GetCount(); g-- > 0;)
                AddContent(ComHandleInstance(gathered[g]), flag);
        }
        if (catalog && ClassIsA(classId, CLASS_DATA_CONTAINER))
        {
            CONTENT_ENTRY deferred;
            ComHandleAssign(deferred._handle, instance);
            deferred._flag = flag;
            if (!dataContainers.IsEmpty() &&
                ComInstanceId(instance) < ComInstanceId(ComHandleInstance(dataContainers[0]._handle)))
                dataContainers.Insert(dataContainers.Begin(), deferred);
            else
                dataContainers.PushBack(deferred);
            ComHandleRelease(deferred._handle);
            continue;
        }
        AddContent(instance, flag);
    }
    for (CONTENT_ENTRY& entry : dataContainers)
    {
        AddContent(ComHandleInstance(entry._handle), entry._flag);
        ComHandleRelease(entry._handle);
    }
}

void COMMUNICATOR_CONTAINER::CollectContentDependencies(COM_INSTANCE* instance, ARRAY<COM_HANDLE>& visited,
                                                        u32 depth)
{
    COM_SERVICE* service = COM_SERVICE::Get();
    const i32 classId = ComInstanceClassId(instance);
    const i32 instanceId = ComInstanceId(instance);
    if (!service || depth >= MAX_DEPENDENCY_DEPTH || ClassIsA(classId, CLASS_LOADING_ZONE) ||
        ClassIsA(classId, CLASS_CATALOG))
        return;
    COM_DATABASE* database = ComInstanceDatabase(instance);
    COM_LOCATION location;
    if (!database || !service->FindLocation(classId, instanceId, location, database))
        return;
    COM_CLASS_DESCRIPTOR* cls = ClassOf(classId);
    if (cls && cls->IsPartitionClass())
    {
        // A partition brings only the live instance of its related class with the same name.
        const COM_CLASS_DESCRIPTOR* related =
            static_cast<COM_PARTITION_CLASS_DESCRIPTOR*>(cls)->GetRelatedClass();
        COM_INSTANCE* partner =
            related ? service->FindInstanceByName(related->GetClassId(), ComInstanceName(instance)) : nullptr;
        if (partner && !Contains(visited, partner))
        {
            ComHandleAssign(visited.PushBack(COM_HANDLE()), partner);
            AddContent(partner, 1);
        }
        return;
    }
    const BIGFILE* index = database->GetIndex();
    const i32 table = index ? index->FindDependencyTable(static_cast<u32>(classId)) : -1;
    if (table < 0)
        return;
    ARRAY<BIGFILE_DEPENDENCY> records;
    index->GetDependencyTable(static_cast<u32>(table)).GetDependencies(static_cast<u32>(instanceId), records);
    DEPENDENCY_LIST list(static_cast<u32>(classId), instanceId);
    list.Reserve(records.GetCount());
    for (const BIGFILE_DEPENDENCY& record : records)
        list.Add(record._classId, static_cast<i32>(record._instanceId), record._values[1], record._values[2],
                 0);
    service->ResolveDependencyList(list);
    for (u32 i = 0; i < list.GetCount(); ++i)
    {
        DEPENDENCY_LIST::ENTRY& entry = *list.GetEntry(i);
        COM_HANDLE found;
        if (entry._handle.IsEmpty() && entry._location._database)
            service->GetInstance(static_cast<i32>(entry._classId), entry._instanceId, nullptr, &found);
        COM_INSTANCE* dependency = entry._handle.IsEmpty() ? found.Get() : entry._handle.Get();
        if (!dependency || Contains(visited, dependency) || classId == CLASS_LOCALIZATION_CONTAINER)
            continue;
        ComHandleAssign(visited.PushBack(COM_HANDLE()), dependency);
        CollectContentDependencies(dependency, visited, depth + 1);
        if (!IsWithoutContentDependencies(dependency))
            AddContent(dependency, 0);
    }
}

void COMMUNICATOR_CONTAINER::RequestContentLoad()
{
    SpinAcquireFlag(_contentLock);
    if (_flags & FLAG_DEPENDENCIES_PENDING)
    {
        _flags &= static_cast<u8>(~FLAG_DEPENDENCIES_PENDING);
        // A catalog inside a data container takes its contents from the stored dependency
        // records, as no "LOADCONT" applies them.
        const i32 instanceId = _instance ? ComInstanceId(_instance) : 0;
        COM_SERVICE* service = COM_SERVICE::Get();
        if (service && _class && _class->IsA(CLASS_CATALOG) && IsContainerMember() && instanceId >= 1)
        {
            ARRAY<BIGFILE_DEPENDENCY> records;
            if (service->CollectDependencies(_class->GetClassId(), instanceId, records, GetDatabase()))
            {
                DEPENDENCY_LIST list(static_cast<u32>(_class->GetClassId()), instanceId);
                list.Reserve(records.GetCount());
                for (const BIGFILE_DEPENDENCY& record : records)
                {
                    if (AcceptContent(record._classId, static_cast<i32>(record._instanceId)))
                        list.Add(record._classId, static_cast<i32>(record._instanceId), NO_LOCATION_WORD,
                                 NO_LOCATION_WORD, 1);
                }
                ApplyDependencyList(list);
            }
        }
    }
    SpinReleaseFlag(_contentLock);
}
} // namespace KMT
