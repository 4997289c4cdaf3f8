// Containers, raw files and resources: their chunk payloads (well-formed, truncated, corrupt),
// contents and holders.
#include "object_model/communicator_container.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_instance.h"
#include "object_model/com_resource.h"
#include "object_model/kernel_class_bank.h"
#include "object_model/raw_file.h"
#include "object_model/tests/om_test_support.h"

#include "kernel/io/bigfile.h"
#include "kernel/provider.h"
#include "kernel/io/memory_stream.h"

#include "core/chunk_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace KMT;

namespace
{
// Little-endian payload bytes.
struct PAYLOAD
{
    std::vector<u8> _bytes;
    PAYLOAD& U32(u32 v)
    {
        for (int i = 0; i < 4; ++i)
            _bytes.push_back(static_cast<u8>(v >> (8 * i)));
        return *this;
    }
    PAYLOAD& U8(u8 v)
    {
        _bytes.push_back(v);
        return *this;
    }
    PAYLOAD& Text(const char* text)
    {
        _bytes.insert(_bytes.end(), text, text + std::strlen(text));
        return *this;
    }
};

// Records and objects made for one test and freed with it.
class OBJECT_FIXTURE : public ::testing::Test
{
protected:
    void SetUp() override { KERNEL_CLASS_MODULE::Create(); }
    void TearDown() override
    {
        for (COM_INSTANCE* record : _records)
        {
            record->ReleaseObject();
            record->FreeRecord();
        }
    }
    COM_INSTANCE* Record(i32 classId, i32 instanceId)
    {
        COM_INSTANCE* record = CreateResidentInstance(nullptr, classId, instanceId);
        _records.push_back(record);
        return record;
    }
    template <typename T> T* Object(i32 classId, i32 instanceId)
    {
        return static_cast<T*>(Record(classId, instanceId)->GetObject());
    }

    std::vector<COM_INSTANCE*> _records;
};
} // namespace

TEST_F(OBJECT_FIXTURE, ObjectsAreBuiltForTheirRecords)
{
    COM_INSTANCE* record = Record(COMMUNICATOR_CONTAINER::CLASS_ID, 5);
    COMMUNICATOR* object = record->GetObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetInstance(), record);
    EXPECT_EQ(object->GetClass()->GetClassId(), 2);
    EXPECT_NE(object->_flags & COMMUNICATOR_CONTAINER::FLAG_DEPENDENCIES_PENDING, 0);
    EXPECT_TRUE(object->IsGameSaveEnabled());
    record->SetFlags(COM_INSTANCE::FLAG_GAME_SAVE_DISABLED);
    EXPECT_FALSE(object->IsGameSaveEnabled());
    record->SetName("Box");
    STRING name;
    object->GetDebugName(name);
    EXPECT_STREQ(name.GetData(), "COMMUNICATOR_CONTAINER::Box(2::5)");
    object->BeginAttributeRestore();
    EXPECT_TRUE(record->HasFlags(COM_INSTANCE::FLAG_RESTORING_ATTRIBUTES));
    object->EndAttributeRestore();
    EXPECT_FALSE(record->HasFlags(COM_INSTANCE::FLAG_RESTORING_ATTRIBUTES));
    // Abstract classes get no object.
    EXPECT_EQ(Record(30, 1)->GetObject(), nullptr);
}

TEST_F(OBJECT_FIXTURE, ContentsReadInEveryVersion)
{
    const struct
    {
        u32 _version;
        bool _marker;
        bool _locations;
    } cases[] = {{3, false, true}, {4, false, false}, {5, true, false}, {6, false, false}};
    for (const auto& c : cases)
    {
        auto* container = Object<COMMUNICATOR_CONTAINER>(2, 100 + static_cast<i32>(c._version));
        PAYLOAD payload;
        if (c._marker)
            payload.U32(0);
        payload.U32(2);
        payload.U32(65).U32(7).U8(1);
        if (c._locations)
            payload.U32(0x1234).U32(9);
        payload.U32(45).U32(8).U8(0);
        if (c._locations)
            payload.U32(0).U32(0);
        const COM_CHUNK_HANDLER* reader =
            container->GetClass()->FindChunkReader(MakeChunkTag("COM_CONT"), c._version);
        ASSERT_NE(reader, nullptr) << c._version;
        CHUNK_STREAM stream(payload._bytes.data(), static_cast<u32>(payload._bytes.size()));
        ASSERT_TRUE(reader->_reader(stream, container)) << c._version;
        EXPECT_EQ(stream.GetRemaining(), 0u) << c._version;
        const auto* list = container->GetDependencyList();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->_containerInstanceId, static_cast<i32>(100 + c._version));
        ASSERT_EQ(list->_entries.GetCount(), 2u);
        EXPECT_EQ(list->_entries[0]._classId, 65u);
        EXPECT_EQ(list->_entries[0]._instanceId, 7u);
        EXPECT_EQ(list->_entries[0]._flag, 1);
        EXPECT_EQ(list->_entries[1]._flag, 0);
        EXPECT_EQ(list->_entries[0]._locationA, c._locations ? 0x1234u : 0xFFFFFFFFu);
    }
}

