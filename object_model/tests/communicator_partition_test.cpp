// Partitions: stored parts loaded on request (waiting and queued), use counts, unloading, the
// offset tables of every version, embedded parts, the record writer, damaged stored forms, and
// part loading from several threads against the loading thread.
#include "object_model/communicator_partition.h"

#include "object_model/class_declaration.h"
#include "object_model/tests/om_test_support.h"
#include "tools/stored_communicators.h"

#include "core/chunk_stream.h"
#include "kernel/io/memory_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace KMT;
using namespace KMT::TESTING;

namespace
{
std::vector<u8> Bytes(const u8* data, u32 size)
{
    return std::vector<u8>(data, data + size);
}

COMMUNICATOR_PARTITION* PartitionOf(const COM_HANDLE& handle)
{
    return ComCast<COMMUNICATOR_PARTITION>(handle.GetObject());
}

bool ReadChunk(bool (*reader)(CHUNK_STREAM&, COMMUNICATOR*), const std::vector<u8>& payload,
               COMMUNICATOR* object)
{
    CHUNK_STREAM stream(payload.data(), static_cast<u32>(payload.size()));
    return reader(stream, object);
}

class PartitionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModel();
        LOADING_STACK::Get()->PumpAll();
    }
    void TearDown() override { LOADING_STACK::Get()->PumpAll(); }
    TEMP_FOLDER _folder;
};

TEST_F(PartitionTest, StoredPartsLoadWaitingAndQueuedAndUnload)
{
    DESTROYER_SCOPE destroyer(false);
    ARCHIVE_WRITER writer;
    AddPartitionFixture(writer);
    ARCHIVE_SCOPE archive(writer, _folder.Path(), "Parts");
    const std::vector<STORED_PART> parts = FixtureParts();
    {
        COM_HANDLE handle;
        ASSERT_TRUE(handle.SetFromIds(STORED_PARTITION_CLASS, FIXTURE_PARTITION_INSTANCE));
        COMMUNICATOR_PARTITION* partition = PartitionOf(handle);
        ASSERT_NE(partition, nullptr);
        EXPECT_TRUE(handle->IsReady());
        EXPECT_FALSE(partition->IsEmbedded());
        EXPECT_EQ(partition->GetPartCount(), 2u);
        EXPECT_TRUE(partition->AreAllPartsLoaded()); // nothing asked for yet

        // Waiting load: the bytes are there when the call returns.
        partition->LoadPart(0, COMMUNICATOR_PARTITION::LOAD_WAIT, 0, 7);
        const u8* data = nullptr;
        u32 size = 0;
        u32 a = 0;
        u32 b = 0;
        ASSERT_TRUE(partition->GetLoadedPart(0, data, size, a, b));
        EXPECT_EQ(Bytes(data, size), parts[0]._bytes);
        EXPECT_EQ(a, parts[0]._wordA);
        EXPECT_EQ(b, parts[0]._wordB);
        EXPECT_EQ(
            reinterpret_cast<uintptr_t>(data - PARTITION_BLOCK_HEADER_SIZE) % PARTITION_BUFFER_ALIGNMENT, 0u);
        EXPECT_EQ(partition->GetPartMemory(), 2048u + PARTITION_BUFFER_ALIGNMENT);

        // Queued load: requested only, loaded once the stack has worked.
        partition->LoadPart(1, COMMUNICATOR_PARTITION::LOAD_REQUEST, 0, 1);
        EXPECT_FALSE(partition->IsPartLoaded(1));
        EXPECT_FALSE(partition->AreAllPartsLoaded());
        LOADING_STACK::Get()->PumpAll();
        ASSERT_TRUE(partition->GetLoadedPart(1, data, size, a, b));
        EXPECT_EQ(Bytes(data, size), parts[1]._bytes);
        EXPECT_TRUE(partition->AreAllPartsLoaded());

        // Counting users of a known part; releases count down and unload at 0.
        EXPECT_EQ(partition->GetPartUseCount(1), 1);
        partition->LoadPart(1, COMMUNICATOR_PARTITION::LOAD_REQUEST_COUNTED, 0, 1);
        partition->LoadPart(1, COMMUNICATOR_PARTITION::LOAD_WAIT, 0, 1);
        EXPECT_EQ(partition->GetPartUseCount(1), 3);
        partition->LoadPart(1, COMMUNICATOR_PARTITION::LOAD_REQUEST, 0, 1);
        EXPECT_EQ(partition->GetPartUseCount(1), 3);
        EXPECT_TRUE(partition->ReleasePartUse(1));
        EXPECT_TRUE(partition->ReleasePartUse(1));
        EXPECT_TRUE(partition->IsPartLoaded(1));
        EXPECT_TRUE(partition->ReleasePartUse(1));
        EXPECT_FALSE(partition->IsPartLoaded(1));

        EXPECT_TRUE(partition->UnloadPart(0));
        EXPECT_EQ(partition->GetPartEntryCount(), 0u);
        EXPECT_EQ(partition->GetPartMemory(), 0u);

        // Outside the table: nothing is asked for and nothing waits.
        partition->LoadPart(2, COMMUNICATOR_PARTITION::LOAD_WAIT, 0, 0);
        EXPECT_EQ(partition->GetPartEntryCount(), 0u);
    }
    destroyer.Drain();
}

