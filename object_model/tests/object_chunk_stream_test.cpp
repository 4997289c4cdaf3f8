// The object chunk stream: block and inline forms, embedded objects, stored references and
// save-state records, with unknown, truncated and corrupt data.
#include "object_model/com_instance.h"

#include "object_model/tests/om_test_support.h"
#include "tools/stored_communicators.h"

#include "core/byte_buffer.h"
#include "core/chunk_stream.h"
#include "kernel/io/memory_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace KMT;
using namespace KMT::TESTING;

namespace
{
class ObjectChunkStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTestClasses();
        _destroyer = std::make_unique<DESTROYER_SCOPE>(false);
    }
    void TearDown() override
    {
        _handles.clear();
        _destroyer.reset();
    }
    TEST_OBJECT* NewObject(i32 classId = TEST_OBJECT::CLASS_ID)
    {
        _handles.emplace_back(GetInstantiableClassDescriptor(classId)->NewInstance(nullptr, true));
        return static_cast<TEST_OBJECT*>(_handles.back().GetObject());
    }
    COM_INSTANCE* Last() const { return _handles.back().Get(); }

    std::vector<COM_HANDLE> _handles;
    std::unique_ptr<DESTROYER_SCOPE> _destroyer;
};

std::vector<u8> StreamBytes(MEMORY_STREAM& stream)
{
    return std::vector<u8>(stream.GetBlock(), stream.GetBlock() + stream.GetSize());
}

TEST_F(ObjectChunkStreamTest, BlockFormRoundTripsAndSetsChunksRead)
{
    TEST_OBJECT* source = NewObject();
    source->_value = 0xA1B2C3D4u;
    MEMORY_STREAM out;
    const u32 written = Last()->WriteChunksToMemory(out);
    EXPECT_EQ(written, 20u); // header 16 + payload 4
    const std::vector<u8> bytes = StreamBytes(out);
    EXPECT_EQ(std::memcmp(bytes.data(), "TESTDATA", 8), 0);

    TEST_OBJECT* copy = NewObject();
    EXPECT_FALSE(Last()->HasAnyFlag(COM_INSTANCE::FLAG_CHUNKS_READ));
    EXPECT_TRUE(Last()->ReadChunksFromBuffer(bytes.data(), static_cast<u32>(bytes.size())));
    EXPECT_EQ(copy->_value, 0xA1B2C3D4u);
    EXPECT_TRUE(Last()->HasAnyFlag(COM_INSTANCE::FLAG_CHUNKS_READ));
}

TEST_F(ObjectChunkStreamTest, ClassWithoutWritersWritesNothing)
{
    NewObject(TEST_OBJECT::BARE_CLASS_ID);
    MEMORY_STREAM block;
    EXPECT_EQ(Last()->WriteChunksToMemory(block), 0u);
    EXPECT_EQ(block.GetSize(), 0u);
    MEMORY_STREAM inlineForm;
    Last()->WriteChunks(inlineForm);
    EXPECT_EQ(StreamBytes(inlineForm), LittleWords({0}));
}

// A record read by the loading path: the job gets the failure and its text names the record.
struct BLOCK_CASE
{
    const char* _name;
    std::vector<u8> _bytes;
    bool _ok;
    u32 _reads;
    const char* _message;
};

TEST_F(ObjectChunkStreamTest, ReadChunkBlocksChecksEveryHeader)
{
    const std::vector<u8> good = BuildStoredChunk("TESTDATA", 1, LittleWords({7}));
    std::vector<u8> twoChunks = good;
    const std::vector<u8> second = BuildStoredChunk("TESTDATA", 2, LittleWords({8, 9}));
    twoChunks.insert(twoChunks.end(), second.begin(), second.end());
    std::vector<u8> truncatedHeader = good;
    truncatedHeader.insert(truncatedHeader.end(), {'T', 'E', 'S', 'T'});
    const std::vector<BLOCK_CASE> cases = {
        {"one chunk ending the stream", good, true, 1, ""},
        {"two chunks", twoChunks, true, 2, ""},
        {"no bytes at all", {}, true, 0, ""},
        {"unregistered version", BuildStoredChunk("TESTDATA", 9, LittleWords({7})), false, 0,
         "has no reader"},
        {"unknown tag", BuildStoredChunk("NOSUCH", 1, LittleWords({7})), false, 0, "\"NOSUCH__\""},
        {"header cut short", truncatedHeader, false, 1, "header truncated"},
        {"payload cut short", BuildStoredChunk("TESTDATA", 2, {1, 2, 3}), false, 1, "truncated or corrupt"},
    };
    for (const BLOCK_CASE& c : cases)
    {
        SCOPED_TRACE(c._name);
        TEST_OBJECT* object = NewObject();
        g_testReads = 0;
        LOADING_JOB* job = LOADING_JOB::Create();
        CHUNK_STREAM stream(c._bytes.data(), static_cast<u32>(c._bytes.size()));
        EXPECT_EQ(Last()->ReadChunkBlocks(stream, job), c._ok);
        EXPECT_EQ(g_testReads.load(), c._reads);
        EXPECT_EQ(Last()->HasAnyFlag(COM_INSTANCE::FLAG_CHUNKS_READ), c._ok);
        EXPECT_EQ(job->_failed != 0, !c._ok);
        if (!c._ok)
        {
            STRING id;
            id.Format("OM_TEST_OBJECT::(%d::%d)", TEST_OBJECT::CLASS_ID, Last()->GetInstanceId());
            EXPECT_NE(std::strstr(job->GetError().GetData(), id.GetData()), nullptr)
                << job->GetError().GetData();
            EXPECT_NE(std::strstr(job->GetError().GetData(), c._message), nullptr)
                << job->GetError().GetData();
        }
        if (c._ok && c._reads == 2)
        {
            EXPECT_EQ(object->_second, 9u);
        }
        LOADING_JOB::Destroy(job);
    }
}