TEST_F(OBJECT_FIXTURE, VersionFiveWithAMarkerIsThatWordAlone)
{
    auto* container = Object<COMMUNICATOR_CONTAINER>(2, 1);
    container->AddContentById(65, 3, 0, false);
    PAYLOAD payload;
    payload.U32(1).U32(99);
    CHUNK_STREAM stream(payload._bytes.data(), static_cast<u32>(payload._bytes.size()));
    ASSERT_TRUE(COMMUNICATOR_CONTAINER::ReadContentsV5(stream, container));
    EXPECT_EQ(stream.GetPosition(), 4u);
    EXPECT_EQ(container->GetContents().GetCount(), 1u);
    EXPECT_EQ(container->GetDependencyList(), nullptr);
}

TEST_F(OBJECT_FIXTURE, TruncatedOrOversizedContentsFail)
{
    auto* container = Object<COMMUNICATOR_CONTAINER>(2, 1);
    const std::vector<PAYLOAD> bad = {
        PAYLOAD{},                                     // no count
        PAYLOAD{}.U32(2).U32(65).U32(7).U8(1),         // second entry missing
        PAYLOAD{}.U32(0xFFFFFFFF).U32(65).U32(7),      // count far past the data
        PAYLOAD{}.U32(0x1C71C71D).U32(65).U32(7).U8(0) // count whose byte size wraps 32 bits
    };
    for (const PAYLOAD& payload : bad)
    {
        CHUNK_STREAM stream(payload._bytes.data(), static_cast<u32>(payload._bytes.size()));
        EXPECT_FALSE(COMMUNICATOR_CONTAINER::ReadContentsV4(stream, container));
        EXPECT_EQ(container->GetDependencyList(), nullptr);
    }
}

TEST_F(OBJECT_FIXTURE, WritingAFreshlyLoadedContainerWritesItsPendingList)
{
    auto* container = Object<COMMUNICATOR_CONTAINER>(2, 1);
    PAYLOAD payload;
    payload.U32(1).U32(65).U32(7).U8(1);
    CHUNK_STREAM stream(payload._bytes.data(), static_cast<u32>(payload._bytes.size()));
    ASSERT_TRUE(COMMUNICATOR_CONTAINER::ReadContentsV6(stream, container));
    MEMORY_STREAM out;
    COMMUNICATOR_CONTAINER::WriteContentsV6(out, container, nullptr);
    ASSERT_EQ(out.GetSize(), payload._bytes.size());
    EXPECT_EQ(std::memcmp(out.GetBlock(), payload._bytes.data(), payload._bytes.size()), 0);
}

TEST_F(OBJECT_FIXTURE, WritingContentsUsesTheRecordsIds)
{
    auto* container = Object<COMMUNICATOR_CONTAINER>(2, 1);
    COM_INSTANCE* member = Record(65, 12);
    container->AddContent(member, 0x101);
    container->AddContentById(45, 4, 2, false);
    MEMORY_STREAM out;
    COMMUNICATOR_CONTAINER::WriteContentsV6(out, container, nullptr);
    PAYLOAD expected;
    expected.U32(2).U32(65).U32(12).U8(1).U32(45).U32(4).U8(2);
    ASSERT_EQ(out.GetSize(), expected._bytes.size());
    EXPECT_EQ(std::memcmp(out.GetBlock(), expected._bytes.data(), expected._bytes.size()), 0);
}

TEST_F(OBJECT_FIXTURE, ContentsKeepOneEntryAndOneReference)
{
    auto* container = Object<COMMUNICATOR_CONTAINER>(2, 1);
    COM_INSTANCE* member = Record(65, 12);
    container->AddContent(member, 0);
    container->AddContent(member, 0);
    container->AddContent(nullptr, 0);
    EXPECT_EQ(container->GetContents().GetCount(), 1u);
    EXPECT_EQ(member->GetReferenceCount(), 1);
    container->AddContentById(45, 4, 0, false);
    container->AddContentById(45, 4, 0, false);
    container->AddContentById(45, 0, 0, false);
    container->AddContentById(45, -3, 0, false);
    EXPECT_EQ(container->GetContents().GetCount(), 2u);
    container->ReleaseContents();
    EXPECT_EQ(member->GetReferenceCount(), 0);
    EXPECT_EQ(container->GetContents().GetCount(), 2u); // the ids stay
}