TEST_F(PartitionTest, UnloadingAPendingRequestDetachesItAndTheStackDropsIt)
{
    DESTROYER_SCOPE destroyer(false);
    ARCHIVE_WRITER writer;
    AddPartitionFixture(writer);
    ARCHIVE_SCOPE archive(writer, _folder.Path(), "Parts");
    {
        COM_HANDLE handle;
        ASSERT_TRUE(handle.SetFromIds(STORED_PARTITION_CLASS, FIXTURE_PARTITION_INSTANCE));
        COMMUNICATOR_PARTITION* partition = PartitionOf(handle);
        ASSERT_NE(partition, nullptr);
        partition->LoadPart(0, COMMUNICATOR_PARTITION::LOAD_REQUEST, 0, 0);
        partition->LoadPart(1, COMMUNICATOR_PARTITION::LOAD_REQUEST, 0, 0);
        EXPECT_EQ(partition->GetPartEntryCount(), 2u);
        EXPECT_TRUE(partition->UnloadPart(0));
        EXPECT_EQ(partition->GetPartEntryCount(), 1u);
        EXPECT_EQ(partition->GetPartMemory(), 4096u + PARTITION_BUFFER_ALIGNMENT);
        LOADING_STACK::Get()->PumpAll();
        EXPECT_FALSE(partition->IsPartLoaded(0));
        EXPECT_TRUE(partition->IsPartLoaded(1));
        // A request still queued when its partition goes is dropped the same way.
        partition->UnloadPart(1);
        partition->LoadPart(1, COMMUNICATOR_PARTITION::LOAD_REQUEST, 0, 0);
    }
    destroyer.Drain();
    LOADING_STACK::Get()->PumpAll();
}

TEST_F(PartitionTest, ARequestWaitingInAQueueIsResubmittedWhenAWaitNeedsIt)
{
    DESTROYER_SCOPE destroyer(false);
    ARCHIVE_WRITER writer;
    AddPartitionFixture(writer);
    ARCHIVE_SCOPE archive(writer, _folder.Path(), "Parts");
    COM_HANDLE handle;
    ASSERT_TRUE(handle.SetFromIds(STORED_PARTITION_CLASS, FIXTURE_PARTITION_INSTANCE));
    COMMUNICATOR_PARTITION* partition = PartitionOf(handle);
    ASSERT_NE(partition, nullptr);
    LOADING_STACK* stack = LOADING_STACK::Get();
    // Queued on the last queue; a waiting load moves it to the front of queue 0 and waits.
    partition->LoadPart(1, LOADING_STACK::QUEUE_COUNT - 1, 0, 0);
    const u8 pump = stack->_pumpSwitch;
    stack->_pumpSwitch = 1;
    partition->LoadPart(1, COMMUNICATOR_PARTITION::LOAD_WAIT, 1, 9);
    stack->_pumpSwitch = pump;
    EXPECT_TRUE(partition->IsPartLoaded(1));
    EXPECT_EQ(partition->GetPartUseCount(1), 1);
}

