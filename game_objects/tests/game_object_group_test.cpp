// Game-object groups and group collections: the stored description and group ids (whole, cut and
// corrupt), resolving the groups, the save state, bank 19000 and the save service's live list.
#include "game_objects/game_object_group.h"
#include "game_objects/game_object_group_collection.h"
#include "game_objects/game_object_group_module.h"
#include "game_objects/types/object_model_services.h"
#include "game_objects/types/object_model_types.h"

#include "game_objects/game_engine.h"

#include "object_model/tests/om_test_support.h"
#include "tools/archive_writer.h"
#include "tools/sample_archive.h"
#include "tools/stored_game_object_groups.h"

#include "testing/object_model_scope.h"
#include "testing/vm_scope.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"

#include "kernel/io/data_node.h"
#include "kernel/io/property_tree.h"
#include "core/chunk_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace KMT
{
namespace
{
const char* const GROUP_JSON =
    R"({"Abstract": [], "Objects": [{"Guid": 1, "Context": 0, "Label": "GO_Parent", "Components": []}]})";

COM_CLASS_DESCRIPTOR* Descriptor(i32 classId)
{
    return MODULE_ABC::Get() != nullptr ? MODULE_ABC::Get()->GetClassDescriptor(classId) : nullptr;
}

void EnsureGroupClasses()
{
    TESTING::EnsureObjectModel();
    GAME_OBJECT_GROUP_MODULE::Create();
}

bool ReadChunk(bool (*reader)(CHUNK_STREAM&, COMMUNICATOR*), const std::vector<u8>& payload,
               COMMUNICATOR* object)
{
    CHUNK_STREAM stream(payload.data(), static_cast<u32>(payload.size()));
    return reader(stream, object);
}

void SampleTree(DATA_NODE& root)
{
    ASSERT_TRUE(root.ParseJson(GROUP_JSON, static_cast<u32>(std::strlen(GROUP_JSON))));
}

// A label of the first object when the description holds one.
std::string FirstLabel(const GAME_OBJECT_GROUP& group)
{
    const DATA_NODE_REF objects = group.GetTemplate().GetRoot().GetChild("Objects");
    const DATA_NODE_REF label =
        objects.GetChildCount() != 0 ? objects.GetChildAt(0).GetChild("Label") : DATA_NODE_REF();
    return label ? std::string(label.GetString().GetData()) : std::string();
}

class GameObjectGroupTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureGroupClasses(); }
};

TEST_F(GameObjectGroupTest, BankRegistersTheGroupClassesUnderCommunicator)
{
    struct CASE
    {
        i32 _id;
        const char* _name;
    };
    for (const CASE& c : {CASE{CLASS_GAME_OBJECT_GROUP, "GAME_OBJECT_GROUP"},
                          CASE{CLASS_GAME_OBJECT_GROUP_COLLECTION, "GAME_OBJECT_GROUP_COLLECTION"}})
    {
        COM_CLASS_DESCRIPTOR* descriptor = Descriptor(c._id);
        ASSERT_NE(descriptor, nullptr) << c._name;
        EXPECT_STREQ(descriptor->GetName(), c._name);
        EXPECT_TRUE(descriptor->IsA(CLASS_COMMUNICATOR));
    }
    EXPECT_EQ(GAME_OBJECT_GROUP_MODULE::Create(), GAME_OBJECT_GROUP_MODULE::Get());
}

