// Boxes and oriented boxes against brute-force corner computations in double precision.
#include "core/maths/box.h"

#include "core/byte_buffer.h"
#include "core/chunk_stream.h"
#include "core/endian.h"
#include "core/maths/frustum.h"
#include "core/tests/geometry_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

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

ORIENTED_BOX RandomBox(RANDOM_SOURCE& random, float spread, float size)
{
    const VECTOR4 c = random.Point(spread);
    return MakeBox(
        c, VECTOR4{random.Uniform(0.05f, size), random.Uniform(0.05f, size), random.Uniform(0.05f, size), 0},
        random.Rotation());
}

// The corners in double precision, from the box's own fields (third axis = X × Y).
std::vector<glm::dvec3> CornersReference(const ORIENTED_BOX& b)
{
    const glm::dvec3 c = ToGlm3(b._centre), x = ToGlm3(b._axisX), y = ToGlm3(b._axisY);
    const glm::dvec3 z = glm::cross(x, y);
    std::vector<glm::dvec3> out;
    for (int i = 0; i < 8; ++i)
        out.push_back(c + x * ((i & 1) ? 1.0 : -1.0) * double(b._halfExtents.x) +
                      y * ((i & 2) ? 1.0 : -1.0) * double(b._halfExtents.y) +
                      z * ((i & 4) ? 1.0 : -1.0) * double(b._halfExtents.z));
    return out;
}

double PlaneValue(const PLANE& p, const glm::dvec3& v)
{
    return p.x * v.x + p.y * v.y + p.z * v.z + double(p.w);
}

double MinPlaneValue(const ORIENTED_BOX& b, const PLANE& p)
{
    double m = DBL_MAX;
    for (const glm::dvec3& c : CornersReference(b))
        m = std::min(m, PlaneValue(p, c));
    return m;
}
double MaxPlaneValue(const ORIENTED_BOX& b, const PLANE& p)
{
    double m = -DBL_MAX;
    for (const glm::dvec3& c : CornersReference(b))
        m = std::max(m, PlaneValue(p, c));
    return m;
}

// Distance to the box in its own frame (0 inside), double precision.
double DistanceToBox(const ORIENTED_BOX& b, const glm::dvec3& p)
{
    const glm::dvec3 d = p - ToGlm3(b._centre);
    const glm::dvec3 axes[3] = {ToGlm3(b._axisX), ToGlm3(b._axisY),
                                glm::cross(ToGlm3(b._axisX), ToGlm3(b._axisY))};
    const double e[3] = {b._halfExtents.x, b._halfExtents.y, b._halfExtents.z};
    double sum = 0;
    for (int i = 0; i < 3; ++i)
    {
        const double excess = std::max(0.0, std::fabs(glm::dot(d, axes[i])) - e[i]);
        sum += excess * excess;
    }
    return std::sqrt(sum);
}

const MATRIX IDENTITY{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
} // namespace

