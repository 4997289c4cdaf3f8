// Tests of the generated class wrappers: metatables, class tables, accessor texts, the bare
// state's classes and GetFunc's answers.
#include "script/lua_class_wrappers.h"

#include "script/script_call.h"
#include "script/vm_service.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_database.h"
#include "object_model/com_declarations.h"
#include "object_model/com_handle.h"
#include "object_model/com_service.h"
#include "object_model/kernel_class_bank.h"
#include "testing/object_model_scope.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <cstring>

namespace KMT
{
namespace
{
constexpr i32 TEST_CLASS = 40;

class LuaClassWrappersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TESTING::EnsureObjectModel();
        COM_CLASS_DESCRIPTOR* d = MODULE_ABC::Get()->GetClassDescriptor(TEST_CLASS);
        ASSERT_NE(d, nullptr);
        // Properties with the generic float accessors (setter 6 + 2k, getter 7 + 2k of float).
        _getter = d->FindMethod("GenericGetFloat");
        _setter = d->FindMethod("GenericSetFloat");
        ASSERT_GE(_getter, 0);
        ASSERT_GE(_setter, 0);
        if (d->FindProperty("Speed Max") == nullptr)
        {
            d->AddProperty("Speed Max", 0, 0, nullptr, MODULE_ABC::Get()->GetClassDescriptor(13), _setter,
                           _getter)
                ->_offset = 48;
            d->AddProperty("a.b", 0, 0, nullptr, MODULE_ABC::Get()->GetClassDescriptor(13), _setter, _getter)
                ->_offset = 52;
            d->AddProperty("Speed", 0, 0, nullptr, MODULE_ABC::Get()->GetClassDescriptor(13), _setter,
                           _getter)
                ->_offset = 56;
        }
        _speedIndex = -1;
        for (u32 i = 0; i < d->GetProperties().GetCount(); ++i)
            if (std::strcmp(d->GetProperties()[i]->GetName(), "Speed Max") == 0)
                _speedIndex = static_cast<i32>(i);
        _service = VM_SERVICE::Create();
        _state = _service->GetState(0);
    }
    void TearDown() override { VM_SERVICE::Destroy(); }

    bool Check(const STRING& text, i32 state = 0)
    {
        return SCRIPT_CALL(_service->GetState(state)).EvaluateBool(text);
    }

    VM_SERVICE* _service = nullptr;
    lua_State* _state = nullptr;
    i32 _getter = -1, _setter = -1, _speedIndex = -1;
};

TEST_F(LuaClassWrappersTest, ClassTablesAndMetatables)
{
    EXPECT_TRUE(Check("KMT.COM_ATTRIBUTE_DLIST.GetType() == 40"));
    EXPECT_TRUE(Check("KMT.COM_ATTRIBUTE_DLIST._MT == debug.getregistry().COM_ATTRIBUTE_DLIST"));
    EXPECT_TRUE(Check(
        "KMT.COM_ATTRIBUTE_DLIST._MT._nType == 40 and KMT.COM_ATTRIBUTE_DLIST._MT.__index == get_event"));
    EXPECT_TRUE(Check("type(KMT.COM_ATTRIBUTE_DLIST.New) == 'function' and "
                      "type(KMT.COM_ATTRIBUTE_DLIST.GetIdFromName) == 'function'"));
    EXPECT_TRUE(Check("type(KMT.VECTOR._MT.__persist) == 'function' and KMT.VECTOR._MT.SetXYZ ~= nil"));
    EXPECT_TRUE(Check("KMT.VECTOR._MT.Get_rX ~= nil and KMT.VECTOR._MT.Set_rZ ~= nil"));
    EXPECT_TRUE(Check("KMT.COM_ATTRIBUTE_DLIST ~= nil and KMT.VECTOR ~= nil"));
    // The bare state gets only the classes without instances.
    EXPECT_TRUE(Check("KMT.COM_ATTRIBUTE_DLIST == nil and KMT.VECTOR ~= nil", 1));
    // Placeholders of reserved ids get no wrapper.
    EXPECT_TRUE(Check("KMT.DATA_BANK == nil"));
}

TEST_F(LuaClassWrappersTest, AccessorsCallTheGenericMethodsWithClassAndIndex)
{
    const char* getter =
        MODULE_ABC::Get()->GetClassDescriptor(TEST_CLASS)->GetMethods()[_getter]._descriptor->GetName();
    const char* setter =
        MODULE_ABC::Get()->GetClassDescriptor(TEST_CLASS)->GetMethods()[_setter]._descriptor->GetName();
    STRING text;
    text.Format("fake = {%s = function(self, a, b) return a * 1000 + b end, %s = function(self, a, b, v) "
                "return a * 1000 + b + v end} "
                "return KMT.COM_ATTRIBUTE_DLIST._MT.GetSpeedMax(fake) == %d and "
                "KMT.COM_ATTRIBUTE_DLIST._MT.SetSpeedMax(fake, 0.5) == %f and "
                "KMT.COM_ATTRIBUTE_DLIST._MT.Geta_b ~= nil and KMT.COM_ATTRIBUTE_DLIST._MT.Seta_b ~= nil",
                getter, setter, 40000 + _speedIndex, 40000 + _speedIndex + 0.5);
    SCRIPT_CALL call(_state);
    STRING error;
    ASSERT_EQ(call.RunBuffer(text.GetData(), text.GetLength(), &error), 0) << error.GetData();
    EXPECT_TRUE(lua_toboolean(_state, -1)) << text.GetData();
    lua_settop(_state, 0);
}

TEST_F(LuaClassWrappersTest, GetFuncAnswers)
{
    COM_HANDLE handle;
    handle.CreateNamed(TEST_CLASS, "list");
    ASSERT_FALSE(handle.IsEmpty());
    SCRIPT_CALL call(_state);
    ASSERT_TRUE(PushComHandle(call, handle));
    lua_setglobal(_state, "ud");
    const char* truths[] = {
        "type(GetFunc(ud, 'xy')) == 'function'",
        "type(GetFunc(ud, 'GetNothing')) == 'function'",
        "GetFunc(ud, 'XetSpeed') == nil",
        "type(GetFunc(ud, 'GetSpeedMax')) == 'function'", // no property is named SpeedMax
        "GetFunc(nil, 'GetSpeedMax') == nil and GetFunc(5, 'GetSpeedMax') == nil",
        "GetFunc(ud, 'GetSpeed') == KMT.COM_ATTRIBUTE_DLIST._MT.GetSpeed",
        "GetFunc(ud, 'SetSpeed') == KMT.COM_ATTRIBUTE_DLIST._MT.SetSpeed",
        "type(GetFunc({_Instance = ud}, 'GetStringValue')) == 'function'",
        "ud:Misspelt(1, 2) == nil",
    };
    for (const char* truth : truths)
        EXPECT_TRUE(call.EvaluateBool(truth)) << truth;
    VM_SERVICE::Destroy();
    handle.Release();
}
} // namespace
} // namespace KMT
