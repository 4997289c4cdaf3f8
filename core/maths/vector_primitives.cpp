// Four-lane transcendental functions, their scalar wrappers, VECTOR3 and PLANE helpers and
// the per-thread random generator. The coefficients are fixed: callers see these results.
#include "core/maths/vector_primitives.h"

#include "core/maths/lcg_random.h"
#include "core/maths/plane.h"
#include "core/maths/vector.h"

namespace KMT
{
const LANE_CONSTANT LANE_CONSTANTS[LANE_CONSTANT_COUNT] = {
    {{0.5f, 0.5f, 0.5f, 0.5f}},                                                 // HALF
    {{1.0f, 1.0f, 1.0f, 1.0f}},                                                 // ONE
    {{3.0f, 3.0f, 3.0f, 3.0f}},                                                 // THREE
    {{__builtin_inff(), __builtin_inff(), __builtin_inff(), __builtin_inff()}}, // INFINITY
    {{0.63661975f, 0.63661975f, 0.63661975f, 0.63661975f}},                     // TWO_OVER_PI
    {{1.5707963f, 1.5707963f, 1.5707963f, 1.5707963f}},                         // HALF_PI_HIGH
    {{7.5497894e-08f, 7.5497894e-08f, 7.5497894e-08f, 7.5497894e-08f}},         // SINCOS_LOW
    {{7.54979e-08f, 7.54979e-08f, 7.54979e-08f, 7.54979e-08f}},                 // TAN_LOW
    {{-0.16666652f, -0.16666652f, -0.16666652f, -0.16666652f}},                 // SIN_1
    {{0.008332076f, 0.008332076f, 0.008332076f, 0.008332076f}},                 // SIN_2
    {{-0.0001950727f, -0.0001950727f, -0.0001950727f, -0.0001950727f}},         // SIN_3
    {{-0.49999902f, -0.49999902f, -0.49999902f, -0.49999902f}},                 // COS_1
    {{0.041656695f, 0.041656695f, 0.041656695f, 0.041656695f}},                 // COS_2
    {{-0.0013602249f, -0.0013602249f, -0.0013602249f, -0.0013602249f}},         // COS_3
    {{1.5707963f, 1.5707963f, 1.5707963f, 1.5707963f}},                         // ACOS_0
    {{-0.2145988f, -0.2145988f, -0.2145988f, -0.2145988f}},                     // ACOS_1
    {{0.08897899f, 0.08897899f, 0.08897899f, 0.08897899f}},                     // ACOS_2
    {{-0.050174303f, -0.050174303f, -0.050174303f, -0.050174303f}},             // ACOS_3
    {{0.03089188f, 0.03089188f, 0.03089188f, 0.03089188f}},                     // ACOS_4
    {{-0.017088126f, -0.017088126f, -0.017088126f, -0.017088126f}},             // ACOS_5
    {{0.00667009f, 0.00667009f, 0.00667009f, 0.00667009f}},                     // ACOS_6
    {{-0.0012624911f, -0.0012624911f, -0.0012624911f, -0.0012624911f}},         // ACOS_7
    {{3.1415927f, 3.1415927f, 3.1415927f, 3.1415927f}},                         // PI
};

namespace
{
using namespace LANES;

inline __m128 IsNaN(__m128 x)
{
    return _mm_cmpunord_ps(x, x);
}
inline __m128 SignBitSet(__m128 x)
{
    return _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(x), 31));
}

// Exponent and mantissa split shared by the logarithms; returns E, writes d, s and R.
inline __m128 LogSplit(__m128 x, __m128* dOut, __m128* sOut, __m128* rOut)
{
    const __m128i bits = _mm_castps_si128(x);
    const __m128i field = _mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xFF));
    __m128 e = _mm_cvtepi32_ps(_mm_sub_epi32(field, _mm_set1_epi32(126)));
    __m128 m = _mm_castsi128_ps(
        _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007FFFFF)), _mm_set1_epi32(0x3F000000)));
    const __m128 small = _mm_cmplt_ps(m, Set(0.70710677f));
    m = Select(small, Add(m, m), m);
    e = Select(small, Sub(e, Set(1.0f)), e);
    const __m128 d = Sub(m, Set(1.0f));
    const __m128 denominator = Add(m, Set(1.0f));
    const __m128 r = RefineReciprocal(denominator, _mm_rcp_ps(denominator));
    const __m128 q0 = Mul(d, r);
    const __m128 s = Sub(Add(q0, q0), Mul(Mul(r, denominator), q0));
    const __m128 s2 = Mul(s, s);
    const __m128 poly =
        Mul(s2, Add(Set(-0.66666794f), Mul(s2, Add(Set(-0.39976552f), Mul(s2, Set(-0.298844f))))));
    *dOut = d;
    *sOut = s;
    *rOut = Add(d, poly);
    return e;
}

