// The save context: the referenced set, the id-pair and handle forms with truncated records, the
// tree references, the save-chunk archives, and a save round trip through the five load steps.
#include "object_model/com_save_context.h"

#include "object_model/class_declaration.h"
#include "object_model/com_instance_list.h"
#include "object_model/communicator_container.h"
#include "object_model/tests/om_test_support.h"

#include "kernel/io/memory_stream.h"
#include "kernel/io/property_tree.h"
#include "tools/stored_communicators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace KMT
{
namespace
{
using namespace TESTING;

COM_HANDLE NewRuntime(i32 classId)
{
    return COM_HANDLE(GetInstantiableClassDescriptor(classId)->NewInstance(nullptr, true));
}

// A class that saves its state as tree content: "Value" under its "Content".
struct CONTENT_OBJECT : COMMUNICATOR
{
    static constexpr i32 CLASS_ID = 66931;
    CONTENT_OBJECT(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls) : COMMUNICATOR(instance, cls) {}
    bool SavesStateAsContent() const override { return true; }
    bool SaveState(const PROPERTY_NODE& node) override { return node.AddI32("Value", _value) != nullptr; }
    bool LoadState(const PROPERTY_NODE& node) override { return node.ReadI32("Value", _value); }
    bool RestoreFromContent(PROPERTY_NODE*) override
    {
        ++_restored;
        return true;
    }
    i32 _value = 0;
    i32 _restored = 0;
};

void DeclareContentObject(COM_CLASS_DESCRIPTOR* d)
{
    DeclareObjectNatives<CONTENT_OBJECT>(d);
}

void EnsureContentClass()
{
    EnsureTestClasses();
    MODULE_ABC* registry = MODULE_ABC::Get();
    if (GetInstantiableClassDescriptor(CONTENT_OBJECT::CLASS_ID) != nullptr)
        return;
    COM_CLASS_DESCRIPTOR* d = COM_CLASS_DESCRIPTOR::ConstructDerived(
        "OM_CONTENT_OBJECT", CONTENT_OBJECT::CLASS_ID, nullptr, sizeof(CONTENT_OBJECT), DeclareContentObject,
        nullptr, registry->GetClassDescriptor(COMMUNICATOR::CLASS_ID), 2, 64);
    registry->RegisterClass(d);
    d->InheritFromParent();
}

TEST_OBJECT* TestOf(const COM_HANDLE& handle)
{
    return static_cast<TEST_OBJECT*>(handle.GetObject());
}

// Publishes a context for one test.
class CONTEXT_SCOPE
{
public:
    CONTEXT_SCOPE() { COM_SAVE_CONTEXT::SetCurrent(&_context); }
    ~CONTEXT_SCOPE() { COM_SAVE_CONTEXT::SetCurrent(nullptr); }
    COM_SAVE_CONTEXT* operator->() { return &_context; }
    COM_SAVE_CONTEXT& Get() { return _context; }

private:
    COM_SAVE_CONTEXT _context;
};

class SaveContextTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureContentClass(); }
    TEMP_FOLDER _folder;
};

TEST_F(SaveContextTest, BinaryFormsAddEachInstanceOnceAndWriteAbsentReferencesAsOneByte)
{
    DESTROYER_SCOPE destroyer(false);
    CONTEXT_SCOPE context;
    context->BeginSave();
    const COM_HANDLE a = NewRuntime(TEST_OBJECT::CLASS_ID);
    a->SetName("alpha");
    BYTE_BUFFER buffer(64);
    context->WriteHandle(buffer, COM_HANDLE());
    EXPECT_EQ(buffer.GetLength(), 1u);
    context->WriteHandle(buffer, a);
    context->WriteObjectHandle(buffer, a.GetObject());
    EXPECT_EQ(context->GetReferencedCount(), 1u);
    const u32 before = buffer.GetLength();
    for (const COM_ID id : {COM_ID{0xFFFFFFFFu, 3}, COM_ID{0, 3}, COM_ID{TEST_OBJECT::CLASS_ID, 0}})
        context->WriteIdPair(buffer, id);
    EXPECT_EQ(buffer.GetLength(), before + 3);
    EXPECT_EQ(context->GetReferencedCount(), 1u);
    const COM_HANDLE b = NewRuntime(TEST_OBJECT::CLASS_ID);
    context->WriteIdPair(buffer, GetComId(b));
    EXPECT_EQ(context->GetReferencedCount(), 2u);
    EXPECT_EQ(*context->GetReferenced(1), b);
    // Handle form: 1, length 5, "alpha", class, id (little-endian).
    const u8* at = buffer.GetData() + 1;
    EXPECT_EQ(at[0], 1);
    EXPECT_EQ(at[1], 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(at + 5), 5), "alpha");
    context->EndSave();
    EXPECT_FALSE(context->IsSaving());
}

