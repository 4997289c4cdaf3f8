// Containers, raw files and resources: their chunk payloads (well-formed, truncated, corrupt),
// contents and holders.
#include "object_model/communicator_container.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_instance.h"
#include "object_model/com_resource.h"
#include "object_model/kernel_class_bank.h"
#include "object_model/raw_file.h"
#include "object_model/tests/om_test_support.h"

#include "kernel/kernel_hooks.h"
#include "kernel/io/bigfile.h"
#include "kernel/provider.h"
#include "kernel/io/memory_stream.h"

#include "core/chunk_stream.h"
#include "kernel/io/data_node.h"
#include "tools/stored_communicators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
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
        EXPECT_EQ(list->GetContainerClassId(), 2u);
        EXPECT_EQ(list->GetContainerInstanceId(), static_cast<i32>(100 + c._version));
        ASSERT_EQ(list->GetCount(), 2u);
        EXPECT_EQ(list->GetEntry(0)->_classId, 65u);
        EXPECT_EQ(list->GetEntry(0)->_instanceId, 7);
        EXPECT_EQ(list->GetEntry(0)->_flag, 1u);
        EXPECT_EQ(list->GetEntry(1)->_flag, 0u);
        EXPECT_EQ(list->GetEntry(0)->_words[0], c._locations ? 0x1234u : 0xFFFFFFFFu);
        EXPECT_EQ(list->GetEntry(0)->_words[1], c._locations ? 9u : 0u);
        EXPECT_TRUE(list->GetEntry(0)->_handle.IsEmpty());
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
// Container classes of the game modules, registered here under their ids as plain containers.
i64 ConstructTestContainer(void* memory, void*, void* record)
{
    COM_INSTANCE* instance = static_cast<COM_INSTANCE*>(record);
    new (memory) COMMUNICATOR_CONTAINER(instance, GetInstantiableClassDescriptor(instance->GetClassId()));
    return 0;
}

void DeclareTestContainer(COM_CLASS_DESCRIPTOR* d)
{
    d->SetMethodNative(0, ConstructTestContainer);
    d->SetMethodNative(1, DestroyCommunicator);
}

constexpr i32 AREA = 4000;
constexpr i32 SCRIPT_OBJECT = 4005;
constexpr i32 MOVIE = 4031;
constexpr i32 SCRIPT_BANK = 4333;
constexpr i32 LOADING_ZONE = 2153;
constexpr i32 CATALOG = 3;
constexpr i32 DATA_CONTAINER = 29;
constexpr i32 DATA_CONTAINER_CONTENT = 34;
constexpr i32 RAW = static_cast<i32>(STORED_RAW_FILE_CLASS);

// The banks of the game modules' ids, attached here when no other test did.
struct GAME_CONTAINER_BANK : COM_CLASS_MODULE
{
    explicit GAME_CONTAINER_BANK(i32 baseId) : COM_CLASS_MODULE(baseId) { AttachBank(_slots, 1000); }
    COM_CLASS_DESCRIPTOR* _slots[1000];
};

void EnsureGameContainerClasses()
{
    TESTING::EnsureObjectModel();
    MODULE_ABC* registry = MODULE_ABC::Get();
    for (const i32 baseId : {2000, 4000})
    {
        if (registry->GetBank(static_cast<u32>(baseId) / MODULE_ABC::BANK_SIZE)._slotCount == 0)
            new GAME_CONTAINER_BANK(baseId); // kept for the process, as banks are
    }
    const std::pair<i32, const char*> classes[] = {{AREA, "AREA"},
                                                   {SCRIPT_OBJECT, "SCRIPT_OBJECT"},
                                                   {MOVIE, "MOVIE"},
                                                   {SCRIPT_BANK, "SCRIPT_BANK"},
                                                   {LOADING_ZONE, "LOADING_ZONE"}};
    for (auto [id, name] : classes)
    {
        if (GetInstantiableClassDescriptor(id) != nullptr)
            continue;
        const COM_CLASS_ROW row{id,
                                name,
                                FORM_CONTAINER,
                                COMMUNICATOR_CONTAINER::CLASS_ID,
                                COMMUNICATOR_CONTAINER::INSTANCE_SIZE,
                                DeclareTestContainer};
        RegisterClassRows(registry, &row, 1);
        registry->GetClassDescriptor(id)->InheritFromParent(); // registered after the banks were finalised
    }
}

