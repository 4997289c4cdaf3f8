// Tests of the script value types: construction, text forms both ways, natives and the script
// methods with their checks of self and arguments.
#include "script/script_value_types.h"

#include "script/script_call.h"
#include "script/vm_service.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"
#include "object_model/kernel_class_bank.h"
#include "testing/vm_scope.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <cstring>

namespace KMT
{
namespace
{
class ScriptValueTypesTest : public ::testing::Test
{
protected:
    static COM_CLASS_DESCRIPTOR* Class(i32 id) { return MODULE_ABC::Get()->GetClassDescriptor(id); }

    // Makes a global value userdata of the class holding the floats.
    void SetGlobalValue(const char* name, i32 classId, const void* bytes)
    {
        ASSERT_TRUE(PushValueObject(_state, bytes, Class(classId)));
        lua_setglobal(_state, name);
    }
    void GetGlobalFloats(const char* name, float* out, u32 count)
    {
        lua_getglobal(_state, name);
        ASSERT_EQ(lua_type(_state, -1), LUA_TUSERDATA) << name;
        std::memcpy(out, lua_touserdata(_state, -1), 4 * count);
        lua_pop(_state, 1);
    }
    i32 Run(const char* text, STRING* error = nullptr)
    {
        return SCRIPT_CALL(_state).RunBuffer(text, static_cast<i32>(std::strlen(text)), error);
    }