TEST_F(GameObjectGroupTest, DescriptionChunksInEveryForm)
{
    DATA_NODE tree;
    SampleTree(tree);
    struct CASE
    {
        const char* _name;
        bool (*_reader)(CHUNK_STREAM&, COMMUNICATOR*);
        std::vector<u8> _payload;
        bool _read;
        const char* _label;
    };
    const CASE cases[] = {
        {"tree with letters", GAME_OBJECT_GROUP::ReadDescription0, BuildGroupTreePayload(tree, 0), true,
         "GO_Parent"},
        {"tree with numbers", GAME_OBJECT_GROUP::ReadDescription0, BuildGroupTreePayload(tree, 1), true,
         "GO_Parent"},
        {"unknown selector", GAME_OBJECT_GROUP::ReadDescription0, {7}, true, ""},
        {"packed", GAME_OBJECT_GROUP::ReadDescription1, BuildGroupPackedPayload(GROUP_JSON), true,
         "GO_Parent"},
        {"empty v0", GAME_OBJECT_GROUP::ReadDescription0, {}, false, ""},
        {"empty v1", GAME_OBJECT_GROUP::ReadDescription1, {}, false, ""},
    };
    for (const CASE& c : cases)
    {
        GAME_OBJECT_GROUP group(nullptr, Descriptor(CLASS_GAME_OBJECT_GROUP));
        group.GetTemplate().SetDescriptionText(R"({"Objects": [{"Label": "Old"}]})");
        EXPECT_EQ(ReadChunk(c._reader, c._payload, &group), c._read) << c._name;
        EXPECT_EQ(FirstLabel(group), c._label) << c._name;
    }
}

TEST_F(GameObjectGroupTest, CutOrCorruptDescriptionsFailCleanly)
{
    DATA_NODE tree;
    SampleTree(tree);
    const struct
    {
        bool (*_reader)(CHUNK_STREAM&, COMMUNICATOR*);
        std::vector<u8> _payload;
    } forms[] = {
        {GAME_OBJECT_GROUP::ReadDescription0, BuildGroupTreePayload(tree, 0)},
        {GAME_OBJECT_GROUP::ReadDescription0, BuildGroupTreePayload(tree, 1)},
        {GAME_OBJECT_GROUP::ReadDescription1, BuildGroupPackedPayload(GROUP_JSON)},
    };
    for (const auto& form : forms)
    {
        for (size_t cut = 0; cut < form._payload.size(); ++cut)
        {
            GAME_OBJECT_GROUP group(nullptr, Descriptor(CLASS_GAME_OBJECT_GROUP));
            const std::vector<u8> part(form._payload.begin(), form._payload.begin() + static_cast<long>(cut));
            EXPECT_FALSE(ReadChunk(form._reader, part, &group)) << "cut at " << cut;
            EXPECT_TRUE(group.GetTemplate().IsEmpty());
        }
        for (size_t at = 0; at < form._payload.size(); ++at)
            for (u8 bit = 0; bit < 8; ++bit)
            {
                std::vector<u8> flipped = form._payload;
                flipped[at] ^= static_cast<u8>(1u << bit);
                GAME_OBJECT_GROUP group(nullptr, Descriptor(CLASS_GAME_OBJECT_GROUP));
                if (!ReadChunk(form._reader, flipped, &group))
                {
                    EXPECT_TRUE(group.GetTemplate().IsEmpty());
                }
            }
    }
}

TEST_F(GameObjectGroupTest, PackedByteCountPastTheChunkIsRefused)
{
    std::vector<u8> payload = BuildGroupPackedPayload(GROUP_JSON);
    payload[2] = 0xFF;
    payload[3] = 0xFF;
    payload[4] = 0xFF;
    payload[5] = 0x7F;
    GAME_OBJECT_GROUP group(nullptr, Descriptor(CLASS_GAME_OBJECT_GROUP));
    EXPECT_FALSE(ReadChunk(GAME_OBJECT_GROUP::ReadDescription1, payload, &group));
    EXPECT_TRUE(group.GetTemplate().IsEmpty());
}

TEST_F(GameObjectGroupTest, StoredTreesDeeperThanTheBoundAreRefused)
{
    for (const u32 depth : {DATA_NODE::MAX_DEPTH - 1, DATA_NODE::MAX_DEPTH + 8})
    {
        DATA_NODE root;
        DATA_NODE* node = &root;
        for (u32 i = 1; i < depth; ++i)
            node = node->AddChild("Child");
        GAME_OBJECT_GROUP group(nullptr, Descriptor(CLASS_GAME_OBJECT_GROUP));
        const bool read =
            ReadChunk(GAME_OBJECT_GROUP::ReadDescription0, BuildGroupTreePayload(root, 1), &group);
        EXPECT_EQ(read, depth <= DATA_NODE::MAX_DEPTH) << depth;
    }
}