// The archive keeps the dependency lists of catalogs, and of the classes a test names here.
std::vector<u32> g_keptDependencyClasses;

bool IsCatalogOrKeptClass(u32 classId)
{
    for (u32 extra : g_keptDependencyClasses)
    {
        if (extra == classId)
            return true;
    }
    const COM_CLASS_DESCRIPTOR* catalog = GetInstantiableClassDescriptor(CATALOG);
    return catalog != nullptr && catalog->IsCatalogClass(static_cast<i32>(classId));
}

// An archive registered for one test whose dependency file keeps the lists of the given classes
// too (the wider catalog test is installed only while the archive is read).
class KEPT_DEPENDENCIES_ARCHIVE
{
public:
    KEPT_DEPENDENCIES_ARCHIVE(const ARCHIVE_WRITER& writer, const std::string& folder,
                              const std::string& name, std::vector<u32> classes)
    {
        PROVIDER::Create();
        TESTING::EnsureObjectModel();
        std::filesystem::create_directories(folder);
        std::string error;
        EXPECT_TRUE(writer.Write(folder, name, &error)) << error;
        g_keptDependencyClasses = std::move(classes);
        const KERNEL_HOOKS installed = GetKernelHooks();
        KERNEL_HOOKS wider = installed;
        wider._isCatalogClass = IsCatalogOrKeptClass;
        SetKernelHooks(wider);
        EXPECT_TRUE(DATABASE_SERVICE::Get()->RegisterArchive(STRING(folder.c_str()), STRING(name.c_str()),
                                                             COM_DATABASE::MODE_ADDITIONAL, 0));
        SetKernelHooks(installed);
        g_keptDependencyClasses.clear();
        for (COM_DATABASE* database : COM_SERVICE::Get()->GetArchiveList())
        {
            if (database->GetName().Equals(STRING(name.c_str())))
                _database = database;
        }
        EXPECT_NE(_database, nullptr);
    }
    ~KEPT_DEPENDENCIES_ARCHIVE()
    {
        if (_database == nullptr)
            return;
        COM_SERVICE::Get()->RemoveDatabase(_database, true);
        delete _database;
    }
    COM_DATABASE* Get() const { return _database; }

private:
    COM_DATABASE* _database = nullptr;
};

std::vector<u8> Bytes(u32 count)
{
    return std::vector<u8>(count, 0);
}

// A container for one test, in the given database; freed with the test.
class CONTAINER_SCOPE
{
public:
    CONTAINER_SCOPE(COM_DATABASE* database, i32 classId, i32 instanceId, bool member)
        : _record(CreateResidentInstance(database, classId, instanceId))
    {
        if (member)
            _record->SetFlags(COM_INSTANCE::FLAG_CONTAINER_MEMBER);
        _container = static_cast<COMMUNICATOR_CONTAINER*>(_record->GetObject());
    }
    ~CONTAINER_SCOPE()
    {
        _record->ReleaseObject();
        _record->FreeRecord();
    }
    COMMUNICATOR_CONTAINER* operator->() const { return _container; }
    COMMUNICATOR_CONTAINER* Get() const { return _container; }

private:
    COM_INSTANCE* _record;
    COMMUNICATOR_CONTAINER* _container;
};

// Contents as (class id, instance id, flag), in order.
std::vector<std::tuple<i32, i32, i32>> ContentsOf(const COMMUNICATOR_CONTAINER* container)
{
    std::vector<std::tuple<i32, i32, i32>> out;
    for (const COMMUNICATOR_CONTAINER::CONTENT_ENTRY& entry : container->GetContents())
    {
        const COM_INSTANCE* instance = entry._handle.Get();
        out.emplace_back(instance ? instance->GetClassId() : 0, instance ? instance->GetInstanceId() : 0,
                         entry._flag);
    }
    return out;
}

// Frees a record a test made live and nobody holds.
void DropLive(i32 classId, i32 instanceId)
{
    COM_INSTANCE* record = COM_SERVICE::Get()->FindLiveInstance(classId, instanceId);
    if (record == nullptr || record->GetReferenceCount() != 0)
        return;
    GetInstantiableClassDescriptor(classId)->RemoveInstance(record);
    record->FreeRecord();
}

