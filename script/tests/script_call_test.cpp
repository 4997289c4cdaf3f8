// Tests of the script call path: self and argument readers, handle pushing and its references,
// engine-to-script calls with typed results, value-class checks and the FX table.
#include "script/script_call.h"

#include "script/vm_service.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_database.h"
#include "object_model/com_declarations.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"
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
constexpr i32 CONTAINER_CLASS = 2;

class ScriptCallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TESTING::EnsureObjectModel();
        _service = VM_SERVICE::Create();
        _state = _service->GetState(0);
        _class = MODULE_ABC::Get()->GetClassDescriptor(CONTAINER_CLASS);
        ASSERT_NE(_class, nullptr);
        _handle.CreateNamed(CONTAINER_CLASS, "probe");
        ASSERT_FALSE(_handle.IsEmpty());
        // A method with two parameters and a float result: the generic float getter.
        for (u32 i = 0; i < _class->GetMethodCount(); ++i)
        {
            const COM_METHOD_DESCRIPTOR* method = _class->GetMethods()[i]._descriptor;
            if (method && method->_result && method->_result->_type &&
                method->_result->_type->GetClassId() == 13 && method->GetParameterCount() == 2)
            {
                _getter = static_cast<i32>(i);
                break;
            }
        }
        ASSERT_GE(_getter, 0);
    }
    void TearDown() override
    {
        VM_SERVICE::Destroy();
        _handle.Release();
    }

    i32 Run(const char* text)
    {
        STRING error;
        const i32 status = SCRIPT_CALL(_state).RunBuffer(text, static_cast<i32>(std::strlen(text)), &error);
        EXPECT_EQ(status, 0) << error.GetData();
        return status;
    }
    const char* GetterName() const
    {
        return _class->GetMethods()[static_cast<u32>(_getter)]._descriptor->GetName();
    }
    void DefineOverride(const char* body)
    {
        STRING text;
        text.Format("KMR.probe = {} function KMR.probe:%s(a, b) %s end", GetterName(), body);
        Run(text.GetData());
    }

    VM_SERVICE* _service = nullptr;
    lua_State* _state = nullptr;
    COM_CLASS_DESCRIPTOR* _class = nullptr;
    COM_HANDLE _handle;
    i32 _getter = -1;
};

TEST_F(ScriptCallTest, ScriptOverrideIsCalledWithSelfAndArguments)
{
    DefineOverride("return a + b + (self == KMR.probe and 100 or 0)");
    SCRIPT_CALL call(_state);
    ASSERT_TRUE(call.PrepareScriptMethod(&_handle, _class, _getter));
    EXPECT_EQ(call._callState, SCRIPT_CALL::CALL_SCRIPT_READY);
    EXPECT_EQ(lua_gettop(_state), 2);
    EXPECT_EQ(lua_type(_state, 1), LUA_TFUNCTION);
    EXPECT_EQ(lua_type(_state, 2), LUA_TTABLE);
    lua_pushnumber(_state, 3);
    lua_pushnumber(_state, 4);
    float out = 0;
    EXPECT_TRUE(call.CallFloat(out));
    EXPECT_EQ(out, 107.0f);
    EXPECT_EQ(lua_gettop(_state), 0);
    EXPECT_EQ(call._methodIndex, -1);
    EXPECT_EQ(call._selfHandle, nullptr);
}

TEST_F(ScriptCallTest, FailingScriptLeavesOutputAndStack)
{
    DefineOverride("error('no way')");
    SCRIPT_CALL call(_state);
    ASSERT_TRUE(call.PrepareScriptMethod(&_handle, _class, _getter));
    lua_pushnumber(_state, 3);
    lua_pushnumber(_state, 4);
    float out = 42;
    EXPECT_FALSE(call.CallFloat(out));
    EXPECT_EQ(out, 42.0f);
    EXPECT_EQ(lua_gettop(_state), 0);
}

TEST_F(ScriptCallTest, TooFewArgumentsOnTheStackFailTheCall)
{
    DefineOverride("return 1");
    SCRIPT_CALL call(_state);
    ASSERT_TRUE(call.PrepareScriptMethod(&_handle, _class, _getter));
    call._argumentCount = 500; // more than the frame holds
    float out = 42;
    EXPECT_FALSE(call.CallFloat(out));
    EXPECT_EQ(out, 42.0f);
    EXPECT_EQ(lua_gettop(_state), 0);
}

TEST_F(ScriptCallTest, StringResults)
{
    struct CASE
    {
        const char* _body;
        const char* _text;
    };
    const CASE cases[] = {
        {"return nil", "Bad string parameter"}, {"return 3", "3"}, {"return 'word'", "word"}};
    for (const CASE& item : cases)
    {
        DefineOverride(item._body);
        SCRIPT_CALL call(_state);
        ASSERT_TRUE(call.PrepareScriptMethod(&_handle, _class, _getter));
        lua_pushnumber(_state, 0);
        lua_pushnumber(_state, 0);
        STRING out;
        double unused = 0;
        EXPECT_TRUE(call.CallAndRead(&out, 4, 0, true, nullptr)) << item._body;
        EXPECT_STREQ(out.GetData(), item._text);
        (void)unused;
        EXPECT_EQ(lua_gettop(_state), 0);
    }
}

