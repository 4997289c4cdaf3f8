// CHUNK_STREAM and BYTE_BUFFER: bounded reads, the ring form with a live producer, swapped reads,
// truncated and corrupt input, staging buffers, chunk tags and buffer growth.
#include "core/chunk_stream.h"

#include "core/byte_buffer.h"
#include "core/endian.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
struct SWAP_SCOPE
{
    SWAP_SCOPE() { ENDIAN::SetSwapping(1); }
    ~SWAP_SCOPE() { ENDIAN::SetSwapping(0); }
};

std::vector<u8> Counting(u32 n)
{
    std::vector<u8> bytes(n);
    for (u32 i = 0; i < n; ++i)
        bytes[i] = static_cast<u8>(i * 7 + 3);
    return bytes;
}

TEST(ChunkStreamTest, MemoryFormStopsAtItsEnd)
{
    const std::vector<u8> bytes = Counting(10);
    CHUNK_STREAM stream(bytes.data(), 10);
    u8 out[10] = {};
    stream.Read(out, 10);
    EXPECT_EQ(std::memcmp(out, bytes.data(), 10), 0);
    EXPECT_EQ(stream.GetPosition(), 10u);
    u8 one = 0xEE;
    stream.ReadByte(one);
    EXPECT_EQ(one, 0xEE);
    EXPECT_EQ(stream.GetPosition(), 10u);
}

TEST(ChunkStreamTest, ReadThatDoesNotFitCopiesNothing)
{
    const std::vector<u8> bytes = Counting(6);
    CHUNK_STREAM stream(bytes.data(), 6);
    stream.Skip(4);
    u8 out[4] = {9, 9, 9, 9};
    stream.Read(out, 4);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(stream.GetPosition(), 4u);
    stream.Skip(3);
    EXPECT_EQ(stream.GetPosition(), 4u);
    // A count that would wrap the 32-bit position is refused as well.
    stream.Skip(0xFFFFFFFFu);
    EXPECT_EQ(stream.GetPosition(), 4u);
    EXPECT_FALSE(stream.Fits(3));
    EXPECT_TRUE(stream.Fits(2));
}

TEST(ChunkStreamTest, TruncatedTypedReadsLeaveTheirDestinations)
{
    const u8 bytes[3] = {1, 2, 3};
    for (u32 size = 0; size <= 3; ++size)
    {
        CHUNK_STREAM stream(bytes, size);
        u32 v32 = 0xDEADBEEFu;
        u64 v64 = 0x1122334455667788ull;
        float f = 2.5f;
        i32 i = -7;
        stream.ReadU32(v32).ReadU64(v64).ReadF32(f).ReadI32(i);
        EXPECT_EQ(v32, 0xDEADBEEFu);
        EXPECT_EQ(v64, 0x1122334455667788ull);
        EXPECT_EQ(f, 2.5f);
        EXPECT_EQ(i, -7);
        u16 v16 = 0xABCD;
        stream.ReadU16(v16);
        EXPECT_EQ(v16, size >= 2 ? 0x0201 : 0xABCD);
        EXPECT_LE(stream.GetPosition(), size);
    }
}

TEST(ChunkStreamTest, ReadBool)
{
    const u8 bytes[3] = {1, 2, 0};
    CHUNK_STREAM stream(bytes, 3);
    bool a = false, b = true, c = true, d = true;
    stream.ReadBool(a).ReadBool(b).ReadBool(c).ReadBool(d);
    EXPECT_TRUE(a);
    EXPECT_FALSE(b);
    EXPECT_FALSE(c);
    EXPECT_TRUE(d); // past the end: unchanged
}

TEST(ChunkStreamTest, TypedReadsInBothByteOrders)
{
    const u8 bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E};
    {
        CHUNK_STREAM stream(bytes, sizeof(bytes));
        u16 a = 0;
        u32 b = 0;
        u64 c = 0;
        stream.ReadU16(a).ReadU32(b).ReadU64(c);
        EXPECT_EQ(a, 0x0201);
        EXPECT_EQ(b, 0x06050403u);
        EXPECT_EQ(c, 0x0E0D0C0B0A090807ull);
    }
    {
        SWAP_SCOPE swap;
        CHUNK_STREAM stream(bytes, sizeof(bytes));
        u16 a = 0;
        u32 b = 0;
        u64 c = 0;
        stream.ReadU16(a).ReadU32(b).ReadU64(c);
        EXPECT_EQ(a, 0x0102);
        EXPECT_EQ(b, 0x03040506u);
        EXPECT_EQ(c, 0x0708090A0B0C0D0Eull);
        const u8 one[4] = {0x3F, 0x80, 0x00, 0x00};
        CHUNK_STREAM floats(one, 4);
        float f = 0;
        floats.ReadF32(f);
        EXPECT_EQ(f, 1.0f);
    }
}