struct APPLY_CASE
{
    i32 _containerClass;
    std::vector<std::tuple<i32, i32, i32>> _expected;
};
} // namespace

// "LOADCONT" resolves the stored references through the object service: archived ones become
// contents, live instances of in-memory databases and unknown ones do not, and a catalog takes
// its data containers last, smaller ids first.
TEST(ContainerDependencyTest, LoadContentsTakeArchivedInstancesOnly)
{
    TESTING::DESTROYER_SCOPE destroyer(false);
    TESTING::TEMP_FOLDER folder;
    ARCHIVE_WRITER writer;
    for (auto [classId, instanceId] :
         {std::pair{RAW, 7}, std::pair{DATA_CONTAINER, 5}, std::pair{DATA_CONTAINER, 3}})
        writer.AddEntry(static_cast<u32>(classId), static_cast<u32>(instanceId), Bytes(8));
    TESTING::ARCHIVE_SCOPE archive(writer, folder.Path() + "/Load", "Load");
    COM_DATABASE* memory = COM_SERVICE::Get()->GetDynamicDatabaseOrCreate();
    COM_INSTANCE* live = CreateResidentInstance(memory, RAW, 8);
    GetInstantiableClassDescriptor(RAW)->AddInstance(live);
    const APPLY_CASE cases[] = {
        {COMMUNICATOR_CONTAINER::CLASS_ID, {{DATA_CONTAINER, 5, 0}, {RAW, 7, 1}, {DATA_CONTAINER, 3, 0}}},
        {CATALOG, {{RAW, 7, 1}, {DATA_CONTAINER, 3, 0}, {DATA_CONTAINER, 5, 0}}},
    };
    for (const APPLY_CASE& c : cases)
    {
        SCOPED_TRACE(c._containerClass);
        CONTAINER_SCOPE container(memory, c._containerClass, 1, false);
        PAYLOAD payload;
        payload.U32(5).U32(29).U32(5).U8(0).U32(65).U32(7).U8(1).U32(45).U32(999).U8(0);
        payload.U32(65).U32(8).U8(1).U32(29).U32(3).U8(0);
        CHUNK_STREAM stream(payload._bytes.data(), static_cast<u32>(payload._bytes.size()));
        const COM_CLASS_DESCRIPTOR* cls = container->GetClass();
        ASSERT_TRUE(cls->FindChunkReader(MakeChunkTag("COM_CONT"), 6)->_reader(stream, container.Get()));
        CHUNK_STREAM empty(nullptr, 0);
        ASSERT_TRUE(cls->FindChunkReader(MakeChunkTag("LOADCONT"), 2)->_reader(empty, container.Get()));
        EXPECT_EQ(container->GetDependencyList(), nullptr);
        EXPECT_EQ(ContentsOf(container.Get()), c._expected);
        for (const auto& entry : container->GetContents())
            EXPECT_EQ(entry._handle->GetDatabase(), archive.Get());
    }
    EXPECT_EQ(live->GetReferenceCount(), 0);
    GetInstantiableClassDescriptor(RAW)->RemoveInstance(live);
    live->FreeRecord();
    destroyer.Drain();
}

// An archived reference whose class keeps no instance table (here: an unknown class) becomes a
// stored record of the main database with the location found for it.
TEST(ContainerDependencyTest, UnresolvedReferencesWithALocationBecomeStoredRecords)
{
    TESTING::DESTROYER_SCOPE destroyer(false);
    TESTING::TEMP_FOLDER folder;
    constexpr u32 UNKNOWN_CLASS = 77001;
    ARCHIVE_WRITER writer;
    writer.AddEntry(UNKNOWN_CLASS, 4, Bytes(12));
    TESTING::ARCHIVE_SCOPE archive(writer, folder.Path() + "/Unknown", "Unknown");
    COM_SERVICE* service = COM_SERVICE::Get();
    COM_DATABASE* main = service->GetMainDatabase();
    CONTAINER_SCOPE container(service->GetDynamicDatabaseOrCreate(), COMMUNICATOR_CONTAINER::CLASS_ID, 1,
                              false);
    DEPENDENCY_LIST list(COMMUNICATOR_CONTAINER::CLASS_ID, 1);
    list.Add(UNKNOWN_CLASS, 4, 0xFFFFFFFFu, 0xFFFFFFFFu, 1);
    list.Add(UNKNOWN_CLASS, 5, 0xFFFFFFFFu, 0xFFFFFFFFu, 1); // nowhere: skipped
    container->ApplyDependencyList(list);
    EXPECT_TRUE(list.GetEntry(0)->_handle.IsEmpty());
    EXPECT_EQ(list.GetEntry(0)->_location._database, archive.Get());
    EXPECT_EQ(list.GetEntry(1)->_location._database, nullptr);
    ASSERT_EQ(container->GetContents().GetCount(), 1u);
    const COM_INSTANCE* record = container->GetContents()[0]._handle.Get();
    EXPECT_TRUE(record->IsStored());
    EXPECT_EQ(record->GetDatabase(), main != nullptr ? main : archive.Get());
    EXPECT_EQ(record->GetStoredSize(), 12u);
    EXPECT_EQ(container->GetContents()[0]._flag, 1);
}