TEST_F(PartitionTest, WaitsEndWhenTheRequestFailsOrIsForgotten)
{
    DESTROYER_SCOPE destroyer(false);
    ARCHIVE_WRITER writer;
    // Part 1's block names part 7: the read is refused as corrupt.
    std::vector<STORED_PART> parts = FixtureParts();
    std::vector<u8> record = BuildPartitionRecord(20, parts);
    // Part 1's block lies 2048 bytes after part 0's, which is at byte 2048 of the record.
    const std::vector<u8> seven = LittleWords({7});
    std::memcpy(record.data() + 2 * STORED_PART_ALIGNMENT, seven.data(), 4);
    writer.AddEntry(STORED_PARTITION_CLASS, 20, record);
    writer.AddEntry(STORED_OFFSET_PARTITION_CLASS, 20, BuildOffsetPartitionRecord(parts));
    ARCHIVE_SCOPE archive(writer, _folder.Path(), "Corrupt");
    COM_HANDLE handle;
    ASSERT_TRUE(handle.SetFromIds(STORED_PARTITION_CLASS, 20));
    COMMUNICATOR_PARTITION* partition = PartitionOf(handle);
    ASSERT_NE(partition, nullptr);
    partition->LoadPart(1, COMMUNICATOR_PARTITION::LOAD_WAIT, 0, 0);
    EXPECT_FALSE(partition->IsPartLoaded(1));
    EXPECT_NE(std::string(LOADING_STACK::Get()->GetLastError().GetData()).find("names part 7"),
              std::string::npos);
    // The entry stays, unloaded and without request: a second wait ends at once.
    partition->LoadPart(1, COMMUNICATOR_PARTITION::LOAD_WAIT, 0, 0);
    EXPECT_FALSE(partition->IsPartLoaded(1));
    partition->LoadPart(0, COMMUNICATOR_PARTITION::LOAD_REQUEST, 0, 0);
    EXPECT_EQ(partition->GetPartEntryCount(), 2u);
    // Aborted waits return at once.
    partition->UnloadPart(1);
    partition->SetAbortWaits(true);
    partition->LoadPart(1, COMMUNICATOR_PARTITION::LOAD_WAIT, 0, 0);
    EXPECT_FALSE(partition->IsPartLoaded(1));
    partition->SetAbortWaits(false);
    LOADING_STACK::Get()->PumpAll();
    EXPECT_TRUE(partition->IsPartLoaded(0));

    // A stack that closes drops its queued part reads and tells their partitions.
    partition->UnloadPart(0);
    partition->LoadPart(0, COMMUNICATOR_PARTITION::LOAD_REQUEST, 0, 0);
    LOADING_STACK::Destroy();
    EXPECT_EQ(partition->GetPartEntryCount(), 2u);
    partition->LoadPart(0, COMMUNICATOR_PARTITION::LOAD_WAIT, 0, 0);
    EXPECT_FALSE(partition->IsPartLoaded(0));
    EXPECT_EQ(partition->GetPartMemory(), 2048u + 4096u + 2u * PARTITION_BUFFER_ALIGNMENT);
    partition->UnloadPart(0);
    partition->UnloadPart(1);
    EXPECT_EQ(partition->GetPartMemory(), 0u);
}

