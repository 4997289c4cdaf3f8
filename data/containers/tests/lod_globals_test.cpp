// LOD globals: lookups by class and bucket, the chunk written and read back in bucket order,
// stored counts checked, and the instance in use cleared with its object.
#include "data/containers/lod_globals.h"

#include "data/containers/data_container.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_instance.h"

#include "core/chunk_stream.h"
#include "kernel/io/memory_stream.h"
#include "testing/object_model_scope.h"
#include "tools/stored_data_containers.h"

#include <gtest/gtest.h>

#include <vector>

namespace KMT
{
namespace
{
constexpr i32 MESH = LOD_GLOBALS::CLASS_MESH_DATA;
constexpr i32 TEXTURE = LOD_GLOBALS::CLASS_ENGINE_TEXTURE_FILE;

class LodGlobalsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TESTING::EnsureObjectModel();
        BindDataContainerClasses();
        _record.Assign(GetInstantiableClassDescriptor(CLASS_LOD_GLOBALS)->NewInstance(nullptr, false));
        _globals = static_cast<LOD_GLOBALS*>(_record->GetObject());
        ASSERT_NE(_globals, nullptr);
    }

    static bool ReadPayload(LOD_GLOBALS* globals, const std::vector<u8>& chunk)
    {
        // The chunk's payload follows its 16-byte header.
        CHUNK_STREAM stream(chunk.data() + 16, static_cast<u32>(chunk.size() - 16));
        return LOD_GLOBALS::ReadChunk(stream, globals);
    }

    COM_HANDLE _record;
    LOD_GLOBALS* _globals = nullptr;
};

TEST_F(LodGlobalsTest, LookupsAnswerTheFirstEntryOfTheirClassAndBucket)
{
    _globals->AddEntry(MESH, 5, 1);
    _globals->AddEntry(MESH, 133, 2);
    _globals->AddEntry(MESH, 5, 9);
    _globals->AddEntry(TEXTURE, 5, 3);
    _globals->AddEntry(2133, 5, 4);
    struct CASE
    {
        i32 _classId;
        i32 _instanceId;
        u8 _level;
    };
    const CASE cases[] = {
        {MESH, 5, 1}, {MESH, 133, 2}, {TEXTURE, 5, 3}, {TEXTURE, 133, 255}, {2133, 5, 255}, {MESH, -5, 255},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(_globals->GetLevel(c._classId, c._instanceId), c._level)
            << c._classId << ":" << c._instanceId;
    EXPECT_EQ(_globals->CountEntries(), 4u);
}

TEST_F(LodGlobalsTest, TheChunkReadsBackInBucketOrder)
{
    ASSERT_TRUE(ReadPayload(_globals, BuildLodGlobalsChunk({{TEXTURE, 130, 7},
                                                            {MESH, 129, 1},
                                                            {MESH, 1, 2},
                                                            {TEXTURE, 2, 8},
                                                            {2133, 1, 5},
                                                            {MESH, 0xFFFFFFFFu, 4}})));
    EXPECT_EQ(_globals->CountEntries(), 5u);
    EXPECT_EQ(_globals->GetLevel(MESH, -1), 255);
    MEMORY_STREAM out(128u);
    LOD_GLOBALS::WriteChunk(out, _globals, nullptr);
    const u8* bytes = static_cast<const u8*>(out.GetBlock());
    const std::vector<u8> written(bytes, bytes + out.GetSize());
    // Table 0 buckets 1 (1 then 129) and 127 (the negative id), then table 1 buckets 2 (130, 2).
    const std::vector<u8> expected = BuildLodGlobalsChunk(
        {{MESH, 129, 1}, {MESH, 1, 2}, {MESH, 0xFFFFFFFFu, 4}, {TEXTURE, 130, 7}, {TEXTURE, 2, 8}});
    EXPECT_EQ(written, std::vector<u8>(expected.begin() + 16, expected.end()));

    const COM_HANDLE other(GetInstantiableClassDescriptor(CLASS_LOD_GLOBALS)->NewInstance(nullptr, false));
    LOD_GLOBALS* copy = static_cast<LOD_GLOBALS*>(other->GetObject());
    CHUNK_STREAM back(written.data(), static_cast<u32>(written.size()));
    ASSERT_TRUE(LOD_GLOBALS::ReadChunk(back, copy));
    for (i32 id : {1, 129, 130, 2})
    {
        EXPECT_EQ(copy->GetLevel(MESH, id), _globals->GetLevel(MESH, id)) << id;
        EXPECT_EQ(copy->GetLevel(TEXTURE, id), _globals->GetLevel(TEXTURE, id)) << id;
    }
}

TEST_F(LodGlobalsTest, CountsPastTheBytesAndTruncatedEntriesAreRefused)
{
    const std::vector<u8> whole = BuildLodGlobalsChunk({{MESH, 1, 2}, {TEXTURE, 3, 4}});
    for (size_t cut = 16; cut < whole.size(); ++cut)
    {
        CHUNK_STREAM stream(whole.data() + 16, static_cast<u32>(cut - 16));
        EXPECT_FALSE(LOD_GLOBALS::ReadChunk(stream, _globals)) << cut;
    }
    std::vector<u8> huge = whole;
    huge[16 + 3] = 0x40;
    EXPECT_FALSE(ReadPayload(_globals, huge));
    EXPECT_EQ(_globals->CountEntries(), 0u);
}

TEST_F(LodGlobalsTest, TheInstanceInUseIsClearedWhenItsObjectGoes)
{
    SetLodGlobalsInUse(_record);
    EXPECT_EQ(GetLodGlobalsInUse().Get(), _record.Get());
    _record->ReleaseObject();
    EXPECT_TRUE(GetLodGlobalsInUse().IsEmpty());
}

TEST_F(LodGlobalsTest, TheClassIsRegisteredWithItsChunk)
{
    COM_CLASS_DESCRIPTOR* descriptor = GetInstantiableClassDescriptor(CLASS_LOD_GLOBALS);
    EXPECT_EQ(descriptor->GetParent()->GetClassId(), CLASS_COMMUNICATOR);
    EXPECT_NE(descriptor->FindChunkReader(MakeChunkTag("LOD_GLOB"), 1), nullptr);
    EXPECT_TRUE(descriptor->HasChunkWriterFunction(LOD_GLOBALS::WriteChunk));
}
} // namespace
} // namespace KMT
