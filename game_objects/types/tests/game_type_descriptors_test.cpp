// Game type descriptors: type tables by hash, parents by name, events, metadata, descriptions
// and the attribute-table walks over an instance.
#include "game_objects/types/game_type_descriptors.h"

#include "game_objects/types/attribute_values.h"

#include "kernel/io/data_node.h"
#include "kernel/io/property_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
u32 OffsetIn(const void* instance, const void* member)
{
    return static_cast<u32>(static_cast<const u8*>(member) - static_cast<const u8*>(instance));
}

GCP_DESCRIPTOR* g_testPropertyType = nullptr;

class TEST_PROPERTY : public GCP_VALUE
{
public:
    GCP_DESCRIPTOR* GetDescriptor() const override { return g_testPropertyType; }
    GCA_FLOAT32_VALUE _speed;
};

GCP_VALUE* MakeTestProperty()
{
    return new TEST_PROPERTY();
}

struct TEST_COMPONENT
{
    GCA_COLOR_VALUE _color;
    GCA_INT32_VALUE _count;
    TEST_PROPERTY _motion;
};

// A fresh world per test; the descriptors entered into its type tables go with it.
class GameTypeDescriptorsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GAME_ENGINE::Destroy();
        _world = GAME_ENGINE::Create();
    }
    void TearDown() override
    {
        GAME_ENGINE::Destroy();
        g_testPropertyType = nullptr;
    }

    // A component type with Color and Count attributes and a Motion property of a property type
    // with one Speed attribute.
    GC_DESCRIPTOR* DeclareTestComponent()
    {
        auto* colorType = new GCA_DESCRIPTOR("GCA_COLOR", "", nullptr);
        auto* intType = new GCA_DESCRIPTOR("GCA_INT32", "", nullptr);
        auto* floatType = new GCA_DESCRIPTOR("GCA_FLOAT32", "", nullptr);
        g_testPropertyType = new GCP_DESCRIPTOR("GCP_MOTION", "", MakeTestProperty);
        new GAME_ATTRIBUTE(floatType, "Speed", OffsetIn(&_sampleProperty, &_sampleProperty._speed),
                           &g_testPropertyType->GetTables().GetAttributes());
        auto* type = new GC_DESCRIPTOR("GC_TEST", "", nullptr);
        new GAME_ATTRIBUTE(colorType, "Color", OffsetIn(&_sample, &_sample._color),
                           &type->GetTables().GetAttributes());
        new GAME_ATTRIBUTE(intType, "Count", OffsetIn(&_sample, &_sample._count),
                           &type->GetTables().GetAttributes());
        new GAME_ATTRIBUTE(g_testPropertyType, "Motion", OffsetIn(&_sample, &_sample._motion),
                           &type->GetTables().GetProperties());
        return type;
    }

    GAME_ENGINE* _world = nullptr;
    TEST_COMPONENT _sample;
    TEST_PROPERTY _sampleProperty;
};

TEST_F(GameTypeDescriptorsTest, EachKindEntersItsOwnTable)
{
    auto* component = new GC_DESCRIPTOR("GC_A", "", nullptr);
    auto* attribute = new GCA_DESCRIPTOR("GCA_A", "", nullptr);
    auto* property = new GCP_DESCRIPTOR("GCP_A", "", nullptr);
    auto* service = new GS_DESCRIPTOR("GS_A", nullptr);
    const struct
    {
        GAME_TYPE_KIND kind;
        NAMED_MEMBER* descriptor;
    } cases[] = {{GAME_TYPE_GC, component},
                 {GAME_TYPE_GCA, attribute},
                 {GAME_TYPE_GCP, property},
                 {GAME_TYPE_GS, service}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(_world->GetTypeTable(c.kind).GetCount(), 1u);
        EXPECT_EQ(FindGameType(c.kind, c.descriptor->GetNameHash()), c.descriptor);
        EXPECT_EQ(c.descriptor->GetOwner(), &_world->GetTypeTable(c.kind));
    }
    EXPECT_EQ(FindGameType(GAME_TYPE_GS, ElfHash("GC_A")), nullptr);
}

