// COMMUNICATOR_CONTAINER: contents, the stored dependency list, its chunks and class 2.
#include "object_model/communicator_container.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_instance_access.h"
#include "object_model/com_service.h"

#include "object_model/com_database.h"
#include "object_model/com_instance.h"
#include "object_model/instance_loading.h"

#include "kernel/io/bigfile.h"
#include "kernel/io/data_node.h"

#include "core/chunk_stream.h"
#include "core/stream.h"

#include <new>

namespace KMT
{
static_assert(sizeof(COMMUNICATOR_CONTAINER) <= COMMUNICATOR_CONTAINER::INSTANCE_SIZE);

namespace
{
constexpr i32 CLASS_CATALOG = 3;
constexpr i32 CLASS_DATA_CONTAINER = 29;
constexpr i32 CLASS_DATA_CONTAINER_CONTENT = 34;
constexpr i32 CLASS_DATA_CONTAINER_PATCH = 49;
constexpr i32 CLASS_DATA_CONTAINER_BUILD = 55;
constexpr i32 CLASS_DATA_CONTAINER_BUILD_PATCH = 56;
constexpr i32 CLASS_DATA_CONTAINER_LOADING_GROUP = 60;
constexpr i32 CLASS_DATA_CONTAINER_LOADING_GROUP_PATCH = 61;
constexpr i32 CLASS_LOCALIZATION_CONTAINER = 1016;
constexpr i32 CLASS_LOADING_ZONE = 2153;
constexpr i32 CLASS_AREA = 4000;
constexpr i32 CLASS_SCRIPT_OBJECT = 4005;
constexpr i32 CLASS_CHARACTER = 4006;
constexpr i32 CLASS_MOVIE = 4031;
constexpr i32 CLASS_GAME_MANAGER = 4216;
constexpr i32 CLASS_SCRIPT_BANK = 4333;
constexpr i32 CLASS_MOTION_GRAPH = 15000;
// Classes whose instances are loaded on their own, never as a content's dependency.
constexpr i32 CLASSES_NOT_CONTENT[] = {
    CLASS_DATA_CONTAINER_CONTENT, 2002, 2009, 2013, 2064, 2174, 2177, 2199};
// A stored data container of this size or less holds no data of its own.
constexpr u32 EMPTY_DATA_CONTAINER_SIZE = 41;
constexpr const char* BOOT_CONTAINER_NAME = "BOOT";
constexpr u32 NO_WORD = 0xFFFFFFFFu;

COM_CLASS_DESCRIPTOR* ClassOf(i32 classId)
{
    MODULE_ABC* registry = MODULE_ABC::Get();
    return registry ? registry->GetClassDescriptor(classId) : nullptr;
}

bool ClassIsA(i32 classId, i32 ancestorId)
{
    const COM_CLASS_DESCRIPTOR* cls = ClassOf(classId);
    return cls && cls->IsA(ancestorId);
}

// While the object service loads the members of a data container, their loader resolves the
// contents instead of the containers.
bool LoadingDataContainerMembers()
{
    const COM_SERVICE* service = COM_SERVICE::Get();
    return service && service->GetSwitch(COM_SERVICE::SWITCH_DATA_CONTAINER_MEMBERS) != 0;
}

void AcquireFlag(SPIN_FLAG& flag)
{
    i32 expected = 0;
    if (!flag._value.compare_exchange_strong(expected, 1, std::memory_order_acquire))
        SpinAcquireFlagSlow(flag);
}

void ReleaseFlag(SPIN_FLAG& flag)
{
    flag._value.store(0, std::memory_order_release);
}

// The containers whose descriptions the calling thread is building, innermost first.
struct DESCRIBING
{
    const COMMUNICATOR_CONTAINER* _container;
    const DESCRIBING* _outer;
};
thread_local const DESCRIBING* s_describing = nullptr;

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

COMMUNICATOR_CONTAINER::COMMUNICATOR_CONTAINER(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls)
    : COMMUNICATOR(instance, cls ? cls : ClassOf(CLASS_ID))
{
    _flags |= FLAG_DEPENDENCIES_PENDING;
}

COMMUNICATOR_CONTAINER::~COMMUNICATOR_CONTAINER()
{
    delete _dependencies;
    _dependencies = nullptr;
    ClearContents();
}

bool COMMUNICATOR_CONTAINER::IsContainerMember() const
{
    return _instance && (ComInstanceFlags(_instance) & INSTANCE_CONTAINER_MEMBER) != 0;
}

void COMMUNICATOR_CONTAINER::ClearContents()
{
    for (CONTENT_ENTRY& entry : _contents)
        ComHandleRelease(entry._handle);
    _contents.Clear();
}

i32 COMMUNICATOR_CONTAINER::FindContent(const COM_INSTANCE* instance) const
{
    for (u32 i = 0; i < _contents.GetCount(); ++i)
    {
        if (ComHandleInstance(_contents[i]._handle) == instance)
            return static_cast<i32>(i);
    }
    return -1;
}

void COMMUNICATOR_CONTAINER::AddContent(COM_INSTANCE* instance, i32 flag)
{
    // A container never holds itself: the reference would keep its record alive for ever and
    // its load would follow itself.
    if (!instance || IsOwnInstance(instance) || FindContent(instance) >= 0)
        return;
    CONTENT_ENTRY& entry = _contents.PushBack(CONTENT_ENTRY());
    ComHandleAssign(entry._handle, instance);
    entry._flag = flag;
}

void COMMUNICATOR_CONTAINER::AddContentById(u32 classId, i32 instanceId, i32 flag, bool resolve)
{
    if (instanceId <= 0)
        return;
    if (resolve)
    {
        CONTENT_ENTRY resolved;
        ComHandleSetFromIds(resolved._handle, classId, instanceId);
        COM_INSTANCE* instance = ComHandleInstance(resolved._handle);
        if (IsOwnInstance(instance) || (instance && FindContent(instance) >= 0))
        {
            ComHandleRelease(resolved._handle);
            return;
        }
        CONTENT_ENTRY& entry = _contents.PushBack(CONTENT_ENTRY());
        ComHandleAssign(entry._handle, instance);
        ComHandleRelease(resolved._handle);
        entry._classId = classId;
        entry._instanceId = static_cast<u32>(instanceId);
        entry._flag = flag;
        return;
    }
    for (const CONTENT_ENTRY& entry : _contents)
    {
        if (entry._classId == classId && entry._instanceId == static_cast<u32>(instanceId))
            return;
    }
    CONTENT_ENTRY& entry = _contents.PushBack(CONTENT_ENTRY());
    entry._classId = classId;
    entry._instanceId = static_cast<u32>(instanceId);
    entry._flag = flag;
}

void COMMUNICATOR_CONTAINER::ReleaseContents()
{
    const bool member = IsContainerMember();
    for (CONTENT_ENTRY& entry : _contents)
    {
        COM_INSTANCE* instance = ComHandleInstance(entry._handle);
        if (!instance)
            continue;
        if (member && !ClassIsA(ComInstanceClassId(instance), CLASS_DATA_CONTAINER))
            continue;
        ComHandleRelease(entry._handle);
    }
}

void COMMUNICATOR_CONTAINER::PreloadContents()
{
    if (LoadingDataContainerMembers())
        return;
    for (u32 i = _contents.GetCount(); i-- > 0;)
    {
        if (COM_INSTANCE* instance = ComHandleInstance(_contents[i]._handle))
            ComInstanceObjectOnUse(instance);
    }
}

void COMMUNICATOR_CONTAINER::FollowContentLoads(LOADING_JOB* job)
{
    if (LoadingDataContainerMembers())
        return;
    if (_instance && (ComInstanceFlags(_instance) & INSTANCE_NO_FOLLOW) != 0)
        return;
    const bool followed = _instance && (ComInstanceFlags(_instance) & INSTANCE_FOLLOWED) != 0;
    const bool motionGraph = _class && _class->IsA(CLASS_MOTION_GRAPH);
    for (CONTENT_ENTRY& entry : _contents)
    {
        COM_INSTANCE* content = ComHandleInstance(entry._handle);
        // A container already loading on this job's chain is not loaded again after itself.
        if (!content || IsOwnInstance(content) || (job && job->FollowsLoadOf(content)))
            continue;
        ComInstanceSetFlags(content, INSTANCE_FOLLOWED, followed);
        if (motionGraph)
            ComInstanceSetFlags(content, INSTANCE_MOTION_GRAPH_CONTENT, true);
        if (ComInstanceIsStored(content))
            ComInstanceFollowLoad(content, job);
    }
}

DATA_NODE* COMMUNICATOR_CONTAINER::CreateDescription()
{
    DATA_NODE* node = COMMUNICATOR::CreateDescription();
    // Containers that hold each other are described once on a branch, not for ever.
    for (const DESCRIBING* outer = s_describing; outer; outer = outer->_outer)
    {
        if (outer->_container == this)
            return node;
    }
    const DESCRIBING self{this, s_describing};
    s_describing = &self;
    for (const CONTENT_ENTRY& entry : _contents)
    {
        COM_INSTANCE* instance = ComHandleInstance(entry._handle);
        if (COMMUNICATOR* object = instance ? ComInstanceObjectOnUse(instance) : nullptr)
            node->AppendChild(object->CreateDescription());
    }
    s_describing = self._outer;
    return node;
}

u32 COMMUNICATOR_CONTAINER::ContentsMemorySize() const
{
    u32 total = 0;
    for (const CONTENT_ENTRY& entry : _contents)
    {
        const COM_INSTANCE* instance = ComHandleInstance(entry._handle);
        if (const COMMUNICATOR* object = instance ? ComInstanceCachedObject(instance) : nullptr)
            total += object->GetMemorySize();
    }
    return total;
}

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

void COMMUNICATOR_CONTAINER::CollectContentDependencies(COM_INSTANCE* instance, ARRAY<COM_HANDLE>& visited)
{
    COM_SERVICE* service = COM_SERVICE::Get();
    const i32 classId = ComInstanceClassId(instance);
    const i32 instanceId = ComInstanceId(instance);
    if (!service || ClassIsA(classId, CLASS_LOADING_ZONE) || ClassIsA(classId, CLASS_CATALOG))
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
        CollectContentDependencies(dependency, visited);
        if (!IsWithoutContentDependencies(dependency))
            AddContent(dependency, 0);
    }
}

void COMMUNICATOR_CONTAINER::RequestContentLoad()
{
    AcquireFlag(_contentLock);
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
                        list.Add(record._classId, static_cast<i32>(record._instanceId), NO_WORD, NO_WORD, 1);
                }
                ApplyDependencyList(list);
            }
        }
    }
    ReleaseFlag(_contentLock);
}