// Special values of both logarithms.
inline __m128 LogSpecials(__m128 x, __m128 result)
{
    const __m128 inf = Set(__builtin_inff());
    result = Select(_mm_cmplt_ps(x, _mm_setzero_ps()), AllBitsMask(), result);
    result = Select(_mm_cmpeq_ps(x, inf), inf, result);
    result = Select(_mm_cmpeq_ps(x, _mm_setzero_ps()), Set(-__builtin_inff()), result);
    return Select(IsNaN(x), x, result);
}

thread_local u32 t_randomSeed = 1;
} // namespace

__m128 VectorSqrt(__m128 x)
{
    const __m128 result = Mul(ReciprocalSqrt(x, 2), x);
    const __m128 inf = Set(__builtin_inff());
    const __m128 zero = _mm_cmpeq_ps(x, _mm_setzero_ps());
    return Select(_mm_cmpeq_ps(x, inf), inf, Select(zero, _mm_setzero_ps(), result));
}

__m128 VectorTan(__m128 x)
{
    __m128i q;
    __m128 r;
    ReduceQuadrant(x, LANE_TAN_LOW, &q, &r);
    const __m128 r2 = Mul(r, r);
    const __m128 n = Sub(r, Mul(Set(0.0957823f), Mul(r2, r)));
    const __m128 d = Add(Set(1.0f), Mul(r2, Add(Set(-0.4291162f), Mul(Set(0.009709937f), r2))));
    const __m128 even = Mul(n, Reciprocal(d, 1));
    const __m128 odd = _mm_xor_ps(Mul(d, Reciprocal(n, 1)), SignMask());
    const __m128 isOdd =
        _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(q, _mm_set1_epi32(1)), _mm_set1_epi32(1)));
    const __m128 result = Select(isOdd, odd, even);
    return Select(_mm_cmpeq_ps(x, _mm_setzero_ps()), x, result);
}

__m128 VectorAsin(__m128 x)
{
    const __m128 a = AbsLanes(x);
    const __m128 upper = _mm_cmpgt_ps(a, Set(0.5f));
    const __m128 zUpper = Sub(Set(0.5f), Mul(a, Set(0.5f)));
    const __m128 z = Select(upper, zUpper, Mul(a, a));
    const __m128 root = Mul(ReciprocalSqrt(zUpper, 2), zUpper);
    const __m128 rootOrZero = Select(_mm_cmpeq_ps(zUpper, _mm_setzero_ps()), _mm_setzero_ps(), root);
    const __m128 y = Select(upper, Mul(Set(-2.0f), rootOrZero), a);
    const __m128 numerator = Mul(Mul(y, z), Sub(Set(0.93393326f), Mul(Set(0.50440055f), z)));
    const __m128 denominator = Add(Sub(Mul(z, z), Mul(Set(5.548467f), z)), Set(5.6036034f));
    __m128 result = Add(y, Mul(numerator, Reciprocal(denominator, 2)));
    result = Select(upper, Add(result, Set(1.5707964f)), result);
    return _mm_or_ps(result, SignBits(x));
}

__m128 VectorAtan(__m128 x)
{
    const __m128 outer = _mm_cmpgt_ps(AbsLanes(x), Set(1.0f));
    const __m128 t = Select(outer, _mm_xor_ps(Reciprocal(x, 2), SignMask()), x);
    const __m128 offset = _mm_and_ps(outer, _mm_or_ps(Set(1.5707964f), SignBits(x)));
    const __m128 d = Mul(t, t);
    const __m128 t3 = Mul(d, t);
    const __m128 t9 = Mul(Mul(t3, t3), t3);
    const __m128 low = Add(Set(-0.33333147f), Mul(d, Add(Set(0.19993551f), Mul(d, Set(-0.142089f)))));
    const __m128 high =
        Add(Set(0.10656264f),
            Mul(d, Add(Set(-0.07528964f),
                       Mul(d, Add(Set(0.042909615f),
                                  Mul(d, Add(Set(-0.016165737f), Mul(d, Set(0.0028662258f)))))))));
    const __m128 result = Add(Add(Add(offset, t), Mul(t3, low)), Mul(t9, high));
    return Select(_mm_cmpeq_ps(x, _mm_setzero_ps()), x, result);
}

