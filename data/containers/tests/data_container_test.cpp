// Data containers: the catalogue written by the engine's own writer and read back, the older
// version written by hand, clones, unknown classes, listing counts, truncated and bit-flipped
// catalogues, the variants' class tests, and the content class's chunks and refusals.
#include "data/containers/data_container.h"
#include "data/containers/data_container_variants.h"
#include "data/containers/tests/container_test_support.h"

#include "object_model/catalog.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_instance.h"
#include "object_model/com_service.h"

#include "core/chunk_stream.h"
#include "kernel/io/memory_stream.h"
#include "kernel/io/language_codes.h"
#include "kernel/language_manager.h"
#include "object_model/com_database.h"
#include "testing/object_model_scope.h"
#include "testing/temp_folder.h"
#include "tools/archive_writer.h"
#include "tools/stored_data_containers.h"

#include <gtest/gtest.h>

#include <vector>

namespace KMT
{
namespace
{
constexpr u32 UNKNOWN_CLASS = 99991;

class DataContainerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TESTING::EnsureObjectModel();
        BindDataContainerClasses();
    }

    static COM_HANDLE NewRecord(i32 classId)
    {
        COM_CLASS_DESCRIPTOR* descriptor = GetInstantiableClassDescriptor(classId);
        EXPECT_NE(descriptor, nullptr) << classId;
        return COM_HANDLE(descriptor != nullptr ? descriptor->NewInstance(nullptr, false) : nullptr);
    }

    static DATA_CONTAINER* Container(const COM_HANDLE& handle)
    {
        return AsDataContainer(handle.IsEmpty() ? nullptr : handle->GetObject());
    }

    static bool Read(DATA_CONTAINER* container, const std::vector<u8>& payload, u32 version)
    {
        CHUNK_STREAM stream(payload.data(), static_cast<u32>(payload.size()));
        return version == 3 ? DATA_CONTAINER::ReadInfoV3(stream, container)
                            : DATA_CONTAINER::ReadInfoV2(stream, container);
    }

    static std::vector<u8> Written(DATA_CONTAINER* container)
    {
        MEMORY_STREAM stream(256u);
        DATA_CONTAINER::WriteInfoV3(stream, container, nullptr);
        const u8* bytes = static_cast<const u8*>(stream.GetBlock());
        return std::vector<u8>(bytes, bytes + stream.GetSize());
    }
};

TEST_F(DataContainerTest, TheWrittenCatalogueReadsBackWithRecordsListedAndOwned)
{
    const COM_HANDLE source = NewRecord(CLASS_DATA_CONTAINER);
    DATA_CONTAINER* writer = Container(source);
    ASSERT_NE(writer, nullptr);
    const COM_HANDLE a = NewRecord(CLASS_RAW_FILE);
    const COM_HANDLE b = NewRecord(CLASS_COMMUNICATOR_CONTAINER);
    writer->GetBuildList().PushBack(a);
    writer->GetBuildList().PushBack(b);
    const std::vector<u8> payload = Written(writer);
    // info word 0, count 2, two pairs.
    ASSERT_EQ(payload.size(), 8u + 2u * 8u);

    const COM_HANDLE target = NewRecord(CLASS_DATA_CONTAINER);
    DATA_CONTAINER* container = Container(target);
    ASSERT_TRUE(Read(container, payload, 3));
    ASSERT_EQ(container->GetObjectCount(), 2u);
    EXPECT_EQ(container->GetObjectHandle(0).Get(), a.Get());
    EXPECT_EQ(container->GetObjectHandle(1).Get(), b.Get());
    for (u32 i = 0; i < 2; ++i)
    {
        COM_INSTANCE* record = container->GetObjectHandle(i).Get();
        EXPECT_TRUE(record->HasAnyFlag(COM_INSTANCE::FLAG_CONTAINER_MEMBER)) << i;
        EXPECT_EQ(DATA_CONTAINER::GetListingCount(record), 1) << i;
        EXPECT_EQ(record->AsResident()->GetContainerInstance(), target.Get()) << i;
    }
    // Written again, the same bytes.
    EXPECT_EQ(Written(container), payload);
}