TEST_F(GameTypeDescriptorsTest, NamesOfOneHashFindTheFirstEntered)
{
    ASSERT_EQ(ElfHash("GC_AAQ"), ElfHash("GC_ABA"));
    auto* first = new GC_DESCRIPTOR("GC_AAQ", "", nullptr);
    new GC_DESCRIPTOR("GC_ABA", "", nullptr);
    EXPECT_EQ(FindGameType(GAME_TYPE_GC, ElfHash("GC_ABA")), first);
}

TEST_F(GameTypeDescriptorsTest, WithoutWorldNothingIsEntered)
{
    GAME_ENGINE::Destroy();
    GC_DESCRIPTOR loose("GC_LOOSE", "", nullptr);
    EXPECT_EQ(loose.GetOwner(), nullptr);
    EXPECT_EQ(FindGameType(GAME_TYPE_GC, loose.GetNameHash()), nullptr);
}

TEST_F(GameTypeDescriptorsTest, ParentsAreFoundByHashOnceRegistered)
{
    auto* child = new GC_DESCRIPTOR("GC_CHILD", "GC_BASE", nullptr);
    EXPECT_EQ(child->GetParentTypeHash(), ElfHash("GC_BASE"));
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_FALSE(child->IsKindOf(ElfHash("GC_BASE")));
    auto* base = new GC_DESCRIPTOR("GC_BASE", "GC_ROOT", nullptr);
    EXPECT_EQ(child->GetParent(), base);
    EXPECT_TRUE(child->IsKindOf(ElfHash("GC_CHILD")));
    EXPECT_TRUE(child->IsKindOf(ElfHash("GC_BASE")));
    EXPECT_FALSE(child->IsKindOf(ElfHash("GC_ROOT")));
    auto* root = new GC_DESCRIPTOR("GC_ROOT", "", nullptr);
    EXPECT_TRUE(child->IsKindOf(root->GetNameHash()));
    EXPECT_EQ(root->GetParentTypeHash(), 0u);
    EXPECT_EQ(root->GetParent(), nullptr);
}

// Workers walk the parents while the cache is filled; each writer stores the same pointer.
TEST_F(GameTypeDescriptorsTest, ParentWalksFromManyThreadsAgree)
{
    new GC_DESCRIPTOR("GC_ROOT", "", nullptr);
    new GC_DESCRIPTOR("GC_MIDDLE", "GC_ROOT", nullptr);
    const GC_DESCRIPTOR* leaf = new GC_DESCRIPTOR("GC_LEAF", "GC_MIDDLE", nullptr);
    constexpr u32 THREADS = 4;
    constexpr u32 WALKS = 2000;
    std::vector<std::thread> workers;
    u32 found[THREADS] = {};
    for (u32 t = 0; t < THREADS; ++t)
        workers.emplace_back(
            [&, t]
            {
                for (u32 i = 0; i < WALKS; ++i)
                    found[t] += leaf->IsKindOf(ElfHash("GC_ROOT")) ? 1 : 0;
            });
    for (std::thread& worker : workers)
        worker.join();
    for (u32 t = 0; t < THREADS; ++t)
        EXPECT_EQ(found[t], WALKS);
    EXPECT_EQ(leaf->GetParent()->GetParent(), FindGameType(GAME_TYPE_GC, ElfHash("GC_ROOT")));
}

