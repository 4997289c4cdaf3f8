// Streamables: prefetch ranges and release rules as tables, users of part objects, children's
// slices, and the "STREAMAB" chunk (round trip, damaged forms).
#include "object_model/streamable.h"

#include "object_model/class_declaration.h"
#include "object_model/tests/om_test_support.h"
#include "tools/stored_communicators.h"

#include "core/chunk_stream.h"
#include "kernel/io/memory_stream.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace KMT;
using namespace KMT::TESTING;

namespace
{
constexpr i32 TEST_STREAMABLE_CLASS = 66911;

struct TEST_PART : STREAMABLE_PART_OBJECT
{
    TEST_PART(i32 index, u32 size, u8 first) : STREAMABLE_PART_OBJECT(index), _size(size), _first(first) {}
    u32 _size;
    u8 _first;
};

struct TEST_STREAMABLE : STREAMABLE
{
    static constexpr i32 CLASS_ID = TEST_STREAMABLE_CLASS;
    using STREAMABLE::STREAMABLE;
    STREAMABLE_PART_OBJECT* CreatePartObject(i32 index, u32, u32, const u8* data, u32 size, u8) override
    {
        TEST_PART* part = new TEST_PART(index, size, size != 0 ? data[size - 1] : 0);
        part->SetCounter(STREAMABLE_PART_OBJECT::USER_TAG);
        return part;
    }
};

void DeclareTestStreamable(COM_CLASS_DESCRIPTOR* d)
{
    DeclareObjectNatives<TEST_STREAMABLE>(d);
}

void EnsureTestStreamable()
{
    EnsureObjectModel();
    if (GetInstantiableClassDescriptor(TEST_STREAMABLE_CLASS) != nullptr)
        return;
    MODULE_ABC* registry = MODULE_ABC::Get();
    COM_CLASS_DESCRIPTOR* d = COM_CLASS_DESCRIPTOR::ConstructDerived(
        "OM_TEST_STREAMABLE", TEST_STREAMABLE_CLASS, nullptr, sizeof(TEST_STREAMABLE), DeclareTestStreamable,
        nullptr, registry->GetClassDescriptor(CLASS_STREAMABLE), 2, 64);
    registry->RegisterClass(d);
    d->InheritFromParent();
}

// Three segments of a 10-second stream cut every 4 seconds; with children, each segment opens with
// their offsets and ends with their slices (the last byte of a slice is the child's number + 1).
std::vector<STORED_PART> Segments(u32 children)
{
    std::vector<STORED_PART> parts;
    for (u32 i = 0; i < 3; ++i)
    {
        std::vector<u8> bytes;
        const u32 own = 40;
        const u32 slice = 20;
        for (u32 c = 0; c < children; ++c)
        {
            const std::vector<u8> word = LittleWords({4 * children + own + c * slice});
            bytes.insert(bytes.end(), word.begin(), word.end());
        }
        bytes.insert(bytes.end(), own, static_cast<u8>(0xA0 + i));
        for (u32 c = 0; c < children; ++c)
            bytes.insert(bytes.end(), slice, static_cast<u8>(c + 1));
        parts.push_back({i * 4, (i + 1) * 4, bytes});
    }
    return parts;
}

void AddStoredStreamable(ARCHIVE_WRITER& writer, u32 instanceId, u32 children)
{
    const std::vector<STORED_PART> parts = Segments(children);
    writer.AddEntry(TEST_STREAMABLE_CLASS, instanceId,
                    BuildPartitionRecord(instanceId, parts,
                                         BuildStreamableChunk(10.0f, 4.0f, TEST_STREAMABLE_CLASS, children)));
    writer.AddEntry(STORED_OFFSET_PARTITION_CLASS, instanceId, BuildOffsetPartitionRecord(parts));
}

class StreamableTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureTestStreamable(); }
    void TearDown() override
    {
        COM_SERVICE::Get()->SetSwitch(COM_SERVICE::SWITCH_PREFETCH_OFF, 0);
        LOADING_STACK::Get()->PumpAll();
    }
    TEMP_FOLDER _folder;
};

struct PREFETCH_CASE
{
    const char* _name;
    float _time;
    bool _near;
    i32 _kept;
    bool _off;
    std::set<i32> _requested;
};