TEST_F(ObjectChunkStreamTest, MemoryFormRefusesUnknownChunks)
{
    // Data of a version this program does not read would otherwise be misread as headers.
    std::vector<u8> bytes = BuildStoredChunk("TESTDATA", 7, LittleWords({1, 2, 3}));
    const std::vector<u8> good = BuildStoredChunk("TESTDATA", 1, LittleWords({5}));
    bytes.insert(bytes.end(), good.begin(), good.end());
    TEST_OBJECT* object = NewObject();
    g_testReads = 0;
    EXPECT_FALSE(Last()->ReadChunksFromBuffer(bytes.data(), static_cast<u32>(bytes.size())));
    EXPECT_EQ(g_testReads.load(), 0u);
    EXPECT_EQ(object->_value, 0u);
    EXPECT_FALSE(Last()->HasAnyFlag(COM_INSTANCE::FLAG_CHUNKS_READ));
}

TEST_F(ObjectChunkStreamTest, InlineFormRoundTripsAndChecksItsCount)
{
    TEST_OBJECT* source = NewObject();
    source->_value = 31337;
    MEMORY_STREAM out;
    Last()->WriteChunks(out);
    const std::vector<u8> bytes = StreamBytes(out);
    ASSERT_EQ(bytes.size(), 4u + 12u + 4u);

    TEST_OBJECT* copy = NewObject();
    CHUNK_STREAM stream(bytes.data(), static_cast<u32>(bytes.size()));
    EXPECT_TRUE(Last()->ReadEmbeddedChunks(stream));
    EXPECT_EQ(copy->_value, 31337u);

    // A count that the remaining bytes cannot hold, and an unknown chunk, fail without reading.
    std::vector<u8> huge = bytes;
    huge[0] = 0xFF;
    huge[1] = 0xFF;
    CHUNK_STREAM hugeStream(huge.data(), static_cast<u32>(huge.size()));
    EXPECT_FALSE(Last()->ReadEmbeddedChunks(hugeStream));
    std::vector<u8> unknown = bytes;
    unknown[4] = 'X';
    CHUNK_STREAM unknownStream(unknown.data(), static_cast<u32>(unknown.size()));
    g_testReads = 0;
    EXPECT_FALSE(Last()->ReadEmbeddedChunks(unknownStream));
    EXPECT_EQ(g_testReads.load(), 0u);
}

TEST_F(ObjectChunkStreamTest, EmbeddedObjects)
{
    NewObject();
    COM_HANDLE target = _handles.back();
    const std::vector<u8> zero = LittleWords({0, 0xDEADBEEF});
    CHUNK_STREAM stream(zero.data(), static_cast<u32>(zero.size()));
    EXPECT_TRUE(target.ReadEmbedded(stream));
    EXPECT_TRUE(target.IsEmpty());
    EXPECT_EQ(stream.GetPosition(), 4u);

    // A class id creates a run-time instance for an empty handle, then its chunks are read.
    std::vector<u8> embedded = LittleWords({TEST_OBJECT::CLASS_ID, 1});
    const std::vector<u8> chunk = {'T', 'E', 'S', 'T', 'D', 'A', 'T', 'A', 1, 0, 0, 0, 42, 0, 0, 0};
    embedded.insert(embedded.end(), chunk.begin(), chunk.end());
    CHUNK_STREAM embeddedStream(embedded.data(), static_cast<u32>(embedded.size()));
    COM_HANDLE created;
    EXPECT_TRUE(created.ReadEmbedded(embeddedStream));
    ASSERT_FALSE(created.IsEmpty());
    EXPECT_LT(created->GetInstanceId(), 0);
    EXPECT_EQ(static_cast<TEST_OBJECT*>(created.GetObject())->_value, 42u);

    // An unknown class fails and leaves the handle as it was.
    const std::vector<u8> unknown = LittleWords({66999, 0});
    CHUNK_STREAM unknownStream(unknown.data(), static_cast<u32>(unknown.size()));
    COM_HANDLE none;
    EXPECT_FALSE(none.ReadEmbedded(unknownStream));
    EXPECT_TRUE(none.IsEmpty());
}