TEST(MathsBox, AxisAlignedContainsPointOnFaces)
{
    const BOX box{{-1, -2, -3, 0}, {1, 2, 3, 0}};
    struct CASE
    {
        VECTOR4 p;
        bool inside;
    } cases[] = {{{0, 0, 0, 99}, true},    {{-1, -2, -3, 0}, true},          {{1, 2, 3, 0}, true},
                 {{1, 0, 0, 0}, true},     {{1.0001f, 0, 0, 0}, false},      {{0, -2.001f, 0, 0}, false},
                 {{0, 0, 3.5f, 0}, false}, {{std::nanf(""), 0, 0, 0}, false}};
    for (const CASE& c : cases)
        EXPECT_EQ(box.ContainsPoint(c.p), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;
}

TEST(MathsBox, AddOrientedBoxCoversCorners)
{
    RANDOM_SOURCE random(21);
    BOX box;
    box.SetEmpty();
    EXPECT_EQ(box._min.w, 3.4028235e38f);
    EXPECT_EQ(box._max.x, -3.4028235e38f);
    glm::dvec3 lo(DBL_MAX), hi(-DBL_MAX);
    for (int i = 0; i < 20; ++i)
    {
        const ORIENTED_BOX b = RandomBox(random, 10, 3);
        const VECTOR4 returned = box.AddOrientedBox(b);
        EXPECT_EQ(returned.x, box._max.x);
        for (const glm::dvec3& c : CornersReference(b))
        {
            lo = glm::min(lo, c);
            hi = glm::max(hi, c);
        }
    }
    ExpectNear3(box._min, lo, 1e-4);
    ExpectNear3(box._max, hi, 1e-4);
}

TEST(MathsBox, ToTrianglesCoversTheSurface)
{
    const BOX box{{-1, -2, -3, 0}, {2, 1, 0.5f, 0}};
    TRIANGLE tris[12];
    box.ToTriangles(tris);
    const glm::dvec3 centre = (ToGlm3(box._min) + ToGlm3(box._max)) * 0.5;
    const glm::dvec3 size = ToGlm3(box._max) - ToGlm3(box._min);
    double area = 0;
    // Expected face per triangle pair: +z, +x, -z, -x, +y, -y.
    const glm::dvec3 faceNormals[6] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int i = 0; i < 12; ++i)
    {
        const TRIANGLE& t = tris[i];
        EXPECT_EQ(t._p0.w, 1.0f);
        EXPECT_EQ(t._edge1.w, 0.0f);
        ExpectNear3(t._edge1, ToGlm3(t._p1) - ToGlm3(t._p0), 0);
        EXPECT_FLOAT_EQ(t._k, t._edge2.y * t._edge1.z - t._edge2.z * t._edge1.y);
        const glm::dvec3 n = glm::cross(ToGlm3(t._edge1), ToGlm3(t._edge2));
        area += glm::length(n) * 0.5;
        // Every triangle lies on its face, with a consistent (inward) winding.
        const glm::dvec3 face = faceNormals[i / 2];
        EXPECT_NEAR(glm::dot(glm::normalize(n), face), -1.0, 1e-9) << i;
        for (const VECTOR4* p : {&t._p0, &t._p1, &t._p2})
            EXPECT_NEAR(glm::dot(ToGlm3(*p) - centre, face), glm::dot(glm::abs(face), size) * 0.5, 1e-6) << i;
    }
    EXPECT_NEAR(area, 2 * (size.x * size.y + size.y * size.z + size.x * size.z), 1e-4);
}

TEST(MathsBox, TransformMatchesCornerTransform)
{
    RANDOM_SOURCE random(22);
    for (int i = 0; i < 200; ++i)
    {
        ORIENTED_BOX b = RandomBox(random, 5, 2);
        MATRIX m = random.Rotation();
        const float scale = random.Uniform(0.5f, 2.0f);
        for (int r = 0; r < 3; ++r)
            m._rows[r] = m._rows[r] * scale;
        m._rows[3] = random.Point(5);
        const std::vector<glm::dvec3> before = CornersReference(b);
        b.Transform(m);
        EXPECT_EQ(b._halfExtents.w, 0.0f);
        std::vector<glm::dvec3> after = CornersReference(b);
        // The box's corners are the transformed corners, in the same order.
        for (int k = 0; k < 8; ++k)
        {
            const glm::dvec4 expected = TransformReference(
                m, VECTOR4{float(before[k].x), float(before[k].y), float(before[k].z), 1.0f});
            EXPECT_NEAR(glm::length(glm::dvec3(expected) - after[k]), 0.0, 2e-3 * scale) << i << " " << k;
        }
    }
}

TEST(MathsBox, TransformKeepsZeroAxesZero)
{
    ORIENTED_BOX b = MakeBox({0, 0, 0, 1}, {1, 1, 1, 0}, IDENTITY);
    MATRIX flatten = IDENTITY;
    flatten._rows[0] = VECTOR4{0, 0, 0, 0};
    b.Transform(flatten);
    EXPECT_EQ(b._axisX.x, 0.0f);
    EXPECT_EQ(b._axisX.y, 0.0f);
    EXPECT_EQ(b._axisX.z, 0.0f);
    EXPECT_EQ(b._halfExtents.x, 0.0f);
    EXPECT_FALSE(HasNaN(b._halfExtents));
    EXPECT_FALSE(HasNaN(b._axisY));
}

