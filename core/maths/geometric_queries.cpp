// Geometric queries, the triangle's stored form and point test, and orientation helpers.
#include "core/maths/geometric_queries.h"

#include "core/chunk_stream.h"
#include "core/maths/geometry_helpers.h"
#include "core/maths/intersection.h"
#include "core/maths/maths_constants.h"
#include "core/maths/stored_forms.h"
#include "core/maths/scalar_maths.h"
#include "core/maths/vector_primitives.h"
#include "core/stream.h"

#include <cmath>

namespace KMT
{
namespace
{
// Y of u × v: the turn of two vectors seen from above.
inline float CrossY(const VECTOR4& u, const VECTOR4& v)
{
    return u.z * v.x - u.x * v.z;
}

VECTOR4 ScaleXyz(const VECTOR4& v, float s)
{
    return VECTOR4{v.x * s, v.y * s, v.z * s, v.w};
}

void SetXyz(VECTOR4& row, const VECTOR4& v)
{
    row.x = v.x;
    row.y = v.y;
    row.z = v.z;
}

float RandomUnit()
{
    return float(RandomBelow(1u << 23)) * (1.0f / 8388608.0f);
}
} // namespace

void LINE_SEGMENT::Set(LINE_SEGMENT& segment, const VECTOR4& start, const VECTOR4& end)
{
    segment._start = start;
    segment._end = end;
    const VECTOR4 d = end - start;
    segment._direction = Normalise0(d);
    segment._length = XyzAllZero(d) ? 0.0f : LengthEstimate(d);
}

float SegmentPointDistanceSquared(const VECTOR4& start, const VECTOR4& end, const VECTOR4& point, float* t)
{
    const VECTOR4 d = end - start;
    const VECTOR4 v = point - start;
    const float dd = Dot3(d, d);
    // A zero-length segment is its start point, rather than a NaN parameter.
    float t0 = 0.0f;
    if (dd > 0.0f)
    {
        t0 = Dot3(v, d) / dd;
        t0 = t0 < 0.0f ? 0.0f : (t0 > 1.0f ? 1.0f : t0);
    }
    if (t)
        *t = t0;
    const VECTOR4 r = v - d * t0;
    return Dot3(r, r);
}

bool Segment2DIntersect(const VECTOR2& a0, const VECTOR2& a1, const VECTOR2& b0, const VECTOR2& b1,
                        VECTOR2* out, float margin)
{
    const VECTOR2 d1 = VECTOR2::Subtract(a1, a0);
    const VECTOR2 d2 = VECTOR2::Subtract(b1, b0);
    const float cross = d1.x * d2.y - d2.x * d1.y;
    if (!(std::fabs(cross) >= 0.00001f))
        return false;
    const VECTOR2 d = VECTOR2::Subtract(a0, b0);
    const float s = (d.x * d2.y - d.y * d2.x) / -cross;
    const float u = (d.x * d1.y - d.y * d1.x) / -cross;
    if (!(margin < s && s < margin + 1.0f && margin < u && u < margin + 1.0f))
        return false;
    if (out)
        *out = VECTOR2{a0.x + s * d1.x, a0.y + s * d1.y};
    return true;
}

float ProjectOnSegment2D(const VECTOR2& start, const VECTOR2& end, const VECTOR2& point, u8* inside)
{
    const VECTOR2 v = VECTOR2::Subtract(point, start);
    const VECTOR2 d = VECTOR2::Subtract(end, start);
    *inside = 0;
    const float dd = d.x * d.x + d.y * d.y;
    if (dd == 0.0f)
        return SqrtEstimate(v.x * v.x + v.y * v.y);
    const float t = (v.x * d.x + v.y * d.y) / dd;
    if (t >= 0.0f && t <= 1.0f)
        *inside = 1;
    return SqrtEstimate(dd) * t;
}

bool PlaneIntersectLine(const PLANE& plane, const VECTOR4& a, const VECTOR4& b, VECTOR4* out)
{
    const float h = PlaneValue(plane, a);
    const VECTOR4 u = Normalise0(b - a);
    const float k = Dot3(AsVector(plane), u);
    if (k == 0.0f)
    {
        if (!(std::fabs(h) < 0.00001f))
            return false;
        *out = a;
        return true;
    }
    const VECTOR4 p = a + u * (-h * ReciprocalEstimate(k));
    *out = VECTOR4{p.x, p.y, p.z, 1.0f};
    return true;
}

bool PlaneProjectAlong(const PLANE& plane, const VECTOR4& point, const VECTOR4& direction, VECTOR4* out)
{
    const float g = PlaneValue(plane, point);
    if (g == 0.0f)
    {
        *out = point;
        return true;
    }
    const VECTOR4 n = AsVector(plane);
    const float nn = Dot3(n, n);
    // Without a normal there is no foot point to move towards.
    if (!(nn > 0.0f))
        return false;
    const VECTOR4 l = Normalise0(direction);
    const VECTOR4 foot = n * (-g * ReciprocalEstimate(nn));
    const float k = Dot3(l, foot);
    if (k == 0.0f)
        return false;
    *out = point + l * (g * g / k);
    return true;
}

void MakePerpendicularBasis(const VECTOR4& v, VECTOR4* u, VECTOR4* w)
{
    VECTOR4 candidate = Cross3(v, VECTOR4{1.0f, 0.0f, 0.0f, 0.0f});
    if (XyzAllZero(candidate))
        candidate = Cross3(v, VECTOR4{0.0f, 1.0f, 0.0f, 0.0f});
    if (XyzAllZero(candidate))
        candidate = Cross3(v, VECTOR4{0.0f, 0.0f, 1.0f, 0.0f});
    *u = Normalise0(candidate);
    *w = Normalise0(Cross3(v, *u));
}

// TRIANGLE: stored form and the ray-plane point test

bool TRIANGLE::Read(CHUNK_STREAM& stream)
{
    // All nine values or nothing: a truncated record leaves the triangle as it was.
    if (!stream.Fits(36))
        return false;
    ReadVector3(&_p0.x, stream);
    ReadVector3(&_p1.x, stream);
    ReadVector3(&_p2.x, stream);
    _edge1 = VECTOR4{_p1.x - _p0.x, _p1.y - _p0.y, _p1.z - _p0.z, 0.0f};
    _edge2 = VECTOR4{_p2.x - _p0.x, _p2.y - _p0.y, _p2.z - _p0.z, 0.0f};
    _k = _edge2.y * _edge1.z - _edge2.z * _edge1.y;
    return true;
}

void TRIANGLE::Write(STREAM& stream) const
{
    const float v[9] = {_p0.x, _p0.y, _p0.z, _p1.x, _p1.y, _p1.z, _p2.x, _p2.y, _p2.z};
    for (float value : v)
        stream.WriteF32(value);
}

bool TRIANGLE::IntersectRayPoint(const RAY& ray, VECTOR4* out) const
{
    const VECTOR4 n = Cross3(_edge1, _edge2);
    if (std::fabs(n.x) < 0.00001f && std::fabs(n.y) < 0.00001f && std::fabs(n.z) < 0.00001f)
        return false;
    const float a = Dot3(n, ray._direction);
    if (!(std::fabs(a) >= 0.0001f))
        return false;
    const float t = -Dot3(ray._origin - _p0, n) / a;
    if (!(t >= 0.0f))
        return false;
    *out = ray._origin + ray._direction * t;
    const VECTOR4 w = *out - _p0;
    const float d1 = Dot3(w, _edge2), d2 = Dot3(w, _edge1);
    const float e12 = Dot3(_edge1, _edge2), e11 = Dot3(_edge1, _edge1), e22 = Dot3(_edge2, _edge2);
    const float z = e12 * e12 - e22 * e11;
    const float s = (d1 * e12 - d2 * e22) / z;
    const float u = (d2 * e12 - d1 * e11) / z;
    return !(s < 0.0f || s > 1.0f || u < 0.0f || s + u > 1.0f);
}

void TRIANGLE::RandomPoint(VECTOR4* out) const
{
    const float f = RandomUnit();
    const float g = RandomUnit() * (1.0f - f);
    const float h = 1.0f - f - g;
    *out = VECTOR4{f * _p0.x + g * _p1.x + h * _p2.x, f * _p0.y + g * _p1.y + h * _p2.y,
                   f * _p0.z + g * _p1.z + h * _p2.z, 0.0f};
}

bool PointInTriangleXZ(const VECTOR4& a, const VECTOR4& b, const VECTOR4& c, const VECTOR4& p)
{
    const bool s1 = CrossY(p - a, b - a) >= 0.0f;
    const bool s2 = CrossY(p - b, c - b) >= 0.0f;
    const bool s3 = CrossY(p - c, a - c) >= 0.0f;
    return s1 == s2 && s2 == s3;
}

bool PointInPolygonXZ(const VECTOR4* vertices, u32 count, const VECTOR4& point)
{
    i32 winding = 0;
    for (u32 i = 0; i < count; ++i)
    {
        const VECTOR4& v1 = vertices[i];
        const VECTOR4& v2 = vertices[i + 1 < count ? i + 1 : 0];
        const float isLeft = (v2.x - v1.x) * (point.z - v1.z) - (v2.z - v1.z) * (point.x - v1.x);
        if (v1.z <= point.z && point.z < v2.z)
        {
            if (isLeft > 0.0f)
                ++winding;
        }
        else if (v2.z <= point.z && point.z < v1.z)
        {
            if (isLeft < 0.0f)
                --winding;
        }
    }
    return winding != 0;
}

float SignedAngleAroundAxis(const VECTOR4& u, const VECTOR4& v, const VECTOR4& axis)
{
    const VECTOR4 a = Normalise0(axis);
    const VECTOR4 up = Normalise0(u - a * Dot3(a, u));
    const VECTOR4 vp = Normalise0(v - a * Dot3(a, v));
    float c = Dot3(vp, up);
    c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
    const float angle = Acos(c);
    const float h = Dot3(Cross3(up, vp), axis);
    float sign;
    if (h == 0.0f)
        sign = c >= 0.0f ? 1.0f : -1.0f;
    else if (std::isnan(h))
        sign = 0.0f;
    else
        sign = h > 0.0f ? 1.0f : -1.0f;
    return angle * sign;
}

bool MatrixAdoptAxesOutsideCone(MATRIX& m, const MATRIX& target, float angle)
{
    const VECTOR4 d = target._rows[3] - m._rows[3];
    if (std::fabs(d.x) < 0.0001f && std::fabs(d.y) < 0.0001f && std::fabs(d.z) < 0.0001f)
        return false;
    if (!(Dot3(Normalise0(d), m._rows[2]) <= Cos(angle)))
        return false;
    const float s0 = LengthEstimate(m._rows[0]);
    const float s1 = LengthEstimate(m._rows[1]);
    const float s2 = LengthEstimate(m._rows[2]);
    SetXyz(m._rows[2], target._rows[2]);
    SetXyz(m._rows[1], target._rows[1]);
    MATRIX::OrthonormalizeFromZ(m);
    m._rows[0] = ScaleXyz(m._rows[0], s0);
    m._rows[1] = ScaleXyz(m._rows[1], s1);
    m._rows[2] = ScaleXyz(m._rows[2], s2);
    return true;
}

void MatrixMakeUpright(MATRIX& m)
{
    const float s0 = LengthEstimate(m._rows[0]);
    const float s1 = LengthEstimate(m._rows[1]);
    const float s2 = LengthEstimate(m._rows[2]);
    const VECTOR4 z = Normalise0(VECTOR4{-m._rows[0].z, 0.0f, m._rows[0].x, 0.0f});
    const VECTOR4 x = Normalise0(Cross3(VECTOR4{0.0f, 1.0f, 0.0f, 0.0f}, z));
    m._rows[0] = x * s0;
    m._rows[1] = VECTOR4{0.0f, s1, 0.0f, 0.0f};
    m._rows[2] = z * s2;
}

void MatrixKeepHeadingOnly(MATRIX& out, const MATRIX& m)
{
    const VECTOR4 heading{m._rows[2].x, 0.0f, m._rows[2].z, 0.0f};
    // A vertical Z axis has no heading; the zero-row repair would otherwise invent one.
    if (XyzAllZero(heading))
    {
        out = m;
        return;
    }
    MATRIX r = MATRIX_IDENTITY;
    r._rows[2] = Normalise0(heading);
    if (!MATRIX::OrthonormalizeFromY(r))
    {
        out = m;
        return;
    }
    const MATRIX source = m; // out may be m itself
    for (int i = 0; i < 3; ++i)
    {
        const float s = LengthEstimate(source._rows[i]);
        out._rows[i] = VECTOR4{r._rows[i].x * s, r._rows[i].y * s, r._rows[i].z * s, 0.0f};
    }
    out._rows[3] = VECTOR4{source._rows[3].x, source._rows[3].y, source._rows[3].z, 1.0f};
}

float RadicalInverse(u32 index, u32 base)
{
    // Base 0 divides by zero and base 1 never ends.
    if (base < 2)
        return 0.0f;
    const float inverseBase = 1.0f / float(base);
    float r = 0.0f;
    float f = inverseBase;
    while (index != 0)
    {
        r += float(index % base) * f;
        index /= base;
        f *= inverseBase;
    }
    // Large indexes round up to 1 in single precision; the sequence stays below 1.
    return r < 1.0f ? r : 0.99999994f;
}
} // namespace KMT
