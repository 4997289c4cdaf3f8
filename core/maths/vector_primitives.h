// Four-lane transcendental functions (fixed polynomial approximations) with their scalar
// wrappers, the estimate-and-refine helpers, and the per-thread random generator.
#pragma once

#include "core/types.h"

#include <smmintrin.h>

namespace KMT
{
// Broadcast constants of the inline primitives, defined in another file on purpose: the compiler
// then uses each as one aligned memory operand instead of a scalar load and a shuffle.
struct alignas(16) LANE_CONSTANT
{
    float _lanes[4];
};
enum LANE_CONSTANT_INDEX : u32
{
    LANE_HALF,
    LANE_ONE,
    LANE_THREE,
    LANE_INFINITY,
    LANE_TWO_OVER_PI,
    LANE_HALF_PI_HIGH,
    LANE_SINCOS_LOW,
    LANE_TAN_LOW,
    LANE_SIN_1,
    LANE_SIN_2,
    LANE_SIN_3,
    LANE_COS_1,
    LANE_COS_2,
    LANE_COS_3,
    LANE_ACOS_0,
    LANE_ACOS_1,
    LANE_ACOS_2,
    LANE_ACOS_3,
    LANE_ACOS_4,
    LANE_ACOS_5,
    LANE_ACOS_6,
    LANE_ACOS_7,
    LANE_PI,
    LANE_CONSTANT_COUNT,
};
extern const LANE_CONSTANT LANE_CONSTANTS[LANE_CONSTANT_COUNT];
inline __m128 Constant(LANE_CONSTANT_INDEX index)
{
    return _mm_load_ps(LANE_CONSTANTS[index]._lanes);
}

// Lane helpers shared by the maths files.
inline __m128 AllBitsMask()
{
    return _mm_castsi128_ps(_mm_set1_epi32(-1));
}
inline __m128 SignMask()
{
    return _mm_castsi128_ps(_mm_set1_epi32(static_cast<i32>(0x80000000u)));
}
inline __m128 AbsLanes(__m128 x)
{
    return _mm_andnot_ps(SignMask(), x);
}
// mask lanes are all ones or all zeros (compare results).
inline __m128 Select(__m128 mask, __m128 whenSet, __m128 whenClear)
{
    return _mm_blendv_ps(whenClear, whenSet, mask);
}
// Keeps the refined lanes unless they came out NaN, where the previous value stays.
inline __m128 KeepUnlessNaN(__m128 refined, __m128 previous)
{
    return Select(_mm_cmpunord_ps(refined, refined), previous, refined);
}

// Newton step for a reciprocal: r' = 2r - x·r².
inline __m128 RefineReciprocal(__m128 x, __m128 r)
{
    return _mm_sub_ps(_mm_add_ps(r, r), _mm_mul_ps(x, _mm_mul_ps(r, r)));
}
// Newton step for a reciprocal square root: y' = 0.5·y·(3 - x·y²).
inline __m128 RefineReciprocalSqrt(__m128 x, __m128 y)
{
    return _mm_mul_ps(_mm_mul_ps(Constant(LANE_HALF), y),
                      _mm_sub_ps(Constant(LANE_THREE), _mm_mul_ps(x, _mm_mul_ps(y, y))));
}
// Hardware estimate refined `steps` times; when the refined value is NaN the estimate stays.
inline __m128 Reciprocal(__m128 x, int steps)
{
    const __m128 estimate = _mm_rcp_ps(x);
    __m128 r = estimate;
    for (int i = 0; i < steps; ++i)
        r = RefineReciprocal(x, r);
    return KeepUnlessNaN(r, estimate);
}
inline __m128 ReciprocalSqrt(__m128 x, int steps)
{
    const __m128 estimate = _mm_rsqrt_ps(x);
    __m128 r = estimate;
    for (int i = 0; i < steps; ++i)
        r = RefineReciprocalSqrt(x, r);
    return KeepUnlessNaN(r, estimate);
}
// Square root as x times the twice-refined reciprocal square root; 0 gives 0, +inf gives +inf.
__m128 VectorSqrt(__m128 x);

// Short lane arithmetic and the quadrant reduction shared by the inline primitives below.
namespace LANES
{
inline __m128 Set(float v)
{
    return _mm_set1_ps(v);
}
inline __m128 Mul(__m128 a, __m128 b)
{
    return _mm_mul_ps(a, b);
}
inline __m128 Add(__m128 a, __m128 b)
{
    return _mm_add_ps(a, b);
}
inline __m128 Sub(__m128 a, __m128 b)
{
    return _mm_sub_ps(a, b);
}
inline __m128 IsInfinite(__m128 x)
{
    return _mm_cmpeq_ps(AbsLanes(x), Constant(LANE_INFINITY));
}
inline __m128 SignBits(__m128 x)
{
    return _mm_and_ps(x, SignMask());
}

// q = x·2/pi rounded half away from zero; r = x - q·(pi/2) in two parts.
inline void ReduceQuadrant(__m128 x, LANE_CONSTANT_INDEX lowPart, __m128i* quadrant, __m128* reduced)
{
    const __m128 half = _mm_or_ps(Constant(LANE_HALF), SignBits(x));
    const __m128i q = _mm_cvttps_epi32(Add(Mul(x, Constant(LANE_TWO_OVER_PI)), half));
    const __m128 qf = _mm_cvtepi32_ps(q);
    *quadrant = q;
    *reduced = Sub(Sub(x, Mul(qf, Constant(LANE_ACOS_0))), Mul(qf, Constant(lowPart)));
}

// Picks the sine or cosine polynomial by quadrant bit 0 and negates by quadrant bit 1.
inline __m128 QuadrantResult(__m128i q, __m128 sinPart, __m128 cosPart)
{
    const __m128 odd =
        _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(q, _mm_set1_epi32(1)), _mm_set1_epi32(1)));
    const __m128 negate = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(q, _mm_set1_epi32(2)), 30));
    return _mm_xor_ps(Select(odd, cosPart, sinPart), negate);
}
} // namespace LANES