TEST_F(GameObjectGroupTest, GroupIdCountIsCheckedAgainstTheChunk)
{
    const std::vector<STORED_GROUP_ID> ids = {{19000, 1}, {19000, 2}};
    struct CASE
    {
        const char* _name;
        std::vector<u8> _payload;
        bool _read;
        u32 _count;
    };
    std::vector<u8> overstated = BuildCollectionPayload(ids);
    overstated[0] = 3;
    std::vector<u8> huge = BuildCollectionPayload(ids);
    huge[3] = 0xFF;
    std::vector<u8> cut = BuildCollectionPayload(ids);
    cut.pop_back();
    const CASE cases[] = {
        {"whole", BuildCollectionPayload(ids), true, 2},
        {"none", BuildCollectionPayload({}), true, 0},
        {"count past the bytes", overstated, false, 0},
        {"huge count", huge, false, 0},
        {"cut id", cut, false, 0},
        {"no count", {1, 0}, false, 0},
    };
    // Every single-bit change reads whole or is refused, never past the chunk.
    const std::vector<u8> whole = BuildCollectionPayload(ids);
    for (size_t at = 0; at < whole.size(); ++at)
        for (u8 bit = 0; bit < 8; ++bit)
        {
            std::vector<u8> flipped = whole;
            flipped[at] ^= static_cast<u8>(1u << bit);
            GAME_OBJECT_GROUP_COLLECTION collection(nullptr, Descriptor(CLASS_GAME_OBJECT_GROUP_COLLECTION));
            if (ReadChunk(GAME_OBJECT_GROUP_COLLECTION::ReadGroupIds, flipped, &collection))
            {
                EXPECT_LE(collection.GetStoredIds().GetCount() * 8u + 4u, flipped.size());
            }
        }
    for (const CASE& c : cases)
    {
        GAME_OBJECT_GROUP_COLLECTION collection(nullptr, Descriptor(CLASS_GAME_OBJECT_GROUP_COLLECTION));
        EXPECT_EQ(ReadChunk(GAME_OBJECT_GROUP_COLLECTION::ReadGroupIds, c._payload, &collection), c._read)
            << c._name;
        EXPECT_EQ(collection.GetStoredIds().GetCount(), c._count) << c._name;
    }
}

TEST_F(GameObjectGroupTest, TemplateIdentifiersNeedTheirDashesInPlace)
{
    struct CASE
    {
        const char* _text;
        bool _parsed;
        u64 _first;
        u64 _last;
    };
    const CASE cases[] = {
        {"0123abcd-0001-0002-0003-0000000000ff", true, 0x0123abcd, 0xff},
        {"0123abcd_0001-0002-0003-0000000000ff", false, 0, 0},
        {"0123abcd-0001-0002-0003", false, 0, 0},
        {"xyz", false, 0, 0},
        {"", false, 0, 0},
        {"Bad string parameter", false, 0, 0},
    };
    for (const CASE& c : cases)
    {
        u64 parts[5] = {};
        EXPECT_EQ(ParseTemplateIdentifier(c._text, parts), c._parsed) << c._text;
        EXPECT_EQ(parts[0], c._first) << c._text;
        EXPECT_EQ(parts[4], c._last) << c._text;
    }
}

TEST_F(GameObjectGroupTest, IdentifiersNameStoredTemplatesInTheWorkingFolder)
{
    TESTING::TEMP_FOLDER folder;
    std::filesystem::create_directories(folder / "GameObjectTemplates");
    const std::vector<u8> stored = BuildStoredTemplate(GROUP_JSON);
    const char* const identifier = "0123abcd-0001-0002-0003-0000000000ff";
    TESTING::WriteWholeFile(folder / (std::string("GameObjectTemplates/") + identifier + ".nochk"),
                            stored.data(), stored.size());
    TESTING::WriteWholeFile(folder / "GameObjectTemplates/malformed.nochk", stored.data(), stored.size());
    TESTING::WriteWholeFile(folder / "GameObjectTemplates/0123abcd-0001-0002-0003-000000000000.nochk",
                            stored.data(), stored.size() / 2);
    TESTING::SCOPED_WORKING_FOLDER working(folder.Path());
    struct CASE
    {
        const char* _identifier;
        bool _read;
        const char* _label;
    };
    const CASE cases[] = {
        {identifier, true, "GO_Parent"},
        {"malformed", false, "GO_Parent"},
        {"0123abcd-0001-0002-0003-000000000000", false, ""},
        {"0123abcd-0001-0002-0003-00000000000e", false, ""},
    };
    for (const CASE& c : cases)
    {
        GAME_OBJECT_GROUP group(nullptr, Descriptor(CLASS_GAME_OBJECT_GROUP));
        group.GetTemplate().SetDescriptionText(R"({"Objects": [{"Label": "Old"}]})");
        EXPECT_EQ(group.InitializeFromUid(STRING(c._identifier)), c._read) << c._identifier;
        EXPECT_EQ(FirstLabel(group), c._label) << c._identifier;
    }
}