// ---------------------------------------------------------------------------------------------
// Chunks.

bool COMMUNICATOR_CONTAINER::ReadEntries(CHUNK_STREAM& stream, bool withLocations)
{
    u32 count = 0;
    if (!stream.Fits(4))
        return false;
    stream.ReadU32(count);
    ClearContents();
    const u32 entrySize = withLocations ? 17u : 9u;
    // The stored count is checked against the bytes left before anything is reserved.
    if (static_cast<u64>(count) * entrySize > stream.GetRemaining())
        return false;
    if (count == 0)
        return true;
    delete _dependencies;
    _dependencies = new DEPENDENCY_LIST(_instance ? static_cast<u32>(ComInstanceClassId(_instance)) : 0,
                                        _instance ? ComInstanceId(_instance) : 0);
    _dependencies->Reserve(count);
    for (u32 i = 0; i < count; ++i)
    {
        u32 classId = 0;
        u32 instanceId = 0;
        u32 words[2] = {NO_WORD, 0};
        u8 flag = 0;
        stream.ReadU32(classId).ReadU32(instanceId).ReadByte(flag);
        if (withLocations)
            stream.ReadU32(words[0]).ReadU32(words[1]);
        if (AcceptContent(classId, static_cast<i32>(instanceId)))
            _dependencies->Add(classId, static_cast<i32>(instanceId), words[0], words[1], flag == 1 ? 1 : 0);
    }
    return true;
}