__m128 VectorAtan2(__m128 y, __m128 x)
{
    const __m128 ax = AbsLanes(x);
    const __m128 ay = AbsLanes(y);
    const __m128 largest = _mm_max_ps(ax, ay);
    const __m128 r = VectorAtan(Mul(_mm_min_ps(ax, ay), RefineReciprocal(largest, _mm_rcp_ps(largest))));
    const __m128 pi = Set(3.1415927f);
    const __m128 halfPi = Set(1.5707964f);
    const __m128 xNegative = SignBitSet(x);
    const __m128 yBelow = _mm_cmplt_ps(ay, ax);
    __m128 result =
        Select(yBelow, Select(xNegative, Sub(pi, r), r), Select(xNegative, Add(halfPi, r), Sub(halfPi, r)));
    const __m128 xInfinite = IsInfinite(x);
    const __m128 yInfinite = IsInfinite(y);
    result =
        Select(_mm_and_ps(xInfinite, yInfinite), Select(xNegative, Set(2.3561945f), Set(0.7853982f)), result);
    const __m128 rule4 = _mm_or_ps(_mm_andnot_ps(xInfinite, yInfinite), _mm_cmpeq_ps(x, _mm_setzero_ps()));
    result = Select(rule4, halfPi, result);
    const __m128 rule5 = _mm_or_ps(_mm_andnot_ps(yInfinite, xInfinite), _mm_cmpeq_ps(y, _mm_setzero_ps()));
    result = Select(rule5, _mm_and_ps(xNegative, pi), result);
    result = _mm_or_ps(AbsLanes(result), SignBits(y));
    result = Select(IsNaN(x), x, result);
    return Select(IsNaN(y), y, result);
}

__m128 VectorLog2(__m128 x)
{
    __m128 d, s, r;
    const __m128 e = LogSplit(x, &d, &s, &r);
    const __m128 log2e = Set(1.442695f);
    const __m128 result = Sub(Add(Add(e, Mul(d, log2e)), Mul(d, Set(1.925963e-08f))), Mul(Mul(s, r), log2e));
    return LogSpecials(x, result);
}

__m128 VectorLog(__m128 x)
{
    __m128 d, s, r;
    const __m128 e = LogSplit(x, &d, &s, &r);
    const __m128 result = Sub(Add(Mul(e, Set(0.69314706f)), d), Sub(Mul(s, r), Mul(e, Set(1.1730464e-07f))));
    return LogSpecials(x, result);
}

__m128 VectorPow(__m128 x, __m128 y)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 l = Select(_mm_cmpeq_ps(y, zero), zero, VectorLog2(AbsLanes(x)));
    const __m128 xNegative = _mm_cmplt_ps(x, zero);
    const __m128 keepL = _mm_andnot_ps(xNegative, _mm_cmpeq_ps(l, zero));
    const __m128 t = Select(keepL, l, Mul(l, y));
    const __m128 tNonNegative = _mm_cmpge_ps(t, zero);
    const __m128i e = _mm_cvttps_epi32(Select(tNonNegative, Add(t, Set(0.99999994f)), t));
    const __m128 f = Mul(Sub(_mm_cvtepi32_ps(e), t), Set(0.6931472f));
    __m128 p = Set(-0.0001413161f);
    p = Add(Mul(p, f), Set(0.001329882f));
    p = Add(Mul(p, f), Set(-0.00830136f));
    p = Add(Mul(p, f), Set(0.041657347f));
    p = Add(Mul(p, f), Set(-0.1666653f));
    p = Add(Mul(p, f), Set(0.4999999f));
    p = Add(Mul(p, f), Set(-1.0f));
    p = Add(Mul(p, f), Set(1.0f));
    const __m128 half = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(e, _mm_set1_epi32(126)), 23));
    __m128 result = Mul(p, Add(half, half));
    result = Select(_mm_cmplt_ps(t, Set(-126.0f)), zero, result);
    result = Select(_mm_cmpgt_ps(t, Set(128.99998f)), Set(__builtin_inff()), result);
    // A negative base keeps the sign for odd integer parts of the exponent.
    const __m128 whole = _mm_round_ps(_mm_min_ps(AbsLanes(y), Set(4294967296.0f)), _MM_FROUND_TO_ZERO);
    const __m128 halfWhole = _mm_round_ps(Mul(whole, Set(0.5f)), _MM_FROUND_TO_ZERO);
    const __m128 odd = _mm_cmpneq_ps(whole, Add(halfWhole, halfWhole));
    const __m128 yFinite = _mm_cmplt_ps(AbsLanes(y), Set(__builtin_inff()));
    result = _mm_or_ps(result, _mm_and_ps(_mm_and_ps(_mm_and_ps(xNegative, yFinite), odd), SignMask()));
    return Select(IsNaN(l), x, result);
}