// Run-time instances of the classes, each a handle the test keeps.
class GroupCollectionTest : public GameObjectGroupTest
{
protected:
    COM_HANDLE MakeInstance(i32 classId, const char* name)
    {
        COM_HANDLE handle;
        handle.CreateNamed(classId, name);
        EXPECT_FALSE(handle.IsEmpty()) << name;
        return handle;
    }
    static STORED_GROUP_ID IdOf(const COM_HANDLE& handle)
    {
        return {static_cast<u32>(handle->GetClassId()), static_cast<u32>(handle->GetInstanceId())};
    }
    static GAME_OBJECT_GROUP* Group(const COM_HANDLE& handle)
    {
        return ComCast<GAME_OBJECT_GROUP>(handle.GetObject());
    }
};

TEST_F(GroupCollectionTest, ResolveSkipsWhatIsNoGroupAndTakesOwnershipOnce)
{
    COM_HANDLE first = MakeInstance(CLASS_GAME_OBJECT_GROUP, "ResolveFirst");
    COM_HANDLE second = MakeInstance(CLASS_GAME_OBJECT_GROUP, "ResolveSecond");
    COM_HANDLE pushed = MakeInstance(CLASS_GAME_OBJECT_GROUP, "ResolvePushed");
    COM_HANDLE late = MakeInstance(CLASS_GAME_OBJECT_GROUP, "ResolveLate");
    COM_HANDLE other = MakeInstance(CLASS_RAW_DATA_INFO, "ResolveNotAGroup");
    COM_HANDLE self = MakeInstance(CLASS_GAME_OBJECT_GROUP_COLLECTION, "ResolveCollection");
    ASSERT_NE(Group(first), nullptr);
    EXPECT_EQ(Group(first)->GetTemplate().GetOwnerClassId(), static_cast<u32>(CLASS_GAME_OBJECT_GROUP));

    auto* collection = ComCast<GAME_OBJECT_GROUP_COLLECTION>(self.GetObject());
    ASSERT_NE(collection, nullptr);
    const std::vector<STORED_GROUP_ID> stored = {IdOf(second),     {0, 5},
                                                 {0xFFFFFFFFu, 5}, {CLASS_GAME_OBJECT_GROUP, 0},
                                                 IdOf(other),      {CLASS_GAME_OBJECT_GROUP, 0x7FFFFFF0},
                                                 IdOf(first)};
    ASSERT_TRUE(
        ReadChunk(GAME_OBJECT_GROUP_COLLECTION::ReadGroupIds, BuildCollectionPayload(stored), collection));
    collection->Push(pushed);
    collection->ResolveGroups();
    collection->Push(late);
    collection->ResolveGroups();

    EXPECT_TRUE(collection->IsResolved());
    ASSERT_EQ(collection->GetStoredGroups().GetCount(), 2u);
    ASSERT_EQ(collection->GetTemplates().GetCount(), 3u);
    EXPECT_EQ(collection->GetTemplates()[0], &Group(second)->GetTemplate());
    EXPECT_EQ(collection->GetTemplates()[1], &Group(first)->GetTemplate());
    EXPECT_EQ(collection->GetTemplates()[2], &Group(pushed)->GetTemplate());
    for (GAME_OBJECT_GROUP_TEMPLATE* groupTemplate : collection->GetTemplates())
    {
        EXPECT_EQ(groupTemplate->GetOwnerClassId(), static_cast<u32>(CLASS_GAME_OBJECT_GROUP_COLLECTION));
        EXPECT_EQ(groupTemplate->GetOwnerInstanceId(), static_cast<u32>(self->GetInstanceId()));
    }
    EXPECT_EQ(Group(late)->GetTemplate().GetOwnerClassId(), static_cast<u32>(CLASS_GAME_OBJECT_GROUP));
}