TEST_F(GameTypeDescriptorsTest, HoldersAnswerTheirTypeSlot)
{
    auto* boolType = new GCA_DESCRIPTOR(GetAttributeTypeName(GCA_TYPE_BOOL), "", nullptr);
    auto* arrayType = new GCA_DESCRIPTOR(GetAttributeTypeName(GCA_TYPE_BOOL_ARRAY), "", nullptr);
    arrayType->SetArray(true);
    GetAttributeTypeSlot(GCA_TYPE_BOOL) = boolType;
    GetAttributeTypeSlot(GCA_TYPE_BOOL_ARRAY) = arrayType;
    const GCA_BOOL_VALUE single;
    const GCA_BOOL_ARRAY_VALUE array;
    EXPECT_EQ(single.GetType(), boolType);
    EXPECT_EQ(array.GetType(), arrayType);
    EXPECT_TRUE(array.GetType()->IsArray());
    EXPECT_STREQ(boolType->GetName().GetData(), "GCA_BOOL");
    EXPECT_EQ(GetAttributeTypeName(GCA_TYPE_COUNT), nullptr);
    EXPECT_STREQ(GetAttributeTypeName(GCA_TYPE_PROPERTY_ARRAY), "GCA_PROPERTY_ARRAY");
    GetAttributeTypeSlot(GCA_TYPE_BOOL) = nullptr;
    GetAttributeTypeSlot(GCA_TYPE_BOOL_ARRAY) = nullptr;
}

TEST_F(GameTypeDescriptorsTest, ParentChainsThatLoopEndTheWalk)
{
    auto* self = new GC_DESCRIPTOR("GC_SELF", "GC_SELF", nullptr);
    EXPECT_EQ(self->GetParent(), nullptr);
    auto* a = new GC_DESCRIPTOR("GC_LOOP_A", "GC_LOOP_B", nullptr);
    new GC_DESCRIPTOR("GC_LOOP_B", "GC_LOOP_A", nullptr);
    EXPECT_FALSE(a->IsKindOf(ElfHash("GC_ELSEWHERE")));
    auto* p = new GCP_DESCRIPTOR("GCP_LOOP_A", "GCP_LOOP_B", nullptr);
    new GCP_DESCRIPTOR("GCP_LOOP_B", "GCP_LOOP_A", nullptr);
    EXPECT_FALSE(p->IsKindOf(ElfHash("GCP_ELSEWHERE")));
    EXPECT_TRUE(p->IsKindOf(ElfHash("GCP_LOOP_B")));
}

TEST_F(GameTypeDescriptorsTest, MetadataWithoutKeepFlagIsNotStored)
{
    auto* type = new GC_DESCRIPTOR("GC_META", "", nullptr);
    auto* property = new GCP_DESCRIPTOR("GCP_DISPLAY", "", nullptr);
    EXPECT_EQ(type->GetMetadata().GetCount(), 0u);
    EXPECT_EQ(property->GetMetadata().GetCount(), 0u);
    EXPECT_STREQ(property->GetDisplayName().GetData(), "DISPLAY");
    DeclareMetadata(*type, "Category", "Kept", true);
    DeclareMetadata(*type, "Category", "Dropped", false);
    ASSERT_EQ(type->GetMetadata().GetCount(), 1u);
    EXPECT_STREQ(type->GetMetadata().GetEntry(0)._value.GetData(), "Kept");
}

TEST_F(GameTypeDescriptorsTest, EventSlotsComeFirstLastDeclaredFirst)
{
    auto* eventType = new GCP_DESCRIPTOR("GCP_SCRIPT_EVENT", "", nullptr);
    auto* otherType = new GCP_DESCRIPTOR("GCP_OTHER", "", nullptr);
    auto* type = new GC_DESCRIPTOR("GC_EVENTS", "", nullptr);
    new GAME_ATTRIBUTE(otherType, "Plain", 0, &type->GetTables().GetProperties());
    type->AddEvent("OnA", "first", eventType, 8);
    type->AddEvent("OnB", "second", eventType, 16);
    const MEMBER_TABLE& properties = type->GetTables().GetProperties();
    ASSERT_EQ(properties.GetCount(), 3u);
    EXPECT_STREQ(properties.GetMember(0)->GetName().GetData(), "OnB");
    EXPECT_STREQ(properties.GetMember(1)->GetName().GetData(), "OnA");
    EXPECT_STREQ(properties.GetMember(2)->GetName().GetData(), "Plain");
    EXPECT_EQ(type->GetTables().FindProperty(ElfHash("OnA"))->GetInstanceOffset(), 8u);
}