TEST_F(StreamableTest, PrefetchRanges)
{
    const PREFETCH_CASE cases[] = {
        {"4.7: one before, two kept ahead, a late half", 4.7f, false, 2, false, {0, 1, 2}},
        {"0.2: none before the first", 0.2f, false, 2, false, {0, 1}},
        {"8.2: past the last part", 8.2f, false, 2, false, {1, 2}},
        {"0.7 with one kept: a late half adds one", 0.7f, false, 1, false, {0, 1}},
        {"near 4.7", 4.7f, true, 2, false, {0, 1, 2}},
        {"near 4.2", 4.2f, true, 2, false, {0, 1}},
        {"prefetch switched off", 4.7f, false, 2, true, {}},
    };
    DESTROYER_SCOPE destroyer(false);
    ARCHIVE_WRITER writer;
    const u32 count = sizeof(cases) / sizeof(cases[0]);
    for (u32 i = 0; i < count; ++i)
        AddStoredStreamable(writer, 100 + i, 0);
    ARCHIVE_SCOPE archive(writer, _folder.Path(), "Prefetch");
    for (u32 i = 0; i < count; ++i)
    {
        const PREFETCH_CASE& c = cases[i];
        COM_SERVICE::Get()->SetSwitch(COM_SERVICE::SWITCH_PREFETCH_OFF, c._off ? 1 : 0);
        COM_HANDLE handle;
        ASSERT_TRUE(handle.SetFromIds(TEST_STREAMABLE_CLASS, static_cast<i32>(100 + i)));
        STREAMABLE* streamable = ComCast<STREAMABLE>(handle.GetObject());
        ASSERT_NE(streamable, nullptr) << c._name;
        EXPECT_EQ(streamable->GetStreamPartCount(), 3u);
        EXPECT_FLOAT_EQ(streamable->GetDuration(), 10.0f);
        streamable->SetKeptParts(c._kept);
        if (c._near)
            streamable->PrefetchNear(c._time);
        else
            streamable->Prefetch(c._time, COMMUNICATOR_PARTITION::LOAD_REQUEST, 0);
        LOADING_STACK::Get()->PumpAll();
        std::set<i32> requested;
        for (i32 part = 0; part < 3; ++part)
        {
            if (streamable->IsPartLoaded(part))
                requested.insert(part);
            // Prefetches keep their parts; near prefetches do not.
            EXPECT_EQ(streamable->IsWantedPart(part), !c._near && requested.count(part) != 0) << c._name;
        }
        EXPECT_EQ(requested, c._requested) << c._name;
        EXPECT_EQ(streamable->GetPartObjectCount(), c._requested.size()) << c._name;
        streamable->ReleaseAllParts();
    }
    destroyer.Drain();
}

struct RELEASE_STEP
{
    const char* _name;
    enum : u8
    {
        GET,
        RELEASE,
        FORCE,
        PREFETCH,
    } _action;
    i32 _part;
    bool _loadedAfter;
    u32 _counterAfter; // 0: not checked
};

