// RAW_FILE (class 65): a communicator carrying a named block of bytes stored in the archives.
#pragma once

#include "object_model/communicator.h"

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class CHUNK_STREAM;

class RAW_FILE : public COMMUNICATOR
{
public:
    static constexpr i32 CLASS_ID = CLASS_RAW_FILE;
    static constexpr i32 INSTANCE_SIZE = 144;

    RAW_FILE(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~RAW_FILE() override;

    const STRING& GetFileName() const { return _name; }
    i32 GetSize() const { return _size; }
    const u8* GetData() const { return _data; }

    // Chunk "RAW_FILE": version 1 is the size and the bytes, version 2 the name first. A size
    // beyond what the stream still holds fails the read with the object left empty.
    static bool ReadChunkV1(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static bool ReadChunkV2(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static void WriteChunkV2(STREAM& stream, COMMUNICATOR* object, const COM_CHUNK_HANDLER* handler);

private:
    void FreeData();
    bool ReadData(CHUNK_STREAM& stream);

    STRING _name;
    i32 _size = 0;
    u8* _data = nullptr;
};

COM_CLASS_DESCRIPTOR* RegisterRawFileClass(MODULE_ABC* registry);
} // namespace KMT