TEST_F(SaveContextTest, SavedPairsMapThroughTheTableAndTruncatedRecordsFail)
{
    DESTROYER_SCOPE destroyer(false);
    CONTEXT_SCOPE context;
    const COM_HANDLE saved = NewRuntime(TEST_OBJECT::CLASS_ID);
    const COM_HANDLE now = NewRuntime(TEST_OBJECT::CLASS_ID);
    BYTE_BUFFER buffer(64);
    context->WriteHandle(buffer, saved);
    context->WriteIdPair(buffer, GetComId(saved));
    context->WriteIdPair(buffer, COM_ID{TEST_OBJECT::CLASS_ID, 12345});
    context->WriteIdPair(buffer, COM_ID());
    COM_SAVE_CONTEXT::TYPE_GROUP& group =
        context->GetRestoredTable().PushBack(COM_SAVE_CONTEXT::TYPE_GROUP());
    group._classId = TEST_OBJECT::CLASS_ID;
    group._entries.PushBack(COM_SAVE_CONTEXT::ENTRY{saved->GetInstanceId(), now, nullptr});

    MEMORY_STREAM stream(buffer.GetData(), buffer.GetLength());
    COM_HANDLE out;
    ASSERT_TRUE(context->ReadHandle(stream, out));
    EXPECT_EQ(out, now);
    COM_ID id;
    ASSERT_TRUE(context->ReadMappedHandle(stream, id));
    EXPECT_EQ(id._instanceId, static_cast<u32>(now->GetInstanceId()));
    ASSERT_TRUE(context->ReadMappedHandle(stream, id));
    EXPECT_EQ(id._instanceId, 12345u); // not in the table: the read ids
    ASSERT_TRUE(context->ReadMappedHandle(stream, id));
    EXPECT_EQ(id._classId, 0u);
    EXPECT_EQ(stream.GetPosition(), buffer.GetLength());

    // Every cut inside the first two records fails; the handle is left as it was.
    for (u32 cut = 1; cut < 1 + 4 + 9 + 9 - 1; ++cut)
    {
        MEMORY_STREAM part(buffer.GetData(), cut);
        COM_HANDLE kept(now);
        COM_ID pair;
        const bool handleOk = context->ReadHandle(part, kept);
        const bool pairOk = handleOk && context->ReadMappedHandle(part, pair);
        EXPECT_FALSE(pairOk) << cut;
        if (!handleOk)
        {
            EXPECT_EQ(kept, now) << cut;
        }
    }
    const u8 hugeName[] = {1, 0xFF, 0xFF, 0xFF, 0x7F, 'x'};
    MEMORY_STREAM bad(const_cast<u8*>(hugeName), sizeof(hugeName));
    EXPECT_FALSE(context->ReadHandle(bad, out));
    COMMUNICATOR* object = nullptr;
    MEMORY_STREAM again(buffer.GetData(), buffer.GetLength());
    ASSERT_TRUE(context->ReadObject(again, object));
    EXPECT_EQ(object, now.GetObject());
    context->ClearRestoreTable();
}

