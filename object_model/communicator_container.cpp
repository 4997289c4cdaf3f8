// COMMUNICATOR_CONTAINER: contents, their follow-up loads and descriptions, the chunks and class 2.
#include "object_model/communicator_container.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_instance_access.h"
#include "object_model/com_service.h"
#include "object_model/instance_loading.h"

#include "kernel/io/data_node.h"

#include "core/chunk_stream.h"
#include "core/stream.h"

#include <new>

namespace KMT
{
static_assert(sizeof(COMMUNICATOR_CONTAINER) <= COMMUNICATOR_CONTAINER::INSTANCE_SIZE);

namespace
{
// The containers whose descriptions the calling thread is building, innermost first.
struct DESCRIBING
{
    const COMMUNICATOR_CONTAINER* _container;
    const DESCRIBING* _outer;
};
thread_local const DESCRIBING* s_describing = nullptr;
} // namespace

COM_CLASS_DESCRIPTOR* COMMUNICATOR_CONTAINER::ClassOf(i32 classId)
{
    MODULE_ABC* registry = MODULE_ABC::Get();
    return registry ? registry->GetClassDescriptor(classId) : nullptr;
}

bool COMMUNICATOR_CONTAINER::ClassIsA(i32 classId, i32 ancestorId)
{
    const COM_CLASS_DESCRIPTOR* cls = ClassOf(classId);
    return cls && cls->IsA(ancestorId);
}

bool COMMUNICATOR_CONTAINER::LoadingDataContainerMembers()
{
    const COM_SERVICE* service = COM_SERVICE::Get();
    return service && service->GetSwitch(COM_SERVICE::SWITCH_DATA_CONTAINER_MEMBERS) != 0;
}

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
        u32 words[2] = {NO_LOCATION_WORD, 0};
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