TEST(MathsBox, FitThroughSpaceDepthRange)
{
    // Identity space: the box itself, depth range widened as asked.
    ORIENTED_BOX b = MakeBox({0, 0, 2, 1}, {1, 1, 0.5f, 0}, IDENTITY);
    b.FitThroughSpace(IDENTITY, IDENTITY, true);
    EXPECT_NEAR(b._centre.z - b._halfExtents.z, 0.0f, 1e-5f);
    EXPECT_NEAR(b._centre.z + b._halfExtents.z, 2.5f, 1e-5f);
    EXPECT_NEAR(b._halfExtents.x, 1.0f, 1e-5f);

    ORIENTED_BOX low = MakeBox({0, 0, -2, 1}, {1, 1, 0.5f, 0}, IDENTITY);
    low.FitThroughSpace(IDENTITY, IDENTITY, false);
    EXPECT_NEAR(low._centre.z - low._halfExtents.z, -2.5f, 1e-5f);
    EXPECT_NEAR(low._centre.z + low._halfExtents.z, 1.0f, 1e-5f);

    // Through a rotation and back: the result holds every original corner.
    RANDOM_SOURCE random(23);
    for (int i = 0; i < 50; ++i)
    {
        ORIENTED_BOX r = RandomBox(random, 3, 2);
        const MATRIX toSpace = random.Rotation();
        MATRIX back;
        MATRIX::InverseOrIdentity(back, toSpace);
        const std::vector<glm::dvec3> corners = CornersReference(r);
        // Both depth rules only grow the range for a box lying at z > 0 in that space.
        MATRIX shifted = toSpace;
        shifted._rows[3] = VECTOR4{0, 0, 10, 1};
        MATRIX shiftedBack;
        MATRIX::InverseOrIdentity(shiftedBack, shifted);
        for (bool nearFromZero : {false, true})
        {
            ORIENTED_BOX fitted = r;
            fitted.FitThroughSpace(shifted, shiftedBack, nearFromZero);
            for (const glm::dvec3& c : corners)
                EXPECT_LT(DistanceToBox(fitted, c), 1e-3) << i;
        }
        ORIENTED_BOX fitted = r;
        fitted.FitThroughSpace(toSpace, back, false);
        for (const glm::dvec3& c : corners)
            EXPECT_LT(DistanceToBox(fitted, c), 1e-3) << i;
    }
}

