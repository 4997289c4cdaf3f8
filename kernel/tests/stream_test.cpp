// Tests of MEMORY_STREAM, FILE_STREAM and TEXT_FILE_STREAM.
#include "kernel/io/file_stream.h"
#include "kernel/io/memory_stream.h"

#include "core/endian.h"
#include "kernel/io/file.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

using KMT::FILE_STREAM;
using KMT::MEMORY_STREAM;
using KMT::u16;
using KMT::u32;
using KMT::u64;
using KMT::u8;
using KMT::TESTING::TEMP_FOLDER;

TEST(MemoryStream, ConstructorsAndOwnership)
{
    MEMORY_STREAM plain;
    EXPECT_EQ(plain.GetCapacity(), 4096u);
    EXPECT_EQ(plain.GetSize(), 0u);
    EXPECT_EQ(plain.GetFlags(), MEMORY_STREAM::FLAG_WRITABLE);
    EXPECT_TRUE(plain.IsOpen());
    EXPECT_TRUE(plain.IsMemoryStream());
    EXPECT_FALSE(plain.Rewind());

    MEMORY_STREAM empty(0u);
    EXPECT_FALSE(empty.IsOpen());

    u8 buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    {
        MEMORY_STREAM over(buffer, 8);
        EXPECT_EQ(over.GetFlags(), 5u);
        EXPECT_EQ(over.GetSize(), 8u);
        EXPECT_TRUE(over.Rewind());
        u32 value = 0;
        over.ReadU32(value);
        EXPECT_EQ(value, 0x04030201u);
        // Growing past the caller's buffer moves to an owned copy; the buffer stays as it was.
        over.Seek(8);
        over.WriteU32(0xAABBCCDD);
        EXPECT_EQ(over.GetSize(), 12u);
        EXPECT_EQ(over.GetFlags() & MEMORY_STREAM::FLAG_CALLER_BLOCK, 0u);
        EXPECT_EQ(over.GetBlock()[0], 1);
    }
    EXPECT_EQ(buffer[7], 8);

    MEMORY_STREAM taken(nullptr, 16);
    EXPECT_EQ(taken.GetFlags(), MEMORY_STREAM::FLAG_READABLE);
    EXPECT_EQ(taken.GetSize(), 16u);
}

TEST(MemoryStream, GrowthAndReserve)
{
    MEMORY_STREAM stream;
    std::vector<u8> data(5000, 7);
    stream.WriteRaw(data.data(), 5000);
    EXPECT_EQ(stream.GetCapacity(), 8192u);
    stream.SetGrowthStep(1000);
    stream.WriteRaw(data.data(), 4000);
    EXPECT_EQ(stream.GetCapacity(), 9000u);
    EXPECT_EQ(stream.GetSize(), 9000u);

    // Reserve below the capacity keeps everything.
    stream.Seek(10);
    stream.Reserve(100);
    EXPECT_EQ(stream.GetSize(), 9000u);
    EXPECT_EQ(stream.GetPosition(), 10u);
    EXPECT_EQ(stream.GetBlock()[8999], 7);
    // Above it, a fresh block.
    stream.Reserve(20000);
    EXPECT_EQ(stream.GetCapacity(), 20000u);
    EXPECT_EQ(stream.GetSize(), 0u);
    EXPECT_EQ(stream.GetPosition(), 0u);

    // A position moved past the size, then written: the growth covers the position.
    MEMORY_STREAM sparse(16u);
    sparse.Advance(10000);
    sparse.WriteU32(5);
    EXPECT_EQ(sparse.GetSize(), 10004u);
    EXPECT_GE(sparse.GetCapacity(), 10004u);

    void* zeros = sparse.AppendZeros(8);
    EXPECT_EQ(std::memcmp(zeros, "\0\0\0\0\0\0\0\0", 8), 0);
    EXPECT_EQ(sparse.GetSize(), 10012u);
}

