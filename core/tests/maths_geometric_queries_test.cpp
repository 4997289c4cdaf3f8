// Geometric queries and orientation helpers against closed forms and GLM.
#include "core/maths/geometric_queries.h"

#include "core/chunk_stream.h"
#include "core/maths/intersection.h"
#include "core/maths/vector_primitives.h"
#include "core/tests/geometry_test_support.h"

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/vector_angle.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace KMT;
using namespace KMT::TEST;

namespace
{
const MATRIX IDENTITY{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
constexpr float PI = 3.14159265f;
} // namespace

TEST(MathsGeometricQueries, LineSegmentRecord)
{
    LINE_SEGMENT s;
    LINE_SEGMENT::Set(s, VECTOR4{1, 1, 1, 1}, VECTOR4{4, 5, 1, 1});
    EXPECT_NEAR(s._length, 5.0f, 1e-5f);
    ExpectNear3(s._direction, VECTOR4{0.6f, 0.8f, 0, 0}, 1e-5);
    LINE_SEGMENT::Set(s, VECTOR4{1, 1, 1, 1}, VECTOR4{1, 1, 1, 1});
    EXPECT_EQ(s._length, 0.0f);
    ExpectNear3(s._direction, VECTOR4{0, 0, 0, 0}, 0);
}

TEST(MathsGeometricQueries, SegmentPointDistance)
{
    struct CASE
    {
        VECTOR4 s, e, p;
        float distanceSquared, t;
    } cases[] = {
        {{0, 0, 0, 1}, {2, 0, 0, 1}, {0, 1, 0, 1}, 1, 0},
        {{0, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}, 1, 1},
        {{0, 0, 0, 1}, {2, 0, 0, 1}, {1, 2, 0, 1}, 4, 0.5f},
        {{0, 0, 0, 1}, {2, 0, 0, 1}, {-1, 0, 1, 1}, 2, 0},
        // Zero-length segment: the start point, not a NaN.
        {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 3, 1, 1}, 4, 0},
    };
    for (const CASE& c : cases)
    {
        float t = -1;
        EXPECT_NEAR(SegmentPointDistanceSquared(c.s, c.e, c.p, &t), c.distanceSquared, 1e-5f);
        EXPECT_NEAR(t, c.t, 1e-6f);
        EXPECT_NEAR(SegmentPointDistanceSquared(c.s, c.e, c.p, nullptr), c.distanceSquared, 1e-5f);
    }
    // Brute force over the segment in double precision.
    RANDOM_SOURCE random(51);
    for (int i = 0; i < 300; ++i)
    {
        const VECTOR4 s = random.Point(3), e = random.Point(3), p = random.Point(5);
        double best = 1e30;
        for (int k = 0; k <= 20000; ++k)
        {
            const glm::dvec3 q = glm::mix(ToGlm3(s), ToGlm3(e), k / 20000.0);
            best = std::min(best, glm::dot(q - ToGlm3(p), q - ToGlm3(p)));
        }
        EXPECT_NEAR(SegmentPointDistanceSquared(s, e, p, nullptr), best, 1e-3 * std::max(1.0, best)) << i;
    }
}

