// View frustum builders and queries against closed forms and GLM projections.
#include "core/maths/frustum.h"

#include "core/maths/box.h"
#include "core/maths/intersection.h"
#include "core/tests/geometry_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace KMT;
using namespace KMT::TEST;

namespace
{
const MATRIX IDENTITY{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

FRUSTUM Perspective90()
{
    FRUSTUM f;
    FRUSTUM::SetPerspective(f, 1.5707964f, 1.0f, 10.0f, 1.0f, 1.0f);
    return f;
}

bool Inside(const FRUSTUM& f, const VECTOR4& p)
{
    return PLANE_VOLUME::ContainsPoint(f._planes, p);
}

// Clip-space test of a point through a GLM projection, with its distance to the nearest bound.
bool InsideClip(const glm::mat4& projection, const VECTOR4& p, bool zeroToOne, double* margin)
{
    const glm::dvec4 clip = glm::dmat4(projection) * glm::dvec4(p.x, p.y, p.z, 1.0);
    const double w = clip.w;
    const double zLow = zeroToOne ? 0.0 : -w;
    *margin = std::min({w - std::fabs(clip.x), w - std::fabs(clip.y), clip.z - zLow, w - clip.z}) /
              std::max(1.0, std::fabs(w));
    return w > 0 && std::fabs(clip.x) < w && std::fabs(clip.y) < w && clip.z > zLow && clip.z < w;
}
} // namespace

TEST(MathsFrustum, PerspectiveKnownValues)
{
    const FRUSTUM f = Perspective90();
    EXPECT_NEAR(f._halfWidth, 1.0f, 1e-5f);
    EXPECT_NEAR(f._halfHeight, 1.0f, 1e-5f);
    ExpectNearPlane(f._planes._planes[0], PLANE{0, 0, 1, 1}, 1e-6);
    ExpectNearPlane(f._planes._planes[1], PLANE{0, 0, -1, -10}, 1e-5);
    ExpectNearPlane(f._planes._planes[2], PLANE{-0.7071068f, 0, 0.7071068f, 0}, 1e-4);
    ExpectNearPlane(f._planes._planes[3], PLANE{0.7071068f, 0, 0.7071068f, 0}, 1e-4);
    ExpectNearPlane(f._planes._planes[4], PLANE{0, 0.7071068f, 0.7071068f, 0}, 1e-4);
    ExpectNearPlane(f._planes._planes[5], PLANE{0, -0.7071068f, 0.7071068f, 0}, 1e-4);
    // The eye is outside the near plane (s = 1).
    EXPECT_NEAR(PlaneValueReference(f._planes._planes[0], VECTOR4{0, 0, 0, 1}), 1.0, 1e-6);
    EXPECT_FALSE(Inside(f, VECTOR4{0, 0, 0, 1}));
    EXPECT_TRUE(Inside(f, VECTOR4{0, 0, -5, 1}));
    // A point exactly on a plane counts as outside.
    EXPECT_FALSE(Inside(f, VECTOR4{0, 0, -1, 1}));
    EXPECT_FALSE(Inside(f, VECTOR4{0, 0, -10, 1}));

    VECTOR4 corners[8];
    FRUSTUM::GetCorners(f, corners);
    ExpectNear3(corners[1], VECTOR4{1, -1, -1, 0}, 1e-5);
    ExpectNear3(corners[6], VECTOR4{-10, 10, -10, 0}, 1e-4);
    ExpectNear3(corners[7], VECTOR4{-1, 1, -1, 0}, 1e-5);
    ExpectNear3(corners[0], VECTOR4{10, -10, -10, 0}, 1e-4);
    // Every corner lies on its three planes.
    for (int i = 0; i < 8; ++i)
    {
        const int depthPlane = (i & 1) ? 0 : 1;
        const int upPlane = (i & 2) ? 4 : 5;
        const int sidePlane = (i & 4) ? 2 : 3;
        for (int p : {depthPlane, upPlane, sidePlane})
            EXPECT_NEAR(PlaneValueReference(f._planes._planes[p], corners[i]), 0.0, 1e-4) << i << " " << p;
    }
}

TEST(MathsFrustum, ScaleAndAspect)
{
    FRUSTUM f;
    FRUSTUM::SetPerspective(f, 1.0f, 2.0f, 50.0f, 1.5f, 2.0f);
    const float h = std::tan(0.5f) * 2.0f * 2.0f;
    EXPECT_NEAR(f._halfHeight, h, 1e-4f);
    EXPECT_NEAR(f._halfWidth, h * 1.5f * 2.0f, 1e-4f); // the scale enters the width twice
    FRUSTUM g;
    FRUSTUM::SetPerspectiveWH(g, 1.0f, 600.0f, 900.0f, 2.0f, 50.0f, 2.0f);
    EXPECT_NEAR(g._halfHeight, h, 1e-4f);
    EXPECT_NEAR(g._halfWidth, h * 1.5f, 1e-4f); // and once here
}

TEST(MathsFrustum, BuildFromProjectionMatrix)
{
    MATRIX m{};
    m._rows[0] = VECTOR4{1, 0, 0, 0};  // column 0 = (1, 0, 0, 0)
    m._rows[1] = VECTOR4{0, 1, 0, 0};  // column 1 = (0, 1, 0, 0)
    m._rows[2] = VECTOR4{0, 0, 0, -1}; // column 3 = (0, 0, -1, 0)
    FRUSTUM f;
    FRUSTUM::Build(f, m, 1.0f, 10.0f);
    ExpectNearPlane(f._planes._planes[2], PLANE{-0.7071f, 0, 0.7071f, 0}, 1e-4);
    ExpectNearPlane(f._planes._planes[4], PLANE{0, 0.7071f, 0.7071f, 0}, 1e-4);
    EXPECT_NEAR(f._halfWidth, 1.0f, 1e-4f);
    EXPECT_NEAR(f._halfHeight, 1.0f, 1e-4f);
    EXPECT_EQ(f._normals[0].w, 0.0f);
    const FRUSTUM p = Perspective90();
    for (int i = 0; i < 6; ++i)
        ExpectNearPlane(f._planes._planes[i], p._planes._planes[i], 1e-4);

    // A GLM perspective (right-handed, depth -1..1): the same volume as SetPerspective.
    const float fov = 0.9f, aspect = 1.7f;
    const glm::mat4 projection = glm::perspective(fov, aspect, 0.3f, 80.0f);
    FRUSTUM::Build(f, FromGlm(projection), 0.3f, 80.0f);
    FRUSTUM reference;
    FRUSTUM::SetPerspective(reference, fov, 0.3f, 80.0f, aspect, 1.0f);
    EXPECT_NEAR(f._halfWidth, reference._halfWidth, 1e-4f);
    EXPECT_NEAR(f._halfHeight, reference._halfHeight, 1e-4f);
    for (int i = 0; i < 6; ++i)
        ExpectNearPlane(f._planes._planes[i], reference._planes._planes[i], 2e-4);

    RANDOM_SOURCE random(31);
    int inside = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const VECTOR4 p = random.Point(60);
        double margin = 0;
        const bool expected = InsideClip(projection, p, false, &margin);
        if (std::fabs(margin) < 1e-3)
            continue;
        ASSERT_EQ(Inside(f, p), expected) << i;
        inside += expected;
    }
    EXPECT_GT(inside, 100);
}