TEST(MathsBox, OverlapsBoxAgainstReference)
{
    // Fixed cases: apart along X, touching faces, rotated corner near a face.
    MATRIX rot45 = IDENTITY;
    const float c = std::cos(0.7853982f), s = std::sin(0.7853982f);
    rot45._rows[0] = VECTOR4{c, s, 0, 0};
    rot45._rows[1] = VECTOR4{-s, c, 0, 0};
    const ORIENTED_BOX a = MakeBox({0, 0, 0, 1}, {1, 1, 1, 0}, IDENTITY);
    EXPECT_FALSE(a.OverlapsBox(MakeBox({2.5f, 0, 0, 1}, {1, 1, 1, 0}, IDENTITY)));
    EXPECT_TRUE(a.OverlapsBox(MakeBox({2.0f, 0, 0, 1}, {1, 1, 1, 0}, IDENTITY)));
    EXPECT_FALSE(a.OverlapsBox(MakeBox({2.5f, 0, 0, 1}, {1, 1, 1, 0}, rot45))); // corner reaches 1.086
    EXPECT_TRUE(a.OverlapsBox(MakeBox({2.3f, 0, 0, 1}, {1, 1, 1, 0}, rot45)));
    // Edge against edge: A turned about Z, B about X; only the axis Z × X = Y separates them.
    MATRIX tilt = IDENTITY;
    tilt._rows[1] = VECTOR4{0, c, s, 0};
    tilt._rows[2] = VECTOR4{0, -s, c, 0};
    const ORIENTED_BOX edgeA = MakeBox({0, 0, 0, 1}, {1, 1, 1, 0}, rot45);
    const float reach = 2.0f * 1.4142135f;
    EXPECT_FALSE(edgeA.OverlapsBox(MakeBox({0, reach + 0.05f, 0, 1}, {1, 1, 1, 0}, tilt)));
    EXPECT_TRUE(edgeA.OverlapsBox(MakeBox({0, reach - 0.05f, 0, 1}, {1, 1, 1, 0}, tilt)));

    RANDOM_SOURCE random(24);
    int overlaps = 0;
    for (int i = 0; i < 3000; ++i)
    {
        const ORIENTED_BOX p = RandomBox(random, 4, 2);
        const ORIENTED_BOX q = RandomBox(random, 4, 2);
        const bool result = p.OverlapsBox(q);
        EXPECT_EQ(result, q.OverlapsBox(p)) << i;
        // A corner of one inside the other forces an overlap.
        bool cornerInside = false;
        for (const glm::dvec3& corner : CornersReference(q))
            cornerInside = cornerInside || DistanceToBox(p, corner) == 0.0;
        if (cornerInside)
        {
            EXPECT_TRUE(result) << i;
        }
        // Bounding spheres apart rule overlap out.
        const double rp = glm::length(ToGlm3(p._halfExtents)), rq = glm::length(ToGlm3(q._halfExtents));
        if (glm::length(ToGlm3(p._centre) - ToGlm3(q._centre)) > rp + rq + 1e-3)
        {
            EXPECT_FALSE(result) << i;
        }
        // The coarse test never rejects what the exact one accepts.
        if (result)
        {
            ++overlaps;
            EXPECT_TRUE(p.OverlapsBoxCoarse(q)) << i;
        }
    }
    EXPECT_GT(overlaps, 300);
}

TEST(MathsBox, ProjectedArea)
{
    const ORIENTED_BOX b = MakeBox({0, 0, 0, 1}, {1, 2, 3, 0}, IDENTITY);
    EXPECT_NEAR(b.ProjectedArea(IDENTITY), 8.0f, 1e-5f);
    ORIENTED_BOX infinite = b;
    infinite._halfExtents.y = 3.4028235e38f;
    EXPECT_EQ(infinite.ProjectedArea(IDENTITY), 3.4028235e38f);

    // A perspective projection: compare with the corners projected in double precision.
    const MATRIX projection = FromGlm(glm::perspective(1.0f, 1.5f, 0.5f, 100.0f));
    RANDOM_SOURCE random(25);
    for (int i = 0; i < 100; ++i)
    {
        ORIENTED_BOX r = RandomBox(random, 2, 1);
        r._centre.z -= 10.0f;
        glm::dvec2 lo(DBL_MAX), hi(-DBL_MAX);
        for (const glm::dvec3& c : CornersReference(r))
        {
            const glm::dvec4 clip = ToGlm(projection) * glm::dvec4(c, 1.0);
            lo = glm::min(lo, glm::dvec2(clip) / clip.w);
            hi = glm::max(hi, glm::dvec2(clip) / clip.w);
        }
        const double expected = (hi.x - lo.x) * (hi.y - lo.y);
        EXPECT_NEAR(r.ProjectedArea(projection), expected, 1e-3 * std::max(1.0, expected)) << i;
    }

    // A corner on the eye plane has no finite projection: reported as covering everything.
    MATRIX flat = IDENTITY;
    flat._rows[3] = VECTOR4{0, 0, 0, 0};
    flat._rows[0].w = 1.0f; // w = x: the corners at x = -1 and x = 1 ... and x = 0 none
    ORIENTED_BOX straddling = MakeBox({1, 0, 0, 1}, {1, 1, 1, 0}, IDENTITY);
    const float area = straddling.ProjectedArea(flat);
    EXPECT_FALSE(std::isnan(area));
    EXPECT_EQ(area, 3.4028235e38f);
}

