// DATA_CONTAINER_CONTENT: the content container that refuses data containers as content and
// keeps its expected count ("DCEXPNUM"), filter list ("DCFILTER") and catalog list ("DCCATALO").
#include "data/containers/data_container_variants.h"

#include "object_model/com_instance.h"

#include "core/chunk_stream.h"
#include "core/stream.h"

namespace KMT
{
static_assert(sizeof(DATA_CONTAINER_CONTENT) <= DATA_CONTAINER_CONTENT::INSTANCE_SIZE);
static_assert(sizeof(DATA_CONTAINER_HELPER) <= DATA_CONTAINER_HELPER::INSTANCE_SIZE);
static_assert(sizeof(DATA_CONTAINER_LOADING_GROUP_PATCH) <= DATA_CONTAINER::INSTANCE_SIZE);

namespace
{
constexpr u32 FILTER_ENTRY_BYTES = 12;
constexpr u32 CATALOG_ENTRY_BYTES = 8;
// The content classes a content container never forwards a preload to: they preload their own.
constexpr i32 CLASS_SCENE = 4011;

// The stored count, refused when the bytes left cannot hold that many entries.
bool ReadEntryCount(CHUNK_STREAM& stream, u32 entryBytes, u32& count)
{
    if (!stream.Fits(4))
        return false;
    stream.ReadU32(count);
    return count <= stream.GetRemaining() / entryBytes;
}
} // namespace

DATA_CONTAINER_CONTENT::DATA_CONTAINER_CONTENT(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls)
    : COMMUNICATOR_CONTAINER(instance, cls)
{
}

DATA_CONTAINER_CONTENT::~DATA_CONTAINER_CONTENT()
{
    _catalogs.Destroy();
    _filters.Destroy();
}

bool DATA_CONTAINER_CONTENT::IsRefusedClass(i32 classId)
{
    return classId == CLASS_DATA_CONTAINER || classId == CLASS_DATA_CONTAINER_CONTENT ||
           classId == CLASS_DATA_CONTAINER_BUILD || classId == CLASS_DATA_CONTAINER_LOADING_GROUP;
}

void DATA_CONTAINER_CONTENT::Preload(float priority, const COM_ID& holder, bool flag, bool force)
{
    for (const CONTENT_ENTRY& entry : GetContents())
    {
        COM_INSTANCE* record = entry._handle.Get();
        if (record == nullptr || record->GetClassId() == CLASS_SCENE || record->GetClassId() == CLASS_AREA)
            continue;
        if (COMMUNICATOR* object = record->PeekObject())
            object->Preload(priority, holder, flag, force);
    }
}

void DATA_CONTAINER_CONTENT::AddContent(COM_INSTANCE* instance, i32 flag)
{
    if (instance != nullptr && IsRefusedClass(instance->GetClassId()))
        return;
    COMMUNICATOR_CONTAINER::AddContent(instance, flag);
}

void DATA_CONTAINER_CONTENT::AddContentById(u32 classId, i32 instanceId, i32 flag, bool resolve)
{
    if (IsRefusedClass(static_cast<i32>(classId)))
        return;
    COMMUNICATOR_CONTAINER::AddContentById(classId, instanceId, flag, resolve);
}

bool DATA_CONTAINER_CONTENT::ReadExpectedCount(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    if (!stream.Fits(4))
        return false;
    stream.ReadU32(static_cast<DATA_CONTAINER_CONTENT*>(object)->_expectedCount);
    return true;
}

void DATA_CONTAINER_CONTENT::WriteExpectedCount(STREAM& stream, COMMUNICATOR* object,
                                                const COM_CHUNK_HANDLER*)
{
    stream.WriteU32(static_cast<DATA_CONTAINER_CONTENT*>(object)->_expectedCount);
}

bool DATA_CONTAINER_CONTENT::ReadFilters(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    DATA_CONTAINER_CONTENT* content = static_cast<DATA_CONTAINER_CONTENT*>(object);
    u32 count = 0;
    if (!ReadEntryCount(stream, FILTER_ENTRY_BYTES, count))
        return false;
    content->_filters.Reserve(content->_filters.GetCount() + count);
    for (u32 i = 0; i < count; ++i)
    {
        FILTER_ENTRY entry{};
        stream.ReadU32(entry._classId).ReadU32(entry._instanceId).ReadU32(entry._value);
        content->_filters.PushBack(entry);
    }
    return true;
}

void DATA_CONTAINER_CONTENT::WriteFilters(STREAM& stream, COMMUNICATOR* object, const COM_CHUNK_HANDLER*)
{
    const DATA_CONTAINER_CONTENT* content = static_cast<DATA_CONTAINER_CONTENT*>(object);
    stream.WriteU32(content->_filters.GetCount());
    for (const FILTER_ENTRY& entry : content->_filters)
        stream.WriteU32(entry._classId).WriteU32(entry._instanceId).WriteU32(entry._value);
}

bool DATA_CONTAINER_CONTENT::ReadCatalogs(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    DATA_CONTAINER_CONTENT* content = static_cast<DATA_CONTAINER_CONTENT*>(object);
    u32 count = 0;
    if (!ReadEntryCount(stream, CATALOG_ENTRY_BYTES, count))
        return false;
    for (u32 i = 0; i < count; ++i)
    {
        COM_ID id;
        stream.ReadU32(id._classId).ReadU32(id._instanceId);
        bool listed = false;
        for (const COM_ID& known : content->_catalogs)
            listed = listed || (known._classId == id._classId && known._instanceId == id._instanceId);
        if (!listed)
            content->_catalogs.PushBack(id);
    }
    return true;
}
} // namespace KMT
