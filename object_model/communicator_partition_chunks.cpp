// Stored forms of partitions: "PARTITIO", "PARTOFFS", "TBOFFSET", the record writer with its part
// blocks, PARTITION_BUILDER, and the registration of classes 4 and 5.
#include "object_model/communicator_partition.h"

#include "object_model/class_declaration.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_database.h"
#include "object_model/com_instance.h"
#include "object_model/com_service.h"

#include "core/chunk_stream.h"
#include "core/mem.h"
#include "core/stream.h"
#include "kernel/io/memory_stream.h"

#include <cstring>

namespace KMT
{
static_assert(sizeof(OFFSET_PARTITION) <= OFFSET_PARTITION::INSTANCE_SIZE);

namespace
{
constexpr u32 EMBEDDED_PART_HEADER = 12; // word A, word B, size

void WriteZeros(STREAM& stream, u32 count)
{
    static const u8 zeros[256] = {};
    while (count != 0)
    {
        const u32 n = count < sizeof(zeros) ? count : static_cast<u32>(sizeof(zeros));
        stream.WriteRaw(zeros, n);
        count -= n;
    }
}

// Zero bytes until base + the stream's position is a multiple of the part alignment.
void PadToPartBoundary(STREAM& stream, u32 base)
{
    const u32 at = (base + stream.GetPosition()) % PARTITION_PART_ALIGNMENT;
    if (at != 0)
        WriteZeros(stream, PARTITION_PART_ALIGNMENT - at);
}

bool DatabaseModeResolvesPlainReference(const COM_INSTANCE* record)
{
    const COM_DATABASE* database = record != nullptr ? record->GetDatabase() : nullptr;
    return database != nullptr && (database->GetMode() == COM_DATABASE::MODE_MAIN ||
                                   database->GetMode() == COM_DATABASE::MODE_ADDITIONAL);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// OFFSET_PARTITION

OFFSET_PARTITION::OFFSET_PARTITION(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls)
    : COMMUNICATOR(instance, cls)
{
}

OFFSET_PARTITION::~OFFSET_PARTITION()
{
    FreeTables();
}

void OFFSET_PARTITION::FreeTables()
{
    MEM::Free(_offsets);
    MEM::Free(_sizes);
    _offsets = nullptr;
    _sizes = nullptr;
    _count = 0;
}

bool OFFSET_PARTITION::GetPartRange(u32 index, u32& begin, u32& end) const
{
    if (index >= _count || _offsets == nullptr)
        return false;
    begin = _offsets[index];
    end = _offsets[index + 1];
    return true;
}

bool OFFSET_PARTITION::SetTables(u32 count, const u32* offsets, const u32* sizes)
{
    FreeTables();
    if (count == 0)
        return true;
    for (u32 i = 0; i < count; ++i)
    {
        // Parts follow each other: a table going backwards would make reads of negative length.
        if (offsets[i + 1] < offsets[i])
            return false;
    }
    _offsets = static_cast<u32*>(MEM::Allocate((count + 1) * 4));
    _sizes = static_cast<u32*>(MEM::Allocate(count * 4));
    std::memcpy(_offsets, offsets, (count + 1) * 4);
    if (sizes != nullptr)
        std::memcpy(_sizes, sizes, count * 4);
    else
        std::memset(_sizes, 0, count * 4);
    _count = count;
    return true;
}

void OFFSET_PARTITION::BuildFromParts(const PARTITION_BUILDER& builder)
{
    const ARRAY<PARTITION_BUILDER::PART>& parts = builder.GetParts();
    const u32 count = parts.GetCount();
    ARRAY<u32> offsets;
    ARRAY<u32> sizes;
    offsets.PushBack(0);
    for (u32 i = 0; i < count; ++i)
    {
        const u32 size = parts[i]._stream->GetSize() + PARTITION_BLOCK_HEADER_SIZE;
        sizes.PushBack(size);
        const u32 end = offsets[i] + size;
        offsets.PushBack((end + PARTITION_PART_ALIGNMENT - 1) / PARTITION_PART_ALIGNMENT *
                         PARTITION_PART_ALIGNMENT);
    }
    SetTables(count, offsets.GetData(), sizes.GetData());
}

bool OFFSET_PARTITION::ReadOffsets(CHUNK_STREAM& stream, u32 count)
{
    if (static_cast<u64>(count) + 1 > stream.GetRemaining() / 4)
        return false;
    _offsets = static_cast<u32*>(MEM::Allocate((count + 1) * 4));
    for (u32 i = 0; i <= count; ++i)
        stream.ReadU32(_offsets[i]);
    return true;
}

namespace
{
// Reads the table into staging arrays and hands them to SetTables, so that a damaged table leaves
// the object empty.
bool ReadTable(CHUNK_STREAM& stream, COMMUNICATOR* object, u32 version)
{
    OFFSET_PARTITION* table = static_cast<OFFSET_PARTITION*>(object);
    u32 count = 0;
    if (!stream.Fits(4))
        return false;
    stream.ReadU32(count);
    if (version == 4 && static_cast<i32>(count) <= 0)
        return table->SetTables(0, nullptr, nullptr);
    u32 sizeAll = 0;
    u32 sizeLast = 0;
    if (version == 2)
    {
        if (!stream.Fits(8))
            return false;
        stream.ReadU32(sizeAll).ReadU32(sizeLast);
    }
    const u64 sizeWords = version == 3 ? static_cast<u64>(count) + 1 : version == 4 ? count : 0;
    // Every count is checked against the bytes left before anything is allocated for it.
    if ((static_cast<u64>(count) + 1 + sizeWords) * 4 > stream.GetRemaining())
        return false;
    ARRAY<u32> offsets;
    offsets.Resize(count + 1);
    for (u32 i = 0; i <= count; ++i)
        stream.ReadU32(offsets[i]);
    ARRAY<u32> sizes;
    sizes.Resize(count, 0);
    if (version == 2)
    {
        for (u32 i = 0; i < count; ++i)
            sizes[i] = i + 1 == count ? sizeLast : sizeAll;
    }
    for (u64 i = 0; i < sizeWords; ++i)
    {
        u32 size = 0;
        stream.ReadU32(size);
        if (i < count)
            sizes[static_cast<u32>(i)] = size;
    }
    return table->SetTables(count, offsets.GetData(), sizes.GetData());
}
} // namespace

bool OFFSET_PARTITION::ReadTableV1(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    return ReadTable(stream, object, 1);
}

bool OFFSET_PARTITION::ReadTableV2(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    return ReadTable(stream, object, 2);
}

bool OFFSET_PARTITION::ReadTableV3(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    return ReadTable(stream, object, 3);
}

bool OFFSET_PARTITION::ReadTableV4(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    return ReadTable(stream, object, 4);
}

void OFFSET_PARTITION::WriteTableV4(STREAM& stream, COMMUNICATOR* object, const COM_CHUNK_HANDLER*)
{
    const OFFSET_PARTITION* table = static_cast<const OFFSET_PARTITION*>(object);
    stream.WriteU32(table->_count);
    if (table->_count == 0)
        return;
    for (u32 i = 0; i <= table->_count; ++i)
        stream.WriteU32(table->_offsets[i]);
    for (u32 i = 0; i < table->_count; ++i)
        stream.WriteU32(table->_sizes[i]);
}

// ---------------------------------------------------------------------------------------------
// "PARTITIO"

bool COMMUNICATOR_PARTITION::ReadPartitionV1(CHUNK_STREAM&, COMMUNICATOR*)
{
    return true;
}

bool COMMUNICATOR_PARTITION::ReadEmbeddedParts(CHUNK_STREAM& stream)
{
    u32 count = 0;
    if (!stream.Fits(4))
        return false;
    stream.ReadU32(count);
    if (count > stream.GetRemaining() / EMBEDDED_PART_HEADER)
        return false;
    SPIN_LOCK_SCOPE scope(_lock);
    for (u32 i = 0; i < count; ++i)
    {
        u32 wordA = 0;
        u32 wordB = 0;
        u32 size = 0;
        if (!stream.Fits(EMBEDDED_PART_HEADER))
            return false;
        stream.ReadU32(wordA).ReadU32(wordB).ReadU32(size);
        if (!stream.Fits(size))
            return false;
        if (FindEntry(static_cast<i32>(i)) != nullptr)
        {
            stream.Skip(size);
            continue;
        }
        PART_ENTRY entry;
        entry._index = static_cast<i32>(i);
        entry._rawBuffer = static_cast<u8*>(MEM::Allocate(size));
        entry._alignedBuffer = entry._rawBuffer;
        stream.Read(entry._rawBuffer, size);
        entry._stream = new MEMORY_STREAM(entry._rawBuffer, size);
        entry._wordA = wordA;
        entry._wordB = wordB;
        entry._size = size;
        _embeddedBytes += size;
        _parts.PushBack(entry);
    }
    return true;
}

bool COMMUNICATOR_PARTITION::ReadPartitionV2(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    COMMUNICATOR_PARTITION* partition = static_cast<COMMUNICATOR_PARTITION*>(object);
    u8 embedded = 0;
    if (!stream.Fits(1))
        return false;
    stream.ReadByte(embedded);
    partition->_embedded = embedded != 0 ? 1 : 0;
    if (embedded != 0)
        return partition->ReadEmbeddedParts(stream);
    // The padding and the part blocks that follow are read part by part on request.
    stream.Skip(stream.GetRemaining());
    return true;
}

void COMMUNICATOR_PARTITION::WriteEmbeddedParts(STREAM& stream)
{
    const u32 count = GetPartCount();
    stream.WriteU32(count);
    for (u32 i = 0; i < count; ++i)
    {
        LoadPart(static_cast<i32>(i), LOAD_WAIT, 1, 0);
        SPIN_LOCK_SCOPE scope(_lock);
        const PART_ENTRY* entry = FindEntry(static_cast<i32>(i));
        const bool loaded = entry != nullptr && entry->_loaded != 0 && entry->_stream != nullptr;
        stream.WriteU32(loaded ? entry->_wordA : 0);
        stream.WriteU32(loaded ? entry->_wordB : 0);
        const u32 size = loaded ? entry->_stream->GetSize() : 0;
        stream.WriteU32(size);
        if (size != 0)
            stream.WriteRaw(entry->_stream->GetBlock(), size);
    }
}

void COMMUNICATOR_PARTITION::WritePartBlocks(STREAM& stream)
{
    PadToPartBoundary(stream, _payloadBase);
    if (_builder == nullptr)
        return;
    for (const PARTITION_BUILDER::PART& part : _builder->GetParts())
    {
        stream.WriteU32(static_cast<u32>(part._index));
        stream.WriteF32(part._start);
        stream.WriteF32(part._end);
        stream.WriteU32(0);
        const u32 size = part._stream->GetSize();
        if (size != 0)
            stream.WriteRaw(part._stream->GetBlock(), size);
        PadToPartBoundary(stream, _payloadBase);
    }
}

void COMMUNICATOR_PARTITION::WritePartitionV2(STREAM& stream, COMMUNICATOR* object, const COM_CHUNK_HANDLER*)
{
    COMMUNICATOR_PARTITION* partition = static_cast<COMMUNICATOR_PARTITION*>(object);
    const COM_SERVICE* service = COM_SERVICE::Get();
    if (service != nullptr && service->GetSwitch(COM_SERVICE::SWITCH_DATA_CONTAINER_WRITING) != 0)
    {
        const COM_INSTANCE* record = partition->GetInstance();
        const bool embed = record != nullptr && record->GetClassId() == CLASS_EMBEDDING_PARTS &&
                           partition->GetPartCount() <= EMBEDDED_PART_LIMIT;
        stream.WriteU8(embed ? 1 : 0);
        if (embed)
            partition->WriteEmbeddedParts(stream);
        return;
    }
    partition->WritePartBlocks(stream);
}

bool COMMUNICATOR_PARTITION::WriteRecord(STREAM& out, STRING* error)
{
    const COM_CLASS_DESCRIPTOR* descriptor = GetClass();
    if (descriptor == nullptr)
        return false;
    const COM_CHUNK_HANDLER* last = nullptr;
    MEMORY_STREAM record(4096u);
    WriteZeros(record, PARTITION_RECORD_HEADER_SIZE);
    auto writeChunk = [&](const COM_CHUNK_HANDLER* handler)
    {
        MEMORY_STREAM payload(256u);
        handler->_writer(payload, this, handler);
        char tag[8];
        handler->CopyTagBytes(tag);
        record.WriteRaw(tag, 8);
        record.WriteU32(handler->GetVersion());
        record.WriteU32(payload.GetSize());
        if (payload.GetSize() != 0)
            record.WriteRaw(payload.GetBlock(), payload.GetSize());
    };
    for (const COM_CHUNK_HANDLER* handler : descriptor->GetChunkWriters())
    {
        if (handler->_writer == nullptr)
            continue;
        if (handler->_writer == WritePartitionV2)
        {
            last = handler;
            continue;
        }
        writeChunk(handler);
    }
    if (last == nullptr)
        return false;
    // The reader takes the first part 2048 bytes into the record: the chunks must end before it.
    _payloadBase = record.GetSize() + 16;
    if (_payloadBase > PARTITION_PART_ALIGNMENT)
    {
        if (error != nullptr)
        {
            STRING name;
            GetDebugName(name);
            error->Format("%s: its chunks take %u bytes, past the first part at byte %u of the record",
                          name.GetData(), _payloadBase, PARTITION_PART_ALIGNMENT);
        }
        _payloadBase = PARTITION_RECORD_HEADER_SIZE + 16;
        return false;
    }
    writeChunk(last);
    _payloadBase = PARTITION_RECORD_HEADER_SIZE + 16;
    out.WriteRaw(record.GetBlock(), record.GetSize());
    return true;
}

// ---------------------------------------------------------------------------------------------
// "PARTOFFS"

bool COMMUNICATOR_PARTITION::ReadOffsetsReference(CHUNK_STREAM& stream, COMMUNICATOR_PARTITION* partition)
{
    if (!stream.Fits(8))
        return false;
    u32 classId = 0;
    u32 instanceId = 0;
    stream.ReadU32(classId).ReadU32(instanceId);
    COM_SERVICE* service = COM_SERVICE::Get();
    if (service != nullptr && static_cast<i32>(instanceId) > 0 &&
        DatabaseModeResolvesPlainReference(partition->GetInstance()))
    {
        COM_HANDLE found;
        service->GetInstance(static_cast<i32>(classId), static_cast<i32>(instanceId), nullptr, &found);
        partition->_offsets = static_cast<COM_HANDLE&&>(found);
    }
    return true;
}

bool COMMUNICATOR_PARTITION::ReadOffsetsV1(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    return ReadOffsetsReference(stream, static_cast<COMMUNICATOR_PARTITION*>(object));
}

bool COMMUNICATOR_PARTITION::ReadOffsetsV2(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    COMMUNICATOR_PARTITION* partition = static_cast<COMMUNICATOR_PARTITION*>(object);
    if (!stream.Fits(16))
        return false;
    u32 classId = 0;
    u32 instanceId = 0;
    u32 revision = 0;
    i32 variant = 0;
    stream.ReadU32(classId).ReadU32(instanceId).ReadU32(revision).ReadI32(variant);
    COM_SERVICE* service = COM_SERVICE::Get();
    if (static_cast<i32>(instanceId) <= 0 || service == nullptr)
        return true;
    if (revision != 0 || service->_referenceMode != 2)
    {
        partition->_offsets.Assign(service->GetInstanceWithRevision(
            static_cast<i32>(classId), static_cast<i32>(instanceId), revision, variant == 0 ? -1 : variant));
        return true;
    }
    COM_HANDLE found;
    service->GetInstance(static_cast<i32>(classId), static_cast<i32>(instanceId), nullptr, &found);
    partition->_offsets = static_cast<COM_HANDLE&&>(found);
    return true;
}

void COMMUNICATOR_PARTITION::WriteOffsetsReference(STREAM& stream, const COMMUNICATOR_PARTITION* partition)
{
    WriteComHandle(stream, partition->_offsets);
}

void COMMUNICATOR_PARTITION::WriteOffsetsV2(STREAM& stream, COMMUNICATOR* object, const COM_CHUNK_HANDLER*)
{
    const COMMUNICATOR_PARTITION* partition = static_cast<const COMMUNICATOR_PARTITION*>(object);
    const COM_ID id = GetComId(partition->_offsets);
    stream.WriteU32(id._classId);
    stream.WriteU32(id._instanceId);
    COM_SERVICE* service = COM_SERVICE::Get();
    const COM_INSTANCE* record = partition->GetInstance();
    COM_DATABASE* own = record != nullptr ? record->GetDatabase() : nullptr;
    COM_LOCATION location;
    const i32 classId = static_cast<i32>(id._classId);
    const i32 instanceId = static_cast<i32>(id._instanceId);
    if (service != nullptr && own != nullptr && own->IsArchive() &&
        service->FindLocation(classId, instanceId, location, own))
    {
        stream.WriteU32(0);
        stream.WriteI32(0);
    }
    else if (service != nullptr && service->FindLocation(classId, instanceId, location))
    {
        stream.WriteU32(static_cast<u32>(location._revision));
        stream.WriteI32(location._variant);
    }
    else
    {
        stream.WriteU32(0xFFFFFFFFu);
        stream.WriteI32(-1);
    }
}

// ---------------------------------------------------------------------------------------------
// PARTITION_BUILDER

PARTITION_BUILDER::PARTITION_BUILDER(COMMUNICATOR_PARTITION* partition, const COM_HANDLE& offsets)
{
    if (partition == nullptr)
        return;
    _partition.Assign(partition->GetInstance());
    partition->SetOffsets(offsets);
    partition->AttachBuilder(this);
}

PARTITION_BUILDER::~PARTITION_BUILDER()
{
    for (PART& part : _parts)
        delete part._stream;
    _parts.Clear();
    _partition.Release();
}

MEMORY_STREAM* PARTITION_BUILDER::AddPart(float start, float end, u32 size)
{
    PART part;
    part._index = _parts.GetCount();
    part._stream = new MEMORY_STREAM(size);
    part._start = start;
    part._end = end;
    _parts.PushBack(part);
    return part._stream;
}

void COMMUNICATOR_PARTITION::AttachBuilder(PARTITION_BUILDER* builder)
{
    if (_builder == builder)
        return;
    PARTITION_BUILDER* previous = _builder;
    _builder = builder;
    delete previous;
}

// ---------------------------------------------------------------------------------------------
// Classes

namespace
{
void DeclarePartition(COM_CLASS_DESCRIPTOR* d)
{
    DeclareObjectNatives<COMMUNICATOR_PARTITION>(d);
    d->AddChunkReader("PARTITIO", 1, COMMUNICATOR_PARTITION::ReadPartitionV1);
    d->AddChunkReader("PARTITIO", 2, COMMUNICATOR_PARTITION::ReadPartitionV2);
    d->AddChunkReader("PARTOFFS", 1, COMMUNICATOR_PARTITION::ReadOffsetsV1);
    d->AddChunkReader("PARTOFFS", 2, COMMUNICATOR_PARTITION::ReadOffsetsV2);
    d->AddChunkWriter("PARTOFFS", 2, COMMUNICATOR_PARTITION::WriteOffsetsV2);
    d->AddChunkWriter("PARTITIO", 2, COMMUNICATOR_PARTITION::WritePartitionV2);
}

void DeclareOffsetPartition(COM_CLASS_DESCRIPTOR* d)
{
    DeclareObjectNatives<OFFSET_PARTITION>(d);
    d->AddChunkReader("TBOFFSET", 1, OFFSET_PARTITION::ReadTableV1);
    d->AddChunkReader("TBOFFSET", 2, OFFSET_PARTITION::ReadTableV2);
    d->AddChunkReader("TBOFFSET", 3, OFFSET_PARTITION::ReadTableV3);
    d->AddChunkReader("TBOFFSET", 4, OFFSET_PARTITION::ReadTableV4);
    d->AddChunkWriter("TBOFFSET", 4, OFFSET_PARTITION::WriteTableV4);
}

const COM_CLASS_ROW PARTITION_CLASSES[] = {
    {CLASS_COMMUNICATOR_PARTITION, "COMMUNICATOR_PARTITION", FORM_PARTITION, CLASS_COMMUNICATOR,
     COMMUNICATOR_PARTITION::INSTANCE_SIZE, DeclarePartition},
    {CLASS_OFFSET_PARTITION, "OFFSET_PARTITION", FORM_INSTANTIABLE, CLASS_COMMUNICATOR,
     OFFSET_PARTITION::INSTANCE_SIZE, DeclareOffsetPartition},
};
} // namespace

COM_CLASS_DESCRIPTOR* RegisterPartitionClasses(MODULE_ABC* registry)
{
    RegisterClassRows(registry, PARTITION_CLASSES);
    return registry->GetClassDescriptor(CLASS_COMMUNICATOR_PARTITION);
}
} // namespace KMT