TEST(MathsFrustum, BuildFromClipMatrixDepthForms)
{
    const float fov = 1.1f, aspect = 1.3f, n = 0.5f, fr = 200.0f;
    struct CASE
    {
        const char* name;
        glm::mat4 projection;
        u8 zeroToOne, reversed;
    } cases[] = {
        {"minus one to one", glm::perspectiveLH_NO(fov, aspect, n, fr), 0, 0},
        {"zero to one", glm::perspectiveLH_ZO(fov, aspect, n, fr), 1, 0},
        // Reversed depth: near maps to 1 and far to 0.
        {"zero to one reversed", glm::perspectiveLH_ZO(fov, aspect, fr, n), 1, 1},
    };
    for (const CASE& c : cases)
    {
        FRUSTUM f;
        FRUSTUM::BuildFromClipMatrix(f, FromGlm(c.projection), c.zeroToOne, c.reversed);
        ExpectNear3(f._forward, VECTOR4{0, 0, 1, 0}, 0, c.name);
        EXPECT_NEAR(f._near, n, 1e-3f) << c.name;
        EXPECT_NEAR(f._far, fr, 0.5f) << c.name;
        EXPECT_NEAR(f._halfHeight, std::tan(fov / 2) * n, 1e-4f) << c.name;
        EXPECT_NEAR(f._halfWidth, std::tan(fov / 2) * n * aspect, 1e-4f) << c.name;
        // Plane 0 faces the eye, plane 1 faces away, whatever the depth form.
        EXPECT_LT(f._planes._planes[0].z, -0.99f) << c.name;
        EXPECT_GT(f._planes._planes[1].z, 0.99f) << c.name;
        RANDOM_SOURCE random(32);
        for (int i = 0; i < 5000; ++i)
        {
            const VECTOR4 p = random.Point(150);
            double margin = 0;
            const bool expected = InsideClip(c.projection, p, c.zeroToOne != 0, &margin);
            if (std::fabs(margin) < 1e-3)
                continue;
            ASSERT_EQ(Inside(f, p), expected) << c.name << " " << i;
        }
    }
}

