// Tests of the editor parameter descriptions and the tool-data readers and writers.
#include "kernel/io/parameter_description.h"

#include "kernel/io/data_node.h"
#include "kernel/io/enum_names.h"
#include "kernel/io/packed_data_tree.h"
#include "kernel/kernel_hooks.h"
#include "testing/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KMT;

namespace
{
using KMT::TESTING::Text;

// Child names in order, with "=text" for string children.
std::vector<std::string> Shape(const DATA_NODE& node)
{
    std::vector<std::string> out;
    for (u32 i = 0; i < node.GetChildCount(); ++i)
    {
        const DATA_NODE* child = node.GetChildAt(i);
        std::string item = Text(child->GetName());
        if (child->GetKind() == DNK_STRING)
            item += "=" + Text(child->GetString());
        else if (child->GetKind() == DNK_INTEGER)
            item += "#" + std::to_string(child->GetInt64());
        out.push_back(item);
    }
    return out;
}

std::vector<std::string> ArrayTexts(const DATA_NODE* array)
{
    std::vector<std::string> out;
    for (u32 i = 0; i < array->GetChildCount(); ++i)
    {
        EXPECT_TRUE(array->GetChildAt(i)->GetName().IsEmpty());
        out.push_back(Text(array->GetChildAt(i)->GetText(STRING("?"))));
    }
    return out;
}

bool LoadToolData(DATA_NODE& root, const std::string& xml)
{
    return root.ParseXml(xml.data(), static_cast<u32>(xml.size()));
}

const char* TOOL_DATA = R"(<PARAMETERS>
  <PARAMETER name="flag" value=" TRUE "/>
  <PARAMETER name="count" value="12"/>
  <PARAMETER name="speed" value="2.5"/>
  <PARAMETER name="tint" value="# #FF112233"/>
  <PARAMETER name="list" value="1, 2.5,3"/>
  <PARAMETER name="five" value="1,2,3,4,5"/>
  <PARAMETER name="commas" value=",,"/>
  <PARAMETER name="off" value="x" checkstate="0"/>
  <PARAMETER name="zeros" value="x" checkstate="00"/>
  <PARAMETER name="word" value="x" checkstate="false"/>
  <PARAMETER name="novalue"/>
  <PARAMETER name="var"><VARIABLE runtimeId="77" nodeRuntimeId="88"/></PARAMETER>
  <PARAMETER name="zerovar"><VARIABLE runtimeId="0" nodeRuntimeId="88"/></PARAMETER>
  <PARAMETER name="obj"><UUID_NODE runtimeId="-2" nodeRuntimeId="99"/></PARAMETER>
  <PARAMETER name="half"><UUID_NODE runtimeId="5"/></PARAMETER>
  <OTHER name="other"><VARIABLE runtimeId="1" nodeRuntimeId="2"/></OTHER>
</PARAMETERS>)";
} // namespace

TEST(ParameterDescriptionTest, Sections)
{
    const struct
    {
        const char* text;
        std::vector<std::string> sections;
    } cases[] = {
        {"Move|Debug", {"section1=Move", "section2=Debug"}},
        {"|A||B|", {"section1=A", "section2=B"}},
        {"", {}},
        {nullptr, {}},
        {"Single", {"section1=Single"}},
    };
    for (const auto& c : cases)
    {
        DATA_NODE parameter;
        DeclareParameterSections(parameter, c.text);
        EXPECT_EQ(Shape(parameter), c.sections) << (c.text ? c.text : "null");
    }
}

TEST(ParameterDescriptionTest, ScalarDescriptions)
{
    DATA_NODE d;
    EXPECT_EQ(Shape(*DeclareBoolParameter(d, "b", true, "G")),
              (std::vector<std::string>{"type=bool", "default=true", "section1=G"}));
    EXPECT_EQ(Shape(*DeclareIntParameter(d, "i", 5, "", true, false, -1, 9)),
              (std::vector<std::string>{"type=int", "default#5", "minimum#-1"}));
    DATA_NODE* f = DeclareFloatParameter(d, "f", 0.5f, "A|B", true, true, 0.f, 1.f);
    EXPECT_EQ(Shape(*f), (std::vector<std::string>{"type=float", "default", "minimum", "maximum",
                                                   "section1=A", "section2=B"}));
    EXPECT_EQ(f->FindChild("default")->GetKind(), DNK_DOUBLE);
    EXPECT_EQ(Shape(*DeclareEnumParameter(d, "e", "MODE", 2, "")),
              (std::vector<std::string>{"type=ENUM", "enum=MODE", "default#2"}));
    EXPECT_EQ(Shape(*DeclareStringParameter(d, "s", "txt", "")),
              (std::vector<std::string>{"type=QString", "default=txt"}));
    PARAMETER_COLOR colour;
    colour._red = 0x11;
    colour._green = 0x22;
    colour._blue = 0x33;
    colour._alpha = 0xFF;
    EXPECT_EQ(Shape(*DeclareColorParameter(d, "c", colour, "")),
              (std::vector<std::string>{"type=QColor", "default=#FF112233"}));
    const float v[3] = {1.f, -2.5f, 0.f};
    EXPECT_EQ(Shape(*DeclareVector2Parameter(d, "v2", v, "")),
              (std::vector<std::string>{"type=QVector2D", "default=1.000000, -2.500000"}));
    EXPECT_EQ(Shape(*DeclareVector3Parameter(d, "v3", v, "")),
              (std::vector<std::string>{"type=QVector3D", "default=1.000000, -2.500000, 0.000000"}));
    DATA_NODE* out = DeclareOutputParameter(d, "o");
    EXPECT_EQ(Shape(*out), (std::vector<std::string>{"type=OUTPUT", "hidden"}));
    EXPECT_TRUE(out->FindChild("hidden")->GetBool());
    EXPECT_EQ(d.GetChildCount(), 9u);
    EXPECT_EQ(Text(d.GetChildAt(0)->GetName()), "b");
}

