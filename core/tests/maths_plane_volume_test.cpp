// Six-plane volumes from boxes and prisms: point, ray and volume tests against brute force.
#include "core/maths/plane_volume.h"

#include "core/maths/box.h"
#include "core/maths/frustum.h"
#include "core/tests/geometry_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KMT;
using namespace KMT::TEST;

namespace
{
ORIENTED_BOX MakeBox(VECTOR4 centre, VECTOR4 extents, const MATRIX& rotation)
{
    ORIENTED_BOX b;
    b._centre = centre;
    b._halfExtents = extents;
    b._axisX = rotation._rows[0];
    b._axisY = rotation._rows[1];
    return b;
}

const MATRIX IDENTITY{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

PLANE_VOLUME BoxVolume(const ORIENTED_BOX& b)
{
    PLANE_VOLUME v;
    PLANE_VOLUME::FromOrientedBox(v, b);
    return v;
}

// Ray against the volume by marching the parameter in double precision; the margin grows
// every plane outward and allows that much behind the origin.
bool RayReference(const PLANE_VOLUME& v, const glm::dvec3& o, const glm::dvec3& d, double margin)
{
    for (double t = -margin; t < 60.0; t += 0.002)
    {
        const glm::dvec3 p = o + d * t;
        bool inside = true;
        for (const PLANE& plane : v._planes)
            inside = inside && plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w <= margin;
        if (inside)
            return true;
    }
    return false;
}
} // namespace

TEST(MathsPlaneVolume, BoxVolumeContainment)
{
    RANDOM_SOURCE random(41);
    const ORIENTED_BOX b = MakeBox({1, -1, 2, 1}, {1, 2, 0.5f, 0}, random.Rotation());
    const PLANE_VOLUME v = BoxVolume(b);
    EXPECT_TRUE(PLANE_VOLUME::ContainsPoint(v, b._centre));
    // On a face: outside.
    const VECTOR4 onFace = b._centre + b._axisX * 1.0f;
    EXPECT_FALSE(PLANE_VOLUME::ContainsPoint(v, VECTOR4{onFace.x, onFace.y, onFace.z, 1}) &&
                 b.ContainsPoint(onFace) == false);
    const PLANE_VOLUME axisAligned = BoxVolume(MakeBox({0, 0, 0, 1}, {1, 1, 1, 0}, IDENTITY));
    EXPECT_FALSE(PLANE_VOLUME::ContainsPoint(axisAligned, VECTOR4{1, 0, 0, 1}));
    EXPECT_FALSE(PLANE_VOLUME::ContainsPoint(axisAligned, VECTOR4{0, -1, 0, 1}));
    EXPECT_TRUE(PLANE_VOLUME::ContainsPoint(axisAligned, VECTOR4{0.999f, -0.999f, 0.999f, 1}));
    EXPECT_FALSE(PLANE_VOLUME::ContainsPoint(axisAligned, VECTOR4{std::nanf(""), 0, 0, 1}));
    for (int i = 0; i < 5000; ++i)
    {
        const VECTOR4 p = random.Point(4);
        const VECTOR4 q{p.x + 1, p.y - 1, p.z + 2, 1};
        double nearest = 1e9;
        for (const PLANE& plane : v._planes)
            nearest = std::min(nearest, std::fabs(PlaneValueReference(plane, q)));
        if (nearest < 1e-4)
            continue;
        ASSERT_EQ(PLANE_VOLUME::ContainsPoint(v, q), b.ContainsPoint(q)) << i;
    }
}

TEST(MathsPlaneVolume, FullAndCompactFormsGiveTheSamePlanes)
{
    RANDOM_SOURCE random(42);
    for (int i = 0; i < 100; ++i)
    {
        const ORIENTED_BOX b = MakeBox(random.Point(5), {1.5f, 0.5f, 2, 0}, random.Rotation());
        ORIENTED_BOX_FULL full;
        b.ToFull(full);
        PLANE_VOLUME a, c;
        PLANE_VOLUME::FromOrientedBox(a, b);
        PLANE_VOLUME::FromBoxFull(c, full);
        for (int k = 0; k < 6; ++k)
            ExpectNearPlane(a._planes[k], c._planes[k], 1e-5);
        // Unit normals, opposite pairs.
        for (int k = 0; k < 6; k += 2)
        {
            EXPECT_NEAR(glm::length(glm::dvec3(a._planes[k].x, a._planes[k].y, a._planes[k].z)), 1.0, 1e-5);
            EXPECT_NEAR(a._planes[k].x, -a._planes[k + 1].x, 1e-6);
        }
    }
}

TEST(MathsPlaneVolume, CornersAreBoxCorners)
{
    const PLANE_VOLUME v = BoxVolume(MakeBox({0, 0, 0, 1}, {1, 2, 3, 0}, IDENTITY));
    VECTOR4 corners[8];
    ASSERT_EQ(PLANE_VOLUME::GetCorners(v, corners), 8u);
    // Index 4n + 2u + s: plane 0 is +X, plane 2 is +Y, plane 4 is +Z; the bit picks the opposite face.
    for (int i = 0; i < 8; ++i)
    {
        const VECTOR4 expected{(i & 4) ? -1.0f : 1.0f, (i & 1) ? -2.0f : 2.0f, (i & 2) ? -3.0f : 3.0f, 0};
        ExpectNear3(corners[i], expected, 1e-5);
    }
    // Parallel planes: the corner is not written and not counted.
    PLANE_VOLUME broken = v;
    broken._planes[2] = broken._planes[0];
    VECTOR4 marked[8];
    for (VECTOR4& c : marked)
        c = VECTOR4{42, 42, 42, 42};
    EXPECT_EQ(PLANE_VOLUME::GetCorners(broken, marked), 4u);
    EXPECT_EQ(marked[0].x, 42.0f);
}

struct RAY_CASE
{
    const char* name;
    VECTOR4 origin, direction;
    float margin;
    bool expected;
};

TEST(MathsPlaneVolume, RayTable)
{
    const PLANE_VOLUME v = BoxVolume(MakeBox({0, 0, 0, 1}, {1, 1, 1, 0}, IDENTITY));
    const RAY_CASE cases[] = {
        {"inside any direction", {0.2f, 0.1f, 0, 1}, {0.6f, 0, 0.8f, 0}, 0, true},
        {"inside, zero direction", {0.2f, 0.1f, 0, 1}, {0, 0, 0, 0}, 0, true},
        {"towards the box", {-5, 0, 0, 1}, {1, 0, 0, 0}, 0, true},
        {"parallel to a face and outside", {-5, 2, 0, 1}, {1, 0, 0, 0}, 0, false},
        {"parallel, outside, within margin", {-5, 1.5f, 0, 1}, {1, 0, 0, 0}, 0.6f, true},
        {"pointing away", {5, 0, 0, 1}, {1, 0, 0, 0}, 0, false},
        {"pointing away, margin reaches back", {1.3f, 0, 0, 1}, {1, 0, 0, 0}, 0.5f, true},
        {"pointing away, exit within the allowance", {1.7f, 0, 0, 1}, {1, 0, 0, 0}, 0.5f, true},
        {"pointing away, margin too short", {2.1f, 0, 0, 1}, {1, 0, 0, 0}, 0.5f, false},
        {"miss beside", {-5, 0, 0, 1}, {0.6f, 0.8f, 0, 0}, 0, false},
    };
    for (const RAY_CASE& c : cases)
        EXPECT_EQ(PLANE_VOLUME::IntersectsRay(v, c.origin, c.direction, c.margin), c.expected) << c.name;
}

TEST(MathsPlaneVolume, RayAgainstMarching)
{
    RANDOM_SOURCE random(43);
    const PLANE_VOLUME v = BoxVolume(MakeBox({0.5f, 0, -0.5f, 1}, {1, 0.7f, 1.3f, 0}, random.Rotation()));
    int hits = 0, compared = 0;
    for (int i = 0; i < 1500; ++i)
    {
        const VECTOR4 o = random.Point(5);
        const VECTOR4 d = random.UnitVector();
        const float margin = (i % 3 == 0) ? random.Uniform(0, 0.5f) : 0.0f;
        const bool expected = RayReference(v, ToGlm3(o), ToGlm3(d), margin);
        // Skip grazing rays: compare with slightly shrunk and grown volumes.
        if (expected != RayReference(v, ToGlm3(o), ToGlm3(d), margin + 0.01) ||
            expected != RayReference(v, ToGlm3(o), ToGlm3(d), std::max(0.0, margin - 0.01)))
            continue;
        ++compared;
        ASSERT_EQ(PLANE_VOLUME::IntersectsRay(v, o, d, margin), expected) << i;
        hits += expected;
    }
    EXPECT_GT(compared, 1000);
    EXPECT_GT(hits, 50);
}

TEST(MathsPlaneVolume, VolumesIntersect)
{
    const PLANE_VOLUME a = BoxVolume(MakeBox({0, 0, 0, 1}, {1, 1, 1, 0}, IDENTITY));
    const PLANE_VOLUME sharing = BoxVolume(MakeBox({2, 0, 0, 1}, {1, 1, 1, 0}, IDENTITY));
    const PLANE_VOLUME apart = BoxVolume(MakeBox({2.5f, 0, 0, 1}, {1, 1, 1, 0}, IDENTITY));
    EXPECT_TRUE(PLANE_VOLUME::Intersects(a, sharing));
    EXPECT_FALSE(PLANE_VOLUME::Intersects(a, apart));
    EXPECT_FALSE(PLANE_VOLUME::Intersects(apart, a));
    EXPECT_TRUE(PLANE_VOLUME::Intersects(a, a));

    // A volume whose corners are not all defined cannot prove a separation with them.
    PLANE_VOLUME broken = apart;
    broken._planes[2] = broken._planes[0];
    EXPECT_TRUE(PLANE_VOLUME::Intersects(broken, broken));

    // Against a frustum.
    FRUSTUM f;
    FRUSTUM::SetPerspective(f, 1.5707964f, 1.0f, 10.0f, 1.0f, 1.0f);
    EXPECT_TRUE(
        PLANE_VOLUME::Intersects(f._planes, BoxVolume(MakeBox({0, 0, -5, 1}, {1, 1, 1, 0}, IDENTITY))));
    EXPECT_FALSE(
        PLANE_VOLUME::Intersects(f._planes, BoxVolume(MakeBox({0, 0, 5, 1}, {1, 1, 1, 0}, IDENTITY))));
}

TEST(MathsPlaneVolume, PrismOverUnitSquareBothWindings)
{
    const VECTOR4 p{0, 0, 0, 1}, q{1, 0, 0, 1}, r{1, 0, 1, 1}, s{0, 0, 1, 1};
    PLANE_VOLUME forward, backward;
    ASSERT_TRUE(PLANE_VOLUME::BuildPrism(forward, p, q, r, s, 2.0f));
    ASSERT_TRUE(PLANE_VOLUME::BuildPrism(backward, s, r, q, p, 2.0f));
    for (const PLANE_VOLUME* v : {&forward, &backward})
    {
        EXPECT_TRUE(PLANE_VOLUME::ContainsPoint(*v, VECTOR4{0.5f, 1, 0.5f, 1}));
        EXPECT_FALSE(PLANE_VOLUME::ContainsPoint(*v, VECTOR4{0.5f, 2.5f, 0.5f, 1}));
        EXPECT_FALSE(PLANE_VOLUME::ContainsPoint(*v, VECTOR4{0.5f, -0.5f, 0.5f, 1}));
        EXPECT_FALSE(PLANE_VOLUME::ContainsPoint(*v, VECTOR4{1.5f, 1, 0.5f, 1}));
        EXPECT_FALSE(PLANE_VOLUME::ContainsPoint(*v, VECTOR4{0.5f, 1, -0.5f, 1}));
        EXPECT_TRUE(PLANE_VOLUME::ContainsPoint(*v, VECTOR4{0.01f, 1.99f, 0.99f, 1}));
        // Plane 4 is the top, plane 5 the base.
        EXPECT_NEAR(v->_planes[4].y, 1.0f, 1e-5f);
        EXPECT_NEAR(v->_planes[5].y, -1.0f, 1e-5f);
    }
    // A downward extrusion works the same way.
    PLANE_VOLUME down;
    ASSERT_TRUE(PLANE_VOLUME::BuildPrism(down, p, q, r, s, -2.0f));
    EXPECT_TRUE(PLANE_VOLUME::ContainsPoint(down, VECTOR4{0.5f, -1, 0.5f, 1}));
    EXPECT_FALSE(PLANE_VOLUME::ContainsPoint(down, VECTOR4{0.5f, 1, 0.5f, 1}));
}

TEST(MathsPlaneVolume, PrismRefusals)
{
    const VECTOR4 p{0, 0, 0, 1}, q{1, 0, 0, 1}, r{1, 0, 1, 1}, s{0, 0, 1, 1};
    PLANE_VOLUME v;
    for (PLANE& plane : v._planes)
        plane = PLANE{7, 7, 7, 7};
    EXPECT_FALSE(PLANE_VOLUME::BuildPrism(v, p, q, r, s, 0.0009f));
    EXPECT_FALSE(PLANE_VOLUME::BuildPrism(v, p, q, r, s, -0.0009f));
    EXPECT_FALSE(PLANE_VOLUME::BuildPrism(v, p, VECTOR4{0.0009f, 0, 0, 1}, r, s, 2.0f));
    EXPECT_FALSE(PLANE_VOLUME::BuildPrism(v, p, q, r, VECTOR4{1, 0.0005f, 1.0005f, 1}, 2.0f));
    EXPECT_FALSE(PLANE_VOLUME::BuildPrism(v, p, q, r, s, std::nanf("")));
    EXPECT_EQ(v._planes[0].x, 7.0f);
    EXPECT_TRUE(PLANE_VOLUME::BuildPrism(v, p, q, r, s, 0.0011f));
}

TEST(MathsPlaneVolume, OrientOutwardRepairsFlippedPlanes)
{
    const PLANE_VOLUME box = BoxVolume(MakeBox({1, 2, 3, 1}, {1, 1, 1, 0}, IDENTITY));
    PLANE_VOLUME flipped = box;
    for (int k : {1, 4, 5})
        flipped._planes[k] =
            PLANE{-box._planes[k].x, -box._planes[k].y, -box._planes[k].z, -box._planes[k].w};
    EXPECT_TRUE(PLANE_VOLUME::OrientOutward(flipped));
    for (int k = 0; k < 6; ++k)
        ExpectNearPlane(flipped._planes[k], box._planes[k], 0);
    PLANE_VOLUME same = box;
    EXPECT_FALSE(PLANE_VOLUME::OrientOutward(same));

    // Degenerate: two parallel planes meet nowhere, nothing changes.
    PLANE_VOLUME broken = flipped;
    broken._planes[2] = broken._planes[0];
    broken._planes[1] = PLANE{0, 0, 0, 1};
    const PLANE_VOLUME before = broken;
    EXPECT_FALSE(PLANE_VOLUME::OrientOutward(broken));
    for (int k = 0; k < 6; ++k)
        ExpectNearPlane(broken._planes[k], before._planes[k], 0);
}