TEST(MemoryStream, TypedValuesTextsAndEnds)
{
    MEMORY_STREAM stream;
    stream.WriteU8(0x11).WriteU16(0x2233).WriteU32(0x44556677).WriteU64(0x8899AABBCCDDEEFFull);
    stream.WriteF32(1.5f).WriteF64(-2.25).WriteBool(1).WriteBool(2).WriteI16(-5);
    stream.WriteString("abc");
    stream.WriteLine("line");
    stream.SetReadMode();
    ASSERT_TRUE(stream.Rewind());
    u8 a = 0;
    u16 b = 0;
    u32 c = 0;
    u64 d = 0;
    float e = 0;
    double f = 0;
    bool g = false;
    bool h = true;
    KMT::i16 i = 0;
    stream.ReadU8(a).ReadU16(b).ReadU32(c).ReadU64(d).ReadF32(e).ReadF64(f).ReadBool(g).ReadBool(h).ReadI16(
        i);
    EXPECT_EQ(a, 0x11);
    EXPECT_EQ(b, 0x2233);
    EXPECT_EQ(c, 0x44556677u);
    EXPECT_EQ(d, 0x8899AABBCCDDEEFFull);
    EXPECT_EQ(e, 1.5f);
    EXPECT_EQ(f, -2.25);
    EXPECT_TRUE(g);
    EXPECT_FALSE(h); // WriteBool(2) wrote 0
    EXPECT_EQ(i, -5);
    char text[16];
    stream.ReadString(text, sizeof(text));
    EXPECT_STREQ(text, "abc");
    stream.ReadLine(text, sizeof(text));
    EXPECT_STREQ(text, "line");
    EXPECT_TRUE(stream.IsAtEnd());
    // Reads at the end: zeros, false, empty texts.
    c = 99;
    stream.ReadU32(c);
    EXPECT_EQ(c, 0u);
    g = true;
    stream.ReadBool(g);
    EXPECT_FALSE(g);
    stream.ReadString(text, sizeof(text));
    EXPECT_STREQ(text, "");
    EXPECT_EQ(stream.ReadAvailable(text, 4), 0u);
}

TEST(MemoryStream, ByteOrderFollowsTheThread)
{
    // A thread of its own: the flag is per thread and stays set for that thread only.
    std::thread(
        []
        {
            KMT::ENDIAN::SetSwapping(1);
            MEMORY_STREAM stream;
            stream.WriteU32(0x01020304).WriteU16(0x0506);
            EXPECT_EQ(stream.GetBlock()[0], 0x01);
            EXPECT_EQ(stream.GetBlock()[4], 0x05);
            stream.Seek(0);
            u32 value = 0;
            stream.ReadU32(value);
            EXPECT_EQ(value, 0x01020304u);
            KMT::ENDIAN::SetSwapping(0);
        })
        .join();
    MEMORY_STREAM stream;
    stream.WriteU32(0x01020304);
    EXPECT_EQ(stream.GetBlock()[0], 0x04);
    const u32 words[2] = {0x0A0B0C0D, 0x01020304};
    stream.WriteU32Array(words, 7); // whole bytes as given: the raw form
    EXPECT_EQ(stream.GetSize(), 11u);
    EXPECT_EQ(stream.GetBlock()[4], 0x0D);
}

TEST(MemoryStream, FindTextReadUntilAndReadLine)
{
    MEMORY_STREAM stream;
    stream.WriteRaw("xab", 3);
    stream.Seek(0);
    EXPECT_EQ(stream.FindText("ab"), 2u);
    EXPECT_EQ(stream.GetPosition(), 0u);
    EXPECT_EQ(stream.FindText("zz"), 0xFFFFFFFFu);
    EXPECT_EQ(stream.GetPosition(), 0u);
    // A mismatch resets without retesting that byte: "aab" does not find "ab" at the first a.
    MEMORY_STREAM reset;
    reset.WriteRaw("aab", 3);
    reset.Seek(0);
    EXPECT_EQ(reset.FindText("ab"), 0xFFFFFFFFu);
    reset.Seek(3);
    EXPECT_EQ(reset.FindText("b"), 0xFFFFFFFFu);

    MEMORY_STREAM lines;
    lines.WriteRaw("one\r\ntwo\nthree;four", 19);
    lines.Seek(0);
    char text[32];
    lines.ReadLine(text, sizeof(text));
    EXPECT_STREQ(text, "one");
    lines.ReadLine(text, 5);
    EXPECT_STREQ(text, "two\n"); // a lone LF stays; capacity - 1 characters
    lines.ReadUntil(text, sizeof(text), ';');
    EXPECT_STREQ(text, "three");
    lines.ReadUntil(text, 3, ';');
    EXPECT_STREQ(text, "fo");
    lines.ReadUntil(text, 1, ';');
    EXPECT_STREQ(text, "");

    MEMORY_STREAM source;
    source.WriteRaw("0123456789", 10);
    source.Seek(4);
    MEMORY_STREAM copy;
    copy.WriteStream(source);
    EXPECT_EQ(copy.GetSize(), 6u);
    source.Seek(0);
    copy.CopyFrom(source, 3);
    EXPECT_EQ(copy.GetSize(), 9u);
    EXPECT_EQ(std::memcmp(copy.GetBlock(), "456789012", 9), 0);
}