TEST_F(SaveContextTest, TreeReferencesReadBackThroughTheTable)
{
    DESTROYER_SCOPE destroyer(false);
    CONTEXT_SCOPE context;
    const COM_HANDLE saved = NewRuntime(TEST_OBJECT::CLASS_ID);
    const COM_HANDLE now = NewRuntime(TEST_OBJECT::CLASS_ID);
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    const PROPERTY_NODE root = tree.AddTopObject("Data");
    context->BeginSave();
    WriteComHandleToTree(&context.Get(), root, "Null", nullptr);
    WriteComHandleToTree(&context.Get(), root, "Ref", saved.GetObject());
    WriteComHandleToTree(&context.Get(), root.AddObject("Value"), "Value", saved.GetObject());
    const PROPERTY_NODE value = root.Find("Value");
    const PROPERTY_NODE trigger = root.AddObject("TriggeringEntity");
    trigger.AddI32("Type", TEST_OBJECT::CLASS_ID);
    trigger.AddI32("ID", saved->GetInstanceId());
    EXPECT_EQ(context->GetReferencedCount(), 1u);
    context->EndSave();
    EXPECT_EQ(root.Find("Null").ChildCount(), 0u);

    COM_SAVE_CONTEXT::TYPE_GROUP& group =
        context->GetRestoredTable().PushBack(COM_SAVE_CONTEXT::TYPE_GROUP());
    group._classId = TEST_OBJECT::CLASS_ID;
    group._entries.PushBack(COM_SAVE_CONTEXT::ENTRY{saved->GetInstanceId(), now, nullptr});
    COM_HANDLE out(saved);
    EXPECT_FALSE(ReadComHandleFromTree(&context.Get(), root, "Missing", out));
    EXPECT_TRUE(ReadComHandleFromTree(&context.Get(), root, "Ref", out));
    EXPECT_EQ(out, now);
    EXPECT_TRUE(ReadComHandleFromTree(&context.Get(), root, "Null", out));
    EXPECT_TRUE(out.IsEmpty());
    COMMUNICATOR* object = nullptr;
    EXPECT_TRUE(context->ReadValueObject(value, object));
    EXPECT_EQ(object, now.GetObject());
    EXPECT_FALSE(context->ReadValueObject(trigger, object));
    COM_ID id;
    EXPECT_TRUE(context->ReadTriggeringEntity(root, id));
    EXPECT_EQ(id._instanceId, static_cast<u32>(now->GetInstanceId()));
    EXPECT_FALSE(context->ReadTriggeringEntity(value, id));
    context->ClearRestoreTable();
}

TEST_F(SaveContextTest, ChunkArchiveCountsOutsideTheRangeFailTheStep)
{
    EnsureObjectModel();
    const struct
    {
        i32 _last;
        bool _ok;
    } cases[] = {{-1, false}, {1000, false}, {0x7FFFFFFF, false}, {0, true}, {999, true}};
    for (const auto& c : cases)
    {
        COM_SAVE_CONTEXT context;
        context.SetChunkArchiveFolder(STRING(_folder.Path().c_str()));
        PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
        const PROPERTY_NODE database = tree.AddTopObject("StaticDatabase");
        database.AddI32("LastUsedChunkIndex", c._last);
        float progress = -1.0f;
        EXPECT_EQ(context.LoadChunkArchives(database, progress), c._ok) << c._last;
        EXPECT_EQ(context.GetLastError().IsEmpty(), c._ok) << c._last;
        if (c._ok)
        {
            EXPECT_EQ(progress, 1.0f);
        }
    }
}