TEST_F(StreamableTest, ReleaseRules)
{
    const RELEASE_STEP steps[] = {
        {"first user of part 2", RELEASE_STEP::GET, 2, true, 0xABCD0001u},
        {"second user", RELEASE_STEP::GET, 2, true, 0xABCD0002u},
        {"a release keeps it for the other user", RELEASE_STEP::RELEASE, 2, true, 0xABCD0001u},
        {"the last release unloads it", RELEASE_STEP::RELEASE, 2, false, 0},
        {"part 0 in use", RELEASE_STEP::GET, 0, true, 0xABCD0001u},
        {"parts below the kept count stay", RELEASE_STEP::RELEASE, 0, true, 0xABCD0001u},
        {"a forced release takes them", RELEASE_STEP::FORCE, 0, false, 0},
        {"a prefetch keeps part 2", RELEASE_STEP::PREFETCH, 2, true, 0},
        {"a wanted part stays", RELEASE_STEP::RELEASE, 2, true, 0},
        {"until forced", RELEASE_STEP::FORCE, 2, false, 0},
        {"no longer wanted", RELEASE_STEP::GET, 2, true, 0xABCD0001u},
        {"released normally", RELEASE_STEP::RELEASE, 2, false, 0},
    };
    DESTROYER_SCOPE destroyer(false);
    ARCHIVE_WRITER writer;
    AddStoredStreamable(writer, 200, 0);
    ARCHIVE_SCOPE archive(writer, _folder.Path(), "Release");
    {
        COM_HANDLE handle;
        ASSERT_TRUE(handle.SetFromIds(TEST_STREAMABLE_CLASS, 200));
        STREAMABLE* streamable = ComCast<STREAMABLE>(handle.GetObject());
        ASSERT_NE(streamable, nullptr);
        for (const RELEASE_STEP& step : steps)
        {
            bool requested = false;
            switch (step._action)
            {
            case RELEASE_STEP::GET:
                EXPECT_NE(streamable->GetPart(step._part, requested), nullptr) << step._name;
                EXPECT_TRUE(requested) << step._name;
                break;
            case RELEASE_STEP::RELEASE:
                streamable->ReleasePart(step._part, false);
                break;
            case RELEASE_STEP::FORCE:
                streamable->ReleasePart(step._part, true);
                break;
            case RELEASE_STEP::PREFETCH:
                streamable->Prefetch(5.0f, COMMUNICATOR_PARTITION::LOAD_WAIT, 1);
                break;
            }
            STREAMABLE_PART_OBJECT* part = streamable->FindPartObject(step._part);
            EXPECT_EQ(part != nullptr, step._loadedAfter) << step._name;
            EXPECT_EQ(streamable->IsPartLoaded(step._part), step._loadedAfter) << step._name;
            if (part != nullptr && step._counterAfter != 0)
            {
                EXPECT_EQ(part->GetCounter(), step._counterAfter) << step._name;
            }
        }
        // Past the part count: nothing, and the partition's synchronous waits end from then on.
        bool requested = true;
        EXPECT_EQ(streamable->GetPart(3, requested), nullptr);
        EXPECT_FALSE(requested);
        EXPECT_TRUE(streamable->AreWaitsAborted());
        // A part object that lost its tag is not released by counting.
        streamable->SetAbortWaits(false);
        STREAMABLE_PART_OBJECT* part = streamable->GetPart(2, requested);
        ASSERT_NE(part, nullptr);
        part->SetCounter(7);
        streamable->ReleasePart(2, false);
        EXPECT_NE(streamable->FindPartObject(2), nullptr);
        streamable->ReleasePart(2, true);
        EXPECT_EQ(streamable->FindPartObject(2), nullptr);
        // Relative requests skip the kept parts: (step + 2) modulo 3.
        EXPECT_EQ(streamable->RequestRelative(1), -1);
        EXPECT_EQ(streamable->RequestRelative(3), 2);
        LOADING_STACK::Get()->PumpAll();
        EXPECT_TRUE(streamable->IsPartLoaded(2));
    }
    destroyer.Drain();
}

TEST_F(StreamableTest, ChildrenGetTheirSlicesThroughTheFirstChild)
{
    DESTROYER_SCOPE destroyer(false);
    ARCHIVE_WRITER writer;
    AddStoredStreamable(writer, 300, 2);
    ARCHIVE_SCOPE archive(writer, _folder.Path(), "Children");
    {
        COM_HANDLE handle;
        ASSERT_TRUE(handle.SetFromIds(TEST_STREAMABLE_CLASS, 300));
        STREAMABLE* root = ComCast<STREAMABLE>(handle.GetObject());
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->GetChildren().GetCount(), 2u);
        STREAMABLE* first = ComCast<STREAMABLE>(root->GetChildren()[0].GetObject());
        STREAMABLE* second = ComCast<STREAMABLE>(root->GetChildren()[1].GetObject());
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(first->IsFirstChild());
        EXPECT_FALSE(second->IsFirstChild());
        EXPECT_EQ(first->GetStreamedObject(), root);
        EXPECT_FLOAT_EQ(second->GetSegmentLength(), 4.0f);
        EXPECT_EQ(second->GetStreamPartCount(), 3u);

        // A child that is not the first asks for nothing.
        bool requested = true;
        EXPECT_EQ(second->GetPart(1, requested), nullptr);
        EXPECT_FALSE(requested);
        EXPECT_EQ(root->GetPartEntryCount(), 0u);

        // The first child asks its owner; every child gets its slice.
        const TEST_PART* part = static_cast<const TEST_PART*>(first->GetPart(1, requested));
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->_size, 20u);
        EXPECT_EQ(part->_first, 1);
        const TEST_PART* other = static_cast<const TEST_PART*>(second->FindPartObject(1));
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->_first, 2);
        const TEST_PART* own = static_cast<const TEST_PART*>(root->FindPartObject(1));
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->_size, 8u + 40u + 40u);
        // Releasing through the first child takes the siblings' part objects too.
        first->ReleasePart(1, true);
        EXPECT_EQ(first->FindPartObject(1), nullptr);
        EXPECT_EQ(second->FindPartObject(1), nullptr);
    }
    destroyer.Drain();
}

