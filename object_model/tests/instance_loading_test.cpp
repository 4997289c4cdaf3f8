// Loading stored communicators from an archive through handles: the fixture archive's container
// and raw files, damaged records, queue moves, and concurrent loads with a loading thread.
#include "object_model/instance_loading.h"

#include "object_model/communicator_container.h"
#include "object_model/raw_file.h"
#include "object_model/tests/om_test_support.h"
#include "tools/sample_archive.h"
#include "tools/stored_communicators.h"

#include "object_model/com_script_hooks.h"


#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace KMT;
using namespace KMT::TESTING;

namespace
{
std::string RawText(const COM_HANDLE& handle)
{
    const RAW_FILE* file = static_cast<const RAW_FILE*>(handle.GetObject());
    if (file == nullptr || file->GetData() == nullptr)
        return std::string();
    return std::string(reinterpret_cast<const char*>(file->GetData()), static_cast<size_t>(file->GetSize()));
}

class InstanceLoadingTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureTestClasses(); }
    TEMP_FOLDER _folder;
};

TEST_F(InstanceLoadingTest, FixtureArchiveLoadsThroughHandlesAndEmptiesTheTables)
{
    DESTROYER_SCOPE destroyer(false);
    const u32 containersBefore = InstanceCount(STORED_CONTAINER_CLASS);
    const u32 filesBefore = InstanceCount(STORED_RAW_FILE_CLASS);
    {
        ARCHIVE_WRITER writer;
        AddStoredCommunicatorFixture(writer);
        ARCHIVE_SCOPE archive(writer, _folder.Path(), "Fixture");
        {
            COM_HANDLE container;
            ASSERT_TRUE(container.SetFromIds(STORED_CONTAINER_CLASS, FIXTURE_CONTAINER_INSTANCE));
            EXPECT_TRUE(container->IsStored());
            EXPECT_FALSE(container->IsReady());
            const COMMUNICATOR_CONTAINER* object =
                static_cast<const COMMUNICATOR_CONTAINER*>(container.GetObject());
            ASSERT_NE(object, nullptr);
            EXPECT_TRUE(container->IsReady());
            EXPECT_TRUE(container->HasAnyFlag(COM_INSTANCE::FLAG_CHUNKS_READ));
            ASSERT_EQ(object->GetContents().GetCount(), 2u);
            for (u32 i = 0; i < 2; ++i)
            {
                const COM_HANDLE& content = object->GetContents()[i]._handle;
                ASSERT_FALSE(content.IsEmpty());
                EXPECT_EQ(content->GetClassId(), static_cast<i32>(STORED_RAW_FILE_CLASS));
                EXPECT_EQ(content->GetInstanceId(), static_cast<i32>(FIXTURE_RAW_FILES[i]._instanceId));
                EXPECT_EQ(RawText(content), FIXTURE_RAW_FILES[i]._contents);
                const RAW_FILE* file = static_cast<const RAW_FILE*>(content.GetObject());
                EXPECT_STREQ(file->GetFileName().GetData(), FIXTURE_RAW_FILES[i]._name);
            }
            // The same pair looked up again is the same record.
            COM_HANDLE again;
            again.SetFromIds(STORED_RAW_FILE_CLASS, FIXTURE_RAW_FILES[1]._instanceId);
            EXPECT_EQ(again.Get(), object->GetContents()[1]._handle.Get());

            COM_HANDLE loose;
            ASSERT_TRUE(loose.SetFromIds(STORED_RAW_FILE_CLASS, FIXTURE_RAW_FILES[2]._instanceId));
            EXPECT_EQ(RawText(loose), FIXTURE_RAW_FILES[2]._contents);
            EXPECT_GT(InstanceCount(STORED_RAW_FILE_CLASS), filesBefore);
        }
        destroyer.Drain();
        EXPECT_FALSE(destroyer->HasQueuedRecords());
    }
    EXPECT_EQ(InstanceCount(STORED_CONTAINER_CLASS), containersBefore);
    EXPECT_EQ(InstanceCount(STORED_RAW_FILE_CLASS), filesBefore);
}