TEST_F(GroupCollectionTest, ScriptsFillGroupsFromJsonAndPushThemOntoCollections)
{
    TESTING::TEMP_FOLDER folder;
    TESTING::WriteWholeFile(folder / "group.json", GROUP_JSON);
    TESTING::VM_SCOPE vm(TESTING::VM_SCOPE::SERVICES::OBJECT_MODEL);
    COM_HANDLE group = MakeInstance(CLASS_GAME_OBJECT_GROUP, "ScriptGroup");
    COM_HANDLE self = MakeInstance(CLASS_GAME_OBJECT_GROUP_COLLECTION, "ScriptCollection");
    SCRIPT_CALL call(vm.GetState());
    ASSERT_TRUE(PushComHandle(call, group));
    lua_setglobal(vm.GetState(), "group");
    ASSERT_TRUE(PushComHandle(call, self));
    lua_setglobal(vm.GetState(), "collection");
    TESTING::RunScript(vm.GetState(), "group:InitializeFromJson('" + (folder / "group.json") +
                                          "') collection:Push(group) collection:Push(collection)"
                                          " group:InitializeFromUID('missing')");
    auto* collection = ComCast<GAME_OBJECT_GROUP_COLLECTION>(self.GetObject());
    ASSERT_NE(collection, nullptr);
    ASSERT_EQ(collection->GetPushedGroups().GetCount(), 1u);
    EXPECT_TRUE(Group(group)->GetTemplate().IsEmpty());
    TESTING::RunScript(vm.GetState(), "group:InitializeFromJson('" + (folder / "group.json") + "')");
    EXPECT_EQ(FirstLabel(*Group(group)), "GO_Parent");
    group.Release();
    self.Release();
}

TEST_F(GroupCollectionTest, SaveStateWritesIdAndPackAndLoadStateKeepsAbsentFlags)
{
    COM_HANDLE self = MakeInstance(CLASS_GAME_OBJECT_GROUP_COLLECTION, "SavedCollection");
    auto* collection = ComCast<GAME_OBJECT_GROUP_COLLECTION>(self.GetObject());
    ASSERT_NE(collection, nullptr);
    EXPECT_TRUE(collection->SavesStateAsContent());
    collection->GetSet().SetInstantiated(true);
    collection->GetSet().SetActivated(true);

    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    const PROPERTY_NODE node = tree.AddTopObject("Collection");
    ASSERT_TRUE(collection->SaveState(node));
    i32 id = 0;
    EXPECT_TRUE(node.ReadI32("Id", id));
    EXPECT_EQ(id, self->GetInstanceId());
    const PROPERTY_NODE pack = node.FindObject("Pack");
    ASSERT_TRUE(pack.IsValid());
    bool created = false, registered = true, activated = false;
    EXPECT_TRUE(pack.ReadBool("Created", created));
    EXPECT_TRUE(pack.ReadBool("Registered", registered));
    EXPECT_TRUE(pack.ReadBool("Activated", activated));
    EXPECT_TRUE(created);
    EXPECT_FALSE(registered);
    EXPECT_TRUE(activated);

    COM_HANDLE restoredHandle = MakeInstance(CLASS_GAME_OBJECT_GROUP_COLLECTION, "RestoredCollection");
    auto* restored = ComCast<GAME_OBJECT_GROUP_COLLECTION>(restoredHandle.GetObject());
    restored->GetSet().SetRegistered(true);
    const PROPERTY_NODE partial = tree.AddTopObject("Partial");
    const PROPERTY_NODE partialPack = partial.AddObject("Pack");
    partialPack.AddBool("Created", true);
    partialPack.AddBool("Activated", false);
    ASSERT_TRUE(restored->LoadState(partial));
    EXPECT_TRUE(restored->IsResolved());
    EXPECT_TRUE(restored->GetSet().IsInstantiated());
    EXPECT_TRUE(restored->GetSet().IsRegistered());
    EXPECT_FALSE(restored->GetSet().IsActivated());
}

