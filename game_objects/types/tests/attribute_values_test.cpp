// Attribute value holders: texts, editor documents, copies, saved records and their damaged forms.
#include "game_objects/types/attribute_values.h"

#include "game_objects/types/attribute_variables.h"
#include "game_objects/types/game_type_descriptors.h"

#include "GameEngine/Sources/Variables/variable_store.h"
#include "GameEngine/Sources/Variables/variable_type.h"

#include "kernel/io/data_node.h"
#include "kernel/io/property_tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace KMT
{
namespace
{
STRING TextOf(const GCA_VALUE& holder)
{
    STRING text;
    holder.ToText(text);
    return text;
}

GCP_DESCRIPTOR* g_pointType = nullptr;

class POINT_PROPERTY : public GCP_VALUE
{
public:
    GCP_DESCRIPTOR* GetDescriptor() const override { return g_pointType; }
    GCA_INT32_VALUE _x;
};

GCP_VALUE* MakePoint()
{
    return new POINT_PROPERTY();
}

POINT_PROPERTY* AsPoint(GCP_VALUE* value)
{
    return static_cast<POINT_PROPERTY*>(value);
}

// Registers GCP_POINT {X: GCA_INT32} in fresh type tables.
class AttributeValuesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GAME_ENGINE::Destroy();
        GAME_ENGINE::Create();
        auto* intType = new GCA_DESCRIPTOR("GCA_INT32", "", nullptr);
        g_pointType = new GCP_DESCRIPTOR("GCP_POINT", "", MakePoint);
        POINT_PROPERTY sample;
        new GAME_ATTRIBUTE(
            intType, "X",
            static_cast<u32>(reinterpret_cast<u8*>(&sample._x) - reinterpret_cast<u8*>(&sample)),
            &g_pointType->GetTables().GetAttributes());
    }
    void TearDown() override
    {
        GAME_ENGINE::Destroy();
        g_pointType = nullptr;
    }

    PROPERTY_NODE NewNode(const char* name) { return _tree.AddTopObject(name); }

    PROPERTY_TREE _tree{PROPERTY_TREE::FLAG_KEEP_NAMES};
};

