// Tool-data import: parameter elements applied through property setters, and the two layouts of
// stored object references.
#include "object_model/tool_data_import.h"

#include "object_model/tests/om_test_support.h"

#include "kernel/io/data_node.h"

#include <gtest/gtest.h>

#include <cstring>

namespace KMT
{
namespace
{
struct TOOL_OBJECT : COMMUNICATOR
{
    static constexpr i32 CLASS_ID = 66911;
    TOOL_OBJECT(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls) : COMMUNICATOR(instance, cls) {}
    float _speed = 0;
    u8 _enabled = 0;
    i32 _count = 0;
    STRING _title;
    alignas(16) float _direction[4] = {9, 9, 9, 9};
    COM_HANDLE _link;
    alignas(16) u8 _variable[160] = {};
};

i32 OffsetOf(const TOOL_OBJECT& object, const void* field)
{
    return static_cast<i32>(static_cast<const u8*>(field) - reinterpret_cast<const u8*>(&object));
}

i64 ConstructTool(void* memory, void*, void* record)
{
    COM_INSTANCE* instance = static_cast<COM_INSTANCE*>(record);
    new (memory) TOOL_OBJECT(instance, GetInstantiableClassDescriptor(instance->GetClassId()));
    return 0;
}

i64 DestroyTool(void* object, void*, void*)
{
    static_cast<TOOL_OBJECT*>(object)->~TOOL_OBJECT();
    return 0;
}

void DeclareTool(COM_CLASS_DESCRIPTOR* d)
{
    d->SetMethodNative(0, ConstructTool);
    d->SetMethodNative(1, DestroyTool);
    const TOOL_OBJECT probe(nullptr, nullptr);
    d->AddFloatProperty("Speed", "Main", OffsetOf(probe, &probe._speed), 0, 0, 0);
    d->AddBoolProperty("Enabled", "Main", OffsetOf(probe, &probe._enabled), 0);
    d->AddIntProperty("Count", "Main", OffsetOf(probe, &probe._count), 0, 0);
    d->AddStringProperty("Title", "Main", OffsetOf(probe, &probe._title), 0);
    d->AddVectorProperty("Direction", "Main", OffsetOf(probe, &probe._direction), 0);
    d->AddComInstanceProperty("Link", OffsetOf(probe, &probe._link), 0,
                              MODULE_ABC::Get()->GetClassDescriptor(TESTING::TEST_OBJECT::CLASS_ID));
    d->AddGameObjectVariableProperty("Variable", "Main", OffsetOf(probe, &probe._variable));
}

i32 s_importedClass = 0;
void* s_importedField = nullptr;

class ToolDataImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TESTING::EnsureTestClasses();
        MODULE_ABC* registry = MODULE_ABC::Get();
        if (GetInstantiableClassDescriptor(TOOL_OBJECT::CLASS_ID) == nullptr)
        {
            COM_CLASS_DESCRIPTOR* d = COM_CLASS_DESCRIPTOR::ConstructDerived(
                "OM_TOOL_OBJECT", TOOL_OBJECT::CLASS_ID, nullptr, sizeof(TOOL_OBJECT), DeclareTool, nullptr,
                registry->GetClassDescriptor(COMMUNICATOR::CLASS_ID), 2, 64);
            registry->RegisterClass(d);
            d->InheritFromParent();
        }
        _handle.CreateNamed(TOOL_OBJECT::CLASS_ID,
                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_FALSE(_handle.IsEmpty());
        s_importedClass = 0;
        s_importedField = nullptr;
        SetComToolDataHooks(COM_TOOL_DATA_HOOKS());
    }
    void TearDown() override
    {
        SetComToolDataHooks(COM_TOOL_DATA_HOOKS());
        _handle.Release();
    }
    TOOL_OBJECT* Object() const { return static_cast<TOOL_OBJECT*>(_handle.GetObject()); }

    static void Add(DATA_NODE& parameters, const char* tag, const char* name, const char* value)
    {
        DATA_NODE* element = parameters.AddChild(tag);
        element->AddString("name", name);
        if (value != nullptr)
            element->AddString("value", value);
    }