TEST(ParameterDescriptionTest, ReferenceDescriptions)
{
    DATA_NODE d;
    DATA_NODE* node = DeclareNodeParameter(d, "n", "|MESH||LIGHT|", "S");
    EXPECT_EQ(Shape(*node),
              (std::vector<std::string>{"version#1", "type=PARAMETER", "options", "section1=S"}));
    EXPECT_EQ(ArrayTexts(DATA_NODE::Select(node, "options/allowedNodes").GetExpanded()),
              (std::vector<std::string>{"GAME_OBJECT"}));
    EXPECT_EQ(ArrayTexts(DATA_NODE::Select(node, "options/allowedComponentsTypes").GetExpanded()),
              (std::vector<std::string>{"MESH", "LIGHT"}));

    DATA_NODE* children = DeclareChildrenParameter(d, "c", "A|B", "");
    EXPECT_EQ(Shape(*children), (std::vector<std::string>{"type=ENTITY", "childrenTypes"}));
    EXPECT_EQ(ArrayTexts(children->FindChild("childrenTypes")), (std::vector<std::string>{"A", "B"}));

    DATA_NODE* variable = DeclareVariableParameter(d, "v", "");
    EXPECT_EQ(ArrayTexts(DATA_NODE::Select(variable, "options/allowedNodes").GetExpanded()),
              (std::vector<std::string>{"VARIABLE"}));
    EXPECT_TRUE(DATA_NODE::Select(variable, "options/editNodeVariableOnly").GetBool());

    DATA_NODE* expression = DeclareExpressionParameter(d, "x", "");
    EXPECT_EQ(ArrayTexts(DATA_NODE::Select(expression, "options/allowedNodes").GetExpanded()),
              (std::vector<std::string>{"EXPRESSION"}));
    EXPECT_EQ(Shape(*DeclareExpressionParameterShort(d, "xs", "")),
              (std::vector<std::string>{"version#1", "type=EXPRESSION"}));

    DATA_NODE* com = DeclareComParameter(d, "com", 42, "");
    EXPECT_EQ(ArrayTexts(DATA_NODE::Select(com, "options/allowedComTypes").GetExpanded()),
              (std::vector<std::string>{"42"}));

    SetParameterCheckable(com);
    SetParameterCheckable(com);
    SetParameterCheckable(nullptr);
    EXPECT_EQ(ArrayTexts(com->FindChild("flags")), (std::vector<std::string>{"checkable", "checkable"}));
}

namespace
{
// Classes 1..5 in registry order: 2 carries flag 8 and derives from 1; 3 and 4 derive from 2.
KERNEL_HOOKS TestClasses()
{
    KERNEL_HOOKS hooks;
    hooks._getClassFlags = [](u32 classId) { return classId == 2 ? 8u : 0u; };
    hooks._getClassCount = [] { return 5u; };
    hooks._getClassIdAt = [](u32 index) { return index + 1; };
    hooks._isClassOrDerived = [](u32 classId, u32 ancestorId)
    { return classId == ancestorId || (ancestorId == 2 && (classId == 3 || classId == 4)); };
    return hooks;
}
} // namespace