TEST_F(AttributeValuesTest, TextsOfSingleValues)
{
    GCA_BOOL_VALUE b;
    b._value = true;
    GCA_INT32_VALUE int32;
    int32._value = -7;
    GCA_INT64_VALUE int64;
    int64._value = -9000000000ll;
    GCA_FLOAT32_VALUE f32;
    f32._value = 0.5f;
    GCA_FLOAT64_VALUE f64;
    f64._value = 2.25;
    GCA_ANGLE_VALUE angle;
    angle._value = 1.5707964f;
    GCA_COLOR_VALUE color;
    color._r = 1, color._g = 2, color._b = 3, color._a = 4;
    GCA_VECTOR2_VALUE v2;
    v2._x = 1.0f, v2._y = -1.0f;
    GCA_VECTOR4_VALUE v4;
    v4._w = 2.0f;
    GCA_EULER_ANGLES_VALUE euler;
    euler._value = QUATERNION{1.0f, 2.0f, 3.0f, 4.0f};
    GCA_STRING_VALUE emptyText, text;
    text._value = "abc";
    GCA_COM_INSTANCE_VALUE com;
    com._classId = 12, com._instanceId = 34;
    GCA_GAME_OBJECT_VALUE object;
    object.SetIdentity(12, 34);
    GCA_GUID_REF_VALUE guidRef;
    guidRef._id = 1, guidRef._contextId = 2, guidRef._targetElement = 3;
    GCA_RESOURCE_VALUE resource;
    resource._high = 0x0123456789ABCDEFull, resource._low = 0xFEDC000000000001ull;
    GCA_PROPERTY_VALUE property;
    GCA_INT32_ARRAY_VALUE emptyArray, array;
    array._elements.Resize(2);
    array._elements[0]._value = 1;
    array._elements[1]._value = 2;

    const struct
    {
        const GCA_VALUE* holder;
        const char* text;
    } cases[] = {
        {&b, "true"},
        {&int32, "-7"},
        {&int64, "-9000000000"},
        {&f32, "0.500000"},
        {&f64, "2.250000"},
        {&angle, "90.000000"},
        {&color, "(R:1, G:2, B:3, A:4)"},
        {&v2, "(X:1.000000, Y:-1.000000)"},
        {&v4, "(X:0.000000, Y:0.000000, Z:0.000000, W:2.000000)"},
        {&euler, "(Head:2.000000, Pitch:1.000000, Roll:3.000000)"},
        {&emptyText, "<empty buffer>"},
        {&text, "abc"},
        {&com, "(12::34)"},
        {&object, "12:34"},
        {&guidRef, "1:2(guid:3)"},
        {&resource, "01234567-89ab-cdef-fedc-000000000001"},
        {&property, "NULL"},
        {&emptyArray, "[]"},
        {&array, "[1, 2]"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(TextOf(*c.holder).GetData(), c.text);
}

TEST_F(AttributeValuesTest, DocumentValues)
{
    DATA_NODE angleNode("A");
    angleNode.AddInt("Value", 90);
    GCA_ANGLE_VALUE angle;
    angle.ReadFromDocument(DATA_NODE_REF(&angleNode));
    EXPECT_EQ(angle._value, 1.5707961f);
    EXPECT_STREQ(TextOf(angle).GetData(), "89.999992");

    const struct
    {
        const char* text;
        u8 r, g, b, a;
    } colors[] = {
        {"#FF102030", 16, 32, 48, 255}, {"#1", 0, 0, 0, 16}, {"#zz10xx30", 16, 0, 48, 0}, {"", 0, 0, 0, 0}};
    for (const auto& c : colors)
    {
        DATA_NODE node("C");
        node.AddString("Value", c.text);
        GCA_COLOR_VALUE color;
        color.ReadFromDocument(DATA_NODE_REF(&node));
        EXPECT_EQ(color._r, c.r) << c.text;
        EXPECT_EQ(color._g, c.g) << c.text;
        EXPECT_EQ(color._b, c.b) << c.text;
        EXPECT_EQ(color._a, c.a) << c.text;
    }

    DATA_NODE objectNode("O");
    objectNode.AddInt("ObjectId", 5);
    objectNode.AddString("Context", "Level");
    GCA_GAME_OBJECT_VALUE object;
    object.ReadFromDocument(DATA_NODE_REF(&objectNode));
    EXPECT_EQ(object._id, 5);
    EXPECT_EQ(object._contextId, static_cast<i64>(ElfHash("Level")));
    DATA_NODE noId("O");
    noId.AddInt("Context", 3);
    object.ReadFromDocument(DATA_NODE_REF(&noId));
    EXPECT_EQ(object._id, 5);

    DATA_NODE comNode("C");
    comNode.AddInt("Type", 4);
    GCA_COM_INSTANCE_VALUE com;
    com.ReadFromDocument(DATA_NODE_REF(&comNode));
    EXPECT_EQ(com._classId, 0u);
    comNode.AddInt("Id", 9);
    com.ReadFromDocument(DATA_NODE_REF(&comNode));
    EXPECT_EQ(com._classId, 4u);
    EXPECT_EQ(com._instanceId, 9u);

    // A value key missing leaves each holder as it was.
    DATA_NODE empty("E");
    GCA_INT32_VALUE int32;
    int32._value = 8;
    int32.ReadFromDocument(DATA_NODE_REF(&empty));
    EXPECT_EQ(int32._value, 8);
    GCA_STRING_VALUE text;
    text._value = "kept";
    text.ReadFromDocument(DATA_NODE_REF(&empty));
    EXPECT_STREQ(text._value.GetData(), "kept");
    text.ReadFromDocument(DATA_NODE_REF());
    EXPECT_STREQ(text._value.GetData(), "kept");
}

TEST_F(AttributeValuesTest, ResourceIdTexts)
{
    const struct
    {
        const char* text;
        u64 high, low;
    } cases[] = {
        {"01234567-89ab-cdef-fedc-000000000001", 0x0123456789ABCDEFull, 0xFEDC000000000001ull},
        {"0123456789abcdeffedc000000000001", 0, 0},
        {"01234567-89ab-cdef-fedc", 0, 0},
        {"0123", 0, 0},
        {"", 0, 0},
        {"zzzzzzzz-89ab-cdef-fedc-000000000001", 0, 0},
    };
    for (const auto& c : cases)
    {
        u64 high = 7, low = 7;
        GCA_RESOURCE_VALUE::ParseId(c.text, high, low);
        EXPECT_EQ(high, c.high) << c.text;
        EXPECT_EQ(low, c.low) << c.text;
    }
}

// Every holder saves and loads itself to an equal text, Guid included.
TEST_F(AttributeValuesTest, RecordsRoundTrip)
{
    const struct
    {
        const char* name;
        std::function<GCA_VALUE*(bool)> make;
    } cases[] = {
        {"bool",
         [](bool filled)
         {
             auto* h = new GCA_BOOL_VALUE;
             if (filled)
             {
                 h->_value = true;
             }
             return h;
         }},
        {"int32",
         [](bool filled)
         {
             auto* h = new GCA_INT32_VALUE;
             if (filled)
             {
                 h->_value = -3;
             }
             return h;
         }},
        {"enum",
         [](bool filled)
         {
             auto* h = new GCA_ENUM_VALUE;
             if (filled)
             {
                 h->_value = 6;
             }
             return h;
         }},
        {"int64",
         [](bool filled)
         {
             auto* h = new GCA_INT64_VALUE;
             if (filled)
             {
                 h->_value = 1ll << 40;
             }
             return h;
         }},
        {"float32",
         [](bool filled)
         {
             auto* h = new GCA_FLOAT32_VALUE;
             if (filled)
             {
                 h->_value = 0.25f;
             }
             return h;
         }},
        {"time",
         [](bool filled)
         {
             auto* h = new GCA_TIME_UNIT_VALUE;
             if (filled)
             {
                 h->_value = 3.0f;
             }
             return h;
         }},
        {"float64",
         [](bool filled)
         {
             auto* h = new GCA_FLOAT64_VALUE;
             if (filled)
             {
                 h->_value = 1e100;
             }
             return h;
         }},
        {"angle",
         [](bool filled)
         {
             auto* h = new GCA_ANGLE_VALUE;
             if (filled)
             {
                 h->_value = 1.0f;
             }
             return h;
         }},
        {"color",
         [](bool filled)
         {
             auto* h = new GCA_COLOR_VALUE;
             if (filled)
             {
                 h->_r = 9, h->_a = 200;
             }
             return h;
         }},
        {"vector2",
         [](bool filled)
         {
             auto* h = new GCA_VECTOR2_VALUE;
             if (filled)
             {
                 h->_y = 4.0f;
             }
             return h;
         }},
        {"vector4",
         [](bool filled)
         {
             auto* h = new GCA_VECTOR4_VALUE;
             if (filled)
             {
                 h->_z = 5.0f;
             }
             return h;
         }},
        {"euler",
         [](bool filled)
         {
             auto* h = new GCA_EULER_ANGLES_VALUE;
             if (filled)
             {
                 h->_value.x = 0.5f;
             }
             return h;
         }},
        {"string",
         [](bool filled)
         {
             auto* h = new GCA_STRING_VALUE;
             if (filled)
             {
                 h->_value = "text";
             }
             return h;
         }},
        {"com",
         [](bool filled)
         {
             auto* h = new GCA_COM_INSTANCE_VALUE;
             if (filled)
             {
                 h->_classId = 3, h->_instanceId = 4;
             }
             return h;
         }},
        {"object",
         [](bool filled)
         {
             auto* h = new GCA_GAME_OBJECT_VALUE;
             if (filled)
             {
                 h->SetIdentity(8, 9);
             }
             return h;
         }},
        {"guidref",
         [](bool filled)
         {
             auto* h = new GCA_GUID_REF_VALUE;
             if (filled)
             {
                 h->_targetElement = 6;
             }
             return h;
         }},
        {"resource",
         [](bool filled)
         {
             auto* h = new GCA_RESOURCE_VALUE;
             if (filled)
             {
                 h->_resourceType = 2, h->_low = 77;
             }
             return h;
         }},
        {"array",
         [](bool filled)
         {
             auto* h = new GCA_STRING_ARRAY_VALUE;
             if (filled)
             {
                 h->_elements.Resize(2);
                 h->_elements[1]._value = "second";
                 h->_elements[1].SetGuid(15);
             }
             return h;
         }},
        {"property",
         [](bool filled)
         {
             auto* h = new GCA_PROPERTY_VALUE;
             if (filled)
             {
                 auto* point = new POINT_PROPERTY;
                 point->_x._value = 11;
                 h->SetProperty(point);
             }
             return h;
         }},
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<GCA_VALUE> source(c.make(true));
        source->SetGuid(1234);
        EXPECT_FALSE(source->Save(PROPERTY_NODE())) << c.name;
        const PROPERTY_NODE node = NewNode(c.name);
        ASSERT_TRUE(source->Save(node)) << c.name;
        std::unique_ptr<GCA_VALUE> restored(c.make(false));
        GCA_VALUE* blank = restored.get();
        ASSERT_STRNE(TextOf(*blank).GetData(), TextOf(*source).GetData()) << c.name;
        EXPECT_TRUE(blank->Load(node)) << c.name;
        EXPECT_STREQ(TextOf(*blank).GetData(), TextOf(*source).GetData()) << c.name;
        EXPECT_EQ(blank->GetGuid(), 1234u) << c.name;
    }
}

TEST_F(AttributeValuesTest, DamagedRecordsLeaveHoldersSound)
{
    const PROPERTY_NODE wrongKinds = NewNode("Wrong");
    wrongKinds.AddString("value", "not a number");
    wrongKinds.AddString("Guid", "x");
    wrongKinds.AddI32("Array", 5);
    wrongKinds.AddI32("Properties", 5);
    wrongKinds.AddFloatArray("vector", nullptr, 0);

    GCA_INT32_VALUE int32;
    int32._value = 4;
    int32.SetGuid(2);
    EXPECT_TRUE(int32.Load(wrongKinds));
    EXPECT_EQ(int32._value, 4);
    EXPECT_EQ(int32.GetGuid(), 2u);

    GCA_VECTOR4_VALUE v4;
    v4._x = 1.0f;
    EXPECT_TRUE(v4.Load(wrongKinds));
    EXPECT_EQ(v4._x, 1.0f);

    GCA_INT32_ARRAY_VALUE array;
    array._elements.Resize(3);
    EXPECT_TRUE(array.Load(wrongKinds));
    EXPECT_EQ(array._elements.GetCount(), 0u);

    GCA_PROPERTY_ARRAY_VALUE properties;
    properties._elements.PushBack(new POINT_PROPERTY);
    EXPECT_TRUE(properties.Load(wrongKinds));
    EXPECT_EQ(properties._elements.GetCount(), 0u);

    // An element without "Content" fails the load.
    const PROPERTY_NODE noContent = NewNode("NoContent");
    noContent.AddArray("Properties").AddArrayObject().AddI32("type", static_cast<i32>(ElfHash("GCP_POINT")));
    EXPECT_FALSE(properties.Load(noContent));
    EXPECT_EQ(properties._elements.GetCount(), 0u);

    // The same from an invalid node: nothing read, nothing broken.
    GCA_STRING_VALUE text;
    text._value = "stays";
    EXPECT_TRUE(text.Load(PROPERTY_NODE()));
    EXPECT_STREQ(text._value.GetData(), "stays");
}

TEST_F(AttributeValuesTest, CollectHoldersGivesPathGuidsAndElementPaths)
{
    GCA_INT32_ARRAY_VALUE array;
    array._elements.Resize(2);
    array._elements[1].SetGuid(99);
    ARRAY<VALUE_HOLDER_ENTRY> list;
    array.CollectHolders(list, STRING("Root.List"));
    ASSERT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(list[0]._holder, &array);
    EXPECT_EQ(array.GetGuid(), ElfHash("Root.List"));
    EXPECT_STREQ(list[1]._path.GetData(), "Root.List[0]");
    EXPECT_EQ(array._elements[0].GetGuid(), ElfHash("Root.List[0]"));
    EXPECT_STREQ(list[2]._path.GetData(), "Root.List[1]");
    EXPECT_EQ(array._elements[1].GetGuid(), 99u);

    ARRAY<VALUE_HOLDER_ENTRY> again;
    array.CollectHolders(again, STRING("Moved"));
    EXPECT_EQ(array.GetGuid(), ElfHash("Root.List"));

    GCA_PROPERTY_ARRAY_VALUE properties;
    properties._elements.PushBack(new POINT_PROPERTY);
    ARRAY<VALUE_HOLDER_ENTRY> nested;
    properties.CollectHolders(nested, STRING("P"));
    ASSERT_EQ(nested.GetCount(), 2u);
    EXPECT_EQ(properties._elements[0]->GetGuid(), ElfHash("P[0]"));
    EXPECT_STREQ(nested[1]._path.GetData(), "P[0].X");
}

TEST_F(AttributeValuesTest, ArrayLoadAndDocumentWithoutArray)
{
    GCA_INT32_ARRAY_VALUE array;
    array._elements.Resize(2);
    DATA_NODE noArray("Doc");
    array.ReadFromDocument(DATA_NODE_REF(&noArray));
    EXPECT_EQ(array._elements.GetCount(), 2u);
    EXPECT_TRUE(array.Load(NewNode("Empty")));
    EXPECT_EQ(array._elements.GetCount(), 0u);
}

TEST_F(AttributeValuesTest, DocumentItemsRepeatingAGuidUpdateOneElement)
{
    DATA_NODE doc("Doc");
    DATA_NODE* items = doc.AddArray("Array");
    const struct
    {
        i64 guid;
        i64 value;
    } rows[] = {{10, 1}, {20, 2}, {10, 3}};
    for (const auto& row : rows)
    {
        DATA_NODE* item = items->AddChild(nullptr);
        item->AddInt("Guid", row.guid);
        item->AddInt("Value", row.value);
    }
    GCA_INT32_ARRAY_VALUE array;
    array._elements.Resize(5);
    array.ReadFromDocument(DATA_NODE_REF(&doc));
    ASSERT_EQ(array._elements.GetCount(), 2u);
    EXPECT_EQ(array._elements[0].GetGuid(), 10u);
    EXPECT_EQ(array._elements[0]._value, 3);
    EXPECT_EQ(array._elements[1]._value, 2);
}

TEST_F(AttributeValuesTest, ArrayCopyTakesLengthAndIdentities)
{
    const u32 lengths[][2] = {{3, 1}, {1, 4}, {0, 2}, {2, 0}};
    for (const auto& pair : lengths)
    {
        GCA_GAME_OBJECT_ARRAY_VALUE source, destination;
        source._elements.Resize(pair[0]);
        for (u32 i = 0; i < pair[0]; ++i)
        {
            source._elements[i].SetGuid(100 + i);
            source._elements[i].SetIdentity(i + 1, 7);
        }
        destination._elements.Resize(pair[1]);
        destination.CopyFrom(source);
        ASSERT_EQ(destination._elements.GetCount(), pair[0]);
        for (u32 i = 0; i < pair[0]; ++i)
        {
            EXPECT_EQ(destination._elements[i].GetGuid(), 100 + i);
            EXPECT_EQ(destination._elements[i]._id, static_cast<i64>(i + 1));
        }
    }
}

TEST_F(AttributeValuesTest, CopyFromAnotherTypeIsIgnored)
{
    GCA_INT32_VALUE int32;
    int32._value = 5;
    GCA_ENUM_VALUE other;
    other._value = 9;
    int32.CopyFrom(other);
    EXPECT_EQ(int32._value, 5);
    GCA_COM_INSTANCE_VALUE com, source;
    source._classId = 1;
    source._doNotLoadRawData = true;
    com.CopyFrom(source);
    EXPECT_EQ(com._classId, 1u);
    EXPECT_FALSE(com._doNotLoadRawData);
}

TEST_F(AttributeValuesTest, PropertyHolderFollowsTheTypeTable)
{
    GCA_PROPERTY_VALUE holder;
    DATA_NODE doc("Doc");
    DATA_NODE* property = doc.AddChild("Property");
    property->AddInt("TypeHash", ElfHash("GCP_POINT"));
    property->AddInt("Guid", 31);
    DATA_NODE* x = property->AddArray("Attributes")->AddChild(nullptr);
    x->AddInt("IdHash", ElfHash("X"));
    x->AddInt("Value", 6);
    holder.ReadFromDocument(DATA_NODE_REF(&doc));
    ASSERT_NE(holder.GetProperty(), nullptr);
    EXPECT_EQ(holder.GetProperty()->GetGuid(), 31u);
    EXPECT_EQ(AsPoint(holder.GetProperty())->_x._value, 6);
    EXPECT_STREQ(TextOf(holder).GetData(), "(X: 6)");

    GCA_PROPERTY_VALUE copy;
    copy.CopyFrom(holder);
    ASSERT_NE(copy.GetProperty(), nullptr);
    EXPECT_NE(copy.GetProperty(), holder.GetProperty());
    EXPECT_EQ(AsPoint(copy.GetProperty())->_x._value, 6);

    // An unregistered type: a load keeps the holder, a document empties it.
    const PROPERTY_NODE unknown = NewNode("Unknown");
    unknown.AddObject("GCA_PROPERTY").AddI32("type", 12345);
    EXPECT_TRUE(holder.Load(unknown));
    ASSERT_NE(holder.GetProperty(), nullptr);
    property->FindChild("TypeHash")->SetInt64(12345);
    holder.ReadFromDocument(DATA_NODE_REF(&doc));
    EXPECT_EQ(holder.GetProperty(), nullptr);
}

TEST_F(AttributeValuesTest, PropertyArrayLoadReplacesItsElements)
{
    GCA_PROPERTY_ARRAY_VALUE source;
    for (i32 value : {4, 5})
    {
        auto* point = new POINT_PROPERTY;
        point->_x._value = value;
        source._elements.PushBack(point);
    }
    const PROPERTY_NODE node = NewNode("Saved");
    ASSERT_TRUE(source.Save(node));

    GCA_PROPERTY_ARRAY_VALUE live;
    live._elements.PushBack(new POINT_PROPERTY);
    for (u32 round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(live.Load(node));
        ASSERT_EQ(live._elements.GetCount(), 2u);
        EXPECT_STREQ(TextOf(live).GetData(), "[(X: 4), (X: 5)]");
    }

    GCA_PROPERTY_ARRAY_VALUE copy;
    copy.CopyFrom(source);
    EXPECT_STREQ(TextOf(copy).GetData(), "[(X: 4), (X: 5)]");

    // Items of an unregistered type are skipped; repeated Guids update one element.
    DATA_NODE doc("Doc");
    DATA_NODE* items = doc.AddArray("Array");
    const struct
    {
        u32 typeHash;
        i64 guid;
        i64 value;
    } rows[] = {{ElfHash("GCP_POINT"), 1, 10}, {12345, 2, 20}, {ElfHash("GCP_POINT"), 1, 30}};
    for (const auto& row : rows)
    {
        DATA_NODE* item = items->AddChild(nullptr);
        item->AddInt("TypeHash", row.typeHash);
        item->AddInt("Guid", row.guid);
        DATA_NODE* x = item->AddArray("Attributes")->AddChild(nullptr);
        x->AddInt("IdHash", ElfHash("X"));
        x->AddInt("Value", row.value);
    }
    live.ReadFromDocument(DATA_NODE_REF(&doc));
    EXPECT_STREQ(TextOf(live).GetData(), "[(X: 30)]");
}
} // namespace
} // namespace KMT

