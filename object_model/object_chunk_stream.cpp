// The chunk frames every stored communicator shares: the block form, the inline chunk list, the
// embedded object, the stored reference and the save-state record, with their readers and
// writers. Every count, size and header read is checked against what the stream still holds.
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"
#include "object_model/communicator.h"
#include "object_model/instance_loading.h"

#include "core/byte_buffer.h"
#include "core/chunk_stream.h"
#include "core/endian.h"
#include "core/stream.h"
#include "kernel/io/memory_stream.h"

#include <cstring>

namespace KMT
{
namespace
{
constexpr u32 BLOCK_HEADER_SIZE = 16;  // tag, version, payload length
constexpr u32 INLINE_HEADER_SIZE = 12; // tag, version
constexpr u32 SAVE_CHUNK_MINIMUM = 12; // tag and version counted in its size

struct CHUNK_HEADER
{
    u64 _tag = 0;
    u32 _version = 0;
};

bool ReadHeader(CHUNK_STREAM& stream, CHUNK_HEADER& header, bool withLength)
{
    if (!stream.Fits(withLength ? BLOCK_HEADER_SIZE : INLINE_HEADER_SIZE))
        return false;
    stream.Read(&header._tag, 8);
    stream.ReadU32(header._version);
    if (withLength)
    {
        u32 length = 0;
        stream.ReadU32(length); // written by every writer, used by no reader
    }
    return true;
}

void TagText(u64 tag, char out[9])
{
    std::memcpy(out, &tag, 8);
    out[8] = 0;
    for (u32 i = 0; i < 8; ++i)
    {
        if (out[i] < 32 || out[i] > 126)
            out[i] = '?';
    }
}

// Dispatches one chunk; false when it has no reader or its reader fails. The reason goes to the
// job when there is one.
bool Dispatch(COM_INSTANCE* record, COMMUNICATOR* object, CHUNK_STREAM& stream, const CHUNK_HEADER& header,
              LOADING_JOB* job)
{
    const COM_CLASS_DESCRIPTOR* descriptor = object->GetClass();
    const COM_CHUNK_HANDLER* handler =
        descriptor ? descriptor->FindChunkReader(header._tag, header._version) : nullptr;
    if (handler == nullptr || handler->_reader == nullptr)
    {
        if (job != nullptr)
        {
            STRING name;
            record->GetDebugName(name);
            char tag[9];
            TagText(header._tag, tag);
            job->SetFailed("load of %s failed: chunk \"%s\" version %u has no reader", name.GetData(), tag,
                           header._version);
        }
        return false;
    }
    if (!handler->_reader(stream, object))
    {
        if (job != nullptr)
        {
            STRING name;
            record->GetDebugName(name);
            char tag[9];
            TagText(header._tag, tag);
            job->SetFailed("load of %s failed: chunk \"%s\" version %u is truncated or corrupt",
                           name.GetData(), tag, header._version);
        }
        return false;
    }
    return true;
}

void FailTruncatedHeader(COM_INSTANCE* record, LOADING_JOB* job, u32 position, u32 total)
{
    if (job == nullptr)
        return;
    STRING name;
    record->GetDebugName(name);
    job->SetFailed("load of %s failed: chunk header truncated at byte %u of %u", name.GetData(), position,
                   total);
}

COM_ID ReadIds(u32 classId, u32 instanceId)
{
    COM_ID id;
    id._classId = classId == 0xFFFFFFFFu ? 0 : classId;
    id._instanceId = instanceId == 0xFFFFFFFFu ? 0 : instanceId;
    return id;
}

void ResolveIds(COM_HANDLE& handle, const COM_ID& id)
{
    if (static_cast<i32>(id._classId) <= 0 || static_cast<i32>(id._instanceId) <= 0)
    {
        handle.Release();
        return;
    }
    COM_HANDLE found;
    ResolveStoredIds(found, static_cast<i32>(id._classId), static_cast<i32>(id._instanceId));
    handle = static_cast<COM_HANDLE&&>(found);
}

bool IsContainerRecord(COM_INSTANCE* record, COMMUNICATOR* object)
{
    if (object != nullptr && object->GetClass() != nullptr)
        return object->GetClass()->IsContainerClass();
    const COM_CLASS_DESCRIPTOR* descriptor = record->GetClassDescriptor();
    return descriptor != nullptr && descriptor->IsA(CLASS_COMMUNICATOR_CONTAINER);
}

const COM_CLASS_DESCRIPTOR* DescriptorOf(COMMUNICATOR* object)
{
    return object != nullptr ? object->GetClass() : nullptr;
}
} // namespace

bool COM_INSTANCE::ReadChunkBlocks(CHUNK_STREAM& stream, LOADING_JOB* job)
{
    SpinAcquireFlag(_chunkReadFlag);
    COMMUNICATOR* object = PeekObject();
    bool ok = object != nullptr;
    if (!ok && job != nullptr)
    {
        STRING name;
        GetDebugName(name);
        job->SetFailed("load of %s failed: no object to read into", name.GetData());
    }
    // A record of no bytes holds no chunk.
    if (ok && stream.GetPosition() == stream.GetTotal())
        SetFlags(FLAG_CHUNKS_READ);
    else
    {
        while (ok)
        {
            CHUNK_HEADER header;
            if (!ReadHeader(stream, header, true))
            {
                FailTruncatedHeader(this, job, stream.GetPosition(), stream.GetTotal());
                ok = false;
                break;
            }
            if (!Dispatch(this, object, stream, header, job))
            {
                ok = false;
                break;
            }
            if (stream.GetPosition() >= stream.GetTotal())
            {
                SetFlags(FLAG_CHUNKS_READ);
                break;
            }
        }
    }
    if (!ok && job != nullptr)
        job->_failed = 1;
    SpinReleaseFlag(_chunkReadFlag);
    return ok;
}

bool COM_INSTANCE::ReadContainerChunks(CHUNK_STREAM& stream)
{
    COMMUNICATOR* object = PeekObject();
    const COM_CLASS_DESCRIPTOR* descriptor = DescriptorOf(object);
    if (descriptor == nullptr)
        return false;
    const u64 content = MakeChunkTag("COM_CONT");
    const u64 oldContent = MakeChunkTag("OCOMCONT");
    CHUNK_HEADER header;
    if (!ReadHeader(stream, header, true))
        return false;
    for (u32 round = 0; round < 2; ++round)
    {
        if (header._tag == content || header._tag == oldContent)
        {
            const COM_CHUNK_HANDLER* handler = descriptor->FindChunkReader(header._tag, header._version);
            if (handler != nullptr && handler->_reader != nullptr && !handler->_reader(stream, object))
                return false;
        }
        if (stream.GetPosition() >= stream.GetTotal())
            break;
        if (!ReadHeader(stream, header, true))
            return false;
    }
    return true;
}

bool COM_INSTANCE::ReadChunksFromBuffer(const void* bytes, u32 byteCount)
{
    COMMUNICATOR* object = GetObjectOnUse();
    if (object == nullptr)
        return false;
    CHUNK_STREAM stream(bytes, byteCount);
    while (stream.GetPosition() < stream.GetTotal())
    {
        CHUNK_HEADER header;
        // An unknown chunk cannot be skipped safely here: its data would be misread as headers.
        if (!ReadHeader(stream, header, true) || !Dispatch(this, object, stream, header, nullptr))
            return false;
    }
    SetFlags(FLAG_CHUNKS_READ);
    return true;
}

bool COM_INSTANCE::ReadEmbeddedChunks(CHUNK_STREAM& stream)
{
    COMMUNICATOR* object = PeekObject();
    if (object == nullptr)
        return false;
    u32 count = 0;
    if (!stream.Fits(4))
        return false;
    stream.ReadU32(count);
    // Every chunk has at least its tag and version.
    if (count > stream.GetRemaining() / INLINE_HEADER_SIZE)
        return false;
    const bool skipLoadContent =
        LOADING_STACK::Get()->_wholeContainerMode == 0 && IsContainerRecord(this, object);
    for (u32 i = 0; i < count; ++i)
    {
        CHUNK_HEADER header;
        if (!ReadHeader(stream, header, false))
            return false;
        if (i == 1 && skipLoadContent)
            continue;
        if (!Dispatch(this, object, stream, header, nullptr))
            return false;
    }
    SetFlags(FLAG_CHUNKS_READ);
    return true;
}

bool COM_HANDLE::ReadEmbedded(CHUNK_STREAM& stream)
{
    if (!stream.Fits(4))
        return false;
    u32 classId = 0;
    stream.ReadU32(classId);
    if (classId == 0)
    {
        Release();
        return true;
    }
    if (IsEmpty())
    {
        COM_CLASS_DESCRIPTOR* descriptor = GetInstantiableClassDescriptor(static_cast<i32>(classId));
        if (descriptor == nullptr)
            return false;
        Assign(descriptor->NewInstance(nullptr, true));
        if (IsEmpty())
            return false;
    }
    return _instance->ReadEmbeddedChunks(stream);
}

bool ReadComHandle(CHUNK_STREAM& stream, COM_HANDLE& handle)
{
    if (!stream.Fits(8))
    {
        handle.Release();
        return false;
    }
    u32 classId = 0;
    u32 instanceId = 0;
    stream.ReadU32(classId);
    stream.ReadU32(instanceId);
    ResolveIds(handle, ReadIds(classId, instanceId));
    return true;
}

bool ReadComHandle(STREAM& stream, COM_HANDLE& handle)
{
    if (stream.GetPosition() > stream.GetSize() || stream.GetSize() - stream.GetPosition() < 8)
    {
        handle.Release();
        return false;
    }
    u32 classId = 0;
    u32 instanceId = 0;
    stream.ReadU32(classId);
    stream.ReadU32(instanceId);
    ResolveIds(handle, ReadIds(classId, instanceId));
    return true;
}

void WriteComHandle(STREAM& stream, const COM_HANDLE& handle)
{
    const COM_ID id = GetComId(handle);
    stream.WriteU32(id._classId);
    stream.WriteU32(id._instanceId);
}

void WriteComHandle(BYTE_BUFFER& buffer, const COM_HANDLE& handle)
{
    const COM_ID id = GetComId(handle);
    buffer.AppendU32(id._classId);
    buffer.AppendU32(id._instanceId);
}

u32 COM_INSTANCE::WriteChunksToMemory(STREAM& destination)
{
    COMMUNICATOR* object = GetObjectOnUse();
    const COM_CLASS_DESCRIPTOR* descriptor = DescriptorOf(object);
    if (descriptor == nullptr)
        return 0;
    MEMORY_STREAM collector(4096u);
    for (const COM_CHUNK_HANDLER* handler : descriptor->GetChunkWriters())
    {
        if (handler->_writer == nullptr)
            continue;
        MEMORY_STREAM payload(256u);
        handler->_writer(payload, object, handler);
        char tag[8];
        handler->CopyTagBytes(tag);
        collector.WriteRaw(tag, 8);
        collector.WriteU32(handler->GetVersion());
        collector.WriteU32(payload.GetSize());
        if (payload.GetSize() != 0)
            collector.WriteRaw(payload.GetBlock(), payload.GetSize());
    }
    const u32 size = collector.GetSize();
    if (size != 0)
        destination.WriteRaw(collector.GetBlock(), size);
    return size;
}

void COM_INSTANCE::WriteChunks(STREAM& stream)
{
    COMMUNICATOR* object = GetObjectOnUse();
    const COM_CLASS_DESCRIPTOR* descriptor = DescriptorOf(object);
    u32 count = 0;
    if (descriptor != nullptr)
    {
        for (const COM_CHUNK_HANDLER* handler : descriptor->GetChunkWriters())
            count += handler->_writer != nullptr ? 1 : 0;
    }
    stream.WriteU32(count);
    if (count == 0)
        return;
    for (const COM_CHUNK_HANDLER* handler : descriptor->GetChunkWriters())
    {
        if (handler->_writer == nullptr)
            continue;
        char tag[8];
        handler->CopyTagBytes(tag);
        stream.WriteRaw(tag, 8);
        stream.WriteU32(handler->GetVersion());
        handler->_writer(stream, object, handler);
    }
}

void COM_INSTANCE::WriteSaveState(BYTE_BUFFER& buffer)
{
    COMMUNICATOR* object = PeekObject();
    const COM_CLASS_DESCRIPTOR* descriptor = DescriptorOf(object);
    const u32 start = buffer.GetLength();
    buffer.AppendU32(0);
    u32 count = 0;
    if (descriptor != nullptr)
    {
        for (const COM_CHUNK_HANDLER* handler : descriptor->GetSaveChunkWriters())
            count += handler->_saveWriter != nullptr ? 1 : 0;
    }
    buffer.AppendU32(count);
    if (count != 0)
    {
        for (const COM_CHUNK_HANDLER* handler : descriptor->GetSaveChunkWriters())
        {
            if (handler->_saveWriter == nullptr)
                continue;
            const u32 sizeAt = buffer.GetLength();
            buffer.AppendU32(0);
            char tag[8];
            handler->CopyTagBytes(tag);
            buffer.Append(tag, 8);
            buffer.AppendU32(handler->GetVersion());
            handler->_saveWriter(buffer, object);
            const u32 size = buffer.GetLength() - sizeAt - 4;
            std::memcpy(buffer.GetData() + sizeAt, &size, 4);
        }
    }
    const u32 total = buffer.GetLength() - start - 4;
    std::memcpy(buffer.GetData() + start, &total, 4);
}

bool COM_INSTANCE::ReadSaveState(STREAM& stream)
{
    COMMUNICATOR* object = GetObjectOnUse();
    const u32 start = stream.GetPosition();
    const u32 size = stream.GetSize();
    if (start > size || size - start < 8)
    {
        stream.Seek(size);
        return false;
    }
    u32 total = 0;
    i32 count = 0;
    stream.ReadU32(total);
    stream.ReadI32(count);
    // The record's end, kept inside the stream whatever the stored total says.
    const u32 end = total <= size - start - 4 ? start + 4 + total : size;
    const bool totalFits = total <= size - start - 4;
    const COM_CLASS_DESCRIPTOR* descriptor = DescriptorOf(object);
    bool ok = totalFits && descriptor != nullptr;
    if (descriptor == nullptr && count <= 0 && totalFits)
        ok = true;
    for (i32 i = 0; ok && i < count; ++i)
    {
        const u32 here = stream.GetPosition();
        if (here > end || end - here < 4 + SAVE_CHUNK_MINIMUM)
        {
            ok = false;
            break;
        }
        u32 chunkSize = 0;
        stream.ReadU32(chunkSize);
        const u32 p = stream.GetPosition();
        if (chunkSize < SAVE_CHUNK_MINIMUM || chunkSize > end - p)
        {
            ok = false;
            break;
        }
        u64 tag = 0;
        u32 version = 0;
        stream.ReadRaw(&tag, 8);
        stream.ReadU32(version);
        const COM_CHUNK_HANDLER* handler = descriptor->FindSaveChunkReader(tag, version);
        if (handler == nullptr || handler->_saveReader == nullptr || !handler->_saveReader(stream, object) ||
            stream.GetPosition() - p != chunkSize)
        {
            ok = false;
            break;
        }
    }
    if (!ok)
    {
        stream.Seek(end);
        return false;
    }
    return true;
}
} // namespace KMT
