// Tests of value boxes and script interfaces: pools, text forms, interface watching, binding,
// dispatch, and the moves between the Lua stack and value arrays.
#include "script/value_array.h"

#include "script/script_call.h"
#include "script/script_interface.h"
#include "script/script_services.h"
#include "script/vm_service.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_database.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"
#include "object_model/com_service.h"
#include "object_model/kernel_class_bank.h"
#include "testing/vm_scope.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <cstring>
#include <string>

namespace KMT
{
namespace
{
class ECHO_INTERFACE : public SCRIPT_INTERFACE
{
public:
    ECHO_INTERFACE()
    {
        _description._functions.PushBack({static_cast<i32>(HashName("Echo")), Echo});
        _description._functions.PushBack({static_cast<i32>(HashName("Fail")), Fail});
    }
    const SCRIPT_INTERFACE_DESCRIPTION* GetDescription() const override { return &_description; }

private:
    static bool Echo(SCRIPT_INTERFACE*, VALUE_ARRAY& arguments, VALUE_ARRAY& results)
    {
        results.Assign(arguments);
        results.PushString("echoed");
        return true;
    }
    static bool Fail(SCRIPT_INTERFACE*, VALUE_ARRAY&, VALUE_ARRAY&) { return false; }
    SCRIPT_INTERFACE_DESCRIPTION _description;
};

class ValueArrayTest : public ::testing::Test
{
protected:
    i32 Run(const char* text, std::string* error = nullptr)
    {
        STRING message;
        const i32 status = SCRIPT_CALL(_state).RunBuffer(text, static_cast<i32>(std::strlen(text)), &message);
        if (error != nullptr)
            *error = message.GetData();
        return status;
    }
    std::string Text(const VALUE_ARRAY& array)
    {
        STRING out;
        array.ToText(out);
        return out.GetData();
    }