struct ACCEPT_CASE
{
    const char* _name;
    i32 _containerClass;
    bool _member;
    i32 _classId;
    i32 _instanceId;
    bool _accepted;
    enum RECORD
    {
        NONE,
        IN_CONTAINER_DATABASE,
        IN_ARCHIVE
    } _record;
};

// What a container admits from its stored data, and the records some classes make for it.
TEST(ContainerDependencyTest, AcceptContentByContainerClass)
{
    EnsureGameContainerClasses();
    TESTING::DESTROYER_SCOPE destroyer(false);
    TESTING::TEMP_FOLDER folder;
    ARCHIVE_WRITER writer;
    writer.AddEntry(STORED_RAW_FILE_CLASS, 503, Bytes(10));
    TESTING::ARCHIVE_SCOPE archive(writer, folder.Path() + "/Accept", "Accept");
    COM_SERVICE* service = COM_SERVICE::Get();
    COM_DATABASE* database = service->AddMemoryDatabase(STRING("ContainerTests"));
    const ACCEPT_CASE cases[] = {
        {"an area makes a catalog's record", AREA, true, CATALOG, 501, true,
         ACCEPT_CASE::IN_CONTAINER_DATABASE},
        {"an area admits others as they are", AREA, true, RAW, 502, true, ACCEPT_CASE::NONE},
        {"a script object admits catalogs only", SCRIPT_OBJECT, true, RAW, 502, false, ACCEPT_CASE::NONE},
        {"a script object admits a catalog", SCRIPT_OBJECT, true, CATALOG, 506, true, ACCEPT_CASE::NONE},
        {"a movie records an archived one in its archive", MOVIE, true, RAW, 503, true,
         ACCEPT_CASE::IN_ARCHIVE},
        {"a script bank makes an in-memory record", SCRIPT_BANK, true, RAW, 504, true,
         ACCEPT_CASE::IN_CONTAINER_DATABASE},
        {"a script bank refuses an unknown loading zone", SCRIPT_BANK, true, LOADING_ZONE, 505, false,
         ACCEPT_CASE::NONE},
        {"a loading zone refuses data containers", LOADING_ZONE, false, 55, 507, false, ACCEPT_CASE::NONE},
        {"a loading zone admits the rest", LOADING_ZONE, false, RAW, 508, true, ACCEPT_CASE::NONE},
        {"outside a data container all is admitted", SCRIPT_OBJECT, false, RAW, 509, true, ACCEPT_CASE::NONE},
    };
    for (const ACCEPT_CASE& c : cases)
    {
        SCOPED_TRACE(c._name);
        CONTAINER_SCOPE container(database, c._containerClass, 1, c._member);
        ASSERT_NE(container.Get(), nullptr);
        ASSERT_EQ(container->GetClass()->GetClassId(), c._containerClass);
        EXPECT_EQ(container->AcceptContent(static_cast<u32>(c._classId), c._instanceId), c._accepted);
        COM_INSTANCE* record = service->FindLiveInstance(c._classId, c._instanceId);
        switch (c._record)
        {
        case ACCEPT_CASE::NONE:
            EXPECT_EQ(record, nullptr);
            break;
        case ACCEPT_CASE::IN_CONTAINER_DATABASE:
            ASSERT_NE(record, nullptr);
            EXPECT_TRUE(record->IsResident());
            EXPECT_EQ(record->GetDatabase(), database);
            EXPECT_TRUE(record->GetName().IsEmpty());
            break;
        case ACCEPT_CASE::IN_ARCHIVE:
            ASSERT_NE(record, nullptr);
            EXPECT_TRUE(record->IsStored());
            EXPECT_EQ(record->GetDatabase(), archive.Get());
            EXPECT_EQ(record->GetStoredSize(), 10u);
            break;
        }
        DropLive(c._classId, c._instanceId);
    }
    EXPECT_TRUE(service->RemoveDatabase(database, false));
    delete database;
}