TEST_F(InstanceLoadingTest, SampleArchiveHoldsLoadableCommunicators)
{
    DESTROYER_SCOPE destroyer(false);
    ARCHIVE_WRITER writer;
    AddSampleArchiveContents(writer);
    AddStoredCommunicatorSample(writer);
    ARCHIVE_SCOPE archive(writer, _folder.Path(), SAMPLE_ARCHIVE_NAME);
    COM_HANDLE container;
    ASSERT_TRUE(container.SetFromIds(STORED_CONTAINER_CLASS, SAMPLE_CONTAINER_INSTANCE));
    const COMMUNICATOR_CONTAINER* object = static_cast<const COMMUNICATOR_CONTAINER*>(container.GetObject());
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->GetContents().GetCount(), 2u);
    EXPECT_EQ(RawText(object->GetContents()[0]._handle), "Stored raw file of the sample archive.");
    const RAW_FILE* bytes = static_cast<const RAW_FILE*>(object->GetContents()[1]._handle.GetObject());
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes->GetSize(), 16);
    EXPECT_EQ(bytes->GetData()[15], 15);
}

struct DAMAGE_CASE
{
    const char* _name;
    u32 _instanceId;
    const char* _message;
};

TEST_F(InstanceLoadingTest, DamagedRecordsFailWithClassAndInstanceInTheMessage)
{
    DESTROYER_SCOPE destroyer(false);
    ARCHIVE_WRITER writer;
    std::vector<u8> truncated = BuildRawFileRecord("cut.bin", std::vector<u8>(64, 7));
    truncated.resize(truncated.size() - 10);
    writer.AddEntry(STORED_RAW_FILE_CLASS, 11, truncated);
    writer.AddEntry(STORED_RAW_FILE_CLASS, 12, BuildStoredChunk("RAW_FILE", 9, {1, 2, 3, 4}));
    std::vector<u8> hugeSize = BuildRawFileRecord("big.bin", {1, 2, 3});
    hugeSize[16 + 4 + 7] = 0x7F; // the stored byte count, far past the data
    writer.AddEntry(STORED_RAW_FILE_CLASS, 13, hugeSize);
    writer.AddRawEntry(STORED_RAW_FILE_CLASS, 14, 0x7FFFFF00u, 64, 0, 0);
    writer.AddRawEntry(STORED_RAW_FILE_CLASS, 15, 24, 16, 0, 7);
    writer.AddEntry(STORED_RAW_FILE_CLASS, 16, std::vector<u8>{'R', 'A', 'W', '_'});
    // Stated sizes far past the data file: refused before any memory is asked for them.
    writer.AddRawEntry(STORED_RAW_FILE_CLASS, 17, 0, 0xFFFFFF00u, 0, 0);
    writer.AddRawEntry(STORED_RAW_FILE_CLASS, 18, 0, 0x10000000u, 0, 0);
    ARCHIVE_SCOPE archive(writer, _folder.Path(), "Damaged");
    const std::vector<DAMAGE_CASE> cases = {
        {"payload cut short", 11, "truncated or corrupt"},
        {"version without reader", 12, "has no reader"},
        {"size past the data", 13, "truncated or corrupt"},
        {"offset outside the data file", 14, "outside its data file"},
        {"data file that does not exist", 15, "is not open"},
        {"header cut short", 16, "header truncated"},
        {"size of 4 GiB", 17, "outside its data file"},
        {"size of 256 MiB", 18, "outside its data file"},
    };
    LOADING_STACK* stack = LOADING_STACK::Get();
    for (const DAMAGE_CASE& c : cases)
    {
        SCOPED_TRACE(c._name);
        const u32 failures = stack->GetFailureCount();
        COM_HANDLE handle;
        ASSERT_TRUE(handle.SetFromIds(STORED_RAW_FILE_CLASS, c._instanceId));
        // The object stays as constructed: no data.
        const RAW_FILE* file = static_cast<const RAW_FILE*>(handle.GetObject());
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->GetData(), nullptr);
        EXPECT_TRUE(handle->HasAnyFlag(COM_INSTANCE::FLAG_LOAD_CANCELLED));
        EXPECT_FALSE(handle->IsReady());
        EXPECT_FALSE(handle->HasAnyFlag(COM_INSTANCE::FLAG_LOAD_PENDING));
        EXPECT_TRUE(handle->AsStored()->HasLoadFailed());
        EXPECT_EQ(stack->GetFailureCount(), failures + 1);
        const STRING error = stack->GetLastError();
        STRING id;
        id.Format("RAW_FILE::(65::%u)", c._instanceId);
        EXPECT_NE(std::strstr(error.GetData(), id.GetData()), nullptr) << error.GetData();
        EXPECT_NE(std::strstr(error.GetData(), c._message), nullptr) << error.GetData();
    }
}