    TESTING::VM_SCOPE _vm;
    VM_SERVICE* _service = _vm.GetService();
    lua_State* _state = _vm.GetState();
};

TEST_F(ScriptValueTypesTest, MethodsAreDeclaredFromIndex44)
{
    struct CASE
    {
        i32 _classId;
        const char* _method;
        i32 _index;
    };
    const CASE cases[] = {{CLASS_VECTOR, "Length", 44},      {CLASS_VECTOR, "Substract", 63},
                          {CLASS_VECTOR, "Rotate", 58},      {CLASS_ANGLE_3D, "SetRotXYZ", 44},
                          {CLASS_POINT_2D, "SetXY", 44},     {CLASS_QUATERNION, "SetWXYZ", 44},
                          {CLASS_COLOR_FLOAT, "SetARGB", 44}};
    for (const CASE& item : cases)
    {
        const COM_CLASS_DESCRIPTOR* d = Class(item._classId);
        ASSERT_NE(d, nullptr);
        ASSERT_GT(d->GetMethodCount(), static_cast<u32>(item._index));
        EXPECT_STREQ(d->GetMethods()[static_cast<u32>(item._index)]._descriptor->GetName(), item._method);
        EXPECT_EQ(d->GetRelatedClassIds().GetCount(), 5u);
    }
    EXPECT_EQ(Class(CLASS_COLOR)->GetMethodCount(), 46u);
    EXPECT_EQ(Class(CLASS_VECTOR)->GetProperties().GetCount(), 3u);
    DeclareScriptValueTypes(); // a second call adds nothing
    EXPECT_EQ(Class(CLASS_VECTOR)->GetMethodCount(), 64u);
}

TEST_F(ScriptValueTypesTest, ConstructorsGiveTheirDefaults)
{
    u8 bytes[16];
    std::memset(bytes, 0xAB, sizeof(bytes));
    Class(CLASS_COLOR)->CallMethod(0, bytes, nullptr, nullptr);
    STRING text;
    Class(CLASS_COLOR)->CallMethod(2, bytes, &text, nullptr);
    EXPECT_STREQ(text.GetData(), "(255, 0, 0, 0)");
    for (i32 id : {CLASS_COLOR_FLOAT, CLASS_POINT_2D, CLASS_QUATERNION, CLASS_VECTOR, CLASS_ANGLE_3D})
    {
        std::memset(bytes, 0xAB, sizeof(bytes));
        Class(id)->CallMethod(0, bytes, nullptr, nullptr);
        const i32 size = Class(id)->GetInstanceSize();
        for (i32 i = 0; i < size; ++i)
            EXPECT_EQ(bytes[i], 0) << id;
    }
}

TEST_F(ScriptValueTypesTest, TextFormsBothWays)
{
    struct CASE
    {
        i32 _classId;
        float _value[4];
        const char* _written;
        const char* _read;
        i32 _fields;
        float _afterRead[4];
    };
    const CASE cases[] = {
        {CLASS_VECTOR, {1, 2.5f, -3, 9}, "(1.000, 2.500, -3.000)", "(1, 2)", 2, {1, 2, 0, 9}},
        {CLASS_ANGLE_3D, {0.5f, 0, 1}, "(0.500, 0.000, 1.000)", "(7, 8, 9)", 3, {7, 8, 9}},
        {CLASS_POINT_2D, {1, -2}, "(1.000, -2.000)", "junk", 0, {0, 0}},
        {CLASS_QUATERNION, {1, 2, 3, 4}, "(4.000, 1.000, 2.000, 3.000)", "(1, 0, 0, 0)", 4, {0, 0, 0, 1}},
        {CLASS_COLOR_FLOAT,
         {0.25f, 0.5f, 1, 0.125f},
         "(0.125, 0.25, 0.5, 1)",
         "(1, 0.5)",
         2,
         {0.5f, 0, 0, 1}},
    };
    for (const CASE& item : cases)
    {
        COM_CLASS_DESCRIPTOR* d = Class(item._classId);
        float value[4];
        std::memcpy(value, item._value, sizeof(value));
        STRING text;
        d->CallMethod(2, value, &text, nullptr);
        EXPECT_STREQ(text.GetData(), item._written) << item._classId;
        bool done = false;
        const char* input = item._read;
        EXPECT_EQ(d->CallMethod(3, value, &done, &input), item._fields) << item._classId;
        EXPECT_TRUE(done);
        for (i32 i = 0; i < d->GetInstanceSize() / 4; ++i)
            EXPECT_FLOAT_EQ(value[i], item._afterRead[i]) << item._classId << " lane " << i;
    }
    u8 color[4] = {1, 2, 3, 4};
    const char* input = "(511, 16, 32, 48)";
    bool done = false;
    Class(CLASS_COLOR)->CallMethod(3, color, &done, &input);
    EXPECT_EQ(color[3], 255); // low byte of 511
    EXPECT_EQ(color[0], 16);
    EXPECT_EQ(color[1], 32);
    EXPECT_EQ(color[2], 48);
    const char* nothing = nullptr;
    float point[2] = {5, 5};
    EXPECT_EQ(Class(CLASS_POINT_2D)->CallMethod(3, point, &done, &nothing), 0);
    EXPECT_EQ(point[0], 0.0f);
}

TEST_F(ScriptValueTypesTest, VectorNatives)
{
    float v[4] = {3, 4, 0, 100};
    EXPECT_NEAR(SCRIPT_VALUE_NATIVES::VectorLength(v), 5.0f, 1e-3f);
    float zero[4] = {};
    EXPECT_EQ(SCRIPT_VALUE_NATIVES::VectorLength(zero), 0.0f);
    float n[4] = {3, 0, 4, 2};
    SCRIPT_VALUE_NATIVES::VectorNormalize(n);
    EXPECT_NEAR(n[0], 0.6f, 1e-3f);
    EXPECT_NEAR(n[2], 0.8f, 1e-3f);
    EXPECT_NEAR(n[3], 0.4f, 1e-3f);
    float w[4] = {0, 0, 0, 5};
    SCRIPT_VALUE_NATIVES::VectorNormalize(w);
    EXPECT_EQ(w[3], 5.0f);
    float r[4] = {1, 2, 3, 7};
    const float none[4] = {};
    SCRIPT_VALUE_NATIVES::VectorRotate(r, none);
    EXPECT_FLOAT_EQ(r[0], 1);
    EXPECT_FLOAT_EQ(r[1], 2);
    EXPECT_FLOAT_EQ(r[2], 3);
    EXPECT_EQ(r[3], 0.0f);

    float value[4] = {1, 2, 3, 4};
    const float xyz[3] = {5, 6, 7};
    Class(CLASS_VECTOR)->CallMethod(45, value, nullptr, const_cast<float*>(xyz));
    EXPECT_EQ(value[3], 4.0f); // the native keeps w
    EXPECT_EQ(value[0], 5.0f);
    float length = 0;
    Class(CLASS_VECTOR)->CallMethod(44, v, &length, nullptr);
    EXPECT_NEAR(length, 5.0f, 1e-3f);

    float angle[3];
    const float degrees[3] = {180, 0, 90};
    Class(CLASS_ANGLE_3D)->CallMethod(44, angle, nullptr, const_cast<float*>(degrees));
    EXPECT_EQ(angle[0], 3.1415923f);
    EXPECT_EQ(angle[2], 1.5707961f);

    float quaternion[4];
    const float wxyz[4] = {1, 0, 0, 0};
    Class(CLASS_QUATERNION)->CallMethod(44, quaternion, nullptr, const_cast<float*>(wxyz));
    EXPECT_EQ(quaternion[3], 1.0f);
    EXPECT_EQ(quaternion[0], 0.0f);

    u8 color[4] = {};
    const i32 argb[4] = {0x180, 1, 2, 3};
    Class(CLASS_COLOR)->CallMethod(45, color, nullptr, const_cast<i32*>(argb));
    EXPECT_EQ(color[3], 0x80);
    EXPECT_EQ(color[2], 3);
}

TEST_F(ScriptValueTypesTest, ScriptMethodsOnValueUserdata)
{
    const float a[4] = {1, 2, 3, 4};
    const float x[4] = {1, 0, 0, 9};
    const float y[4] = {0, 1, 0, 9};
    SetGlobalValue("a", CLASS_VECTOR, a);
    SetGlobalValue("x", CLASS_VECTOR, x);
    SetGlobalValue("y", CLASS_VECTOR, y);
    SetGlobalValue("q", CLASS_QUATERNION, nullptr);
    SetGlobalValue("c", CLASS_COLOR, nullptr);
    SetGlobalValue("r", CLASS_ANGLE_3D, nullptr);
    STRING error;
    ASSERT_EQ(
        Run("a:SetXYZ(5, 6, 7) cr = x:Cross(y) d = x:Dot(y) len = y:Length() "
            "sub = a:Substract(x) q:SetWXYZ(1, 0, 0, 0) c:SetARGB(300, 1, 2, 3) r:SetRotXYZ(180, 0, 90) "
            "a2 = a:GetY() x:Translate(y)",
            &error),
        0)
        << error.GetData();
    float v[4];
    GetGlobalFloats("a", v, 4);
    EXPECT_EQ(v[0], 5.0f);
    EXPECT_EQ(v[3], 0.0f); // the script form sets w to 0
    GetGlobalFloats("cr", v, 4);
    EXPECT_EQ(v[2], 1.0f);
    EXPECT_EQ(v[3], 0.0f);
    GetGlobalFloats("sub", v, 4);
    EXPECT_EQ(v[0], 4.0f);
    EXPECT_EQ(v[3], -9.0f);
    GetGlobalFloats("q", v, 4);
    EXPECT_EQ(v[3], 1.0f);
    GetGlobalFloats("r", v, 3);
    EXPECT_EQ(v[0], 180.0f);
    EXPECT_EQ(v[2], 90.0f);
    GetGlobalFloats("x", v, 4);
    EXPECT_EQ(v[1], 1.0f);
    EXPECT_EQ(v[3], 18.0f);
    lua_getglobal(_state, "c");
    const u8* color = static_cast<const u8*>(lua_touserdata(_state, -1));
    EXPECT_EQ(color[3], 44); // 300 & 255
    EXPECT_EQ(color[0], 1);
    lua_pop(_state, 1);
    SCRIPT_CALL call(_state);
    EXPECT_EQ(call.EvaluateFloat("d"), 0.0f);
    EXPECT_NEAR(call.EvaluateFloat("len"), 1.0f, 1e-3f);
    EXPECT_EQ(call.EvaluateFloat("a2"), 6.0f);
}

TEST_F(ScriptValueTypesTest, WrongSelfOrArgumentChangesNothing)
{
    const float a[4] = {1, 2, 3, 4};
    SetGlobalValue("a", CLASS_VECTOR, a);
    SetGlobalValue("q", CLASS_QUATERNION, a);
    SetGlobalValue("p", CLASS_POINT_2D, a);
    PushEngineFunction(_state, Class(CLASS_VECTOR)->GetMethodScriptFunction(5));
    lua_setglobal(_state, "CopyVector");
    STRING error;
    // A dot instead of a colon, a value of another class, a smaller value of the same size class.
    ASSERT_EQ(Run("l1 = a.Length() a.SetXYZ(9, 9, 9) a:Translate(q) d = a:Dot(p) cr = a:Cross(q) "
                  "CopyVector(a, q) l2 = KMT.VECTOR._MT.Length(q)",
                  &error),
              0)
        << error.GetData();
    float v[4];
    GetGlobalFloats("a", v, 4);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], 2.0f);
    EXPECT_EQ(v[3], 4.0f);
    GetGlobalFloats("cr", v, 4);
    EXPECT_EQ(v[0], 0.0f);
    SCRIPT_CALL call(_state);
    EXPECT_EQ(call.EvaluateFloat("l1"), 0.0f);
    EXPECT_EQ(call.EvaluateFloat("l2"), 0.0f);
    EXPECT_EQ(call.EvaluateFloat("d"), 0.0f);
    const float b[4] = {7, 7, 7, 7};
    SetGlobalValue("b", CLASS_VECTOR, b);
    ASSERT_EQ(Run("CopyVector(a, b)"), 0);
    GetGlobalFloats("a", v, 4);
    EXPECT_EQ(v[3], 7.0f);
}

TEST_F(ScriptValueTypesTest, BadNumberArgumentRaisesTheFixedWords)
{
    SetGlobalValue("a", CLASS_VECTOR, nullptr);
    STRING error;
    EXPECT_EQ(Run("a:SetXYZ(1, nil, 3)", &error), LUA_ERRRUN);
    EXPECT_NE(std::strstr(error.GetData(), "bad argument #2 to 'SetXYZ' (number expected, got nil)"), nullptr)
        << error.GetData();
}
} // namespace
} // namespace KMT