// A loading zone keeps a data container only with data of its own or of its patch, and a
// content-data container only with stored dependencies.
TEST(ContainerDependencyTest, LoadingZonesDropEmptyDataContainers)
{
    EnsureGameContainerClasses();
    TESTING::DESTROYER_SCOPE destroyer(false);
    TESTING::TEMP_FOLDER folder;
    ARCHIVE_WRITER writer;
    writer.AddEntry(DATA_CONTAINER, 10, Bytes(20));
    writer.AddEntry(49, 10, Bytes(60)); // its patch has data
    writer.AddEntry(DATA_CONTAINER, 11, Bytes(20));
    writer.AddEntry(55, 12, Bytes(100));
    writer.AddEntry(DATA_CONTAINER_CONTENT, 13, Bytes(8));
    writer.AddEntry(DATA_CONTAINER_CONTENT, 14, Bytes(8));
    ARCHIVE_WRITER_DEPENDENCY dependency;
    dependency._classId = STORED_RAW_FILE_CLASS;
    dependency._instanceId = 15;
    writer.AddDependencies(DATA_CONTAINER_CONTENT, 14, {dependency});
    writer.AddEntry(STORED_RAW_FILE_CLASS, 15, Bytes(8));
    KEPT_DEPENDENCIES_ARCHIVE archive(writer, folder.Path() + "/Zone", "Zone",
                                      {static_cast<u32>(DATA_CONTAINER_CONTENT)});
    {
        CONTAINER_SCOPE zone(archive.Get(), LOADING_ZONE, 1, false);
        DEPENDENCY_LIST list(LOADING_ZONE, 1);
        for (auto [classId, instanceId] : {std::pair{DATA_CONTAINER, 10}, std::pair{DATA_CONTAINER, 11},
                                           std::pair{55, 12}, std::pair{DATA_CONTAINER_CONTENT, 13},
                                           std::pair{DATA_CONTAINER_CONTENT, 14}, std::pair{RAW, 15}})
            list.Add(static_cast<u32>(classId), instanceId, 0xFFFFFFFFu, 0xFFFFFFFFu, 1);
        zone->ApplyDependencyList(list);
        const std::vector<std::tuple<i32, i32, i32>> expected = {
            {DATA_CONTAINER, 10, 1}, {55, 12, 1}, {DATA_CONTAINER_CONTENT, 14, 1}, {RAW, 15, 1}};
        EXPECT_EQ(ContentsOf(zone.Get()), expected);
        // The dropped ones are held by nothing.
        EXPECT_TRUE(list.GetEntry(1)->_handle.IsEmpty());
        EXPECT_TRUE(list.GetEntry(3)->_handle.IsEmpty());
    }
    DropLive(49, 10);
    destroyer.Drain();
}