TEST(MathsBox, PointAndSphereTests)
{
    MATRIX rot = IDENTITY;
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    rot._rows[0] = VECTOR4{c, 0, -s, 0};
    rot._rows[2] = VECTOR4{s, 0, c, 0};
    const ORIENTED_BOX b = MakeBox({1, 2, 3, 1}, {1, 2, 0.5f, 0}, rot);
    RANDOM_SOURCE random(26);
    for (int i = 0; i < 2000; ++i)
    {
        const VECTOR4 p = random.Point(5);
        const VECTOR4 q{p.x + 1, p.y + 2, p.z + 3, 1};
        const double distance = DistanceToBox(b, ToGlm3(q));
        if (std::fabs(distance) > 1e-4)
        {
            EXPECT_EQ(b.ContainsPoint(q), distance == 0.0) << i;
        }
        if (distance == 0.0 || distance > 1e-4)
        {
            EXPECT_EQ(b.ContainsPointWithin(q, 0.0f), distance == 0.0) << i;
        }
        EXPECT_FALSE(b.ContainsPointWithin(q, -0.01f)) << i;
        // The sphere test is conservative: anything within the radius passes.
        if (distance < 0.5 - 1e-4)
        {
            EXPECT_TRUE(b.OverlapsSphere(VECTOR4{q.x, q.y, q.z, 0.5f})) << i;
        }
    }
    EXPECT_TRUE(b.ContainsPointWithin(VECTOR4{1, 2, 3, 1}, 0.0f));
    // A point just beyond a face is within a margin that reaches it.
    const VECTOR4 beyond{1 + 1.2f * c, 2, 3 - 1.2f * s, 1};
    EXPECT_FALSE(b.ContainsPoint(beyond));
    EXPECT_TRUE(b.ContainsPointWithin(beyond, 0.25f));
    EXPECT_FALSE(b.ContainsPointWithin(beyond, 0.15f));
}

struct SLAB_CASE
{
    const char* name;
    VECTOR4 origin, direction;
    bool hit;
    float tNear, tFar;
};

TEST(MathsBox, IntersectRayTable)
{
    const ORIENTED_BOX b = MakeBox({0, 0, 0, 1}, {1, 2, 3, 0}, IDENTITY);
    const float big = 3.4028235e38f;
    const SLAB_CASE cases[] = {
        {"from outside along x", {-5, 0, 0, 1}, {1, 0, 0, 0}, true, 4, 6},
        {"from inside", {0.5f, 0, 0, 1}, {1, 0, 0, 0}, true, -1.5f, 0.5f},
        {"pointing away", {5, 0, 0, 1}, {1, 0, 0, 0}, false, -6, -4},
        {"parallel outside y slab", {-5, 3, 0, 1}, {1, 0, 0, 0}, false, 4, 6},
        {"parallel inside y slab", {-5, 1.5f, 0, 1}, {1, 0, 0, 0}, true, 4, 6},
        {"parallel outside x slab first", {3, 0, 0, 1}, {0, 1, 0, 0}, false, -big, big},
        {"diagonal miss", {-5, 5, 0, 1}, {1, 0.1f, 0, 0}, false, 4, -30},
    };
    for (const SLAB_CASE& c : cases)
    {
        float tNear = 123.0f, tFar = 456.0f;
        EXPECT_EQ(b.IntersectRay(RAY{c.origin, c.direction}, &tNear, &tFar), c.hit) << c.name;
        EXPECT_NEAR(tNear, c.tNear, 1e-4f * std::max(1.0f, std::fabs(c.tNear))) << c.name;
        EXPECT_NEAR(tFar, c.tFar, 1e-4f * std::max(1.0f, std::fabs(c.tFar))) << c.name;
    }
}

TEST(MathsBox, PlaneTestsAgainstCorners)
{
    RANDOM_SOURCE random(27);
    for (int i = 0; i < 2000; ++i)
    {
        const ORIENTED_BOX b = RandomBox(random, 5, 2);
        const VECTOR4 n = random.UnitVector();
        const float scale = random.Uniform(0.5f, 3.0f); // planes need not be unit
        const PLANE p{n.x * scale, n.y * scale, n.z * scale, random.Uniform(-6, 6)};
        EXPECT_NEAR(b.PlaneDistance(p), MinPlaneValue(b, p), 1e-4 * scale * 10) << i;
        const double highest = MaxPlaneValue(b, p);
        if (std::fabs(highest) > 1e-3)
        {
            EXPECT_EQ(b.IsBehindPlane(p), highest < 0) << i;
        }
    }
}

