// Object loading jobs through the running stack: plain, "KZIP" and "segs" records of every size
// class (single half, exactly one half, the two-half ring, several reads), record headers, and
// damaged records that must fail naming class and instance, never crash or hang.
#include "data/loading/object_loading_job.h"

#include "data/loading/loading_stack.h"
#include "data/loading/tests/loading_test_support.h"

#include "object_model/raw_file.h"
#include "object_model/tests/om_test_support.h"
#include "tools/stored_blocks.h"
#include "tools/stored_communicators.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace KMT;
using namespace KMT::TESTING;

namespace
{
enum BLOCK_FORM
{
    FORM_PLAIN,
    FORM_KZIP_STORED,
    FORM_KZIP,
    FORM_SEGS,
};

const char* FormName(BLOCK_FORM form)
{
    switch (form)
    {
    case FORM_PLAIN:
        return "plain";
    case FORM_KZIP_STORED:
        return "KZIP stored";
    case FORM_KZIP:
        return "KZIP";
    default:
        return "segs";
    }
}

std::vector<u8> Wrap(BLOCK_FORM form, const std::vector<u8>& record)
{
    switch (form)
    {
    case FORM_PLAIN:
        return record;
    case FORM_KZIP_STORED:
        return BuildKzipBlock(record, false);
    case FORM_KZIP:
        return BuildKzipBlock(record, true);
    default:
        return BuildSegsBlock(record);
    }
}

// Compressible text with stretches of noise, so that "segs" holds both segment kinds.
std::vector<u8> Payload(u32 size, u32 seed)
{
    std::vector<u8> bytes(size);
    u32 state = seed * 2654435761u + 1;
    for (u32 i = 0; i < size; ++i)
    {
        state = state * 1664525u + 1013904223u;
        bytes[i] = (i / 70000) % 3 == 1 ? static_cast<u8>(state >> 24) : static_cast<u8>('a' + (i % 23));
    }
    return bytes;
}

// A raw file record whose whole chunk stream is recordSize bytes.
std::vector<u8> PayloadForRecordSize(u32 recordSize, u32 seed)
{
    const u32 overhead = static_cast<u32>(BuildRawFileRecord("f.bin", {}).size());
    return Payload(recordSize - overhead, seed);
}

std::string RawBytes(const COM_HANDLE& handle)
{
    const RAW_FILE* file = static_cast<const RAW_FILE*>(handle->PeekObject());
    if (file == nullptr || file->GetData() == nullptr)
        return std::string();
    return std::string(reinterpret_cast<const char*>(file->GetData()), static_cast<size_t>(file->GetSize()));
}

class ObjectLoadingJobTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureTestClasses(); }
    TEMP_FOLDER _folder;
};

struct SIZE_CASE
{
    const char* _name;
    u32 _recordSize;
};

TEST_F(ObjectLoadingJobTest, EveryFormOfEverySizeLoadsItsBytes)
{
    DESTROYER_SCOPE destroyer(false);
    const std::vector<SIZE_CASE> sizes = {
        {"small", 300},
        {"exactly one half", 0x80000},
        {"one byte past a half", 0x80001},
        {"two and a half reads", 0x280000},
    };
    const std::vector<BLOCK_FORM> forms = {FORM_PLAIN, FORM_KZIP_STORED, FORM_KZIP, FORM_SEGS};
    ARCHIVE_WRITER writer;
    std::vector<std::vector<u8>> payloads;
    u32 id = 100;
    for (const SIZE_CASE& size : sizes)
    {
        for (BLOCK_FORM form : forms)
        {
            payloads.push_back(PayloadForRecordSize(size._recordSize, id));
            const std::vector<u8> record = BuildRawFileRecord("f.bin", payloads.back());
            ASSERT_EQ(record.size(), size._recordSize);
            writer.AddEntry(STORED_RAW_FILE_CLASS, id++, Wrap(form, record));
        }
    }
    ARCHIVE_SCOPE archive(writer, _folder.Path(), "Forms");
    LOADING::LOADING_STACK* stack = LOADING::LOADING_STACK::Get();
    const u32 failuresBefore = stack->GetFailureCount();
    id = 100;
    u32 index = 0;
    for (const SIZE_CASE& size : sizes)
    {
        for (BLOCK_FORM form : forms)
        {
            SCOPED_TRACE(std::string(size._name) + ", " + FormName(form));
            COM_HANDLE handle;
            ASSERT_TRUE(handle.SetFromIds(STORED_RAW_FILE_CLASS, id++));
            ASSERT_TRUE(LoadThroughStack(handle.Get()));
            EXPECT_FALSE(LoadFailed(handle.Get())) << stack->GetLastError().GetData();
            EXPECT_TRUE(handle->IsReady());
            const std::vector<u8>& expected = payloads[index++];
            const std::string bytes = RawBytes(handle);
            EXPECT_EQ(bytes.size(), expected.size());
            EXPECT_TRUE(bytes == std::string(expected.begin(), expected.end()));
        }
    }
    EXPECT_EQ(stack->GetFailureCount(), failuresBefore);
    EXPECT_TRUE(WaitUntilStackIdle());
    // Every ring and segment table went back.
    EXPECT_EQ(stack->_outputBytes.load(), 0);
    EXPECT_EQ(stack->_segmentBytes.load(), 0);
    EXPECT_TRUE(WaitUntilStackIdle());
    destroyer.Drain();
}