std::vector<u8> Payload(std::initializer_list<u32> words)
{
    return LittleWords(words);
}

TEST_F(StreamableTest, ChunkRoundTripAndDamagedForms)
{
    DESTROYER_SCOPE destroyer(false);
    {
        // Run-time instances live in memory: their chunk carries the offsets reference.
        COM_HANDLE source(GetInstantiableClassDescriptor(TEST_STREAMABLE_CLASS)->NewInstance(nullptr, true));
        STREAMABLE* root = ComCast<STREAMABLE>(source.GetObject());
        ASSERT_NE(root, nullptr);
        root->SetTiming(12.0f, 3.0f);
        ASSERT_NE(root->AddChild(TEST_STREAMABLE_CLASS), nullptr);
        ASSERT_NE(root->AddChild(TEST_STREAMABLE_CLASS), nullptr);
        MEMORY_STREAM stream(64u);
        STREAMABLE::WriteStreamableV1(stream, root, nullptr);
        EXPECT_EQ(stream.GetSize(), 12u + 8u + 2u * (4u + 12u + 8u));

        COM_HANDLE copyHandle(
            GetInstantiableClassDescriptor(TEST_STREAMABLE_CLASS)->NewInstance(nullptr, true));
        STREAMABLE* copy = ComCast<STREAMABLE>(copyHandle.GetObject());
        CHUNK_STREAM in(stream.GetBlock(), stream.GetSize());
        ASSERT_TRUE(STREAMABLE::ReadStreamableV1(in, copy));
        EXPECT_EQ(in.GetRemaining(), 0u);
        EXPECT_FLOAT_EQ(copy->GetDuration(), 12.0f);
        ASSERT_EQ(copy->GetChildren().GetCount(), 2u);
        EXPECT_TRUE(ComCast<STREAMABLE>(copy->GetChildren()[0].GetObject())->IsFirstChild());

        // Damaged forms, read into a run-time instance.
        std::vector<u8> deep;
        const u32 levels = STREAMABLE::MAX_CHILD_DEPTH + 2;
        for (u32 level = 0; level < levels; ++level)
        {
            const u32 children = level + 1 == levels ? 0 : 1;
            const std::vector<u8> words = level == 0 ? Payload({0, 0, children, 0, 0})
                                                     : Payload({TEST_STREAMABLE_CLASS, 0, 0, children, 0, 0});
            deep.insert(deep.end(), words.begin(), words.end());
        }
        const struct
        {
            const char* _name;
            std::vector<u8> _payload;
        } damaged[] = {
            {"truncated header", Payload({0, 0})},
            {"no offsets reference", Payload({0, 0, 0})},
            {"child count past the bytes", Payload({0, 0, 0x10000000u, 0, 0})},
            {"a child class that is no streamable", Payload({0, 0, 1, 0, 0, 65, 0, 0, 0, 0, 0})},
            {"a child cut short", Payload({0, 0, 1, 0, 0, TEST_STREAMABLE_CLASS, 0, 0, 0, 0})},
            {"children nested too deep", deep},
        };
        for (const auto& c : damaged)
        {
            COM_HANDLE target(
                GetInstantiableClassDescriptor(TEST_STREAMABLE_CLASS)->NewInstance(nullptr, true));
            CHUNK_STREAM damagedStream(c._payload.data(), static_cast<u32>(c._payload.size()));
            EXPECT_FALSE(STREAMABLE::ReadStreamableV1(damagedStream, target.GetObject())) << c._name;
        }
    }
    destroyer.Drain();
}