namespace KMT
{
namespace
{
VARIABLE_STORE* g_variableStore = nullptr;

VARIABLE_STORE* FindTestVariableStore(i64 id, i64 contextId)
{
    return id == 7 && contextId == static_cast<i64>(ElfHash("Level")) ? g_variableStore : nullptr;
}

// Editor data naming variable "name" of object {7, "Level"}, and no value key.
void DesignateVariable(DATA_NODE& node, const char* name, i64 objectId)
{
    node.AddString("VariableId", name);
    node.AddInt("VariableObjectId", objectId);
    node.AddString("VariableObjectContext", "Level");
}

class AttributeVariableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_variableStore = &_store;
        InstallAttributeVariableLookup(FindTestVariableStore);
        _store.RegisterVariableNoText("Flag", VT_BOOL, &_flag);
        _store.RegisterVariableNoText("Count", VT_INT, &_count);
        _store.RegisterVariableNoText("Speed", VT_FLOAT, &_speed);
        _store.RegisterVariableNoText("Name", VT_STRING, &_name);
        _store.RegisterVariableNoText("Where", VT_VECTOR_4, _where);
    }
    void TearDown() override
    {
        InstallAttributeVariableLookup(nullptr);
        g_variableStore = nullptr;
    }

    VARIABLE_STORE _store;
    u8 _flag = 1;
    i32 _count = -5;
    float _speed = 2.5f;
    STRING _name{"hero"};
    alignas(16) float _where[4] = {1, 2, 3, 4};
};

