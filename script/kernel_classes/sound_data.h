// SOUND_DATA (class 1010): a streamable data class that keeps nothing of its stored data; its
// "HEADER" chunk is read and thrown away so that stored objects of the class load.
#pragma once

#include "object_model/streamable.h"

namespace KMT
{
class SOUND_DATA : public STREAMABLE
{
public:
    static constexpr i32 CLASS_ID = 1010;
    static constexpr i32 INSTANCE_SIZE = STREAMABLE::INSTANCE_SIZE;
    // Beside the flag every descriptor starts with (1).
    static constexpr u32 CLASS_FLAGS = 16;
    static constexpr u32 INSTANCE_BUCKETS = 32;
    static constexpr u32 HEADER_VERSION = 5;
    // Six words and one byte.
    static constexpr u32 HEADER_SIZE = 6 * 4 + 1;

    SOUND_DATA(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~SOUND_DATA() override;

    // The declaration callback: natives 0/1/4 and the "HEADER" 5 reader and writer.
    static void Declare(COM_CLASS_DESCRIPTOR* descriptor);

    // Reads the header's six words (swapped as the thread's byte order asks) and its byte, and
    // keeps none of them; false, having read nothing, when the 25 bytes are not all there.
    virtual bool ReadHeader(CHUNK_STREAM& stream);
};

constexpr i32 SOUND_DATA_INSTANCE_SIZE = SOUND_DATA::INSTANCE_SIZE;
} // namespace KMT