TEST_F(DataContainerTest, TheStoredRecordIsReadThroughTheClassesChunkReaders)
{
    for (i32 classId : {CLASS_DATA_CONTAINER, CLASS_DATA_CONTAINER_LOADING_GROUP_PATCH})
    {
        const COM_HANDLE target = NewRecord(classId);
        const std::vector<u8> record =
            BuildCatalogueInfoRecord(3, 9, {{CLASS_RAW_FILE, 7050}, {CLASS_RAW_FILE, 7051}});
        ASSERT_TRUE(target->ReadChunksFromBuffer(record.data(), static_cast<u32>(record.size()))) << classId;
        EXPECT_EQ(Container(target)->GetObjectCount(), 2u);
        EXPECT_EQ(Container(target)->GetInfoWord(), 9u);
        // Cut inside the catalogue: the record fails.
        const COM_HANDLE cut = NewRecord(classId);
        EXPECT_FALSE(cut->ReadChunksFromBuffer(record.data(), static_cast<u32>(record.size() - 3)))
            << classId;
    }
    const COM_HANDLE older = NewRecord(CLASS_DATA_CONTAINER_BUILD);
    const std::vector<u8> record = BuildCatalogueInfoRecord(2, 0, {{CLASS_RAW_FILE, 7052}});
    ASSERT_TRUE(older->ReadChunksFromBuffer(record.data(), static_cast<u32>(record.size())));
    EXPECT_EQ(Container(older)->GetObjectCount(), 1u);
}

TEST_F(DataContainerTest, NewEntriesAreMadeInTheContainersDatabaseAndKeepTheInfoWord)
{
    const COM_HANDLE target = NewRecord(CLASS_DATA_CONTAINER);
    DATA_CONTAINER* container = Container(target);
    const std::vector<STORED_CATALOGUE_ENTRY> entries = {{CLASS_RAW_FILE, 7101}, {CLASS_CATALOG, 7102}};
    ASSERT_TRUE(Read(container, BuildCatalogueInfoPayload(3, 0xC0FFEEu, entries), 3));
    EXPECT_EQ(container->GetInfoWord(), 0xC0FFEEu);
    ASSERT_EQ(container->GetObjectCount(), 2u);
    for (u32 i = 0; i < 2; ++i)
    {
        const COM_HANDLE& handle = container->GetObjectHandle(i);
        ASSERT_FALSE(handle.IsEmpty()) << i;
        EXPECT_EQ(handle->GetClassId(), static_cast<i32>(entries[i]._classId));
        EXPECT_EQ(handle->GetInstanceId(), static_cast<i32>(entries[i]._instanceId));
        EXPECT_EQ(handle->GetDatabase(), target->GetDatabase());
        EXPECT_TRUE(handle->IsResident());
        EXPECT_EQ(GetInstantiableClassDescriptor(handle->GetClassId())->FindInstance(handle->GetInstanceId()),
                  handle.Get());
    }
    EXPECT_TRUE(container->HoldsCatalogs());
    // Read by a second container, the same records, listed twice.
    const COM_HANDLE second = NewRecord(CLASS_DATA_CONTAINER_PATCH);
    ASSERT_TRUE(Read(Container(second), BuildCatalogueInfoPayload(3, 0, entries), 3));
    EXPECT_EQ(Container(second)->GetObjectHandle(0).Get(), container->GetObjectHandle(0).Get());
    EXPECT_EQ(DATA_CONTAINER::GetListingCount(container->GetObjectHandle(0).Get()), 2);
}

TEST_F(DataContainerTest, TheOlderCatalogueKeepsNoInfoWordAndCountsNoListing)
{
    const COM_HANDLE target = NewRecord(CLASS_DATA_CONTAINER);
    DATA_CONTAINER* container = Container(target);
    ASSERT_TRUE(Read(container, BuildCatalogueInfoPayload(2, 0, {{CLASS_RAW_FILE, 7201}}), 2));
    EXPECT_EQ(container->GetInfoWord(), 0u);
    ASSERT_EQ(container->GetObjectCount(), 1u);
    COM_INSTANCE* record = container->GetObjectHandle(0).Get();
    EXPECT_EQ(DATA_CONTAINER::GetListingCount(record), 0);
    EXPECT_TRUE(record->HasAnyFlag(COM_INSTANCE::FLAG_CONTAINER_MEMBER));
    EXPECT_FALSE(container->HoldsCatalogs());
}