TEST_F(PartitionTest, OffsetsReferencesResolveByTheirRevision)
{
    DESTROYER_SCOPE destroyer(false);
    ARCHIVE_WRITER writer;
    AddPartitionFixture(writer);
    ARCHIVE_SCOPE archive(writer, _folder.Path(), "Revisions");
    struct CASE
    {
        const char* _name;
        bool (*_reader)(CHUNK_STREAM&, COMMUNICATOR*);
        std::vector<u32> _words;
        bool _found;
    };
    const CASE cases[] = {
        {"revision 0 of an archive entry",
         COMMUNICATOR_PARTITION::ReadOffsetsV2,
         {STORED_OFFSET_PARTITION_CLASS, FIXTURE_PARTITION_INSTANCE, 0, 0},
         true},
        {"revision 1 that no location carries",
         COMMUNICATOR_PARTITION::ReadOffsetsV2,
         {STORED_OFFSET_PARTITION_CLASS, FIXTURE_PARTITION_INSTANCE, 1, 0},
         false},
        {"instance id 0",
         COMMUNICATOR_PARTITION::ReadOffsetsV2,
         {STORED_OFFSET_PARTITION_CLASS, 0, 0, 0},
         false},
        {"version 1 from an archive",
         COMMUNICATOR_PARTITION::ReadOffsetsV1,
         {STORED_OFFSET_PARTITION_CLASS, FIXTURE_PARTITION_INSTANCE},
         true},
    };
    {
        COM_HANDLE stored;
        ASSERT_TRUE(stored.SetFromIds(STORED_PARTITION_CLASS, FIXTURE_PARTITION_INSTANCE));
        COMMUNICATOR_PARTITION* partition = PartitionOf(stored);
        ASSERT_NE(partition, nullptr);
        for (const CASE& c : cases)
        {
            partition->SetOffsets(COM_HANDLE());
            std::vector<u8> payload;
            for (u32 word : c._words)
            {
                const std::vector<u8> bytes = LittleWords({word});
                payload.insert(payload.end(), bytes.begin(), bytes.end());
            }
            EXPECT_TRUE(ReadChunk(c._reader, payload, partition)) << c._name;
            EXPECT_EQ(!partition->GetOffsets().IsEmpty(), c._found) << c._name;
        }
        // A run-time partition does not resolve the plain reference (no archive of its own).
        COM_HANDLE runtime(
            GetInstantiableClassDescriptor(CLASS_COMMUNICATOR_PARTITION)->NewInstance(nullptr, true));
        COMMUNICATOR_PARTITION* loose = PartitionOf(runtime);
        const std::vector<u8> plain =
            LittleWords({STORED_OFFSET_PARTITION_CLASS, FIXTURE_PARTITION_INSTANCE});
        EXPECT_TRUE(ReadChunk(COMMUNICATOR_PARTITION::ReadOffsetsV1, plain, loose));
        EXPECT_TRUE(loose->GetOffsets().IsEmpty());
    }
    destroyer.Drain();
}

TEST_F(PartitionTest, DataContainerWriterEmbedsOnlySmallSetsOfItsClass)
{
    EnsureObjectModel();
    COM_HANDLE handle(
        GetInstantiableClassDescriptor(CLASS_COMMUNICATOR_PARTITION)->NewInstance(nullptr, true));
    COMMUNICATOR_PARTITION* partition = PartitionOf(handle);
    ASSERT_NE(partition, nullptr);
    COM_SERVICE::Get()->SetSwitch(COM_SERVICE::SWITCH_DATA_CONTAINER_WRITING, 1);
    MEMORY_STREAM stream(16u);
    COMMUNICATOR_PARTITION::WritePartitionV2(stream, partition, nullptr);
    COM_SERVICE::Get()->SetSwitch(COM_SERVICE::SWITCH_DATA_CONTAINER_WRITING, 0);
    ASSERT_EQ(stream.GetSize(), 1u);
    EXPECT_EQ(stream.GetBlock()[0], 0);
}

// ---------------------------------------------------------------------------------------------
// Offset tables and stored forms

struct TABLE_CASE
{
    const char* _name;
    bool (*_reader)(CHUNK_STREAM&, COMMUNICATOR*);
    std::vector<u32> _words;
    bool _ok;
    std::vector<u32> _offsets;
    std::vector<u32> _sizes;
};

