// Quaternion routines: spherical interpolation, axis-angle conversion, the shortest arc
// between two directions and the inverse of a rotation-translation pair.
#include "core/maths/quaternion.h"

#include "core/maths/vector_primitives.h"

#include <smmintrin.h>

namespace KMT
{
namespace
{
inline __m128 Dot4Lanes(__m128 a, __m128 b)
{
    return _mm_dp_ps(a, b, 0xFF);
}
inline __m128 Dot3Lanes(__m128 a, __m128 b)
{
    return _mm_dp_ps(a, b, 0x7F);
}
inline __m128 CrossLanes(__m128 a, __m128 b)
{
    const __m128 aYZX = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 bYZX = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 c = _mm_sub_ps(_mm_mul_ps(a, bYZX), _mm_mul_ps(aYZX, b));
    return _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 2, 1));
}
inline bool AllZero(__m128 v, int lanes)
{
    return (_mm_movemask_ps(_mm_cmpeq_ps(v, _mm_setzero_ps())) & lanes) == lanes;
}
} // namespace

QUATERNION* QUATERNION::Slerp(QUATERNION* out, float t, const QUATERNION& q0, const QUATERNION& q1,
                              u8 longWay)
{
    const __m128 a0 = Load(q0);
    __m128 a1 = Load(q1);
    const __m128 dot = Dot4Lanes(a0, a1);
    const float d = _mm_cvtss_f32(dot);
    // Branch-free: the sign of the dot product is a coin toss for unrelated rotations.
    const __m128 negative = _mm_cmplt_ps(dot, _mm_setzero_ps()); // NaN counts as not negative
    const __m128 flip = _mm_xor_ps(negative, longWay != 0 ? AllBitsMask() : _mm_setzero_ps());
    a1 = _mm_xor_ps(a1, _mm_and_ps(flip, SignMask()));
    const float a = d < 0.0f ? -d : d;
    __m128 w0, w1;
    if (a < 0.999f)
    {
        const __m128 clamped = _mm_min_ps(_mm_set1_ps(a), Constant(LANE_ONE));
        const __m128 theta = VectorAcos(clamped);
        const __m128 r = ReciprocalSqrt(_mm_sub_ps(Constant(LANE_ONE), _mm_mul_ps(dot, dot)), 2);
        __m128 sines, cosines;
        VectorSinCos(_mm_mul_ps(_mm_setr_ps(1.0f - t, t, 0.0f, 0.0f), theta), &sines, &cosines);
        const __m128 weights = _mm_mul_ps(sines, r);
        w0 = _mm_shuffle_ps(weights, weights, 0x00);
        w1 = _mm_shuffle_ps(weights, weights, 0x55);
    }
    else
    {
        w0 = _mm_set1_ps(1.0f - t);
        w1 = _mm_set1_ps(t);
    }
    const __m128 c = _mm_add_ps(_mm_mul_ps(w1, a1), _mm_mul_ps(w0, a0));
    // A zero c keeps the scale 1 (and stays zero) without a branch.
    const __m128 s = Dot4Lanes(c, c);
    const __m128 estimate = _mm_rsqrt_ps(s);
    const __m128 refined = _mm_add_ps(
        estimate, _mm_mul_ps(_mm_mul_ps(Constant(LANE_HALF), estimate),
                             _mm_sub_ps(Constant(LANE_ONE), _mm_mul_ps(s, _mm_mul_ps(estimate, estimate)))));
    const __m128 scale =
        Select(_mm_cmpeq_ps(s, _mm_setzero_ps()), Constant(LANE_ONE), KeepUnlessNaN(refined, estimate));
    _mm_storeu_ps(reinterpret_cast<float*>(out), _mm_mul_ps(c, scale));
    return out;
}

