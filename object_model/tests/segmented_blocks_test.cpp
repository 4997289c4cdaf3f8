// Segmented compressed blocks: segment sizes and header sizes, raw storage of incompressible
// data, alignment and the 1 MiB windows, round trips and damaged blocks.
#include "object_model/segmented_blocks.h"

#include "core/mem.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

using namespace KMT;

namespace
{
struct BLOCK
{
    u8* _data = nullptr;
    u32 _size = 0;
    ~BLOCK()
    {
        if (_data != nullptr)
            MEM::Free(_data);
    }
    u32 Word(u32 offset) const
    {
        u32 value;
        std::memcpy(&value, _data + offset, 4);
        return value;
    }
    u16 Half(u32 offset) const
    {
        u16 value;
        std::memcpy(&value, _data + offset, 2);
        return value;
    }
};

std::vector<u8> RandomBytes(u32 n, u32 seed)
{
    std::mt19937 generator(seed);
    std::vector<u8> out(n);
    for (u8& byte : out)
        byte = static_cast<u8>(generator());
    return out;
}

// Bytes that compress somewhat: random runs of a few symbols.
std::vector<u8> MixedBytes(u32 n, u32 seed)
{
    std::mt19937 generator(seed);
    std::vector<u8> out(n);
    for (u8& byte : out)
        byte = static_cast<u8>(generator() % 5 == 0 ? generator() : 'a' + generator() % 3);
    return out;
}

void ExpectRoundTrip(const BLOCK& block, const std::vector<u8>& input)
{
    std::vector<u8> back(input.size() + 1);
    u32 size = 0;
    ASSERT_TRUE(InflateSegmented(block._data, block._size, back.data(), static_cast<u32>(back.size()), size));
    ASSERT_EQ(size, input.size());
    EXPECT_EQ(std::memcmp(back.data(), input.data(), input.size()), 0);
}

TEST(SegmentedBlocksTest, HeaderAndSegmentSizes)
{
    struct CASE
    {
        u32 _size;
        u32 _segments;
        u32 _header;
    };
    for (const CASE& c : {CASE{65536, 1, 32}, CASE{70000, 2, 32}, CASE{1, 1, 32}, CASE{196608, 3, 48}})
    {
        const std::vector<u8> input = MixedBytes(c._size, c._size);
        BLOCK block;
        ASSERT_TRUE(CompressSegmented(input.data(), c._size, block._data, block._size));
        EXPECT_EQ(block.Word(0), SEGMENTED_BLOCK_MAGIC);
        EXPECT_EQ(block.Half(4), 1);
        EXPECT_EQ(block.Half(6), c._segments);
        EXPECT_EQ(SegmentedHeaderSize(c._segments), c._header);
        EXPECT_EQ(block.Word(8), c._size);
        EXPECT_EQ(block._size, c._header + block.Word(12));
        if (c._size == 65536)
        {
            EXPECT_EQ(block.Half(16 + 2), 0); // 65536 is stored as 0
        }
        ExpectRoundTrip(block, input);
    }
    BLOCK empty;
    ASSERT_TRUE(CompressSegmented(nullptr, 0, empty._data, empty._size));
    EXPECT_EQ(empty._size, 16u);
}

TEST(SegmentedBlocksTest, IncompressibleDataIsStoredRaw)
{
    const std::vector<u8> input = RandomBytes(150000, 3);
    BLOCK block;
    ASSERT_TRUE(CompressSegmented(input.data(), static_cast<u32>(input.size()), block._data, block._size));
    for (u32 segment = 0; segment < 3; ++segment)
        EXPECT_EQ(block.Word(16 + 8 * segment + 4) & 1u, 0u);
    ExpectRoundTrip(block, input);
}

TEST(SegmentedBlocksTest, SegmentsAreAlignedAndNeverCrossAWindow)
{
    // Mixed data over several windows, with incompressible stretches that force window skips.
    std::vector<u8> input = MixedBytes(3 * 1024 * 1024, 9);
    const std::vector<u8> noise = RandomBytes(600000, 4);
    std::memcpy(input.data() + 900000, noise.data(), noise.size());
    BLOCK block;
    ASSERT_TRUE(CompressSegmented(input.data(), static_cast<u32>(input.size()), block._data, block._size));
    const u32 k = block.Half(6);
    const u32 header = SegmentedHeaderSize(k);
    for (u32 segment = 0; segment < k; ++segment)
    {
        const u32 stored = block.Half(16 + 8 * segment) == 0 ? 65536u : block.Half(16 + 8 * segment);
        const u32 offset = block.Word(16 + 8 * segment + 4);
        const u32 start = offset & ~1u;
        EXPECT_EQ(start % 16, 0u) << segment;
        if ((offset & 1u) != 0)
        {
            const u32 first = header + start;
            const u32 last = first + stored - 1;
            EXPECT_EQ(first / SEGMENTED_BLOCK_WINDOW, last / SEGMENTED_BLOCK_WINDOW) << segment;
        }
    }
    ExpectRoundTrip(block, input);
}

// The layout straight from its description, offering zlib the whole window each time: the
// writer must produce the same bytes while sizing its work area to the input.
std::vector<u8> ReferenceBlock(const std::vector<u8>& input)
{
    const u32 size = static_cast<u32>(input.size());
    const u32 k = (size + 65535) / 65536;
    const u32 headerSize = SegmentedHeaderSize(k);
    std::vector<u8> header(headerSize, 0);
    std::vector<u8> data;
    u32 position = 0;
    u32 filled = 0;
    u32 window = SEGMENTED_BLOCK_WINDOW - headerSize;
    const auto put16 = [&](u32 at, u32 value) { std::memcpy(&header[at], &value, 2); };
    const auto put32 = [&](u32 at, u32 value) { std::memcpy(&header[at], &value, 4); };
    for (u32 segment = 0, offset = 0; segment < k; ++segment)
    {
        const u32 n = std::min<u32>(size - offset, 65536);
        for (;;)
        {
            const u32 start = (position + 15) & ~15u;
            const u32 padding = start - position;
            const u32 allowed = window > padding ? window - padding : 0;
            data.resize(std::max<size_t>(data.size(), static_cast<size_t>(start) + std::max(allowed, n)));
            uLongf produced = allowed;
            const int result =
                allowed == 0 ? Z_BUF_ERROR
                             : compress2(&data[start], &produced, &input[offset], n, Z_DEFAULT_COMPRESSION);
            if (result == Z_BUF_ERROR)
            {
                position = start + allowed;
                window = SEGMENTED_BLOCK_WINDOW;
                continue;
            }
            EXPECT_EQ(result, Z_OK);
            u32 stored = static_cast<u32>(produced);
            u32 recorded = start | 1u;
            if (produced >= n)
            {
                std::memcpy(&data[start], &input[offset], n);
                stored = n;
                recorded = start;
            }
            std::fill(data.begin() + filled, data.begin() + start, 0);
            filled = start + stored;
            put16(16 + 8 * segment, stored & 0xFFFF);
            put16(16 + 8 * segment + 2, n & 0xFFFF);
            put32(16 + 8 * segment + 4, recorded);
            position = start + stored;
            const u32 consumed = padding + stored;
            window = consumed >= window ? 0 : window - consumed;
            break;
        }
        offset += n;
    }
    put32(0, SEGMENTED_BLOCK_MAGIC);
    put16(4, SEGMENTED_BLOCK_VERSION);
    put16(6, k);
    put32(8, size);
    put32(12, position);
    header.insert(header.end(), data.begin(), data.begin() + position);
    return header;
}

TEST(SegmentedBlocksTest, WorkAreaFollowsTheInputAndTheOutputIsUnchanged)
{
    // A small segment in a fresh window needs zlib's bound, not the window.
    EXPECT_LT(SegmentedSegmentRoom(SEGMENTED_BLOCK_WINDOW, 100), 256u);
    EXPECT_EQ(SegmentedSegmentRoom(SEGMENTED_BLOCK_WINDOW, 65536), static_cast<u32>(compressBound(65536)));
    EXPECT_EQ(SegmentedSegmentRoom(40, 100), 100u);
    EXPECT_EQ(SegmentedSegmentRoom(0, 0), 0u);

    std::vector<u8> windowed = MixedBytes(3 * 1024 * 1024, 9);
    const std::vector<u8> noise = RandomBytes(600000, 4);
    std::memcpy(windowed.data() + 900000, noise.data(), noise.size());
    const std::vector<std::vector<u8>> inputs = {
        {},
        {'x'},
        MixedBytes(100, 1),
        RandomBytes(65536, 2),
        MixedBytes(70000, 3),
        RandomBytes(1100000, 6),
        windowed,
    };
    for (const std::vector<u8>& input : inputs)
    {
        SCOPED_TRACE(input.size());
        BLOCK block;
        ASSERT_TRUE(
            CompressSegmented(input.data(), static_cast<u32>(input.size()), block._data, block._size));
        const std::vector<u8> expected = ReferenceBlock(input);
        ASSERT_EQ(block._size, expected.size());
        const auto mismatch = std::mismatch(expected.begin(), expected.end(), block._data);
        EXPECT_EQ(mismatch.first - expected.begin(), static_cast<std::ptrdiff_t>(expected.size()));
        if (!input.empty())
            ExpectRoundTrip(block, input);
    }
}

TEST(SegmentedBlocksTest, DamagedBlocksAreRefused)
{
    const std::vector<u8> input = MixedBytes(100000, 5);
    BLOCK block;
    ASSERT_TRUE(CompressSegmented(input.data(), static_cast<u32>(input.size()), block._data, block._size));
    std::vector<u8> out(input.size());
    u32 size = 0;
    EXPECT_FALSE(
        InflateSegmented(block._data, block._size - 1, out.data(), static_cast<u32>(out.size()), size));
    EXPECT_FALSE(InflateSegmented(block._data, 10, out.data(), static_cast<u32>(out.size()), size));
    EXPECT_FALSE(
        InflateSegmented(block._data, block._size, out.data(), static_cast<u32>(out.size()) - 1, size));
    std::vector<u8> damaged(block._data, block._data + block._size);
    damaged[16 + 4] = 0xF0; // first segment's offset far outside the data
    damaged[16 + 5] = 0xFF;
    EXPECT_FALSE(
        InflateSegmented(damaged.data(), block._size, out.data(), static_cast<u32>(out.size()), size));
    std::vector<u8> corrupt(block._data, block._data + block._size);
    corrupt[SegmentedHeaderSize(2) + 2] ^= 0xFF;
    EXPECT_FALSE(
        InflateSegmented(corrupt.data(), block._size, out.data(), static_cast<u32>(out.size()), size));
}
} // namespace