TEST(MathsGeometricQueries, Segment2D)
{
    VECTOR2 out{9, 9};
    ASSERT_TRUE(Segment2DIntersect({0, 0}, {2, 2}, {0, 2}, {2, 0}, &out, 0));
    EXPECT_NEAR(out.x, 1.0f, 1e-6f);
    EXPECT_NEAR(out.y, 1.0f, 1e-6f);
    EXPECT_TRUE(Segment2DIntersect({0, 0}, {2, 2}, {0, 2}, {2, 0}, nullptr, 0));
    // Touching only at an end point (s = 1): open bounds refuse it.
    EXPECT_FALSE(Segment2DIntersect({0, 0}, {1, 1}, {1, 1}, {2, 0}, nullptr, 0));
    // Parallel and collinear.
    EXPECT_FALSE(Segment2DIntersect({0, 0}, {1, 0}, {0, 1}, {1, 1}, nullptr, 0));
    EXPECT_FALSE(Segment2DIntersect({0, 0}, {2, 0}, {1, 0}, {3, 0}, nullptr, 0));
    EXPECT_FALSE(Segment2DIntersect({0, 0}, {0, 0}, {1, 0}, {3, 0}, nullptr, 0));
    // Apart.
    EXPECT_FALSE(Segment2DIntersect({0, 0}, {1, 1}, {3, 0}, {2, 1}, nullptr, 0));

    struct PROJECT_CASE
    {
        VECTOR2 s, e, p;
        float result;
        u8 inside;
    } cases[] = {{{0, 0}, {2, 0}, {1, 5}, 1, 1},
                 {{0, 0}, {2, 0}, {-1, 0}, -1, 0},
                 {{0, 0}, {2, 0}, {3, 1}, 3, 0},
                 {{0, 0}, {2, 0}, {2, -1}, 2, 1},
                 {{1, 1}, {1, 1}, {4, 5}, 5, 0}};
    for (const PROJECT_CASE& c : cases)
    {
        u8 inside = 7;
        EXPECT_NEAR(ProjectOnSegment2D(c.s, c.e, c.p, &inside), c.result, 1e-5f);
        EXPECT_EQ(inside, c.inside);
    }
}

TEST(MathsGeometricQueries, PlaneLineAndProjection)
{
    const PLANE ground{0, 1, 0, -2}; // y = 2
    VECTOR4 out{};
    ASSERT_TRUE(PlaneIntersectLine(ground, VECTOR4{1, 5, 1, 1}, VECTOR4{2, 3, 1, 1}, &out));
    ExpectNear3(out, VECTOR4{2.5f, 2, 1, 1}, 1e-5);
    EXPECT_EQ(out.w, 1.0f);
    // The line is unbounded both ways.
    ASSERT_TRUE(PlaneIntersectLine(ground, VECTOR4{0, 10, 0, 1}, VECTOR4{0, 8, 0, 1}, &out));
    ExpectNear3(out, VECTOR4{0, 2, 0, 1}, 1e-5);
    // In the plane: a itself, all four components.
    const VECTOR4 a{3, 2, 4, 7};
    ASSERT_TRUE(PlaneIntersectLine(ground, a, VECTOR4{5, 2, 4, 1}, &out));
    EXPECT_EQ(std::memcmp(&out, &a, sizeof(a)), 0);
    // Parallel off the plane, and a point instead of a line.
    EXPECT_FALSE(PlaneIntersectLine(ground, VECTOR4{0, 3, 0, 1}, VECTOR4{1, 3, 0, 1}, &out));
    EXPECT_FALSE(PlaneIntersectLine(ground, VECTOR4{0, 3, 0, 1}, VECTOR4{0, 3, 0, 1}, &out));

    // Projection along a direction: the line p + t·l meets the plane.
    ASSERT_TRUE(PlaneProjectAlong(ground, VECTOR4{1, 5, 1, 1}, VECTOR4{1, -1, 0, 0}, &out));
    ExpectNear3(out, VECTOR4{4, 2, 1, 0}, 1e-4);
    ASSERT_TRUE(PlaneProjectAlong(ground, VECTOR4{1, 5, 1, 1}, VECTOR4{1, 1, 0, 0}, &out)); // backwards too
    ExpectNear3(out, VECTOR4{-2, 2, 1, 0}, 1e-4);
    ASSERT_TRUE(PlaneProjectAlong(ground, VECTOR4{1, 2, 1, 1}, VECTOR4{1, 1, 0, 0}, &out));
    ExpectNear3(out, VECTOR4{1, 2, 1, 1}, 0);
    EXPECT_FALSE(PlaneProjectAlong(ground, VECTOR4{1, 5, 1, 1}, VECTOR4{1, 0, 0, 0}, &out));
    EXPECT_FALSE(PlaneProjectAlong(ground, VECTOR4{1, 5, 1, 1}, VECTOR4{0, 0, 0, 0}, &out));
    EXPECT_FALSE(PlaneProjectAlong(PLANE{0, 0, 0, 1}, VECTOR4{1, 5, 1, 1}, VECTOR4{1, 0, 0, 0}, &out));
}