TEST(ParameterDescriptionTest, ComParameterExpandsAbstractClasses)
{
    const KERNEL_HOOKS saved = GetKernelHooks();
    SetKernelHooks(TestClasses());
    DATA_NODE d;
    DATA_NODE* abstract = DeclareComParameter(d, "a", 2, "");
    DATA_NODE* concrete = DeclareComParameter(d, "c", 1, "");
    SetKernelHooks(KERNEL_HOOKS());
    DATA_NODE* unanswered = DeclareComParameter(d, "u", 2, "");
    SetKernelHooks(saved);
    EXPECT_EQ(ArrayTexts(DATA_NODE::Select(abstract, "options/allowedComTypes").GetExpanded()),
              (std::vector<std::string>{"3", "4"}));
    EXPECT_EQ(ArrayTexts(DATA_NODE::Select(concrete, "options/allowedComTypes").GetExpanded()),
              (std::vector<std::string>{"1"}));
    // Without the class registry's answers the class stands alone.
    EXPECT_EQ(ArrayTexts(DATA_NODE::Select(unanswered, "options/allowedComTypes").GetExpanded()),
              (std::vector<std::string>{"2"}));
}

TEST(ParameterDescriptionTest, ColourText)
{
    PARAMETER_COLOR colour;
    colour._red = 0x11;
    colour._green = 0x22;
    colour._blue = 0x33;
    colour._alpha = 0xFF;
    EXPECT_EQ(Text(ColorToText(colour)), "#FF112233");
    for (const char* text : {"#FF112233", "FF112233", " \t##FF112233", "ff112233"})
    {
        const PARAMETER_COLOR back = ColorFromText(STRING(text));
        EXPECT_EQ(back._alpha, 0xFF) << text;
        EXPECT_EQ(back._red, 0x11) << text;
        EXPECT_EQ(back._green, 0x22) << text;
        EXPECT_EQ(back._blue, 0x33) << text;
    }
}

TEST(ParameterDescriptionTest, ReadersOnToolData)
{
    DATA_NODE root;
    ASSERT_TRUE(LoadToolData(root, TOOL_DATA));

    bool flag = false;
    EXPECT_TRUE(ReadBoolParameter(&root, flag, "flag"));
    EXPECT_TRUE(flag);
    i32 count = 0;
    EXPECT_TRUE(ReadIntParameter(&root, count, "count"));
    EXPECT_EQ(count, 12);
    float speed = 0.f;
    EXPECT_TRUE(ReadFloatParameter(&root, speed, "speed"));
    EXPECT_EQ(speed, 2.5f);
    PARAMETER_COLOR tint;
    EXPECT_TRUE(ReadColorParameter(&root, tint, "tint"));
    EXPECT_EQ(tint._alpha, 0xFF);
    EXPECT_EQ(tint._blue, 0x33);

    float list[4] = {-1.f, -1.f, -1.f, -1.f};
    EXPECT_TRUE(ReadFloatListParameter(&root, list, "list"));
    EXPECT_EQ(list[0], 1.f);
    EXPECT_EQ(list[1], 2.5f);
    EXPECT_EQ(list[2], 3.f);
    EXPECT_EQ(list[3], -1.f);
    float five[5] = {0.f, 0.f, 0.f, 0.f, -9.f};
    EXPECT_TRUE(ReadFloatListParameter(&root, five, "five"));
    EXPECT_EQ(five[3], 4.f);
    EXPECT_EQ(five[4], -9.f);
    float none[4] = {7.f, 7.f, 7.f, 7.f};
    EXPECT_TRUE(ReadFloatListParameter(&root, none, "commas"));
    EXPECT_EQ(none[0], 7.f);

    // Missing parameters and values leave the output alone.
    i32 untouched = 99;
    EXPECT_FALSE(ReadIntParameter(&root, untouched, "absent"));
    EXPECT_FALSE(ReadIntParameter(&root, untouched, "novalue"));
    EXPECT_EQ(untouched, 99);
    STRING text("keep");
    EXPECT_FALSE(ReadParameterValue(DATA_NODE_REF(), text, "count"));
    EXPECT_EQ(Text(text), "keep");
}

TEST(ParameterDescriptionTest, CheckStates)
{
    DATA_NODE root;
    ASSERT_TRUE(LoadToolData(root, TOOL_DATA));
    const struct
    {
        const char* name;
        bool found;
        bool state;
    } cases[] = {{"off", true, false},
                 {"zeros", true, true},
                 {"word", true, true},
                 {"count", true, true},
                 {"absent", false, true}};
    for (const auto& c : cases)
    {
        bool state = true;
        EXPECT_EQ(ReadCheckState(&root, state, c.name), c.found) << c.name;
        EXPECT_EQ(state, c.state) << c.name;
    }
}