// A content-data container takes each content's stored dependency tree, dependencies before the
// node, once each, with the data containers it met added after, then the content itself.
TEST(ContainerDependencyTest, ContentDataContainersTakeWholeDependencyTrees)
{
    TESTING::DESTROYER_SCOPE destroyer(false);
    TESTING::TEMP_FOLDER folder;
    ARCHIVE_WRITER writer;
    auto dependencies = [](std::initializer_list<std::pair<i32, i32>> list)
    {
        std::vector<ARCHIVE_WRITER_DEPENDENCY> out;
        for (auto [classId, instanceId] : list)
        {
            ARCHIVE_WRITER_DEPENDENCY d;
            d._classId = static_cast<u32>(classId);
            d._instanceId = static_cast<u32>(instanceId);
            out.push_back(d);
        }
        return out;
    };
    for (i32 id : {20, 21, 22, 23})
        writer.AddEntry(STORED_RAW_FILE_CLASS, static_cast<u32>(id), Bytes(8));
    writer.AddEntry(DATA_CONTAINER, 24, Bytes(50));
    writer.AddEntry(1016, 30, Bytes(8));
    writer.AddDependencies(STORED_RAW_FILE_CLASS, 20,
                           dependencies({{RAW, 21}, {RAW, 22}, {DATA_CONTAINER, 24}}));
    writer.AddDependencies(STORED_RAW_FILE_CLASS, 21, dependencies({{RAW, 22}, {RAW, 23}}));
    writer.AddDependencies(STORED_RAW_FILE_CLASS, 22, dependencies({{RAW, 21}})); // back up the tree
    KEPT_DEPENDENCIES_ARCHIVE archive(writer, folder.Path() + "/Tree", "Tree", {STORED_RAW_FILE_CLASS});
    {
        CONTAINER_SCOPE container(COM_SERVICE::Get()->GetDynamicDatabaseOrCreate(), DATA_CONTAINER_CONTENT, 1,
                                  false);
        DEPENDENCY_LIST list(DATA_CONTAINER_CONTENT, 1);
        list.Add(STORED_RAW_FILE_CLASS, 20, 0xFFFFFFFFu, 0xFFFFFFFFu, 1);
        list.Add(1016, 30, 0xFFFFFFFFu, 0xFFFFFFFFu, 1); // a localization container: skipped
        container->ApplyDependencyList(list);
        const std::vector<std::tuple<i32, i32, i32>> expected = {
            {RAW, 22, 0}, {RAW, 23, 0}, {RAW, 21, 0}, {DATA_CONTAINER, 24, 1}, {RAW, 20, 1}};
        EXPECT_EQ(ContentsOf(container.Get()), expected);
    }
    destroyer.Drain();
}

// A dependency chain longer than the walk's depth bound is cut there, deepest node first.
TEST(ContainerDependencyTest, DependencyChainsStopAtTheDepthBound)
{
    TESTING::DESTROYER_SCOPE destroyer(false);
    TESTING::TEMP_FOLDER folder;
    constexpr u32 FIRST = 1000;
    constexpr u32 LENGTH = COMMUNICATOR_CONTAINER::MAX_DEPENDENCY_DEPTH + 44;
    ARCHIVE_WRITER writer;
    for (u32 i = 0; i < LENGTH; ++i)
    {
        writer.AddEntry(STORED_RAW_FILE_CLASS, FIRST + i, Bytes(8));
        ARCHIVE_WRITER_DEPENDENCY next;
        next._classId = STORED_RAW_FILE_CLASS;
        next._instanceId = FIRST + i + 1;
        if (i + 1 < LENGTH)
            writer.AddDependencies(STORED_RAW_FILE_CLASS, FIRST + i, {next});
    }
    KEPT_DEPENDENCIES_ARCHIVE archive(writer, folder.Path() + "/Chain", "Chain", {STORED_RAW_FILE_CLASS});
    {
        CONTAINER_SCOPE container(COM_SERVICE::Get()->GetDynamicDatabaseOrCreate(), DATA_CONTAINER_CONTENT, 1,
                                  false);
        DEPENDENCY_LIST list(DATA_CONTAINER_CONTENT, 1);
        list.Add(STORED_RAW_FILE_CLASS, FIRST, 0xFFFFFFFFu, 0xFFFFFFFFu, 1);
        container->ApplyDependencyList(list);
        const auto contents = ContentsOf(container.Get());
        ASSERT_EQ(contents.size(), COMMUNICATOR_CONTAINER::MAX_DEPENDENCY_DEPTH + 1u);
        EXPECT_EQ(std::get<1>(contents.front()),
                  static_cast<i32>(FIRST + COMMUNICATOR_CONTAINER::MAX_DEPENDENCY_DEPTH));
        EXPECT_EQ(std::get<1>(contents.back()), static_cast<i32>(FIRST));
    }
    destroyer.Drain();
}

