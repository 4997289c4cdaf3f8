// COM_SAVE_CONTEXT: the referenced-instance set of a save, the handle forms of binary records and
// trees, and the lookup of saved pairs in the restored-instance table.
#include "object_model/com_save_context.h"

#include "object_model/com_instance.h"
#include "object_model/communicator.h"

#include "kernel/io/property_tree.h"

#include "core/byte_buffer.h"
#include "core/stream.h"
#include "core/string.h"

#include <cstring>

namespace KMT
{
namespace
{
COM_SAVE_CONTEXT* g_current = nullptr;

// Saved words are little-endian whatever the thread's order.
void AppendLittleU32(BYTE_BUFFER& buffer, u32 value)
{
    const u8 bytes[4] = {static_cast<u8>(value), static_cast<u8>(value >> 8), static_cast<u8>(value >> 16),
                         static_cast<u8>(value >> 24)};
    buffer.Append(bytes, 4);
}

bool ReadLittleU32(STREAM& stream, u32& out)
{
    u8 bytes[4];
    if (stream.ReadAvailable(bytes, 4) != 4)
        return false;
    out = static_cast<u32>(bytes[0]) | static_cast<u32>(bytes[1]) << 8 | static_cast<u32>(bytes[2]) << 16 |
          static_cast<u32>(bytes[3]) << 24;
    return true;
}
} // namespace

COM_SAVE_CONTEXT::~COM_SAVE_CONTEXT()
{
    EndSave();
    if (g_current == this)
        g_current = nullptr;
}

COM_SAVE_CONTEXT* COM_SAVE_CONTEXT::GetCurrent()
{
    return g_current;
}

void COM_SAVE_CONTEXT::SetCurrent(COM_SAVE_CONTEXT* context)
{
    g_current = context;
}

u32 COM_SAVE_CONTEXT::BucketOf(u32 classId, i32 instanceId)
{
    const u32 mixed = (classId ^ static_cast<u32>(instanceId)) * static_cast<u32>(-881);
    return mixed & (SET_BUCKET_COUNT - 1);
}

void COM_SAVE_CONTEXT::BeginSave()
{
    EndSave();
    _set = new REFERENCED_SET();
    _set->_handles.Reserve(SET_CAPACITY);
}

void COM_SAVE_CONTEXT::EndSave()
{
    delete _set;
    _set = nullptr;
}

void COM_SAVE_CONTEXT::AddReferencedInstance(const COM_HANDLE& handle)
{
    COM_INSTANCE* record = handle.Get();
    if (record == nullptr || _set == nullptr)
        return;
    const u32 classId = static_cast<u32>(record->GetClassId());
    const i32 instanceId = record->GetInstanceId();
    ARRAY<SET_ENTRY>& bucket = _set->_buckets[BucketOf(classId, instanceId)];
    for (const SET_ENTRY& entry : bucket)
    {
        if (entry._classId == classId && entry._instanceId == instanceId)
            return;
    }
    bucket.PushBack(SET_ENTRY{classId, instanceId});
    _set->_handles.PushBack(handle);
}

u32 COM_SAVE_CONTEXT::GetReferencedCount() const
{
    return _set ? _set->_handles.GetCount() : 0;
}

const COM_HANDLE* COM_SAVE_CONTEXT::GetReferenced(u32 index) const
{
    return _set && index < _set->_handles.GetCount() ? &_set->_handles[index] : nullptr;
}

void COM_SAVE_CONTEXT::WriteHandle(BYTE_BUFFER& buffer, const COM_HANDLE& handle)
{
    const COM_INSTANCE* record = handle.Get();
    if (record == nullptr)
    {
        buffer.AppendByte(0);
        return;
    }
    buffer.AppendByte(1);
    const STRING& name = record->GetName();
    AppendLittleU32(buffer, static_cast<u32>(name.GetLength()));
    buffer.Append(name.GetData(), static_cast<u32>(name.GetLength()));
    AppendLittleU32(buffer, static_cast<u32>(record->GetClassId()));
    AppendLittleU32(buffer, static_cast<u32>(record->GetInstanceId()));
    AddReferencedInstance(handle);
}

void COM_SAVE_CONTEXT::WriteObjectHandle(BYTE_BUFFER& buffer, const COMMUNICATOR* object)
{
    COM_HANDLE handle(object ? object->GetInstance() : nullptr);
    WriteHandle(buffer, handle);
}

bool COM_SAVE_CONTEXT::ReadHandle(STREAM& stream, COM_HANDLE& handle)
{
    u8 present = 0;
    if (stream.ReadAvailable(&present, 1) != 1)
        return false;
    if (present == 0)
    {
        handle.Release();
        return true;
    }
    u32 length = 0;
    if (!ReadLittleU32(stream, length) || length > stream.GetSize() - stream.GetPosition())
        return false;
    // The name is not used for the lookup.
    stream.SeekForward(length);
    u32 classId = 0;
    u32 instanceId = 0;
    if (!ReadLittleU32(stream, classId) || !ReadLittleU32(stream, instanceId))
        return false;
    FindMapped(handle, classId, static_cast<i32>(instanceId));
    return true;
}

void COM_SAVE_CONTEXT::FindMapped(COM_HANDLE& out, u32 classId, i32 savedId)
{
    for (TYPE_GROUP& group : _restored)
    {
        if (group._classId != classId)
            continue;
        for (ENTRY& entry : group._entries)
        {
            if (entry._savedId == savedId)
            {
                out.Copy(entry._handle);
                return;
            }
        }
        return;
    }
}

void WriteComHandleToTree(COM_SAVE_CONTEXT* context, const PROPERTY_NODE& node, const char* key,
                          const COMMUNICATOR* object)
{
    const PROPERTY_NODE reference = node.AddObject(key);
    COM_INSTANCE* record = object ? object->GetInstance() : nullptr;
    if (!reference.IsValid() || record == nullptr)
        return;
    const PROPERTY_NODE content = reference.AddObject("Content");
    content.AddString("Name", record->GetName().GetData());
    const PROPERTY_NODE id = content.AddObject("ComID");
    id.AddI32("Type", record->GetClassId());
    id.AddI32("ID", record->GetInstanceId());
    if (context)
        context->AddReferencedInstance(COM_HANDLE(record));
}

bool ReadComHandleFromTree(COM_SAVE_CONTEXT* context, const PROPERTY_NODE& node, const char* key,
                           COM_HANDLE& handle)
{
    const PROPERTY_NODE reference = node.FindObject(key);
    if (!reference.IsValid())
        return false;
    const PROPERTY_NODE content = reference.FindObject("Content");
    if (!content.IsValid())
    {
        handle.Release();
        return true;
    }
    const PROPERTY_NODE id = content.FindObject("ComID");
    i32 classId = 0;
    i32 instanceId = 0;
    id.ReadI32("Type", classId);
    id.ReadI32("ID", instanceId);
    if (context)
        context->FindMapped(handle, static_cast<u32>(classId), instanceId);
    return true;
}
} // namespace KMT
