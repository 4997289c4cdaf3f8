// Four-lane matrix operations: quaternion conversion, the cofactor inverse, transforms,
// Euler rotations, reflection, the camera view matrix and the orthonormal repair family.
#include "core/maths/matrix.h"

#include "core/maths/quaternion.h"
#include "core/maths/transform.h"
#include "core/maths/vector_primitives.h"

#include <smmintrin.h>

namespace KMT
{
namespace
{
inline __m128 Row(const MATRIX& m, u32 r)
{
    return _mm_load_ps(&m._m[4 * r]);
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
inline bool IsZero3(__m128 v)
{
    return (_mm_movemask_ps(_mm_cmpeq_ps(v, _mm_setzero_ps())) & 7) == 7;
}
// Normalised x, y, z (w 0); a zero vector stays zero.
inline __m128 Normalise3(__m128 v)
{
    const __m128 xyz = _mm_blend_ps(v, _mm_setzero_ps(), 8);
    const __m128 squared = Dot3Lanes(xyz, xyz);
    const __m128 scale =
        Select(_mm_cmpeq_ps(squared, _mm_setzero_ps()), _mm_set1_ps(1.0f), ReciprocalSqrt(squared, 1));
    return _mm_mul_ps(xyz, scale);
}
// Replaces x, y, z of row r, keeping its w.
inline void SetRowXYZ(MATRIX& m, u32 r, __m128 v)
{
    _mm_store_ps(&m._m[4 * r], _mm_blend_ps(v, Row(m, r), 8));
}

// Keeps row k's direction; builds the others from row `from` (first try) or `fallback`.
bool OrthonormalizeFrom(MATRIX& m, u32 k, u32 from, u32 fallback)
{
    for (u32 r = 0; r < 3; ++r)
    {
        const __m128 row = Row(m, r);
        if (IsZero3(row))
        {
            float unit[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            unit[r] = 1.0f;
            SetRowXYZ(m, r, _mm_loadu_ps(unit));
        }
    }
    const __m128 kept = Row(m, k);
    if (IsZero3(Dot3Lanes(kept, kept)))
        return false;
    const __m128 keptUnit = Normalise3(kept);
    const u32 next = (k + 1) % 3;
    const u32 previous = (k + 2) % 3;
    // With K, N, P cyclic (X → Y → Z): P = K × N and N = P × K.
    const auto build = [&](u32 source, __m128* nextOut, __m128* previousOut) -> bool
    {
        if (source == next)
        {
            const __m128 first = CrossLanes(keptUnit, Row(m, next));
            if (IsZero3(first))
                return false;
            *previousOut = Normalise3(first);
            *nextOut = Normalise3(CrossLanes(*previousOut, keptUnit));
            return true;
        }
        const __m128 first = CrossLanes(Row(m, previous), keptUnit);
        if (IsZero3(first))
            return false;
        *nextOut = Normalise3(first);
        *previousOut = Normalise3(CrossLanes(keptUnit, *nextOut));
        return true;
    };
    __m128 nextRow, previousRow;
    if (!build(from, &nextRow, &previousRow) && !build(fallback, &nextRow, &previousRow))
        return false;
    if (IsZero3(nextRow) || IsZero3(previousRow))
        return false;
    SetRowXYZ(m, k, keptUnit);
    SetRowXYZ(m, next, nextRow);
    SetRowXYZ(m, previous, previousRow);
    return true;
}

inline void SinCos3(float a, float b, float c, float* s, float* co)
{
    __m128 sines, cosines;
    VectorSinCos(_mm_set_ps(0.0f, c, b, a), &sines, &cosines);
    _mm_storeu_ps(s, sines);
    _mm_storeu_ps(co, cosines);
}

inline float AsinClamped(float x)
{
    const __m128 clamped = _mm_min_ps(_mm_max_ps(_mm_set1_ps(x), _mm_set1_ps(-1.0f)), _mm_set1_ps(1.0f));
    return _mm_cvtss_f32(VectorAsin(clamped));
}
} // namespace

void MATRIX::SetRotationFromQuaternion(MATRIX& m, const QUATERNION& q)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float x2 = x + x, y2 = y + y, z2 = z + z;
    const float xx = x * x2, yy = y * y2, zz = z * z2;
    const float xy = x * y2, xz = x * z2, yz = y * z2;
    const float wx = w * x2, wy = w * y2, wz = w * z2;
    _mm_store_ps(&m._m[0], _mm_set_ps(0.0f, xz - wy, xy + wz, 1.0f - (yy + zz)));
    _mm_store_ps(&m._m[4], _mm_set_ps(0.0f, yz + wx, 1.0f - (xx + zz), xy - wz));
    _mm_store_ps(&m._m[8], _mm_set_ps(0.0f, 1.0f - (xx + yy), yz - wx, xz + wy));
}

QUATERNION* MATRIX::GetQuaternion(const MATRIX& m, QUATERNION* out)
{
    const float m00 = m(0, 0), m11 = m(1, 1), m22 = m(2, 2);
    const float tr = m00 + m11 + m22;
    __m128 q;
    float t;
    if (tr > 0.0f)
    {
        t = tr + 1.0f;
        q = _mm_set_ps(t, m(0, 1) - m(1, 0), m(2, 0) - m(0, 2), m(1, 2) - m(2, 1));
    }
    else if (m00 > m11 && m00 > m22)
    {
        t = 1.0f + m00 - m11 - m22;
        q = _mm_set_ps(m(1, 2) - m(2, 1), m(2, 0) + m(0, 2), m(1, 0) + m(0, 1), t);
    }
    else if (m11 > m22)
    {
        t = 1.0f + m11 - m00 - m22;
        q = _mm_set_ps(m(2, 0) - m(0, 2), m(2, 1) + m(1, 2), t, m(1, 0) + m(0, 1));
    }
    else
    {
        t = 1.0f + m22 - m00 - m11;
        q = _mm_set_ps(m(0, 1) - m(1, 0), t, m(2, 1) + m(1, 2), m(2, 0) + m(0, 2));
    }
    const __m128 scale = _mm_mul_ps(_mm_set1_ps(0.5f), ReciprocalSqrt(_mm_set1_ps(t), 2));
    Store(*out, _mm_mul_ps(q, scale));
    return out;
}

void MATRIX::FromTransform(MATRIX& m, const TRANSFORM& t)
{
    SetRotationFromQuaternion(m, t._rotation);
    const __m128 scale = Load(t._scale);
    _mm_store_ps(&m._m[0], _mm_mul_ps(Row(m, 0), _mm_shuffle_ps(scale, scale, 0x00)));
    _mm_store_ps(&m._m[4], _mm_mul_ps(Row(m, 1), _mm_shuffle_ps(scale, scale, 0x55)));
    _mm_store_ps(&m._m[8], _mm_mul_ps(Row(m, 2), _mm_shuffle_ps(scale, scale, 0xAA)));
    _mm_store_ps(&m._m[12], _mm_blend_ps(Load(t._translation), _mm_set1_ps(1.0f), 8));
}

bool MATRIX::HasUnitAxes(const MATRIX& m)
{
    for (u32 r = 0; r < 3; ++r)
    {
        const __m128 row = Row(m, r);
        const float squared = _mm_cvtss_f32(Dot3Lanes(row, row));
        const float difference = squared - 1.0f;
        if (!(difference < 0.1f && difference > -0.1f))
            return false;
    }
    return true;
}

void MATRIX::SetRotationY(MATRIX& m, float angle)
{
    __m128 s, c;
    VectorSinCos(_mm_set1_ps(angle), &s, &c);
    const float sine = _mm_cvtss_f32(s), cosine = _mm_cvtss_f32(c);
    _mm_store_ps(&m._m[0], _mm_set_ps(0.0f, -sine, 0.0f, cosine));
    _mm_store_ps(&m._m[4], _mm_set_ps(0.0f, 0.0f, 1.0f, 0.0f));
    _mm_store_ps(&m._m[8], _mm_set_ps(0.0f, cosine, 0.0f, sine));
}

void MATRIX::SetRotationZ(MATRIX& m, float angle)
{
    __m128 s, c;
    VectorSinCos(_mm_set1_ps(angle), &s, &c);
    const float sine = _mm_cvtss_f32(s), cosine = _mm_cvtss_f32(c);
    _mm_store_ps(&m._m[0], _mm_set_ps(0.0f, 0.0f, sine, cosine));
    _mm_store_ps(&m._m[4], _mm_set_ps(0.0f, 0.0f, cosine, -sine));
    _mm_store_ps(&m._m[8], _mm_set_ps(0.0f, 1.0f, 0.0f, 0.0f));
}

void MATRIX::SetEulerRotation(MATRIX& m, float a, float b, float c)
{
    float s[4], co[4];
    SinCos3(a, b, c, s, co);
    const float sa = s[0], sb = s[1], sc = s[2], ca = co[0], cb = co[1], cc = co[2];
    m(0, 0) = ca * cc + sa * sb * sc;
    m(0, 1) = cb * sc;
    m(0, 2) = ca * sb * sc - sa * cc;
    m(1, 0) = sa * sb * cc - ca * sc;
    m(1, 1) = cb * cc;
    m(1, 2) = ca * sb * cc + sa * sc;
    m(2, 0) = sa * cb;
    m(2, 1) = -sb;
    m(2, 2) = ca * cb;
}

void MATRIX::GetEulerAngles(const MATRIX& m, float* a, float* b, float* c)
{
    const float angleB = -AsinClamped(m(2, 1));
    __m128 s, co;
    VectorSinCos(_mm_set1_ps(angleB), &s, &co);
    const float cb = _mm_cvtss_f32(co);
    const __m128 angles = VectorAtan2(_mm_set_ps(0.0f, 0.0f, m(0, 1) / cb, m(2, 0) / cb),
                                      _mm_set_ps(1.0f, 1.0f, m(1, 1) / cb, m(2, 2) / cb));
    float lanes[4];
    _mm_storeu_ps(lanes, angles);
    *a = lanes[0];
    *b = angleB;
    *c = lanes[1];
}

void MATRIX3::SetEulerRotation(MATRIX3& m, float a, float b, float c)
{
    float s[4], co[4];
    SinCos3(a, b, c, s, co);
    const float sa = s[0], sb = s[1], sc = s[2], ca = co[0], cb = co[1], cc = co[2];
    m._rows[0].x = ca * cb;
    m._rows[0].y = sa * cb;
    m._rows[0].z = -sb;
    m._rows[1].x = sc * sb * ca - cc * sa;
    m._rows[1].y = sc * sb * sa + cc * ca;
    m._rows[1].z = sc * cb;
    m._rows[2].x = cc * sb * ca + sc * sa;
    m._rows[2].y = cc * sb * sa - sc * ca;
    m._rows[2].z = cc * cb;
}

void MATRIX3::GetEulerAngles(const MATRIX3& m, float* a, float* b, float* c)
{
    const float angleB = -AsinClamped(m._rows[0].z);
    __m128 s, co;
    VectorSinCos(_mm_set1_ps(angleB), &s, &co);
    const float cb = _mm_cvtss_f32(co);
    const __m128 angles = VectorAtan2(_mm_set_ps(0.0f, 0.0f, m._rows[1].z / cb, m._rows[0].y / cb),
                                      _mm_set_ps(1.0f, 1.0f, m._rows[2].z / cb, m._rows[0].x / cb));
    float lanes[4];
    _mm_storeu_ps(lanes, angles);
    *a = lanes[0];
    *b = angleB;
    *c = lanes[1];
}

void MATRIX3::Multiply(MATRIX3& dst, const MATRIX3& a, const MATRIX3& b)
{
    const __m128 b0 = Load(b._rows[0]), b1 = Load(b._rows[1]), b2 = Load(b._rows[2]);
    __m128 rows[3];
    for (u32 i = 0; i < 3; ++i)
    {
        const __m128 row = Load(a._rows[i]);
        __m128 sum = _mm_mul_ps(_mm_shuffle_ps(row, row, 0x00), b0);
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(row, row, 0x55), b1));
        rows[i] = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(row, row, 0xAA), b2));
    }
    // Only the 3×3 values are results; the w lanes keep what dst held.
    for (u32 i = 0; i < 3; ++i)
        Store(dst._rows[i], _mm_blend_ps(rows[i], Load(dst._rows[i]), 8));
}