namespace
{
std::vector<u8> Pattern(std::size_t size, u32 seed)
{
    std::vector<u8> data(size);
    std::mt19937 random(seed);
    for (u8& b : data)
        b = static_cast<u8>(random());
    return data;
}
} // namespace

TEST(FileStream, CreateWriteWholeWindowThenClose)
{
    TEMP_FOLDER folder;
    const std::string path = folder / "w.bin";
    const std::vector<u8> data = Pattern(16384, 1);
    {
        FILE_STREAM stream(path.c_str(), KMT::FSM_CREATE, false, KMT::FILE_ROOT_AS_GIVEN);
        ASSERT_TRUE(stream.IsOpen());
        EXPECT_EQ(stream.GetSize(), 0u);
        stream.WriteRaw(data.data(), 16384);
        // The full window went to the file at once.
        EXPECT_EQ(KMT::TESTING::ReadWholeFile(path), data);
        EXPECT_TRUE(stream.Close(true));
    }
    EXPECT_EQ(KMT::TESTING::ReadWholeFile(path), data);
}

TEST(FileStream, ReadsStopAtTheEnd)
{
    TEMP_FOLDER folder;
    const std::string path = folder / "r.bin";
    const std::vector<u8> data = Pattern(100, 2);
    KMT::TESTING::WriteWholeFile(path, data.data(), data.size());
    FILE_STREAM stream(path.c_str(), KMT::FSM_READ, false, KMT::FILE_ROOT_AS_GIVEN);
    ASSERT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.GetSize(), 100u);
    EXPECT_FALSE(stream.IsMemoryStream());
    stream.Seek(96);
    u8 out[10];
    std::memset(out, 0xEE, sizeof(out));
    EXPECT_EQ(stream.ReadAvailable(out, 10), 4u);
    EXPECT_EQ(stream.GetPosition(), 100u);
    EXPECT_EQ(std::memcmp(out, data.data() + 96, 4), 0);
    EXPECT_EQ(out[4], 0xEE);
    u32 value = 7;
    stream.ReadU32(value);
    EXPECT_EQ(value, 7u);
    bool flag = true;
    stream.ReadBool(flag);
    EXPECT_FALSE(flag);
    EXPECT_TRUE(stream.IsAtEnd());
    EXPECT_TRUE(stream.Rewind());
    u8 first = 0;
    stream.ReadU8(first);
    EXPECT_EQ(first, data[0]);

    FILE_STREAM missing((folder / "none").c_str(), KMT::FSM_READ, false, KMT::FILE_ROOT_AS_GIVEN);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.ReadAvailable(out, 4), 0u);
}

TEST(FileStream, FindTextAcrossWindows)
{
    TEMP_FOLDER folder;
    const std::string path = folder / "f.bin";
    std::string text(40000, '.');
    text.replace(16380, 8, "NEEDLE!!");
    KMT::TESTING::WriteWholeFile(path, text);
    FILE_STREAM stream(path.c_str(), KMT::FSM_READ, false, KMT::FILE_ROOT_AS_GIVEN);
    stream.Seek(100);
    EXPECT_EQ(stream.FindText("NEEDLE"), 16385u);
    EXPECT_EQ(stream.GetPosition(), 100u);
    stream.Seek(20000);
    EXPECT_EQ(stream.FindText("NEEDLE"), 0xFFFFFFFFu);
    EXPECT_EQ(stream.GetPosition(), 20000u);
}