TEST_F(DataContainerTest, FlagsOfTheContainerReachItsEntriesByVersion)
{
    struct CASE
    {
        const char* _name;
        u32 _version;
        u32 _containerFlags;
        u32 _classId;
        u32 _expected;
    };
    const CASE cases[] = {
        {"v3 copies 8000 and 80000", 3, 0x2000 | 0x8000 | 0x80000, CLASS_RAW_FILE, 0x8000 | 0x80000},
        {"v2 copies all three to others", 2, 0x2000 | 0x8000 | 0x80000, CLASS_RAW_FILE,
         0x2000 | 0x8000 | 0x80000},
        {"v2 leaves a catalog its own", 2, 0x8000 | 0x80000, CLASS_CATALOG, 0x8000},
        {"v2 marked container reaches a catalog", 2, 0x2000 | 0x80000, CLASS_CATALOG, 0x2000 | 0x80000},
    };
    u32 instanceId = 7300;
    for (const CASE& c : cases)
    {
        const COM_HANDLE target = NewRecord(CLASS_DATA_CONTAINER);
        target->SetFlags(c._containerFlags);
        DATA_CONTAINER* container = Container(target);
        ASSERT_TRUE(Read(container, BuildCatalogueInfoPayload(c._version, 0, {{c._classId, ++instanceId}}),
                         c._version))
            << c._name;
        EXPECT_EQ(container->GetObjectHandle(0)->GetFlags() & (0x2000u | 0x8000u | 0x80000u), c._expected)
            << c._name;
    }
}

TEST_F(DataContainerTest, ACloneContainerMakesFreshNegativeInstancesInCatalogueOrder)
{
    const COM_HANDLE target = NewRecord(CLASS_DATA_CONTAINER);
    target->SetFlags(DATA_CONTAINER::FLAG_CLONE);
    DATA_CONTAINER* container = Container(target);
    const std::vector<STORED_CATALOGUE_ENTRY> entries = {
        {CLASS_RAW_FILE, 7401}, {CLASS_COMMUNICATOR_CONTAINER, 7402}, {CLASS_RAW_FILE, 7403}};
    ASSERT_TRUE(Read(container, BuildCatalogueInfoPayload(3, 0, entries), 3));
    const ARRAY<COM_ID_HANDLE>& map = container->GetCloneMap();
    ASSERT_EQ(map.GetCount(), entries.size());
    for (u32 i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ(map[i]._ids._classId, entries[i]._classId) << i;
        EXPECT_EQ(map[i]._ids._instanceId, entries[i]._instanceId) << i;
        COM_INSTANCE* clone = container->GetObjectHandle(i).Get();
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(map[i]._handle.Get(), clone);
        EXPECT_LT(clone->GetInstanceId(), 0);
        EXPECT_TRUE(clone->HasAnyFlag(DATA_CONTAINER::FLAG_CLONE));
        EXPECT_EQ(clone->GetFlags() & COM_INSTANCE::STORAGE_BITS, COM_INSTANCE::FLAG_MEMORY_DATABASE);
        EXPECT_FALSE(clone->HasAnyFlag(COM_INSTANCE::FLAG_READY | COM_INSTANCE::FLAG_CHUNKS_READ));
        EXPECT_EQ(DATA_CONTAINER::GetListingCount(clone), 1);
    }
    EXPECT_EQ(GetInstantiableClassDescriptor(CLASS_RAW_FILE)->FindInstance(7401), nullptr);
}