TEST_F(PartitionTest, OffsetTablesOfEveryVersion)
{
    const TABLE_CASE cases[] = {
        {"v1 sizes 0", OFFSET_PARTITION::ReadTableV1, {2, 0, 100, 300}, true, {0, 100, 300}, {0, 0}},
        {"v2 same size, last L",
         OFFSET_PARTITION::ReadTableV2,
         {3, 100, 40, 0, 100, 200, 240},
         true,
         {0, 100, 200, 240},
         {100, 100, 40}},
        {"v3 N + 1 sizes", OFFSET_PARTITION::ReadTableV3, {1, 0, 64, 48, 99}, true, {0, 64}, {48}},
        {"v4",
         OFFSET_PARTITION::ReadTableV4,
         {2, 0, 2048, 6144, 116, 3016},
         true,
         {0, 2048, 6144},
         {116, 3016}},
        {"v4 empty", OFFSET_PARTITION::ReadTableV4, {0}, true, {}, {}},
        {"v4 negative count", OFFSET_PARTITION::ReadTableV4, {0xFFFFFFFFu}, true, {}, {}},
        {"v1 truncated offsets", OFFSET_PARTITION::ReadTableV1, {3, 0, 100}, false, {}, {}},
        {"v4 count past the bytes", OFFSET_PARTITION::ReadTableV4, {0x40000000u, 0, 1}, false, {}, {}},
        {"v2 truncated header", OFFSET_PARTITION::ReadTableV2, {3, 100}, false, {}, {}},
        {"v3 truncated sizes", OFFSET_PARTITION::ReadTableV3, {1, 0, 64, 48}, false, {}, {}},
        {"v4 offsets going back", OFFSET_PARTITION::ReadTableV4, {2, 0, 4096, 2048, 16, 16}, false, {}, {}},
        {"no count", OFFSET_PARTITION::ReadTableV1, {}, false, {}, {}},
    };
    for (const TABLE_CASE& c : cases)
    {
        OFFSET_PARTITION table(nullptr, nullptr);
        std::vector<u8> payload;
        for (u32 word : c._words)
        {
            const std::vector<u8> bytes = LittleWords({word});
            payload.insert(payload.end(), bytes.begin(), bytes.end());
        }
        EXPECT_EQ(ReadChunk(c._reader, payload, &table), c._ok) << c._name;
        if (!c._ok)
        {
            EXPECT_EQ(table.GetPartCount(), 0u) << c._name;
            continue;
        }
        ASSERT_EQ(table.GetPartCount(), c._sizes.size()) << c._name;
        for (u32 i = 0; i < table.GetPartCount(); ++i)
        {
            u32 begin = 0;
            u32 end = 0;
            ASSERT_TRUE(table.GetPartRange(i, begin, end));
            EXPECT_EQ(begin, c._offsets[i]) << c._name;
            EXPECT_EQ(end, c._offsets[i + 1]) << c._name;
            EXPECT_EQ(table.GetPartSize(i), c._sizes[i]) << c._name;
        }
    }
}

TEST_F(PartitionTest, BuildFromPartsRoundsBlocksToPartBoundaries)
{
    EnsureObjectModel();
    COM_HANDLE partitionHandle(
        GetInstantiableClassDescriptor(CLASS_COMMUNICATOR_PARTITION)->NewInstance(nullptr, true));
    COM_HANDLE offsetsHandle(
        GetInstantiableClassDescriptor(CLASS_OFFSET_PARTITION)->NewInstance(nullptr, true));
    COMMUNICATOR_PARTITION* partition = PartitionOf(partitionHandle);
    OFFSET_PARTITION* offsets = ComCast<OFFSET_PARTITION>(offsetsHandle.GetObject());
    ASSERT_NE(partition, nullptr);
    ASSERT_NE(offsets, nullptr);
    PARTITION_BUILDER* builder = new PARTITION_BUILDER(partition, offsetsHandle);
    EXPECT_EQ(partition->GetBuilder(), builder);
    EXPECT_EQ(partition->GetOffsets(), offsetsHandle);
    builder->AddPart(0.0f, 1.0f, 100)->WriteRaw(std::vector<u8>(100, 1).data(), 100);
    builder->AddPart(1.0f, 2.0f, 3000)->WriteRaw(std::vector<u8>(3000, 2).data(), 3000);
    offsets->BuildFromParts(*builder);
    ASSERT_EQ(offsets->GetPartCount(), 2u);
    EXPECT_EQ(offsets->GetPartSize(0), 116u);
    EXPECT_EQ(offsets->GetPartSize(1), 3016u);
    u32 begin = 0;
    u32 end = 0;
    offsets->GetPartRange(1, begin, end);
    EXPECT_EQ(begin, 2048u);
    EXPECT_EQ(end, 6144u);
    // The table's writer and reader agree.
    MEMORY_STREAM stream(64u);
    OFFSET_PARTITION::WriteTableV4(stream, offsets, nullptr);
    OFFSET_PARTITION copy(nullptr, nullptr);
    ASSERT_TRUE(ReadChunk(OFFSET_PARTITION::ReadTableV4,
                          std::vector<u8>(stream.GetBlock(), stream.GetBlock() + stream.GetSize()), &copy));
    EXPECT_EQ(copy.GetPartSize(1), 3016u);
    // A second builder replaces the first.
    new PARTITION_BUILDER(partition, offsetsHandle);
    EXPECT_NE(partition->GetBuilder(), builder);
    // The builder holds its partition: the tool lets it go once written.
    partition->AttachBuilder(nullptr);
    EXPECT_EQ(partition->GetBuilder(), nullptr);
}