TEST(MathsFrustum, ReversedDepthSwapsNearAndFarPlanes)
{
    const glm::mat4 forward = glm::perspectiveLH_ZO(1.0f, 1.0f, 1.0f, 100.0f);
    const glm::mat4 reversed = glm::perspectiveLH_ZO(1.0f, 1.0f, 100.0f, 1.0f);
    FRUSTUM a, b;
    FRUSTUM::BuildFromClipMatrix(a, FromGlm(forward), 1, 0);
    FRUSTUM::BuildFromClipMatrix(b, FromGlm(reversed), 1, 1);
    ExpectNearPlane(a._planes._planes[0], b._planes._planes[0], 1e-3);
    ExpectNearPlane(a._planes._planes[1], b._planes._planes[1], 1e-2);
    EXPECT_NEAR(b._near, 1.0f, 1e-3f);
    // The same reversed matrix read without the flag takes the far plane as plane 0.
    FRUSTUM c;
    FRUSTUM::BuildFromClipMatrix(c, FromGlm(reversed), 1, 0);
    EXPECT_NEAR(c._near, 100.0f, 0.5f);
}

TEST(MathsFrustum, FromOrientedBox)
{
    ORIENTED_BOX box;
    box._centre = VECTOR4{1, 2, 3, 1};
    box._halfExtents = VECTOR4{0.5f, 0.5f, 0.5f, 0};
    box._axisX = VECTOR4{1, 0, 0, 0};
    box._axisY = VECTOR4{0, 1, 0, 0};
    FRUSTUM f;
    FRUSTUM::FromOrientedBox(f, box);
    EXPECT_EQ(f._near, 0.00001f);
    EXPECT_EQ(f._far, 1.0f);
    ExpectNear3(f._eye, VECTOR4{1, 2, 2.5f, 0}, 1e-6);
    EXPECT_TRUE(Inside(f, box._centre));
    // The planes bound the box exactly.
    const VECTOR4 justOut[6] = {{1, 2, 2.49f, 1}, {1, 2, 3.51f, 1}, {1.51f, 2, 3, 1},
                                {0.49f, 2, 3, 1}, {1, 2.51f, 3, 1}, {1, 1.49f, 3, 1}};
    const VECTOR4 justIn[6] = {{1, 2, 2.51f, 1}, {1, 2, 3.49f, 1}, {1.49f, 2, 3, 1},
                               {0.51f, 2, 3, 1}, {1, 2.49f, 3, 1}, {1, 1.51f, 3, 1}};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FALSE(Inside(f, justOut[i])) << i;
        EXPECT_TRUE(Inside(f, justIn[i])) << i;
    }
    // The corners use far / near = 100000: far larger than the box.
    VECTOR4 corners[8];
    FRUSTUM::GetCorners(f, corners);
    EXPECT_NEAR(std::fabs(corners[0].x - 1.0f), 50000.0f, 50.0f);
    VECTOR4 sphere;
    FRUSTUM::GetBoundingSphere(f, sphere);
    EXPECT_GT(sphere.w, 50000.0f);
}