TEST(ChunkStreamTest, ArrayReadsSwapEachElement)
{
    const u8 bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SWAP_SCOPE swap;
    {
        CHUNK_STREAM stream(bytes, 8);
        u32 words[2] = {};
        stream.ReadU32Array(words, 8);
        EXPECT_EQ(words[0], 0x01020304u);
        EXPECT_EQ(words[1], 0x05060708u);
    }
    {
        CHUNK_STREAM stream(bytes, 8);
        u16 halves[4] = {};
        stream.ReadU16Array(halves, 8);
        EXPECT_EQ(halves[0], 0x0102);
        EXPECT_EQ(halves[3], 0x0708);
    }
}

TEST(ChunkStreamTest, U32PairsRoundTrip)
{
    BYTE_BUFFER buffer(8);
    WriteU32Pair(U32_PAIR{1000, 0xCAFEBABEu}, buffer);
    CHUNK_STREAM stream(buffer.GetData(), buffer.GetLength());
    U32_PAIR pair;
    ReadU32Pair(pair, stream);
    EXPECT_EQ(pair._first, 1000u);
    EXPECT_EQ(pair._second, 0xCAFEBABEu);
}

TEST(ChunkStreamTest, RingReadCopiesUpToTheHalfThenTheNextSpan)
{
    const std::vector<u8> ring = Counting(8);
    std::atomic<u32> produced{8};
    CHUNK_STREAM stream;
    stream.SetupRing(ring.data(), 8, 12, &produced, 4, 8);
    stream.Skip(2);
    EXPECT_EQ(stream.GetCurrentHalf(), 0u);
    u8 out[6] = {};
    stream.Read(out, 6);
    EXPECT_EQ(std::memcmp(out, ring.data() + 2, 6), 0);
    EXPECT_EQ(stream.GetPosition(), 8u);
    EXPECT_EQ(stream.GetCurrentHalf(), 1u);
}

TEST(ChunkStreamTest, RingWithoutTwoWholeHalvesHoldsNothing)
{
    const std::vector<u8> ring = Counting(8);
    std::atomic<u32> produced{8};
    CHUNK_STREAM stream;
    stream.SetupRing(ring.data(), 8, 12, &produced, 4, 6);
    u8 out = 0x55;
    stream.ReadByte(out);
    EXPECT_EQ(out, 0x55);
    EXPECT_EQ(stream.GetTotal(), 0u);
    // A buffer smaller than both the ring and the object would be read past its end.
    stream.SetupRing(ring.data(), 8, 100, &produced, 8, 16);
    EXPECT_EQ(stream.GetTotal(), 0u);
}

TEST(ChunkStreamTest, RingFollowsALiveProducer)
{
    constexpr u32 CHUNK = 64;
    constexpr u32 RING = 2 * CHUNK;
    constexpr u32 TOTAL = 20000;
    const std::vector<u8> source = Counting(TOTAL);
    std::vector<u8> ring(RING);
    std::atomic<u32> produced{0};
    CHUNK_STREAM stream;
    stream.SetupRing(ring.data(), RING, TOTAL, &produced, CHUNK, RING);

    std::thread producer(
        [&]
        {
            for (u32 chunk = 0; chunk * CHUNK < TOTAL; ++chunk)
            {
                const u32 half = chunk & 1;
                // A half is refilled only while the reader is in the other one.
                while (stream.GetCurrentHalf() == half && chunk > 0)
                    std::this_thread::yield();
                const u32 start = chunk * CHUNK;
                const u32 length = TOTAL - start < CHUNK ? TOTAL - start : CHUNK;
                // Deliver in two steps so the reader also meets half-filled halves.
                const u32 first = length / 2;
                std::memcpy(ring.data() + half * CHUNK, source.data() + start, first);
                produced.store(start + first, std::memory_order_release);
                std::memcpy(ring.data() + half * CHUNK + first, source.data() + start + first,
                            length - first);
                produced.store(start + length, std::memory_order_release);
            }
        });

    std::vector<u8> read(TOTAL);
    u32 position = 0;
    u32 step = 1;
    while (position < TOTAL)
    {
        const u32 n = TOTAL - position < step ? TOTAL - position : step;
        stream.Read(read.data() + position, n);
        position += n;
        step = step % 97 + 13;
    }
    producer.join();
    EXPECT_EQ(stream.GetPosition(), TOTAL);
    EXPECT_EQ(read, source);
}