// Random writes, reads and seeks against a plain byte array: the window must never lose,
// repeat or invent bytes, across boundaries and past the end of the file.
TEST(FileStream, RandomOperationsMatchModel)
{
    TEMP_FOLDER folder;
    const std::string path = folder / "m.bin";
    for (u32 seed = 1; seed <= 6; ++seed)
    {
        std::mt19937 random(seed);
        std::vector<u8> model;
        u32 position = 0;
        FILE_STREAM stream(path.c_str(), KMT::FSM_CREATE, false, KMT::FILE_ROOT_AS_GIVEN);
        ASSERT_TRUE(stream.IsOpen());
        for (u32 step = 0; step < 400; ++step)
        {
            const u32 op = random() % 5;
            if (op <= 1)
            {
                const u32 n = random() % 2 == 0 ? random() % 16 : random() % 40000;
                const std::vector<u8> bytes = Pattern(n, seed * 1000 + step);
                stream.WriteRaw(bytes.data(), n);
                if (model.size() < position + n)
                    model.resize(position + n, 0);
                if (n != 0)
                    std::memcpy(model.data() + position, bytes.data(), n);
                position += n;
            }
            else if (op == 2)
            {
                const u32 n = random() % 30000;
                std::vector<u8> bytes(n, 0xCD);
                const u32 got = stream.ReadAvailable(bytes.data(), n);
                const u32 expected =
                    position < model.size() ? std::min<u32>(n, static_cast<u32>(model.size()) - position) : 0;
                ASSERT_EQ(got, expected) << seed << ":" << step;
                if (got != 0)
                {
                    ASSERT_EQ(std::memcmp(bytes.data(), model.data() + position, got), 0)
                        << seed << ":" << step;
                }
                position += got;
            }
            else if (op == 3)
            {
                position = static_cast<u32>(random() % (model.size() + 1));
                stream.Seek(position);
            }
            else
            {
                // Moved without a reload, possibly past the end: a later write leaves a zero gap.
                position = static_cast<u32>(random() % (model.size() + 20000));
                stream.SetPosition(position);
            }
            ASSERT_EQ(stream.GetPosition(), position);
            ASSERT_EQ(stream.GetSize(), model.size());
        }
        EXPECT_TRUE(stream.Close(true));
        EXPECT_EQ(KMT::TESTING::ReadWholeFile(path), model) << seed;

        // Update mode reads back the same bytes.
        FILE_STREAM update(path.c_str(), KMT::FSM_UPDATE, false, KMT::FILE_ROOT_AS_GIVEN);
        ASSERT_TRUE(update.IsOpen());
        std::vector<u8> back(model.size());
        EXPECT_EQ(update.ReadAvailable(back.data(), static_cast<u32>(back.size())), model.size());
        EXPECT_EQ(back, model);
    }
}

TEST(FileStream, ModeSwitchesReopenTheFile)
{
    TEMP_FOLDER folder;
    const std::string path = folder / "s.bin";
    FILE_STREAM stream(path.c_str(), KMT::FSM_CREATE, false, KMT::FILE_ROOT_AS_GIVEN);
    stream.WriteU32(0x12345678).WriteString("hi");
    stream.SetReadMode();
    ASSERT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.GetSize(), 7u);
    u32 value = 0;
    stream.ReadU32(value);
    EXPECT_EQ(value, 0x12345678u);
    stream.SetWriteMode();
    ASSERT_TRUE(stream.IsOpen());
    EXPECT_FALSE(stream.Rewind()); // writable only
    stream.WriteU8(0xAA);
    EXPECT_TRUE(stream.Close(true));
    EXPECT_EQ(KMT::TESTING::ReadWholeFile(path)[0], 0xAA);
}

TEST(FileStream, WriteErrorIsReported)
{
    TEMP_FOLDER folder;
    const std::string path = folder / "ro.bin";
    KMT::TESTING::WriteWholeFile(path, "0123456789");
    // Opened for update, then a second stream hides the file's write access: simulate the failing
    // device by writing through a stream whose FILE was opened read-only.
    FILE_STREAM stream(path.c_str(), KMT::FSM_READ, false, KMT::FILE_ROOT_AS_GIVEN);
    ASSERT_TRUE(stream.IsOpen());
    std::vector<u8> bytes(20000, 1);
    stream.WriteRaw(bytes.data(), 20000); // crosses a window: the FILE refuses the write
    EXPECT_TRUE(stream.HasError());
    EXPECT_FALSE(stream.Close(true));
}

TEST(TextFileStream, TypedValuesAsText)
{
    TEMP_FOLDER folder;
    const std::string path = folder / "t.txt";
    {
        KMT::TEXT_FILE_STREAM stream(path.c_str(), KMT::FSM_CREATE, false, KMT::FILE_ROOT_AS_GIVEN);
        ASSERT_TRUE(stream.IsOpen());
        stream.WriteString("a\nb\r");
        stream.WriteU32(42).WriteI32(-7).WriteBool(1).WriteBool(0).WriteF32(0.5f).WriteU16(65535);
        stream.WriteU64(99).WriteI64(99).WriteU8('!');
    }
    const std::vector<u8> bytes = KMT::TESTING::ReadWholeFile(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "a\r\nb42-7truefalse0.50000065535!");

    KMT::TEXT_FILE_STREAM reader(path.c_str(), KMT::FSM_READ, false, KMT::FILE_ROOT_AS_GIVEN);
    char line[64];
    reader.ReadLine(line, sizeof(line));
    EXPECT_STREQ(line, "a");
    u32 untouched = 5;
    reader.ReadU32(untouched);
    EXPECT_EQ(untouched, 5u);
    reader.ReadString(line, sizeof(line));
    EXPECT_STREQ(line, "b42-7truefalse0.50000065535!");
}