TEST_F(GameTypeDescriptorsTest, EventsEndWithContextAfterFinalize)
{
    auto* eventType = new GCP_DESCRIPTOR("GCP_SCRIPT_EVENT", "", nullptr);
    auto* type = new GC_DESCRIPTOR("GC_RAISER", "", nullptr);
    type->AddEvent("OnHit", "", eventType, 0)->AddParameter("Damage", "", GAME_TYPE_INFO{GVK_FLOAT});
    type->AddEvent("OnDone", "", eventType, 8);
    type->Finalize();
    type->Finalize();
    const struct
    {
        const char* event;
        const char* parameters[2];
        u32 count;
    } cases[] = {{"OnHit", {"Damage", "Context"}, 2}, {"OnDone", {"Context", nullptr}, 1}};
    for (const auto& c : cases)
    {
        const GAME_SCRIPT_METHOD* event = type->FindEvent(ElfHash(c.event));
        ASSERT_NE(event, nullptr) << c.event;
        ASSERT_EQ(event->GetParameters().GetCount(), c.count) << c.event;
        for (u32 i = 0; i < c.count; ++i)
            EXPECT_STREQ(event->GetParameters().GetMember(i)->GetName().GetData(), c.parameters[i]);
        const auto* context =
            static_cast<const GAME_PARAMETER*>(event->GetParameters().GetMember(c.count - 1));
        EXPECT_EQ(context->GetKind(), GVK_STRING);
    }
}

TEST_F(GameTypeDescriptorsTest, DescriptionsNameTheirParts)
{
    auto* type = DeclareTestComponent();
    type->AddScriptMethod("Run", "", nullptr);
    DATA_NODE node("Type");
    type->Describe(node);
    for (const char* key : {"Name", "IdHash", "ParentTypeName", "ParentTypeHash", "ScriptMethods",
                            "Attributes", "Properties", "ScriptEvents"})
        EXPECT_NE(node.FindChild(key), nullptr) << key;
    EXPECT_EQ(node.FindChild("Attributes")->GetChildCount(), 2u);

    DATA_NODE attributeNode("Attribute");
    static_cast<GCA_DESCRIPTOR*>(FindGameType(GAME_TYPE_GCA, ElfHash("GCA_COLOR")))->Describe(attributeNode);
    EXPECT_EQ(attributeNode.FindChild("Attributes"), nullptr);
    EXPECT_NE(attributeNode.FindChild("ParentTypeHash"), nullptr);

    GAME_OBJECT_CLASS_DESCRIPTOR gameObject;
    EXPECT_EQ(gameObject.GetOwner(), nullptr);
    DATA_NODE objectNode("Class");
    gameObject.Describe(objectNode);
    const DATA_NODE* inner = objectNode.FindChild("GameObject");
    ASSERT_NE(inner, nullptr);
    EXPECT_STREQ(inner->FindChild("Name")->GetString().GetData(), "GAME_OBJECT");
}

TEST_F(GameTypeDescriptorsTest, TemplateDataSkipsUnknownMembers)
{
    const GC_DESCRIPTOR* type = DeclareTestComponent();
    DATA_NODE data("Component");
    DATA_NODE* attributes = data.AddArray("Attributes");
    DATA_NODE* unknown = attributes->AddChild(nullptr);
    unknown->AddInt("IdHash", ElfHash("Missing"));
    unknown->AddInt("Value", 99);
    DATA_NODE* count = attributes->AddChild(nullptr);
    count->AddInt("IdHash", ElfHash("Count"));
    count->AddInt("Guid", 77);
    count->AddInt("Value", 5);
    DATA_NODE* noGuid = attributes->AddChild(nullptr);
    noGuid->AddInt("IdHash", ElfHash("Color"));
    noGuid->AddString("Value", "#FF102030");
    DATA_NODE* motion = data.AddArray("Properties")->AddChild(nullptr);
    motion->AddInt("IdHash", ElfHash("Motion"));
    motion->AddInt("Guid", 9);
    DATA_NODE* speed = motion->AddArray("Attributes")->AddChild(nullptr);
    speed->AddInt("IdHash", ElfHash("Speed"));
    speed->AddDouble("Value", 2.5);

    TEST_COMPONENT instance;
    instance._color.SetGuid(3);
    type->GetTables().ReadFromData(&instance, DATA_NODE_REF(&data));
    EXPECT_EQ(instance._count._value, 5);
    EXPECT_EQ(instance._count.GetGuid(), 77u);
    EXPECT_EQ(instance._color._r, 16);
    EXPECT_EQ(instance._color.GetGuid(), 3u);
    EXPECT_EQ(instance._motion.GetGuid(), 9u);
    EXPECT_FLOAT_EQ(instance._motion._speed._value, 2.5f);
}