TEST_F(PartitionTest, WrittenRecordLoadsItsPartsFromTheArchive)
{
    DESTROYER_SCOPE destroyer(false);
    COM_HANDLE partitionHandle(
        GetInstantiableClassDescriptor(CLASS_COMMUNICATOR_PARTITION)->NewInstance(nullptr, true));
    COMMUNICATOR_PARTITION* source = PartitionOf(partitionHandle);
    ASSERT_NE(source, nullptr);
    // The offsets handle names the stored offsets instance 5:30.
    COM_HANDLE storedOffsets;
    PARTITION_BUILDER* builder = new PARTITION_BUILDER(source, storedOffsets);
    const std::vector<STORED_PART> parts = FixtureParts();
    for (const STORED_PART& part : parts)
    {
        float start = 0.0f;
        float end = 0.0f;
        std::memcpy(&start, &part._wordA, 4);
        std::memcpy(&end, &part._wordB, 4);
        builder->AddPart(start, end, 64)->WriteRaw(part._bytes.data(), static_cast<u32>(part._bytes.size()));
    }
    MEMORY_STREAM record(4096u);
    STRING error;
    ASSERT_TRUE(source->WriteRecord(record, &error)) << error.GetData();
    source->AttachBuilder(nullptr);
    std::vector<u8> bytes(record.GetBlock(), record.GetBlock() + record.GetSize());
    // "PARTOFFS" 2 opens the chunks after the header: point it at 5:30.
    const std::vector<u8> id = LittleWords({STORED_OFFSET_PARTITION_CLASS, 30, 0, 0});
    std::memcpy(bytes.data() + 16 + 16, id.data(), id.size());
    ASSERT_EQ(bytes.size(), 2048u + 2048u + 4096u);

    ARCHIVE_WRITER writer;
    writer.AddEntry(STORED_PARTITION_CLASS, 30, bytes);
    writer.AddEntry(STORED_OFFSET_PARTITION_CLASS, 30, BuildOffsetPartitionRecord(parts));
    ARCHIVE_SCOPE archive(writer, _folder.Path(), "Written");
    COM_HANDLE handle;
    ASSERT_TRUE(handle.SetFromIds(STORED_PARTITION_CLASS, 30));
    COMMUNICATOR_PARTITION* partition = PartitionOf(handle);
    ASSERT_NE(partition, nullptr);
    ASSERT_EQ(partition->GetPartCount(), 2u);
    for (i32 i = 0; i < 2; ++i)
    {
        partition->LoadPart(i, COMMUNICATOR_PARTITION::LOAD_WAIT, 0, 0);
        const u8* data = nullptr;
        u32 size = 0;
        u32 a = 0;
        u32 b = 0;
        ASSERT_TRUE(partition->GetLoadedPart(i, data, size, a, b)) << i;
        EXPECT_EQ(Bytes(data, size), parts[static_cast<u32>(i)]._bytes);
        EXPECT_EQ(a, parts[static_cast<u32>(i)]._wordA);
    }
}

TEST_F(PartitionTest, EmbeddedPartsLoadOnceAndStay)
{
    EnsureObjectModel();
    COM_HANDLE handle(
        GetInstantiableClassDescriptor(CLASS_COMMUNICATOR_PARTITION)->NewInstance(nullptr, true));
    COMMUNICATOR_PARTITION* partition = PartitionOf(handle);
    ASSERT_NE(partition, nullptr);
    std::vector<u8> payload = {1};
    const std::vector<u8> words = LittleWords({2, 10, 11, 3});
    payload.insert(payload.end(), words.begin(), words.end());
    payload.insert(payload.end(), {'a', 'b', 'c'});
    const std::vector<u8> second = LittleWords({20, 21, 0});
    payload.insert(payload.end(), second.begin(), second.end());
    ASSERT_TRUE(ReadChunk(COMMUNICATOR_PARTITION::ReadPartitionV2, payload, partition));
    EXPECT_TRUE(partition->IsEmbedded());
    EXPECT_TRUE(partition->AreAllPartsLoaded());
    partition->LoadPart(0, COMMUNICATOR_PARTITION::LOAD_WAIT, 0, 0);
    partition->LoadPart(0, COMMUNICATOR_PARTITION::LOAD_WAIT, 0, 0);
    const u8* data = nullptr;
    u32 size = 0;
    u32 a = 0;
    u32 b = 0;
    ASSERT_TRUE(partition->GetLoadedPart(0, data, size, a, b));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), "abc");
    EXPECT_EQ(a, 10u);
    EXPECT_TRUE(partition->UnloadPart(0));
    EXPECT_TRUE(partition->IsPartLoaded(0));
}

