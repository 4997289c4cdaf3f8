// Tests of the block inflate: round trips through the installed zlib, and every failure reported.
#include "core/block_decompression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace KMT;

namespace
{
std::vector<u8> MakeData(u32 size, u32 seed)
{
    std::vector<u8> data(size);
    u32 x = seed;
    for (u32 i = 0; i < size; ++i)
    {
        x = x * 1664525u + 1013904223u;
        // Half-compressible: runs of repeated bytes mixed with noise.
        data[i] = (i % 64) < 40 ? static_cast<u8>(i / 64) : static_cast<u8>(x >> 24);
    }
    return data;
}

std::vector<u8> Compress(const std::vector<u8>& data)
{
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    std::vector<u8> out(length);
    EXPECT_EQ(
        compress2(out.data(), &length, data.data(), static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION),
        Z_OK);
    out.resize(length);
    return out;
}
} // namespace

TEST(BlockDecompression, RoundTripsBlocksOfEverySize)
{
    for (u32 size : {1u, 100u, 4096u, 30000u, 65535u, 65536u})
    {
        const std::vector<u8> data = MakeData(size, size);
        const std::vector<u8> packed = Compress(data);
        std::vector<u8> out(size, 0xCD);
        u32 length = size;
        EXPECT_EQ(InflateBlock(out.data(), &length, packed.data(), static_cast<u32>(packed.size())), Z_OK)
            << size;
        EXPECT_EQ(length, size);
        EXPECT_EQ(out, data) << size;
    }
}

TEST(BlockDecompression, FailuresAreNeverSuccess)
{
    const std::vector<u8> data = MakeData(50000, 7);
    const std::vector<u8> packed = Compress(data);
    std::vector<u8> out(65536);

    // Destination one byte short: zlib wants its window, which the scratch refuses.
    u32 length = 49999;
    EXPECT_NE(InflateBlock(out.data(), &length, packed.data(), static_cast<u32>(packed.size())), Z_OK);

    // Input cut at several points.
    for (u32 cut :
         {0u, 1u, 2u, 10u, static_cast<u32>(packed.size() / 2), static_cast<u32>(packed.size() - 1)})
    {
        length = static_cast<u32>(out.size());
        EXPECT_NE(InflateBlock(out.data(), &length, packed.data(), cut), Z_OK) << cut;
    }

    // Corrupt bytes: header, body, checksum.
    for (std::size_t at : {std::size_t(0), std::size_t(1), packed.size() / 3, packed.size() - 2})
    {
        std::vector<u8> bad = packed;
        bad[at] ^= 0x5A;
        length = static_cast<u32>(out.size());
        EXPECT_NE(InflateBlock(out.data(), &length, bad.data(), static_cast<u32>(bad.size())), Z_OK) << at;
    }

    // Plain garbage.
    const std::vector<u8> noise = MakeData(1000, 99);
    length = static_cast<u32>(out.size());
    EXPECT_NE(InflateBlock(out.data(), &length, noise.data(), static_cast<u32>(noise.size())), Z_OK);
}

TEST(BlockDecompression, ExecuteCopiesStoredBlocksAndCountsOnce)
{
    const std::vector<u8> data = MakeData(65536, 3);
    std::vector<u8> out(65536);
    std::atomic<i32> done{0};
    std::atomic<i32> failed{0};
    BLOCK_DECOMPRESSION block;
    block._source = data.data();
    block._destination = out.data();
    block._sourceSize = 65536;
    block._destinationSize = 65536;
    block._completionCounter = &done;
    block._failureCounter = &failed;
    EXPECT_TRUE(ExecuteBlockDecompression(block));
    EXPECT_EQ(out, data);
    EXPECT_EQ(done.load(), 1);
    EXPECT_EQ(failed.load(), 0);
}

