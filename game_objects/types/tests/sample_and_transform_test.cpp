// Tests of the worked-example types and the transform: their declared attributes in order with
// their value types, the sample event's argument, and what a new value holds.
#include "game_objects/types/object_model_components.h"
#include "game_objects/types/object_model_properties.h"
#include "game_objects/types/object_model_types.h"

#include "game_objects/tests/world_fixture.h"

#include "kernel/io/data_node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KMT
{
namespace
{
class SampleAndTransformTest : public TESTING::WORLD_TEST
{
protected:
    void SetUp() override
    {
        TESTING::WORLD_TEST::SetUp();
        RegisterObjectModelTypes();
    }
};

struct DECLARED_ATTRIBUTE
{
    const char* _name;
    const char* _type;
};

void ExpectAttributes(const ATTRIBUTE_TABLES& tables, const std::vector<DECLARED_ATTRIBUTE>& expected)
{
    const MEMBER_TABLE& attributes = tables.GetAttributes();
    ASSERT_EQ(attributes.GetCount(), expected.size());
    for (u32 i = 0; i < attributes.GetCount(); ++i)
    {
        const auto* attribute = static_cast<const GAME_ATTRIBUTE*>(attributes.GetMember(i));
        EXPECT_STREQ(attribute->GetName().GetData(), expected[i]._name) << i;
        ASSERT_NE(attribute->GetValueType(), nullptr);
        EXPECT_STREQ(attribute->GetValueType()->GetName().GetData(), expected[i]._type) << expected[i]._name;
    }
}

TEST_F(SampleAndTransformTest, TheSampleComponentDeclaresOneAttributePerCommonTypeAndAnEventWithAnArgument)
{
    GC_DESCRIPTOR* type = GC_SAMPLE::GetType();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->GetFactory(), nullptr);
    ExpectAttributes(type->GetTables(), {{"MyBool", "GCA_BOOL"},
                                         {"MyInt32", "GCA_INT32"},
                                         {"MyInt64", "GCA_INT64"},
                                         {"MyFloat32", "GCA_FLOAT32"},
                                         {"MyFloat64", "GCA_FLOAT64"},
                                         {"MyString", "GCA_STRING"},
                                         {"MyGameObject", "GCA_GAME_OBJECT"}});
    const GAME_SCRIPT_METHOD* event = type->FindEvent(ElfHash("OnEvent"));
    ASSERT_NE(event, nullptr);
    ASSERT_EQ(event->GetParameters().GetCount(), 2u);
    const auto* argument = static_cast<const GAME_PARAMETER*>(event->GetParameters().GetMember(0));
    EXPECT_STREQ(argument->GetName().GetData(), "ParamBool");
    EXPECT_EQ(argument->GetKind(), GVK_BOOL);
    // The keep flag is clear on every entry, so the lists hold none of the declared texts.
    EXPECT_EQ(type->GetMetadata().Find("Category", true), -1);

    GC_SAMPLE sample;
    EXPECT_FALSE(sample._myBool._value);
    EXPECT_EQ(sample._myInt32._value, 0);
    EXPECT_EQ(sample._myInt64._value, 0);
    EXPECT_TRUE(sample._myString._value.IsEmpty());
}

TEST_F(SampleAndTransformTest, TheSamplePropertyHoldsTwoFalseValuesAndAZeroGuid)
{
    ExpectAttributes(GCP_SAMPLE::GetType()->GetTables(), {{"Value0", "GCA_BOOL"}, {"Value1", "GCA_BOOL"}});
    GCP_SAMPLE sample;
    EXPECT_EQ(sample.GetGuid(), 0u);
    EXPECT_FALSE(sample._values[0]._value);
    EXPECT_FALSE(sample._values[1]._value);
    EXPECT_EQ(sample.GetDescriptor(), GCP_SAMPLE::GetType());
}

TEST_F(SampleAndTransformTest, ANewTransformHasUnitScaleWithAZeroFourthComponentAndNoRotation)
{
    ExpectAttributes(
        GCP_TRANSFORM::GetType()->GetTables(),
        {{"Position", "GCA_VECTOR4"}, {"Rotation", "GCA_EULER_ANGLES"}, {"Scale", "GCA_VECTOR4"}});
    GCP_TRANSFORM transform;
    const float position[] = {transform._position._x, transform._position._y, transform._position._z,
                              transform._position._w};
    for (const float value : position)
        EXPECT_EQ(value, 0.0f);
    const float scale[] = {transform._scale._x, transform._scale._y, transform._scale._z,
                           transform._scale._w};
    const float expectedScale[] = {1.0f, 1.0f, 1.0f, 0.0f};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(scale[i], expectedScale[i]) << i;
    EXPECT_EQ(transform._rotation._value.x, 0.0f);
    EXPECT_EQ(transform._rotation._value.y, 0.0f);
    EXPECT_EQ(transform._rotation._value.z, 0.0f);
    EXPECT_EQ(transform._rotation._value.w, 1.0f);
    STRING text;
    transform.ToText(text);
    EXPECT_NE(std::string(text.GetData()).find("Scale"), std::string::npos) << text.GetData();
}
} // namespace
} // namespace KMT