TEST_F(ObjectChunkStreamTest, StoredReferences)
{
    NewObject();
    const COM_HANDLE live = _handles.back();
    const u32 liveId = static_cast<u32>(live->GetInstanceId());
    struct CASE
    {
        u32 _classId;
        u32 _instanceId;
    };
    // Empty: either field 0 (0xFFFFFFFF counts as 0) or not positive as a signed number.
    for (const CASE& c :
         {CASE{5, 0xFFFFFFFFu}, CASE{0, 7}, CASE{7, 0x80000000u}, CASE{TEST_OBJECT::CLASS_ID, liveId}})
    {
        const std::vector<u8> bytes = LittleWords({c._classId, c._instanceId});
        CHUNK_STREAM stream(bytes.data(), 8);
        COM_HANDLE handle = live;
        EXPECT_TRUE(ReadComHandle(stream, handle));
        EXPECT_TRUE(handle.IsEmpty()) << c._classId << " " << c._instanceId;
    }
    // Truncated: false, and nothing past the end is read.
    const std::vector<u8> four = LittleWords({TEST_OBJECT::CLASS_ID});
    CHUNK_STREAM shortStream(four.data(), 4);
    COM_HANDLE handle = live;
    EXPECT_FALSE(ReadComHandle(shortStream, handle));
    EXPECT_TRUE(handle.IsEmpty());

    MEMORY_STREAM out;
    WriteComHandle(out, COM_HANDLE());
    EXPECT_EQ(StreamBytes(out), std::vector<u8>(8, 0));
    BYTE_BUFFER buffer(16);
    WriteComHandle(buffer, live);
    ASSERT_EQ(buffer.GetLength(), 8u);
    u32 words[2];
    std::memcpy(words, buffer.GetData(), 8);
    EXPECT_EQ(words[0], static_cast<u32>(TEST_OBJECT::CLASS_ID));
    EXPECT_EQ(words[1], liveId);
}

TEST_F(ObjectChunkStreamTest, SaveStateRecords)
{
    TEST_OBJECT* source = NewObject();
    source->_saved = 0x01020304;
    BYTE_BUFFER buffer(64);
    Last()->WriteSaveState(buffer);
    // total, count, then per chunk size, tag, version, payload: the base class's "COM" (no
    // properties, empty) and the test class's own.
    ASSERT_EQ(buffer.GetLength(), 8u + (4u + 12u) + (4u + 12u + 4u));
    std::vector<u8> record(buffer.GetData(), buffer.GetData() + buffer.GetLength());
    u32 total = 0;
    std::memcpy(&total, record.data(), 4);
    EXPECT_EQ(total, record.size() - 4);

    TEST_OBJECT* copy = NewObject();
    MEMORY_STREAM in(record.data(), static_cast<u32>(record.size()));
    EXPECT_TRUE(Last()->ReadSaveState(in));
    EXPECT_EQ(copy->_saved, 0x01020304u);

    // A reader that consumes one byte less than the chunk's size: false, at the record's end.
    std::vector<u8> followed = record;
    followed.push_back(0xEE);
    copy->_saveShort = true;
    MEMORY_STREAM shortIn(followed.data(), static_cast<u32>(followed.size()));
    EXPECT_FALSE(Last()->ReadSaveState(shortIn));
    EXPECT_EQ(shortIn.GetPosition(), record.size());
    copy->_saveShort = false;

    // Count 0: 8 bytes, reads back true.
    const std::vector<u8> empty = LittleWords({4, 0});
    MEMORY_STREAM emptyIn(const_cast<u8*>(empty.data()), 8);
    EXPECT_TRUE(Last()->ReadSaveState(emptyIn));
    EXPECT_EQ(emptyIn.GetPosition(), 8u);

    // A total past the stream, a chunk size past the record, an unknown chunk: false, never
    // past the stream's end.
    std::vector<u8> badTotal = record;
    badTotal[3] = 0x7F;
    std::vector<u8> badSize = record;
    badSize[8] = 0xFF;
    badSize[9] = 0xFF;
    std::vector<u8> badTag = record;
    badTag[12] = 'Z';
    for (std::vector<u8>* bad : {&badTotal, &badSize, &badTag})
    {
        MEMORY_STREAM badIn(bad->data(), static_cast<u32>(bad->size()));
        EXPECT_FALSE(Last()->ReadSaveState(badIn));
        EXPECT_LE(badIn.GetPosition(), bad->size());
    }
}
} // namespace