TEST(MathsGeometricQueries, PerpendicularBasis)
{
    VECTOR4 u{}, w{};
    MakePerpendicularBasis(VECTOR4{1, 0, 0, 0}, &u, &w);
    ExpectNear3(u, VECTOR4{0, 0, 1, 0}, 1e-6); // v × Y
    ExpectNear3(w, VECTOR4{0, -1, 0, 0}, 1e-6);
    RANDOM_SOURCE random(52);
    for (int i = 0; i < 200; ++i)
    {
        const VECTOR4 v = random.Point(3, 0);
        MakePerpendicularBasis(v, &u, &w);
        EXPECT_NEAR(glm::dot(ToGlm3(u), ToGlm3(v)), 0.0, 1e-5);
        EXPECT_NEAR(glm::dot(ToGlm3(w), ToGlm3(v)), 0.0, 1e-5);
        EXPECT_NEAR(glm::dot(ToGlm3(w), ToGlm3(u)), 0.0, 1e-5);
        EXPECT_NEAR(glm::length(ToGlm3(u)), 1.0, 1e-5);
        EXPECT_NEAR(glm::length(ToGlm3(w)), 1.0, 1e-5);
    }
    MakePerpendicularBasis(VECTOR4{0, 0, 0, 0}, &u, &w);
    EXPECT_FALSE(HasNaN(u));
    EXPECT_FALSE(HasNaN(w));
}