void MATRIX::Inverse(const MATRIX& src, MATRIX& dst)
{
    // Block form over 2×2 sub-matrices: the adjugate, then one refined reciprocal of the determinant.
    const __m128 r0 = Row(src, 0), r1 = Row(src, 1), r2 = Row(src, 2), r3 = Row(src, 3);
    const __m128 a = _mm_movelh_ps(r0, r1);
    const __m128 b = _mm_movehl_ps(r1, r0);
    const __m128 c = _mm_movelh_ps(r2, r3);
    const __m128 d = _mm_movehl_ps(r3, r2);
    const auto mat2Mul = [](__m128 x, __m128 y)
    {
        return _mm_add_ps(_mm_mul_ps(x, _mm_shuffle_ps(y, y, _MM_SHUFFLE(3, 0, 3, 0))),
                          _mm_mul_ps(_mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1)),
                                     _mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 2, 1, 2))));
    };
    const auto mat2AdjMul = [](__m128 x, __m128 y)
    {
        return _mm_sub_ps(_mm_mul_ps(_mm_shuffle_ps(x, x, _MM_SHUFFLE(0, 0, 3, 3)), y),
                          _mm_mul_ps(_mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 2, 1, 1)),
                                     _mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 0, 3, 2))));
    };
    const auto mat2MulAdj = [](__m128 x, __m128 y)
    {
        return _mm_sub_ps(_mm_mul_ps(x, _mm_shuffle_ps(y, y, _MM_SHUFFLE(0, 3, 0, 3))),
                          _mm_mul_ps(_mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1)),
                                     _mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 2, 1, 2))));
    };
    const __m128 detSub = _mm_sub_ps(_mm_mul_ps(_mm_shuffle_ps(r0, r2, _MM_SHUFFLE(2, 0, 2, 0)),
                                                _mm_shuffle_ps(r1, r3, _MM_SHUFFLE(3, 1, 3, 1))),
                                     _mm_mul_ps(_mm_shuffle_ps(r0, r2, _MM_SHUFFLE(3, 1, 3, 1)),
                                                _mm_shuffle_ps(r1, r3, _MM_SHUFFLE(2, 0, 2, 0))));
    const __m128 detA = _mm_shuffle_ps(detSub, detSub, 0x00);
    const __m128 detB = _mm_shuffle_ps(detSub, detSub, 0x55);
    const __m128 detC = _mm_shuffle_ps(detSub, detSub, 0xAA);
    const __m128 detD = _mm_shuffle_ps(detSub, detSub, 0xFF);
    const __m128 dc = mat2AdjMul(d, c);
    const __m128 ab = mat2AdjMul(a, b);
    __m128 x = _mm_sub_ps(_mm_mul_ps(detD, a), mat2Mul(b, dc));
    __m128 w = _mm_sub_ps(_mm_mul_ps(detA, d), mat2Mul(c, ab));
    __m128 y = _mm_sub_ps(_mm_mul_ps(detB, c), mat2MulAdj(d, ab));
    __m128 z = _mm_sub_ps(_mm_mul_ps(detC, b), mat2MulAdj(a, dc));
    __m128 det = _mm_add_ps(_mm_mul_ps(detA, detD), _mm_mul_ps(detB, detC));
    __m128 trace = _mm_mul_ps(ab, _mm_shuffle_ps(dc, dc, _MM_SHUFFLE(3, 1, 2, 0)));
    trace = _mm_hadd_ps(trace, trace);
    trace = _mm_hadd_ps(trace, trace);
    det = _mm_sub_ps(det, trace);
    const __m128 reciprocal = _mm_mul_ps(_mm_setr_ps(1.0f, -1.0f, -1.0f, 1.0f), Reciprocal(det, 1));
    x = _mm_mul_ps(x, reciprocal);
    y = _mm_mul_ps(y, reciprocal);
    z = _mm_mul_ps(z, reciprocal);
    w = _mm_mul_ps(w, reciprocal);
    _mm_store_ps(&dst._m[0], _mm_shuffle_ps(x, y, _MM_SHUFFLE(1, 3, 1, 3)));
    _mm_store_ps(&dst._m[4], _mm_shuffle_ps(x, y, _MM_SHUFFLE(0, 2, 0, 2)));
    _mm_store_ps(&dst._m[8], _mm_shuffle_ps(z, w, _MM_SHUFFLE(1, 3, 1, 3)));
    _mm_store_ps(&dst._m[12], _mm_shuffle_ps(z, w, _MM_SHUFFLE(0, 2, 0, 2)));
}