TEST_F(SaveContextTest, ChunkArchivesNamedBySaveAreRegistered)
{
    EnsureTestClasses();
    for (u32 i = 1; i <= 3; ++i)
    {
        ARCHIVE_WRITER writer;
        writer.AddEntry(TEST_OBJECT::CLASS_ID, 900 + i, BuildStoredChunk("TESTDATA", 1, LittleWords({i})));
        std::string error;
        ASSERT_TRUE(writer.Write(_folder.Path(), "BigFile_Chunk_" + std::to_string(i) + "_PC", &error))
            << error;
    }
    COM_SERVICE* service = COM_SERVICE::Get();
    const u32 before = service->GetArchiveList().GetCount();
    COM_SAVE_CONTEXT context;
    context.SetChunkArchiveFolder(STRING(_folder.Path().c_str()));
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    const PROPERTY_NODE database = tree.AddTopObject("StaticDatabase");
    database.AddI32("LastUsedChunkIndex", 3);
    float progress = 0.0f;
    ASSERT_TRUE(context.LoadChunkArchives(database, progress));
    EXPECT_EQ(progress, 1.0f);
    EXPECT_GE(service->_chunkCount, 3);
    EXPECT_EQ(service->GetArchiveList().GetCount(), before + 3);
    {
        COM_HANDLE stored;
        ASSERT_TRUE(stored.SetFromIds(TEST_OBJECT::CLASS_ID, 902));
        EXPECT_EQ(TestOf(stored)->_value, 2u);
    }
    ASSERT_TRUE(context.LoadChunkArchives(database, progress)); // registered already: passed over
    EXPECT_EQ(service->GetArchiveList().GetCount(), before + 3);
    ARRAY<COM_DATABASE*> added;
    for (COM_DATABASE* db : service->GetArchiveList())
        if (db->GetName().GetLength() > 14 &&
            std::string(db->GetName().GetData()).rfind("BigFile_Chunk_", 0) == 0)
            added.PushBack(db);
    for (COM_DATABASE* db : added)
    {
        service->RemoveDatabase(db, true);
        delete db;
    }
}

TEST_F(SaveContextTest, ResolvingStoredInstancesDropsFailedLoads)
{
    DESTROYER_SCOPE destroyer(false);
    ARCHIVE_WRITER writer;
    writer.AddEntry(TEST_OBJECT::CLASS_ID, 31, BuildStoredChunk("TESTDATA", 1, LittleWords({310})));
    writer.AddEntry(TEST_OBJECT::CLASS_ID, 32, BuildStoredChunk("TESTDATA", 1, {1, 2}));
    ARCHIVE_SCOPE archive(writer, _folder.Path(), "Resolve");
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    const PROPERTY_NODE communicators = tree.AddTopObject("StaticDatabase").AddArray("Communicators");
    const PROPERTY_NODE group = communicators.AddArrayObject();
    group.AddI32("Type", TEST_OBJECT::CLASS_ID);
    const PROPERTY_NODE entries = group.AddArray("Communicators");
    for (i32 id : {31, 32, 33})
        entries.AddArrayObject().AddI32("Id", id);
    CONTEXT_SCOPE context;
    context->ReadIndex(communicators);
    float progress = 0.0f;
    context->ResolveStoredInstances(progress);
    EXPECT_EQ(progress, 1.0f);
    const ARRAY<COM_SAVE_CONTEXT::ENTRY>& table = context->GetRestoredTable()[0]._entries;
    ASSERT_EQ(table.GetCount(), 3u);
    ASSERT_FALSE(table[0]._handle.IsEmpty());
    EXPECT_TRUE(table[0]._handle->IsReady());
    EXPECT_EQ(TestOf(table[0]._handle)->_value, 310u);
    ASSERT_FALSE(table[1]._handle.IsEmpty());
    EXPECT_TRUE(table[1]._handle->HasAnyFlag(COM_INSTANCE::FLAG_LOAD_CANCELLED));
    EXPECT_TRUE(table[2]._handle.IsEmpty());
    // The instance no archive holds any longer becomes a new run-time instance.
    context->RestoreAll();
    ASSERT_FALSE(table[2]._handle.IsEmpty());
    EXPECT_LT(table[2]._handle->GetInstanceId(), 0);
    context->ClearRestoreTable();
}