TEST(MathsGeometricQueries, TriangleStoredFormAndTruncation)
{
    const float stored[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    CHUNK_STREAM stream(stored, sizeof(stored));
    TRIANGLE t{};
    ASSERT_TRUE(t.Read(stream));
    ExpectNear3(t._p1, VECTOR4{1, 0, 0, 0}, 0);
    ExpectNear3(t._edge2, VECTOR4{0, 1, 0, 0}, 0);
    EXPECT_EQ(t._edge1.w, 0.0f);
    EXPECT_EQ(t._k, 0.0f);
    CHUNK_STREAM truncated(stored, 35);
    TRIANGLE untouched{};
    untouched._k = 5.0f;
    EXPECT_FALSE(untouched.Read(truncated));
    EXPECT_EQ(untouched._k, 5.0f);
}

TEST(MathsGeometricQueries, TriangleRayPoint)
{
    TRIANGLE t;
    t.Set(VECTOR4{0, 0, 0, 1}, VECTOR4{2, 0, 0, 1}, VECTOR4{0, 0, 2, 1});
    VECTOR4 out{};
    ASSERT_TRUE(t.IntersectRayPoint(RAY{{0.5f, 3, 0.5f, 1}, {0, -1, 0, 0}}, &out));
    ExpectNear3(out, VECTOR4{0.5f, 0, 0.5f, 0}, 1e-6);
    EXPECT_TRUE(t.IntersectRayPoint(RAY{{0.5f, -3, 0.5f, 1}, {0, 1, 0, 0}}, &out)); // both faces
    EXPECT_TRUE(t.IntersectRayPoint(RAY{{1, 3, 1, 1}, {0, -1, 0, 0}}, &out));       // on the edge
    EXPECT_TRUE(t.IntersectRayPoint(RAY{{0.3f, 0, 0.3f, 1}, {0, 1, 0, 0}}, &out));  // origin inside: t = 0
    ExpectNear3(out, VECTOR4{0.3f, 0, 0.3f, 0}, 0);
    // Outside: the plane point is still written.
    out = VECTOR4{};
    EXPECT_FALSE(t.IntersectRayPoint(RAY{{3, 3, 3, 1}, {0, -1, 0, 0}}, &out));
    ExpectNear3(out, VECTOR4{3, 0, 3, 0}, 1e-6);
    EXPECT_FALSE(t.IntersectRayPoint(RAY{{0.5f, 3, 0.5f, 1}, {0, 1, 0, 0}}, &out)); // behind
    EXPECT_FALSE(t.IntersectRayPoint(RAY{{0.5f, 3, 0.5f, 1}, {1, 0, 0, 0}}, &out)); // parallel
}

TEST(MathsGeometricQueries, TriangleRandomPointsStayInside)
{
    TRIANGLE t;
    t.Set(VECTOR4{1, 0, 0, 1}, VECTOR4{3, 0, 1, 1}, VECTOR4{2, 0, 4, 1});
    SetRandomSeed(1);
    for (int i = 0; i < 1000; ++i)
    {
        VECTOR4 p;
        t.RandomPoint(&p);
        EXPECT_EQ(p.w, 0.0f);
        EXPECT_EQ(p.y, 0.0f);
        ASSERT_TRUE(PointInTriangleXZ(t._p0, t._p1, t._p2, p) || PointInTriangleXZ(t._p0, t._p2, t._p1, p))
            << i;
    }
    // The draws of the thread generator: seed × 1664525 + 1013904223, byte-reversed, low 23 bits.
    SetRandomSeed(1);
    u32 seed = 1;
    auto draw = [&seed]()
    {
        seed = seed * 1664525u + 1013904223u;
        return float(__builtin_bswap32(seed) & 0x7FFFFFu) / 8388608.0f;
    };
    const float f = draw();
    const float g = draw() * (1 - f);
    const float h = 1 - f - g;
    VECTOR4 p;
    t.RandomPoint(&p);
    EXPECT_EQ(seed, GetRandomSeed());
    ExpectNear3(p, VECTOR4{f * 1 + g * 3 + h * 2, 0, f * 0 + g * 1 + h * 4, 0}, 1e-5);
}

TEST(MathsGeometricQueries, PointInTriangleXZ)
{
    const VECTOR4 a{0, 0, 0, 1}, b{2, 5, 0, 1}, c{0, -3, 2, 1};
    EXPECT_TRUE(PointInTriangleXZ(a, b, c, VECTOR4{0.5f, 100, 0.5f, 1})); // y ignored
    EXPECT_TRUE(PointInTriangleXZ(a, c, b, VECTOR4{0.5f, 0, 0.5f, 1}));   // either winding
    EXPECT_FALSE(PointInTriangleXZ(a, b, c, VECTOR4{2, 0, 2, 1}));
    EXPECT_FALSE(PointInTriangleXZ(a, c, b, VECTOR4{-0.1f, 0, 0.5f, 1}));
    // On an edge: inside for one winding, outside for the other.
    const VECTOR4 edge{1, 0, 0, 1};
    EXPECT_NE(PointInTriangleXZ(a, b, c, edge), PointInTriangleXZ(a, c, b, edge));
}

TEST(MathsGeometricQueries, PointInPolygonXZ)
{
    alignas(16) const VECTOR4 square[4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 1, 1}, {0, 0, 1, 1}};
    alignas(16) const VECTOR4 reversed[4] = {square[3], square[2], square[1], square[0]};
    EXPECT_TRUE(PointInPolygonXZ(square, 4, VECTOR4{0.5f, 0, 0.5f, 1}));
    EXPECT_TRUE(PointInPolygonXZ(reversed, 4, VECTOR4{0.5f, 0, 0.5f, 1}));
    EXPECT_TRUE(PointInPolygonXZ(square, 4, VECTOR4{0.5f, 0, 0, 1}));
    EXPECT_FALSE(PointInPolygonXZ(square, 4, VECTOR4{1.5f, 0, 0.5f, 1}));
    EXPECT_FALSE(PointInPolygonXZ(square, 0, VECTOR4{0.5f, 0, 0.5f, 1}));
    // A concave polygon (U shape) against crossing-count reference, many edges (past four at a time).
    alignas(16) const VECTOR4 u[8] = {{0, 0, 0, 1}, {3, 0, 0, 1}, {3, 0, 3, 1}, {2, 0, 3, 1},
                                      {2, 0, 1, 1}, {1, 0, 1, 1}, {1, 0, 3, 1}, {0, 0, 3, 1}};
    EXPECT_TRUE(PointInPolygonXZ(u, 8, VECTOR4{0.5f, 0, 2, 1}));
    EXPECT_FALSE(PointInPolygonXZ(u, 8, VECTOR4{1.5f, 0, 2, 1}));
    EXPECT_TRUE(PointInPolygonXZ(u, 8, VECTOR4{1.5f, 0, 0.5f, 1}));
    RANDOM_SOURCE random(53);
    for (int i = 0; i < 2000; ++i)
    {
        const VECTOR4 p{random.Uniform(-0.5f, 3.5f), 0, random.Uniform(-0.5f, 3.5f), 1};
        bool crossing = false;
        for (int k = 0, j = 7; k < 8; j = k++)
        {
            if ((u[k].z > p.z) != (u[j].z > p.z) &&
                p.x < (u[j].x - u[k].x) * (p.z - u[k].z) / (u[j].z - u[k].z) + u[k].x)
                crossing = !crossing;
        }
        if (std::fabs(p.x - std::round(p.x)) < 1e-3 || std::fabs(p.z - std::round(p.z)) < 1e-3)
            continue;
        ASSERT_EQ(PointInPolygonXZ(u, 8, p), crossing) << p.x << " " << p.z;
    }
}