TEST_F(OBJECT_FIXTURE, ContainerRequestClearsItsPendingBit)
{
    auto* container = Object<COMMUNICATOR_CONTAINER>(2, 1);
    container->RequestContentLoad();
    EXPECT_EQ(container->_flags & COMMUNICATOR_CONTAINER::FLAG_DEPENDENCIES_PENDING, 0);
}

TEST_F(OBJECT_FIXTURE, RawFileReadsBothVersionsAndWritesTheSecond)
{
    auto* file = Object<RAW_FILE>(RAW_FILE::CLASS_ID, 3);
    PAYLOAD v2;
    v2.U32(5).Text("a.txt").U32(3).Text("xyz");
    CHUNK_STREAM stream2(v2._bytes.data(), static_cast<u32>(v2._bytes.size()));
    ASSERT_TRUE(RAW_FILE::ReadChunkV2(stream2, file));
    EXPECT_STREQ(file->GetFileName().GetData(), "a.txt");
    ASSERT_EQ(file->GetSize(), 3);
    EXPECT_EQ(std::memcmp(file->GetData(), "xyz", 3), 0);

    MEMORY_STREAM out;
    RAW_FILE::WriteChunkV2(out, file, nullptr);
    ASSERT_EQ(out.GetSize(), v2._bytes.size());
    EXPECT_EQ(std::memcmp(out.GetBlock(), v2._bytes.data(), v2._bytes.size()), 0);

    // Version 1 keeps the name; size 0 leaves no data.
    PAYLOAD v1;
    v1.U32(0);
    CHUNK_STREAM stream1(v1._bytes.data(), static_cast<u32>(v1._bytes.size()));
    ASSERT_TRUE(RAW_FILE::ReadChunkV1(stream1, file));
    EXPECT_STREQ(file->GetFileName().GetData(), "a.txt");
    EXPECT_EQ(file->GetSize(), 0);
    EXPECT_EQ(file->GetData(), nullptr);
}

TEST_F(OBJECT_FIXTURE, RawFileRefusesSizesPastItsData)
{
    auto* file = Object<RAW_FILE>(RAW_FILE::CLASS_ID, 3);
    const std::vector<PAYLOAD> bad = {
        PAYLOAD{}.U32(100).Text("ab"), // v1: size past the data
        PAYLOAD{}.U32(0xFFFFFFFF),     // v1: huge size
        PAYLOAD{}.U8(1),               // v1: no size
    };
    for (const PAYLOAD& payload : bad)
    {
        CHUNK_STREAM stream(payload._bytes.data(), static_cast<u32>(payload._bytes.size()));
        EXPECT_FALSE(RAW_FILE::ReadChunkV1(stream, file));
        EXPECT_EQ(file->GetSize(), 0);
        EXPECT_EQ(file->GetData(), nullptr);
    }
    const std::vector<PAYLOAD> badV2 = {
        PAYLOAD{}.U32(50).Text("short"),             // name past the data
        PAYLOAD{}.U32(1).Text("n").U32(9).Text("x"), // data past the end
    };
    for (const PAYLOAD& payload : badV2)
    {
        CHUNK_STREAM stream(payload._bytes.data(), static_cast<u32>(payload._bytes.size()));
        EXPECT_FALSE(RAW_FILE::ReadChunkV2(stream, file));
        EXPECT_EQ(file->GetData(), nullptr);
    }
}

TEST_F(OBJECT_FIXTURE, ResourceHoldersTakeAndGiveBack)
{
    auto* resource = Object<COM_RESOURCE>(COM_RESOURCE::CLASS_ID, 1);
    EXPECT_FALSE(resource->IsInUse());
    resource->AddHolder(30, 1);
    resource->AddHolder(30, 2);
    EXPECT_TRUE(resource->IsInUse());
    resource->RemoveHolder(30, 9); // no such holder
    EXPECT_EQ(resource->GetHolderCount(), 2u);
    resource->RemoveHolder(30, 1);
    EXPECT_TRUE(resource->IsInUse());
    EXPECT_EQ(resource->GetFirstHolder()->_instanceId, 2u);
    resource->RemoveHolder(30, 2);
    EXPECT_FALSE(resource->IsInUse());
    EXPECT_EQ(resource->GetFirstHolder(), nullptr);
    resource->RemoveHolder(30, 2);
    EXPECT_FALSE(resource->IsInUse());
    // Its chunk is empty both ways.
    const COM_CHUNK_HANDLER* reader = resource->GetClass()->FindChunkReader(MakeChunkTag("COM_RES"), 1);
    ASSERT_NE(reader, nullptr);
    CHUNK_STREAM empty(nullptr, 0);
    EXPECT_TRUE(reader->_reader(empty, resource));
}