TEST(ParameterDescriptionTest, Writers)
{
    DATA_NODE root;
    ASSERT_TRUE(LoadToolData(root, TOOL_DATA));
    STRING text;
    EXPECT_TRUE(WriteUIntParameter(root, 4294967295u, "count"));
    EXPECT_TRUE(ReadParameterValue(&root, text, "count"));
    EXPECT_EQ(Text(text), "-1");
    EXPECT_TRUE(WriteFloatParameter(root, 0.5f, "speed"));
    EXPECT_TRUE(ReadParameterValue(&root, text, "speed"));
    EXPECT_EQ(Text(text), "0.5");
    EXPECT_TRUE(WriteBoolParameter(root, false, "flag"));
    EXPECT_TRUE(ReadParameterValue(&root, text, "flag"));
    EXPECT_EQ(Text(text), "false");
    EXPECT_FALSE(WriteParameterValue(root, "x", "novalue"));
    EXPECT_FALSE(WriteParameterValue(root, "x", "absent"));
}

TEST(ParameterDescriptionTest, RuntimeIds)
{
    DATA_NODE root;
    ASSERT_TRUE(LoadToolData(root, TOOL_DATA));
    RUNTIME_REFERENCE reference;
    reference._reserved = 5;
    ASSERT_TRUE(ReadVariableRuntimeId(&root, reference, "var"));
    EXPECT_EQ(reference._runtimeId, 77u);
    EXPECT_EQ(reference._reserved, 0u);
    EXPECT_EQ(reference._nodeRuntimeId, 88u);

    RUNTIME_REFERENCE untouched;
    untouched._runtimeId = 1234;
    EXPECT_FALSE(ReadVariableRuntimeId(&root, untouched, "zerovar"));
    EXPECT_FALSE(ReadVariableRuntimeId(&root, untouched, "other"));
    EXPECT_FALSE(ReadVariableRuntimeId(&root, untouched, "absent"));
    EXPECT_EQ(untouched._runtimeId, 1234u);

    u64 id = 0;
    ASSERT_TRUE(ReadParameterRuntimeId(&root, id, "obj"));
    EXPECT_EQ(id, static_cast<u64>(-2));
    ASSERT_TRUE(ReadParameterNodeRuntimeId(&root, reference, "obj"));
    EXPECT_EQ(reference._nodeRuntimeId, 99u);
    EXPECT_FALSE(ReadParameterNodeRuntimeId(&root, untouched, "half"));
    EXPECT_EQ(untouched._runtimeId, 1234u);

    // Packed tool data carry no texts to convert: the id readers refuse it.
    PACKED_DATA_TREE packed;
    ASSERT_TRUE(packed.Build(root));
    EXPECT_FALSE(ReadParameterRuntimeId(packed.GetRoot(), id, "obj"));
    i32 count = 0;
    EXPECT_TRUE(ReadIntParameter(packed.GetRoot(), count, "count"));
    EXPECT_EQ(count, 12);
}

TEST(ParameterDescriptionTest, UuidParameter)
{
    const struct
    {
        const char* xml;
        bool found;
        const char* text;
    } cases[] = {
        {"<n><QUuid name=\"uuid\" value=\"X\"/></n>", true, "X"},
        {"<n><QUuid name=\"uuid\" value=\"U\"/><QUuid name=\"id\" value=\"I\"/></n>", true, "I"},
        {"<n><QUuid name=\"other\" value=\"O\"/></n>", false, ""},
        {"<n/>", false, ""},
    };
    for (const auto& c : cases)
    {
        DATA_NODE node;
        ASSERT_TRUE(LoadToolData(node, c.xml));
        STRING text;
        EXPECT_EQ(ReadUuidParameter(&node, text), c.found) << c.xml;
        EXPECT_EQ(Text(text), c.text) << c.xml;
    }
}

TEST(ParameterDescriptionTest, EnumValuesInValueOrderAsWords)
{
    ENUM_NAMES names("QST_LAST_ONE = 9 , QST_FIRST_VALUE_X = -2 , QST_MIDDLE_X = 3");
    DATA_NODE d;
    DATA_NODE* items = DeclareEnumValues(d, "values", names, 4, 0);
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->GetChildCount(), 3u);
    const char* expected[] = {"First Value X", "Middle X", "Last One"};
    const i64 values[] = {-2, 3, 9};
    for (u32 i = 0; i < 3; ++i)
    {
        const DATA_NODE* item = items->GetChildAt(i);
        EXPECT_EQ(Text(item->GetChild("name").GetString()), expected[i]);
        EXPECT_EQ(item->GetChild("value").GetInt64(), values[i]);
    }
    // A second declaration finds the array: the same names update in place, cut ones are added.
    names.Parse("QST_MIDDLE_X = 4");
    EXPECT_EQ(DeclareEnumValues(d, "values", names, 4, 0), items);
    EXPECT_EQ(items->GetChildCount(), 3u);
    EXPECT_EQ(items->GetChildAt(1)->GetChild("value").GetInt64(), 4);
    DeclareEnumValues(d, "values", names, 4, 2);
    EXPECT_EQ(Text(items->GetChildAt(3)->GetChild("name").GetString()), "First Value");
}
