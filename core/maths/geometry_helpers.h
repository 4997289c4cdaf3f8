// Inline lane helpers shared by the box, frustum, plane-volume and query code: normalisation
// that keeps zero vectors zero, lengths from refined estimates, and row transforms.
#pragma once

#include "core/maths/matrix.h"
#include "core/maths/plane.h"
#include "core/maths/vector.h"
#include "core/maths/vector_primitives.h"

namespace KMT
{
inline constexpr float GEOMETRY_FLOAT_MAX = 3.4028235e38f;

inline bool XyzAllZero(const VECTOR4& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// v times the refined reciprocal length of its x, y, z (all four lanes scaled); a vector whose
// x, y and z are all 0 is returned unchanged.
inline VECTOR4 Normalise0(const VECTOR4& v)
{
    if (XyzAllZero(v))
        return v;
    const __m128 scale = ReciprocalSqrt(_mm_set1_ps(Dot3(v, v)), 1);
    return ToVector4(_mm_mul_ps(Load(v), scale));
}

// Length of x, y, z as the refined reciprocal of the refined reciprocal square root
// (0 for a zero vector).
inline float LengthEstimate(const VECTOR4& v)
{
    const __m128 lengthSquared = _mm_set1_ps(Dot3(v, v));
    return _mm_cvtss_f32(Reciprocal(ReciprocalSqrt(lengthSquared, 1), 1));
}

inline float ReciprocalEstimate(float x)
{
    return _mm_cvtss_f32(Reciprocal(_mm_set1_ps(x), 1));
}
inline float SqrtEstimate(float x)
{
    return _mm_cvtss_f32(VectorSqrt(_mm_set1_ps(x)));
}

inline VECTOR4 MinLanes(const VECTOR4& a, const VECTOR4& b)
{
    return ToVector4(_mm_min_ps(Load(a), Load(b)));
}
inline VECTOR4 MaxLanes(const VECTOR4& a, const VECTOR4& b)
{
    return ToVector4(_mm_max_ps(Load(a), Load(b)));
}

// x·row0 + y·row1 + z·row2 (four lanes of each row).
inline VECTOR4 RotateByRows(const VECTOR4& v, const MATRIX& m)
{
    const __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(v.x), Load(m._rows[0])),
                                           _mm_mul_ps(_mm_set1_ps(v.y), Load(m._rows[1]))),
                                _mm_mul_ps(_mm_set1_ps(v.z), Load(m._rows[2])));
    return ToVector4(r);
}

// x·row0 + y·row1 + z·row2 + row3: a point through the matrix.
inline VECTOR4 TransformPoint(const VECTOR4& p, const MATRIX& m)
{
    return ToVector4(_mm_add_ps(Load(RotateByRows(p, m)), Load(m._rows[3])));
}

inline VECTOR4 AsVector(const PLANE& plane)
{
    return VECTOR4{plane.x, plane.y, plane.z, plane.w};
}
inline PLANE AsPlane(const VECTOR4& v)
{
    return PLANE{v.x, v.y, v.z, v.w};
}
// s(p) = n·p + d with p taken as a point (w = 1).
inline float PlaneValue(const PLANE& plane, const VECTOR4& p)
{
    return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
}
} // namespace KMT