TEST(ChunkStreamTest, AbortReleasesAWaitingReader)
{
    std::vector<u8> ring(16, 0x42);
    std::atomic<u32> produced{3};
    CHUNK_STREAM stream;
    stream.SetupRing(ring.data(), 16, 16, &produced, 8, 16);
    std::thread owner([&] { stream.Abort(); });
    u8 out[8] = {};
    stream.Read(out, 8);
    owner.join();
    // The bytes that were there were copied; the rest never came.
    EXPECT_EQ(stream.GetPosition(), 3u);
    EXPECT_EQ(out[2], 0x42);
    EXPECT_EQ(out[3], 0);
}

TEST(ChunkReadBufferTest, StagesAndDecodesWords)
{
    const u8 bytes[8] = {1, 0, 0, 0, 0, 0, 0x80, 0x3F};
    CHUNK_STREAM stream(bytes, 8);
    CHUNK_READ_BUFFER staging;
    ASSERT_TRUE(staging.Fill(stream, 8));
    u32 word = 0;
    float f = 0;
    staging.ReadU32(word).ReadF32(f);
    EXPECT_EQ(word, 1u);
    EXPECT_EQ(f, 1.0f);
    u32 past = 77;
    staging.ReadU32(past);
    EXPECT_EQ(past, 77u);
    EXPECT_FALSE(staging.Fill(stream, 4));
}

TEST(ChunkReadBufferTest, LongRunsUseABlockAndSwap)
{
    std::vector<u8> bytes(200);
    for (u32 i = 0; i < 200; ++i)
        bytes[i] = static_cast<u8>(i);
    CHUNK_STREAM stream(bytes.data(), 200);
    SWAP_SCOPE swap;
    CHUNK_READ_BUFFER staging;
    ASSERT_TRUE(staging.Fill(stream, 200));
    u32 word = 0;
    staging.ReadU32(word);
    EXPECT_EQ(word, 0x00010203u);
    EXPECT_EQ(staging.GetRemaining(), 196u);
}

TEST(ChunkTagTest, NamesArePaddedToEightBytes)
{
    struct CASE
    {
        const char* name;
        const char stored[9];
    };
    const CASE cases[] = {{"VCBSAV", "VCBSAV__"}, {"DC_INFO ", "DC_INFO "},   {"MG_DATA", "MG_DATA_"},
                          {"CAC", "CAC_____"},    {"ABCDEFGHIJ", "ABCDEFGH"}, {"", "________"}};
    for (const CASE& c : cases)
    {
        u64 expected;
        std::memcpy(&expected, c.stored, 8);
        EXPECT_EQ(MakeChunkTag(c.name), expected) << c.name;
    }
}

TEST(ByteBufferTest, ReserveRoundsUpToWholeGranules)
{
    struct CASE
    {
        u32 granularity;
        u32 request;
        u32 capacity;
    };
    const CASE cases[] = {{64, 64, 128}, {64, 65, 128}, {64, 1, 64}, {16, 100, 112}, {0, 5, 6}};
    for (const CASE& c : cases)
    {
        BYTE_BUFFER buffer(c.granularity);
        buffer.Reserve(c.request);
        EXPECT_EQ(buffer.GetCapacity(), c.capacity) << c.granularity << " " << c.request;
    }
}

TEST(ByteBufferTest, AppendsTrackLengthAndHighWater)
{
    INLINE_BYTE_BUFFER<8> buffer(8);
    EXPECT_TRUE(buffer.UsesInitialBuffer());
    buffer.AppendU32(0x04030201u);
    buffer.AppendByte(5);
    EXPECT_TRUE(buffer.UsesInitialBuffer());
    buffer.AppendFloat(1.0f);
    EXPECT_FALSE(buffer.UsesInitialBuffer());
    EXPECT_EQ(buffer.GetLength(), 9u);
    EXPECT_EQ(buffer.GetHighWater(), 9u);
    EXPECT_EQ(buffer.GetCapacity(), 16u);
    const u8 expected[9] = {1, 2, 3, 4, 5, 0, 0, 0x80, 0x3F};
    EXPECT_EQ(std::memcmp(buffer.GetData(), expected, 9), 0);
    // Appending the buffer's own bytes while it grows.
    buffer.Append(buffer.GetData(), 9);
    EXPECT_EQ(std::memcmp(buffer.GetData() + 9, expected, 9), 0);
    EXPECT_EQ(buffer.GetHighWater(), 18u);
}
} // namespace
} // namespace KMT
