// COM_SAVE_CONTEXT: the referenced-instance set, the binary reference forms, the "Communicators"
// tree and the load steps that rebuild the saved instances and map references to them.
#include "object_model/com_save_context.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_database.h"
#include "object_model/com_instance.h"
#include "object_model/com_service.h"
#include "object_model/communicator.h"
#include "object_model/instance_loading.h"
#include "platform/threads/thread_id.h"

#include "core/byte_buffer.h"
#include "core/mem.h"
#include "core/stream.h"
#include "kernel/io/memory_stream.h"

#include <cstring>

namespace KMT
{
namespace
{
COM_SAVE_CONTEXT* g_current = nullptr;

constexpr u32 STREAM_INITIAL_SIZE = 512;
constexpr u32 STREAM_GROWTH = 0x10000;
constexpr u32 WAIT_LIST_CAPACITY = 256;
constexpr float CHUNK_ARCHIVE_PROGRESS = 0.9f;

float Clamp01(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

bool IsAbsentPair(u32 classId, u32 instanceId)
{
    return classId == 0 || classId == 0xFFFFFFFFu || instanceId == 0;
}

// The record is done loading, one way or the other.
bool IsSettled(const COM_INSTANCE* record)
{
    return record->HasAnyFlag(COM_INSTANCE::FLAG_READY | COM_INSTANCE::FLAG_LOAD_CANCELLED);
}

STRING& ScratchName()
{
    static STRING name;
    return name;
}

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

// "Stream": a byte array, stored as a typed array of 8-bit elements.
u8* AddTreeBytes(const PROPERTY_NODE& node, const char* name, const u8* bytes, u32 count)
{
    u8* record = node.GetTree()->AddChild(PK_TYPED_ARRAY, name, 16 + count, node.GetRecord());
    if (record == nullptr)
        return nullptr;
    PROPERTY_TREE::StoreU32(record + 8, count);
    PROPERTY_TREE::StoreU32(record + 12, PK_I8);
    if (count != 0)
        std::memcpy(record + 16, bytes, count);
    return record;
}

const u8* FindTreeBytes(const PROPERTY_NODE& node, const char* name, u32& count)
{
    if (!node.IsValid())
        return nullptr;
    const u8* record = node.GetTree()->FindChild(name, node.GetRecord());
    if (record == nullptr || PROPERTY_TREE::GetKind(record) != PK_TYPED_ARRAY || record[12] != PK_I8)
        return nullptr;
    count = PROPERTY_TREE::LoadU32(record + 8);
    return record + 16;
}

bool ReadTreeString(const PROPERTY_NODE& node, const char* name, STRING& out)
{
    const char* text = nullptr;
    u32 length = 0;
    if (!node.IsValid() || !node.ReadString(name, text, length))
        return false;
    out.Assign(text, static_cast<i32>(length));
    return true;
}

bool ReadTreeInt(const PROPERTY_NODE& node, const char* name, i32& out)
{
    return node.IsValid() && node.ReadI32(name, out);
}
} // namespace

void DestroyKeyedHandleArray(ARRAY<KEYED_HANDLE>& pairs)
{
    for (KEYED_HANDLE& pair : pairs)
        pair._handle.Release();
    pairs.Destroy();
}

u32 StreamBytesLeft(STREAM& stream)
{
    const u32 size = stream.GetSize();
    const u32 position = stream.GetPosition();
    return position < size ? size - position : 0;
}

// ---------------------------------------------------------------------------------------------
// Referenced-instance set.

COM_REFERENCED_SET::COM_REFERENCED_SET()
{
    _handles.Reserve(INITIAL_CAPACITY);
    _buckets = static_cast<BUCKET*>(MEM::Allocate(sizeof(BUCKET) * BUCKET_COUNT));
    std::memset(static_cast<void*>(_buckets), 0, sizeof(BUCKET) * BUCKET_COUNT);
}

COM_REFERENCED_SET::~COM_REFERENCED_SET()
{
    std::memset(static_cast<void*>(_buckets), 0, sizeof(BUCKET) * BUCKET_COUNT);
    MEM::Free(_buckets);
    for (NODE* block : _blocks)
        MEM::Free(block);
    _handles.Clear();
}

COM_REFERENCED_SET::NODE* COM_REFERENCED_SET::NewNode()
{
    if (_blockFill == NODES_PER_BLOCK)
    {
        _blocks.PushBack(static_cast<NODE*>(MEM::Allocate(sizeof(NODE) * NODES_PER_BLOCK)));
        _blockFill = 0;
    }
    return _blocks[_blocks.GetCount() - 1] + _blockFill++;
}

bool COM_REFERENCED_SET::Contains(u32 classId, i32 instanceId) const
{
    for (const NODE* node = _buckets[BucketOf(classId, instanceId)]._first; node != nullptr;
         node = node->_next)
    {
        if (node->_classId == classId && node->_instanceId == instanceId)
            return true;
    }
    return false;
}

bool COM_REFERENCED_SET::Add(const COM_HANDLE& handle, u32 classId, i32 instanceId)
{
    BUCKET& bucket = _buckets[BucketOf(classId, instanceId)];
    for (const NODE* node = bucket._first; node != nullptr; node = node->_next)
    {
        if (node->_classId == classId && node->_instanceId == instanceId)
            return false;
    }
    _handles.PushBack(handle);
    NODE* node = NewNode();
    node->_interface = nullptr;
    node->_previous = bucket._last;
    node->_next = nullptr;
    node->_classId = classId;
    node->_instanceId = instanceId;
    if (bucket._last != nullptr)
        bucket._last->_next = node;
    else
        bucket._first = node;
    bucket._last = node;
    ++bucket._count;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Save side.

COM_SAVE_CONTEXT* COM_SAVE_CONTEXT::GetCurrent()
{
    return g_current;
}

void COM_SAVE_CONTEXT::SetCurrent(COM_SAVE_CONTEXT* context)
{
    g_current = context;
}

COM_SAVE_CONTEXT::~COM_SAVE_CONTEXT()
{
    EndSave();
    ClearRestoreTable();
    if (g_current == this)
        g_current = nullptr;
}

void COM_SAVE_CONTEXT::BeginSave()
{
    EndSave();
    _referenced = new COM_REFERENCED_SET();
}

void COM_SAVE_CONTEXT::EndSave()
{
    delete _referenced;
    _referenced = nullptr;
}

void COM_SAVE_CONTEXT::AddReferencedInstance(const COM_HANDLE& handle)
{
    if (handle.IsEmpty() || _referenced == nullptr)
        return;
    _referenced->Add(handle, static_cast<u32>(handle->GetClassId()), handle->GetInstanceId());
}

void COM_SAVE_CONTEXT::AddReferenceById(const COM_ID& id)
{
    COM_SERVICE* service = COM_SERVICE::Get();
    if (service == nullptr || _referenced == nullptr)
        return;
    COM_INSTANCE* record =
        service->FindLiveInstance(static_cast<i32>(id._classId), static_cast<i32>(id._instanceId));
    if (record != nullptr)
        AddReferencedInstance(COM_HANDLE(record));
}

void COM_SAVE_CONTEXT::WriteHandle(BYTE_BUFFER& buffer, const COM_HANDLE& handle)
{
    if (handle.IsEmpty())
    {
        buffer.AppendByte(0);
        return;
    }
    buffer.AppendByte(1);
    const STRING& name = handle->GetName();
    AppendLittleU32(buffer, static_cast<u32>(name.GetLength()));
    if (name.GetLength() != 0)
        buffer.Append(name.GetData(), static_cast<u32>(name.GetLength()));
    AppendLittleU32(buffer, static_cast<u32>(handle->GetClassId()));
    AppendLittleU32(buffer, static_cast<u32>(handle->GetInstanceId()));
    AddReferencedInstance(handle);
}

void COM_SAVE_CONTEXT::WriteObjectHandle(BYTE_BUFFER& buffer, const COMMUNICATOR* object)
{
    WriteHandle(buffer, COM_HANDLE(object != nullptr ? object->GetInstance() : nullptr));
}

void COM_SAVE_CONTEXT::WriteIdPair(BYTE_BUFFER& buffer, const COM_ID& id)
{
    if (IsAbsentPair(id._classId, id._instanceId))
    {
        buffer.AppendByte(0);
        return;
    }
    buffer.AppendByte(1);
    AppendLittleU32(buffer, id._classId);
    AppendLittleU32(buffer, id._instanceId);
    AddReferenceById(id);
}

bool COM_SAVE_CONTEXT::WriteCommunicators(const PROPERTY_NODE& arrayNode)
{
    if (_referenced == nullptr)
        return true;
    struct GROUP
    {
        u32 _classId;
        PROPERTY_NODE _communicators;
    };
    ARRAY<GROUP> groups;
    // Content written below may reference more instances: they are appended and met by this walk.
    for (u32 i = 0; i < _referenced->GetCount(); ++i)
    {
        const COM_HANDLE handle(_referenced->GetHandle(i));
        const u32 classId = static_cast<u32>(handle->GetClassId());
        GROUP* group = nullptr;
        for (GROUP& known : groups)
        {
            if (known._classId == classId)
                group = &known;
        }
        if (group == nullptr)
        {
            const PROPERTY_NODE element = arrayNode.AddArrayObject();
            if (!element.IsValid())
                return false;
            element.AddI32("Type", static_cast<i32>(classId));
            group = &groups.PushBack(GROUP{classId, element.AddArray("Communicators")});
        }
        const PROPERTY_NODE element = group->_communicators.AddArrayObject();
        if (!element.IsValid())
            return false;
        COMMUNICATOR* object = handle->PeekObject();
        if (object != nullptr && !WriteCommunicator(element, object))
            return false;
    }
    return true;
}

bool COM_SAVE_CONTEXT::WriteCommunicator(const PROPERTY_NODE& element, COMMUNICATOR* object)
{
    COM_INSTANCE* record = object->GetInstance();
    element.AddI32("Id", record != nullptr ? record->GetInstanceId() : 0);
    element.AddString("Name", record != nullptr ? record->GetName().GetData() : "");
    if (record == nullptr || !record->IsReady())
        return true;
    if (object->SavesStateAsContent())
    {
        const PROPERTY_NODE content = element.AddObject("Content");
        return content.IsValid() && object->SaveState(content);
    }
    const COM_CLASS_DESCRIPTOR* descriptor = object->GetClass();
    if (!object->IsGameSaveEnabled() || descriptor == nullptr ||
        descriptor->GetSaveChunkWriters().IsEmpty() || (descriptor->GetClassFlags() & 0x2) != 0)
        return true;
    INLINE_BYTE_BUFFER<STREAM_INITIAL_SIZE> buffer(STREAM_GROWTH);
    record->WriteSaveState(buffer);
    return AddTreeBytes(element, "Stream", buffer.GetData(), buffer.GetLength()) != nullptr;
}

void WriteComHandleToTree(COM_SAVE_CONTEXT* context, const PROPERTY_NODE& node, const char* key,
                          const COMMUNICATOR* object)
{
    const PROPERTY_NODE reference = node.AddObject(key);
    COM_INSTANCE* record = object != nullptr ? object->GetInstance() : nullptr;
    if (!reference.IsValid() || record == nullptr)
        return;
    const PROPERTY_NODE content = reference.AddObject("Content");
    if (!content.IsValid())
        return;
    content.AddString("Name", record->GetName().GetData());
    const PROPERTY_NODE id = content.AddObject("ComID");
    if (id.IsValid())
    {
        id.AddI32("Type", record->GetClassId());
        id.AddI32("ID", record->GetInstanceId());
    }
    if (context != nullptr)
        context->AddReferencedInstance(COM_HANDLE(record));
}

// ---------------------------------------------------------------------------------------------
// Load side.

bool COM_SAVE_CONTEXT::LoadChunkArchives(const PROPERTY_NODE& staticDatabase, float& progress)
{
    progress = 0.0f;
    i32 last = 0;
    if (ReadTreeInt(staticDatabase, "LastUsedChunkIndex", last))
    {
        // The numbered-archive scan stops at 999 too; a larger count can only be corrupt.
        if (last < 0 || last > static_cast<i32>(CHUNK_INDEX_LIMIT))
        {
            _lastError.Format("save refused: LastUsedChunkIndex %d is outside 0 to %u", last,
                              CHUNK_INDEX_LIMIT);
            return false;
        }
        COM_SERVICE* service = COM_SERVICE::Get();
        if (service != nullptr && static_cast<u32>(service->_chunkCount) < static_cast<u32>(last))
            service->_chunkCount = last;
        progress = CHUNK_ARCHIVE_PROGRESS;
        const float step = last > 1 ? (1.0f - CHUNK_ARCHIVE_PROGRESS) / static_cast<float>(last - 1) : 0.0f;
        DATABASE_SERVICE* databases = DATABASE_SERVICE::Get();
        for (i32 i = 1; i <= last; ++i)
        {
            STRING name;
            name.Format("BigFile_Chunk_%i_PC", i);
            if (databases != nullptr)
                databases->RegisterArchive(_chunkArchiveFolder, name, COM_DATABASE::MODE_MAIN, 0);
            progress = Clamp01(progress + step);
        }
    }
    progress = 1.0f;
    return true;
}

void COM_SAVE_CONTEXT::ReadIndex(const PROPERTY_NODE& communicators)
{
    ClearRestoreTable();
    _tree = communicators.GetTree();
    if (!communicators.IsValid())
        return;
    for (PROPERTY_NODE group = communicators.FirstChild(); group.IsValid(); group = group.NextSibling())
    {
        TYPE_GROUP& added = _groups.PushBack(TYPE_GROUP());
        i32 classId = 0;
        ReadTreeInt(group, "Type", classId);
        added._classId = static_cast<u32>(classId);
        const PROPERTY_NODE entries = group.Find("Communicators");
        if (!entries.IsValid())
            continue;
        for (PROPERTY_NODE element = entries.FirstChild(); element.IsValid(); element = element.NextSibling())
        {
            ENTRY& entry = added._entries.PushBack(ENTRY());
            ReadTreeInt(element, "Id", entry._savedId);
            entry._node = element.GetRecord();
        }
    }
    BuildLookup();
}

void COM_SAVE_CONTEXT::BuildLookup()
{
    u32 total = 0;
    for (const TYPE_GROUP& group : _groups)
        total += group._entries.GetCount();
    u32 capacity = 16;
    while (capacity < total * 2)
        capacity *= 2;
    _lookup.Clear();
    _lookup.Resize(capacity, LOOKUP_SLOT{});
    for (u32 g = 0; g < _groups.GetCount(); ++g)
    {
        for (u32 e = 0; e < _groups[g]._entries.GetCount(); ++e)
        {
            const u64 key = LookupKey(_groups[g]._classId, _groups[g]._entries[e]._savedId);
            u32 slot = static_cast<u32>(key * 0x9E3779B97F4A7C15ull >> 32) & (capacity - 1);
            while (_lookup[slot]._used != 0 && _lookup[slot]._key != key)
                slot = (slot + 1) & (capacity - 1);
            // The first entry of a pair wins, as the table's order gives it.
            if (_lookup[slot]._used == 0)
                _lookup[slot] = LOOKUP_SLOT{key, g, e, 1};
        }
    }
}

void COM_SAVE_CONTEXT::ResolveStoredInstances(float& progress)
{
    progress = 0.0f;
    ARRAY<COM_HANDLE> waiting;
    waiting.Reserve(WAIT_LIST_CAPACITY);
    COM_SERVICE* service = COM_SERVICE::Get();
    for (TYPE_GROUP& group : _groups)
    {
        for (ENTRY& entry : group._entries)
        {
            if (entry._savedId < 1)
                continue;
            COM_HANDLE found;
            const i32 classId = static_cast<i32>(group._classId);
            if (!FindComInstanceById(found, classId, entry._savedId) && found.IsEmpty() && service != nullptr)
                service->GetInstance(classId, entry._savedId, nullptr, &found);
            entry._handle = found;
            if (found.IsEmpty())
                continue;
            if (found->IsStored())
                found->GetLoadedObject(1, FLT_MAX);
            else if (found->PeekObject() == nullptr)
                found->GetObject();
            waiting.PushBack(found);
        }
    }
    const u32 total = waiting.GetCount();
    LOADING_STACK* stack = LOADING_STACK::Get();
    while (!waiting.IsEmpty())
    {
        const bool worked = stack->PumpOnce();
        for (u32 i = 0; i < waiting.GetCount();)
        {
            COM_INSTANCE* record = waiting[i].Get();
            // A load that failed, was cancelled, or has nothing left to run never gets ready.
            const bool stuck =
                !worked && !record->HasAnyFlag(COM_INSTANCE::FLAG_LOAD_PENDING) && !stack->IsThreadRunning();
            if (IsSettled(record) || stuck)
                waiting.EraseUnorderedAt(i);
            else
                ++i;
        }
        progress = Clamp01(static_cast<float>(total - waiting.GetCount()) / static_cast<float>(total));
        if (!worked)
            YieldThread();
    }
    progress = 1.0f;
}

void COM_SAVE_CONTEXT::RestoreAll()
{
    _restoreOnDemand = 1;
    for (u32 g = 0; g < _groups.GetCount(); ++g)
    {
        for (u32 e = 0; e < _groups[g]._entries.GetCount(); ++e)
        {
            ENTRY& entry = _groups[g]._entries[e];
            const PROPERTY_NODE node = NodeOf(entry);
            RestoreEntry(node, _groups[g]._classId, entry._savedId, entry._handle);
        }
    }
    _restoreOnDemand = 0;
}

bool COM_SAVE_CONTEXT::RestoreEntry(const PROPERTY_NODE& node, u32 classId, i32 savedId, COM_HANDLE& handle)
{
    (void)savedId;
    if (!handle.IsEmpty())
        return true;
    COM_HANDLE made;
    if (classId == static_cast<u32>(CLASS_GAME_MANAGER))
    {
        if (!FindComInstanceById(made, CLASS_GAME_MANAGER, -1) && made.IsEmpty() &&
            COM_SERVICE::Get() != nullptr)
            COM_SERVICE::Get()->GetInstance(CLASS_GAME_MANAGER, -1, nullptr, &made);
    }
    else if (COM_CLASS_DESCRIPTOR* descriptor = GetInstantiableClassDescriptor(static_cast<i32>(classId));
             descriptor != nullptr && descriptor->HasInstances())
    {
        COM_SERVICE* service = COM_SERVICE::Get();
        made.Assign(descriptor->NewInstance(
            service != nullptr ? service->GetDynamicDatabaseOrCreate() : nullptr, true));
    }
    if (made.IsEmpty())
        return false;
    // Set before the content is read, so references to this entry met while reading resolve.
    handle = made;
    STRING name;
    ReadTreeString(node, "Name", name);
    made->SetName(name);
    COMMUNICATOR* object = made->GetObjectOnUse();
    bool ok = object != nullptr;
    if (ok)
    {
        u32 count = 0;
        if (const PROPERTY_NODE content = node.FindObject("Content"); content.IsValid())
            ok = object->LoadState(content);
        else if (const u8* bytes = FindTreeBytes(node, "Stream", count); bytes != nullptr)
        {
            MEMORY_STREAM stream(const_cast<u8*>(bytes), count);
            ok = made->ReadSaveState(stream);
        }
    }
    if (!ok)
        handle.Release();
    return ok;
}

void COM_SAVE_CONTEXT::FinishRestore()
{
    for (TYPE_GROUP& group : _groups)
    {
        for (ENTRY& entry : group._entries)
        {
            if (entry._handle.IsEmpty())
                continue;
            COMMUNICATOR* object = entry._handle->GetObjectOnUse();
            if (object == nullptr)
                continue;
            const PROPERTY_NODE node = NodeOf(entry);
            const PROPERTY_NODE content = node.IsValid() ? node.FindObject("Content") : PROPERTY_NODE();
            if (!content.IsValid())
            {
                object->OnRestoredWithoutContent();
                object->OnRestoredWithoutContentEnd();
            }
            else
                object->RestoreFromContent(const_cast<PROPERTY_NODE*>(&content));
        }
    }
}

void COM_SAVE_CONTEXT::ClearRestoreTable()
{
    _groups.Clear();
    _lookup.Clear();
}

COM_SAVE_CONTEXT::ENTRY* COM_SAVE_CONTEXT::FindEntry(u32 classId, i32 savedId)
{
    // The index built by ReadIndex first; entries added to the table afterwards are searched.
    const u64 key = LookupKey(classId, savedId);
    const u32 capacity = _lookup.GetCount();
    if (capacity != 0)
    {
        u32 slot = static_cast<u32>(key * 0x9E3779B97F4A7C15ull >> 32) & (capacity - 1);
        for (; _lookup[slot]._used != 0; slot = (slot + 1) & (capacity - 1))
        {
            const LOOKUP_SLOT& found = _lookup[slot];
            if (found._key != key)
                continue;
            if (found._group < _groups.GetCount() && found._entry < _groups[found._group]._entries.GetCount())
            {
                ENTRY& entry = _groups[found._group]._entries[found._entry];
                if (_groups[found._group]._classId == classId && entry._savedId == savedId)
                    return &entry;
            }
            break;
        }
    }
    for (TYPE_GROUP& group : _groups)
    {
        if (group._classId != classId)
            continue;
        for (ENTRY& entry : group._entries)
        {
            if (entry._savedId == savedId)
                return &entry;
        }
    }
    return nullptr;
}

COM_SAVE_CONTEXT::ENTRY* COM_SAVE_CONTEXT::FindMappedEntry(u32 classId, i32 savedId)
{
    ENTRY* entry = FindEntry(classId, savedId);
    if (entry != nullptr && entry->_handle.IsEmpty() && _restoreOnDemand != 0)
    {
        // Restoring adds no entry, so the entry stays where it is; its handle is set before its
        // content is read, so a reference back to it resolves instead of restoring again.
        const PROPERTY_NODE node = NodeOf(*entry);
        RestoreEntry(node, classId, savedId, entry->_handle);
    }
    return entry;
}

void COM_SAVE_CONTEXT::FindMapped(COM_HANDLE& handle, u32 classId, i32 savedId)
{
    if (const ENTRY* entry = FindMappedEntry(classId, savedId); entry != nullptr)
        handle.Copy(entry->_handle);
}

bool COM_SAVE_CONTEXT::ReadHandle(STREAM& stream, COM_HANDLE& handle)
{
    if (StreamBytesLeft(stream) < 1)
        return false;
    u8 present = 0;
    stream.ReadU8(present);
    if (present == 0)
    {
        handle.Release();
        return true;
    }
    u32 length = 0;
    if (!ReadLittleU32(stream, length) || length > StreamBytesLeft(stream) ||
        StreamBytesLeft(stream) - length < 8)
        return false;
    STRING& name = ScratchName();
    name.SetLength(static_cast<i32>(length));
    if (length != 0)
        stream.ReadRaw(name.RawData(), length);
    u32 classId = 0;
    u32 instanceId = 0;
    ReadLittleU32(stream, classId);
    ReadLittleU32(stream, instanceId);
    FindMapped(handle, classId, static_cast<i32>(instanceId));
    return true;
}

bool COM_SAVE_CONTEXT::ReadMappedHandle(STREAM& stream, COM_ID& out)
{
    out = COM_ID();
    if (StreamBytesLeft(stream) < 1)
        return false;
    u8 present = 0;
    stream.ReadU8(present);
    if (present == 0)
        return true;
    u32 classId = 0;
    u32 instanceId = 0;
    if (!ReadLittleU32(stream, classId) || !ReadLittleU32(stream, instanceId))
        return false;
    const ENTRY* entry = FindMappedEntry(classId, static_cast<i32>(instanceId));
    if (entry != nullptr && !entry->_handle.IsEmpty())
        out = GetComId(entry->_handle);
    else
        out = COM_ID{classId, instanceId};
    return true;
}

bool COM_SAVE_CONTEXT::ReadObject(STREAM& stream, COMMUNICATOR*& object)
{
    object = nullptr;
    COM_HANDLE handle;
    if (!ReadHandle(stream, handle))
        return false;
    if (!handle.IsEmpty())
        object = handle->GetObjectOnUse();
    return true;
}

bool COM_SAVE_CONTEXT::ReadValueObject(const PROPERTY_NODE& node, COMMUNICATOR*& object)
{
    object = nullptr;
    const PROPERTY_NODE value = node.FindObject("Value");
    if (!value.IsValid())
        return false;
    COM_HANDLE handle;
    if (!ReadComHandleFromTree(this, node, "Value", handle))
        return false;
    if (!handle.IsEmpty())
        object = handle->GetObjectOnUse();
    return true;
}

bool COM_SAVE_CONTEXT::ReadTriggeringEntity(const PROPERTY_NODE& node, COM_ID& out)
{
    const PROPERTY_NODE entity = node.FindObject("TriggeringEntity");
    if (!entity.IsValid())
        return false;
    i32 classId = 0;
    i32 instanceId = 0;
    ReadTreeInt(entity, "Type", classId);
    ReadTreeInt(entity, "ID", instanceId);
    out = COM_ID{static_cast<u32>(classId), static_cast<u32>(instanceId)};
    if (IsAbsentPair(out._classId, out._instanceId))
        return true;
    const ENTRY* entry = FindMappedEntry(out._classId, instanceId);
    out = entry != nullptr && !entry->_handle.IsEmpty() ? GetComId(entry->_handle) : COM_ID();
    return true;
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
    ReadTreeInt(id, "Type", classId);
    ReadTreeInt(id, "ID", instanceId);
    if (context != nullptr)
        context->FindMapped(handle, static_cast<u32>(classId), instanceId);
    return true;
}
} // namespace KMT
