// Block inflate over a stack scratch area; zlib is given an allocator that serves only that area.
#include "core/block_decompression.h"

#include <zlib.h>

#include <cstring>

namespace KMT
{
namespace
{
// Room for one inflate state (7160 bytes in zlib 1.2.13) with headroom for other builds; the
// 32 KiB sliding window is deliberately not served: zlib asks for it only when a block stops
// short (destination too small or input cut), which is a failure for whole blocks anyway.
constexpr u32 INFLATE_SCRATCH_SIZE = 8192;

struct INFLATE_SCRATCH
{
    alignas(16) u8 _area[INFLATE_SCRATCH_SIZE];
    u32 _used;
};

voidpf ScratchAllocate(voidpf opaque, uInt items, uInt size)
{
    INFLATE_SCRATCH* scratch = static_cast<INFLATE_SCRATCH*>(opaque);
    const u64 bytes = static_cast<u64>(items) * size;
    const u64 start = (static_cast<u64>(scratch->_used) + 15) & ~static_cast<u64>(15);
    if (bytes == 0 || start + bytes > INFLATE_SCRATCH_SIZE)
        return Z_NULL;
    scratch->_used = static_cast<u32>(start + bytes);
    return scratch->_area + start;
}

void ScratchFree(voidpf, voidpf) {}
} // namespace

i32 InflateBlock(void* destination, u32* destinationLength, const void* source, u32 sourceLength)
{
    INFLATE_SCRATCH scratch;
    scratch._used = 0;
    z_stream stream;
    std::memset(&stream, 0, sizeof(stream));
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    stream.avail_in = sourceLength;
    stream.next_out = static_cast<Bytef*>(destination);
    stream.avail_out = *destinationLength;
    stream.zalloc = ScratchAllocate;
    stream.zfree = ScratchFree;
    stream.opaque = &scratch;

    i32 result = inflateInit(&stream);
    if (result != Z_OK)
        return result;
    result = inflate(&stream, Z_FINISH);
    const uInt inputLeft = stream.avail_in;
    const uInt outputLeft = stream.avail_out;
    const uLong produced = stream.total_out;
    inflateEnd(&stream);

    if (result == Z_STREAM_END)
    {
        *destinationLength = static_cast<u32>(produced);
        return Z_OK;
    }
    // The rules of zlib's uncompress, plus the cases a single Z_FINISH call can also end in: an
    // unfinished stream (Z_OK) or the refused window (Z_MEM_ERROR) are never success.
    if (result == Z_NEED_DICT)
        return Z_DATA_ERROR;
    if (result == Z_BUF_ERROR || result == Z_OK || result == Z_MEM_ERROR)
    {
        if (outputLeft == 0)
            return Z_BUF_ERROR; // destination too small
        if (inputLeft == 0)
            return Z_DATA_ERROR; // input cut short
        return result == Z_OK ? Z_BUF_ERROR : result;
    }
    return result;
}

bool ExecuteBlockDecompression(BLOCK_DECOMPRESSION& block)
{
    i32 result = Z_OK;
    if (block._compressed == 0)
    {
        if (block._sourceSize > block._destinationSize)
            result = Z_BUF_ERROR;
        else
            std::memcpy(block._destination, block._source, block._sourceSize);
    }
    else if (block._bounce == 0)
    {
        u32 length = block._destinationSize;
        result = InflateBlock(block._destination, &length, block._source, block._sourceSize);
        if (result == Z_OK && length != block._destinationSize)
            result = Z_DATA_ERROR;
    }
    else
    {
        alignas(16) u8 bounce[BLOCK_DECOMPRESSION_MAX_SIZE];
        u32 length = BLOCK_DECOMPRESSION_MAX_SIZE;
        result = InflateBlock(bounce, &length, block._source, block._sourceSize);
        if (result == Z_OK && length != block._destinationSize)
            result = Z_DATA_ERROR;
        if (result == Z_OK)
            std::memcpy(block._destination, bounce, block._destinationSize);
    }
    block._result = result;
    if (result != Z_OK && block._failureCounter != nullptr)
        block._failureCounter->fetch_add(1, std::memory_order_relaxed);
    // Last: the loader may read the destination and free this record once the count matches.
    if (block._completionCounter != nullptr)
        block._completionCounter->fetch_add(1, std::memory_order_acq_rel);
    return result == Z_OK;
}
} // namespace KMT
