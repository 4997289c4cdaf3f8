// ENDIAN: the per-thread byte-order flags. While a thread's flag is set, the stream layer
// reverses the bytes of 16-, 32- and 64-bit values read on that thread.
#pragma once

#include "core/array.h"
#include "core/spin_lock.h"
#include "core/types.h"

namespace KMT
{
class ENDIAN
{
public:
    struct ENTRY
    {
        u32 _threadId = 0;
        u8 _swap = 0;
    };

    // Creates and registers the manager once; later calls return it.
    static ENDIAN* Create();

    // The calling thread's flag; 0 for a thread that never set one.
    static u8 IsSwapping();
    static void SetSwapping(u8 flag);

    static u16 Swap16(u16 value);
    static u32 Swap32(u32 value);
    static u64 Swap64(u64 value);
    static u32 SwapFloat(float value);
    static u64 SwapDouble(double value);
    static void Swap32InPlace(u32* word);
    // Reverses each whole 4-byte word of length bytes; a trailing partial word is left.
    static void Swap32Array(void* words, u32 length);

    // Unconditional reversals, for code that decides the order itself.
    static constexpr u16 Reverse16(u16 v) { return static_cast<u16>((v >> 8) | (v << 8)); }
    static constexpr u32 Reverse32(u32 v) { return __builtin_bswap32(v); }
    static constexpr u64 Reverse64(u64 v) { return __builtin_bswap64(v); }

    u32 GetEntryCount();

private:
    ENDIAN() = default;
    u8 Lookup(u32 threadId);

    SPIN_FLAG _lock;
    // One entry per thread that ever set its flag, in order of first use; never removed.
    ARRAY<ENTRY> _entries;
};
} // namespace KMT
