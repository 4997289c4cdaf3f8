// Segmented compressed blocks: a buffer compressed in independent 64 KiB segments, none of which
// crosses a 1 MiB boundary of the block, so a reader can inflate any segment by itself.
#pragma once

#include "core/types.h"

namespace KMT
{
constexpr u32 SEGMENTED_BLOCK_MAGIC = 0x73676573;
constexpr u16 SEGMENTED_BLOCK_VERSION = 1;
constexpr u32 SEGMENTED_BLOCK_SEGMENT_SIZE = 65536;
constexpr u32 SEGMENTED_BLOCK_WINDOW = 1u << 20;

// Header size for k segments: (8 k + 31) rounded down to 16.
constexpr u32 SegmentedHeaderSize(u32 segmentCount)
{
    return (8 * segmentCount + 31) & ~15u;
}

// The work area one segment of n input bytes may fill when windowLeft bytes are left in its
// window: zlib may use the window, but never more than its bound for n bytes, and a stored segment
// takes n. Keeps the work area sized to the input rather than to the 1 MiB window.
u32 SegmentedSegmentRoom(u32 windowLeft, u32 n);

// A new MEM block holding header and data area, and its size; false (nothing allocated) when
// the input is too large to describe (more than 65535 segments) or zlib fails.
bool CompressSegmented(const void* input, u32 size, u8*& output, u32& outputSize);

// Reads a block back (the loading subsystem's reader, kept here for tests and tools): checks
// every field against the block's size; false on damaged or truncated data.
bool InflateSegmented(const void* block, u32 blockSize, u8* output, u32 outputCapacity, u32& outputSize);
} // namespace KMT
