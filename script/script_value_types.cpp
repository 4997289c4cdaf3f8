// The six script value types: natives, text forms and the script methods of the value template.
#include "script/script_value_types.h"

#include "script/script_call.h"
#include "script/vm_service.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"

#include "core/maths/vector_primitives.h"

#include <lua5.1/lua.hpp>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <immintrin.h>

namespace KMT
{
namespace
{
i32 SizeOfClass(i32 classId)
{
    switch (classId)
    {
    case CLASS_ANGLE_3D:
        return 12;
    case CLASS_COLOR:
        return 4;
    case CLASS_POINT_2D:
        return 8;
    default:
        return 16;
    }
}

float Lane0(__m128 value)
{
    return _mm_cvtss_f32(value);
}

// ---------------------------------------------------------------------------------------------
// The value template: self is the payload of a value userdata just below the n parameters.

struct VALUE_FRAME
{
    lua_State* _state;
    i32 _first; // absolute index of parameter 0
    void* _self;
};

template <i32 CLASS> VALUE_FRAME ReadFrame(lua_State* state, i32 parameterCount)
{
    const i32 selfIndex = lua_gettop(state) - parameterCount;
    VALUE_FRAME frame{state, selfIndex + 1, nullptr};
    if (selfIndex >= 1 && FindClass(CLASS) != nullptr)
        frame._self = GetValuePayload(state, selfIndex, CLASS, SizeOfClass(CLASS));
    return frame;
}

float NumberArgument(const VALUE_FRAME& frame, i32 k)
{
    return static_cast<float>(luaL_checknumber(frame._state, frame._first + k));
}

i32 IntegerArgument(const VALUE_FRAME& frame, i32 k)
{
    return static_cast<i32>(luaL_checkinteger(frame._state, frame._first + k));
}

float* VectorArgument(const VALUE_FRAME& frame, i32 k)
{
    return static_cast<float*>(GetValuePayload(frame._state, frame._first + k, CLASS_VECTOR, 16));
}

int PushNumber(lua_State* state, float value)
{
    if (!ScriptCheckStack(state, 1))
        return 0;
    lua_pushnumber(state, value);
    return 1;
}

int PushVector(lua_State* state, const float value[4])
{
    return PushValueObject(state, value, FindClass(CLASS_VECTOR)) ? 1 : 0;
}

const float ZERO_VECTOR[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// ---------------------------------------------------------------------------------------------
// VECTOR script methods.

int VectorLengthScript(lua_State* state)
{
    const VALUE_FRAME frame = ReadFrame<CLASS_VECTOR>(state, 0);
    float vector[4];
    if (frame._self == nullptr)
        return PushNumber(state, 0.0f);
    std::memcpy(vector, frame._self, 16);
    return PushNumber(state, SCRIPT_VALUE_NATIVES::VectorLength(vector));
}

template <bool FOUR> int VectorSetScript(lua_State* state)
{
    const VALUE_FRAME frame = ReadFrame<CLASS_VECTOR>(state, FOUR ? 4 : 3);
    if (frame._self == nullptr)
        return 0;
    float value[4] = {NumberArgument(frame, 0), NumberArgument(frame, 1), NumberArgument(frame, 2),
                      FOUR ? NumberArgument(frame, 3) : 0.0f};
    std::memcpy(frame._self, value, 16);
    return 0;
}

template <i32 LANE> int VectorGetLaneScript(lua_State* state)
{
    const VALUE_FRAME frame = ReadFrame<CLASS_VECTOR>(state, 0);
    if (frame._self == nullptr)
        return PushNumber(state, 0.0f);
    float lane;
    std::memcpy(&lane, static_cast<char*>(frame._self) + 4 * LANE, 4);
    return PushNumber(state, lane);
}

template <i32 LANE> int VectorSetLaneScript(lua_State* state)
{
    const VALUE_FRAME frame = ReadFrame<CLASS_VECTOR>(state, 1);
    if (frame._self == nullptr)
        return 0;
    const float lane = NumberArgument(frame, 0);
    std::memcpy(static_cast<char*>(frame._self) + 4 * LANE, &lane, 4);
    return 0;
}

enum VECTOR_OPERATION
{
    OPERATION_TRANSLATE,
    OPERATION_SCALE,
};

template <VECTOR_OPERATION OPERATION> int VectorCombineScript(lua_State* state)
{
    const VALUE_FRAME frame = ReadFrame<CLASS_VECTOR>(state, 1);
    const float* other = VectorArgument(frame, 0);
    if (frame._self == nullptr || other == nullptr)
        return 0;
    float* self = static_cast<float*>(frame._self);
    const __m128 a = _mm_loadu_ps(self);
    const __m128 b = _mm_loadu_ps(other);
    _mm_storeu_ps(self, OPERATION == OPERATION_TRANSLATE ? _mm_add_ps(a, b) : _mm_mul_ps(a, b));
    return 0;
}

int VectorScaleByFactorScript(lua_State* state)
{
    const VALUE_FRAME frame = ReadFrame<CLASS_VECTOR>(state, 1);
    if (frame._self == nullptr)
        return 0;
    const float factor = NumberArgument(frame, 0);
    float* self = static_cast<float*>(frame._self);
    _mm_storeu_ps(self, _mm_mul_ps(_mm_loadu_ps(self), _mm_set1_ps(factor)));
    return 0;
}

int VectorRotateScript(lua_State* state)
{
    const VALUE_FRAME frame = ReadFrame<CLASS_VECTOR>(state, 1);
    const float* angles = VectorArgument(frame, 0);
    if (frame._self == nullptr || angles == nullptr)
        return 0;
    float self[4], a[4];
    std::memcpy(self, frame._self, 16);
    std::memcpy(a, angles, 16);
    SCRIPT_VALUE_NATIVES::VectorRotate(self, a);
    std::memcpy(frame._self, self, 16);
    return 0;
}

int VectorNormalizeScript(lua_State* state)
{
    const VALUE_FRAME frame = ReadFrame<CLASS_VECTOR>(state, 0);
    if (frame._self == nullptr)
        return 0;
    float self[4];
    std::memcpy(self, frame._self, 16);
    SCRIPT_VALUE_NATIVES::VectorNormalize(self);
    std::memcpy(frame._self, self, 16);
    return 0;
}

int VectorDotScript(lua_State* state)
{
    const VALUE_FRAME frame = ReadFrame<CLASS_VECTOR>(state, 1);
    const float* other = VectorArgument(frame, 0);
    if (frame._self == nullptr || other == nullptr)
        return PushNumber(state, 0.0f);
    float self[4];
    std::memcpy(self, frame._self, 16);
    return PushNumber(state, self[0] * other[0] + self[1] * other[1] + self[2] * other[2]);
}

int VectorCrossScript(lua_State* state)
{
    const VALUE_FRAME frame = ReadFrame<CLASS_VECTOR>(state, 1);
    const float* other = VectorArgument(frame, 0);
    if (frame._self == nullptr || other == nullptr)
        return PushVector(state, ZERO_VECTOR);
    const __m128 a = _mm_loadu_ps(static_cast<const float*>(frame._self));
    const __m128 b = _mm_loadu_ps(other);
    // (y, z, x, w) and (z, x, y, w) shuffles; the w lane is w*v.w - w*v.w.
    const __m128 aYzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 bYzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 aZxy = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 bZxy = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
    float result[4];
    _mm_storeu_ps(result, _mm_sub_ps(_mm_mul_ps(aYzx, bZxy), _mm_mul_ps(aZxy, bYzx)));
    return PushVector(state, result);
}

int VectorDistanceScript(lua_State* state)
{
    const VALUE_FRAME frame = ReadFrame<CLASS_VECTOR>(state, 1);
    const float* other = VectorArgument(frame, 0);
    if (frame._self == nullptr || other == nullptr)
        return PushNumber(state, 0.0f);
    float difference[4];
    _mm_storeu_ps(difference,
                  _mm_sub_ps(_mm_loadu_ps(static_cast<const float*>(frame._self)), _mm_loadu_ps(other)));
    return PushNumber(state, SCRIPT_VALUE_NATIVES::VectorLength(difference));
}

int VectorSubstractScript(lua_State* state)
{
    const VALUE_FRAME frame = ReadFrame<CLASS_VECTOR>(state, 1);
    const float* other = VectorArgument(frame, 0);
    if (frame._self == nullptr || other == nullptr)
        return PushVector(state, ZERO_VECTOR);
    float difference[4];
    _mm_storeu_ps(difference,
                  _mm_sub_ps(_mm_loadu_ps(static_cast<const float*>(frame._self)), _mm_loadu_ps(other)));
    return PushVector(state, difference);
}

// ---------------------------------------------------------------------------------------------
// The other classes' script methods.

int AngleSetRotXyzScript(lua_State* state)
{
    const VALUE_FRAME frame = ReadFrame<CLASS_ANGLE_3D>(state, 3);
    if (frame._self == nullptr)
        return 0;
    const float value[3] = {NumberArgument(frame, 0), NumberArgument(frame, 1), NumberArgument(frame, 2)};
    std::memcpy(frame._self, value, 12);
    return 0;
}

int ColorSetArgbScript(lua_State* state)
{
    const VALUE_FRAME frame = ReadFrame<CLASS_COLOR>(state, 4);
    if (frame._self == nullptr)
        return 0;
    u8* color = static_cast<u8*>(frame._self);
    const i32 a = IntegerArgument(frame, 0), r = IntegerArgument(frame, 1), g = IntegerArgument(frame, 2),
              b = IntegerArgument(frame, 3);
    color[3] = static_cast<u8>(a);
    color[0] = static_cast<u8>(r);
    color[1] = static_cast<u8>(g);
    color[2] = static_cast<u8>(b);
    return 0;
}

int ColorFloatSetArgbScript(lua_State* state)
{
    const VALUE_FRAME frame = ReadFrame<CLASS_COLOR_FLOAT>(state, 4);
    if (frame._self == nullptr)
        return 0;
    const float a = NumberArgument(frame, 0);
    const float value[4] = {NumberArgument(frame, 1), NumberArgument(frame, 2), NumberArgument(frame, 3), a};
    std::memcpy(frame._self, value, 16);
    return 0;
}

int PointSetXyScript(lua_State* state)
{
    const VALUE_FRAME frame = ReadFrame<CLASS_POINT_2D>(state, 2);
    if (frame._self == nullptr)
        return 0;
    const float value[2] = {NumberArgument(frame, 0), NumberArgument(frame, 1)};
    std::memcpy(frame._self, value, 8);
    return 0;
}

int QuaternionSetWxyzScript(lua_State* state)
{
    const VALUE_FRAME frame = ReadFrame<CLASS_QUATERNION>(state, 4);
    if (frame._self == nullptr)
        return 0;
    const float w = NumberArgument(frame, 0);
    const float value[4] = {NumberArgument(frame, 1), NumberArgument(frame, 2), NumberArgument(frame, 3), w};
    std::memcpy(frame._self, value, 16);
    return 0;
}

// "Copy": the bytes of the value on top into self, both checked for class and size.
template <i32 CLASS> int CopyScript(lua_State* state)
{
    const VALUE_FRAME frame = ReadFrame<CLASS>(state, 1);
    const void* source = GetValuePayload(state, lua_gettop(state), CLASS, SizeOfClass(CLASS));
    if (frame._self != nullptr && source != nullptr)
        std::memmove(frame._self, source, static_cast<size_t>(SizeOfClass(CLASS)));
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Natives.

template <i32 CLASS> i64 ConstructNative(void* value, void*, void*)
{
    SCRIPT_VALUE_NATIVES::Construct(CLASS, value);
    return 0;
}

i64 DestructNative(void*, void*, void*)
{
    return 0;
}

template <i32 CLASS> i64 GetStringNative(void* value, void* out, void*)
{
    if (value != nullptr && out != nullptr)
        SCRIPT_VALUE_NATIVES::GetStringValue(CLASS, value, *static_cast<STRING*>(out));
    return 0;
}

template <i32 CLASS> i64 SetStringNative(void* value, void* done, void* textPointer)
{
    if (done != nullptr)
        *static_cast<bool*>(done) = true;
    const char* text = textPointer ? *static_cast<const char**>(textPointer) : nullptr;
    return value ? SCRIPT_VALUE_NATIVES::SetStringValue(CLASS, value, text) : 0;
}

template <i32 CLASS> i64 CopyNative(void* destination, void*, void* source)
{
    if (destination != nullptr && source != nullptr)
        std::memmove(destination, source, static_cast<size_t>(SizeOfClass(CLASS)));
    return 0;
}

float PackedFloat(const void* arguments, i32 k)
{
    float value = 0.0f;
    if (arguments != nullptr)
        std::memcpy(&value, static_cast<const u8*>(arguments) + 4 * k, 4);
    return value;
}

i64 VectorLengthNative(void* value, void* result, void*)
{
    if (value != nullptr && result != nullptr)
    {
        float vector[4];
        std::memcpy(vector, value, 16);
        *static_cast<float*>(result) = SCRIPT_VALUE_NATIVES::VectorLength(vector);
    }
    return 0;
}

i64 VectorSetXyzNative(void* value, void*, void* arguments)
{
    if (value == nullptr)
        return 0;
    const float xyz[3] = {PackedFloat(arguments, 0), PackedFloat(arguments, 1), PackedFloat(arguments, 2)};
    std::memcpy(value, xyz, 12);
    return 0;
}

i64 VectorSetXyzwNative(void* value, void*, void* arguments)
{
    if (value == nullptr)
        return 0;
    const float xyzw[4] = {PackedFloat(arguments, 0), PackedFloat(arguments, 1), PackedFloat(arguments, 2),
                           PackedFloat(arguments, 3)};
    std::memcpy(value, xyzw, 16);
    return 0;
}

i64 AngleSetRotXyzNative(void* value, void*, void* arguments)
{
    if (value == nullptr)
        return 0;
    const float degree = std::bit_cast<float>(0x3C8EFA34u);
    const float angles[3] = {PackedFloat(arguments, 0) * degree, PackedFloat(arguments, 1) * degree,
                             PackedFloat(arguments, 2) * degree};
    std::memcpy(value, angles, 12);
    return 0;
}

template <u32 STRIDE> i64 ColorSetArgbNative(void* value, void*, void* arguments)
{
    if (value == nullptr || arguments == nullptr)
        return 0;
    const u8* packed = static_cast<const u8*>(arguments);
    u8* color = static_cast<u8*>(value);
    // The low byte of each argument (little-endian packing).
    color[3] = packed[0];
    color[0] = packed[STRIDE];
    color[1] = packed[2 * STRIDE];
    color[2] = packed[3 * STRIDE];
    return 0;
}

i64 ColorFloatSetArgbNative(void* value, void*, void* arguments)
{
    if (value == nullptr)
        return 0;
    const float rgba[4] = {PackedFloat(arguments, 1), PackedFloat(arguments, 2), PackedFloat(arguments, 3),
                           PackedFloat(arguments, 0)};
    std::memcpy(value, rgba, 16);
    return 0;
}

i64 PointSetXyNative(void* value, void*, void* arguments)
{
    if (value == nullptr)
        return 0;
    const float xy[2] = {PackedFloat(arguments, 0), PackedFloat(arguments, 1)};
    std::memcpy(value, xy, 8);
    return 0;
}

i64 QuaternionSetWxyzNative(void* value, void*, void* arguments)
{
    if (value == nullptr)
        return 0;
    const float xyzw[4] = {PackedFloat(arguments, 1), PackedFloat(arguments, 2), PackedFloat(arguments, 3),
                           PackedFloat(arguments, 0)};
    std::memcpy(value, xyzw, 16);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Declarations.

template <i32 CLASS> void DeclareGenericEntries(COM_CLASS_DESCRIPTOR* descriptor)
{
    descriptor->SetMethodNative(METHOD_CONSTRUCTOR, ConstructNative<CLASS>);
    descriptor->SetMethodNative(METHOD_DESTRUCTOR, DestructNative);
    descriptor->SetMethodNative(METHOD_GET_STRING_VALUE, GetStringNative<CLASS>);
    descriptor->SetMethodNative(METHOD_SET_STRING_VALUE, SetStringNative<CLASS>);
    descriptor->SetMethodNative(METHOD_COPY, CopyNative<CLASS>);
    descriptor->SetMethodScriptFunction(METHOD_COPY, CopyScript<CLASS>);
    for (const u32 related : {CLASS_FLOAT, CLASS_COLOR_FLOAT, CLASS_POINT_2D, CLASS_DATA_CONTAINER_HELPER,
                              CLASS_COM_ATTRIBUTE_CONTAINER_ABC})
        descriptor->AddRelatedClassId(related);
}

constexpr i32 F = CLASS_FLOAT;
constexpr i32 C = CLASS_CHAR;
constexpr i32 I = CLASS_INT;
constexpr i32 V = CLASS_VECTOR;
constexpr i32 NONE = CLASS_RESERVED;

void DeclareVector(COM_CLASS_DESCRIPTOR* d)
{
    DeclareGenericEntries<CLASS_VECTOR>(d);
    const COM_METHOD_ROW methods[] = {
        {"Length", 2, VectorLengthScript, VectorLengthNative, {}, F},
        {"SetXYZ", 2, VectorSetScript<false>, VectorSetXyzNative, {F, F, F}, NONE},
        {"SetXYZW", 2, VectorSetScript<true>, VectorSetXyzwNative, {F, F, F, F}, NONE},
        {"GetX", 2, VectorGetLaneScript<0>, nullptr, {}, F},
        {"GetY", 2, VectorGetLaneScript<1>, nullptr, {}, F},
        {"GetZ", 2, VectorGetLaneScript<2>, nullptr, {}, F},
        {"GetW", 2, VectorGetLaneScript<3>, nullptr, {}, F},
        {"SetX", 2, VectorSetLaneScript<0>, nullptr, {F}, NONE},
        {"SetY", 2, VectorSetLaneScript<1>, nullptr, {F}, NONE},
        {"SetZ", 2, VectorSetLaneScript<2>, nullptr, {F}, NONE},
        {"SetW", 2, VectorSetLaneScript<3>, nullptr, {F}, NONE},
        {"Translate", 2, VectorCombineScript<OPERATION_TRANSLATE>, nullptr, {V}, NONE},
        {"Scale", 2, VectorCombineScript<OPERATION_SCALE>, nullptr, {V}, NONE},
        {"ScaleByFactor", 2, VectorScaleByFactorScript, nullptr, {F}, NONE},
        {"Rotate", 2, VectorRotateScript, nullptr, {V}, NONE},
        {"Normalize", 2, VectorNormalizeScript, nullptr, {}, NONE},
        {"Dot", 2, VectorDotScript, nullptr, {V}, F},
        {"Cross", 2, VectorCrossScript, nullptr, {V}, V},
        {"Distance", 2, VectorDistanceScript, nullptr, {V}, F},
        {"Substract", 2, VectorSubstractScript, nullptr, {V}, V},
    };
    AddMethodRows(d, methods);
    d->AddFloatProperty("_rX", "Main", 0, 0, 0, 0);
    d->AddFloatProperty("_rY", "Main", 4, 0, 0, 0);
    d->AddFloatProperty("_rZ", "Main", 8, 0, 0, 0);
}

void DeclareAngle(COM_CLASS_DESCRIPTOR* d)
{
    DeclareGenericEntries<CLASS_ANGLE_3D>(d);
    const COM_METHOD_ROW methods[] = {
        {"SetRotXYZ", 2, AngleSetRotXyzScript, AngleSetRotXyzNative, {F, F, F}, NONE}};
    AddMethodRows(d, methods);
    d->AddFloatProperty("_rRotX", "Main", 0, 0, 1, 0);
    d->AddFloatProperty("_rRotY", "Main", 4, 0, 1, 0);
    d->AddFloatProperty("_rRotZ", "Main", 8, 0, 1, 0);
}

void DeclareColor(COM_CLASS_DESCRIPTOR* d)
{
    DeclareGenericEntries<CLASS_COLOR>(d);
    const COM_METHOD_ROW methods[] = {
        {"SetARGB", 2, ColorSetArgbScript, ColorSetArgbNative<1>, {C, C, C, C}, NONE},
        {"SetARGB", 4, ColorSetArgbScript, ColorSetArgbNative<4>, {I, I, I, I}, NONE}};
    AddMethodRows(d, methods);
    d->AddCharProperty("_cA", "Main", 3, 0, 0);
    d->AddCharProperty("_cR", "Main", 0, 0, 0);
    d->AddCharProperty("_cG", "Main", 1, 0, 0);
    d->AddCharProperty("_cB", "Main", 2, 0, 0);
}

void DeclareColorFloat(COM_CLASS_DESCRIPTOR* d)
{
    DeclareGenericEntries<CLASS_COLOR_FLOAT>(d);
    const COM_METHOD_ROW methods[] = {
        {"SetARGB", 2, ColorFloatSetArgbScript, ColorFloatSetArgbNative, {F, F, F, F}, NONE}};
    AddMethodRows(d, methods);
    d->AddFloatProperty("_rA", "Main", 12, 0, 0, 0);
    d->AddFloatProperty("_rR", "Main", 0, 0, 0, 0);
    d->AddFloatProperty("_rG", "Main", 4, 0, 0, 0);
    d->AddFloatProperty("_rB", "Main", 8, 0, 0, 0);
}

void DeclarePoint(COM_CLASS_DESCRIPTOR* d)
{
    DeclareGenericEntries<CLASS_POINT_2D>(d);
    const COM_METHOD_ROW methods[] = {{"SetXY", 2, PointSetXyScript, PointSetXyNative, {F, F}, NONE}};
    AddMethodRows(d, methods);
    d->AddFloatProperty("_rX", "Main", 0, 0, 0, 0);
    d->AddFloatProperty("_rY", "Main", 4, 0, 0, 0);
}

void DeclareQuaternion(COM_CLASS_DESCRIPTOR* d)
{
    DeclareGenericEntries<CLASS_QUATERNION>(d);
    const COM_METHOD_ROW methods[] = {
        {"SetWXYZ", 2, QuaternionSetWxyzScript, QuaternionSetWxyzNative, {F, F, F, F}, NONE}};
    AddMethodRows(d, methods);
    d->AddFloatProperty("_rW", "Main", 12, 0, 0, 0);
    d->AddFloatProperty("_rX", "Main", 0, 0, 0, 0);
    d->AddFloatProperty("_rY", "Main", 4, 0, 0, 0);
    d->AddFloatProperty("_rZ", "Main", 8, 0, 0, 0);
}
} // namespace

void DeclareScriptValueTypes()
{
    struct DECLARATION
    {
        i32 _classId;
        void (*_declare)(COM_CLASS_DESCRIPTOR*);
    };
    // Registry order: ANGLE_3D, COLOR, COLOR_FLOAT, POINT_2D, QUATERNION, VECTOR.
    const DECLARATION declarations[] = {
        {CLASS_ANGLE_3D, DeclareAngle},         {CLASS_COLOR, DeclareColor},
        {CLASS_COLOR_FLOAT, DeclareColorFloat}, {CLASS_POINT_2D, DeclarePoint},
        {CLASS_QUATERNION, DeclareQuaternion},  {CLASS_VECTOR, DeclareVector}};
    for (const DECLARATION& declaration : declarations)
    {
        COM_CLASS_DESCRIPTOR* descriptor = FindClass(declaration._classId);
        // Declared once: the own methods start right after the generic entries.
        if (descriptor == nullptr ||
            descriptor->GetMethodCount() != COM_CLASS_DESCRIPTOR::GENERIC_METHOD_COUNT)
            continue;
        declaration._declare(descriptor);
    }
}

namespace SCRIPT_VALUE_NATIVES
{
void Construct(i32 classId, void* value)
{
    if (value == nullptr)
        return;
    if (classId == CLASS_COLOR)
    {
        const u32 opaqueBlack = 0xFF000000u;
        std::memcpy(value, &opaqueBlack, 4);
        return;
    }
    // POINT_2D and QUATERNION are cleared too rather than left as their memory was.
    std::memset(value, 0, static_cast<size_t>(SizeOfClass(classId)));
}

void GetStringValue(i32 classId, const void* value, STRING& out)
{
    float f[4] = {};
    std::memcpy(f, value, static_cast<size_t>(classId == CLASS_COLOR ? 0 : SizeOfClass(classId)));
    switch (classId)
    {
    case CLASS_ANGLE_3D:
    case CLASS_VECTOR:
        out.Format("(%.3f, %.3f, %.3f)", f[0], f[1], f[2]);
        return;
    case CLASS_POINT_2D:
        out.Format("(%.3f, %.3f)", f[0], f[1]);
        return;
    case CLASS_QUATERNION:
        out.Format("(%.3f, %.3f, %.3f, %.3f)", f[3], f[0], f[1], f[2]);
        return;
    case CLASS_COLOR_FLOAT:
        out.Format("(%.3g, %.3g, %.3g, %.3g)", f[3], f[0], f[1], f[2]);
        return;
    case CLASS_COLOR:
    {
        const u8* c = static_cast<const u8*>(value);
        out.Format("(%u, %u, %u, %u)", static_cast<u32>(c[3]), static_cast<u32>(c[0]), static_cast<u32>(c[1]),
                   static_cast<u32>(c[2]));
        return;
    }
    default:
        out = "";
        return;
    }
}

i32 SetStringValue(i32 classId, void* value, const char* text)
{
    if (text == nullptr)
        text = "";
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
    i32 read = 0;
    switch (classId)
    {
    case CLASS_ANGLE_3D:
    case CLASS_VECTOR:
    {
        read = std::sscanf(text, "(%f, %f, %f)", &a, &b, &c);
        const float xyz[3] = {a, b, c};
        std::memcpy(value, xyz, 12); // VECTOR keeps its w
        break;
    }
    case CLASS_POINT_2D:
    {
        read = std::sscanf(text, "(%f, %f)", &a, &b);
        const float xy[2] = {a, b};
        std::memcpy(value, xy, 8);
        break;
    }
    case CLASS_QUATERNION:
    {
        read = std::sscanf(text, "(%f, %f, %f, %f)", &d, &a, &b, &c);
        const float xyzw[4] = {a, b, c, d};
        std::memcpy(value, xyzw, 16);
        break;
    }
    case CLASS_COLOR_FLOAT:
    {
        read = std::sscanf(text, "(%g, %g, %g, %g)", &d, &a, &b, &c);
        const float rgba[4] = {a, b, c, d};
        std::memcpy(value, rgba, 16);
        break;
    }
    case CLASS_COLOR:
    {
        unsigned int alpha = 0, red = 0, green = 0, blue = 0;
        read = std::sscanf(text, "(%u, %u, %u, %u)", &alpha, &red, &green, &blue);
        const u8 rgba[4] = {static_cast<u8>(red), static_cast<u8>(green), static_cast<u8>(blue),
                            static_cast<u8>(alpha)};
        std::memcpy(value, rgba, 4);
        break;
    }
    default:
        return 0;
    }
    return read < 0 ? 0 : read;
}

namespace
{
// Reciprocal square root of x*x + y*y + z*z: the estimate and one Newton step.
__m128 ReciprocalLength(const float vector[4])
{
    const float s = vector[0] * vector[0] + vector[1] * vector[1] + vector[2] * vector[2];
    const __m128 sum = _mm_set1_ps(s);
    const __m128 g = _mm_rsqrt_ps(sum);
    const __m128 step = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(sum, _mm_mul_ps(g, g)));
    const __m128 r = _mm_add_ps(g, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), g), step));
    return std::isnan(Lane0(r)) ? g : r;
}
} // namespace

float VectorLength(const float vector[4])
{
    const __m128 r = ReciprocalLength(vector);
    const __m128 h = _mm_rcp_ps(r);
    const __m128 refined = _mm_add_ps(h, _mm_mul_ps(h, _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(r, h))));
    const float length = Lane0(refined);
    return std::isnan(length) ? Lane0(h) : length;
}

