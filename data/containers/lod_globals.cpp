// The level-of-detail tables, their "LOD_GLOB" chunk and the instance in use.
#include "data/containers/lod_globals.h"

#include "object_model/com_instance.h"

#include "core/chunk_stream.h"
#include "core/flag_scope.h"
#include "core/spin_lock.h"
#include "core/stream.h"

namespace KMT
{
static_assert(sizeof(LOD_GLOBALS) <= LOD_GLOBALS::INSTANCE_SIZE);

namespace
{
// Stored entry: class id, instance id, level byte.
constexpr u32 LOD_ENTRY_BYTES = 9;

SPIN_FLAG s_inUseLock;
COM_HANDLE s_inUse;
} // namespace

void SetLodGlobalsInUse(const COM_HANDLE& handle)
{
    FLAG_SCOPE scope(s_inUseLock);
    s_inUse = handle;
}

COM_HANDLE GetLodGlobalsInUse()
{
    FLAG_SCOPE scope(s_inUseLock);
    return s_inUse;
}

LOD_GLOBALS::LOD_GLOBALS(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls) : COMMUNICATOR(instance, cls)
{
    _tables[0]._classId = CLASS_MESH_DATA;
    _tables[1]._classId = CLASS_ENGINE_TEXTURE_FILE;
}

LOD_GLOBALS::~LOD_GLOBALS()
{
    // The handle in use would otherwise name an object that is gone.
    COM_HANDLE released;
    {
        FLAG_SCOPE scope(s_inUseLock);
        if (!s_inUse.IsEmpty() && s_inUse.Get() == _instance)
            released = static_cast<COM_HANDLE&&>(s_inUse);
    }
}

const LOD_GLOBALS::TABLE* LOD_GLOBALS::FindTable(i32 classId) const
{
    for (const TABLE& table : _tables)
    {
        if (table._classId == classId)
            return &table;
    }
    return nullptr;
}

u8 LOD_GLOBALS::GetLevel(i32 classId, i32 instanceId) const
{
    const TABLE* table = FindTable(classId);
    if (instanceId < 0 || table == nullptr)
        return NO_LEVEL;
    for (const ENTRY& entry : table->_buckets[BucketOf(instanceId)])
    {
        if (entry._instanceId == static_cast<u32>(instanceId))
            return entry._level;
    }
    return NO_LEVEL;
}

void LOD_GLOBALS::AddEntry(i32 classId, i32 instanceId, u8 level)
{
    TABLE* table = const_cast<TABLE*>(FindTable(classId));
    if (table == nullptr)
        return;
    table->_buckets[BucketOf(instanceId)].PushBack(ENTRY{static_cast<u32>(instanceId), level});
}

u32 LOD_GLOBALS::CountEntries() const
{
    u32 count = 0;
    for (const TABLE& table : _tables)
    {
        for (const ARRAY<ENTRY>& bucket : table._buckets)
            count += bucket.GetCount();
    }
    return count;
}

bool LOD_GLOBALS::ReadChunk(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    LOD_GLOBALS* globals = static_cast<LOD_GLOBALS*>(object);
    u32 count = 0;
    if (!stream.Fits(4))
        return false;
    stream.ReadU32(count);
    if (count > stream.GetRemaining() / LOD_ENTRY_BYTES)
        return false;
    for (u32 i = 0; i < count; ++i)
    {
        u32 classId = 0;
        u32 instanceId = 0;
        u8 level = 0;
        stream.ReadU32(classId).ReadU32(instanceId).ReadByte(level);
        globals->AddEntry(static_cast<i32>(classId), static_cast<i32>(instanceId), level);
    }
    return true;
}

void LOD_GLOBALS::WriteChunk(STREAM& stream, COMMUNICATOR* object, const COM_CHUNK_HANDLER*)
{
    const LOD_GLOBALS* globals = static_cast<LOD_GLOBALS*>(object);
    stream.WriteU32(globals->CountEntries());
    for (const TABLE& table : globals->_tables)
    {
        for (const ARRAY<ENTRY>& bucket : table._buckets)
        {
            for (const ENTRY& entry : bucket)
                stream.WriteU32(static_cast<u32>(table._classId))
                    .WriteU32(entry._instanceId)
                    .WriteU8(entry._level);
        }
    }
}
} // namespace KMT