TEST_F(InstanceLoadingTest, RecordsWithoutDataAreReadyWithoutReading)
{
    DESTROYER_SCOPE destroyer(false);
    ARCHIVE_WRITER writer;
    writer.AddEntry(STORED_RAW_FILE_CLASS, 21, std::vector<u8>());
    ARCHIVE_SCOPE archive(writer, _folder.Path(), "Empty");
    COM_HANDLE handle;
    ASSERT_TRUE(handle.SetFromIds(STORED_RAW_FILE_CLASS, 21));
    EXPECT_NE(handle.GetObject(), nullptr);
    EXPECT_TRUE(handle->IsReady());
    EXPECT_FALSE(LOADING_STACK::Get()->HasQueuedJobs());
}

TEST_F(InstanceLoadingTest, WaitingOnAQueuedLoadMovesItToTheFront)
{
    DESTROYER_SCOPE destroyer(false);
    ARCHIVE_WRITER writer;
    AddStoredCommunicatorFixture(writer);
    ARCHIVE_SCOPE archive(writer, _folder.Path(), "Queued");
    COM_HANDLE first;
    COM_HANDLE second;
    ASSERT_TRUE(first.SetFromIds(STORED_RAW_FILE_CLASS, 1));
    ASSERT_TRUE(second.SetFromIds(STORED_RAW_FILE_CLASS, 2));
    LOADING_STACK* stack = LOADING_STACK::Get();
    // Queued on queue 2, nobody pumps: the objects exist, their data are not in.
    first.EnsureLoaded(2, 1.0f);
    second.EnsureLoaded(2, 1.0f);
    EXPECT_TRUE(stack->HasQueuedJobs());
    EXPECT_TRUE(second->HasAnyFlag(COM_INSTANCE::FLAG_LOAD_PENDING));
    EXPECT_FALSE(second->IsReady());
    // The wait on the second moves its job to the front of queue 0 and runs it first.
    EXPECT_EQ(RawText(second), FIXTURE_RAW_FILES[1]._contents);
    EXPECT_FALSE(first->IsReady());
    stack->PumpAll();
    EXPECT_TRUE(first->IsReady());
    EXPECT_EQ(RawText(first), FIXTURE_RAW_FILES[0]._contents);
}