    TESTING::VM_SCOPE _vm{TESTING::VM_SCOPE::SERVICES::INTERFACES};
    VM_SERVICE* _service = _vm.GetService();
    lua_State* _state = _vm.GetState();
};

TEST_F(ValueArrayTest, ClearedBoxesGoBackToTheirPoolsAndAreTakenAgain)
{
    const float vector[4] = {1, 2, 3, 4};
    VALUE_ARRAY array;
    array.PushNil();
    array.PushBool(true);
    array.PushVector(vector);
    const VALUE_BOX* boxes[3] = {&array[0], &array[1], &array[2]};
    const u32 before[3] = {GetValueBoxPoolCount(BOX_NIL), GetValueBoxPoolCount(BOX_BOOL),
                           GetValueBoxPoolCount(BOX_VECTOR)};
    array.Clear();
    EXPECT_EQ(array.GetCount(), 0u);
    EXPECT_EQ(GetValueBoxPoolCount(BOX_NIL), before[0] + 1);
    EXPECT_EQ(GetValueBoxPoolCount(BOX_BOOL), before[1] + 1);
    EXPECT_EQ(GetValueBoxPoolCount(BOX_VECTOR), before[2] + 1);
    array.PushNil();
    array.PushBool(false);
    array.PushVector(vector);
    EXPECT_EQ(&array[0], boxes[0]);
    EXPECT_EQ(&array[1], boxes[1]);
    EXPECT_EQ(&array[2], boxes[2]);
    EXPECT_FALSE(array[1]._bool);
}

TEST_F(ValueArrayTest, RawBytesKeepTheirBitsInPointAndVectorBoxes)
{
    const u32 words[4] = {0xFFFFFFFFu, 0x7FC00001u, 1u, 0x80000000u};
    VALUE_ARRAY array;
    ASSERT_TRUE(array.Push8Bytes(words));
    ASSERT_TRUE(array.Push16Bytes(words));
    const struct
    {
        u32 kind;
        u32 words;
    } cases[] = {{BOX_POINT_2D, 2}, {BOX_VECTOR, 4}};
    for (u32 i = 0; i < 2; ++i)
    {
        EXPECT_EQ(array[i]._kind, cases[i].kind);
        u32 stored[4] = {};
        std::memcpy(stored, array[i]._values, sizeof(stored));
        for (u32 w = 0; w < 4; ++w)
            EXPECT_EQ(stored[w], w < cases[i].words ? words[w] : 0u) << i << " " << w;
    }
    for (u32 i = 2; i < VALUE_ARRAY::CAPACITY; ++i)
        array.PushNil();
    EXPECT_FALSE(array.Push8Bytes(words));
    EXPECT_FALSE(array.Push16Bytes(words));
}

TEST_F(ValueArrayTest, TextOfEveryKind)
{
    const float values[4] = {1, 2, 3, 4};
    VALUE_ARRAY array;
    array.PushNil();
    array.PushBool(true);
    array.PushVector(values);
    EXPECT_EQ(Text(array), "[NULL], true, VECTOR4[1, 2, 3, 4]");

    struct CASE
    {
        void (*push)(VALUE_ARRAY&);
        const char* text;
    };
    const CASE cases[] = {
        {[](VALUE_ARRAY& a) { a.PushBool(false); }, "false"},
        {[](VALUE_ARRAY& a) { a.PushFloat(1.5f); }, "1.5"},
        {[](VALUE_ARRAY& a) { a.PushString("hi"); }, "\"hi\""},
        {[](VALUE_ARRAY& a) { a.PushGlobalPath("KMR.x"); }, "\"KMR.x\""},
        {[](VALUE_ARRAY& a)
         {
             const float v[3] = {1, 2, 3};
             a.PushAngle3d(v);
         },
         "ANGLE[1, 2, 3]"},
        {[](VALUE_ARRAY& a)
         {
             const float v[2] = {1, 2};
             a.PushPoint2d(v);
         },
         "VECTOR2[1, 2]"},
        {[](VALUE_ARRAY& a)
         {
             const float v[4] = {0, 0, 0, 1};
             a.PushQuaternion(v);
         },
         "QUATERNION[0, 0, 0, 1]"},
        {[](VALUE_ARRAY& a) { a.PushColor(0x04030201u); }, "COLOR[4, 1, 2, 3]"},
        {[](VALUE_ARRAY& a)
         {
             const float v[4] = {1, 2, 3, 4};
             a.PushColorFloat(v);
         },
         "COLOR_FLOAT[4, 1, 2, 3]"},
        {[](VALUE_ARRAY& a) { a.PushHandle(COM_HANDLE()); }, "COM_INSTANCE[INVALID_HANDLE]"},
        {[](VALUE_ARRAY& a) { a.PushInterface(nullptr); }, "[NULL]"},
    };
    for (const CASE& c : cases)
    {
        VALUE_ARRAY one;
        c.push(one);
        EXPECT_EQ(Text(one), c.text);
    }
}

TEST_F(ValueArrayTest, HandleBoxTextAndReferenceRelease)
{
    COM_HANDLE handle;
    handle.CreateNamed(2, "boxed");
    ASSERT_FALSE(handle.IsEmpty());
    const u16 references = handle->GetReferenceCount();
    {
        VALUE_ARRAY array;
        array.PushHandle(handle);
        EXPECT_EQ(handle->GetReferenceCount(), references + 1);
        std::string expected = "COM_INSTANCE[boxed(2::" + std::to_string(handle->GetInstanceId()) + ")]";
        EXPECT_EQ(Text(array), expected);
    }
    EXPECT_EQ(handle->GetReferenceCount(), references);
}

TEST_F(ValueArrayTest, ThirtyThirdValueIsRefused)
{
    VALUE_ARRAY array;
    for (u32 i = 0; i < VALUE_ARRAY::CAPACITY; ++i)
        EXPECT_TRUE(array.PushFloat(static_cast<float>(i)));
    EXPECT_FALSE(array.PushFloat(99.0f));
    EXPECT_EQ(array.GetCount(), VALUE_ARRAY::CAPACITY);
}

TEST_F(ValueArrayTest, DestroyedOrUnboundInterfaceNullsEveryBoxHoldingIt)
{
    VALUE_ARRAY array;
    {
        ECHO_INTERFACE echo;
        array.PushInterface(&echo);
        array.PushFloat(1.0f);
        array.PushInterface(&echo);
        VALUE_ARRAY copy;
        copy.Assign(array);
        EXPECT_EQ(copy[2]._interface, &echo);
        copy.Clear(); // one array stops watching, the other keeps its pointers
        EXPECT_EQ(array[0]._interface, &echo);
    }
    EXPECT_EQ(array[0]._interface, nullptr);
    EXPECT_EQ(array[2]._interface, nullptr);

    ECHO_INTERFACE bound;
    ASSERT_TRUE(bound.Bind("Table", "Entry"));
    VALUE_ARRAY watching;
    watching.PushInterface(&bound);
    bound.Unbind();
    EXPECT_EQ(watching[0]._interface, nullptr);
}

TEST_F(ValueArrayTest, BindingNamesTheInterfaceInScriptsAndTheManager)
{
    const std::string table(47, 't');
    const std::string entry(47, 'e');
    ECHO_INTERFACE echo;
    EXPECT_FALSE(echo.Bind(std::string(48, 'x').c_str(), "e"));
    EXPECT_FALSE(echo.IsBound());
    echo.Unbind(); // unbound: nothing happens
    ASSERT_TRUE(echo.Bind(table.c_str(), entry.c_str()));
    SCRIPT_INTERFACE_ID id;
    id._high = SCRIPT_INTERFACE::HashName(table.c_str());
    id._low = SCRIPT_INTERFACE::HashName(entry.c_str());
    EXPECT_EQ(SCRIPT_INTERFACE_MANAGER::Get()->Find(id), &echo);
    const std::string probe = "assert(true) bound = KMScript['" + table + "']['" + entry + "'] ~= nil";
    ASSERT_EQ(Run(probe.c_str()), 0);
    lua_getglobal(_state, "bound");
    EXPECT_TRUE(lua_toboolean(_state, -1));
    lua_pop(_state, 1);
    echo.Unbind();
    EXPECT_EQ(SCRIPT_INTERFACE_MANAGER::Get()->Find(id), nullptr);
    ASSERT_EQ(Run(("gone = KMScript['" + table + "'] == nil").c_str()), 0);
    lua_getglobal(_state, "gone");
    EXPECT_TRUE(lua_toboolean(_state, -1));
    lua_pop(_state, 1);
}

TEST_F(ValueArrayTest, DispatchAnswersByHandler)
{
    ECHO_INTERFACE echo;
    SCRIPT_INTERFACE plain;
    VALUE_ARRAY arguments;
    VALUE_ARRAY results;
    arguments.PushFloat(3.0f);
    EXPECT_EQ(echo.Dispatch(static_cast<i32>(SCRIPT_INTERFACE::HashName("Echo")), arguments, results), 0);
    EXPECT_EQ(Text(results), "3, \"echoed\"");
    EXPECT_EQ(echo.Dispatch(static_cast<i32>(SCRIPT_INTERFACE::HashName("Fail")), arguments, results), 5);
    EXPECT_EQ(echo.Dispatch(12345, arguments, results), 4);
    EXPECT_EQ(plain.Dispatch(12345, arguments, results), 4);
}

TEST_F(ValueArrayTest, StackValuesRoundTripThroughArrays)
{
    COM_HANDLE handle;
    handle.CreateNamed(2, "stacked");
    const std::string setup = "KMR.stacked = {_Instance = NewOS('stacked', 2, " +
                              std::to_string(handle->GetInstanceId()) + ")} v = NewVector(1, 2, 3)";
    ASSERT_EQ(Run(setup.c_str()), 0);
    const int top = lua_gettop(_state);
    lua_pushnil(_state);
    lua_pushboolean(_state, 1);
    lua_pushnumber(_state, 2.5);
    lua_pushstring(_state, "text");
    lua_getglobal(_state, "v");
    lua_getfield(_state, LUA_GLOBALSINDEX, "KMR");
    lua_getfield(_state, -1, "stacked");
    lua_remove(_state, -2);
    VALUE_ARRAY array;
    EXPECT_TRUE(VM_SERVICE::StackToValueArray(_state, array, top + 1, 6));
    lua_settop(_state, top);
    ASSERT_EQ(array.GetCount(), 6u);
    EXPECT_EQ(array[4]._kind, BOX_VECTOR);
    EXPECT_EQ(array[5]._kind, BOX_HANDLE);
    EXPECT_EQ(array[5]._handle.Get(), handle.Get());
    EXPECT_EQ(Text(array).substr(0, 45), "[NULL], true, 2.5, \"text\", VECTOR4[1, 2, 3, 0");

    EXPECT_EQ(VM_SERVICE::PushValueArray(_state, array, -1), 6);
    VALUE_ARRAY again;
    EXPECT_TRUE(VM_SERVICE::StackToValueArray(_state, again, top + 1, 6));
    lua_settop(_state, top);
    EXPECT_EQ(Text(again), Text(array));

    lua_newtable(_state);
    VALUE_ARRAY failed;
    EXPECT_FALSE(VM_SERVICE::StackToValueArray(_state, failed, lua_gettop(_state), 1));
    EXPECT_EQ(failed.GetCount(), 0u);
    lua_getglobal(_state, "NewVector");
    EXPECT_FALSE(VM_SERVICE::StackToValueArray(_state, failed, lua_gettop(_state), 1));
    EXPECT_EQ(Text(failed), "\">> Function <<\"");
    // A pointer that is no live interface is never taken for one.
    int local = 0;
    lua_pushlightuserdata(_state, &local);
    VALUE_ARRAY pointer;
    EXPECT_TRUE(VM_SERVICE::StackToValueArray(_state, pointer, lua_gettop(_state), 1));
    EXPECT_EQ(pointer[0]._interface, nullptr);
    lua_settop(_state, top);
}

TEST_F(ValueArrayTest, CallScriptFunctionByPath)
{
    ASSERT_EQ(
        Run("Sum = {} function Sum.Add(a, b) return a + b, 'done' end function Sum.Bad() error('boom') end"),
        0);
    const int top = lua_gettop(_state);
    VALUE_ARRAY arguments;
    arguments.PushFloat(2.0f);
    arguments.PushFloat(3.0f);
    VALUE_ARRAY results;
    _service->CallScriptFunction(results, STRING("Sum.Add"), arguments, -1, 2);
    EXPECT_EQ(Text(results), "5, \"done\"");
    _service->CallScriptFunction(results, STRING("Sum"), arguments, -1, 1);
    EXPECT_EQ(results.GetCount(), 0u);
    _service->CallScriptFunction(results, STRING("Sum.Missing"), arguments, -1, 1);
    EXPECT_EQ(results.GetCount(), 0u);
    _service->CallScriptFunction(results, STRING("Sum.Bad"), arguments, -1, 1);
    EXPECT_EQ(results.GetCount(), 0u);
    EXPECT_EQ(lua_gettop(_state), top);
}
} // namespace
} // namespace KMT
