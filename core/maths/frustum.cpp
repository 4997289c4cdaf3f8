// View frustum builders, transforms, corners, hull and bounds.
#include "core/maths/frustum.h"

#include "core/maths/box.h"
#include "core/maths/geometry_helpers.h"
#include "core/maths/intersection.h"
#include "core/maths/vector_primitives.h"

namespace KMT
{
namespace
{
// Normal slots: 0 for plane 4, 1 for plane 5, 2 for plane 2, 3 for plane 3.
enum : int
{
    NORMAL_UP = 0,
    NORMAL_DOWN = 1,
    NORMAL_SIDE_PLUS = 2,
    NORMAL_SIDE_MINUS = 3,
};

VECTOR4 Column(const MATRIX& m, int j)
{
    return VECTOR4{m(0, j), m(1, j), m(2, j), m(3, j)};
}

// v over the length of its x, y, z; a zero x, y, z stays as it is rather than becoming NaN.
VECTOR4 Unit(const VECTOR4& v)
{
    if (XyzAllZero(v))
        return v;
    const __m128 length = Reciprocal(ReciprocalSqrt(_mm_set1_ps(Dot3(v, v)), 1), 1);
    return ToVector4(_mm_mul_ps(Load(v), Reciprocal(length, 1)));
}

void SetCameraFrame(FRUSTUM& f, float forwardZ)
{
    f._eye = VECTOR4{0.0f, 0.0f, 0.0f, 0.0f};
    f._side = VECTOR4{-1.0f, 0.0f, 0.0f, 0.0f};
    f._up = VECTOR4{0.0f, 1.0f, 0.0f, 0.0f};
    f._forward = VECTOR4{0.0f, 0.0f, forwardZ, 0.0f};
}

void SetPlaneAndNormal(FRUSTUM& f, int plane, int normalSlot, const VECTOR4& v)
{
    f._planes._planes[plane] = AsPlane(v);
    f._normals[normalSlot] = VECTOR4{v.x, v.y, v.z, 0.0f};
}

// Planes 4, 5, 2 and 3 of a projection: the clip-space side tests as outward planes.
void SidePlanesFromColumns(FRUSTUM& f, const MATRIX& m)
{
    const VECTOR4 c0 = Column(m, 0), c1 = Column(m, 1), c3 = Column(m, 3);
    SetPlaneAndNormal(f, 4, NORMAL_UP, -Unit(c3 - c1));
    SetPlaneAndNormal(f, 5, NORMAL_DOWN, -Unit(c3 + c1));
    SetPlaneAndNormal(f, 2, NORMAL_SIDE_PLUS, -Unit(c3 + c0));
    SetPlaneAndNormal(f, 3, NORMAL_SIDE_MINUS, -Unit(c3 - c0));
}

bool AllOutside(const PLANE& plane, const VECTOR4 points[8])
{
    for (int i = 0; i < 8; ++i)
    {
        if (PlaneValue(plane, points[i]) < 0.0f)
            return false;
    }
    return true;
}
} // namespace

void FRUSTUM::Build(FRUSTUM& f, const MATRIX& projection, float nearDistance, float farDistance)
{
    SetCameraFrame(f, -1.0f);
    f._near = nearDistance;
    f._far = farDistance;
    SidePlanesFromColumns(f, projection);
    f._planes._planes[1] = PLANE::FromPointNormal(VECTOR4{0.0f, 0.0f, -farDistance, 1.0f}, f._forward);
    const VECTOR4 n = Normalise0(-f._forward);
    f._planes._planes[0] = PLANE{n.x, n.y, n.z, -(n.z * -nearDistance)};
    // Planes that do not meet (a degenerate matrix) leave zero half extents.
    VECTOR4 p{0.0f, 0.0f, 0.0f, 0.0f};
    PlaneIntersectThree(&p, f._planes._planes[0], f._planes._planes[4], f._planes._planes[2]);
    f._halfWidth = -p.x;
    f._halfHeight = p.y;
}

void FRUSTUM::BuildFromClipMatrix(FRUSTUM& f, const MATRIX& m, u8 zeroToOneDepth, u8 reversedDepth)
{
    SetCameraFrame(f, 1.0f);
    SidePlanesFromColumns(f, m);
    const VECTOR4 c2 = Column(m, 2), c3 = Column(m, 3);
    const VECTOR4 nearPlane = zeroToOneDepth ? -Unit(c2) : -Unit(c3 + c2);
    const VECTOR4 farPlane = -Unit(c3 - c2);
    f._planes._planes[0] = AsPlane(reversedDepth ? farPlane : nearPlane);
    f._planes._planes[1] = AsPlane(reversedDepth ? nearPlane : farPlane);
    // Planes that do not meet (a degenerate matrix) leave zero extents and distances.
    VECTOR4 a{0.0f, 0.0f, 0.0f, 0.0f}, b{0.0f, 0.0f, 0.0f, 0.0f};
    PlaneIntersectThree(&a, f._planes._planes[0], f._planes._planes[4], f._planes._planes[2]);
    PlaneIntersectThree(&b, f._planes._planes[1], f._planes._planes[4], f._planes._planes[2]);
    f._halfWidth = -a.x;
    f._halfHeight = a.y;
    f._near = a.z;
    f._far = b.z;
}

void FRUSTUM::SetPerspective(FRUSTUM& f, float fovY, float nearDistance, float farDistance, float aspect,
                             float scale)
{
    SetCameraFrame(f, -1.0f);
    f._near = nearDistance;
    f._far = farDistance;
    const float t = Tan(fovY * 0.5f);
    const float h = t * nearDistance * scale;
    // The scale enters the width twice, as callers expect.
    const float w = h * aspect * scale;
    f._halfHeight = h;
    f._halfWidth = w;
    f._normals[NORMAL_UP] = Normalise0(VECTOR4{0.0f, nearDistance, h, 0.0f});
    f._normals[NORMAL_DOWN] = Normalise0(VECTOR4{0.0f, -nearDistance, h, 0.0f});
    f._normals[NORMAL_SIDE_PLUS] = Normalise0(VECTOR4{-nearDistance, 0.0f, w, 0.0f});
    f._normals[NORMAL_SIDE_MINUS] = Normalise0(VECTOR4{nearDistance, 0.0f, w, 0.0f});
    UpdatePlanes(f);
}

void FRUSTUM::SetPerspectiveWH(FRUSTUM& f, float fovY, float height, float width, float nearDistance,
                               float farDistance, float scale)
{
    SetCameraFrame(f, -1.0f);
    f._near = nearDistance;
    f._far = farDistance;
    const float h = Tan(fovY * 0.5f) * nearDistance * scale;
    const float w = h * width / height;
    f._halfHeight = h;
    f._halfWidth = w;
    f._normals[NORMAL_UP] = Normalise0(VECTOR4{0.0f, nearDistance, h, 0.0f});
    f._normals[NORMAL_DOWN] = Normalise0(VECTOR4{0.0f, -nearDistance, h, 0.0f});
    f._normals[NORMAL_SIDE_PLUS] = Normalise0(VECTOR4{-nearDistance, 0.0f, w, 0.0f});
    f._normals[NORMAL_SIDE_MINUS] = Normalise0(VECTOR4{nearDistance, 0.0f, w, 0.0f});
    UpdatePlanes(f);
}

void FRUSTUM::FromOrientedBox(FRUSTUM& f, const ORIENTED_BOX& box)
{
    f._side = box._axisX;
    f._up = box._axisY;
    f._forward = box.AxisZ();
    f._eye = box._centre - f._forward * box._halfExtents.z;
    f._near = 0.00001f;
    f._far = 2.0f * box._halfExtents.z;
    f._halfWidth = box._halfExtents.x;
    f._halfHeight = box._halfExtents.y;
    f._normals[NORMAL_UP] = box._axisY;
    f._normals[NORMAL_DOWN] = -box._axisY;
    f._normals[NORMAL_SIDE_PLUS] = box._axisX;
    f._normals[NORMAL_SIDE_MINUS] = -box._axisX;
    UpdatePlanes(f);
}

void FRUSTUM::UpdatePlanes(FRUSTUM& f)
{
    const VECTOR4 nc = f._eye + f._forward * f._near;
    const VECTOR4 fc = f._eye + f._forward * f._far;
    const VECTOR4 e = f._side * f._halfWidth;
    const VECTOR4 u = f._up * f._halfHeight;
    PLANE* planes = f._planes._planes;
    planes[3] = PLANE::FromPointNormal(nc - e, f._normals[NORMAL_SIDE_MINUS]);
    planes[2] = PLANE::FromPointNormal(nc + e, f._normals[NORMAL_SIDE_PLUS]);
    planes[5] = PLANE::FromPointNormal(nc - u, f._normals[NORMAL_DOWN]);
    planes[4] = PLANE::FromPointNormal(nc + u, f._normals[NORMAL_UP]);
    const VECTOR4 n = Normalise0(-f._forward);
    planes[0] = PLANE{n.x, n.y, n.z, -Dot3(n, nc)};
    planes[1] = PLANE::FromPointNormal(fc, f._forward);
}

void FRUSTUM::UpdateFarPlane(FRUSTUM& f)
{
    const VECTOR4 n = Normalise0(f._forward);
    const VECTOR4 fc = f._eye + f._forward * f._far;
    f._planes._planes[1] = PLANE{n.x, n.y, n.z, -Dot3(n, fc)};
}

void PlaneTransform(PLANE& plane, const MATRIX& m)
{
    const VECTOR4 n = AsVector(plane);
    const VECTOR4 rotated = Normalise0(RotateByRows(n, m));
    const VECTOR4 p = VECTOR4{-plane.w * n.x, -plane.w * n.y, -plane.w * n.z, 0.0f};
    const VECTOR4 moved = TransformPoint(p, m);
    plane = PLANE{rotated.x, rotated.y, rotated.z, -Dot3(rotated, moved)};
}

void FRUSTUM::Transform(FRUSTUM& f, const MATRIX& m)
{
    f._eye = TransformPoint(f._eye, m);
    f._forward = RotateByRows(f._forward, m);
    f._side = RotateByRows(f._side, m);
    f._up = RotateByRows(f._up, m);
    for (VECTOR4& normal : f._normals)
        normal = RotateByRows(normal, m);
    static constexpr int ORDER[6] = {4, 5, 2, 3, 0, 1};
    for (int index : ORDER)
        PlaneTransform(f._planes._planes[index], m);
}

void FRUSTUM::GetCorners(const FRUSTUM& f, VECTOR4 out[8])
{
    const VECTOR4 nc = f._eye + f._forward * f._near;
    const VECTOR4 fc = f._eye + f._forward * f._far;
    const VECTOR4 e = f._side * f._halfWidth;
    const VECTOR4 u = f._up * f._halfHeight;
    const float k = f._far * ReciprocalEstimate(f._near);
    out[0] = fc + (-e - u) * k;
    out[1] = nc - e - u;
    out[2] = fc + (-e + u) * k;
    out[3] = nc - e + u;
    out[4] = fc + (e - u) * k;
    out[5] = nc + e - u;
    out[6] = fc + (e + u) * k;
    out[7] = nc + e + u;
}

void FRUSTUM::BuildHullTriangles(const FRUSTUM& f, TRIANGLE out[12])
{
    VECTOR4 c[8];
    GetCorners(f, c);
    static constexpr int TRIPLES[12][3] = {{1, 3, 7}, {1, 7, 5}, {5, 7, 6}, {5, 6, 4}, {4, 6, 2}, {4, 2, 0},
                                           {0, 2, 3}, {0, 3, 1}, {7, 3, 2}, {7, 2, 6}, {5, 4, 0}, {5, 0, 1}};
    for (int i = 0; i < 12; ++i)
        out[i].Set(c[TRIPLES[i][0]], c[TRIPLES[i][1]], c[TRIPLES[i][2]]);
}

void FRUSTUM::GetBoundingSphere(const FRUSTUM& f, VECTOR4& out)
{
    const float c = (f._near + f._far) * 0.5f;
    const float k = f._far * ReciprocalEstimate(f._near);
    const float kw = k * f._halfWidth, kh = k * f._halfHeight;
    const float squared = c * c + kw * kw + kh * kh;
    const float radius = _mm_cvtss_f32(Reciprocal(ReciprocalSqrt(_mm_set1_ps(squared), 1), 1));
    const VECTOR4 centre = f._eye + f._forward * (f._near + c);
    out = VECTOR4{centre.x, centre.y, centre.z, radius};
}

void FRUSTUM::GetBoundingBox(const FRUSTUM& f, ORIENTED_BOX& out)
{
    const float c = (f._near + f._far) * 0.5f;
    const float k = f._far * ReciprocalEstimate(f._near);
    out._centre = f._eye + f._forward * (f._near + c);
    out._halfExtents = VECTOR4{c, k * f._halfWidth, k * f._halfHeight, 1.0f};
    out._axisX = f._forward;
    out._axisY = f._side;
}

void FRUSTUM::Copy(FRUSTUM& f, const FRUSTUM& source)
{
    f._planes = source._planes;
    f._eye = source._eye;
    f._side = source._side;
    f._up = source._up;
    f._forward = source._forward;
    for (int i = 0; i < 4; ++i)
        f._normals[i] = source._normals[i];
    f._near = source._near;
    f._far = source._far;
    f._halfWidth = source._halfWidth;
    f._halfHeight = source._halfHeight;
}

bool FRUSTUM::IntersectsFrustum(const FRUSTUM& a, const FRUSTUM& b)
{
    VECTOR4 corners[8];
    GetCorners(a, corners);
    for (const PLANE& plane : b._planes._planes)
    {
        if (AllOutside(plane, corners))
            return false;
    }
    GetCorners(b, corners);
    for (const PLANE& plane : a._planes._planes)
    {
        if (AllOutside(plane, corners))
            return false;
    }
    return true;
}
} // namespace KMT
