// RAW_FILE: its object, its chunk readers and writer, and its class registration.
#include "object_model/raw_file.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"

#include "core/chunk_stream.h"
#include "core/mem.h"
#include "core/stream.h"

#include <new>

namespace KMT
{
static_assert(sizeof(RAW_FILE) <= RAW_FILE::INSTANCE_SIZE);

RAW_FILE::RAW_FILE(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls) : COMMUNICATOR(instance, cls) {}

RAW_FILE::~RAW_FILE()
{
    FreeData();
}

void RAW_FILE::FreeData()
{
    MEM::Free(_data);
    _data = nullptr;
    _size = 0;
}

bool RAW_FILE::ReadData(CHUNK_STREAM& stream)
{
    u32 size = 0;
    if (!stream.Fits(4))
        return false;
    stream.ReadU32(size);
    if (size == 0)
        return true;
    // The stored size is checked against the bytes left before anything is allocated.
    if (size > 0x7FFFFFFFu || !stream.Fits(size))
        return false;
    _data = static_cast<u8*>(MEM::Allocate(size));
    stream.Read(_data, size);
    _size = static_cast<i32>(size);
    return true;
}

bool RAW_FILE::ReadChunkV1(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    RAW_FILE* file = static_cast<RAW_FILE*>(object);
    file->FreeData();
    return file->ReadData(stream);
}

bool RAW_FILE::ReadChunkV2(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    RAW_FILE* file = static_cast<RAW_FILE*>(object);
    file->FreeData();
    if (file->_name.Read(stream) < 0)
        return false;
    return file->ReadData(stream);
}

void RAW_FILE::WriteChunkV2(STREAM& stream, COMMUNICATOR* object, const COM_CHUNK_HANDLER*)
{
    const RAW_FILE* file = static_cast<const RAW_FILE*>(object);
    const u32 length = static_cast<u32>(file->_name.GetLength());
    stream.WriteU32(length);
    if (length)
        stream.WriteRaw(file->_name.GetData(), length);
    stream.WriteU32(static_cast<u32>(file->_size));
    if (file->_size > 0)
        stream.WriteRaw(file->_data, static_cast<u32>(file->_size));
}

static void DeclareRawFile(COM_CLASS_DESCRIPTOR* d)
{
    DeclareObjectNatives<RAW_FILE>(d);
    d->AddChunkReader("RAW_FILE", 1, RAW_FILE::ReadChunkV1);
    d->AddChunkReader("RAW_FILE", 2, RAW_FILE::ReadChunkV2);
    d->AddChunkWriter("RAW_FILE", 2, RAW_FILE::WriteChunkV2);
}

COM_CLASS_DESCRIPTOR* RegisterRawFileClass(MODULE_ABC* registry)
{
    const COM_CLASS_ROW row{CLASS_RAW_FILE,          "RAW_FILE",    FORM_INSTANTIABLE, CLASS_COMMUNICATOR,
                            RAW_FILE::INSTANCE_SIZE, DeclareRawFile};
    COM_CLASS_DESCRIPTOR* d = CreateClass(registry, row);
    registry->RegisterClass(d);
    return d;
}
} // namespace KMT
