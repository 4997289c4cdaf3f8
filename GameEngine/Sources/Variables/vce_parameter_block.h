// The chunk form of one value as stored graphs carry it, read into an entry of the same type.
#pragma once

#include "core/types.h"

namespace KMT
{
class CHUNK_STREAM;
class STRING;
class VARIABLE_ENTRY;

enum class VCE_VALUE_READ : u8
{
    // Consumed and written into the entry.
    STORED,
    // Consumed and dropped: no entry, or an entry of another type.
    DROPPED,
    // The stream ends inside the value (or its length passes the bytes left).
    CUT_SHORT,
};

// A stored text: u32 length, then the characters; false when the length passes the bytes left.
bool ReadVceText(CHUNK_STREAM& stream, STRING& out);

// Reads u32 type then the value's bytes (kind 7 as three floats with w = 0, kind 6 and types above
// 9 as nothing), whatever the entry.
VCE_VALUE_READ ReadVceChunkValue(CHUNK_STREAM& stream, VARIABLE_ENTRY* entry);
} // namespace KMT