TEST(MathsFrustum, TransformIdentityAndRigid)
{
    const FRUSTUM f = Perspective90();
    FRUSTUM g = f;
    FRUSTUM::Transform(g, IDENTITY);
    for (int i = 0; i < 6; ++i)
        ExpectNearPlane(g._planes._planes[i], f._planes._planes[i], 1e-5); // refined estimates: an ulp at 10
    ExpectNear3(g._eye, f._eye, 0);
    ExpectNear3(g._forward, f._forward, 0);
    EXPECT_EQ(g._near, f._near);
    EXPECT_EQ(g._halfWidth, f._halfWidth);

    RANDOM_SOURCE random(33);
    MATRIX m = random.Rotation();
    m._rows[3] = VECTOR4{5, -3, 2, 1};
    FRUSTUM moved = f;
    FRUSTUM::Transform(moved, m);
    for (int i = 0; i < 5000; ++i)
    {
        const VECTOR4 p = random.Point(12);
        double distance = 1e9;
        for (const PLANE& plane : f._planes._planes)
            distance = std::min(distance, std::fabs(PlaneValueReference(plane, p)));
        if (distance < 1e-3)
            continue;
        const glm::dvec4 q = TransformReference(m, p);
        ASSERT_EQ(Inside(moved, VECTOR4{float(q.x), float(q.y), float(q.z), 1}), Inside(f, p)) << i;
    }
    // The moved description still agrees with the moved planes.
    FRUSTUM rebuilt = moved;
    FRUSTUM::UpdatePlanes(rebuilt);
    for (int i = 0; i < 6; ++i)
        ExpectNearPlane(rebuilt._planes._planes[i], moved._planes._planes[i], 1e-4);
}

TEST(MathsFrustum, PlaneTransformKeepsPointsOnPlane)
{
    RANDOM_SOURCE random(34);
    for (int i = 0; i < 200; ++i)
    {
        const VECTOR4 n = random.UnitVector();
        PLANE plane{n.x, n.y, n.z, random.Uniform(-5, 5)};
        MATRIX m = random.Rotation();
        m._rows[3] = random.Point(5);
        // A point on the plane: the foot of the origin plus a tangent offset.
        const glm::dvec3 foot = -ToGlm3(n) * double(plane.w);
        const glm::dvec3 tangent = glm::normalize(glm::cross(ToGlm3(n), glm::dvec3(0.3, 0.5, 0.7)));
        const glm::dvec3 onPlane = foot + tangent * 2.0;
        const glm::dvec3 offPlane = onPlane + ToGlm3(n) * 1.5;
        PLANE moved = plane;
        PlaneTransform(moved, m);
        auto through = [&](const glm::dvec3& p) { return VECTOR4{float(p.x), float(p.y), float(p.z), 1.0f}; };
        const glm::dvec4 a = TransformReference(m, through(onPlane));
        const glm::dvec4 b = TransformReference(m, through(offPlane));
        EXPECT_NEAR(PlaneValueReference(moved, VECTOR4{float(a.x), float(a.y), float(a.z), 1}), 0.0, 1e-4)
            << i;
        EXPECT_NEAR(PlaneValueReference(moved, VECTOR4{float(b.x), float(b.y), float(b.z), 1}), 1.5, 1e-4)
            << i;
    }
}

TEST(MathsFrustum, HullTrianglesFollowTheCorners)
{
    FRUSTUM f = Perspective90();
    TRIANGLE tris[12];
    FRUSTUM::BuildHullTriangles(f, tris);
    VECTOR4 corners[8];
    FRUSTUM::GetCorners(f, corners);
    ExpectNear3(tris[0]._p0, corners[1], 0);
    ExpectNear3(tris[0]._p1, corners[3], 0);
    ExpectNear3(tris[0]._p2, corners[7], 0);
    ExpectNear3(tris[11]._p1, corners[0], 0);
    // Face by face (near, +side, far, -side, up, down) the pairs lie on planes 0, 2, 1, 3, 4, 5.
    const int facePlane[6] = {0, 2, 1, 3, 4, 5};
    for (int i = 0; i < 12; ++i)
    {
        const PLANE& plane = f._planes._planes[facePlane[i / 2]];
        for (const VECTOR4* p : {&tris[i]._p0, &tris[i]._p1, &tris[i]._p2})
            EXPECT_NEAR(PlaneValueReference(plane, *p), 0.0, 1e-3) << i;
        EXPECT_FLOAT_EQ(tris[i]._k,
                        tris[i]._edge2.y * tris[i]._edge1.z - tris[i]._edge2.z * tris[i]._edge1.y);
    }
    // A ray from inside hits the hull exactly once.
    int hits = 0;
    float t = 0;
    for (const TRIANGLE& tri : tris)
        hits += tri.IntersectRay(RAY{{0.1f, 0.2f, -5, 1}, {0.3f, -0.2f, -1, 0}}, &t);
    EXPECT_EQ(hits, 1);
}

