// COMMUNICATOR_CONTAINER: contents, the stored dependency list, its chunks and class 2.
#include "object_model/communicator_container.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_instance_access.h"
#include "object_model/com_service.h"

#include "kernel/io/bigfile.h"

#include "core/chunk_stream.h"
#include "core/stream.h"

#include <new>

namespace KMT
{
static_assert(sizeof(COMMUNICATOR_CONTAINER) <= COMMUNICATOR_CONTAINER::INSTANCE_SIZE);

namespace
{
constexpr i32 CLASS_AREA = 4000;
constexpr i32 CLASS_SCRIPT_OBJECT = 4005;
constexpr i32 CLASS_CHARACTER = 4006;
constexpr i32 CLASS_LOADING_ZONE = 2153;
constexpr i32 CLASS_MOTION_GRAPH = 15000;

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
    if (!instance || FindContent(instance) >= 0)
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
        if (instance && FindContent(instance) >= 0)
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
        if (!content)
            continue;
        ComInstanceSetFlags(content, INSTANCE_FOLLOWED, followed);
        if (motionGraph)
            ComInstanceSetFlags(content, INSTANCE_MOTION_GRAPH_CONTENT, true);
        if (ComInstanceIsStored(content))
            ComInstanceFollowLoad(content, job);
    }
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

bool COMMUNICATOR_CONTAINER::AcceptContent(u32 classId, i32) const
{
    if (_class && _class->IsA(CLASS_LOADING_ZONE))
        return !ClassIsA(static_cast<i32>(classId), CLASS_DATA_CONTAINER);
    if (!IsContainerMember())
        return true;
    switch (_class ? _class->GetClassId() : 0)
    {
    case CLASS_SCRIPT_OBJECT:
    case CLASS_CHARACTER:
        return static_cast<i32>(classId) == CLASS_CATALOG;
    case CLASS_AREA:
    default:
        return true;
    }
}

void COMMUNICATOR_CONTAINER::ApplyDependencyList(DEPENDENCY_ENTRIES& list)
{
    const bool catalog = _class && _class->IsA(CLASS_CATALOG);
    // Data containers of a catalog go after every other content, ordered by the id rule.
    ARRAY<CONTENT_ENTRY> dataContainers;
    for (const DEPENDENCY& dependency : list._entries)
    {
        CONTENT_ENTRY resolved;
        ComHandleSetFromIds(resolved._handle, dependency._classId, static_cast<i32>(dependency._instanceId));
        COM_INSTANCE* instance = ComHandleInstance(resolved._handle);
        if (!instance)
            continue;
        const i32 flag = dependency._flag;
        if (catalog && ClassIsA(ComInstanceClassId(instance), CLASS_DATA_CONTAINER))
        {
            resolved._flag = flag;
            if (!dataContainers.IsEmpty() &&
                ComInstanceId(instance) < ComInstanceId(ComHandleInstance(dataContainers[0]._handle)))
                dataContainers.Insert(dataContainers.Begin(), resolved);
            else
                dataContainers.PushBack(resolved);
            ComHandleRelease(resolved._handle);
            continue;
        }
        AddContent(instance, flag);
        ComHandleRelease(resolved._handle);
    }
    for (CONTENT_ENTRY& entry : dataContainers)
    {
        AddContent(ComHandleInstance(entry._handle), entry._flag);
        ComHandleRelease(entry._handle);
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
                DEPENDENCY_ENTRIES list;
                list._containerClassId = static_cast<u32>(_class->GetClassId());
                list._containerInstanceId = instanceId;
                for (const BIGFILE_DEPENDENCY& record : records)
                {
                    if (AcceptContent(record._classId, static_cast<i32>(record._instanceId)))
                        list._entries.PushBack(
                            DEPENDENCY{record._classId, record._instanceId, 0xFFFFFFFFu, 0xFFFFFFFFu, 1});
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
    _dependencies = new DEPENDENCY_ENTRIES();
    _dependencies->_containerClassId = _instance ? static_cast<u32>(ComInstanceClassId(_instance)) : 0;
    _dependencies->_containerInstanceId = _instance ? ComInstanceId(_instance) : 0;
    _dependencies->_entries.Reserve(count);
    for (u32 i = 0; i < count; ++i)
    {
        DEPENDENCY dependency{0, 0, 0xFFFFFFFFu, 0, 0};
        u8 flag = 0;
        stream.ReadU32(dependency._classId).ReadU32(dependency._instanceId).ReadByte(flag);
        if (withLocations)
            stream.ReadU32(dependency._locationA).ReadU32(dependency._locationB);
        dependency._flag = flag == 1 ? 1 : 0;
        if (AcceptContent(dependency._classId, static_cast<i32>(dependency._instanceId)))
            _dependencies->_entries.PushBack(dependency);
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
        const ARRAY<DEPENDENCY>& entries = container->_dependencies->_entries;
        stream.WriteU32(entries.GetCount());
        for (const DEPENDENCY& dependency : entries)
            stream.WriteU32(dependency._classId).WriteU32(dependency._instanceId).WriteU8(dependency._flag);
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

static void DeclareContainer(COM_CLASS_DESCRIPTOR* d)
{
    DeclareObjectNatives<COMMUNICATOR_CONTAINER>(d);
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
    const COM_CLASS_ROW row{
        CLASS_COMMUNICATOR_CONTAINER,          "COMMUNICATOR_CONTAINER", FORM_CONTAINER, CLASS_COMMUNICATOR,
        COMMUNICATOR_CONTAINER::INSTANCE_SIZE, DeclareContainer};
    COM_CLASS_DESCRIPTOR* d = CreateClass(registry, row);
    registry->RegisterClass(d);
    return d;
}
} // namespace KMT