float Sqrt(float x)
{
    return _mm_cvtss_f32(VectorSqrt(_mm_set1_ps(x)));
}

float Sin(float x)
{
    __m128 s, c;
    VectorSinCos(_mm_set1_ps(x), &s, &c);
    return _mm_cvtss_f32(s);
}

float Tan(float x)
{
    return _mm_cvtss_f32(VectorTan(_mm_set1_ps(x)));
}
float Log(float x)
{
    return _mm_cvtss_f32(VectorLog(_mm_set1_ps(x)));
}
float Pow(float x, float y)
{
    return _mm_cvtss_f32(VectorPow(_mm_set1_ps(x), _mm_set1_ps(y)));
}
float Atan2(float y, float x)
{
    return _mm_cvtss_f32(VectorAtan2(_mm_set1_ps(y), _mm_set1_ps(x)));
}

float Acos(float x)
{
    const __m128 clamped = _mm_min_ps(_mm_max_ps(_mm_set1_ps(x), _mm_set1_ps(-1.0f)), _mm_set1_ps(1.0f));
    return _mm_cvtss_f32(VectorAcos(clamped));
}

float Asin(float x)
{
    const __m128 clamped = _mm_min_ps(_mm_max_ps(_mm_set1_ps(x), _mm_set1_ps(-1.0f)), _mm_set1_ps(1.0f));
    return _mm_cvtss_f32(VectorAsin(clamped));
}

u32 RandomBelow(u32 n)
{
    t_randomSeed = LCG_RANDOM::Step(t_randomSeed);
    if (n == 0)
        return 0;
    return __builtin_bswap32(t_randomSeed) % n;
}

u32* GetThreadRandomState()
{
    return &t_randomSeed;
}

u32 GetRandomSeed()
{
    return t_randomSeed;
}
void SetRandomSeed(u32 seed)
{
    t_randomSeed = seed;
}

float VECTOR3::SetLength(VECTOR3& v, float length)
{
    const float l = Sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(l >= 1e-06f))
        return 0.0f;
    const float scale = length / l;
    v.x *= scale;
    v.y *= scale;
    v.z *= scale;
    return l;
}

float VECTOR3::SetLength(VECTOR4& v, float length)
{
    VECTOR3 xyz{v.x, v.y, v.z};
    const float l = SetLength(xyz, length);
    v.x = xyz.x;
    v.y = xyz.y;
    v.z = xyz.z;
    return l;
}

PLANE PLANE::FromPointNormal(const VECTOR4& point, const VECTOR4& normal)
{
    const __m128 n = _mm_set_ps(0.0f, normal.z, normal.y, normal.x);
    const float squared = normal.x * normal.x + normal.y * normal.y + normal.z * normal.z;
    const bool zero = normal.x == 0.0f && normal.y == 0.0f && normal.z == 0.0f;
    const __m128 scale = zero ? _mm_set1_ps(1.0f) : ReciprocalSqrt(_mm_set1_ps(squared), 1);
    VECTOR4 scaled = ToVector4(_mm_mul_ps(n, scale));
    PLANE plane{scaled.x, scaled.y, scaled.z, 0.0f};
    plane.w = -(point.x * plane.x + point.y * plane.y + point.z * plane.z);
    return plane;
}

PLANE PLANE::FromPoints(const VECTOR4& a, const VECTOR4& b, const VECTOR4& c)
{
    return FromPointNormal(a, Cross3(b - a, c - b));
}
} // namespace KMT