void VectorNormalize(float vector[4])
{
    if (vector[0] == 0.0f && vector[1] == 0.0f && vector[2] == 0.0f)
        return;
    _mm_storeu_ps(vector, _mm_mul_ps(_mm_loadu_ps(vector), ReciprocalLength(vector)));
}

void VectorRotate(float vector[4], const float angles[4])
{
    __m128 sine, cosine;
    VectorSinCos(_mm_setr_ps(angles[0], angles[1], angles[2], 0.0f), &sine, &cosine);
    float s[4], c[4];
    _mm_storeu_ps(s, sine);
    _mm_storeu_ps(c, cosine);
    const float sx = s[0], sy = s[1], sz = s[2], cx = c[0], cy = c[1], cz = c[2];
    const float row0[3] = {sx * sy * sz + cy * cz, cx * sz, cy * sx * sz - cz * sy};
    const float row1[3] = {sx * sy * cz - cy * sz, cx * cz, cy * sx * cz + sz * sy};
    const float row2[3] = {cx * sy, -sx, cx * cy};
    const float x = vector[0], y = vector[1], z = vector[2];
    for (i32 i = 0; i < 3; ++i)
        vector[i] = x * row0[i] + y * row1[i] + z * row2[i];
    vector[3] = 0.0f;
}
} // namespace SCRIPT_VALUE_NATIVES
} // namespace KMT
