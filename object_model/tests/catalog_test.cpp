// Catalogs: data-container readiness and settings through the hooks, save and secondary data
// forwarded to the content, the display hook, registered objects, attached catalogs, and the
// stored catalog of the fixture archive.
#include "object_model/catalog.h"

#include "object_model/class_declaration.h"
#include "object_model/communicator_partition.h"
#include "object_model/tests/om_test_support.h"
#include "tools/sample_archive.h"
#include "tools/stored_communicators.h"

#include "core/byte_buffer.h"
#include "kernel/io/memory_stream.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace KMT;
using namespace KMT::TESTING;

namespace
{
constexpr i32 SAVING_CLASS = 66921;

struct SAVING_OBJECT : COMMUNICATOR
{
    SAVING_OBJECT(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls) : COMMUNICATOR(instance, cls) {}
    void WriteSaveData(BYTE_BUFFER& buffer) override { buffer.AppendU32(_value); }
    void ReadSaveData(STREAM& stream) override { stream.ReadU32(_value); }
    void WriteSecondarySaveData(BYTE_BUFFER& buffer) override { buffer.AppendU32(_value + 1000); }
    void ReadSecondarySaveData(STREAM& stream) override { stream.ReadU32(_secondary); }
    u32 _value = 0;
    u32 _secondary = 0;
};

i64 ConstructSaving(void* memory, void*, void* record)
{
    COM_INSTANCE* instance = static_cast<COM_INSTANCE*>(record);
    new (memory) SAVING_OBJECT(instance, GetInstantiableClassDescriptor(SAVING_CLASS));
    return 0;
}

void DeclareSaving(COM_CLASS_DESCRIPTOR* d)
{
    d->SetMethodNative(METHOD_CONSTRUCTOR, ConstructSaving);
    d->SetMethodNative(METHOD_DESTRUCTOR, DestroyCommunicator);
}

// Fakes of the loading subsystem and the 3D engine.
std::set<const COMMUNICATOR*> g_readyContainers;
u32 g_lowDefCalls = 0;
u32 g_highDefCalls = 0;
u32 g_biasCalls = 0;
u32 g_displayCalls = 0;

CATALOG_HOOKS FakeHooks()
{
    CATALOG_HOOKS hooks;
    hooks._isDataContainerReady = [](COMMUNICATOR* container)
    { return g_readyContainers.count(container) != 0; };
    hooks._setForceLowDef = [](COMMUNICATOR*, bool) { ++g_lowDefCalls; };
    hooks._setForceHighDef = [](COMMUNICATOR*, bool) { ++g_highDefCalls; };
    hooks._setTextureStreamingBias = [](COMMUNICATOR*, i32) { ++g_biasCalls; };
    hooks._display = [](CATALOG*, u8, u8) { ++g_displayCalls; };
    return hooks;
}

class CatalogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModel();
        if (GetInstantiableClassDescriptor(SAVING_CLASS) == nullptr)
        {
            MODULE_ABC* registry = MODULE_ABC::Get();
            COM_CLASS_DESCRIPTOR* d = COM_CLASS_DESCRIPTOR::ConstructDerived(
                "OM_SAVING_OBJECT", SAVING_CLASS, nullptr, sizeof(SAVING_OBJECT), DeclareSaving, nullptr,
                registry->GetClassDescriptor(CLASS_COMMUNICATOR), 2, 64);
            registry->RegisterClass(d);
            d->InheritFromParent();
            d->SetStateFlags(d->GetStateFlags() | COM_CLASS_DESCRIPTOR::STATE_SAVE_DATA |
                             COM_CLASS_DESCRIPTOR::STATE_SECONDARY_SAVE_DATA);
        }
        SetCatalogHooks(FakeHooks());
        g_readyContainers.clear();
        g_lowDefCalls = g_highDefCalls = g_biasCalls = g_displayCalls = 0;
    }
    void TearDown() override { SetCatalogHooks(CATALOG_HOOKS()); }
    // Declared first: its passes run once the test's handles are gone.
    DESTROYER_SCOPE _destroyer{false};

    static COM_HANDLE New(i32 classId)
    {
        return COM_HANDLE(GetInstantiableClassDescriptor(classId)->NewInstance(nullptr, true));
    }
    static CATALOG* Catalog(const COM_HANDLE& handle) { return CATALOG::FromObject(handle.GetObject()); }
};

