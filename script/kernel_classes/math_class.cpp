// MATH's computations and its script methods. Each method reads its parameters from the last values
// of the call, so that KMT.MATH.Sin(x) and KMT.MATH:Sin(x) read the same.
#include "script/kernel_classes/math_class.h"

#include "script/script_call.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"

#include "core/maths/lcg_random.h"
#include "core/maths/scalar_maths.h"
#include "core/maths/vector_primitives.h"

#include <lua5.1/lua.hpp>

#include <climits>
#include <cmath>
#include <smmintrin.h>

namespace KMT
{
float MATH::ArcSin(float x)
{
    return Asin(x);
}

float MATH::ArcCos(float x)
{
    return Acos(x);
}

float MATH::ArcTan(float x)
{
    return Atan(x);
}

i32 MATH::RandInt(u32* state, i32 a, i32 b)
{
    const i32 lo = a < b ? a : b;
    const i32 hi = a < b ? b : a;
    // The + 1 of an inclusive span is left out at INT_MAX; every step wraps.
    const u32 span = static_cast<u32>(hi) - static_cast<u32>(lo) + (hi == INT_MAX ? 0u : 1u);
    const i32 offset = LCG_RANDOM::NextInt(state, static_cast<i32>(span));
    return static_cast<i32>(static_cast<u32>(lo) + static_cast<u32>(offset));
}

float MATH::RandFloat(u32* state, float a, float b)
{
    const float u = LCG_RANDOM::NextUnitFloat(state);
    return a <= b ? a + u * (b - a) : b + u * (a - b);
}

i32 MATH::AbsInt(i32 x)
{
    return x < 0 ? static_cast<i32>(0u - static_cast<u32>(x)) : x;
}

i32 MATH::ModuloInt(i32 a, i32 b)
{
    if (b == 0 || (a == INT_MIN && b == -1))
        return 0;
    return a % b;
}

float MATH::ModuloFloat(float x, float y)
{
    return y == 0.0f ? 0.0f : Fmod(x, y);
}

float MATH::Round(float x)
{
    const __m128 v = _mm_set_ss(x);
    return _mm_cvtss_f32(_mm_round_ss(v, v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
}

float MATH::Sqrt(float x)
{
    return x > 0.0f ? KMT::Sqrt(x) : 0.0f;
}

bool MATH::DivideInt(i32 a, i32 b, i32* quotient)
{
    if (b == 0 || (a == INT_MIN && b == -1))
        return false;
    *quotient = a / b;
    return true;
}

namespace
{
constexpr i16 MATH_METHOD_LEVEL = 4;

// The prologue of every method (the script call's, which also records the main script thread): no
// result when the class is not available.
bool IsMathAvailable(lua_State* state)
{
    const SCRIPT_CALL call(state);
    return FindClass(MATH::CLASS_ID) != nullptr;
}

// Parameter k (from 0) of COUNT: the last COUNT values of the call. A missing one is read past the
// top, so that the checked read reports "no value".
template <i32 COUNT> i32 MathParameterIndex(lua_State* state, i32 k)
{
    const i32 top = lua_gettop(state);
    const i32 index = top - COUNT + 1 + k;
    return index < 1 ? top + 1 : index;
}

template <i32 COUNT> float ReadMathFloat(lua_State* state, i32 k)
{
    return static_cast<float>(luaL_checknumber(state, MathParameterIndex<COUNT>(state, k)));
}

template <i32 COUNT> i32 ReadMathInt(lua_State* state, i32 k)
{
    return TruncateToInt(luaL_checknumber(state, MathParameterIndex<COUNT>(state, k)));
}

int PushMathFloat(lua_State* state, float value)
{
    lua_pushnumber(state, value);
    return 1;
}

int PushMathInt(lua_State* state, i32 value)
{
    lua_pushnumber(state, value);
    return 1;
}

template <float (*F)()> int MathFloat0(lua_State* state)
{
    return IsMathAvailable(state) ? PushMathFloat(state, F()) : 0;
}

template <float (*F)(float)> int MathFloat1(lua_State* state)
{
    return IsMathAvailable(state) ? PushMathFloat(state, F(ReadMathFloat<1>(state, 0))) : 0;
}

template <float (*F)(float, float)> int MathFloat2(lua_State* state)
{
    if (!IsMathAvailable(state))
        return 0;
    const float a = ReadMathFloat<2>(state, 0);
    return PushMathFloat(state, F(a, ReadMathFloat<2>(state, 1)));
}

template <i32 (*F)(i32)> int MathInt1(lua_State* state)
{
    return IsMathAvailable(state) ? PushMathInt(state, F(ReadMathInt<1>(state, 0))) : 0;
}

template <i32 (*F)(i32, i32)> int MathInt2(lua_State* state)
{
    if (!IsMathAvailable(state))
        return 0;
    const i32 a = ReadMathInt<2>(state, 0);
    return PushMathInt(state, F(a, ReadMathInt<2>(state, 1)));
}

float MathSin(float x)
{
    return Sin(x);
}
float MathCos(float x)
{
    return Cos(x);
}
float MathTan(float x)
{
    return Tan(x);
}
float MathAbsFloat(float x)
{
    return std::fabs(x);
}
float MathFloor(float x)
{
    return std::floor(x);
}
float MathCeil(float x)
{
    return std::ceil(x);
}
float MathPi()
{
    return MATH::PI;
}
i32 MathMinInt(i32 a, i32 b)
{
    return a < b ? a : b;
}
i32 MathMaxInt(i32 a, i32 b)
{
    return a > b ? a : b;
}
float MathAddFloat(float a, float b)
{
    return a + b;
}
float MathSubstractFloat(float a, float b)
{
    return a - b;
}
float MathMultiplyFloat(float a, float b)
{
    return a * b;
}
float MathDivideFloat(float a, float b)
{
    return a / b;
}

int MathRandIntMethod(lua_State* state)
{
    if (!IsMathAvailable(state))
        return 0;
    const i32 a = ReadMathInt<2>(state, 0);
    return PushMathInt(state, MATH::RandInt(GetThreadRandomState(), a, ReadMathInt<2>(state, 1)));
}

int MathRandFloatMethod(lua_State* state)
{
    if (!IsMathAvailable(state))
        return 0;
    const float a = ReadMathFloat<2>(state, 0);
    return PushMathFloat(state, MATH::RandFloat(GetThreadRandomState(), a, ReadMathFloat<2>(state, 1)));
}

int MathDivideIntMethod(lua_State* state)
{
    if (!IsMathAvailable(state))
        return 0;
    const i32 a = ReadMathInt<2>(state, 0);
    const i32 b = ReadMathInt<2>(state, 1);
    i32 quotient = 0;
    if (!MATH::DivideInt(a, b, &quotient))
        return luaL_error(state,
                          b == 0 ? "MATH.DivideInt: division by zero"
                                 : "MATH.DivideInt: the quotient of %d by -1 is not an int",
                          a);
    return PushMathInt(state, quotient);
}

constexpr i32 MATH_FLOAT = CLASS_FLOAT;
constexpr i32 MATH_INT = CLASS_INT;
constexpr i16 MATH_LEVEL = MATH_METHOD_LEVEL;

const COM_METHOD_ROW MATH_METHODS[] = {
    {"Sin", MATH_LEVEL, MathFloat1<MathSin>, nullptr, {MATH_FLOAT}, MATH_FLOAT},
    {"Cos", MATH_LEVEL, MathFloat1<MathCos>, nullptr, {MATH_FLOAT}, MATH_FLOAT},
    {"Tan", MATH_LEVEL, MathFloat1<MathTan>, nullptr, {MATH_FLOAT}, MATH_FLOAT},
    {"ArcSin", MATH_LEVEL, MathFloat1<MATH::ArcSin>, nullptr, {MATH_FLOAT}, MATH_FLOAT},
    {"ArcCos", MATH_LEVEL, MathFloat1<MATH::ArcCos>, nullptr, {MATH_FLOAT}, MATH_FLOAT},
    {"ArcTan", MATH_LEVEL, MathFloat1<MATH::ArcTan>, nullptr, {MATH_FLOAT}, MATH_FLOAT},
    {"RandInt", MATH_LEVEL, MathRandIntMethod, nullptr, {MATH_INT, MATH_INT}, MATH_INT},
    {"RandFloat", MATH_LEVEL, MathRandFloatMethod, nullptr, {MATH_FLOAT, MATH_FLOAT}, MATH_FLOAT},
    {"AbsInt", MATH_LEVEL, MathInt1<MATH::AbsInt>, nullptr, {MATH_INT}, MATH_INT},
    {"AbsFloat", MATH_LEVEL, MathFloat1<MathAbsFloat>, nullptr, {MATH_FLOAT}, MATH_FLOAT},
    {"MinInt", MATH_LEVEL, MathInt2<MathMinInt>, nullptr, {MATH_INT, MATH_INT}, MATH_INT},
    {"MaxInt", MATH_LEVEL, MathInt2<MathMaxInt>, nullptr, {MATH_INT, MATH_INT}, MATH_INT},
    {"MinFloat", MATH_LEVEL, MathFloat2<MATH::MinFloat>, nullptr, {MATH_FLOAT, MATH_FLOAT}, MATH_FLOAT},
    {"MaxFloat", MATH_LEVEL, MathFloat2<MATH::MaxFloat>, nullptr, {MATH_FLOAT, MATH_FLOAT}, MATH_FLOAT},
    {"ModuloInt", MATH_LEVEL, MathInt2<MATH::ModuloInt>, nullptr, {MATH_INT, MATH_INT}, MATH_INT},
    {"ModuloFloat", MATH_LEVEL, MathFloat2<MATH::ModuloFloat>, nullptr, {MATH_FLOAT, MATH_FLOAT}, MATH_FLOAT},
    {"Floor", MATH_LEVEL, MathFloat1<MathFloor>, nullptr, {MATH_FLOAT}, MATH_FLOAT},
    {"Ceil", MATH_LEVEL, MathFloat1<MathCeil>, nullptr, {MATH_FLOAT}, MATH_FLOAT},
    {"Round", MATH_LEVEL, MathFloat1<MATH::Round>, nullptr, {MATH_FLOAT}, MATH_FLOAT},
    {"Sqrt", MATH_LEVEL, MathFloat1<MATH::Sqrt>, nullptr, {MATH_FLOAT}, MATH_FLOAT},
    {"Pi", MATH_LEVEL, MathFloat0<MathPi>, nullptr, {}, MATH_FLOAT},
    {"AddInt", MATH_LEVEL, MathInt2<MATH::AddInt>, nullptr, {MATH_INT, MATH_INT}, MATH_INT},
    {"AddFloat", MATH_LEVEL, MathFloat2<MathAddFloat>, nullptr, {MATH_FLOAT, MATH_FLOAT}, MATH_FLOAT},
    {"SubstractInt", MATH_LEVEL, MathInt2<MATH::SubstractInt>, nullptr, {MATH_INT, MATH_INT}, MATH_INT},
    {"SubstractFloat",
     MATH_LEVEL,
     MathFloat2<MathSubstractFloat>,
     nullptr,
     {MATH_FLOAT, MATH_FLOAT},
     MATH_FLOAT},
    {"MultiplyInt", MATH_LEVEL, MathInt2<MATH::MultiplyInt>, nullptr, {MATH_INT, MATH_INT}, MATH_INT},
    {"MultiplyFloat",
     MATH_LEVEL,
     MathFloat2<MathMultiplyFloat>,
     nullptr,
     {MATH_FLOAT, MATH_FLOAT},
     MATH_FLOAT},
    {"DivideInt", MATH_LEVEL, MathDivideIntMethod, nullptr, {MATH_INT, MATH_INT}, MATH_INT},
    {"DivideFloat", MATH_LEVEL, MathFloat2<MathDivideFloat>, nullptr, {MATH_FLOAT, MATH_FLOAT}, MATH_FLOAT},
};
} // namespace

void MATH::Declare(COM_CLASS_DESCRIPTOR* descriptor)
{
    AddMethodRows(descriptor, MATH_METHODS);
    MODULE_ABC* registry = MODULE_ABC::Get();
    // Only the process's class is the service: a registry of a test's own declares one of its own.
    if (registry == nullptr || registry->GetClassDescriptor(CLASS_ID) != descriptor)
        return;
    void* singleton = descriptor->IsSingletonClass()
                          ? static_cast<COM_SINGLETON_CLASS_DESCRIPTOR*>(descriptor)->PeekSingleton()
                          : nullptr;
    // A second declaration (a registry built again) updates the entry instead of adding one.
    if (COM_SERVICE_ENTRY* entry = registry->FindService(CLASS_ID))
    {
        entry->_class = descriptor;
        entry->_instance = singleton;
        return;
    }
    registry->RegisterService(CLASS_ID, STRING("MATH"), descriptor, singleton);
}
} // namespace KMT