TEST_F(SaveContextTest, EntriesWhoseSavedRecordIsCorruptLoseTheirHandle)
{
    DESTROYER_SCOPE destroyer(false);
    CONTEXT_SCOPE context;
    // A good record first, to cut and to damage.
    const COM_HANDLE source = NewRuntime(TEST_OBJECT::CLASS_ID);
    TestOf(source)->_saved = 5;
    BYTE_BUFFER good(64);
    source->WriteSaveState(good);
    std::vector<u8> corruptSize(good.GetData(), good.GetData() + good.GetLength());
    corruptSize[8] = 0xFF; // the first chunk's size, far past the record
    corruptSize[11] = 0x7F;
    const std::vector<std::vector<u8>> records = {
        std::vector<u8>(good.GetData(), good.GetData() + good.GetLength() - 1),
        std::vector<u8>(good.GetData(), good.GetData() + 6),
        corruptSize,
    };
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    const PROPERTY_NODE top = tree.AddTopObject("Entries");
    for (const std::vector<u8>& record : records)
    {
        const PROPERTY_NODE node = top.AddObject("Entry");
        node.AddString("Name", "broken");
        u8* array =
            tree.AddChild(PK_TYPED_ARRAY, "Stream", 16 + static_cast<u32>(record.size()), node.GetRecord());
        PROPERTY_TREE::StoreU32(array + 8, static_cast<u32>(record.size()));
        PROPERTY_TREE::StoreU32(array + 12, PK_I8);
        std::memcpy(array + 16, record.data(), record.size());
        COM_HANDLE handle;
        EXPECT_FALSE(context->RestoreEntry(node, TEST_OBJECT::CLASS_ID, -7, handle)) << record.size();
        EXPECT_TRUE(handle.IsEmpty());
    }
    // An unknown class restores nothing.
    COM_HANDLE none;
    EXPECT_FALSE(context->RestoreEntry(top, 987654, -1, none));
}

// The loading thread loads the listed instances while the resolving thread polls and pumps.
TEST_F(SaveContextTest, ResolvingWithALoadingThreadEndsWithEveryLoadSettled)
{
    DESTROYER_SCOPE destroyer(true);
    constexpr i32 COUNT = 48;
    ARCHIVE_WRITER writer;
    for (i32 i = 1; i <= COUNT; ++i)
    {
        // Every fifth record is damaged: its load fails and must not hold the wait.
        const std::vector<u8> payload = i % 5 == 0 ? std::vector<u8>{1} : LittleWords({static_cast<u32>(i)});
        writer.AddEntry(TEST_OBJECT::CLASS_ID, 500 + static_cast<u32>(i),
                        BuildStoredChunk("TESTDATA", 1, payload), static_cast<u32>(i % 2));
    }
    ARCHIVE_SCOPE archive(writer, _folder.Path(), "Threaded");
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    const PROPERTY_NODE communicators = tree.AddTopObject("StaticDatabase").AddArray("Communicators");
    const PROPERTY_NODE group = communicators.AddArrayObject();
    group.AddI32("Type", TEST_OBJECT::CLASS_ID);
    const PROPERTY_NODE entries = group.AddArray("Communicators");
    for (i32 i = 1; i <= COUNT; ++i)
        entries.AddArrayObject().AddI32("Id", 500 + i);
    LOADING_STACK* stack = LOADING_STACK::Get();
    ASSERT_TRUE(stack->StartThread());
    for (u32 round = 0; round < 3; ++round)
    {
        COM_SAVE_CONTEXT context;
        context.ReadIndex(communicators);
        float progress = 0.0f;
        context.ResolveStoredInstances(progress);
        EXPECT_EQ(progress, 1.0f);
        const ARRAY<COM_SAVE_CONTEXT::ENTRY>& table = context.GetRestoredTable()[0]._entries;
        for (i32 i = 1; i <= COUNT; ++i)
        {
            const COM_HANDLE& handle = table[static_cast<u32>(i - 1)]._handle;
            ASSERT_FALSE(handle.IsEmpty());
            if (i % 5 == 0)
            {
                EXPECT_TRUE(handle->HasAnyFlag(COM_INSTANCE::FLAG_LOAD_CANCELLED)) << i;
            }
            else
            {
                EXPECT_TRUE(handle->IsReady()) << i;
                EXPECT_EQ(TestOf(handle)->_value, static_cast<u32>(i));
            }
        }
    }
    stack->StopThread();
}