TEST_F(CatalogTest, ClassesAndObjects)
{
    for (i32 id : {CLASS_CATALOG, CLASS_AREA_CATALOG, CLASS_OBJECT_CATALOG, CLASS_CHARACTER_CATALOG})
    {
        const COM_CLASS_DESCRIPTOR* d = GetInstantiableClassDescriptor(id);
        ASSERT_NE(d, nullptr) << id;
        EXPECT_EQ(d->GetInstanceSize(), CATALOG::INSTANCE_SIZE);
        EXPECT_TRUE(d->IsContainerClass());
        EXPECT_EQ(d->GetParent()->GetClassId(), CLASS_COMMUNICATOR_CONTAINER);
        EXPECT_EQ(d->IsCatalogClass(id), id == CLASS_CATALOG) << id;
        EXPECT_EQ(d->GetAccessLevel(), id == CLASS_CATALOG ? 4 : 2) << id;
        const COM_HANDLE handle = New(id);
        CATALOG* catalog = Catalog(handle);
        ASSERT_NE(catalog, nullptr) << id;
        EXPECT_EQ(catalog->GetDisplayFlag(), 1);
        EXPECT_EQ(catalog->GetMemorySize(), 160u);
    }
    EXPECT_EQ(GetInstantiableClassDescriptor(CLASS_CATALOG)->GetStateFlags() & 0x30u, 0x30u);
    EXPECT_EQ(GetInstantiableClassDescriptor(CLASS_OBJECT_CATALOG)->GetStateFlags() & 0x30u, 0u);
}

struct READY_CASE
{
    const char* _name;
    std::vector<bool> _containersReady; // data containers in content order; a raw file comes first
    bool _ready;
};

TEST_F(CatalogTest, ContainersReadyFollowsTheFirstDataContainer)
{
    const READY_CASE cases[] = {
        {"non-ready then ready", {false, true}, false},
        {"ready then non-ready", {true, false}, true},
        {"no data container", {}, true},
    };
    for (const READY_CASE& c : cases)
    {
        const COM_HANDLE handle = New(CLASS_CATALOG);
        CATALOG* catalog = Catalog(handle);
        const COM_HANDLE other = New(CLASS_COMMUNICATOR);
        catalog->AddContent(other.Get(), 0);
        std::vector<COM_HANDLE> containers;
        for (bool ready : c._containersReady)
        {
            containers.push_back(New(CLASS_DATA_CONTAINER));
            catalog->AddContent(containers.back().Get(), 0);
            if (ready)
                g_readyContainers.insert(containers.back().GetObject());
        }
        EXPECT_EQ(catalog->AreContainersReady(), c._ready) << c._name;
    }
}

TEST_F(CatalogTest, SettingsReachTheDataContainersOnlyWhenTheyChange)
{
    const COM_HANDLE handle = New(CLASS_CATALOG);
    CATALOG* catalog = Catalog(handle);
    const COM_HANDLE a = New(CLASS_DATA_CONTAINER);
    const COM_HANDLE b = New(CLASS_DATA_CONTAINER_PATCH);
    const COM_HANDLE raw = New(CLASS_RAW_FILE);
    catalog->AddContent(a.Get(), 0);
    catalog->AddContent(raw.Get(), 0);
    catalog->AddContent(b.Get(), 0);
    catalog->SetForceLowDef(false);
    EXPECT_EQ(g_lowDefCalls, 0u);
    catalog->SetForceLowDef(true);
    EXPECT_EQ(g_lowDefCalls, 2u);
    catalog->SetForceLowDef(true);
    EXPECT_EQ(g_lowDefCalls, 2u);
    catalog->SetForceHighDef(true);
    EXPECT_EQ(g_highDefCalls, 2u);
    catalog->SetTextureStreamingBias(0);
    EXPECT_EQ(g_biasCalls, 0u);
    catalog->SetTextureStreamingBias(-3);
    EXPECT_EQ(g_biasCalls, 2u);
    EXPECT_EQ(catalog->GetTextureStreamingBias(), -3);
}