TEST(BlockDecompression, ExecuteInflatesDirectAndBounced)
{
    const std::vector<u8> data = MakeData(40000, 11);
    const std::vector<u8> packed = Compress(data);
    for (u8 bounce : {u8(0), u8(1)})
    {
        std::vector<u8> out(40000, 0);
        std::atomic<i32> done{0};
        BLOCK_DECOMPRESSION block;
        block._compressed = 1;
        block._bounce = bounce;
        block._source = packed.data();
        block._destination = out.data();
        block._sourceSize = static_cast<u32>(packed.size());
        block._destinationSize = 40000;
        block._completionCounter = &done;
        EXPECT_TRUE(ExecuteBlockDecompression(block));
        EXPECT_EQ(block._result, 0);
        EXPECT_EQ(out, data);
        EXPECT_EQ(done.load(), 1);
    }
}

TEST(BlockDecompression, CorruptOrShortBlockFailsAndStillCountsOnce)
{
    const std::vector<u8> data = MakeData(40000, 5);
    std::vector<u8> packed = Compress(data);
    std::vector<u8> bad = packed;
    bad[bad.size() / 2] ^= 0xFF;
    struct CASE
    {
        const std::vector<u8>* source;
        u32 destinationSize;
        u8 bounce;
    };
    // Corrupt data, a destination larger than the real size (short inflate), and a bounced copy.
    const CASE cases[] = {{&bad, 40000, 0}, {&bad, 40000, 1}, {&packed, 40001, 0}, {&packed, 40001, 1}};
    for (const CASE& c : cases)
    {
        std::vector<u8> out(40001, 0xAB);
        std::atomic<i32> done{0};
        std::atomic<i32> failed{0};
        BLOCK_DECOMPRESSION block;
        block._compressed = 1;
        block._bounce = c.bounce;
        block._source = c.source->data();
        block._destination = out.data();
        block._sourceSize = static_cast<u32>(c.source->size());
        block._destinationSize = c.destinationSize;
        block._completionCounter = &done;
        block._failureCounter = &failed;
        EXPECT_FALSE(ExecuteBlockDecompression(block));
        EXPECT_NE(block._result, 0);
        EXPECT_EQ(done.load(), 1);
        EXPECT_EQ(failed.load(), 1);
        if (c.bounce != 0)
        {
            EXPECT_EQ(out[0], 0xAB); // nothing copied from a failed bounce
        }
    }
}

TEST(BlockDecompression, ManyThreadsInflateAtOnce)
{
    constexpr u32 BLOCKS = 64;
    std::vector<std::vector<u8>> originals;
    std::vector<std::vector<u8>> packed;
    for (u32 i = 0; i < BLOCKS; ++i)
    {
        originals.push_back(MakeData(20000 + i * 300, i));
        packed.push_back(Compress(originals.back()));
    }
    std::vector<std::vector<u8>> outs(BLOCKS);
    std::vector<BLOCK_DECOMPRESSION> blocks(BLOCKS);
    std::atomic<i32> done{0};
    std::atomic<i32> failed{0};
    for (u32 i = 0; i < BLOCKS; ++i)
    {
        outs[i].resize(originals[i].size());
        blocks[i]._compressed = 1;
        blocks[i]._bounce = static_cast<u8>(i & 1);
        blocks[i]._source = packed[i].data();
        blocks[i]._destination = outs[i].data();
        blocks[i]._sourceSize = static_cast<u32>(packed[i].size());
        blocks[i]._destinationSize = static_cast<u32>(originals[i].size());
        blocks[i]._completionCounter = &done;
        blocks[i]._failureCounter = &failed;
    }
    std::vector<std::thread> threads;
    for (u32 t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (u32 i = t; i < BLOCKS; i += 8)
                    ExecuteBlockDecompression(blocks[i]);
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(done.load(), static_cast<i32>(BLOCKS));
    EXPECT_EQ(failed.load(), 0);
    for (u32 i = 0; i < BLOCKS; ++i)
        EXPECT_EQ(outs[i], originals[i]) << i;
}