bool COMMUNICATOR_CONTAINER::ReadContentsV3(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    return static_cast<COMMUNICATOR_CONTAINER*>(object)->ReadEntries(stream, true);
}

bool COMMUNICATOR_CONTAINER::ReadContentsV4(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    return static_cast<COMMUNICATOR_CONTAINER*>(object)->ReadEntries(stream, false);
}

bool COMMUNICATOR_CONTAINER::ReadContentsV5(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    u32 marker = 0;
    if (!stream.Fits(4))
        return false;
    stream.ReadU32(marker);
    if (marker != 0)
        return true;
    return static_cast<COMMUNICATOR_CONTAINER*>(object)->ReadEntries(stream, false);
}

bool COMMUNICATOR_CONTAINER::ReadContentsV6(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    return ReadContentsV4(stream, object);
}

void COMMUNICATOR_CONTAINER::WriteContentsV6(STREAM& stream, COMMUNICATOR* object, const COM_CHUNK_HANDLER*)
{
    const COMMUNICATOR_CONTAINER* container = static_cast<const COMMUNICATOR_CONTAINER*>(object);
    if (container->_dependencies && container->_contents.IsEmpty())
    {
        const DEPENDENCY_LIST& list = *container->_dependencies;
        stream.WriteU32(list.GetCount());
        for (u32 i = 0; i < list.GetCount(); ++i)
        {
            const DEPENDENCY_LIST::ENTRY& entry = *list.GetEntry(i);
            stream.WriteU32(entry._classId)
                .WriteU32(static_cast<u32>(entry._instanceId))
                .WriteU8(static_cast<u8>(entry._flag));
        }
        return;
    }
    stream.WriteU32(container->_contents.GetCount());
    for (const CONTENT_ENTRY& entry : container->_contents)
    {
        const COM_INSTANCE* instance = ComHandleInstance(entry._handle);
        const u32 classId = instance ? static_cast<u32>(ComInstanceClassId(instance)) : entry._classId;
        const u32 instanceId = instance ? static_cast<u32>(ComInstanceId(instance)) : entry._instanceId;
        stream.WriteU32(classId).WriteU32(instanceId).WriteU8(static_cast<u8>(entry._flag & 0xFF));
    }
}