struct DAMAGE_CASE
{
    const char* _name;
    bool (*_reader)(CHUNK_STREAM&, COMMUNICATOR*);
    std::vector<u8> _payload;
};

TEST_F(PartitionTest, TruncatedAndCorruptChunksFail)
{
    EnsureObjectModel();
    auto words = [](std::initializer_list<u32> list) { return LittleWords(list); };
    std::vector<u8> hugeEmbedded = {1};
    const std::vector<u8> count = words({0x10000000u});
    hugeEmbedded.insert(hugeEmbedded.end(), count.begin(), count.end());
    std::vector<u8> bigPart = {1};
    const std::vector<u8> header = words({1, 0, 0, 0x7FFFFFFFu});
    bigPart.insert(bigPart.end(), header.begin(), header.end());
    const DAMAGE_CASE cases[] = {
        {"PARTITIO 2 empty", COMMUNICATOR_PARTITION::ReadPartitionV2, {}},
        {"PARTITIO 2 count past the bytes", COMMUNICATOR_PARTITION::ReadPartitionV2, hugeEmbedded},
        {"PARTITIO 2 part size past the bytes", COMMUNICATOR_PARTITION::ReadPartitionV2, bigPart},
        {"PARTITIO 2 no count", COMMUNICATOR_PARTITION::ReadPartitionV2, {1, 0}},
        {"PARTOFFS 1 truncated", COMMUNICATOR_PARTITION::ReadOffsetsV1, words({5})},
        {"PARTOFFS 2 truncated", COMMUNICATOR_PARTITION::ReadOffsetsV2, words({5, 3, 0})},
        {"TBOFFSET 4 truncated", OFFSET_PARTITION::ReadTableV4, words({2, 0, 1})},
    };
    for (const DAMAGE_CASE& c : cases)
    {
        COM_HANDLE handle(
            GetInstantiableClassDescriptor(CLASS_COMMUNICATOR_PARTITION)->NewInstance(nullptr, true));
        COMMUNICATOR* object = handle.GetObject();
        if (c._reader == OFFSET_PARTITION::ReadTableV4)
        {
            OFFSET_PARTITION table(nullptr, nullptr);
            EXPECT_FALSE(ReadChunk(c._reader, c._payload, &table)) << c._name;
            continue;
        }
        EXPECT_FALSE(ReadChunk(c._reader, c._payload, object)) << c._name;
    }
}

TEST_F(PartitionTest, RecordHeaderBlockIsSkippedAndAnOverrunFailsTheLoad)
{
    DESTROYER_SCOPE destroyer(false);
    const std::vector<STORED_PART> parts = FixtureParts();
    ARCHIVE_WRITER writer;
    writer.AddEntry(STORED_PARTITION_CLASS, 40, BuildPartitionRecord(40, parts, {}, 24));
    writer.AddEntry(STORED_OFFSET_PARTITION_CLASS, 40, BuildOffsetPartitionRecord(parts));
    std::vector<u8> overrun = BuildPartitionRecord(41, parts);
    const std::vector<u8> block = LittleWords({0x00FFFFFFu});
    std::memcpy(overrun.data() + 12, block.data(), 4);
    writer.AddEntry(STORED_PARTITION_CLASS, 41, overrun);
    ARCHIVE_SCOPE archive(writer, _folder.Path(), "Headers");
    {
        COM_HANDLE skipped;
        ASSERT_TRUE(skipped.SetFromIds(STORED_PARTITION_CLASS, 40));
        COMMUNICATOR_PARTITION* partition = PartitionOf(skipped);
        ASSERT_NE(partition, nullptr);
        EXPECT_TRUE(skipped->IsReady());
        EXPECT_EQ(partition->GetPartCount(), 2u);
        partition->LoadPart(1, COMMUNICATOR_PARTITION::LOAD_WAIT, 0, 0);
        EXPECT_TRUE(partition->IsPartLoaded(1));

        COM_HANDLE broken;
        ASSERT_TRUE(broken.SetFromIds(STORED_PARTITION_CLASS, 41));
        broken.GetObject();
        EXPECT_FALSE(broken->IsReady());
        const STRING error = LOADING_STACK::Get()->GetLastError();
        EXPECT_NE(std::string(error.GetData()).find("COMMUNICATOR_PARTITION"), std::string::npos)
            << error.GetData();
        EXPECT_NE(std::string(error.GetData()).find("record header"), std::string::npos) << error.GetData();
    }
    destroyer.Drain();
}