TEST_F(GroupCollectionTest, BootNeedsAPositiveIdOfACollection)
{
    for (const i32 id : {0, -1, 0x7FFFFFF0})
        EXPECT_FALSE(GAME_OBJECT_GROUP_COLLECTION::Boot(id)) << id;
}

TEST_F(GroupCollectionTest, BootLoadsTheSampleCollectionAndItsGroupsFromTheArchive)
{
    TESTING::DESTROYER_SCOPE destroyer(false);
    TESTING::TEMP_FOLDER folder;
    ARCHIVE_WRITER writer;
    AddGameObjectGroupSample(writer);
    {
        TESTING::ARCHIVE_SCOPE archive(writer, folder.Path(), "GroupSample");
        // Held, so that the booted object stays resident for the checks.
        COM_HANDLE handle;
        ASSERT_TRUE(handle.SetFromIds(CLASS_GAME_OBJECT_GROUP_COLLECTION, SAMPLE_BOOT_COLLECTION_INSTANCE));
        auto* collection = ComCast<GAME_OBJECT_GROUP_COLLECTION>(handle.GetObject());
        ASSERT_NE(collection, nullptr);
        EXPECT_FALSE(collection->IsResolved());
        EXPECT_TRUE(GAME_OBJECT_GROUP_COLLECTION::Boot(SAMPLE_BOOT_COLLECTION_INSTANCE));
        EXPECT_TRUE(collection->IsResolved());
        ASSERT_EQ(collection->GetTemplates().GetCount(), 2u);
        const char* const labels[] = {"GO_Parent", "GO_Child"};
        for (u32 i = 0; i < 2; ++i)
        {
            const GAME_OBJECT_GROUP_TEMPLATE& groupTemplate = *collection->GetTemplates()[i];
            EXPECT_EQ(groupTemplate.GetOwnerClassId(), SAMPLE_BOOT_COLLECTION_CLASS);
            EXPECT_EQ(groupTemplate.GetOwnerInstanceId(), SAMPLE_BOOT_COLLECTION_INSTANCE);
            const DATA_NODE_REF object = groupTemplate.GetRoot().GetChild("Objects").GetChildAt(0);
            EXPECT_STREQ(object.GetChild("Label").GetString().GetData(), labels[i]);
        }
        // Another id of the archive is no collection.
        EXPECT_FALSE(GAME_OBJECT_GROUP_COLLECTION::Boot(SAMPLE_BOOT_COLLECTION_INSTANCE + 1));
        EXPECT_EQ(GAME_OBJECT_GROUP_COLLECTION::GetBootedCount(), 1u);
        GAME_OBJECT_GROUP_COLLECTION::ReleaseBooted();
    }
    destroyer.Drain();
}