namespace
{
struct APPLY_CASE
{
    i32 _containerClass;
    std::vector<std::pair<i32, i32>> _expected; // class id, instance id, in contents order
};
} // namespace

// "LOADCONT" resolves the stored references through the object service: unknown ones are
// skipped, and a catalog takes its data containers last, smaller ids first.
TEST(ContainerDependencyTest, LoadContentsResolvesLiveInstances)
{
    TESTING::EnsureObjectModel();
    COM_DATABASE* database = COM_SERVICE::Get()->GetDynamicDatabaseOrCreate();
    const APPLY_CASE cases[] = {
        {COMMUNICATOR_CONTAINER::CLASS_ID, {{29, 5}, {65, 7}, {29, 3}}},
        {3, {{65, 7}, {29, 3}, {29, 5}}},
    };
    for (const APPLY_CASE& c : cases)
    {
        std::vector<COM_INSTANCE*> live;
        for (auto [classId, instanceId] : {std::pair{65, 7}, std::pair{29, 5}, std::pair{29, 3}})
        {
            COM_INSTANCE* record = CreateResidentInstance(database, classId, instanceId);
            GetInstantiableClassDescriptor(classId)->AddInstance(record);
            live.push_back(record);
        }
        COM_INSTANCE* containerRecord = CreateResidentInstance(database, c._containerClass, 1);
        auto* container = static_cast<COMMUNICATOR_CONTAINER*>(containerRecord->GetObject());
        ASSERT_NE(container, nullptr);
        PAYLOAD payload;
        payload.U32(4).U32(29).U32(5).U8(0).U32(65).U32(7).U8(1).U32(45).U32(999).U8(0).U32(29).U32(3).U8(0);
        CHUNK_STREAM stream(payload._bytes.data(), static_cast<u32>(payload._bytes.size()));
        const COM_CLASS_DESCRIPTOR* cls = container->GetClass();
        ASSERT_TRUE(cls->FindChunkReader(MakeChunkTag("COM_CONT"), 6)->_reader(stream, container));
        CHUNK_STREAM empty(nullptr, 0);
        ASSERT_TRUE(cls->FindChunkReader(MakeChunkTag("LOADCONT"), 2)->_reader(empty, container));
        EXPECT_EQ(container->GetDependencyList(), nullptr);

        const auto& contents = container->GetContents();
        ASSERT_EQ(contents.GetCount(), c._expected.size()) << c._containerClass;
        for (u32 i = 0; i < contents.GetCount(); ++i)
        {
            const COM_INSTANCE* instance = contents[i]._handle.Get();
            ASSERT_NE(instance, nullptr);
            EXPECT_EQ(instance->GetClassId(), c._expected[i].first) << c._containerClass << " " << i;
            EXPECT_EQ(instance->GetInstanceId(), c._expected[i].second) << c._containerClass << " " << i;
        }
        EXPECT_EQ(live[0]->GetReferenceCount(), 1);

        containerRecord->ReleaseObject();
        containerRecord->FreeRecord();
        for (COM_INSTANCE* record : live)
        {
            EXPECT_EQ(record->GetReferenceCount(), 0);
            GetInstantiableClassDescriptor(record->GetClassId())->RemoveInstance(record);
            record->FreeRecord();
        }
    }
}