TEST_F(CatalogTest, SecondaryDataWithoutSavingContentIsElevenBytes)
{
    const COM_HANDLE handle = New(CLASS_CATALOG);
    CATALOG* catalog = Catalog(handle);
    catalog->SetForceHighDef(true);
    catalog->SetTextureStreamingBias(5);
    BYTE_BUFFER buffer(64);
    catalog->WriteSecondarySaveData(buffer);
    ASSERT_EQ(buffer.GetLength(), 11u);
    const u8 expected[11] = {0, 0, 0, 0, 1, 0, 1, 5, 0, 0, 0};
    EXPECT_EQ(std::vector<u8>(buffer.GetData(), buffer.GetData() + 11),
              std::vector<u8>(expected, expected + 11));

    struct DISPLAY_CASE
    {
        u8 _display;
        u32 _calls;
    };
    for (const DISPLAY_CASE c : {DISPLAY_CASE{0, 1}, DISPLAY_CASE{1, 0}})
    {
        g_displayCalls = 0;
        const COM_HANDLE readerHandle = New(CLASS_CATALOG);
        CATALOG* reader = Catalog(readerHandle);
        std::vector<u8> bytes(expected, expected + 11);
        bytes[6] = c._display;
        bytes[5] = 1; // force low definition too
        MEMORY_STREAM stream(bytes.data(), static_cast<u32>(bytes.size()));
        reader->ReadSecondarySaveData(stream);
        EXPECT_EQ(g_displayCalls, c._calls) << int(c._display);
        EXPECT_TRUE(reader->GetForceHighDef());
        EXPECT_TRUE(reader->GetForceLowDef());
        EXPECT_EQ(reader->GetTextureStreamingBias(), 5);
        // The display byte is not stored back.
        EXPECT_EQ(reader->GetDisplayFlag(), 1);
    }
}

TEST_F(CatalogTest, SaveDataIsForwardedToContentWithSaveData)
{
    const COM_HANDLE handle = New(CLASS_CATALOG);
    CATALOG* catalog = Catalog(handle);
    const COM_HANDLE first = New(SAVING_CLASS);
    const COM_HANDLE objectCatalog = New(CLASS_OBJECT_CATALOG);
    const COM_HANDLE second = New(SAVING_CLASS);
    static_cast<SAVING_OBJECT*>(first.GetObject())->_value = 11;
    static_cast<SAVING_OBJECT*>(second.GetObject())->_value = 22;
    for (const COM_HANDLE* content : {&first, &objectCatalog, &second})
        catalog->AddContent(content->Get(), 0);
    BYTE_BUFFER save(64);
    catalog->WriteSaveData(save);
    EXPECT_EQ(std::vector<u8>(save.GetData(), save.GetData() + save.GetLength()),
              LittleWords({2, 0, 11, 2, 22}));
    BYTE_BUFFER secondary(64);
    catalog->WriteSecondarySaveData(secondary);
    EXPECT_EQ(secondary.GetLength(), 4u + 2u * 8u + 7u);

    static_cast<SAVING_OBJECT*>(first.GetObject())->_value = 0;
    static_cast<SAVING_OBJECT*>(second.GetObject())->_value = 0;
    MEMORY_STREAM in(save.GetData(), save.GetLength());
    catalog->ReadSaveData(in);
    EXPECT_EQ(static_cast<SAVING_OBJECT*>(first.GetObject())->_value, 11u);
    EXPECT_EQ(static_cast<SAVING_OBJECT*>(second.GetObject())->_value, 22u);
    MEMORY_STREAM secondIn(secondary.GetData(), secondary.GetLength());
    catalog->ReadSecondarySaveData(secondIn);
    EXPECT_EQ(static_cast<SAVING_OBJECT*>(second.GetObject())->_secondary, 1022u);

    // Damaged: an index past the content ends the reading; a count past the bytes is no crash.
    for (const std::vector<u8>& damaged : {LittleWords({1, 9, 5}), LittleWords({1000}), LittleWords({})})
    {
        static_cast<SAVING_OBJECT*>(first.GetObject())->_value = 3;
        std::vector<u8> bytes = damaged;
        MEMORY_STREAM stream(bytes.data(), static_cast<u32>(bytes.size()));
        catalog->ReadSaveData(stream);
        catalog->ReadSecondarySaveData(stream);
        EXPECT_EQ(static_cast<SAVING_OBJECT*>(first.GetObject())->_value, 3u);
    }
}