TEST_F(GroupCollectionTest, CutOrCorruptGroupRecordsGiveEmptyTemplates)
{
    TESTING::DESTROYER_SCOPE destroyer(false);
    TESTING::TEMP_FOLDER folder;
    constexpr u32 GOOD = 2001, CUT = 2002, FLIPPED = 2003, COLLECTION = 2001;
    ARCHIVE_WRITER writer;
    const std::vector<u8> record = BuildGroupRecord(GROUP_JSON);
    writer.AddEntry(STORED_GROUP_CLASS, GOOD, record);
    writer.AddEntry(STORED_GROUP_CLASS, CUT,
                    std::vector<u8>(record.begin(), record.begin() + record.size() / 2));
    std::vector<u8> flipped = record;
    // The root's child count (after its flags and name hash) claims children the tree lacks.
    constexpr size_t ROOT_CHILD_COUNT = 16 + 2 + 4 + 5;
    flipped[ROOT_CHILD_COUNT] = 0xFF;
    flipped[ROOT_CHILD_COUNT + 1] = 0xFF;
    writer.AddEntry(STORED_GROUP_CLASS, FLIPPED, flipped);
    writer.AddEntry(STORED_GROUP_COLLECTION_CLASS, COLLECTION,
                    BuildCollectionRecord({{STORED_GROUP_CLASS, CUT},
                                           {STORED_GROUP_CLASS, GOOD},
                                           {STORED_GROUP_CLASS, FLIPPED},
                                           {STORED_GROUP_CLASS, 2999}}));
    {
        TESTING::ARCHIVE_SCOPE archive(writer, folder.Path(), "CorruptGroups");
        COM_HANDLE handle;
        ASSERT_TRUE(handle.SetFromIds(CLASS_GAME_OBJECT_GROUP_COLLECTION, COLLECTION));
        auto* collection = ComCast<GAME_OBJECT_GROUP_COLLECTION>(handle.GetObject());
        ASSERT_NE(collection, nullptr);
        collection->ResolveGroups();
        // The id that names nothing gives no entry; the groups whose load failed keep an empty
        // description, from which no object is made.
        ASSERT_EQ(collection->GetStoredGroups().GetCount(), 3u);
        ASSERT_EQ(collection->GetTemplates().GetCount(), 3u);
        EXPECT_TRUE(collection->GetTemplates()[0]->IsEmpty());
        const GAME_OBJECT_GROUP_TEMPLATE& whole = *collection->GetTemplates()[1];
        EXPECT_TRUE(
            PACKED_DATA_TREE::Validate(whole.GetDescription().GetData(), whole.GetDescription().GetSize()));
        EXPECT_EQ(whole.GetRoot().GetChild("Objects").GetChildCount(), 1u);
        EXPECT_TRUE(collection->GetTemplates()[2]->IsEmpty());
    }
    destroyer.Drain();
}

TEST_F(GroupCollectionTest, StartedCollectionsAreLiveInTheWorldsSaveService)
{
    TESTING::DESTROYER_SCOPE destroyer(false);
    TESTING::TEMP_FOLDER folder;
    constexpr u32 EMPTY_COLLECTION = 3001;
    ARCHIVE_WRITER writer;
    AddGameObjectGroupSample(writer);
    writer.AddEntry(STORED_GROUP_COLLECTION_CLASS, EMPTY_COLLECTION, BuildCollectionRecord({}));
    GAME_ENGINE::Destroy();
    GAME_ENGINE* world = GAME_ENGINE::Create();
    RegisterObjectModelTypes();
    world->StartServices();
    {
        TESTING::ARCHIVE_SCOPE archive(writer, folder.Path(), "LiveCollections");
        GS_SAVE_SERVICE* saves = GS_SAVE_SERVICE::Find();
        ASSERT_NE(saves, nullptr);
        COM_HANDLE sample, empty,
            runTime = MakeInstance(CLASS_GAME_OBJECT_GROUP_COLLECTION, "RunTimeCollection");
        ASSERT_TRUE(sample.SetFromIds(CLASS_GAME_OBJECT_GROUP_COLLECTION, SAMPLE_BOOT_COLLECTION_INSTANCE));
        ASSERT_TRUE(empty.SetFromIds(CLASS_GAME_OBJECT_GROUP_COLLECTION, EMPTY_COLLECTION));
        EXPECT_TRUE(GAME_OBJECT_GROUP_COLLECTION::Boot(SAMPLE_BOOT_COLLECTION_INSTANCE));
        auto* emptyCollection = ComCast<GAME_OBJECT_GROUP_COLLECTION>(empty.GetObject());
        auto* runTimeCollection = ComCast<GAME_OBJECT_GROUP_COLLECTION>(runTime.GetObject());
        ASSERT_NE(emptyCollection, nullptr);
        ASSERT_NE(runTimeCollection, nullptr);
        emptyCollection->Create();
        emptyCollection->Create();
        // Run-time instances have negative ids: never listed.
        runTimeCollection->Create();
        EXPECT_TRUE(emptyCollection->GetTemplates().IsEmpty());
        EXPECT_EQ(saves->GetLiveCollectionCount(), 2u);
        EXPECT_TRUE(
            saves->HasLiveCollection({SAMPLE_BOOT_COLLECTION_CLASS, SAMPLE_BOOT_COLLECTION_INSTANCE}));
        EXPECT_TRUE(saves->HasLiveCollection({STORED_GROUP_COLLECTION_CLASS, EMPTY_COLLECTION}));
        emptyCollection->Destroy();
        EXPECT_FALSE(saves->HasLiveCollection({STORED_GROUP_COLLECTION_CLASS, EMPTY_COLLECTION}));
        EXPECT_EQ(saves->GetLiveCollectionCount(), 1u);
        GAME_OBJECT_GROUP_COLLECTION::ReleaseBooted();
    }
    world->StopServices();
    GAME_ENGINE::Destroy();
    destroyer.Drain();
}