// A catalog inside a data container takes its contents from the archive's dependency records
// when the loader asks it to, its data containers last.
TEST(ContainerDependencyTest, CatalogMemberRequestsItsStoredDependencies)
{
    // The archive keeps dependency lists of catalog classes only, as the provider tells it.
    PROVIDER::Create();
    TESTING::EnsureObjectModel();
    ASSERT_TRUE(PROVIDER::Get()->IsCatalogClass(3));
    EXPECT_FALSE(PROVIDER::Get()->IsCatalogClass(2));
    TESTING::TEMP_FOLDER folder;
    ARCHIVE_WRITER writer;
    ARCHIVE_WRITER_DEPENDENCY dataContainer;
    dataContainer._classId = 29;
    dataContainer._instanceId = 4;
    ARCHIVE_WRITER_DEPENDENCY rawFile;
    rawFile._classId = 65;
    rawFile._instanceId = 7;
    writer.AddDependencies(3, 10, {dataContainer, rawFile});
    TESTING::ARCHIVE_SCOPE archive(writer, folder.Path() + "/Deps", "Deps");

    COM_DATABASE* database = COM_SERVICE::Get()->GetDynamicDatabaseOrCreate();
    std::vector<COM_INSTANCE*> live;
    for (auto [classId, instanceId] : {std::pair{65, 7}, std::pair{29, 4}})
    {
        COM_INSTANCE* record = CreateResidentInstance(database, classId, instanceId);
        GetInstantiableClassDescriptor(classId)->AddInstance(record);
        live.push_back(record);
    }
    COM_INSTANCE* catalogRecord = CreateResidentInstance(database, 3, 10);
    catalogRecord->SetFlags(COM_INSTANCE::FLAG_CONTAINER_MEMBER);
    auto* catalog = static_cast<COMMUNICATOR_CONTAINER*>(catalogRecord->GetObject());
    ASSERT_NE(catalog, nullptr);
    catalog->RequestContentLoad();
    const auto& contents = catalog->GetContents();
    ASSERT_EQ(contents.GetCount(), 2u);
    EXPECT_EQ(contents[0]._handle.Get(), live[0]);
    EXPECT_EQ(contents[1]._handle.Get(), live[1]);
    EXPECT_EQ(contents[0]._flag, 1);
    // Only once.
    catalog->RequestContentLoad();
    EXPECT_EQ(contents.GetCount(), 2u);
    // A data-container member releases only its data containers.
    catalog->ReleaseContents();
    EXPECT_EQ(live[0]->GetReferenceCount(), 1);
    EXPECT_EQ(live[1]->GetReferenceCount(), 0);

    catalogRecord->ReleaseObject();
    catalogRecord->FreeRecord();
    for (COM_INSTANCE* record : live)
    {
        GetInstantiableClassDescriptor(record->GetClassId())->RemoveInstance(record);
        record->FreeRecord();
    }
}

TEST_F(OBJECT_FIXTURE, FollowUpsCopyFlagsAndPreloadMakesObjects)
{
    auto* container = Object<COMMUNICATOR_CONTAINER>(2, 1);
    COM_INSTANCE* member = Record(65, 12);
    container->AddContent(member, 0);
    container->GetInstance()->SetFlags(COMMUNICATOR_CONTAINER::INSTANCE_FOLLOWED);
    container->FollowContentLoads(nullptr);
    EXPECT_TRUE(member->HasFlags(COMMUNICATOR_CONTAINER::INSTANCE_FOLLOWED));
    container->GetInstance()->ClearFlags(COMMUNICATOR_CONTAINER::INSTANCE_FOLLOWED);
    container->FollowContentLoads(nullptr);
    EXPECT_FALSE(member->HasFlags(COMMUNICATOR_CONTAINER::INSTANCE_FOLLOWED));
    EXPECT_EQ(member->PeekObject(), nullptr);
    container->PreloadContents();
    EXPECT_NE(member->PeekObject(), nullptr);
    EXPECT_EQ(container->ContentsMemorySize(), 0u);
}

TEST_F(OBJECT_FIXTURE, LoadingDataContainerMembersLeavesTheListPending)
{
    TESTING::EnsureObjectModel();
    auto* container = Object<COMMUNICATOR_CONTAINER>(2, 1);
    PAYLOAD payload;
    payload.U32(1).U32(65).U32(7).U8(0);
    CHUNK_STREAM stream(payload._bytes.data(), static_cast<u32>(payload._bytes.size()));
    ASSERT_TRUE(COMMUNICATOR_CONTAINER::ReadContentsV6(stream, container));
    COM_SERVICE::Get()->SetSwitch(COM_SERVICE::SWITCH_DATA_CONTAINER_MEMBERS, 1);
    CHUNK_STREAM empty(nullptr, 0);
    EXPECT_TRUE(COMMUNICATOR_CONTAINER::ReadLoadContents(empty, container));
    COM_SERVICE::Get()->SetSwitch(COM_SERVICE::SWITCH_DATA_CONTAINER_MEMBERS, 0);
    EXPECT_NE(container->GetDependencyList(), nullptr);
    EXPECT_TRUE(COMMUNICATOR_CONTAINER::ReadLoadContents(empty, container));
    EXPECT_EQ(container->GetDependencyList(), nullptr);
    EXPECT_TRUE(container->GetContents().IsEmpty()); // nothing knows (65, 7)
}