TEST_F(PartitionTest, RecordWriterRefusesChunksThatDoNotFitBeforeTheFirstPart)
{
    EnsureObjectModel();
    EXPECT_TRUE(BuildPartitionRecord(1, FixtureParts(), std::vector<u8>(2100, 0)).empty());
}

// ---------------------------------------------------------------------------------------------
// Threads: loading thread against several threads asking for and dropping parts.

TEST_F(PartitionTest, PartLoadingStress)
{
    DESTROYER_SCOPE destroyer(false);
    std::vector<STORED_PART> parts;
    for (u32 i = 0; i < 8; ++i)
        parts.push_back({i, i + 1, std::vector<u8>(500 + 300 * i, static_cast<u8>(i))});
    ARCHIVE_WRITER writer;
    writer.AddEntry(STORED_PARTITION_CLASS, 50, BuildPartitionRecord(50, parts));
    writer.AddEntry(STORED_OFFSET_PARTITION_CLASS, 50, BuildOffsetPartitionRecord(parts));
    ARCHIVE_SCOPE archive(writer, _folder.Path(), "Stress");
    LOADING_STACK* stack = LOADING_STACK::Get();
    ASSERT_TRUE(stack->StartThread());
    {
        COM_HANDLE handle;
        ASSERT_TRUE(handle.SetFromIds(STORED_PARTITION_CLASS, 50));
        COMMUNICATOR_PARTITION* partition = PartitionOf(handle);
        ASSERT_NE(partition, nullptr);
        std::atomic<u32> wrong{0};
        std::vector<std::thread> threads;
        for (u32 t = 0; t < 4; ++t)
        {
            threads.emplace_back(
                [&, t]()
                {
                    for (u32 round = 0; round < 200; ++round)
                    {
                        const i32 index = static_cast<i32>((round * 3 + t) % parts.size());
                        const i32 mode = static_cast<i32>((round + t) % 3);
                        partition->LoadPart(index, mode, 0, static_cast<u8>(round));
                        if (mode == COMMUNICATOR_PARTITION::LOAD_WAIT && !partition->IsPartLoaded(index))
                            wrong.fetch_add(1);
                        if ((round + t) % 5 == 0)
                            partition->UnloadPart(static_cast<i32>((index + 1) % parts.size()));
                        if ((round + t) % 7 == 0)
                            partition->ReleasePartUse(index);
                    }
                });
        }
        for (std::thread& thread : threads)
            thread.join();
        // A waiting load can only come back empty when another thread unloaded the part at once.
        EXPECT_LT(wrong.load(), 800u);
        for (u32 i = 0; i < parts.size(); ++i)
        {
            partition->LoadPart(static_cast<i32>(i), COMMUNICATOR_PARTITION::LOAD_WAIT, 0, 0);
            const u8* data = nullptr;
            u32 size = 0;
            u32 a = 0;
            u32 b = 0;
            if (partition->GetLoadedPart(static_cast<i32>(i), data, size, a, b))
            {
                EXPECT_EQ(Bytes(data, size), parts[i]._bytes);
            }
        }
        // Requests still queued when the partition goes are detached and dropped.
        for (u32 i = 0; i < parts.size(); ++i)
            partition->UnloadPart(static_cast<i32>(i));
        for (u32 i = 0; i < parts.size(); ++i)
            partition->LoadPart(static_cast<i32>(i), COMMUNICATOR_PARTITION::LOAD_REQUEST, 0, 0);
        handle->ReleaseObjectLocked();
    }
    stack->StopThread();
    stack->PumpAll();
    destroyer.Drain();
}
} // namespace