// A listener that counts its notifications without argument.
class COUNTING_LISTENER : public LISTENER
{
public:
    void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { ++_count; }
    void Notify2(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { ++_count; }
    void Notify3(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { ++_count; }
    void Notify4(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { ++_count; }
    void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { ++_count; }
    u32 _count = 0;
};

TEST(SaveServiceTest, LiveCollectionsAreListedOnceAndOnlyWithPositiveIds)
{
    GS_SAVE_SERVICE service;
    service.AddLiveCollection({19001, 5});
    service.AddLiveCollection({19001, 5});
    service.AddLiveCollection({19001, 0});
    service.AddLiveCollection({19001, 0xFFFFFFFFu});
    service.AddLiveCollection({19001, 6});
    EXPECT_EQ(service.GetLiveCollectionCount(), 2u);
    EXPECT_TRUE(service.HasLiveCollection({19001, 5}));
    EXPECT_FALSE(service.HasLiveCollection({19001, 0}));
    service.RemoveLiveCollection({19001, 5});
    EXPECT_FALSE(service.HasLiveCollection({19001, 5}));
    EXPECT_TRUE(service.HasLiveCollection({19001, 6}));
    service.RemoveLiveCollection({19001, 5});
    EXPECT_EQ(service.GetLiveCollectionCount(), 1u);
}

TEST(SaveServiceTest, FieldsStartAsTheSaveSystemExpects)
{
    GS_SAVE_SERVICE service;
    EXPECT_FALSE(service._storing);
    EXPECT_TRUE(service._enabled);
    EXPECT_FALSE(service._writeLastSaveRecord);
    EXPECT_TRUE(service._objectRestore);
    EXPECT_TRUE(service._pauseEventsWhileRestoring);
    EXPECT_TRUE(service._cutsceneCheck);
    EXPECT_EQ(service._codeVersion, 1u);
    EXPECT_EQ(service._scriptVersion, 0u);
    EXPECT_EQ(service._busyCount.load(), 0);
    EXPECT_TRUE(service._restoredRootObjects.IsEmpty());
    EXPECT_TRUE(service._restoredIdentities.IsEmpty());
}

TEST(SaveServiceTest, StoreNoticesAndCutsceneSwitchInTheSave)
{
    GS_SAVE_SERVICE service;
    COUNTING_LISTENER started, stopped, shutdown;
    service._storeStartedListeners.AddListener(&started);
    service._storeStoppedListeners.AddListener(&stopped);
    service._shutdownListeners.AddListener(&shutdown);
    service.EndStore();
    EXPECT_EQ(stopped._count, 0u);
    service.BeginStore();
    EXPECT_TRUE(service._storing);
    service.EndStore();
    service.EndStore();
    EXPECT_EQ(started._count, 1u);
    EXPECT_EQ(stopped._count, 1u);
    service.Stop();
    EXPECT_EQ(shutdown._count, 1u);

    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    service._cutsceneCheck = false;
    const PROPERTY_NODE node = tree.AddTopObject("Instance");
    EXPECT_TRUE(service.WriteInstance(node));
    EXPECT_TRUE(service.WriteInstance(PROPERTY_NODE()));
    GS_SAVE_SERVICE restored;
    EXPECT_TRUE(restored.ReadInstance(node));
    EXPECT_FALSE(restored._cutsceneCheck);
    restored._cutsceneCheck = false;
    EXPECT_TRUE(restored.ReadInstance(tree.AddTopObject("Empty")));
    EXPECT_FALSE(restored._cutsceneCheck);

    service.HasRootObject({1, 2});
    service._restoredRootObjects.PushBack(GAME_OBJECT_REF(1, 2));
    EXPECT_TRUE(service.HasRootObject({1, 2}));
    EXPECT_FALSE(service.HasRootObject({1, 3}));
}
} // namespace
} // namespace KMT
