// Tests of game class descriptors: method ids and dispatch, declaration order, value kinds,
// descriptions for tools, and the editor metadata no declaration stores.
#include "script/game_class_descriptor.h"

#include "script/value_array.h"

#include "kernel/io/data_node.h"
#include "testing/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KMT
{
namespace
{
using TESTING::Text;

i32 g_calls = 0;

bool CountCall(void* object, VALUE_ARRAY&)
{
    g_calls += *static_cast<i32*>(object);
    return true;
}

bool Refuse(void*, VALUE_ARRAY&)
{
    return false;
}

std::string NameOf(DATA_NODE_REF node)
{
    return Text(node.GetChild("Name").GetString());
}

TEST(GameClassDescriptorTest, MethodIdsAreTheNameHashAndDispatchReachesTheFirstDeclared)
{
    GAME_CLASS_DESCRIPTOR descriptor(STRING("GC_DOOR"), STRING("GC_BASE"));
    EXPECT_EQ(descriptor.GetNameHash(), ElfHash("GC_DOOR"));
    EXPECT_EQ(descriptor.GetParentTypeHash(), ElfHash("GC_BASE"));
    EXPECT_EQ(descriptor.GetParentDescriptor(), nullptr);
    GAME_SCRIPT_METHOD* open = descriptor.AddScriptMethod("Open", "opens it", CountCall);
    GAME_SCRIPT_METHOD* twin = descriptor.AddScriptMethod("Open", "declared again", Refuse);
    descriptor.AddScriptMethod("Lock", nullptr, Refuse);
    descriptor.AddScriptMethod("Pending", nullptr, nullptr);
    EXPECT_EQ(open->GetMethodId(), ElfHash("Open"));
    EXPECT_EQ(open->GetNameHash(), open->GetMethodId());
    EXPECT_EQ(open->GetOwner(), &descriptor.GetScriptMethods());
    EXPECT_EQ(descriptor.GetScriptMethods().GetCount(), 4u);
    EXPECT_EQ(descriptor.GetScriptMethods().GetMember(1), twin);
    EXPECT_EQ(descriptor.FindScriptMethod(ElfHash("Open")), open);

    i32 weight = 3;
    VALUE_ARRAY arguments;
    g_calls = 0;
    EXPECT_TRUE(descriptor.DispatchScriptMethod(ElfHash("Open"), &weight, arguments));
    EXPECT_EQ(g_calls, 3);
    struct CASE
    {
        const char* _name;
        bool _answer;
    } cases[] = {{"Lock", false}, {"Pending", false}, {"Missing", false}};
    for (const CASE& c : cases)
        EXPECT_EQ(descriptor.DispatchScriptMethod(ElfHash(c._name), &weight, arguments), c._answer)
            << c._name;
    EXPECT_EQ(g_calls, 3);
}

TEST(GameClassDescriptorTest, KindsAndTheirNames)
{
    const char* names[] = {"BOOL",        "INTEGER",          "UINT",    "FLOAT",      "REAL",  "STRING",
                           "ANGLE3D",     "VECTOR2",          "VECTOR4", "QUATERNION", "COLOR", "COLORFLOAT",
                           "COMINSTANCE", "SCRIPTABLEOBJECT", "VOID"};
    for (i32 kind = 0; kind < GVK_KIND_COUNT; ++kind)
        EXPECT_STREQ(GetGameValueKindName(kind), names[kind]);
    EXPECT_EQ(GetGameValueKindName(15), nullptr);
    EXPECT_EQ(GetGameValueKindName(-1), nullptr);

    GAME_CLASS_DESCRIPTOR descriptor(STRING("GC_KINDS"), STRING(""));
    GAME_SCRIPT_METHOD* method = descriptor.AddScriptMethod("Take", "", nullptr);
    for (i32 kind : {i32{GVK_FLOAT}, i32{GVK_COMINSTANCE}, 15, 99})
    {
        GAME_PARAMETER* parameter = method->AddParameter("p", "comment", GAME_TYPE_INFO{kind});
        EXPECT_EQ(parameter->GetKind(), kind);
        EXPECT_EQ(parameter->GetOwner(), &method->GetParameters());
    }
    EXPECT_EQ(method->GetParameters().GetCount(), 4u);
}

TEST(GameClassDescriptorTest, NoMetadataIsStored)
{
    GAME_CLASS_DESCRIPTOR descriptor(STRING("GC_META"), STRING("GC_BASE"));
    GAME_SCRIPT_METHOD* method = descriptor.AddScriptMethod("Do", "a comment", nullptr);
    GAME_PARAMETER* object = method->AddParameter("who", "the target", GAME_TYPE_INFO{GVK_COMINSTANCE});
    GAME_PARAMETER* result = method->AddResult(nullptr, "done", GAME_TYPE_INFO{GVK_BOOL});
    EXPECT_EQ(descriptor.GetMetadata().GetCount(), 0u);
    EXPECT_EQ(method->GetMetadata().GetCount(), 0u);
    EXPECT_EQ(object->GetMetadata().GetCount(), 0u);
    EXPECT_EQ(result->GetMetadata().GetCount(), 0u);
    EXPECT_EQ(Text(result->GetName()), "");
}

TEST(GameClassDescriptorTest, DescriptionsListMethodsParametersAndResultsInOrder)
{
    GAME_CLASS_DESCRIPTOR descriptor(STRING("GC_LIFT"), STRING("GC_BASE"));
    GAME_SCRIPT_METHOD* move = descriptor.AddScriptMethod("MoveTo", "", nullptr);
    move->AddParameter("Floor", "", GAME_TYPE_INFO{GVK_INTEGER});
    move->AddParameter("Speed", "", GAME_TYPE_INFO{GVK_FLOAT});
    move->AddResult("Arrived", "", GAME_TYPE_INFO{GVK_BOOL});
    descriptor.AddScriptMethod("Stop", "", nullptr);

    DATA_NODE root("root");
    descriptor.Describe(root);
    const DATA_NODE_REF node(&root);
    EXPECT_EQ(NameOf(node), "GC_LIFT");
    EXPECT_EQ(node.GetChild("IdHash").GetInt64(), static_cast<i64>(ElfHash("GC_LIFT")));
    EXPECT_EQ(Text(node.GetChild("ParentTypeName").GetString()), "GC_BASE");
    EXPECT_EQ(node.GetChild("ParentTypeHash").GetInt64(), static_cast<i64>(ElfHash("GC_BASE")));
    const DATA_NODE_REF methods = node.GetChild("ScriptMethods");
    ASSERT_EQ(methods.GetChildCount(), 2u);
    const DATA_NODE_REF first = methods.GetChildAt(0);
    EXPECT_EQ(NameOf(first), "MoveTo");
    ASSERT_EQ(first.GetChild("Params").GetChildCount(), 2u);
    EXPECT_EQ(NameOf(first.GetChild("Params").GetChildAt(1)), "Speed");
    EXPECT_EQ(first.GetChild("Params").GetChildAt(1).GetChild("IdHash").GetInt64(),
              static_cast<i64>(ElfHash("Speed")));
    ASSERT_EQ(first.GetChild("Returns").GetChildCount(), 1u);
    EXPECT_EQ(NameOf(first.GetChild("Returns").GetChildAt(0)), "Arrived");
    // A method without parameters still writes both elements.
    const DATA_NODE_REF second = methods.GetChildAt(1);
    EXPECT_EQ(NameOf(second), "Stop");
    EXPECT_FALSE(second.GetChild("Params").IsNull());
    EXPECT_EQ(second.GetChild("Params").GetChildCount(), 0u);
    EXPECT_FALSE(second.GetChild("Returns").IsNull());
}

// Visiting goes through every table of every member; deleting the descriptor deletes them all.
class COUNTING_PARAMETER : public GAME_PARAMETER
{
public:
    using GAME_PARAMETER::GAME_PARAMETER;
    ~COUNTING_PARAMETER() override { ++s_deleted; }
    void Visit(void* argument) override
    {
        static_cast<std::vector<std::string>*>(argument)->push_back(Text(_name));
    }
    static inline i32 s_deleted = 0;
};

TEST(GameClassDescriptorTest, VisitsReachEveryParameterAndDeletionFreesThem)
{
    COUNTING_PARAMETER::s_deleted = 0;
    std::vector<std::string> visited;
    {
        GAME_CLASS_DESCRIPTOR descriptor(STRING("GC_VISIT"), STRING(""));
        GAME_SCRIPT_METHOD* a = descriptor.AddScriptMethod("A", "", nullptr);
        GAME_SCRIPT_METHOD* b = descriptor.AddScriptMethod("B", "", nullptr);
        new COUNTING_PARAMETER("a1", "", GAME_TYPE_INFO{GVK_INTEGER}, &a->GetParameters());
        new COUNTING_PARAMETER("aR", "", GAME_TYPE_INFO{GVK_BOOL}, &a->GetResults());
        new COUNTING_PARAMETER("b1", "", GAME_TYPE_INFO{GVK_STRING}, &b->GetParameters());
        descriptor.Visit(&visited);
        // A method deleted alone leaves its table.
        delete b;
        EXPECT_EQ(descriptor.GetScriptMethods().GetCount(), 1u);
        EXPECT_EQ(COUNTING_PARAMETER::s_deleted, 1);
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"a1", "aR", "b1"}));
    EXPECT_EQ(COUNTING_PARAMETER::s_deleted, 3);
}
} // namespace
} // namespace KMT