TEST(MathsBox, InsidePlanesMatchesCornerReference)
{
    RANDOM_SOURCE random(28);
    FRUSTUM f;
    FRUSTUM::SetPerspective(f, 1.2f, 0.5f, 40.0f, 1.6f, 1.0f);
    MATRIX place = random.Rotation();
    place._rows[3] = VECTOR4{3, -2, 1, 1};
    FRUSTUM::Transform(f, place);
    int visible = 0;
    for (int i = 0; i < 5000; ++i)
    {
        const ORIENTED_BOX b = RandomBox(random, 40, 3);
        bool expected = true;
        bool nearBoundary = false;
        for (const PLANE& p : f._planes._planes)
        {
            const double lowest = MinPlaneValue(b, p);
            expected = expected && lowest < 0;
            nearBoundary = nearBoundary || std::fabs(lowest) < 1e-3;
        }
        if (nearBoundary)
            continue;
        ASSERT_EQ(b.IsInsidePlanes(f._planes._planes), expected) << i;
        ORIENTED_BOX_FULL full;
        b.ToFull(full);
        ASSERT_EQ(full.IsInsidePlanes(f._planes._planes), expected) << i;
        visible += expected;
    }
    EXPECT_GT(visible, 100);
}

TEST(MathsBox, BehindCornerPlanes)
{
    // Corners of other act as planes (n = corner / |corner|, d = corner.w / |corner|).
    ORIENTED_BOX other = MakeBox({0, 0, 0, -10}, {1, 1, 1, 0}, IDENTITY);
    // Corners (±1, ±1, ±1, -10): planes n·p - 10/√3 < 0 holds for a small box at the origin.
    const ORIENTED_BOX small = MakeBox({0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 0}, IDENTITY);
    EXPECT_TRUE(small.IsBehindCornerPlanes(other));
    const ORIENTED_BOX far = MakeBox({20, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 0}, IDENTITY);
    EXPECT_FALSE(far.IsBehindCornerPlanes(other));
}

TEST(MathsBox, FullFormOperations)
{
    MATRIX rot = IDENTITY;
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    rot._rows[0] = VECTOR4{c, s, 0, 0};
    rot._rows[1] = VECTOR4{-s, c, 0, 0};
    const ORIENTED_BOX b = MakeBox({1, 1, 1, 1}, {1, 2, 3, 0}, rot);
    ORIENTED_BOX_FULL full;
    b.ToFull(full);
    ExpectNear3(full._axisW, VECTOR4{0, 0, 1, 0}, 1e-6);
    ExpectNear3(full._scaledV, b._axisY * 2.0f, 1e-6);
    EXPECT_EQ(full._ew, 3.0f);

    bool side = true;
    EXPECT_FALSE(full.ClassifyPlane(PLANE{0, 0, 0, 5}, &side));
    EXPECT_FALSE(side);
    EXPECT_FALSE(full.ClassifyPlane(PLANE{0.00005f, -0.00005f, 0, 5}, &side));
    EXPECT_TRUE(full.ClassifyPlane(PLANE{0, 0, 1, -1}, &side)); // through the centre
    EXPECT_FALSE(full.ClassifyPlane(PLANE{0, 0, 1, 10}, &side));
    EXPECT_TRUE(side);
    EXPECT_FALSE(full.ClassifyPlane(PLANE{0, 0, 1, -10}, &side));
    EXPECT_FALSE(side);

    EXPECT_TRUE(full.OverlapsSphere(VECTOR4{1, 1, 4.5f, 1}));
    EXPECT_FALSE(full.OverlapsSphere(VECTOR4{1, 1, 5.5f, 1}));

    // Enclose grows symmetrically around the fixed centre.
    ORIENTED_BOX_FULL grown = full;
    grown.Enclose(VECTOR4{1, 1, 7, 1});
    EXPECT_NEAR(grown._ew, 6.0f, 1e-5f);
    ExpectNear3(grown._scaledW, VECTOR4{0, 0, 6, 0}, 1e-5);
    ExpectNear3(grown._centre, full._centre, 0);
    EXPECT_EQ(grown._eu, full._eu);

    // A rigid transform moves the centre and turns the axes.
    MATRIX move = rot;
    move._rows[3] = VECTOR4{10, 0, 0, 1};
    ORIENTED_BOX_FULL moved = full;
    moved.Transform(move);
    const glm::dvec4 centre = TransformReference(move, full._centre);
    ExpectNear3(moved._centre, glm::dvec3(centre), 1e-5);
    ExpectNear3(moved._scaledU, moved._axisU * 1.0f, 1e-6);
    EXPECT_NEAR(glm::length(ToGlm3(moved._axisV)), 1.0, 1e-6);
}

