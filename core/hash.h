// The engine's hash functions: CRC-32 of names, xxHash32, MurmurHash3 x86 32-bit and
// xxHash64 of 16-byte keys, each the published algorithm with the engine's fixed seed.
#pragma once

#include "core/types.h"

namespace KMT
{
class STRING;

// CRC-32 (zlib / IEEE 802.3) of the string's bytes, no terminator, no case folding; empty gives 0.
u32 StringCrc32(const STRING& text);
// The same CRC-32 over raw bytes, for callers that hold no STRING.
u32 Crc32(const void* bytes, u32 n);
// xxHash32 with seed 0.
u32 XxHash32(const void* bytes, u32 n);
// MurmurHash3 x86 32-bit with seed 1.
u32 MurmurHash3_32(const void* bytes, u32 n);
// xxHash64 with seed 0 of exactly 16 bytes.
u64 XxHash64Of16(const void* bytes);
} // namespace KMT