TEST(MathsGeometricQueries, SignedAngle)
{
    const VECTOR4 x{1, 0, 0, 0}, negZ{0, 0, -1, 0}, y{0, 1, 0, 0};
    EXPECT_NEAR(SignedAngleAroundAxis(x, negZ, y), PI / 2, 1e-4f);
    EXPECT_NEAR(SignedAngleAroundAxis(negZ, x, y), -PI / 2, 1e-4f);
    // Opposite vectors: an ulp of the normalising estimate moves the arccosine by about 5e-4.
    EXPECT_NEAR(SignedAngleAroundAxis(x, VECTOR4{-1, 0, 0, 0}, y), -PI, 2e-3f);
    EXPECT_NEAR(SignedAngleAroundAxis(VECTOR4{0, 0, 0, 0}, x, y), PI / 2, 1e-4f);
    EXPECT_NEAR(SignedAngleAroundAxis(x, x, y), 0.0f, 1e-3f);
    RANDOM_SOURCE random(54);
    for (int i = 0; i < 500; ++i)
    {
        const VECTOR4 axis = random.UnitVector();
        const VECTOR4 u = random.Point(2, 0), v = random.Point(2, 0);
        const glm::dvec3 a = ToGlm3(axis);
        const glm::dvec3 up = glm::normalize(ToGlm3(u) - a * glm::dot(a, ToGlm3(u)));
        const glm::dvec3 vp = glm::normalize(ToGlm3(v) - a * glm::dot(a, ToGlm3(v)));
        const double expected = glm::orientedAngle(up, vp, a);
        if (std::fabs(std::fabs(expected) - PI) < 1e-3)
            continue;
        EXPECT_NEAR(SignedAngleAroundAxis(u, v, VECTOR4{axis.x * 3, axis.y * 3, axis.z * 3, 0}), expected,
                    2e-3)
            << i;
    }
}

TEST(MathsGeometricQueries, AdoptAxesOutsideCone)
{
    MATRIX m = IDENTITY;
    m._rows[0] = VECTOR4{2, 0, 0, 0}; // row scales 2, 1, 3 are kept
    m._rows[2] = VECTOR4{0, 0, 3, 0};
    MATRIX target = IDENTITY;
    target._rows[1] = VECTOR4{1, 0, 0, 0};
    target._rows[2] = VECTOR4{0, 1, 0, 0};
    target._rows[0] = VECTOR4{0, 0, 1, 0};
    target._rows[3] = VECTOR4{0, 0, 1, 1}; // straight ahead along m's Z
    MATRIX copy = m;
    EXPECT_FALSE(MatrixAdoptAxesOutsideCone(copy, target, 0.5f));
    EXPECT_EQ(std::memcmp(&copy, &m, sizeof(m)), 0);
    target._rows[3] = VECTOR4{5, 0, 0.1f, 1}; // well off to the side
    ASSERT_TRUE(MatrixAdoptAxesOutsideCone(copy, target, 0.5f));
    ExpectNear3(copy._rows[2], VECTOR4{0, 3, 0, 0}, 1e-4);
    ExpectNear3(copy._rows[1], VECTOR4{1, 0, 0, 0}, 1e-4);
    EXPECT_NEAR(glm::length(ToGlm3(copy._rows[0])), 2.0, 1e-4);
    // Same position: nothing to look at.
    target._rows[3] = m._rows[3];
    EXPECT_FALSE(MatrixAdoptAxesOutsideCone(copy, target, 0.5f));
}