void QUATERNION::FromAxisAngle(QUATERNION& out, const VECTOR4& axis, float angle)
{
    const __m128 v = _mm_setr_ps(axis.x, axis.y, axis.z, 0.0f);
    if ((_mm_movemask_ps(_mm_cmplt_ps(AbsLanes(v), _mm_set1_ps(0.00001f))) & 7) == 7)
    {
        Store(out, _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f));
        return;
    }
    __m128 s, c;
    VectorSinCos(_mm_set1_ps(angle * 0.5f), &s, &c);
    const __m128 squared = Dot3Lanes(v, v);
    const __m128 inverseLength = ReciprocalSqrt(squared, 1);
    const __m128 length = Reciprocal(inverseLength, 1);
    const __m128 scale = Reciprocal(length, 1);
    const __m128 xyz = _mm_mul_ps(_mm_mul_ps(v, scale), s);
    Store(out, _mm_blend_ps(xyz, c, 8));
}

void QUATERNION::ToAxisAngle(const QUATERNION& q, VECTOR4& axis, float& angle)
{
    const __m128 v = Load(q);
    const __m128 w = _mm_min_ps(_mm_max_ps(_mm_set1_ps(q.w), _mm_set1_ps(-1.0f)), _mm_set1_ps(1.0f));
    const __m128 h = VectorAcos(w);
    const float half = _mm_cvtss_f32(h);
    __m128 result = v;
    if (half != 0.0f)
    {
        __m128 s, c;
        VectorSinCos(h, &s, &c);
        result = _mm_mul_ps(v, Reciprocal(s, 1));
    }
    const VECTOR4 r = ToVector4(result);
    if (r.x + r.y + r.z < 0.0f)
    {
        Store(axis, _mm_xor_ps(result, SignMask()));
        angle = -2.0f * half;
    }
    else
    {
        Store(axis, result);
        angle = 2.0f * half;
    }
}

void QUATERNION::FromTwoVectors(QUATERNION& out, const VECTOR4& from, const VECTOR4& to)
{
    const __m128 a = _mm_blend_ps(Load(from), _mm_setzero_ps(), 8);
    const __m128 b = _mm_blend_ps(Load(to), _mm_setzero_ps(), 8);
    const __m128 lengthA = Reciprocal(ReciprocalSqrt(Dot3Lanes(a, a), 1), 1);
    const __m128 lengthB = Reciprocal(ReciprocalSqrt(Dot3Lanes(b, b), 1), 1);
    const __m128 w = _mm_add_ps(_mm_mul_ps(lengthA, lengthB), Dot3Lanes(a, b));
    __m128 q = _mm_blend_ps(CrossLanes(a, b), w, 8);
    // Exactly opposite directions must give the zero quaternion that callers test for, but the
    // estimated lengths leave w a rounding error away from 0.
    if (AllZero(q, 7) && _mm_cvtss_f32(Dot3Lanes(a, b)) < 0.0f)
        q = _mm_setzero_ps();
    if (!AllZero(q, 15))
        q = _mm_mul_ps(q, ReciprocalSqrt(Dot4Lanes(q, q), 1));
    Store(out, q);
}

VECTOR4 ROTATION_TRANSLATION::Invert(ROTATION_TRANSLATION& rt)
{
    const __m128 q = Load(rt._rotation);
    const __m128 inverse = Reciprocal(Dot4Lanes(q, q), 1);
    const __m128 rotation = _mm_mul_ps(_mm_xor_ps(q, _mm_setr_ps(-0.0f, -0.0f, -0.0f, 0.0f)), inverse);
    const __m128 t = Load(rt._translation);
    const __m128 v = _mm_blend_ps(rotation, _mm_setzero_ps(), 8);
    const __m128 w = _mm_shuffle_ps(rotation, rotation, 0xFF);
    const __m128 vt = CrossLanes(v, t);
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 moved =
        _mm_add_ps(_mm_add_ps(t, _mm_mul_ps(_mm_mul_ps(two, w), vt)), _mm_mul_ps(two, CrossLanes(v, vt)));
    const __m128 translation = _mm_blend_ps(_mm_xor_ps(moved, SignMask()), t, 8);
    Store(rt._rotation, rotation);
    Store(rt._translation, translation);
    return ToVector4(translation);
}
} // namespace KMT