    COM_HANDLE _handle;
};

TEST_F(ToolDataImportTest, TextFormsTable)
{
    DATA_NODE parameters("parameters");
    Add(parameters, "float", "NoSuchProperty", "3");
    Add(parameters, "float", "Speed", "2.5");
    Add(parameters, "bool", "Enabled", "  TRUE ");
    Add(parameters, "int", "Count", "42");
    Add(parameters, "QString", "Title", "Hello");
    Add(parameters, "QVector3D", "Direction", "1,2,3");
    ASSERT_TRUE(ImportToolDataParameter(_handle, &parameters));
    const TOOL_OBJECT* object = Object();
    EXPECT_EQ(object->_speed, 2.5f);
    EXPECT_EQ(object->_enabled, 1);
    EXPECT_EQ(object->_count, 42);
    EXPECT_EQ(object->_title, STRING("Hello"));
    const float direction[4] = {1, 2, 3, 9};
    EXPECT_EQ(std::memcmp(object->_direction, direction, sizeof(direction)), 0);

    DATA_NODE again("parameters");
    Add(again, "bool", "Enabled", "yes");
    Add(again, "ENUM", "Count", "");     // an empty enumeration value is skipped
    Add(again, "int", "Count", nullptr); // a text form without "value" too
    Add(again, "unknown", "Count", "5");
    ImportToolDataParameter(_handle, &again);
    EXPECT_EQ(Object()->_enabled, 0);
    EXPECT_EQ(Object()->_count, 42);
}

// A value whose kind does not fit the property's class is skipped: a string setter handed a
// float, or a number setter handed a text, would read or write past the value.
TEST_F(ToolDataImportTest, ValuesOfAnotherClassAreSkipped)
{
    DATA_NODE parameters("parameters");
    Add(parameters, "float", "Title", "1.5");
    Add(parameters, "QString", "Count", "text");
    Add(parameters, "QVector3D", "Speed", "1,2,3,4");
    Add(parameters, "COM_ID", "Count", "name");
    ImportToolDataParameter(_handle, &parameters);
    EXPECT_TRUE(Object()->_title.IsEmpty());
    EXPECT_EQ(Object()->_count, 0);
    EXPECT_EQ(Object()->_speed, 0.0f);
}

TEST_F(ToolDataImportTest, ReferencesByNameAndByIds)
{
    COM_HANDLE target;
    target.CreateNamed(TESTING::TEST_OBJECT::CLASS_ID, "ToolTarget");
    ASSERT_FALSE(target.IsEmpty());
    DATA_NODE parameters("parameters");
    Add(parameters, "COM_ID", "Link", "ToolTarget");
    ImportToolDataParameter(_handle, &parameters);
    EXPECT_EQ(Object()->_link.Get(), target.Get());

    Object()->_link.Release();
    DATA_NODE byIds("parameters");
    DATA_NODE* element = byIds.AddChild("PARAMETER");
    element->AddString("name", "Link");
    element->AddInt("comType", TESTING::TEST_OBJECT::CLASS_ID);
    element->AddInt("comId", target->GetInstanceId());
    ImportToolDataParameter(_handle, &byIds);
    EXPECT_EQ(Object()->_link.Get(), target.Get());
    Object()->_link.Release();
    target.Release();
}

TEST_F(ToolDataImportTest, GameObjectValuesGoThroughTheHook)
{
    DATA_NODE parameters("parameters");
    DATA_NODE* element = parameters.AddChild("PARAMETER");
    element->AddString("name", "Variable");
    element->AddChild("VARIABLE")->AddInt("runtimeId", 1);
    ImportToolDataParameter(_handle, &parameters); // no hook: skipped
    EXPECT_EQ(s_importedClass, 0);
    COM_TOOL_DATA_HOOKS hooks;
    hooks._importValue = [](i32 classId, void* field, const DATA_NODE*)
    {
        s_importedClass = classId;
        s_importedField = field;
        return true;
    };
    SetComToolDataHooks(hooks);
    ImportToolDataParameter(_handle, &parameters);
    EXPECT_EQ(s_importedClass, CLASS_GAME_OBJECT_VARIABLE);
    EXPECT_EQ(s_importedField, Object()->_variable);
}

TEST(ToolDataComId, LayoutsTable)
{
    const struct
    {
        const char* _what;
        i64 _version; // -1: no "version" child
        bool _newLayout;
        i64 _classId;
        i64 _instanceId;
        bool _result;
    } cases[] = {
        {"older layout", -1, false, 7, 12, true},          {"newer layout, version 0", 0, true, 7, 12, true},
        {"newer layout, version 1", 1, true, 7, 12, true}, {"version 2", 2, true, 7, 12, false},
        {"class id 0", -1, false, 0, 12, false},           {"instance id 0", 1, true, 7, 0, false},
        {"class id -1", -1, false, -1, 12, false},
    };
    for (const auto& c : cases)
    {
        DATA_NODE element("PARAMETER");
        if (c._version >= 0)
            element.AddInt("version", c._version);
        if (c._newLayout)
        {
            DATA_NODE* group = element.AddChild("COM_ID");
            group->AddInt("type", c._classId);
            group->AddInt("id", c._instanceId);
        }
        else
        {
            element.AddInt("comType", c._classId);
            element.AddInt("comId", c._instanceId);
        }
        COM_ID id{99, 99};
        EXPECT_EQ(ReadToolDataComId(&element, id), c._result) << c._what;
        if (c._result)
        {
            EXPECT_EQ(id._classId, 7u) << c._what;
            EXPECT_EQ(id._instanceId, 12u) << c._what;
        }
    }
    DATA_NODE missingClass("PARAMETER");
    missingClass.AddInt("comId", 3);
    COM_ID unchanged{5, 6};
    EXPECT_FALSE(ReadToolDataComId(&missingClass, unchanged));
    EXPECT_EQ(unchanged._classId, 5u);
}

TEST(ToolDataComId, WrittenReferenceReadsBack)
{
    DATA_NODE element("PARAMETER");
    element.AddInt("version", 0);
    ASSERT_TRUE(WriteToolDataComId(&element, COM_ID{31, 4}));
    COM_ID id;
    ASSERT_TRUE(ReadToolDataComId(&element, id));
    EXPECT_EQ(id._classId, 31u);
    EXPECT_EQ(id._instanceId, 4u);
    // Written again over the existing nodes.
    WriteToolDataComId(&element, COM_ID{32, 5});
    ASSERT_TRUE(ReadToolDataComId(&element, id));
    EXPECT_EQ(id._classId, 32u);
    EXPECT_EQ(element.FindChild("COM_ID")->GetChildCount(), 2u);
}
} // namespace
} // namespace KMT