TEST_F(ObjectLoadingJobTest, RecordHeadersAreSteppedOverAndCheckedAgainstTheRecord)
{
    DESTROYER_SCOPE destroyer(false);
    // Partition classes carry the header; a length past the record fails the load.
    ARCHIVE_WRITER writer;
    std::vector<u8> record = BuildRecordHeader(40);
    const std::vector<u8> partition = BuildPartitionRecord(10, {});
    std::vector<u8> overrun = BuildRecordHeader(0);
    overrun[12] = 0xFF;
    overrun[13] = 0xFF;
    overrun.insert(overrun.end(), 64, 0);
    writer.AddEntry(STORED_PARTITION_CLASS, 31, overrun);
    writer.AddEntry(STORED_PARTITION_CLASS, 32, std::vector<u8>{1, 2, 3});
    ARCHIVE_SCOPE archive(writer, _folder.Path(), "Headers");
    LOADING::LOADING_STACK* stack = LOADING::LOADING_STACK::Get();
    struct HEADER_CASE
    {
        u32 _instance;
        const char* _message;
    };
    const std::vector<HEADER_CASE> cases = {
        {31, "record header skips"},
        {32, "does not fit"},
    };
    for (const HEADER_CASE& each : cases)
    {
        SCOPED_TRACE(each._message);
        COM_HANDLE handle;
        ASSERT_TRUE(handle.SetFromIds(STORED_PARTITION_CLASS, each._instance));
        ASSERT_TRUE(LoadThroughStack(handle.Get()));
        EXPECT_TRUE(LoadFailed(handle.Get()));
        const std::string error = stack->GetLastError().GetData();
        EXPECT_NE(error.find(each._message), std::string::npos) << error;
        EXPECT_NE(error.find("(4::" + std::to_string(each._instance) + ")"), std::string::npos) << error;
    }
    (void)record;
    (void)partition;
    EXPECT_TRUE(WaitUntilStackIdle());
    destroyer.Drain();
}

// Every form of one record, cut short and with single bits flipped: each load ends (ready or
// failed), and a failure names the class and the instance.
TEST_F(ObjectLoadingJobTest, TruncatedAndBitFlippedRecordsFailCleanly)
{
    DESTROYER_SCOPE destroyer(false);
    const std::vector<u8> record = BuildRawFileRecord("damaged.bin", Payload(3000, 7));
    const std::vector<BLOCK_FORM> forms = {FORM_PLAIN, FORM_KZIP_STORED, FORM_KZIP, FORM_SEGS};
    ARCHIVE_WRITER writer;
    struct DAMAGED
    {
        u32 _instance;
        BLOCK_FORM _form;
        bool _truncated;
    };
    std::vector<DAMAGED> damaged;
    u32 id = 1000;
    for (BLOCK_FORM form : forms)
    {
        const std::vector<u8> block = Wrap(form, record);
        for (u32 cut : {1u, 4u, 5u, 9u, 16u, 40u, static_cast<u32>(block.size() / 2),
                        static_cast<u32>(block.size() - 1)})
        {
            // "KZIP" stored cut right after its header is an empty object, which is sound.
            if (cut >= block.size() || (form == FORM_KZIP_STORED && cut == 5))
                continue;
            writer.AddEntry(STORED_RAW_FILE_CLASS, id, std::vector<u8>(block.begin(), block.begin() + cut));
            damaged.push_back({id++, form, true});
        }
        for (u32 position = 0; position < block.size(); position += 1 + position / 8)
        {
            std::vector<u8> flipped = block;
            flipped[position] ^= static_cast<u8>(1u << (position % 8));
            writer.AddEntry(STORED_RAW_FILE_CLASS, id, flipped);
            damaged.push_back({id++, form, false});
        }
    }
    ARCHIVE_SCOPE archive(writer, _folder.Path(), "Damaged");
    LOADING::LOADING_STACK* stack = LOADING::LOADING_STACK::Get();
    u32 failed = 0;
    for (const DAMAGED& each : damaged)
    {
        SCOPED_TRACE(std::string(FormName(each._form)) + (each._truncated ? " truncated " : " flipped ") +
                     std::to_string(each._instance));
        COM_HANDLE handle;
        ASSERT_TRUE(handle.SetFromIds(STORED_RAW_FILE_CLASS, each._instance));
        ASSERT_TRUE(LoadThroughStack(handle.Get(), 2, 10000)) << "the load never ended";
        if (each._truncated)
        {
            EXPECT_TRUE(LoadFailed(handle.Get()));
        }
        if (LoadFailed(handle.Get()))
        {
            ++failed;
            const std::string error = stack->GetLastError().GetData();
            EXPECT_NE(error.find("(65::" + std::to_string(each._instance) + ")"), std::string::npos) << error;
        }
    }
    EXPECT_GT(failed, damaged.size() / 4);
    EXPECT_TRUE(WaitUntilStackIdle());
    destroyer.Drain();
}