TEST_F(AttributeVariableTest, HoldersReadTheDesignatedVariable)
{
    const struct
    {
        const char* variable;
        std::function<GCA_VALUE*()> make;
        const char* text;
    } cases[] = {
        {"Flag", [] { return new GCA_BOOL_VALUE; }, "true"},
        {"Count", [] { return new GCA_INT32_VALUE; }, "-5"},
        {"Count", [] { return new GCA_INT64_VALUE; }, "-5"},
        {"Count", [] { return new GCA_ENUM_VALUE; }, "0"},
        {"Speed", [] { return new GCA_FLOAT32_VALUE; }, "2.500000"},
        {"Speed", [] { return new GCA_TIME_UNIT_VALUE; }, "2.500000"},
        {"Speed", [] { return new GCA_FLOAT64_VALUE; }, "2.500000"},
        {"Speed", [] { return new GCA_ANGLE_VALUE; }, "0.000000"},
        {"Name", [] { return new GCA_STRING_VALUE; }, "hero"},
        {"Where", [] { return new GCA_VECTOR4_VALUE; }, "(X:1.000000, Y:2.000000, Z:3.000000, W:4.000000)"},
        // A variable of another type, or one that does not exist, leaves the holder unchanged.
        {"Name", [] { return new GCA_INT32_VALUE; }, "0"},
        {"Count", [] { return new GCA_STRING_VALUE; }, "<empty buffer>"},
        {"Missing", [] { return new GCA_FLOAT32_VALUE; }, "0.000000"},
        {"", [] { return new GCA_BOOL_VALUE; }, "false"},
    };
    for (const auto& c : cases)
    {
        DATA_NODE node("Doc");
        DesignateVariable(node, c.variable, 7);
        std::unique_ptr<GCA_VALUE> holder(c.make());
        holder->ReadFromDocument(DATA_NODE_REF(&node));
        EXPECT_STREQ(TextOf(*holder).GetData(), c.text) << c.variable;
    }
}