// Sine and cosine, inline because interpolation and rotation building call it per element.
inline void VectorSinCos(__m128 x, __m128* sinOut, __m128* cosOut)
{
    using namespace LANES;
    __m128i q;
    __m128 r;
    ReduceQuadrant(x, LANE_SINCOS_LOW, &q, &r);
    const __m128 s = Mul(r, r);
    const __m128 sinPart =
        Add(r, Mul(Mul(r, s), Add(Constant(LANE_SIN_1),
                                  Mul(s, Add(Constant(LANE_SIN_2), Mul(s, Constant(LANE_SIN_3)))))));
    const __m128 cosPart = Add(
        Constant(LANE_ONE),
        Mul(s, Add(Constant(LANE_COS_1), Mul(s, Add(Constant(LANE_COS_2), Mul(s, Constant(LANE_COS_3)))))));
    __m128 sine = QuadrantResult(q, sinPart, cosPart);
    __m128 cosine = QuadrantResult(_mm_add_epi32(q, _mm_set1_epi32(1)), sinPart, cosPart);
    const __m128 zero = _mm_cmpeq_ps(x, _mm_setzero_ps());
    sine = Select(zero, x, sine);
    const __m128 infinite = IsInfinite(x);
    *sinOut = Select(infinite, AllBitsMask(), sine);
    *cosOut = Select(infinite, AllBitsMask(), cosine);
}

// Arccosine for x in [-1, 1].
inline __m128 VectorAcos(__m128 x)
{
    using namespace LANES;
    const __m128 a = AbsLanes(x);
    // The polynomial in pairs (Estrin) to shorten the dependency chain.
    const __m128 a2 = Mul(a, a);
    const __m128 a4 = Mul(a2, a2);
    const __m128 p01 = Add(Constant(LANE_ACOS_0), Mul(Constant(LANE_ACOS_1), a));
    const __m128 p23 = Add(Constant(LANE_ACOS_2), Mul(Constant(LANE_ACOS_3), a));
    const __m128 p45 = Add(Constant(LANE_ACOS_4), Mul(Constant(LANE_ACOS_5), a));
    const __m128 p67 = Add(Constant(LANE_ACOS_6), Mul(Constant(LANE_ACOS_7), a));
    const __m128 p = Add(Add(p01, Mul(p23, a2)), Mul(Add(p45, Mul(p67, a2)), a4));
    const __m128 oneMinus = Sub(Constant(LANE_ONE), a);
    const __m128 estimate = _mm_rsqrt_ps(oneMinus);
    const __m128 refined = RefineReciprocalSqrt(oneMinus, RefineReciprocalSqrt(oneMinus, estimate));
    __m128 root = Mul(refined, oneMinus);
    const __m128 zero =
        _mm_or_ps(_mm_cmpeq_ps(oneMinus, _mm_setzero_ps()), _mm_cmpeq_ps(estimate, _mm_setzero_ps()));
    root = Select(zero, _mm_setzero_ps(), root);
    const __m128 result = Mul(root, p);
    return Select(_mm_cmplt_ps(x, _mm_setzero_ps()), Sub(Constant(LANE_PI), result), result);
}

__m128 VectorTan(__m128 x);
// Arcsine for x in [-1, 1] (callers clamp first).
__m128 VectorAsin(__m128 x);
__m128 VectorAtan(__m128 x);
// Angle of (x, y) in [-pi, pi].
__m128 VectorAtan2(__m128 y, __m128 x);
__m128 VectorLog2(__m128 x);
__m128 VectorLog(__m128 x);
__m128 VectorPow(__m128 x, __m128 y);

float Sqrt(float x);
float Sin(float x);
float Tan(float x);
float Log(float x);
float Pow(float x, float y);
float Atan2(float y, float x);
// Arccosine of x clamped to [-1, 1] first.
float Acos(float x);
// Arcsine of x clamped to [-1, 1] first.
float Asin(float x);

// Linear congruential step on the calling thread's seed; the new seed byte-reversed, modulo n
// (n = 0 gives 0, the seed still advancing).
u32 RandomBelow(u32 n);
// The calling thread's seed (1 on a fresh thread); the thread wrapper seeds new threads with it.
u32 GetRandomSeed();
void SetRandomSeed(u32 seed);
} // namespace KMT
