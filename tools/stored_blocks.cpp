// Compressed block fixtures: "KZIP" written here, "segs" through the object model's writer.
#include "tools/stored_blocks.h"

#include "object_model/segmented_blocks.h"
#include "tools/stored_communicators.h"

#include "core/mem.h"

#include <zlib.h>

#include <cstring>

namespace KMT
{
std::vector<u8> BuildKzipBlock(const std::vector<u8>& plain, bool compressed)
{
    std::vector<u8> block = {'K', 'Z', 'I', 'P', static_cast<u8>(compressed ? 1 : 0)};
    block.reserve(plain.size() + 64);
    if (!compressed)
    {
        block.insert(block.end(), plain.begin(), plain.end());
        return block;
    }
    PutLittle32(block, static_cast<u32>(plain.size()));
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::vector<u8> packed(size);
    compress2(packed.data(), &size, plain.data(), static_cast<uLong>(plain.size()), Z_BEST_SPEED);
    block.insert(block.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
    return block;
}

std::vector<u8> BuildSegsBlock(const std::vector<u8>& plain)
{
    u8* output = nullptr;
    u32 outputSize = 0;
    if (!CompressSegmented(plain.data(), static_cast<u32>(plain.size()), output, outputSize))
        return {};
    std::vector<u8> block(output, output + outputSize);
    MEM::Free(output);
    return block;
}

std::vector<u8> BuildRecordHeader(u32 skipped)
{
    std::vector<u8> header(12, 0);
    PutLittle32(header, skipped);
    header.resize(header.size() + skipped, 0xAB);
    return header;
}
} // namespace KMT