TEST_F(AttributeVariableTest, MissingObjectOrLookupLeavesTheHolder)
{
    DATA_NODE otherObject("Doc");
    DesignateVariable(otherObject, "Count", 8);
    GCA_INT32_VALUE holder;
    holder._value = 3;
    holder.ReadFromDocument(DATA_NODE_REF(&otherObject));
    EXPECT_EQ(holder._value, 3);

    DATA_NODE node("Doc");
    DesignateVariable(node, "Count", 7);
    InstallAttributeVariableLookup(nullptr);
    holder.ReadFromDocument(DATA_NODE_REF(&node));
    EXPECT_EQ(holder._value, 3);
}
} // namespace
} // namespace KMT

namespace KMT
{
namespace
{
GCP_DESCRIPTOR* g_nodeType = nullptr;

// A property type that holds another property of its own type.
class NODE_PROPERTY : public GCP_VALUE
{
public:
    GCP_DESCRIPTOR* GetDescriptor() const override { return g_nodeType; }
    GCA_PROPERTY_VALUE _child;
};

GCP_VALUE* MakeNode()
{
    return new NODE_PROPERTY();
}

class NestedPropertyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GAME_ENGINE::Destroy();
        GAME_ENGINE::Create();
        auto* propertyType = new GCA_DESCRIPTOR("GCA_PROPERTY", "", nullptr);
        g_nodeType = new GCP_DESCRIPTOR("GCP_NODE", "", MakeNode);
        NODE_PROPERTY sample;
        new GAME_ATTRIBUTE(
            propertyType, "Child",
            static_cast<u32>(reinterpret_cast<u8*>(&sample._child) - reinterpret_cast<u8*>(&sample)),
            &g_nodeType->GetTables().GetAttributes());
    }
    void TearDown() override
    {
        GAME_ENGINE::Destroy();
        g_nodeType = nullptr;
    }