TEST(MathsGeometricQueries, MakeUprightAndKeepHeading)
{
    RANDOM_SOURCE random(55);
    for (int i = 0; i < 100; ++i)
    {
        MATRIX m = random.Rotation();
        m._rows[0] = m._rows[0] * 2.0f;
        m._rows[3] = VECTOR4{1, 2, 3, 1};
        MATRIX upright = m;
        MatrixMakeUpright(upright);
        ExpectNear3(upright._rows[1], VECTOR4{0, 1, 0, 0}, 1e-4);
        EXPECT_NEAR(glm::length(ToGlm3(upright._rows[0])), 2.0, 1e-4);
        EXPECT_NEAR(upright._rows[0].y, 0.0f, 1e-6f);
        // Heading of row 0 kept: same direction on the ground plane.
        const glm::dvec2 before = glm::normalize(glm::dvec2(m._rows[0].x, m._rows[0].z));
        const glm::dvec2 after = glm::normalize(glm::dvec2(upright._rows[0].x, upright._rows[0].z));
        EXPECT_NEAR(glm::dot(before, after), 1.0, 1e-4);
        EXPECT_NEAR(glm::dot(ToGlm3(upright._rows[0]), ToGlm3(upright._rows[2])), 0.0, 1e-4);
        ExpectNear3(upright._rows[3], m._rows[3], 0);

        MATRIX heading;
        MatrixKeepHeadingOnly(heading, m);
        EXPECT_NEAR(heading._rows[1].x, 0.0f, 1e-4f);
        EXPECT_NEAR(heading._rows[1].z, 0.0f, 1e-4f);
        EXPECT_NEAR(heading._rows[2].y, 0.0f, 1e-4f);
        EXPECT_NEAR(glm::length(ToGlm3(heading._rows[0])), 2.0, 1e-4);
        const glm::dvec2 z0 = glm::normalize(glm::dvec2(m._rows[2].x, m._rows[2].z));
        const glm::dvec2 z1 = glm::normalize(glm::dvec2(heading._rows[2].x, heading._rows[2].z));
        EXPECT_NEAR(glm::dot(z0, z1), 1.0, 1e-4);
        EXPECT_EQ(heading._rows[3].w, 1.0f);
    }
    // Z axis vertical: no heading, the matrix is returned as it is.
    MATRIX vertical = IDENTITY;
    vertical._rows[1] = VECTOR4{0, 0, 1, 0};
    vertical._rows[2] = VECTOR4{0, 1, 0, 0};
    MATRIX out;
    MatrixKeepHeadingOnly(out, vertical);
    EXPECT_EQ(std::memcmp(&out, &vertical, sizeof(out)), 0);
    // In place.
    MATRIX same = IDENTITY;
    same._rows[2] = VECTOR4{1, 0, 0, 0};
    MatrixKeepHeadingOnly(same, same);
    ExpectNear3(same._rows[2], VECTOR4{1, 0, 0, 0}, 1e-5);
}

TEST(MathsGeometricQueries, RadicalInverse)
{
    EXPECT_EQ(RadicalInverse(1, 2), 0.5f);
    EXPECT_EQ(RadicalInverse(2, 2), 0.25f);
    EXPECT_EQ(RadicalInverse(3, 2), 0.75f);
    EXPECT_EQ(RadicalInverse(0, 7), 0.0f);
    EXPECT_NEAR(RadicalInverse(1, 3), 1.0f / 3, 1e-7f);
    EXPECT_NEAR(RadicalInverse(5, 3), 7.0f / 9, 1e-6f); // 5 = 12 in base 3 -> 0.21
    EXPECT_LT(RadicalInverse(0xFFFFFFFFu, 2), 1.0f);
    // Bases that would divide by zero or never end.
    EXPECT_EQ(RadicalInverse(5, 0), 0.0f);
    EXPECT_EQ(RadicalInverse(5, 1), 0.0f);
}