TEST_F(DataContainerTest, AnUnknownClassLeavesItsHandleEmptyAndTheRestListed)
{
    const COM_HANDLE target = NewRecord(CLASS_DATA_CONTAINER);
    DATA_CONTAINER* container = Container(target);
    const std::vector<STORED_CATALOGUE_ENTRY> entries = {
        {UNKNOWN_CLASS, 1}, {STORED_FLOW_DIALOG_CLASS, 2, 1}, {CLASS_RAW_FILE, 7501}};
    ASSERT_TRUE(Read(container, BuildCatalogueInfoPayload(3, 0, entries), 3));
    ASSERT_EQ(container->GetObjectCount(), 3u);
    EXPECT_TRUE(container->GetObjectHandle(0).IsEmpty());
    EXPECT_TRUE(container->GetObjectHandle(1).IsEmpty());
    ASSERT_FALSE(container->GetObjectHandle(2).IsEmpty());
    EXPECT_EQ(container->GetObjectHandle(2)->GetInstanceId(), 7501);
}

TEST_F(DataContainerTest, ACatalogueNamingItsOwnContainerLeavesThatHandleEmpty)
{
    const COM_HANDLE target = NewRecord(CLASS_DATA_CONTAINER);
    DATA_CONTAINER* container = Container(target);
    const u32 self = static_cast<u32>(target->GetInstanceId());
    ASSERT_TRUE(Read(container,
                     BuildCatalogueInfoPayload(3, 0, {{CLASS_DATA_CONTAINER, self}, {CLASS_RAW_FILE, 7551}}),
                     3));
    EXPECT_TRUE(container->GetObjectHandle(0).IsEmpty());
    EXPECT_FALSE(container->GetObjectHandle(1).IsEmpty());
    EXPECT_EQ(DATA_CONTAINER::GetListingCount(target.Get()), 0);
}

TEST_F(DataContainerTest, ARecordMarkedToStayIsLeftAsItIs)
{
    const COM_HANDLE kept = NewRecord(CLASS_RAW_FILE);
    kept->SetFlags(DATA_CONTAINER::FLAG_KEEP_RECORD);
    const COM_HANDLE target = NewRecord(CLASS_DATA_CONTAINER);
    DATA_CONTAINER* container = Container(target);
    ASSERT_TRUE(Read(
        container,
        BuildCatalogueInfoPayload(3, 0, {{CLASS_RAW_FILE, static_cast<u32>(kept->GetInstanceId())}}), 3));
    EXPECT_EQ(container->GetObjectHandle(0).Get(), kept.Get());
    EXPECT_FALSE(kept->HasAnyFlag(COM_INSTANCE::FLAG_CONTAINER_MEMBER));
    EXPECT_EQ(kept->AsResident()->GetContainerInstance(), nullptr);
}

TEST_F(DataContainerTest, TruncatedAndCorruptCataloguesFailWithoutAllocatingTheirCount)
{
    const std::vector<STORED_CATALOGUE_ENTRY> entries = {
        {CLASS_RAW_FILE, 7601}, {STORED_FLOW_DIALOG_CLASS, 7602, 1}, {CLASS_RAW_FILE, 7603}};
    for (u32 version : {2u, 3u})
    {
        const std::vector<u8> whole = BuildCatalogueInfoPayload(version, 0, entries);
        for (size_t cut = 0; cut < whole.size(); ++cut)
        {
            const COM_HANDLE target = NewRecord(CLASS_DATA_CONTAINER);
            const std::vector<u8> truncated(whole.begin(), whole.begin() + static_cast<long>(cut));
            EXPECT_FALSE(Read(Container(target), truncated, version)) << version << " cut " << cut;
        }
        // A count far beyond the bytes: refused before anything is made.
        std::vector<u8> huge = whole;
        const size_t countAt = version == 3 ? 4 : 0;
        huge[countAt + 3] = 0x7F;
        const COM_HANDLE target = NewRecord(CLASS_DATA_CONTAINER);
        EXPECT_FALSE(Read(Container(target), huge, version));
        EXPECT_EQ(Container(target)->GetObjectCount(), 0u);
        // Every single bit flipped: a clean answer either way, never a crash.
        for (size_t bit = 0; bit < whole.size() * 8; ++bit)
        {
            std::vector<u8> flipped = whole;
            flipped[bit / 8] ^= static_cast<u8>(1u << (bit % 8));
            const COM_HANDLE flippedTarget = NewRecord(CLASS_DATA_CONTAINER);
            Read(Container(flippedTarget), flipped, version);
        }
    }
}

