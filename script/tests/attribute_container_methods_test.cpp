// The attribute containers' script methods called from Lua: typed families, defaults without self
// or on a type mismatch, communicator elements and managed types.
#include "script/attribute_container_methods.h"

#include "script/script_call.h"
#include "script/script_value_types.h"
#include "script/vm_service.h"

#include "object_model/class_registry.h"
#include "object_model/com_attribute_container.h"
#include "object_model/com_attribute_data.h"
#include "object_model/tests/om_keyed_store.h"
#include "object_model/com_database.h"
#include "object_model/com_handle.h"
#include "object_model/com_service.h"
#include "object_model/kernel_class_bank.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <cstring>

namespace KMT
{
namespace
{
class AttributeContainerMethodsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KERNEL_CLASS_MODULE::Create();
        COM_SERVICE::Create();
        DATABASE_SERVICE::Create();
        COM_SERVICE::Get()->GetDynamicDatabaseOrCreate();
        _state = VM_SERVICE::Create()->GetState(0);
        for (const auto& [name, classId] :
             {std::pair{"vec", CLASS_COM_ATTRIBUTE_VECTOR}, std::pair{"list", CLASS_COM_ATTRIBUTE_DLIST},
              std::pair{"refs", CLASS_COM_ATTRIBUTE_VECTOR}})
        {
            COM_HANDLE handle;
            handle.CreateNamed(classId, name);
            ASSERT_FALSE(handle.IsEmpty());
            SCRIPT_CALL call(_state);
            ASSERT_TRUE(PushComHandle(call, handle));
            lua_setglobal(_state, name);
            _handles.push_back(handle);
        }
        const float v[4] = {1, 2, 3, 0};
        ASSERT_TRUE(PushValueObject(_state, v, MODULE_ABC::Get()->GetClassDescriptor(CLASS_VECTOR)));
        lua_setglobal(_state, "v");
        COM_HANDLE other;
        other.CreateNamed(CLASS_COMMUNICATOR_CONTAINER, "other");
        SCRIPT_CALL call(_state);
        ASSERT_TRUE(PushComHandle(call, other));
        lua_setglobal(_state, "other");
        _handles.push_back(other);
    }
    void TearDown() override
    {
        VM_SERVICE::Destroy();
        _handles.clear();
    }
    void Run(const char* text)
    {
        STRING error;
        ASSERT_EQ(SCRIPT_CALL(_state).RunBuffer(text, static_cast<i32>(std::strlen(text)), &error), 0)
            << error.GetData();
    }
    float Evaluate(const char* expression) { return SCRIPT_CALL(_state).EvaluateFloat(expression); }
    bool Holds(const char* expression) { return SCRIPT_CALL(_state).EvaluateBool(expression); }

    lua_State* _state = nullptr;
    std::vector<COM_HANDLE> _handles;
};

TEST_F(AttributeContainerMethodsTest, TypedFamilies)
{
    Run("vec:SetManagedType(14) vec:PushInt(5) vec:PushInt(7) vec:PushInt(5) vec:PushInt(5) "
        "vec:PushFloat(1.5)");
    EXPECT_EQ(Evaluate("vec:GetNbrElements()"), 4.0f);
    EXPECT_EQ(Evaluate("vec:GetManagedType()"), 14.0f);
    EXPECT_EQ(Evaluate("vec:GetInt(1)"), 7.0f);
    EXPECT_EQ(Evaluate("vec:GetInt(9)"), 0.0f);
    EXPECT_EQ(Evaluate("vec:FindInt(7)"), 1.0f);
    EXPECT_EQ(Evaluate("vec:FindString('7')"), -1.0f);
    Run("vec:RemoveEntriesInt(5)");
    EXPECT_EQ(Evaluate("vec:GetNbrElements()"), 1.0f);
    Run("vec:InsertInt(0, 3) vec:SetInt(1, 8) vec:Remove(5) vec:Remove(-1)");
    EXPECT_EQ(Evaluate("vec:GetInt(0) * 10 + vec:GetInt(1)"), 38.0f);
    Run("vec:Clear()");
    EXPECT_EQ(Evaluate("vec:GetNbrElements()"), 0.0f);

    Run("list:SetManagedType(16) list:PushString('a') list:PushString('b') list:PushString('c')");
    EXPECT_TRUE(Holds("list:GetString(1) == 'b' and list:GetString(3) == ''"));
    Run("list:SetManagedType(25) list:Clear() list:PushVector(v)");
    EXPECT_EQ(Evaluate("list:GetVector(0):Dot(v)"), 14.0f);
    EXPECT_EQ(Evaluate("list:GetVector(-1):Dot(v)"), 0.0f);
    EXPECT_EQ(Evaluate("list:FindVector(v)"), 0.0f);
    Run("list:SetManagedType(11) list:Clear() list:PushBool(true)");
    EXPECT_TRUE(Holds("list:GetBool(0) == true and list:GetBool(1) == false"));
    Run("list:SetManagedType(70000)");
    EXPECT_EQ(Evaluate("list:GetManagedType()"), 11.0f);
    Run("list:SetManagedType(-5)");
    EXPECT_EQ(Evaluate("list:GetManagedType()"), -1.0f);
}

TEST_F(AttributeContainerMethodsTest, CommunicatorElementsAndDefaults)
{
    Run("refs:PushCI(other) refs:PushCI(vec) refs:PushCI(nil)");
    EXPECT_EQ(Evaluate("refs:GetManagedType()"), static_cast<float>(CLASS_COMMUNICATOR_CONTAINER));
    EXPECT_EQ(Evaluate("refs:GetNbrElements()"), 2.0f);
    EXPECT_TRUE(Holds("refs:GetCI(0) == other and refs:GetCI(1) ~= other"));
    EXPECT_EQ(Evaluate("refs:FindCI(other)"), 0.0f);
    EXPECT_EQ(Evaluate("refs:FindCI(nil)"), 1.0f);
    // Without self: the result's zero value.
    EXPECT_EQ(Evaluate("vec.GetNbrElements()"), 0.0f);
    EXPECT_EQ(Evaluate("KMT.COM_ATTRIBUTE_VECTOR._MT.GetInt(other, 0)"), 0.0f);
}
} // namespace
} // namespace KMT

namespace KMT
{
namespace
{
// Value records of the value types go through those classes' own text and copy natives.
TEST_F(AttributeContainerMethodsTest, ValueTypeRecordsKeyedAndBinary)
{
    for (const i32 classId :
         {CLASS_VECTOR, CLASS_QUATERNION, CLASS_ANGLE_3D, CLASS_POINT_2D, CLASS_COLOR_FLOAT})
    {
        COM_ATTRIBUTE_DATA* record = AttributeDataFactoryOf(nullptr)->Create(ADK_VALUE, nullptr);
        record->SetType(MODULE_ABC::Get()->GetClassDescriptor(classId));
        const float value[4] = {1.5f, -2.0f, 3.25f, 4.0f};
        record->SetValue(value);
        TESTING::MAP_KEYED_STORE store;
        ASSERT_TRUE(record->WriteKeyed(store, "", "_1")) << classId;
        COM_ATTRIBUTE_DATA* back = AttributeDataFactoryOf(nullptr)->Create(ADK_VALUE, nullptr);
        ASSERT_TRUE(back->ReadKeyed(store, "", "_1")) << classId;
        EXPECT_TRUE(back->Equals(*record)) << classId << " " << store.Text("|CAD_DATA_1");
        COM_ATTRIBUTE_DATA::Destroy(back);
        COM_ATTRIBUTE_DATA::Destroy(record);
    }
}
} // namespace
} // namespace KMT