TEST_F(StreamableTest, RecordWriterRefusesChunksPastTheFirstPart)
{
    DESTROYER_SCOPE destroyer(false);
    {
        COM_HANDLE source(GetInstantiableClassDescriptor(TEST_STREAMABLE_CLASS)->NewInstance(nullptr, true));
        STREAMABLE* root = ComCast<STREAMABLE>(source.GetObject());
        ASSERT_NE(root, nullptr);
        MEMORY_STREAM fits(64u);
        STRING error;
        EXPECT_TRUE(root->WriteRecord(fits, &error));
        EXPECT_EQ(fits.GetSize(), 2048u);
        // Each child adds 24 bytes to "STREAMAB": 90 of them pass byte 2048.
        for (u32 i = 0; i < 90; ++i)
            root->AddChild(TEST_STREAMABLE_CLASS);
        MEMORY_STREAM tooLong(64u);
        EXPECT_FALSE(root->WriteRecord(tooLong, &error));
        EXPECT_EQ(tooLong.GetSize(), 0u);
        EXPECT_NE(std::string(error.GetData()).find("past the first part"), std::string::npos);
    }
    destroyer.Drain();
}
void WriteOwnData(STREAMABLE* streamable, u32 segment, float, float, MEMORY_STREAM& out, void* context)
{
    // The root writes 10 bytes of the segment's number, each child 5 bytes of 0xC0 + segment.
    const bool root = streamable == static_cast<STREAMABLE*>(context);
    for (u32 i = 0; i < (root ? 10u : 5u); ++i)
        out.WriteU8(static_cast<u8>(root ? segment : 0xC0 + segment));
}

TEST_F(StreamableTest, BuilderWritesSegmentsTheReaderSlices)
{
    DESTROYER_SCOPE destroyer(false);
    {
        COM_HANDLE source(GetInstantiableClassDescriptor(TEST_STREAMABLE_CLASS)->NewInstance(nullptr, true));
        COM_HANDLE offsetsHandle(
            GetInstantiableClassDescriptor(CLASS_OFFSET_PARTITION)->NewInstance(nullptr, true));
        STREAMABLE* root = ComCast<STREAMABLE>(source.GetObject());
        ASSERT_NE(root, nullptr);
        root->SetTiming(10.0f, 4.0f);
        STREAMABLE* first = root->AddChild(TEST_STREAMABLE_CLASS);
        STREAMABLE* second = root->AddChild(TEST_STREAMABLE_CLASS);
        ASSERT_NE(second, nullptr);
        STREAMABLE_BUILDER* builder = new STREAMABLE_BUILDER(root, offsetsHandle, 0);
        ASSERT_TRUE(builder->Build(WriteOwnData, root));
        const ARRAY<PARTITION_BUILDER::PART>& parts = builder->GetParts();
        ASSERT_EQ(parts.GetCount(), 3u);
        EXPECT_FLOAT_EQ(parts[2]._start, 8.0f);
        EXPECT_FLOAT_EQ(parts[2]._end, 10.0f);
        const OFFSET_PARTITION* offsets = ComCast<OFFSET_PARTITION>(offsetsHandle.GetObject());
        ASSERT_EQ(offsets->GetPartCount(), 3u);
        EXPECT_EQ(offsets->GetPartSize(0), 16u + 8u + 10u + 5u + 5u);
        // What the builder wrote, handed back as loaded segments, gives each child its slice.
        for (u32 i = 0; i < 3; ++i)
        {
            MEMORY_STREAM* data = parts[i]._stream;
            root->OnPartLoaded(static_cast<i32>(i), 0, 0, data->GetBlock(), data->GetSize(), 0);
            const TEST_PART* own = static_cast<const TEST_PART*>(root->FindPartObject(static_cast<i32>(i)));
            const TEST_PART* a = static_cast<const TEST_PART*>(first->FindPartObject(static_cast<i32>(i)));
            const TEST_PART* b = static_cast<const TEST_PART*>(second->FindPartObject(static_cast<i32>(i)));
            ASSERT_TRUE(own != nullptr && a != nullptr && b != nullptr) << i;
            EXPECT_EQ(own->_size, 28u);
            EXPECT_EQ(a->_size, 5u);
            EXPECT_EQ(a->_first, 0xC0 + i);
            EXPECT_EQ(b->_size, 5u);
        }
        root->ReleaseAllParts();
        // The builder holds its streamable: the tool lets it go once written.
        root->AttachBuilder(nullptr);
    }
    destroyer.Drain();
}
} // namespace
