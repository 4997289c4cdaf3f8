// Segmented compressed blocks: segment sizes and header sizes, raw storage of incompressible
// data, alignment and the 1 MiB windows, round trips and damaged blocks.
#include "object_model/segmented_blocks.h"

#include "core/mem.h"

#include <gtest/gtest.h>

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