TEST_F(ObjectLoadingJobTest, RecordsOutsideTheirDataFileFailBeforeAnyRead)
{
    DESTROYER_SCOPE destroyer(false);
    ARCHIVE_WRITER writer;
    writer.AddRawEntry(STORED_RAW_FILE_CLASS, 41, 0x7FFFFF00u, 64, 0, 0);
    writer.AddRawEntry(STORED_RAW_FILE_CLASS, 42, 0, 0xFFFFFF00u, 0, 0);
    writer.AddRawEntry(STORED_RAW_FILE_CLASS, 43, 24, 16, 0, 7);
    ARCHIVE_SCOPE archive(writer, _folder.Path(), "Outside");
    LOADING::LOADING_STACK* stack = LOADING::LOADING_STACK::Get();
    const std::vector<std::pair<u32, const char*>> cases = {
        {41, "outside its data file"}, {42, "outside its data file"}, {43, "is not open"}};
    for (const auto& [instance, message] : cases)
    {
        COM_HANDLE handle;
        ASSERT_TRUE(handle.SetFromIds(STORED_RAW_FILE_CLASS, instance));
        ASSERT_TRUE(LoadThroughStack(handle.Get()));
        EXPECT_TRUE(LoadFailed(handle.Get()));
        const std::string error = stack->GetLastError().GetData();
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
    EXPECT_TRUE(WaitUntilStackIdle());
    destroyer.Drain();
}

// Eight threads load and release records at once on every queue, each its own share of them,
// round after round, while the destroyer's thread frees what they let go.
TEST_F(ObjectLoadingJobTest, EightThreadsLoadAndReleaseInstances)
{
    DESTROYER_SCOPE destroyer(true);
    ARCHIVE_WRITER writer;
    constexpr u32 THREADS = 8;
    constexpr u32 RECORDS = 32;
    std::vector<std::vector<u8>> payloads;
    for (u32 i = 0; i < RECORDS; ++i)
    {
        payloads.push_back(Payload(2000 + 900 * i, i));
        const std::vector<u8> record = BuildRawFileRecord("s.bin", payloads.back());
        writer.AddEntry(STORED_RAW_FILE_CLASS, 500 + i, Wrap(static_cast<BLOCK_FORM>(i % 4), record));
    }
    ARCHIVE_SCOPE archive(writer, _folder.Path(), "Stress");
    std::atomic<u32> wrong{0};
    std::atomic<u32> hung{0};
    std::vector<std::thread> threads;
    for (u32 t = 0; t < THREADS; ++t)
    {
        threads.emplace_back(
            [&, t]()
            {
                for (u32 round = 0; round < 6; ++round)
                {
                    for (u32 i = t; i < RECORDS; i += THREADS)
                    {
                        COM_HANDLE handle;
                        if (!handle.SetFromIds(STORED_RAW_FILE_CLASS, 500 + i))
                        {
                            wrong.fetch_add(1);
                            continue;
                        }
                        COM_INSTANCE* instance = handle.Get();
                        if (!instance->IsReady() && !LoadThroughStack(instance, (t + round) % 8))
                            hung.fetch_add(1);
                        else if (!instance->IsReady() ||
                                 RawBytes(handle) != std::string(payloads[i].begin(), payloads[i].end()))
                            wrong.fetch_add(1);
                    }
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(hung.load(), 0u);
    EXPECT_EQ(wrong.load(), 0u);
    EXPECT_TRUE(WaitUntilStackIdle());
    destroyer.Drain();
}
} // namespace