// Dialogue flows are stored as entries of their own (a partition class here) and read only in
// the archive's languages or the interface language.
TEST_F(DataContainerTest, StoredEntriesAreLocatedAndDialogueFlowsByLanguage)
{
    TESTING::EnsurePlainClass(DATA_CONTAINER::CLASS_FLOW_DIALOG, "DC_TEST_FLOW_DIALOG",
                              CLASS_COMMUNICATOR_PARTITION);
    const u8 eng = static_cast<u8>(GetLanguageIndex(STRING("ENG")));
    const u8 ger = static_cast<u8>(GetLanguageIndex(STRING("GER")));
    const u8 ita = static_cast<u8>(GetLanguageIndex(STRING("ITA")));
    ARCHIVE_WRITER writer;
    writer.SetLanguageMask(1u << eng);
    for (u32 id : {1u, 2u, 3u, 4u})
        writer.AddEntry(STORED_FLOW_DIALOG_CLASS, id, std::string("flow"));
    writer.AddEntry(CLASS_COMMUNICATOR_PARTITION, 10, std::string("part"));
    TESTING::TEMP_FOLDER folder;
    std::string error;
    ASSERT_TRUE(writer.Write(folder.Path(), "DcFlows", &error)) << error;
    ASSERT_TRUE(DATABASE_SERVICE::Get()->RegisterArchive(STRING(folder.Path().c_str()), STRING("DcFlows"),
                                                         COM_DATABASE::MODE_ADDITIONAL, 0));
    COM_DATABASE* archive = nullptr;
    for (COM_DATABASE* database : COM_SERVICE::Get()->GetArchiveList())
    {
        if (database->GetName().Equals(STRING("DcFlows")))
            archive = database;
    }
    ASSERT_NE(archive, nullptr);
    LANGUAGE_MANAGER* languages = LANGUAGE_MANAGER::Create();
    const u8 savedLanguage = languages->_current[LK_TEXT];
    languages->_current[LK_TEXT] = GetLanguageTableIndex("GER");

    struct CASE
    {
        u32 _classId;
        u32 _instanceId;
        u8 _language;
        bool _located;
    };
    const CASE cases[] = {
        {STORED_FLOW_DIALOG_CLASS, 1, eng, true},  // in the archive's mask
        {STORED_FLOW_DIALOG_CLASS, 2, ger, true},  // the interface language
        {STORED_FLOW_DIALOG_CLASS, 3, ita, false}, // neither
        {STORED_FLOW_DIALOG_CLASS, 4, 40, false},  // no language at all (past the table)
        {CLASS_COMMUNICATOR_PARTITION, 10, 255, true},
    };
    std::vector<STORED_CATALOGUE_ENTRY> entries;
    for (const CASE& c : cases)
        entries.push_back({c._classId, c._instanceId, c._language});
    {
        const COM_HANDLE target(archive->GetOrCreateInstance(CLASS_DATA_CONTAINER, 900));
        DATA_CONTAINER* container = Container(target);
        ASSERT_NE(container, nullptr);
        ASSERT_TRUE(Read(container, BuildCatalogueInfoPayload(3, 0, entries), 3));
        for (u32 i = 0; i < std::size(cases); ++i)
        {
            COM_INSTANCE* record = container->GetObjectHandle(i).Get();
            ASSERT_NE(record, nullptr) << i;
            ASSERT_NE(record->AsStored(), nullptr) << i;
            EXPECT_EQ(record->AsStored()->GetLocation() != COM_INSTANCE::NO_LOCATION, cases[i]._located) << i;
            EXPECT_TRUE(record->HasAnyFlag(COM_INSTANCE::FLAG_CONTAINER_MEMBER)) << i;
        }
    }
    languages->_current[LK_TEXT] = savedLanguage;
    COM_SERVICE::Get()->RemoveDatabase(archive, true);
    delete archive;

    // Written back, a dialogue flow's language byte comes from the last three letters of its name.
    struct NAME_CASE
    {
        const char* _name;
        u8 _language;
    };
    const NAME_CASE names[] = {{"intro_GER", ger}, {"outro_ENG", eng}, {"xx", 255}, {"plain_XYZ", 255}};
    const COM_HANDLE source = NewRecord(CLASS_DATA_CONTAINER);
    DATA_CONTAINER* named = Container(source);
    i32 flowId = 600;
    for (const NAME_CASE& c : names)
    {
        COM_INSTANCE* flow = CreateResidentInstance(COM_SERVICE::Get()->GetDynamicDatabaseOrCreate(),
                                                    DATA_CONTAINER::CLASS_FLOW_DIALOG, ++flowId);
        GetInstantiableClassDescriptor(DATA_CONTAINER::CLASS_FLOW_DIALOG)->AddInstance(flow);
        flow->SetName(c._name);
        named->GetBuildList().PushBack(COM_HANDLE(flow));
    }
    const std::vector<u8> written = Written(named);
    ASSERT_EQ(written.size(), 8u + std::size(names) * 9u);
    for (u32 i = 0; i < std::size(names); ++i)
        EXPECT_EQ(written[8 + i * 9 + 8], names[i]._language) << names[i]._name;
}