TEST_F(ScriptCallTest, WithoutScriptTableTheNativeIsTried)
{
    SCRIPT_CALL call(_state);
    // The generic getter's own Lua function is prepared: the function and self.
    EXPECT_TRUE(call.PrepareScriptMethod(&_handle, _class, _getter));
    EXPECT_EQ(call._callState, SCRIPT_CALL::CALL_NATIVE_USED);
    EXPECT_EQ(lua_gettop(_state), 2);
    lua_settop(_state, 0);
    COM_HANDLE empty;
    EXPECT_FALSE(call.PrepareScriptMethod(&empty, _class, _getter));
    EXPECT_FALSE(call.PrepareScriptMethod(&_handle, _class, -1));
}

TEST_F(ScriptCallTest, ByNameIsTheSamePreparationWithTheClassOfTheHandle)
{
    struct CASE
    {
        bool _override;
        i32 _callState;
    };
    const CASE cases[] = {{true, SCRIPT_CALL::CALL_SCRIPT_READY}, {false, SCRIPT_CALL::CALL_NATIVE_USED}};
    for (const CASE& item : cases)
    {
        Run("KMR.probe = nil");
        if (item._override)
            DefineOverride("return a * b");
        SCRIPT_CALL byIndex(_state);
        ASSERT_TRUE(byIndex.PrepareScriptMethod(&_handle, _class, _getter));
        const i32 stackByIndex = lua_gettop(_state);
        lua_settop(_state, 0);
        SCRIPT_CALL byName(_state);
        ASSERT_TRUE(byName.PrepareScriptMethodByName(&_handle, GetterName()));
        EXPECT_EQ(byName._callState, item._callState);
        EXPECT_EQ(byIndex._callState, item._callState);
        EXPECT_EQ(lua_gettop(_state), stackByIndex);
        // A script override prepared by name carries no method index; the native fallback uses
        // the index found by name.
        EXPECT_EQ(byName._methodIndex, item._override ? -1 : _getter);
        EXPECT_EQ(byIndex._methodIndex, _getter);
        lua_settop(_state, 0);
    }
    SCRIPT_CALL call(_state);
    EXPECT_FALSE(call.PrepareScriptMethodByName(&_handle, "NoSuchMethod"));
    COM_HANDLE empty;
    EXPECT_FALSE(call.PrepareScriptMethodByName(&empty, GetterName()));
    EXPECT_FALSE(call.PrepareScriptMethodByName(&_handle, nullptr));
    lua_settop(_state, 0);
}

TEST_F(ScriptCallTest, HandleUserdataHoldReferencesForTheStateLife)
{
    const u16 before = _handle->GetReferenceCount();
    SCRIPT_CALL call(_state);
    ASSERT_TRUE(PushComHandle(call, _handle));
    lua_setglobal(_state, "held");
    ASSERT_TRUE(PushComHandle(call, COM_HANDLE()));
    EXPECT_FALSE(lua_getmetatable(_state, -1));
    lua_setglobal(_state, "nothing");
    EXPECT_EQ(_handle->GetReferenceCount(), before + 1);
    EXPECT_TRUE(call.EvaluateBool("getmetatable(held) == debug.getregistry().COMMUNICATOR_CONTAINER"));
    EXPECT_TRUE(call.EvaluateBool("held == held"));
    STRING description;
    lua_getglobal(_state, "held");
    lua_getglobal(_state, "nothing");
    call.DescribeStack(description, false);
    EXPECT_STREQ(description.GetData(), "COM_NO_TABLE::NULL\nCOMMUNICATOR_CONTAINER::probe");
    lua_settop(_state, 0);
    VM_SERVICE::Destroy();
    EXPECT_EQ(_handle->GetReferenceCount(), before);
}

TEST_F(ScriptCallTest, ReleaseHandlesInGlobalTableClearsWrappers)
{
    const u16 before = _handle->GetReferenceCount();
    SCRIPT_CALL call(_state);
    ASSERT_TRUE(PushComHandle(call, _handle));
    lua_setglobal(_state, "ud");
    Run("KMTmp.a = {_Instance = ud} KMTmp.b = {c = {_Instance = ud}, keep = 1} ud = nil");
    _service->CollectGarbage(0);
    EXPECT_EQ(_handle->GetReferenceCount(), before + 1);
    _service->ReleaseHandlesInGlobalTable(_state, "KMTmp", -5);
    EXPECT_EQ(_handle->GetReferenceCount(), before);
    EXPECT_TRUE(call.EvaluateBool("KMTmp.a == nil and KMTmp.b.c == nil and KMTmp.b.keep == 1"));
}

