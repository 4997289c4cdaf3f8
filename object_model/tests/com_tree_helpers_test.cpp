// The save-data helpers: communicator references and ids in trees, scriptable-object identities
// in trees and buffers, and the handle forms of the save context.
#include "object_model/com_tree_helpers.h"

#include "object_model/com_save_context.h"
#include "object_model/com_script_hooks.h"
#include "om_test_support.h"

#include "kernel/io/memory_stream.h"
#include "kernel/io/property_tree.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace KMT;
using namespace KMT::TESTING;

namespace
{
// Two scriptable objects the fake registration knows: their pairs are {1, 2} and {3, 4}.
int g_objects[2];

bool FakeIdentity(const void* object, u64& id, u64& contextId)
{
    for (u32 i = 0; i < 2; ++i)
    {
        if (object == &g_objects[i])
        {
            id = 1 + 2 * i;
            contextId = 2 + 2 * i;
            return true;
        }
    }
    return false;
}

void* FakeFind(u64 id, u64 contextId)
{
    for (u32 i = 0; i < 2; ++i)
        if (id == 1 + 2 * i && contextId == 2 + 2 * i)
            return &g_objects[i];
    return nullptr;
}

class HOOKS_SCOPE
{
public:
    HOOKS_SCOPE() : _saved(GetComScriptHooks())
    {
        COM_SCRIPT_HOOKS hooks = _saved;
        hooks._scriptableObjectIdentity = FakeIdentity;
        hooks._findScriptableObject = FakeFind;
        SetComScriptHooks(hooks);
    }
    ~HOOKS_SCOPE() { SetComScriptHooks(_saved); }

private:
    COM_SCRIPT_HOOKS _saved;
};

struct TREE
{
    PROPERTY_TREE _tree{PROPERTY_TREE::FLAG_KEEP_NAMES};
    PROPERTY_NODE Root() { return _tree.AddTopObject("root"); }
};
} // namespace

TEST(ComTreeHelpers, ComIdIsTypeAndId)
{
    TREE t;
    const PROPERTY_NODE root = t.Root();
    WriteComIdToTree(root, "Ref", COM_ID{4216, 0xFFFFFFFFu});
    const PROPERTY_NODE ref = root.FindObject("Ref");
    i32 type = 0;
    i32 id = 0;
    ASSERT_TRUE(ref.IsValid());
    EXPECT_TRUE(ref.ReadI32("Type", type));
    EXPECT_TRUE(ref.ReadI32("ID", id));
    EXPECT_EQ(type, 4216);
    EXPECT_EQ(id, -1);
}

TEST(ComTreeHelpers, ObjectIdentities)
{
    HOOKS_SCOPE hooks;
    TREE t;
    const PROPERTY_NODE root = t.Root();
    WriteObjectIdToTree(root, "Known", &g_objects[1]);
    WriteObjectIdToTree(root, "Null", nullptr);
    int stranger = 0;
    WriteObjectIdToTree(root, "Stranger", &stranger);
    const PROPERTY_NODE gone = root.AddObject("Gone");
    gone.AddI64("LowPart", 9);

    struct CASE
    {
        const char* _name;
        bool _result;
        void* _object;
    };
    const CASE cases[] = {
        {"Known", true, &g_objects[1]},
        {"Null", true, nullptr},
        {"Stranger", true, nullptr}, // not registered: written as {0, 0}
        {"Gone", false, nullptr},    // {9, 0}: no object has that pair
    };
    for (const CASE& c : cases)
    {
        void* out = &stranger;
        EXPECT_EQ(ReadObjectIdFromTree(root, c._name, out), c._result) << c._name;
        EXPECT_EQ(out, c._object) << c._name;
    }
    void* untouched = &stranger;
    EXPECT_FALSE(ReadObjectIdFromTree(root, "Missing", untouched));
    EXPECT_EQ(untouched, &stranger);

    i64 low = 0;
    i64 high = 0;
    EXPECT_TRUE(root.FindObject("Known").ReadI64("LowPart", low));
    EXPECT_TRUE(root.FindObject("Known").ReadI64("HighPart", high));
    EXPECT_EQ(low, 3);
    EXPECT_EQ(high, 4);

    BYTE_BUFFER buffer(64);
    AppendObjectIdentity(buffer, &g_objects[0]);
    AppendObjectIdentity(buffer, nullptr);
    ASSERT_EQ(buffer.GetLength(), 32u);
    u64 words[4];
    std::memcpy(words, buffer.GetData(), sizeof(words));
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[1], 2u);
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(words[3], 0u);
}