TEST_F(DataContainerTest, VariantsAreDataContainersForEveryClassTest)
{
    struct CASE
    {
        i32 _classId;
        i32 _parentId;
    };
    const CASE cases[] = {
        {CLASS_DATA_CONTAINER, CLASS_COMMUNICATOR},
        {CLASS_DATA_CONTAINER_BUILD, CLASS_DATA_CONTAINER},
        {CLASS_DATA_CONTAINER_PATCH, CLASS_DATA_CONTAINER},
        {CLASS_DATA_CONTAINER_BUILD_PATCH, CLASS_DATA_CONTAINER_PATCH},
        {CLASS_DATA_CONTAINER_LOADING_GROUP, CLASS_DATA_CONTAINER},
        {CLASS_DATA_CONTAINER_LOADING_GROUP_PATCH, CLASS_DATA_CONTAINER_PATCH},
    };
    for (const CASE& c : cases)
    {
        COM_CLASS_DESCRIPTOR* descriptor = GetInstantiableClassDescriptor(c._classId);
        ASSERT_NE(descriptor, nullptr);
        ASSERT_NE(descriptor->GetParent(), nullptr);
        EXPECT_EQ(descriptor->GetParent()->GetClassId(), c._parentId) << c._classId;
        EXPECT_TRUE(descriptor->IsA(CLASS_DATA_CONTAINER)) << c._classId;
        EXPECT_FALSE(descriptor->IsA(CLASS_COMMUNICATOR_CONTAINER)) << c._classId;
        EXPECT_TRUE(IsDataContainerClassId(c._classId));
        EXPECT_EQ(descriptor->GetInstanceSize(), DATA_CONTAINER_SIZE);
        EXPECT_NE(descriptor->GetStateFlags() & COM_CLASS_DESCRIPTOR::STATE_SAVE_DATA, 0u);
        EXPECT_NE(descriptor->GetStateFlags() & COM_CLASS_DESCRIPTOR::STATE_SECONDARY_SAVE_DATA, 0u);
        for (u32 version : {2u, 3u})
        {
            const COM_CHUNK_HANDLER* reader = descriptor->FindChunkReader(MakeChunkTag("DC_INFO "), version);
            ASSERT_NE(reader, nullptr) << c._classId << " v" << version;
        }
        const COM_HANDLE record = NewRecord(c._classId);
        DATA_CONTAINER* container = Container(record);
        ASSERT_NE(container, nullptr) << c._classId;
        EXPECT_EQ(container->GetClass(), descriptor);
        ASSERT_TRUE(Read(
            container,
            BuildCatalogueInfoPayload(3, 5, {{CLASS_RAW_FILE, 7700u + static_cast<u32>(c._classId)}}), 3));
        EXPECT_EQ(container->GetObjectCount(), 1u);
    }
    EXPECT_FALSE(IsDataContainerClassId(CLASS_DATA_CONTAINER_CONTENT));
}