TEST_F(SaveContextTest, ManyIndexedEntriesMapThroughTheLookup)
{
    DESTROYER_SCOPE destroyer(false);
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    const PROPERTY_NODE communicators = tree.AddTopObject("StaticDatabase").AddArray("Communicators");
    constexpr i32 PER_GROUP = 1500;
    for (i32 classId : {TEST_OBJECT::CLASS_ID, TEST_OBJECT::BARE_CLASS_ID, TEST_OBJECT::CLASS_ID})
    {
        const PROPERTY_NODE group = communicators.AddArrayObject();
        group.AddI32("Type", classId);
        const PROPERTY_NODE entries = group.AddArray("Communicators");
        for (i32 i = 1; i <= PER_GROUP; ++i)
            entries.AddArrayObject().AddI32("Id", -i);
    }
    CONTEXT_SCOPE context;
    context->ReadIndex(communicators);
    ARRAY<COM_SAVE_CONTEXT::TYPE_GROUP>& table = context->GetRestoredTable();
    ASSERT_EQ(table.GetCount(), 3u);
    // Give a few entries handles; the repeated group's pairs map to the first group's entries.
    const COM_HANDLE first = NewRuntime(TEST_OBJECT::CLASS_ID);
    const COM_HANDLE bare = NewRuntime(TEST_OBJECT::BARE_CLASS_ID);
    const COM_HANDLE shadowed = NewRuntime(TEST_OBJECT::CLASS_ID);
    table[0]._entries[PER_GROUP - 1]._handle = first;
    table[1]._entries[7]._handle = bare;
    table[2]._entries[PER_GROUP - 1]._handle = shadowed;
    COM_HANDLE out;
    context->FindMapped(out, TEST_OBJECT::CLASS_ID, -PER_GROUP);
    EXPECT_EQ(out, first);
    context->FindMapped(out, TEST_OBJECT::BARE_CLASS_ID, -8);
    EXPECT_EQ(out, bare);
    COM_HANDLE kept(first);
    context->FindMapped(kept, TEST_OBJECT::BARE_CLASS_ID, -PER_GROUP - 1); // not in the table
    EXPECT_EQ(kept, first);
    // Entries pushed after the index was built are still found.
    COM_SAVE_CONTEXT::TYPE_GROUP& late = table.PushBack(COM_SAVE_CONTEXT::TYPE_GROUP());
    late._classId = 12345;
    late._entries.PushBack(COM_SAVE_CONTEXT::ENTRY{-1, bare, nullptr});
    context->FindMapped(out, 12345, -1);
    EXPECT_EQ(out, bare);
    context->ClearRestoreTable();
}

TEST_F(SaveContextTest, KeyedHandlePairsHoldOneReferenceEach)
{
    DESTROYER_SCOPE destroyer(false);
    const COM_HANDLE a = NewRuntime(TEST_OBJECT::CLASS_ID);
    const COM_HANDLE b = NewRuntime(TEST_OBJECT::CLASS_ID);
    const u16 before = a->GetReferenceCount();
    ARRAY<KEYED_HANDLE> pairs;
    pairs.PushBack(KEYED_HANDLE{1, a});
    pairs.PushBack(KEYED_HANDLE{2, b});
    pairs.PushBack(KEYED_HANDLE{3, a});
    EXPECT_EQ(a->GetReferenceCount(), before + 2);
    pairs.Reserve(1000); // moved to new storage: still one reference per pair
    EXPECT_EQ(a->GetReferenceCount(), before + 2);
    pairs.Resize(2); // shrinking releases the removed pair's handle
    EXPECT_EQ(a->GetReferenceCount(), before + 1);
    pairs.Resize(4); // growing leaves empty handles
    EXPECT_TRUE(pairs[3]._handle.IsEmpty());
    DestroyKeyedHandleArray(pairs);
    EXPECT_EQ(a->GetReferenceCount(), before);
    EXPECT_EQ(pairs.GetCount(), 0u);
}

