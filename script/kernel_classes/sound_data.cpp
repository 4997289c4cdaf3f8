// SOUND_DATA: the object, its header reader and the class declaration.
#include "script/kernel_classes/sound_data.h"

#include "object_model/class_declaration.h"
#include "object_model/com_class_descriptor.h"

#include "core/chunk_stream.h"

namespace KMT
{
static_assert(sizeof(SOUND_DATA) <= SOUND_DATA::INSTANCE_SIZE, "a SOUND_DATA is a bare STREAMABLE");

namespace
{
bool ReadSoundDataHeader(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    SOUND_DATA* data = ComCast<SOUND_DATA>(object);
    return data != nullptr && data->ReadHeader(stream);
}
} // namespace

SOUND_DATA::SOUND_DATA(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls) : STREAMABLE(instance, cls) {}

SOUND_DATA::~SOUND_DATA() = default;

bool SOUND_DATA::ReadHeader(CHUNK_STREAM& stream)
{
    if (!stream.Fits(HEADER_SIZE))
        return false;
    u32 word = 0;
    for (u32 i = 0; i < 6; ++i)
        stream.ReadU32(word);
    u8 byte = 0;
    stream.ReadByte(byte);
    return true;
}

void SOUND_DATA::Declare(COM_CLASS_DESCRIPTOR* d)
{
    DeclareObjectNatives<SOUND_DATA>(d);
    d->AddChunkReader("HEADER", HEADER_VERSION, ReadSoundDataHeader);
    // The writer is registered without a function: a header chunk written with no payload would
    // fail the reader's 25 bytes when read back, so saving writes no chunk at all.
    d->AddChunkWriter("HEADER", HEADER_VERSION, nullptr);
}
} // namespace KMT
