// Inflate of zlib-compressed data blocks (at most 64 KiB each) without heap allocation, and the
// per-block record that a loader hands to a worker.
#pragma once

#include "core/types.h"

#include <atomic>

namespace KMT
{
// Largest block on either side of the compression.
constexpr u32 BLOCK_DECOMPRESSION_MAX_SIZE = 65536;

// Inflates one complete zlib stream from source into destination. destinationLength is the room
// on entry and the bytes produced on return. Answers 0 (Z_OK) only when the stream ended within
// the room; a short, cut or corrupt stream gives a negative zlib code (Z_DATA_ERROR, Z_BUF_ERROR,
// Z_MEM_ERROR ...). zlib's state lives in a scratch area on the stack.
i32 InflateBlock(void* destination, u32* destinationLength, const void* source, u32 sourceLength);

// One block to decompress: filled by the loader, run on any thread.
struct BLOCK_DECOMPRESSION
{
    u8 _compressed = 0; // 0: stored as is
    const void* _source = nullptr;
    void* _destination = nullptr;
    u8 _bounce = 0; // inflate into a stack buffer first, copy only on success
    u32 _sourceSize = 0;
    u32 _destinationSize = 0;                       // exact size of the decompressed block
    std::atomic<i32>* _completionCounter = nullptr; // +1 once the block is done, failed or not
    std::atomic<i32>* _failureCounter = nullptr;    // optional: +1 when the block failed
    i32 _result = 0;                                // zlib code of the last run, 0 on success
};

// Runs one block: copy or inflate, then count it done. A block whose inflate fails, or produces
// other than exactly the destination size, is a failure (result non-zero, failure counter raised).
// Returns true on success.
bool ExecuteBlockDecompression(BLOCK_DECOMPRESSION& block);
} // namespace KMT