TEST_F(ScriptCallTest, SelfAndArgumentReaders)
{
    SCRIPT_CALL call(_state);
    call._class = _class;
    call._methodIndex = _getter; // two parameters
    struct CASE
    {
        const char* _self; // Lua expression pushed as self
        bool _self_read;
    };
    ASSERT_TRUE(PushComHandle(call, _handle));
    lua_setglobal(_state, "ud");
    ASSERT_TRUE(PushComHandle(call, COM_HANDLE()));
    lua_setglobal(_state, "none");
    const CASE cases[] = {{"{_Instance = ud}", true},    {"ud", true},
                          {"{_Instance = nil}", false},  {"5", false},
                          {"{_Instance = none}", false}, {"none", false}};
    for (const CASE& item : cases)
    {
        STRING text("return ");
        text.AppendCString(item._self);
        text.AppendCString(", {_Instance = none}, 2");
        ASSERT_EQ(call.RunBuffer(text.GetData(), text.GetLength()), 0);
        ASSERT_EQ(lua_gettop(_state), 3);
        COM_HANDLE self;
        EXPECT_EQ(call.GetSelfHandle(self), item._self_read) << item._self;
        EXPECT_EQ(self.IsEmpty(), !item._self_read);
        COM_HANDLE argument(_handle.Get());
        EXPECT_TRUE(call.GetArgumentHandle(0, argument));
        EXPECT_TRUE(argument.IsEmpty());
        EXPECT_FALSE(call.GetArgumentHandle(1, argument)); // a number holds no handle
        EXPECT_EQ(lua_gettop(_state), 3);
        lua_settop(_state, 0);
    }
    // A dot instead of a colon: one value too few, so self is a parameter.
    lua_pushnumber(_state, 1);
    lua_pushnumber(_state, 2);
    COM_HANDLE self;
    EXPECT_FALSE(call.GetSelfHandle(self));
    lua_settop(_state, 0);
    EXPECT_FALSE(call.GetSelfHandle(self)); // empty frame
}

TEST_F(ScriptCallTest, ValueUserdataAreNotReadAsHandles)
{
    SCRIPT_CALL call(_state);
    call._class = _class;
    call._methodIndex = _getter;
    const float point[2] = {1, 2};
    ASSERT_TRUE(PushValueObject(_state, point, MODULE_ABC::Get()->GetClassDescriptor(21)));
    lua_pushnumber(_state, 1);
    lua_pushnumber(_state, 2);
    COM_HANDLE self;
    EXPECT_FALSE(call.GetSelfHandle(self));
    EXPECT_EQ(GetHandleFromStack(_state, 1), nullptr);
    lua_settop(_state, 0);
}

TEST_F(ScriptCallTest, IsValueOfClassTable)
{
    SCRIPT_CALL call(_state);
    ASSERT_TRUE(PushComHandle(call, _handle));
    lua_setglobal(_state, "ud");
    struct CASE
    {
        const char* _value;
        i32 _classId;
        bool _fits;
    };
    const CASE cases[] = {{"1", 13, true},
                          {"1", 14, true},
                          {"1", 12, false},
                          {"1", 15, false},
                          {"true", 11, true},
                          {"'s'", 16, true},
                          {"nil", 59, true},
                          {"ud", 2, true},
                          {"ud", 1, true},
                          {"{_Instance = ud}", 2, true},
                          {"{_Instance = ud}", 29, false},
                          {"{}", 2, false}};
    for (const CASE& item : cases)
    {
        STRING text("return ");
        text.AppendCString(item._value);
        ASSERT_EQ(call.RunBuffer(text.GetData(), text.GetLength()), 0);
        EXPECT_EQ(IsValueOfClass(_state, -1, MODULE_ABC::Get()->GetClassDescriptor(item._classId)),
                  item._fits)
            << item._value << " " << item._classId;
        lua_settop(_state, 0);
    }
}

TEST_F(ScriptCallTest, FxVariablesAndFunctions)
{
    SCRIPT_CALL call(_state);
    EXPECT_TRUE(call.EnsureFxTable());
    Run("KMR.FX.E = {} KMR.FX.A = {B = function(x) fxArg = x end}");
    EXPECT_TRUE(call.SetFxVariable("E", "V", 0.5f));
    float out = 0;
    EXPECT_TRUE(call.GetFxVariable("E", "V", out));
    EXPECT_EQ(out, 0.5f);
    out = 9;
    EXPECT_FALSE(call.SetFxVariable("Missing", "V", 0.5f));
    EXPECT_FALSE(call.GetFxVariable("Missing", "V", out));
    EXPECT_FALSE(call.GetFxVariable("E", "Nothing", out));
    EXPECT_EQ(out, 9.0f);
    ASSERT_TRUE(call.PushFxFunction("A", "B"));
    lua_pushnumber(_state, 7);
    EXPECT_TRUE(call.CallFxFunction(1));
    EXPECT_EQ(call.EvaluateFloat("fxArg"), 7.0f);
    EXPECT_EQ(lua_gettop(_state), 0);
}

TEST_F(ScriptCallTest, RemoveNamedInstance)
{
    Run("KMR.room = {door = {}}");
    SCRIPT_CALL call(_state);
    EXPECT_TRUE(call.RemoveNamedInstance("room.door"));
    EXPECT_TRUE(call.EvaluateBool("KMR.room.door == nil"));
    EXPECT_FALSE(call.RemoveNamedInstance("nowhere.door"));
    EXPECT_EQ(lua_gettop(_state), 0);
}
} // namespace
} // namespace KMT