TEST_F(InstanceLoadingTest, ConcurrentLoadsShareOneRecordWithALoadingThread)
{
    DESTROYER_SCOPE destroyer(true);
    ARCHIVE_WRITER writer;
    constexpr u32 COUNT = 64;
    for (u32 i = 1; i <= COUNT; ++i)
    {
        const std::string text = "record " + std::to_string(i);
        writer.AddEntry(STORED_RAW_FILE_CLASS, 1000 + i,
                        BuildRawFileRecord("r", std::vector<u8>(text.begin(), text.end())), i % 2);
    }
    ARCHIVE_SCOPE archive(writer, _folder.Path(), "Concurrent");
    LOADING_STACK* stack = LOADING_STACK::Get();
    ASSERT_TRUE(stack->StartThread());
    std::atomic<u32> mismatches{0};
    std::vector<std::thread> threads;
    for (u32 t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&]
            {
                for (u32 round = 0; round < 3; ++round)
                {
                    for (u32 i = 1; i <= COUNT; ++i)
                    {
                        COM_HANDLE handle;
                        handle.SetFromIds(STORED_RAW_FILE_CLASS, static_cast<i32>(1000 + i));
                        if (RawText(handle) != "record " + std::to_string(i))
                            mismatches.fetch_add(1);
                    }
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    stack->StopThread();
    EXPECT_EQ(mismatches.load(), 0u);
    destroyer.Drain();
    EXPECT_FALSE(destroyer->HasQueuedRecords());
}
// Loads of containers whose contents lead back to themselves end, and the queue empties.
TEST_F(InstanceLoadingTest, ContainersThatLeadBackToThemselvesLoadOnce)
{
    DESTROYER_SCOPE destroyer(false);
    ARCHIVE_WRITER writer;
    AddStoredCommunicatorFixture(writer);
    AddLoopingContainerFixture(writer);
    ARCHIVE_SCOPE archive(writer, _folder.Path(), "Looping");
    LOADING_STACK* stack = LOADING_STACK::Get();
    constexpr u32 STEP_LIMIT = 64;
    struct LOOP_CASE
    {
        const char* _name;
        u32 _instanceId;
        u32 _contentId;
    };
    const LOOP_CASE cases[] = {
        {"names itself", FIXTURE_SELF_CONTAINER_INSTANCE, FIXTURE_RAW_FILES[0]._instanceId},
        {"names one that names it", FIXTURE_CYCLE_CONTAINER_INSTANCES[0],
         FIXTURE_CYCLE_CONTAINER_INSTANCES[1]},
    };
    for (const LOOP_CASE& c : cases)
    {
        SCOPED_TRACE(c._name);
        COM_HANDLE container;
        ASSERT_TRUE(container.SetFromIds(STORED_CONTAINER_CLASS, static_cast<i32>(c._instanceId)));
        const auto* object = static_cast<const COMMUNICATOR_CONTAINER*>(container.GetObject());
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(container->IsReady());
        u32 steps = 0;
        while (steps < STEP_LIMIT && stack->PumpOnce())
            ++steps;
        ASSERT_FALSE(stack->HasQueuedJobs());
        for (const COMMUNICATOR_CONTAINER::CONTENT_ENTRY& entry : object->GetContents())
            EXPECT_NE(entry._handle.Get(), container.Get());
        const auto& contents = object->GetContents();
        ASSERT_FALSE(contents.IsEmpty());
        EXPECT_EQ(contents[contents.GetCount() - 1]._handle->GetInstanceId(), static_cast<i32>(c._contentId));
        // A later synchronous load is not held up behind them.
        COM_HANDLE loose;
        ASSERT_TRUE(loose.SetFromIds(STORED_RAW_FILE_CLASS, FIXTURE_RAW_FILES[2]._instanceId));
        EXPECT_EQ(RawText(loose), FIXTURE_RAW_FILES[2]._contents);
    }
    // The pair holds each other; released by hand, as stored references are.
    for (u32 id : FIXTURE_CYCLE_CONTAINER_INSTANCES)
    {
        COM_HANDLE handle;
        handle.SetFromIds(STORED_CONTAINER_CLASS, static_cast<i32>(id));
        if (COMMUNICATOR_CONTAINER* object = static_cast<COMMUNICATOR_CONTAINER*>(handle->PeekObject()))
            object->ReleaseContents();
    }
    destroyer.Drain();
}

// A wait whose load needs the main thread's render queue flushes it on every turn.
TEST_F(InstanceLoadingTest, WaitingFlushesTheRenderQueue)
{
    DESTROYER_SCOPE destroyer(false);
    ARCHIVE_WRITER writer;
    AddStoredCommunicatorFixture(writer);
    ARCHIVE_SCOPE archive(writer, _folder.Path(), "Flush");
    LOADING_STACK* stack = LOADING_STACK::Get();
    static std::atomic<u32> s_flushes{0};
    COM_RENDER_HOOKS hooks;
    // The load can only go on once the render queue was flushed: the flush runs it.
    hooks._flushWhileWaiting = []
    {
        s_flushes.fetch_add(1);
        LOADING_STACK::Get()->PumpOnce();
    };
    SetComRenderHooks(hooks);
    stack->_pumpSwitch = 0;
    COM_HANDLE file;
    ASSERT_TRUE(file.SetFromIds(STORED_RAW_FILE_CLASS, FIXTURE_RAW_FILES[0]._instanceId));
    const std::string text = RawText(file);
    stack->_pumpSwitch = 1;
    SetComRenderHooks(COM_RENDER_HOOKS());
    EXPECT_EQ(text, FIXTURE_RAW_FILES[0]._contents);
    EXPECT_GE(s_flushes.load(), 1u);
}

// A data-container member is loaded with its data container: its user waits for that load.
TEST_F(InstanceLoadingTest, ContainerMembersWaitForTheirDataContainer)
{
    DESTROYER_SCOPE destroyer(false);
    ARCHIVE_WRITER writer;
    AddStoredCommunicatorFixture(writer);
    ARCHIVE_SCOPE archive(writer, _folder.Path(), "Member");
    COM_HANDLE member;
    ASSERT_TRUE(member.SetFromIds(STORED_RAW_FILE_CLASS, FIXTURE_RAW_FILES[0]._instanceId));
    member->SetFlags(COM_INSTANCE::FLAG_CONTAINER_MEMBER);
    member->ClearFlags(COM_INSTANCE::FLAG_LOADED);
    member->GetObject();
    std::atomic<bool> done{false};
    std::thread loader(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            done.store(true);
            member->SetFlags(COM_INSTANCE::FLAG_LOADED | COM_INSTANCE::FLAG_READY);
        });
    member->GetLoadedObject();
    EXPECT_TRUE(done.load());
    EXPECT_FALSE(LOADING_STACK::Get()->HasQueuedJobs());
    loader.join();
    member->ClearFlags(COM_INSTANCE::FLAG_CONTAINER_MEMBER);
}
} // namespace