    // A holder with a chain of depth nodes.
    static void BuildChain(GCA_PROPERTY_VALUE& holder, u32 depth)
    {
        GCA_PROPERTY_VALUE* at = &holder;
        for (u32 i = 0; i < depth; ++i)
        {
            auto* node = new NODE_PROPERTY;
            at->SetProperty(node);
            at = &node->_child;
        }
    }

    static u32 ChainDepth(const GCA_PROPERTY_VALUE& holder)
    {
        u32 depth = 0;
        for (const GCA_PROPERTY_VALUE* at = &holder; at->GetProperty() != nullptr; ++depth)
            at = &static_cast<NODE_PROPERTY*>(at->GetProperty())->_child;
        return depth;
    }

    PROPERTY_TREE _tree{PROPERTY_TREE::FLAG_KEEP_NAMES};
};

TEST_F(NestedPropertyTest, ShallowNestingRoundTripsAndExcessiveNestingIsRefused)
{
    const struct
    {
        u32 depth;
        u32 restored;
        bool loaded;
    } cases[] = {{3, 3, true}, {60, 60, true}, {200, 0, false}};
    for (const auto& c : cases)
    {
        GCA_PROPERTY_VALUE source;
        BuildChain(source, c.depth);
        const PROPERTY_NODE node = _tree.AddTopObject("Chain");
        ASSERT_TRUE(source.Save(node));
        GCA_PROPERTY_VALUE restored;
        EXPECT_EQ(restored.Load(node), c.loaded) << c.depth;
        EXPECT_EQ(ChainDepth(restored), c.restored) << c.depth;
    }
}
} // namespace
} // namespace KMT