TEST_F(DataContainerTest, ContentRefusesDataContainersButThePatchForm)
{
    struct CASE
    {
        i32 _classId;
        bool _accepted;
    };
    const CASE cases[] = {
        {CLASS_DATA_CONTAINER, false},       {CLASS_DATA_CONTAINER_CONTENT, false},
        {CLASS_DATA_CONTAINER_BUILD, false}, {CLASS_DATA_CONTAINER_LOADING_GROUP, false},
        {CLASS_DATA_CONTAINER_PATCH, true},  {CLASS_RAW_FILE, true},
    };
    for (const CASE& c : cases)
    {
        const COM_HANDLE holder = NewRecord(CLASS_DATA_CONTAINER_CONTENT);
        DATA_CONTAINER_CONTENT* content = static_cast<DATA_CONTAINER_CONTENT*>(holder->GetObject());
        ASSERT_NE(content, nullptr);
        const COM_HANDLE added = NewRecord(c._classId);
        content->AddContent(added.Get(), 0);
        EXPECT_EQ(content->GetContents().GetCount(), c._accepted ? 1u : 0u) << c._classId;
        content->AddContentById(static_cast<u32>(c._classId), 424242, 0, false);
        EXPECT_EQ(content->GetContents().GetCount(), c._accepted ? 2u : 0u) << c._classId;
    }
}

TEST_F(DataContainerTest, ContentChunksReadWriteAndDropDuplicateCatalogs)
{
    const COM_HANDLE holder = NewRecord(CLASS_DATA_CONTAINER_CONTENT);
    DATA_CONTAINER_CONTENT* content = static_cast<DATA_CONTAINER_CONTENT*>(holder->GetObject());
    const std::vector<u8> catalogs =
        BuildCatalogListChunk({{CLASS_CATALOG, 1}, {CLASS_CATALOG, 2}, {CLASS_CATALOG, 1}});
    // The chunk's payload starts after its 16-byte header.
    CHUNK_STREAM stream(catalogs.data() + 16, static_cast<u32>(catalogs.size() - 16));
    ASSERT_TRUE(DATA_CONTAINER_CONTENT::ReadCatalogs(stream, content));
    ASSERT_EQ(content->GetCatalogs().GetCount(), 2u);
    EXPECT_EQ(content->GetCatalogs()[1]._instanceId, 2u);

    // Expected count and filters written by the class's writers, read into a new object.
    MEMORY_STREAM out(64u);
    std::vector<u8> filters = {3, 0, 0, 0};
    for (u32 word : {65u, 1u, 10u, 65u, 2u, 20u, 3u, 9u, 30u})
        for (u32 i = 0; i < 4; ++i)
            filters.push_back(static_cast<u8>(word >> (8 * i)));
    CHUNK_STREAM filterStream(filters.data(), static_cast<u32>(filters.size()));
    ASSERT_TRUE(DATA_CONTAINER_CONTENT::ReadFilters(filterStream, content));
    const u8 expected[] = {12, 0, 0, 0};
    CHUNK_STREAM expectedStream(expected, 4);
    ASSERT_TRUE(DATA_CONTAINER_CONTENT::ReadExpectedCount(expectedStream, content));
    DATA_CONTAINER_CONTENT::WriteExpectedCount(out, content, nullptr);
    DATA_CONTAINER_CONTENT::WriteFilters(out, content, nullptr);
    const u8* bytes = static_cast<const u8*>(out.GetBlock());
    std::vector<u8> written(bytes, bytes + out.GetSize());
    ASSERT_EQ(written.size(), 4u + filters.size());

    const COM_HANDLE copy = NewRecord(CLASS_DATA_CONTAINER_CONTENT);
    DATA_CONTAINER_CONTENT* restored = static_cast<DATA_CONTAINER_CONTENT*>(copy->GetObject());
    CHUNK_STREAM back(written.data(), static_cast<u32>(written.size()));
    ASSERT_TRUE(DATA_CONTAINER_CONTENT::ReadExpectedCount(back, restored));
    ASSERT_TRUE(DATA_CONTAINER_CONTENT::ReadFilters(back, restored));
    EXPECT_EQ(restored->GetExpectedCount(), 12u);
    ASSERT_EQ(restored->GetFilters().GetCount(), 3u);
    EXPECT_EQ(restored->GetFilters()[2]._value, 30u);
    EXPECT_TRUE(restored->GetCatalogs().IsEmpty());

    // No writer for the catalog list; counts past the bytes are refused.
    const COM_CLASS_DESCRIPTOR* descriptor = holder->GetClassDescriptor();
    for (const COM_CHUNK_HANDLER* handler : descriptor->GetChunkWriters())
        EXPECT_NE(handler->GetTag(), MakeChunkTag("DCCATALO"));
    std::vector<u8> tooMany = {0xFF, 0xFF, 0, 0, 1, 0, 0, 0};
    CHUNK_STREAM badFilters(tooMany.data(), static_cast<u32>(tooMany.size()));
    EXPECT_FALSE(DATA_CONTAINER_CONTENT::ReadFilters(badFilters, restored));
    CHUNK_STREAM badCatalogs(tooMany.data(), static_cast<u32>(tooMany.size()));
    EXPECT_FALSE(DATA_CONTAINER_CONTENT::ReadCatalogs(badCatalogs, restored));
}