TEST(MathsBox, FitToPointsRecoversBoxes)
{
    RANDOM_SOURCE random(29);
    for (int i = 0; i < 200; ++i)
    {
        // Clearly distinct extents so the principal axes are well defined.
        const MATRIX rot = random.Rotation();
        const ORIENTED_BOX b = MakeBox(random.Point(5), {3, 1.5f, 0.5f, 0}, rot);
        const std::vector<glm::dvec3> corners = CornersReference(b);
        alignas(16) VECTOR4 points[8];
        for (int k = 0; k < 8; ++k)
            points[k] = VECTOR4{float(corners[k].x), float(corners[k].y), float(corners[k].z), 1};
        ORIENTED_BOX_FULL fit;
        fit.FitToPoints8(points);
        const double volume = 8.0 * fit._eu * fit._ev * fit._ew;
        EXPECT_NEAR(volume, 8.0 * 3 * 1.5 * 0.5, 0.05 * volume) << i;
        ExpectNear3(fit._centre, b._centre, 1e-3);
        // Every point inside the fitted box.
        for (const VECTOR4& p : points)
        {
            const glm::dvec3 d = ToGlm3(p) - ToGlm3(fit._centre);
            EXPECT_LE(std::fabs(glm::dot(d, ToGlm3(fit._axisU))), fit._eu + 1e-3) << i;
            EXPECT_LE(std::fabs(glm::dot(d, ToGlm3(fit._axisV))), fit._ev + 1e-3) << i;
            EXPECT_LE(std::fabs(glm::dot(d, ToGlm3(fit._axisW))), fit._ew + 1e-3) << i;
        }
    }
}

TEST(MathsBox, FitToPointsDegenerateSets)
{
    alignas(16) const VECTOR4 same[4] = {{2, 3, 4, 1}, {2, 3, 4, 1}, {2, 3, 4, 1}, {2, 3, 4, 1}};
    ORIENTED_BOX_FULL fit;
    fit.FitToPoints4(same);
    ExpectNear3(fit._axisU, VECTOR4{1, 0, 0, 0}, 0);
    ExpectNear3(fit._axisV, VECTOR4{0, 1, 0, 0}, 0);
    ExpectNear3(fit._axisW, VECTOR4{0, 0, 1, 0}, 0);
    EXPECT_EQ(fit._eu, 0.0f);
    EXPECT_EQ(fit._ev, 0.0f);
    EXPECT_EQ(fit._ew, 0.0f);
    ExpectNear3(fit._centre, VECTOR4{2, 3, 4, 0}, 1e-6);

    // Collinear points: U along the line, V from the fallback, no NaN anywhere.
    alignas(16) const VECTOR4 line[4] = {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 2, 0, 1}, {3, 3, 0, 1}};
    fit.FitToPoints4(line);
    const double alongU = std::fabs(glm::dot(ToGlm3(fit._axisU), glm::normalize(glm::dvec3(1, 1, 0))));
    EXPECT_NEAR(alongU, 1.0, 1e-3);
    EXPECT_NEAR(fit._eu, std::sqrt(18.0) / 2, 1e-3);
    EXPECT_NEAR(fit._ev, 0.0f, 1e-4f);
    EXPECT_NEAR(glm::dot(ToGlm3(fit._axisU), ToGlm3(fit._axisV)), 0.0, 1e-3);
    for (const VECTOR4* v : {&fit._centre, &fit._axisU, &fit._axisV, &fit._axisW})
        EXPECT_FALSE(HasNaN(*v));

    // Planar points: a flat box with zero W extent.
    alignas(16) const VECTOR4 square[4] = {{0, 0, 0, 1}, {2, 0, 0, 1}, {2, 0, 1, 1}, {0, 0, 1, 1}};
    fit.FitToPoints4(square);
    EXPECT_NEAR(8.0 * fit._eu * fit._ev * fit._ew, 0.0, 1e-4);
    EXPECT_NEAR(std::max({fit._eu, fit._ev, fit._ew}), 1.0f, 1e-3f);
}