TEST(ComTreeHelpers, ComObjectGoesThroughTheCurrentContext)
{
    EnsureTestClasses();
    COM_SAVE_CONTEXT context;
    COM_SAVE_CONTEXT::SetCurrent(&context);
    context.BeginSave();
    COM_HANDLE handle(GetInstantiableClassDescriptor(TEST_OBJECT::CLASS_ID)->NewInstance(nullptr, true));
    handle->SetName("Saved");
    TREE t;
    const PROPERTY_NODE root = t.Root();
    WriteComObjectToTree(root, "A", handle);
    WriteComObjectToTree(root, "B", handle);
    WriteComObjectToTree(root, "None", COM_HANDLE());
    EXPECT_EQ(context.GetReferencedCount(), 1u);
    EXPECT_EQ(*context.GetReferenced(0), handle);

    const PROPERTY_NODE content = root.FindObject("A").FindObject("Content");
    ASSERT_TRUE(content.IsValid());
    const char* name = nullptr;
    u32 length = 0;
    ASSERT_TRUE(content.ReadString("Name", name, length));
    EXPECT_EQ(std::string(name, length), "Saved");
    i32 type = 0;
    i32 id = 0;
    EXPECT_TRUE(content.FindObject("ComID").ReadI32("Type", type));
    EXPECT_TRUE(content.FindObject("ComID").ReadI32("ID", id));
    EXPECT_EQ(type, TEST_OBJECT::CLASS_ID);
    EXPECT_EQ(id, handle->GetInstanceId());
    EXPECT_TRUE(root.FindObject("None").IsValid());
    EXPECT_FALSE(root.FindObject("None").FindObject("Content").IsValid());

    // Reading: an empty reference clears; a pair the table maps is copied; no object K: false.
    COM_HANDLE mapped(GetInstantiableClassDescriptor(TEST_OBJECT::CLASS_ID)->NewInstance(nullptr, true));
    COM_SAVE_CONTEXT::TYPE_GROUP& group = context.GetRestoredTable().PushBack(COM_SAVE_CONTEXT::TYPE_GROUP());
    group._classId = TEST_OBJECT::CLASS_ID;
    group._entries.PushBack(COM_SAVE_CONTEXT::ENTRY{handle->GetInstanceId(), mapped, nullptr});
    COM_HANDLE out(handle);
    EXPECT_TRUE(ReadComHandleFromTree(&context, root, "None", out));
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_TRUE(ReadComHandleFromTree(&context, root, "A", out));
    EXPECT_EQ(out, mapped);
    EXPECT_FALSE(ReadComHandleFromTree(&context, root, "Missing", out));
    EXPECT_EQ(out, mapped);
    context.EndSave();
    context.GetRestoredTable().Clear();
    COM_SAVE_CONTEXT::SetCurrent(nullptr);
}

TEST(ComSaveContext, HandleFormRoundTripAndTruncation)
{
    EnsureTestClasses();
    COM_SAVE_CONTEXT context;
    context.BeginSave();
    COM_HANDLE handle(GetInstantiableClassDescriptor(TEST_OBJECT::CLASS_ID)->NewInstance(nullptr, true));
    handle->SetName("N");
    BYTE_BUFFER buffer(64);
    context.WriteHandle(buffer, COM_HANDLE());
    context.WriteHandle(buffer, handle);
    context.WriteHandle(buffer, handle);
    EXPECT_EQ(context.GetReferencedCount(), 1u);
    // 1 + (1 + 4 + 1 + 4 + 4) * 2
    ASSERT_EQ(buffer.GetLength(), 29u);
    EXPECT_EQ(buffer.GetData()[0], 0);
    EXPECT_EQ(buffer.GetData()[1], 1);

    COM_SAVE_CONTEXT::TYPE_GROUP& group = context.GetRestoredTable().PushBack(COM_SAVE_CONTEXT::TYPE_GROUP());
    group._classId = TEST_OBJECT::CLASS_ID;
    group._entries.PushBack(COM_SAVE_CONTEXT::ENTRY{handle->GetInstanceId(), handle, nullptr});
    MEMORY_STREAM stream(buffer.GetData(), buffer.GetLength());
    COM_HANDLE out(handle);
    EXPECT_TRUE(context.ReadHandle(stream, out));
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_TRUE(context.ReadHandle(stream, out));
    EXPECT_EQ(out, handle);

    // Every cut of the second form fails without reading past the end.
    for (u32 cut = 15; cut < 29; ++cut)
    {
        MEMORY_STREAM part(buffer.GetData(), cut);
        COM_HANDLE ignored;
        EXPECT_TRUE(context.ReadHandle(part, ignored));
        EXPECT_TRUE(context.ReadHandle(part, ignored));
        EXPECT_FALSE(context.ReadHandle(part, ignored)) << cut;
    }
    // A name length past the bytes left.
    u8 corrupt[] = {1, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0};
    MEMORY_STREAM bad(corrupt, sizeof(corrupt));
    EXPECT_FALSE(context.ReadHandle(bad, out));
    context.GetRestoredTable().Clear();
}
