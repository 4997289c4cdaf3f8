// Tests of the value serializers: memory growth and seeking, the chunk reader, the stream adapter.
#include "kernel/io/value_serializer.h"

#include "core/chunk_stream.h"
#include "core/endian.h"
#include "kernel/io/memory_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace KMT;

TEST(ValueSerializer, MemoryGrowthRule)
{
    MEMORY_VALUE_SERIALIZER serializer;
    std::vector<u8> bytes(2000, 3);
    serializer.Write(bytes.data(), 100);
    EXPECT_EQ(serializer.GetCapacity(), 1024u);
    serializer.Write(bytes.data(), 2000);
    EXPECT_EQ(serializer.GetCapacity(), 3024u);
    EXPECT_EQ(serializer.GetSize(), 2100u);
    serializer.WriteText("abc");
    EXPECT_EQ(serializer.GetSize(), 2104u);
    EXPECT_EQ(serializer.GetPosition(), 2104u);
    EXPECT_EQ(serializer.GetData()[2103], 0);
    EXPECT_TRUE(serializer.CanRead() && serializer.CanWrite() && serializer.CanSeek());
    EXPECT_TRUE(serializer.HasDirectAccess());
}

TEST(ValueSerializer, MemorySeekRules)
{
    MEMORY_VALUE_SERIALIZER serializer;
    std::vector<u8> bytes(10, 0);
    serializer.Write(bytes.data(), 10);
    struct CASE
    {
        u32 start;
        i32 offset;
        u32 origin;
        u32 expected;
    };
    const CASE cases[] = {
        {3, -5, 1, 0}, {3, 4, 1, 7},  {3, 40, 1, 10}, {3, 6, 0, 6},   {3, 60, 0, 10},
        {3, -4, 2, 6}, {3, 0, 2, 10}, {3, -10, 2, 0}, {3, -11, 2, 0}, {3, 2, 2, 0},
    };
    for (const CASE& c : cases)
    {
        serializer.Seek(static_cast<i32>(c.start), 0);
        serializer.Seek(c.offset, c.origin);
        EXPECT_EQ(serializer.GetPosition(), c.expected) << c.offset << "/" << c.origin;
    }
}

TEST(ValueSerializer, MemoryTypedRoundTripWithoutSwapping)
{
    MEMORY_VALUE_SERIALIZER serializer;
    serializer.WriteF64(1.25).WriteF32(-3.5f).WriteU64(0x0102030405060708ull).WriteU32(0xA1B2C3D4u);
    serializer.WriteU16(0xBEEF).WriteU8(7).WriteBool(true).WriteI64(-9).WriteI32(-8).WriteI16(-7).WriteI8(-6);
    // Little-endian as in memory, whatever the thread's byte-order flag.
    EXPECT_EQ(serializer.GetData()[20], 0xD4);
    serializer.Seek(0, 0);
    double f64 = 0;
    float f32 = 0;
    u64 a = 0;
    u32 b = 0;
    u16 c = 0;
    u8 d = 0;
    bool e = false;
    i64 g = 0;
    i32 h = 0;
    i16 i = 0;
    i8 j = 0;
    serializer.ReadF64(f64).ReadF32(f32).ReadU64(a).ReadU32(b).ReadU16(c).ReadU8(d).ReadBool(e);
    serializer.ReadI64(g).ReadI32(h).ReadI16(i).ReadI8(j);
    EXPECT_EQ(f64, 1.25);
    EXPECT_EQ(f32, -3.5f);
    EXPECT_EQ(a, 0x0102030405060708ull);
    EXPECT_EQ(b, 0xA1B2C3D4u);
    EXPECT_EQ(c, 0xBEEF);
    EXPECT_EQ(d, 7);
    EXPECT_TRUE(e);
    EXPECT_EQ(g, -9);
    EXPECT_EQ(h, -8);
    EXPECT_EQ(i, -7);
    EXPECT_EQ(j, -6);
    // Past the end: zeros, and no address.
    b = 5;
    serializer.ReadU32(b);
    EXPECT_EQ(b, 0u);
    EXPECT_EQ(serializer.ReadPointer(1), nullptr);
}

TEST(ValueSerializer, MemoryPointersAndTransfers)
{
    MEMORY_VALUE_SERIALIZER source;
    u8* reserved = source.WritePointer(4);
    std::memcpy(reserved, "wxyz", 4);
    source.Write("1234", 4);
    source.Seek(2, 0);
    const u8* at = source.ReadPointer(2);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at[0], 'y');

    MEMORY_VALUE_SERIALIZER destination;
    source.WriteTo(destination, 0); // the 4 bytes that remain
    EXPECT_EQ(destination.GetSize(), 4u);
    EXPECT_EQ(std::memcmp(destination.GetData(), "1234", 4), 0);
    EXPECT_EQ(source.GetPosition(), 8u);

    source.Seek(0, 0);
    destination.ReadFrom(source, 3);
    destination.ReadFrom(source, 0);
    EXPECT_EQ(destination.GetSize(), 12u);
    EXPECT_EQ(std::memcmp(destination.GetData(), "1234wxyz1234", 12), 0);
}

TEST(ValueSerializer, ChunkReaderSeeksForwardOnly)
{
    u8 bytes[32];
    for (u32 i = 0; i < 32; ++i)
        bytes[i] = static_cast<u8>(i);
    CHUNK_STREAM chunk(bytes, 32);
    CHUNK_VALUE_READER reader(&chunk);
    EXPECT_TRUE(reader.CanRead());
    EXPECT_FALSE(reader.CanWrite());
    EXPECT_EQ(reader.GetSize(), 32u);
    u32 word = 0;
    reader.ReadU32(word);
    EXPECT_EQ(word, 0x03020100u);
    reader.Seek(10, 0); // skips 6
    EXPECT_EQ(reader.GetPosition(), 10u);
    reader.Seek(2, 0); // backwards: nothing
    EXPECT_EQ(reader.GetPosition(), 10u);
    reader.Seek(3, 1);
    EXPECT_EQ(reader.GetPosition(), 13u);
    reader.Seek(4, 2);
    EXPECT_EQ(reader.GetPosition(), 28u);
    u8 byte = 0;
    reader.ReadU8(byte);
    EXPECT_EQ(byte, 28);
    reader.Write("x", 1); // nothing
    reader.WriteU32(1);
    EXPECT_EQ(reader.GetPosition(), 29u);
}

TEST(ValueSerializer, StreamAdapterNeverSwaps)
{
    std::thread(
        []
        {
            ENDIAN::SetSwapping(1);
            MEMORY_STREAM stream;
            STREAM_VALUE_SERIALIZER serializer(&stream);
            serializer.WriteU32(0x01020304).WriteText("ignored");
            EXPECT_EQ(stream.GetSize(), 4u);
            EXPECT_EQ(stream.GetBlock()[0], 0x04);
            EXPECT_EQ(serializer.GetSize(), 4u);
            stream.Seek(0);
            u32 value = 0;
            serializer.ReadU32(value);
            EXPECT_EQ(value, 0x01020304u);
            EXPECT_FALSE(serializer.CanSeek());
            ENDIAN::SetSwapping(0);
        })
        .join();
}