// A catalog inside a data container takes its contents from the archive's dependency records
// when the loader asks it to, its data containers last.
TEST(ContainerDependencyTest, CatalogMemberRequestsItsStoredDependencies)
{
    // The archive keeps dependency lists of catalog classes only, as the provider tells it.
    PROVIDER::Create();
    TESTING::DESTROYER_SCOPE destroyer(false);
    ASSERT_TRUE(PROVIDER::Get()->IsCatalogClass(3));
    EXPECT_FALSE(PROVIDER::Get()->IsCatalogClass(2));
    TESTING::TEMP_FOLDER folder;
    ARCHIVE_WRITER writer;
    ARCHIVE_WRITER_DEPENDENCY dataContainer;
    dataContainer._classId = DATA_CONTAINER;
    dataContainer._instanceId = 4;
    ARCHIVE_WRITER_DEPENDENCY rawFile;
    rawFile._classId = STORED_RAW_FILE_CLASS;
    rawFile._instanceId = 7;
    writer.AddDependencies(CATALOG, 10, {dataContainer, rawFile});
    writer.AddEntry(DATA_CONTAINER, 4, Bytes(50));
    writer.AddEntry(STORED_RAW_FILE_CLASS, 7, Bytes(8));
    TESTING::ARCHIVE_SCOPE archive(writer, folder.Path() + "/Deps", "Deps");
    {
        CONTAINER_SCOPE catalog(COM_SERVICE::Get()->GetDynamicDatabaseOrCreate(), CATALOG, 10, true);
        catalog->RequestContentLoad();
        const std::vector<std::tuple<i32, i32, i32>> expected = {{RAW, 7, 1}, {DATA_CONTAINER, 4, 1}};
        EXPECT_EQ(ContentsOf(catalog.Get()), expected);
        // Only once.
        catalog->RequestContentLoad();
        EXPECT_EQ(catalog->GetContents().GetCount(), 2u);
        // A data-container member releases only its data containers.
        COM_INSTANCE* raw = catalog->GetContents()[0]._handle.Get();
        COM_INSTANCE* data = catalog->GetContents()[1]._handle.Get();
        EXPECT_EQ(data->GetReferenceCount(), 1);
        catalog->ReleaseContents();
        EXPECT_EQ(raw->GetReferenceCount(), 1);
        EXPECT_TRUE(catalog->GetContents()[1]._handle.IsEmpty());
    }
    destroyer.Drain();
}

// The description of a container holds each content's description; containers that hold each
// other are described once on a branch.
TEST(ContainerDependencyTest, DescriptionsHoldTheContents)
{
    TESTING::EnsureObjectModel();
    COM_DATABASE* memory = COM_SERVICE::Get()->GetDynamicDatabaseOrCreate();
    CONTAINER_SCOPE outer(memory, COMMUNICATOR_CONTAINER::CLASS_ID, 61, false);
    CONTAINER_SCOPE inner(memory, COMMUNICATOR_CONTAINER::CLASS_ID, 62, false);
    COM_INSTANCE* file = CreateResidentInstance(memory, RAW, 63);
    file->SetName("Readme");
    outer->GetInstance()->SetName("Outer");
    outer->AddContent(file, 0);
    outer->AddContent(inner->GetInstance(), 0);
    inner->AddContent(outer->GetInstance(), 0);
    DATA_NODE* node = outer->CreateDescription();
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->GetName().GetData(), "COMMUNICATOR_CONTAINER");
    EXPECT_STREQ(node->GetChild("Name").GetString().GetData(), "Outer");
    EXPECT_EQ(node->GetChild("Id").GetInt64(), 61);
    EXPECT_EQ(node->GetChild("Ptr").GetInt64(), static_cast<i64>(reinterpret_cast<intptr_t>(outer.Get())));
    ASSERT_EQ(node->GetChildCount(), 5u);
    const DATA_NODE* fileNode = node->GetChildAt(3);
    EXPECT_STREQ(fileNode->GetName().GetData(), "RAW_FILE");
    EXPECT_STREQ(fileNode->GetChild("Name").GetString().GetData(), "Readme");
    const DATA_NODE* innerNode = node->GetChildAt(4);
    ASSERT_EQ(innerNode->GetChildCount(), 4u);
    EXPECT_EQ(innerNode->GetChildAt(3)->GetChild("Id").GetInt64(), 61);
    EXPECT_EQ(innerNode->GetChildAt(3)->GetChildCount(), 3u);
    delete node;
    inner->ReleaseContents();
    outer->ReleaseContents();
    file->FreeRecord();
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