TEST_F(GameTypeDescriptorsTest, StateRoundTripsAndMissingChildrenAreSkipped)
{
    const GC_DESCRIPTOR* type = DeclareTestComponent();
    TEST_COMPONENT source;
    source._count._value = 12;
    source._color._g = 200;
    source._motion._speed._value = 4.0f;
    source._motion.SetGuid(41);
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    const PROPERTY_NODE state = tree.AddTopObject("State");
    ASSERT_TRUE(type->GetTables().WriteState(&source, state));
    EXPECT_FALSE(type->GetTables().WriteState(&source, PROPERTY_NODE()));

    TEST_COMPONENT restored;
    ASSERT_TRUE(type->GetTables().ReadState(&restored, state));
    EXPECT_EQ(restored._count._value, 12);
    EXPECT_EQ(restored._color._g, 200);
    EXPECT_FLOAT_EQ(restored._motion._speed._value, 4.0f);
    EXPECT_EQ(restored._motion.GetGuid(), 41u);

    const PROPERTY_NODE partial = tree.AddTopObject("Partial");
    source._count.Save(partial.AddObject("Count"));
    TEST_COMPONENT partly;
    partly._color._b = 7;
    EXPECT_TRUE(type->GetTables().ReadState(&partly, partial));
    EXPECT_EQ(partly._count._value, 12);
    EXPECT_EQ(partly._color._b, 7);

    // A property without its "Descriptors" fails the read.
    const PROPERTY_NODE broken = tree.AddTopObject("Broken");
    broken.AddObject("Motion");
    EXPECT_FALSE(type->GetTables().ReadState(&partly, broken));
}

TEST_F(GameTypeDescriptorsTest, CopyValuesTakesGuidsAndValues)
{
    const GC_DESCRIPTOR* type = DeclareTestComponent();
    TEST_COMPONENT source, destination;
    source._count._value = 3;
    source._count.SetGuid(5);
    source._motion._speed._value = 1.5f;
    source._motion.SetGuid(6);
    type->GetTables().CopyValues(&source, &destination);
    EXPECT_EQ(destination._count._value, 3);
    EXPECT_EQ(destination._count.GetGuid(), 5u);
    EXPECT_FLOAT_EQ(destination._motion._speed._value, 1.5f);
    EXPECT_EQ(destination._motion.GetGuid(), 6u);
}

TEST_F(GameTypeDescriptorsTest, ListValuesQualifiesNamesByPrefix)
{
    const GC_DESCRIPTOR* type = DeclareTestComponent();
    const struct
    {
        const char* prefix;
        const char* color;
        const char* speed;
    } cases[] = {{"Light", "Light.Color", "Light.Motion.Speed"}, {"", "Color", "Motion.Speed"}};
    for (const auto& c : cases)
    {
        TEST_COMPONENT instance;
        VALUE_LISTS lists;
        type->GetTables().ListValues(&instance, lists, STRING(c.prefix));
        ASSERT_EQ(lists._attributes.GetCount(), 3u);
        EXPECT_STREQ(lists._attributes[0]._path.GetData(), c.color);
        EXPECT_EQ(lists._attributes[0]._holder, &instance._color);
        EXPECT_STREQ(lists._attributes[2]._path.GetData(), c.speed);
        ASSERT_EQ(lists._properties.GetCount(), 1u);
        EXPECT_EQ(lists._properties[0]._value, &instance._motion);
        EXPECT_EQ(instance._color.GetGuid(), ElfHash(c.color));
    }
}
} // namespace
} // namespace KMT