TEST(MathsFrustum, BoundsEncloseTheCorners)
{
    FRUSTUM f;
    FRUSTUM::SetPerspective(f, 1.2f, 0.5f, 30.0f, 1.7f, 1.0f);
    RANDOM_SOURCE random(35);
    MATRIX m = random.Rotation();
    m._rows[3] = VECTOR4{1, 2, 3, 1};
    FRUSTUM::Transform(f, m);
    VECTOR4 corners[8], sphere;
    FRUSTUM::GetCorners(f, corners);
    FRUSTUM::GetBoundingSphere(f, sphere);
    ORIENTED_BOX box;
    FRUSTUM::GetBoundingBox(f, box);
    const float c = (0.5f + 30.0f) / 2, k = 30.0f / 0.5f;
    EXPECT_NEAR(sphere.w, std::sqrt(c * c + std::pow(k * f._halfWidth, 2) + std::pow(k * f._halfHeight, 2)),
                1e-2f);
    EXPECT_NEAR(box._halfExtents.x, c, 1e-5f);
    EXPECT_EQ(box._halfExtents.w, 1.0f);
    ExpectNear3(box.AxisZ(), f._up, 1e-5);
    for (const VECTOR4& corner : corners)
    {
        EXPECT_LE(glm::length(ToGlm3(corner) - ToGlm3(sphere)), sphere.w * 1.0001) << "sphere";
        // The far corners lie on the box's faces: allow for rounding.
        EXPECT_TRUE(box.ContainsPointWithin(corner, 1e-3f)) << "box";
    }
}

TEST(MathsFrustum, CopyAndUpdateFarPlane)
{
    FRUSTUM f = Perspective90();
    FRUSTUM g;
    FRUSTUM::Copy(g, f);
    EXPECT_EQ(0, std::memcmp(&g, &f, sizeof(FRUSTUM)));
    g._far = 20.0f;
    FRUSTUM::UpdateFarPlane(g);
    ExpectNearPlane(g._planes._planes[1], PLANE{0, 0, -1, -20}, 1e-5);
    ExpectNearPlane(g._planes._planes[0], f._planes._planes[0], 0);
    ExpectNearPlane(g._planes._planes[2], f._planes._planes[2], 0);
}

TEST(MathsFrustum, FrustaIntersection)
{
    const FRUSTUM f = Perspective90();
    EXPECT_TRUE(FRUSTUM::IntersectsFrustum(f, f));
    // Moved beyond the far plane along forward: separated by a gap.
    FRUSTUM far = f;
    MATRIX m = IDENTITY;
    m._rows[3] = VECTOR4{0, 0, -12, 1};
    FRUSTUM::Transform(far, m);
    EXPECT_FALSE(FRUSTUM::IntersectsFrustum(f, far));
    EXPECT_FALSE(FRUSTUM::IntersectsFrustum(far, f));
    // Overlapping when moved a little.
    FRUSTUM near = f;
    m._rows[3] = VECTOR4{0.5f, 0, -3, 1};
    FRUSTUM::Transform(near, m);
    EXPECT_TRUE(FRUSTUM::IntersectsFrustum(f, near));

    VECTOR4 corners[8];
    FRUSTUM::GetCorners(far, corners);
    EXPECT_FALSE(PLANE_VOLUME::CornersOverlapBoth(f._planes, far._planes, corners));
    FRUSTUM::GetCorners(near, corners);
    EXPECT_TRUE(PLANE_VOLUME::CornersOverlapBoth(f._planes, near._planes, corners));
}

TEST(MathsFrustum, DegenerateMatrixGivesNoNaN)
{
    FRUSTUM f;
    FRUSTUM::Build(f, MATRIX{}, 1.0f, 10.0f);
    EXPECT_EQ(f._halfWidth, 0.0f);
    EXPECT_EQ(f._halfHeight, 0.0f);
    for (const PLANE& p : f._planes._planes)
        EXPECT_FALSE(HasNaN(VECTOR4{p.x, p.y, p.z, p.w}));
    FRUSTUM::BuildFromClipMatrix(f, MATRIX{}, 1, 0);
    EXPECT_EQ(f._near, 0.0f);
    EXPECT_EQ(f._far, 0.0f);
    for (const PLANE& p : f._planes._planes)
        EXPECT_FALSE(HasNaN(VECTOR4{p.x, p.y, p.z, p.w}));
}
