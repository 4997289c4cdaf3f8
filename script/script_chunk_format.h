// Conversion of precompiled Lua chunks between the installed library's form (8-byte numbers and
// sizes, machine order) and the stored form (4-byte ints, sizes, instructions and float numbers,
// byte order after the calling thread's swap flag).
#pragma once

#include "core/types.h"

namespace KMT
{
class BYTE_BUFFER;

// The 12-byte header of a precompiled chunk: "\x1bLua", version, format, then the byte-order byte
// and the sizes of int, size_t, instruction and number, and the integral-number flag.
struct LUA_CHUNK_LAYOUT
{
    u8 _littleEndian = 1;
    u8 _intSize = 4;
    u8 _sizeSize = 8;
    u8 _instructionSize = 4;
    u8 _numberSize = 8;
};

// Reads a chunk header; false when the bytes are not a version 5.1 chunk of supported sizes.
bool ReadChunkLayout(const u8* data, u32 size, LUA_CHUNK_LAYOUT& layout);
// The stored layout for the calling thread (byte order from its ENDIAN swap flag).
LUA_CHUNK_LAYOUT StoredChunkLayout();
LUA_CHUNK_LAYOUT NativeChunkLayout();
// Rewrites a whole chunk into another layout; false (out partly written) when the input is
// truncated or corrupt, or a value does not fit the target sizes.
bool ConvertChunk(const u8* data, u32 size, const LUA_CHUNK_LAYOUT& target, BYTE_BUFFER& out);
} // namespace KMT