TEST_F(DataContainerTest, ContentForwardsPreloadsButToScenesAndAreas)
{
    TESTING::EnsureContainerClasses();
    const COM_HANDLE holder = NewRecord(CLASS_DATA_CONTAINER_CONTENT);
    DATA_CONTAINER_CONTENT* content = static_cast<DATA_CONTAINER_CONTENT*>(holder->GetObject());
    const COM_HANDLE first = TESTING::NewObject(TESTING::UNLOAD_RECORDING_OBJECT::CLASS_ID);
    const COM_HANDLE second = TESTING::NewObject(TESTING::UNLOAD_RECORDING_OBJECT::CLASS_ID);
    content->AddContent(first.Get(), 0);
    content->AddContent(second.Get(), 0);
    COM_ID holderIds;
    content->Preload(3.0f, holderIds, false, true);
    for (const COM_HANDLE* handle : {&first, &second})
    {
        auto* object = static_cast<TESTING::UNLOAD_RECORDING_OBJECT*>((*handle)->PeekObject());
        EXPECT_EQ(object->_preloads, std::vector<float>{3.0f});
        EXPECT_TRUE(object->_lastForce);
    }
}

TEST_F(DataContainerTest, CatalogsReadTheContainersReadyByte)
{
    const COM_HANDLE catalogRecord = NewRecord(CLASS_CATALOG);
    CATALOG* catalog = CATALOG::FromObject(catalogRecord->GetObject());
    const COM_HANDLE container = NewRecord(CLASS_DATA_CONTAINER);
    container->SetFlags(COM_INSTANCE::FLAG_READY);
    catalog->AddContent(container.Get(), 0);
    EXPECT_FALSE(catalog->AreContainersReady());
    Container(container)->SetReady(true);
    EXPECT_TRUE(catalog->AreContainersReady());
}

TEST_F(DataContainerTest, HelperIsAPlainContentContainer)
{
    COM_CLASS_DESCRIPTOR* descriptor = GetInstantiableClassDescriptor(CLASS_DATA_CONTAINER_HELPER);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->GetParent()->GetClassId(), CLASS_COMMUNICATOR_CONTAINER);
    EXPECT_EQ(descriptor->GetInstanceSize(), DATA_CONTAINER_HELPER_SIZE);
    EXPECT_EQ(GetInstantiableClassDescriptor(CLASS_DATA_CONTAINER_CONTENT)->GetInstanceSize(),
              DATA_CONTAINER_CONTENT_SIZE);
    const COM_HANDLE helper = NewRecord(CLASS_DATA_CONTAINER_HELPER);
    ASSERT_NE(helper->GetObject(), nullptr);
}
} // namespace
} // namespace KMT
