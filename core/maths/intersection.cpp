// Triangle, sphere, cone, frustum and plane intersection tests.
#include "core/maths/intersection.h"

#include "core/maths/frustum.h"
#include "core/maths/geometry_helpers.h"

#include <cmath>

namespace KMT
{
void TRIANGLE::Set(const VECTOR4& p0, const VECTOR4& p1, const VECTOR4& p2)
{
    _p0 = VECTOR4{p0.x, p0.y, p0.z, 1.0f};
    _p1 = VECTOR4{p1.x, p1.y, p1.z, 1.0f};
    _p2 = VECTOR4{p2.x, p2.y, p2.z, 1.0f};
    _edge1 = VECTOR4{_p1.x - _p0.x, _p1.y - _p0.y, _p1.z - _p0.z, 0.0f};
    _edge2 = VECTOR4{_p2.x - _p0.x, _p2.y - _p0.y, _p2.z - _p0.z, 0.0f};
    _k = _edge2.y * _edge1.z - _edge2.z * _edge1.y;
}

bool TRIANGLE::IntersectRay(const RAY& ray, float* t) const
{
    const VECTOR4 edge1 = _p1 - _p0;
    const VECTOR4 edge2 = _p2 - _p0;
    const VECTOR4 pvec = Cross3(ray._direction, edge2);
    const float det = Dot3(edge1, pvec);
    // Also refuses a NaN determinant.
    if (!(std::fabs(det) >= 1e-6f))
        return false;
    const float inverse = 1.0f / det;
    const VECTOR4 tvec = ray._origin - _p0;
    const float u = Dot3(tvec, pvec) * inverse;
    if (u < 0.0f || u > 1.0f)
        return false;
    const VECTOR4 qvec = Cross3(tvec, edge1);
    const float v = Dot3(ray._direction, qvec) * inverse;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float hit = Dot3(edge2, qvec) * inverse;
    if (!(hit >= 1e-6f))
        return false;
    *t = hit;
    return true;
}

bool TRIANGLE::IntersectSegment(const SEGMENT& segment, VECTOR4* hitPoint) const
{
    const VECTOR4 delta = segment._end - segment._start;
    VECTOR4 direction = delta;
    VECTOR3::SetLength(direction, 1.0f);
    float t = 0.0f;
    if (!IntersectRay(RAY{segment._start, direction}, &t))
        return false;
    if (!(t < LengthEstimate(delta)))
        return false;
    *hitPoint = segment._start + direction * t;
    return true;
}

bool SPHERE::IntersectLine(const VECTOR4& sphere, const RAY& line, i32* count, VECTOR4* first,
                           VECTOR4* second)
{
    const VECTOR4& o = line._origin;
    const VECTOR4& dir = line._direction;
    const VECTOR4 d = o - sphere;
    const float a = Dot3(dir, dir);
    // A zero direction gives no line and would turn every parameter into NaN.
    if (!(a > 0.0f))
    {
        *count = 0;
        return false;
    }
    const float b = 2.0f * Dot3(dir, d);
    const float disc = b * b - 4.0f * a * (Dot3(d, d) - sphere.w * sphere.w);
    if (disc < -1e-6f)
    {
        *count = 0;
        return false;
    }
    const float inverseTwoA = ReciprocalEstimate(2.0f * a);
    if (disc > 1e-6f)
    {
        *count = 2;
        const float s = _mm_cvtss_f32(_mm_mul_ss(_mm_set_ss(disc), ReciprocalSqrt(_mm_set1_ps(disc), 2)));
        const float t1 = (s - b) * inverseTwoA;
        const float t2 = (-b - s) * inverseTwoA;
        *first = VECTOR4{o.x + t1 * dir.x, o.y + t1 * dir.y, o.z + t1 * dir.z, first->w};
        *second = VECTOR4{o.x + t2 * dir.x, o.y + t2 * dir.y, o.z + t2 * dir.z, second->w};
        return true;
    }
    *count = 1;
    const float t = -b * inverseTwoA;
    *first = VECTOR4{o.x + t * dir.x, o.y + t * dir.y, o.z + t * dir.z, first->w};
    return true;
}

bool SPHERE::IntersectsCone(const VECTOR4& sphere, const CONE& cone)
{
    const float r = sphere.w;
    const VECTOR4 d = sphere - cone._apex;
    const float d2 = Dot3(d, d);
    const float t = Dot3(cone._axis, d);
    const float k = cone._cosHalfAngle;
    const float e = k * k * d2 - t * t;
    const float m = t * cone._sinHalfAngle;
    float q;
    if (r > m)
        q = e - r * r;
    else
        q = (e < 0.0f) ? r * r - e : e - r * r;
    const bool touchesInfiniteCone = e < 0.0f || 2.0f * r * m > q;
    return touchesInfiniteCone && t <= r + cone._length && t >= -r;
}

bool SPHERE::IntersectsFrustum(const VECTOR4& sphere, const FRUSTUM& frustum)
{
    const float r = sphere.w;
    const VECTOR4 d = sphere - frustum._eye;
    const float h = Dot3(frustum._forward, d);
    if (h >= r + frustum._far || frustum._near - r >= h)
        return false;
    const float n = frustum._near;
    const float r2 = r * r;
    const float ws = std::fabs(Dot3(frustum._side, d)) * n - h * frustum._halfWidth;
    if (ws > 0.0f && ws * ws >= r2 * (frustum._halfWidth * frustum._halfWidth + n * n))
        return false;
    const float wu = std::fabs(Dot3(frustum._up, d)) * n - h * frustum._halfHeight;
    if (wu > 0.0f && wu * wu >= r2 * (frustum._halfHeight * frustum._halfHeight + n * n))
        return false;
    return true;
}

bool PlaneIntersectThree(VECTOR4* point, const PLANE& a, const PLANE& b, const PLANE& c)
{
    const VECTOR4 na = AsVector(a), nb = AsVector(b), nc = AsVector(c);
    const VECTOR4 bc = Cross3(nb, nc);
    const float det = Dot3(na, bc);
    // A NaN determinant is refused as well.
    if (!(std::fabs(det) >= 1e-5f))
        return false;
    const VECTOR4 ca = Cross3(nc, na);
    const VECTOR4 ab = Cross3(na, nb);
    // A true division: volumes built from axis-aligned planes get exact corners, so that faces
    // shared by two volumes are seen as touching.
    const float scale = -1.0f / det;
    *point = VECTOR4{(a.w * bc.x + b.w * ca.x + c.w * ab.x) * scale,
                     (a.w * bc.y + b.w * ca.y + c.w * ab.y) * scale,
                     (a.w * bc.z + b.w * ca.z + c.w * ab.z) * scale, 0.0f};
    return true;
}

void BoundingSphereOf4(VECTOR4* sphere, const VECTOR4 points[4])
{
    const __m128 sum = _mm_add_ps(_mm_add_ps(Load(points[0]), Load(points[1])),
                                  _mm_add_ps(Load(points[2]), Load(points[3])));
    // 0.25 exactly: coincident points then give a centre on them and radius 0.
    const VECTOR4 centre = ToVector4(_mm_mul_ps(sum, _mm_set1_ps(0.25f)));
    float largest = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        const VECTOR4 d = points[i] - centre;
        const float d2 = Dot3(d, d);
        if (d2 > largest)
            largest = d2;
    }
    *sphere = VECTOR4{centre.x, centre.y, centre.z, SqrtEstimate(largest)};
}
} // namespace KMT