TEST(MathsBox, IntBoxStoredForm)
{
    const INT_BOX box{-1, -2, -3, 77, 4, 5, 6, 88};
    BYTE_BUFFER buffer(64);
    box.WriteTo(buffer);
    ASSERT_EQ(buffer.GetLength(), 24u);
    i32 stored[6];
    std::memcpy(stored, buffer.GetData(), 24);
    const i32 expectedOrder[6] = {-1, 4, -2, 5, -3, 6}; // minX, maxX, minY, maxY, minZ, maxZ
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(stored[i], expectedOrder[i]);

    CHUNK_STREAM stream(buffer.GetData(), buffer.GetLength());
    INT_BOX read{9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_TRUE(ReadIntBox(read, stream));
    EXPECT_EQ(read._minX, -1);
    EXPECT_EQ(read._minY, -2);
    EXPECT_EQ(read._minZ, -3);
    EXPECT_EQ(read._minW, 0);
    EXPECT_EQ(read._maxX, 4);
    EXPECT_EQ(read._maxZ, 6);
    EXPECT_EQ(read._maxW, 0);

    // Truncated: nothing changes.
    CHUNK_STREAM truncated(buffer.GetData(), 23);
    INT_BOX untouched{9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_FALSE(ReadIntBox(untouched, truncated));
    EXPECT_EQ(untouched._minX, 9);
    EXPECT_EQ(untouched._maxZ, 9);
}

TEST(MathsBox, IntBoxReadSwapsOnSwappingThread)
{
    u8 bytes[24] = {};
    const i32 values[6] = {1, 2, 3, 4, 5, -6};
    for (int i = 0; i < 6; ++i)
    {
        const u32 swapped = ENDIAN::Reverse32(u32(values[i]));
        std::memcpy(bytes + 4 * i, &swapped, 4);
    }
    ENDIAN::SetSwapping(1);
    CHUNK_STREAM stream(bytes, 24);
    INT_BOX read{};
    const bool ok = ReadIntBox(read, stream);
    ENDIAN::SetSwapping(0);
    ASSERT_TRUE(ok);
    EXPECT_EQ(read._minX, 1);
    EXPECT_EQ(read._maxX, 2);
    EXPECT_EQ(read._minY, 3);
    EXPECT_EQ(read._maxZ, -6);
}

TEST(MathsBox, FullFormReadAndTruncation)
{
    const float stored[15] = {1, 2, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 1.5f, 2.5f};
    CHUNK_STREAM stream(stored, sizeof(stored));
    ORIENTED_BOX_FULL full{};
    ASSERT_TRUE(full.Read(stream));
    ExpectNear3(full._centre, VECTOR4{1, 2, 3, 0}, 0);
    EXPECT_EQ(full._ev, 1.5f);
    ExpectNear3(full._scaledW, VECTOR4{0, 0, 2.5f, 0}, 0);

    CHUNK_STREAM truncated(stored, sizeof(stored) - 1);
    ORIENTED_BOX_FULL untouched{};
    untouched._eu = 42.0f;
    EXPECT_FALSE(untouched.Read(truncated));
    EXPECT_EQ(untouched._eu, 42.0f);
    EXPECT_EQ(truncated.GetPosition(), 0u);
}