TEST_F(CatalogTest, RegisteredObjectsAndAttachedCatalogs)
{
    {
        const COM_HANDLE parentHandle = New(CLASS_CATALOG);
        const COM_HANDLE childHandle = New(CLASS_AREA_CATALOG);
        CATALOG* parent = Catalog(parentHandle);
        CATALOG* child = Catalog(childHandle);
        child->AttachToParent(parentHandle);
        EXPECT_EQ(parent->GetAttachedCatalogCount(), 1u);
        child->DetachFromParent();
        EXPECT_EQ(parent->GetAttachedCatalogCount(), 0u);
        child->AttachToParent(parentHandle);

        const COM_HANDLE a = New(CLASS_COMMUNICATOR);
        const COM_HANDLE b = New(CLASS_COMMUNICATOR);
        parent->AddObject(a);
        parent->AddObject(b);
        EXPECT_EQ(parent->GetObjectCount(), 2u);
        parent->RemoveObject(a);
        parent->RemoveObject(a);
        EXPECT_EQ(parent->GetObjectCount(), 1u);
        EXPECT_EQ(a->GetReferenceCount(), 1);
        EXPECT_EQ(b->GetReferenceCount(), 2);
        parent->ReleaseContent();
        EXPECT_EQ(parent->GetObjectCount(), 0u);
        EXPECT_EQ(b->GetReferenceCount(), 1);
    }
    _destroyer.Drain();
}

TEST_F(CatalogTest, StoredCatalogHoldsItsContent)
{
    TEMP_FOLDER folder;
    ARCHIVE_WRITER writer;
    AddStoredCommunicatorFixture(writer);
    AddPartitionFixture(writer);
    ARCHIVE_SCOPE archive(writer, folder.Path(), "Catalogs");
    {
        COM_HANDLE handle;
        ASSERT_TRUE(handle.SetFromIds(STORED_CATALOG_CLASS, FIXTURE_CATALOG_INSTANCE));
        CATALOG* catalog = Catalog(handle);
        ASSERT_NE(catalog, nullptr);
        ASSERT_EQ(catalog->GetContents().GetCount(), 2u);
        EXPECT_EQ(catalog->GetContents()[1]._handle->GetClassId(), CLASS_COMMUNICATOR_PARTITION);
        EXPECT_TRUE(catalog->AreContainersReady());
        COMMUNICATOR_PARTITION* partition =
            ComCast<COMMUNICATOR_PARTITION>(catalog->GetContents()[1]._handle.GetObject());
        ASSERT_NE(partition, nullptr);
        EXPECT_EQ(partition->GetPartCount(), 2u);
    }
    _destroyer.Drain();
}
TEST_F(CatalogTest, SampleArchiveHoldsACatalogAndAPartitionWithItsParts)
{
    TEMP_FOLDER folder;
    ARCHIVE_WRITER writer;
    AddSampleArchiveContents(writer);
    AddStoredCommunicatorSample(writer);
    ARCHIVE_SCOPE archive(writer, folder.Path(), SAMPLE_ARCHIVE_NAME);
    {
        COM_HANDLE handle;
        ASSERT_TRUE(handle.SetFromIds(STORED_CATALOG_CLASS, 100));
        CATALOG* catalog = Catalog(handle);
        ASSERT_NE(catalog, nullptr);
        ASSERT_EQ(catalog->GetContents().GetCount(), 2u);
        COMMUNICATOR_PARTITION* partition =
            ComCast<COMMUNICATOR_PARTITION>(catalog->GetContents()[1]._handle.GetObject());
        ASSERT_NE(partition, nullptr);
        const std::vector<STORED_PART> parts = FixtureParts();
        for (i32 i = 0; i < 2; ++i)
        {
            partition->LoadPart(i, COMMUNICATOR_PARTITION::LOAD_WAIT, 0, 0);
            const u8* data = nullptr;
            u32 size = 0;
            u32 a = 0;
            u32 b = 0;
            ASSERT_TRUE(partition->GetLoadedPart(i, data, size, a, b));
            EXPECT_EQ(std::vector<u8>(data, data + size), parts[static_cast<u32>(i)]._bytes);
        }
    }
    _destroyer.Drain();
}
} // namespace