bool COMMUNICATOR_CONTAINER::ReadLoadContents(CHUNK_STREAM&, COMMUNICATOR* object)
{
    COMMUNICATOR_CONTAINER* container = static_cast<COMMUNICATOR_CONTAINER*>(object);
    if (!container->_dependencies || LoadingDataContainerMembers())
        return true;
    const bool catalogMember =
        container->_class && container->_class->IsA(CLASS_CATALOG) && container->IsContainerMember();
    if (!catalogMember)
        container->ApplyDependencyList(*container->_dependencies);
    delete container->_dependencies;
    container->_dependencies = nullptr;
    return true;
}

void COMMUNICATOR_CONTAINER::WriteLoadContents(STREAM&, COMMUNICATOR*, const COM_CHUNK_HANDLER*) {}

bool COMMUNICATOR_CONTAINER::ReadSaveChunk(STREAM&, COMMUNICATOR*)
{
    return true;
}

void COMMUNICATOR_CONTAINER::WriteSaveChunk(BYTE_BUFFER&, COMMUNICATOR*) {}

// ---------------------------------------------------------------------------------------------

static i64 ConstructContainer(void* memory, void*, void* record)
{
    new (memory) COMMUNICATOR_CONTAINER(static_cast<COM_INSTANCE*>(record), nullptr);
    return 0;
}

static void DeclareContainer(COM_CLASS_DESCRIPTOR* d)
{
    d->SetMethodNative(0, ConstructContainer);
    d->SetMethodNative(1, DestroyCommunicator);
    d->SetMethodNative(4, ConstructContainer);
    d->AddChunkReader("COM_CONT", 3, COMMUNICATOR_CONTAINER::ReadContentsV3);
    d->AddChunkReader("COM_CONT", 4, COMMUNICATOR_CONTAINER::ReadContentsV4);
    d->AddChunkReader("COM_CONT", 5, COMMUNICATOR_CONTAINER::ReadContentsV5);
    d->AddChunkReader("COM_CONT", 6, COMMUNICATOR_CONTAINER::ReadContentsV6);
    d->AddChunkWriter("COM_CONT", 6, COMMUNICATOR_CONTAINER::WriteContentsV6);
    d->AddChunkReader("LOADCONT", 2, COMMUNICATOR_CONTAINER::ReadLoadContents);
    d->AddChunkWriter("LOADCONT", 2, COMMUNICATOR_CONTAINER::WriteLoadContents);
    d->AddSaveChunkReader("COMCT", 0, COMMUNICATOR_CONTAINER::ReadSaveChunk);
    COM_CHUNK_HANDLER* saveWriter = new COM_CHUNK_HANDLER("COMCT", 0);
    saveWriter->_saveWriter = COMMUNICATOR_CONTAINER::WriteSaveChunk;
    d->AddSaveChunkWriter(saveWriter);
}

COM_CLASS_DESCRIPTOR* RegisterCommunicatorContainerClass(MODULE_ABC* registry)
{
    COM_CLASS_DESCRIPTOR* d = COM_CONTAINER_CLASS_DESCRIPTOR::Construct(
        "COMMUNICATOR_CONTAINER", COMMUNICATOR_CONTAINER::CLASS_ID, COMMUNICATOR_CONTAINER::INSTANCE_SIZE,
        DeclareContainer, registry->GetClassDescriptor(COMMUNICATOR::CLASS_ID), 2, 0);
    registry->RegisterClass(d);
    return d;
}
} // namespace KMT
