// SOUND_DATA: its "HEADER" 5 chunk is read and dropped, truncated and corrupt headers fail the
// load with a message, and saving writes no header.
#include "script/kernel_classes/sound_data.h"

#include "script/kernel_classes/tests/clock_and_data_rows.h"

#include "object_model/com_instance.h"
#include "object_model/instance_loading.h"
#include "kernel/io/memory_stream.h"
#include "tools/stored_communicators.h"

#include "core/chunk_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace KMT
{
namespace
{
std::vector<u8> HeaderPayload()
{
    std::vector<u8> payload;
    for (u32 word : {44100u, 2u, 16u, 0xFFFFFFFFu, 7u, 1234567u})
        PutLittle32(payload, word);
    payload.push_back(9);
    return payload;
}

class SoundDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TESTING::EnsureClockAndDataClasses();
        _destroyer = std::make_unique<TESTING::DESTROYER_SCOPE>(false);
        _handle.Assign(GetInstantiableClassDescriptor(SOUND_DATA::CLASS_ID)->NewLoadedInstance());
        _data = ComCast<SOUND_DATA>(_handle.GetObject());
        ASSERT_NE(_data, nullptr);
    }
    void TearDown() override
    {
        _handle.Release();
        _destroyer.reset();
    }

    COM_HANDLE _handle;
    SOUND_DATA* _data = nullptr;
    std::unique_ptr<TESTING::DESTROYER_SCOPE> _destroyer;
};

TEST_F(SoundDataTest, TheObjectIsAStreamableOfItsClass)
{
    EXPECT_EQ(_data->GetClass()->GetClassId(), SOUND_DATA::CLASS_ID);
    EXPECT_NE(ComCast<STREAMABLE>(_data), nullptr);
    EXPECT_EQ(_handle->GetClassDescriptor()->GetInstanceSize(), STREAMABLE::INSTANCE_SIZE);
}

TEST_F(SoundDataTest, HeaderChunksLoadOnlyWhenWhole)
{
    const std::vector<u8> whole = BuildStoredChunk("HEADER", 5, HeaderPayload());
    std::vector<u8> cut = HeaderPayload();
    cut.pop_back();
    std::vector<u8> longer = HeaderPayload();
    longer.insert(longer.end(), {1, 2, 3});
    std::vector<u8> twice = whole;
    twice.insert(twice.end(), whole.begin(), whole.end());
    const struct
    {
        const char* _name;
        std::vector<u8> _bytes;
        bool _ok;
        const char* _message;
    } cases[] = {
        {"one header", whole, true, ""},
        {"two headers", twice, true, ""},
        {"a payload one byte short", BuildStoredChunk("HEADER", 5, cut), false, "truncated or corrupt"},
        {"no payload", BuildStoredChunk("HEADER", 5, {}), false, "truncated or corrupt"},
        {"bytes past the header", BuildStoredChunk("HEADER", 5, longer), false, "header truncated"},
        {"another version", BuildStoredChunk("HEADER", 4, HeaderPayload()), false, "has no reader"},
        {"a cut chunk header", std::vector<u8>(whole.begin(), whole.begin() + 12), false, "header truncated"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c._name);
        LOADING_JOB* job = LOADING_JOB::Create();
        CHUNK_STREAM stream(c._bytes.data(), static_cast<u32>(c._bytes.size()));
        EXPECT_EQ(_handle->ReadChunkBlocks(stream, job), c._ok);
        EXPECT_EQ(job->_failed != 0, !c._ok);
        if (!c._ok)
        {
            EXPECT_NE(std::strstr(job->GetError().GetData(), c._message), nullptr)
                << job->GetError().GetData();
            EXPECT_NE(std::strstr(job->GetError().GetData(), "SOUND_DATA"), nullptr)
                << job->GetError().GetData();
        }
        LOADING_JOB::Destroy(job);
        // Nothing of the header is kept.
        EXPECT_EQ(_data->GetDuration(), 0.0f);
    }
}

TEST_F(SoundDataTest, TheReaderStopsBeforeAnyReadThatDoesNotFit)
{
    const std::vector<u8> payload = HeaderPayload();
    for (u32 size = 0; size <= payload.size(); ++size)
    {
        CHUNK_STREAM stream(payload.data(), size);
        EXPECT_EQ(_data->ReadHeader(stream), size == payload.size()) << size;
        EXPECT_EQ(stream.GetPosition(), size == payload.size() ? size : 0u) << size;
    }
}

TEST_F(SoundDataTest, SavingWritesNoHeaderAndReadsBack)
{
    MEMORY_STREAM out;
    _handle->WriteChunksToMemory(out);
    const std::vector<u8> bytes(out.GetBlock(), out.GetBlock() + out.GetSize());
    const char tag[] = "HEADER__";
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), tag, tag + 8), bytes.end());
    COM_HANDLE copy(GetInstantiableClassDescriptor(SOUND_DATA::CLASS_ID)->NewLoadedInstance());
    ASSERT_NE(copy.GetObject(), nullptr);
    EXPECT_TRUE(copy->ReadChunksFromBuffer(bytes.data(), static_cast<u32>(bytes.size())));
}
} // namespace
} // namespace KMT
