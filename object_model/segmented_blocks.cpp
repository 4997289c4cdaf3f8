// Segmented compressed blocks: the writer, and a checked reader of the same layout.
#include "object_model/segmented_blocks.h"

#include "core/endian.h"
#include "core/mem.h"

#include <zlib.h>

#include <cstring>

namespace KMT
{
namespace
{
constexpr u32 FIXED_HEADER_SIZE = 16;

u32 RoundUp16(u32 value)
{
    return (value + 15) & ~15u;
}

void Put16(u8* at, u16 value)
{
    const u16 stored = ENDIAN::IsSwapping() ? ENDIAN::Reverse16(value) : value;
    std::memcpy(at, &stored, 2);
}

void Put32(u8* at, u32 value)
{
    const u32 stored = ENDIAN::IsSwapping() ? ENDIAN::Reverse32(value) : value;
    std::memcpy(at, &stored, 4);
}

u16 Get16(const u8* at)
{
    u16 value;
    std::memcpy(&value, at, 2);
    return ENDIAN::IsSwapping() ? ENDIAN::Reverse16(value) : value;
}

u32 Get32(const u8* at)
{
    u32 value;
    std::memcpy(&value, at, 4);
    return ENDIAN::IsSwapping() ? ENDIAN::Reverse32(value) : value;
}

// Keeps the work area large enough for a write of n bytes at offset.
bool EnsureCapacity(u8*& work, u32& capacity, u64 needed)
{
    if (needed <= capacity)
        return true;
    if (needed > 0xFFFFFFF0ull)
        return false;
    u64 grown = static_cast<u64>(capacity) * 2;
    if (grown < needed)
        grown = needed;
    if (grown > 0xFFFFFFF0ull)
        grown = 0xFFFFFFF0ull;
    work = static_cast<u8*>(MEM::Reallocate(work, static_cast<u32>(grown)));
    capacity = static_cast<u32>(grown);
    return work != nullptr;
}
} // namespace

u32 SegmentedSegmentRoom(u32 windowLeft, u32 n)
{
    const uLong bound = compressBound(n);
    const u32 compressed = bound < windowLeft ? static_cast<u32>(bound) : windowLeft;
    return compressed > n ? compressed : n;
}

bool CompressSegmented(const void* input, u32 size, u8*& output, u32& outputSize)
{
    output = nullptr;
    outputSize = 0;
    const u64 segments =
        (static_cast<u64>(size) + SEGMENTED_BLOCK_SEGMENT_SIZE - 1) / SEGMENTED_BLOCK_SEGMENT_SIZE;
    if (segments > 0xFFFF)
        return false;
    const u32 k = static_cast<u32>(segments);
    const u32 headerSize = SegmentedHeaderSize(k);
    u8* header = static_cast<u8*>(MEM::Allocate(headerSize));
    std::memset(header, 0, headerSize);
    u32 capacity = static_cast<u32>((static_cast<u64>(size) * 3 / 2 + 6ull * k + 15) & ~15ull);
    if (capacity < 16)
        capacity = 16;
    u8* work = static_cast<u8*>(MEM::Allocate(capacity));
    const u8* source = static_cast<const u8*>(input);
    u32 position = 0;
    u32 filled = 0;
    u32 window = SEGMENTED_BLOCK_WINDOW - headerSize;
    u32 remaining = size;
    bool ok = true;
    for (u32 segment = 0; segment < k && ok; ++segment)
    {
        const u32 n = remaining < SEGMENTED_BLOCK_SEGMENT_SIZE ? remaining : SEGMENTED_BLOCK_SEGMENT_SIZE;
        for (;;)
        {
            const u32 start = RoundUp16(position);
            // The alignment padding counts against the window too.
            const u32 padding = start - position;
            const u32 windowLeft = window > padding ? window - padding : 0;
            // Output room beyond zlib's bound is never used, so a segment that fits its bound
            // compresses the same as with the whole window offered, and only a window smaller
            // than the bound can refuse it.
            const uLong bound = compressBound(n);
            const u32 allowed = bound < windowLeft ? static_cast<u32>(bound) : windowLeft;
            if (!EnsureCapacity(work, capacity,
                                static_cast<u64>(start) + SegmentedSegmentRoom(windowLeft, n)))
            {
                ok = false;
                break;
            }
            uLongf produced = allowed;
            const int result = allowed == 0
                                   ? Z_BUF_ERROR
                                   : compress2(work + start, &produced, source, n, Z_DEFAULT_COMPRESSION);
            if (result == Z_BUF_ERROR)
            {
                // Start the segment in the next window.
                position = start + windowLeft;
                window = SEGMENTED_BLOCK_WINDOW;
                continue;
            }
            if (result != Z_OK)
            {
                ok = false;
                break;
            }
            u8* entry = header + FIXED_HEADER_SIZE + 8 * segment;
            u32 stored;
            u32 offset;
            if (produced < n)
            {
                stored = static_cast<u32>(produced);
                offset = start | 1u;
            }
            else
            {
                std::memcpy(work + start, source, n);
                stored = n;
                offset = start;
            }
            // Gaps (alignment, skipped window ends) are zeroed: a block never carries stale memory.
            std::memset(work + filled, 0, start - filled);
            filled = start + stored;
            Put16(entry, static_cast<u16>(stored));
            Put16(entry + 2, static_cast<u16>(n));
            Put32(entry + 4, offset);
            position = start + stored;
            const u32 consumed = padding + stored;
            window = consumed >= window ? 0 : window - consumed;
            break;
        }
        source += n;
        remaining -= n;
    }
    if (ok)
    {
        Put32(header, SEGMENTED_BLOCK_MAGIC);
        Put16(header + 4, SEGMENTED_BLOCK_VERSION);
        Put16(header + 6, static_cast<u16>(k));
        Put32(header + 8, size);
        Put32(header + 12, position);
        outputSize = headerSize + position;
        output = static_cast<u8*>(MEM::Allocate(outputSize));
        std::memcpy(output, header, headerSize);
        if (position != 0)
            std::memcpy(output + headerSize, work, position);
    }
    MEM::Free(work);
    MEM::Free(header);
    return ok;
}

bool InflateSegmented(const void* block, u32 blockSize, u8* output, u32 outputCapacity, u32& outputSize)
{
    outputSize = 0;
    const u8* bytes = static_cast<const u8*>(block);
    if (blockSize < FIXED_HEADER_SIZE || Get32(bytes) != SEGMENTED_BLOCK_MAGIC ||
        Get16(bytes + 4) != SEGMENTED_BLOCK_VERSION)
        return false;
    const u32 k = Get16(bytes + 6);
    const u32 inputSize = Get32(bytes + 8);
    const u32 dataSize = Get32(bytes + 12);
    const u32 headerSize = SegmentedHeaderSize(k);
    if (headerSize > blockSize || dataSize > blockSize - headerSize || inputSize > outputCapacity)
        return false;
    const u8* data = bytes + headerSize;
    u32 written = 0;
    for (u32 segment = 0; segment < k; ++segment)
    {
        const u8* entry = bytes + FIXED_HEADER_SIZE + 8 * segment;
        const u32 stored = Get16(entry) == 0 ? SEGMENTED_BLOCK_SEGMENT_SIZE : Get16(entry);
        const u32 plain = Get16(entry + 2) == 0 ? SEGMENTED_BLOCK_SEGMENT_SIZE : Get16(entry + 2);
        const u32 offsetWord = Get32(entry + 4);
        const u32 offset = offsetWord & ~1u;
        if (offset > dataSize || stored > dataSize - offset || plain > inputSize - written)
            return false;
        if ((offsetWord & 1u) != 0)
        {
            uLongf produced = plain;
            if (uncompress(output + written, &produced, data + offset, stored) != Z_OK || produced != plain)
                return false;
        }
        else
        {
            if (stored != plain)
                return false;
            std::memcpy(output + written, data + offset, plain);
        }
        written += plain;
    }
    if (written != inputSize)
        return false;
    outputSize = written;
    return true;
}
} // namespace KMT