void MATRIX::SetReflection(MATRIX& m, const VECTOR4& plane)
{
    const __m128 n = _mm_blend_ps(Load(plane), _mm_setzero_ps(), 8);
    const __m128 twoN = _mm_add_ps(n, n);
    _mm_store_ps(&m._m[0],
                 _mm_sub_ps(_mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f), _mm_mul_ps(_mm_set1_ps(plane.x), twoN)));
    _mm_store_ps(&m._m[4],
                 _mm_sub_ps(_mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f), _mm_mul_ps(_mm_set1_ps(plane.y), twoN)));
    _mm_store_ps(&m._m[8],
                 _mm_sub_ps(_mm_setr_ps(0.0f, 0.0f, 1.0f, 0.0f), _mm_mul_ps(_mm_set1_ps(plane.z), twoN)));
    _mm_store_ps(&m._m[12], _mm_blend_ps(_mm_mul_ps(_mm_set1_ps(-2.0f * plane.w), n), _mm_set1_ps(1.0f), 8));
}

void MATRIX::LookAt(MATRIX& out, const VECTOR4& eye, const VECTOR4& target, const VECTOR4& up)
{
    const __m128 e = Load(eye);
    const __m128 f = Normalise3(_mm_sub_ps(Load(target), e));
    const __m128 s = Normalise3(CrossLanes(Load(up), f));
    const __m128 u = CrossLanes(f, s);
    VECTOR4 sv = ToVector4(s), uv = ToVector4(u), fv = ToVector4(f);
    _mm_store_ps(&out._m[0], _mm_setr_ps(sv.x, uv.x, fv.x, 0.0f));
    _mm_store_ps(&out._m[4], _mm_setr_ps(sv.y, uv.y, fv.y, 0.0f));
    _mm_store_ps(&out._m[8], _mm_setr_ps(sv.z, uv.z, fv.z, 0.0f));
    _mm_store_ps(&out._m[12], _mm_setr_ps(-_mm_cvtss_f32(Dot3Lanes(e, s)), -_mm_cvtss_f32(Dot3Lanes(e, u)),
                                          -_mm_cvtss_f32(Dot3Lanes(e, f)), 1.0f));
}

bool MATRIX::OrthonormalizeFromZ(MATRIX& m)
{
    return OrthonormalizeFrom(m, 2, 1, 0);
}
bool MATRIX::OrthonormalizeFromZAlt(MATRIX& m)
{
    return OrthonormalizeFrom(m, 2, 0, 1);
}
bool MATRIX::OrthonormalizeFromY(MATRIX& m)
{
    return OrthonormalizeFrom(m, 1, 2, 0);
}
bool MATRIX::OrthonormalizeFromYAlt(MATRIX& m)
{
    return OrthonormalizeFrom(m, 1, 0, 2);
}
bool MATRIX::OrthonormalizeFromX(MATRIX& m)
{
    return OrthonormalizeFrom(m, 0, 1, 2);
}
bool MATRIX::OrthonormalizeFromXAlt(MATRIX& m)
{
    return OrthonormalizeFrom(m, 0, 2, 1);
}
} // namespace KMT