TEST_F(SaveContextTest, SaveRoundTripRecreatesRunTimeInstancesAndMapsReferences)
{
    DESTROYER_SCOPE destroyer(false);
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    const PROPERTY_NODE database = tree.AddTopObject("StaticDatabase");
    BYTE_BUFFER other(256);
    i32 oldIds[4] = {};
    {
        CONTEXT_SCOPE context;
        const COM_HANDLE a = NewRuntime(TEST_OBJECT::CLASS_ID);
        const COM_HANDLE b = NewRuntime(TEST_OBJECT::CLASS_ID);
        const COM_HANDLE list = NewRuntime(CLASS_COM_INSTANCE_LIST);
        const COM_HANDLE container = NewRuntime(CLASS_COMMUNICATOR_CONTAINER);
        const COM_HANDLE content = NewRuntime(CONTENT_OBJECT::CLASS_ID);
        static_cast<CONTENT_OBJECT*>(content.GetObject())->_value = 4242;
        a->SetName("first");
        TestOf(a)->_saved = 11;
        TestOf(b)->_saved = 22;
        ComCast<COM_INSTANCE_LIST>(list.GetObject())->Add(a);
        ComCast<COM_INSTANCE_LIST>(list.GetObject())->Add(b);
        oldIds[0] = a->GetInstanceId();
        oldIds[1] = b->GetInstanceId();
        oldIds[2] = list->GetInstanceId();
        oldIds[3] = container->GetInstanceId();
        context->BeginSave();
        // The world's other save data refer to the list and the container only; the list's own save
        // data bring in its elements while "Communicators" is written.
        context->WriteHandle(other, list);
        context->WriteHandle(other, container);
        context->WriteHandle(other, content);
        database.AddI32("LastUsedChunkIndex", 0);
        ASSERT_TRUE(context->WriteCommunicators(database.AddArray("Communicators")));
        EXPECT_EQ(context->GetReferencedCount(), 5u);
        context->EndSave();
    }
    CONTEXT_SCOPE context;
    float progress = 0.0f;
    ASSERT_TRUE(context->LoadChunkArchives(database, progress));
    context->ReadIndex(database.Find("Communicators"));
    ASSERT_EQ(context->GetRestoredTable().GetCount(), 4u); // list, container, content, test objects
    context->ResolveStoredInstances(progress);
    context->RestoreAll();
    context->FinishRestore();

    MEMORY_STREAM stream(other.GetData(), other.GetLength());
    COM_HANDLE list;
    COM_HANDLE container;
    ASSERT_TRUE(context->ReadHandle(stream, list));
    ASSERT_TRUE(context->ReadHandle(stream, container));
    COM_HANDLE content;
    ASSERT_TRUE(context->ReadHandle(stream, content));
    const CONTENT_OBJECT* restoredContent = static_cast<const CONTENT_OBJECT*>(content.GetObject());
    ASSERT_NE(restoredContent, nullptr);
    EXPECT_EQ(restoredContent->_value, 4242);
    EXPECT_EQ(restoredContent->_restored, 1);
    ASSERT_FALSE(list.IsEmpty());
    ASSERT_FALSE(container.IsEmpty());
    EXPECT_LT(list->GetInstanceId(), oldIds[2]);
    EXPECT_LT(container->GetInstanceId(), oldIds[3]);
    COM_INSTANCE_LIST* restored = ComCast<COM_INSTANCE_LIST>(list.GetObject());
    ASSERT_NE(restored, nullptr);
    ASSERT_EQ(restored->GetCount(), 2u);
    const COM_HANDLE& a = restored->GetHead()->_handle;
    const COM_HANDLE& b = restored->GetHead()->_next->_handle;
    EXPECT_LT(a->GetInstanceId(), oldIds[1]);
    EXPECT_NE(a->GetInstanceId(), b->GetInstanceId());
    EXPECT_EQ(TestOf(a)->_saved, 11u);
    EXPECT_EQ(TestOf(b)->_saved, 22u);
    EXPECT_STREQ(a->GetName().GetData(), "first");
    COM_HANDLE mapped;
    context->FindMapped(mapped, TEST_OBJECT::CLASS_ID, oldIds[0]);
    EXPECT_EQ(mapped, a);
    context->ClearRestoreTable();
}
} // namespace
} // namespace KMT
