// Triangle, sphere, cone, frustum and three-plane tests against closed forms and GLM.
#include "core/maths/intersection.h"

#include "core/maths/frustum.h"
#include "core/tests/geometry_test_support.h"

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/intersect.hpp>

#include <gtest/gtest.h>

#include <cmath>

using namespace KMT;
using namespace KMT::TEST;

namespace
{
TRIANGLE MakeTriangle(VECTOR4 a, VECTOR4 b, VECTOR4 c)
{
    TRIANGLE t;
    t.Set(a, b, c);
    return t;
}

const TRIANGLE UNIT_TRIANGLE = MakeTriangle({0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1});
} // namespace

TEST(MathsIntersection, TriangleRecordFields)
{
    const TRIANGLE t = MakeTriangle({1, 2, 3, 7}, {4, 6, 8, 7}, {-1, 0, 5, 7});
    EXPECT_EQ(t._p0.w, 1.0f);
    EXPECT_EQ(t._edge1.x, 3.0f);
    EXPECT_EQ(t._edge1.w, 0.0f);
    EXPECT_EQ(t._edge2.z, 2.0f);
    // k = edge2.y·edge1.z - edge2.z·edge1.y = (-2)(5) - (2)(4)
    EXPECT_EQ(t._k, -18.0f);
}

struct RAY_CASE
{
    const char* name;
    VECTOR4 origin, direction;
    bool hit;
    float t;
};

TEST(MathsIntersection, TriangleRayTable)
{
    const RAY_CASE cases[] = {
        {"centre from above", {0.25f, 0.25f, 2, 1}, {0, 0, -1, 0}, true, 2.0f},
        {"centre from below (two-sided)", {0.25f, 0.25f, -3, 1}, {0, 0, 1, 0}, true, 3.0f},
        {"edge u = 0", {0, 0.5f, 1, 1}, {0, 0, -1, 0}, true, 1.0f},
        {"edge u + v = 1", {0.5f, 0.5f, 1, 1}, {0, 0, -1, 0}, true, 1.0f},
        {"vertex", {0, 0, 1, 1}, {0, 0, -1, 0}, true, 1.0f},
        {"outside", {0.8f, 0.8f, 1, 1}, {0, 0, -1, 0}, false, 0},
        {"behind origin", {0.25f, 0.25f, -1, 1}, {0, 0, -1, 0}, false, 0},
        {"parallel", {0.25f, 0.25f, 1, 1}, {1, 0, 0, 0}, false, 0},
        {"origin on plane inside", {0.25f, 0.25f, 0, 1}, {0, 0, 1, 0}, false, 0},
        {"zero direction", {0.25f, 0.25f, 1, 1}, {0, 0, 0, 0}, false, 0},
        {"slanted", {0, 0, 1, 1}, {0.2f, 0.2f, -1, 0}, true, 1.0f},
    };
    for (const RAY_CASE& c : cases)
    {
        float t = -42.0f;
        EXPECT_EQ(UNIT_TRIANGLE.IntersectRay(RAY{c.origin, c.direction}, &t), c.hit) << c.name;
        if (c.hit)
        {
            EXPECT_NEAR(t, c.t, 1e-6f) << c.name;
        }
        else
        {
            EXPECT_EQ(t, -42.0f) << c.name;
        }
    }
}

TEST(MathsIntersection, DegenerateTrianglesNeverHit)
{
    const TRIANGLE collinear = MakeTriangle({0, 0, 0, 1}, {1, 1, 1, 1}, {2, 2, 2, 1});
    const TRIANGLE point = MakeTriangle({1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1});
    float t = 0.0f;
    VECTOR4 hit{};
    for (const TRIANGLE* tri : {&collinear, &point})
    {
        EXPECT_FALSE(tri->IntersectRay(RAY{{1, 1, 5, 1}, {0, 0, -1, 0}}, &t));
        EXPECT_FALSE(tri->IntersectRayPoint(RAY{{1, 1, 5, 1}, {0, 0, -1, 0}}, &hit));
        EXPECT_FALSE(tri->IntersectSegment(SEGMENT{{1, 1, 5, 1}, {1, 1, -5, 1}}, &hit));
    }
}

TEST(MathsIntersection, TriangleRayAgainstGlm)
{
    RANDOM_SOURCE random(7);
    int hits = 0, compared = 0;
    for (int i = 0; i < 5000; ++i)
    {
        const TRIANGLE tri = MakeTriangle(random.Point(2), random.Point(2), random.Point(2));
        // Aim near the triangle so that about half the rays hit.
        const VECTOR4 origin = random.Point(4);
        const VECTOR4 target = random.Point(2);
        const glm::dvec3 aim = glm::normalize(ToGlm3(target) - ToGlm3(origin));
        const RAY ray{origin, VECTOR4{float(aim.x), float(aim.y), float(aim.z), 0}};
        float t = 0.0f;
        const bool hit = tri.IntersectRay(ray, &t);
        glm::vec2 bary;
        float distance = 0.0f;
        const glm::vec3 o(ray._origin.x, ray._origin.y, ray._origin.z);
        const glm::vec3 d(ray._direction.x, ray._direction.y, ray._direction.z);
        const bool expected = glm::intersectRayTriangle(
            o, d, glm::vec3(tri._p0.x, tri._p0.y, tri._p0.z), glm::vec3(tri._p1.x, tri._p1.y, tri._p1.z),
            glm::vec3(tri._p2.x, tri._p2.y, tri._p2.z), bary, distance);
        // Skip rays grazing an edge or the origin, where rounding may decide either way.
        const float u = bary.x, v = bary.y;
        if (expected && (u < 1e-3f || v < 1e-3f || u + v > 1 - 1e-3f || distance < 1e-3f))
            continue;
        ++compared;
        ASSERT_EQ(hit, expected) << i;
        if (hit)
        {
            ++hits;
            EXPECT_NEAR(t, distance, 1e-3f * std::max(1.0f, distance)) << i;
        }
    }
    EXPECT_GT(hits, 100);
    EXPECT_GT(compared, 4000);
}

TEST(MathsIntersection, SegmentStopsShort)
{
    VECTOR4 hit{};
    EXPECT_FALSE(
        UNIT_TRIANGLE.IntersectSegment(SEGMENT{{0.25f, 0.25f, 2, 1}, {0.25f, 0.25f, 0.5f, 1}}, &hit));
    ASSERT_TRUE(
        UNIT_TRIANGLE.IntersectSegment(SEGMENT{{0.25f, 0.25f, 2, 1}, {0.25f, 0.25f, -0.5f, 1}}, &hit));
    ExpectNear3(hit, VECTOR4{0.25f, 0.25f, 0, 1}, 1e-5);
    // A zero-length segment has no direction.
    EXPECT_FALSE(UNIT_TRIANGLE.IntersectSegment(SEGMENT{{0.25f, 0.25f, 0, 1}, {0.25f, 0.25f, 0, 1}}, &hit));
}

struct LINE_CASE
{
    const char* name;
    VECTOR4 sphere;
    VECTOR4 origin, direction;
    i32 count;
};

TEST(MathsIntersection, SphereLineTable)
{
    const LINE_CASE cases[] = {
        {"through centre", {0, 0, 0, 2}, {-5, 0, 0, 1}, {1, 0, 0, 0}, 2},
        {"behind the origin still counts", {0, 0, 0, 2}, {5, 0, 0, 1}, {1, 0, 0, 0}, 2},
        {"unnormalised direction", {1, 2, 3, 1.5f}, {-4, 2.5f, 3, 1}, {3, 0, 0, 0}, 2},
        {"tangent", {0, 0, 0, 1}, {-5, 1, 0, 1}, {1, 0, 0, 0}, 1},
        {"miss", {0, 0, 0, 1}, {-5, 1.5f, 0, 1}, {1, 0, 0, 0}, 0},
        {"zero direction", {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 0}, 0},
    };
    for (const LINE_CASE& c : cases)
    {
        i32 count = -1;
        VECTOR4 first{}, second{};
        const bool result =
            SPHERE::IntersectLine(c.sphere, RAY{c.origin, c.direction}, &count, &first, &second);
        EXPECT_EQ(result, c.count > 0) << c.name;
        EXPECT_EQ(count, c.count) << c.name;
        // Reference: the roots of |o + t·d - c|² = r² in double precision.
        const glm::dvec3 o = ToGlm3(c.origin), d = ToGlm3(c.direction), centre = ToGlm3(c.sphere);
        const double a = glm::dot(d, d);
        const double b = 2 * glm::dot(d, o - centre);
        const double cc = glm::dot(o - centre, o - centre) - double(c.sphere.w) * c.sphere.w;
        if (c.count == 2)
        {
            const double s = std::sqrt(b * b - 4 * a * cc);
            ExpectNear3(first, o + d * ((s - b) / (2 * a)), 1e-4, c.name);
            ExpectNear3(second, o + d * ((-b - s) / (2 * a)), 1e-4, c.name);
            EXPECT_GT(glm::dot(ToGlm3(first) - ToGlm3(second), d), 0.0) << "first is the farther point";
        }
        else if (c.count == 1)
        {
            ExpectNear3(first, o + d * (-b / (2 * a)), 1e-4, c.name);
        }
        EXPECT_FALSE(HasNaN(first)) << c.name;
    }
}

TEST(MathsIntersection, SphereConeTable)
{
    // Apex at the origin, axis +Z, 30° half angle, length 10.
    CONE cone{};
    cone._apex = VECTOR4{0, 0, 0, 1};
    cone._axis = VECTOR4{0, 0, 1, 0};
    cone._length = 10.0f;
    cone._cosHalfAngle = std::cos(0.5235988f);
    cone._sinHalfAngle = std::sin(0.5235988f);
    struct CASE
    {
        const char* name;
        VECTOR4 sphere;
        bool expected;
    } cases[] = {
        {"on the axis inside", {0, 0, 5, 1}, true},
        {"on the axis beyond length + r", {0, 0, 11.5f, 1}, false},
        {"on the axis touching the end", {0, 0, 10.5f, 1}, true},
        {"behind the apex by more than r", {0, 0, -1.5f, 1}, false},
        {"around the apex", {0, 0, -0.5f, 1}, true},
        {"far to the side", {10, 0, 5, 1}, false},
        {"overlapping the side", {3.3f, 0, 5, 1}, true},
        {"radius 0 inside", {0.5f, 0.5f, 5, 0}, true},
        {"radius 0 outside", {4, 0, 5, 0}, false},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(SPHERE::IntersectsCone(c.sphere, cone), c.expected) << c.name;
}

TEST(MathsIntersection, SphereConeAgainstSampling)
{
    RANDOM_SOURCE random(11);
    CONE cone{};
    cone._apex = VECTOR4{1, -2, 0.5f, 1};
    cone._axis = random.UnitVector();
    cone._length = 6.0f;
    const float half = 0.6f;
    cone._cosHalfAngle = std::cos(half);
    cone._sinHalfAngle = std::sin(half);
    const glm::dvec3 apex = ToGlm3(cone._apex), axis = ToGlm3(cone._axis);
    auto insideCone = [&](const glm::dvec3& p)
    {
        const glm::dvec3 d = p - apex;
        const double t = glm::dot(d, axis);
        return t >= 0 && t <= cone._length && t >= glm::length(d) * std::cos(double(half));
    };
    for (int i = 0; i < 2000; ++i)
    {
        const VECTOR4 centre = random.Point(8);
        const VECTOR4 sphere{centre.x, centre.y, centre.z, random.Uniform(0.1f, 2.0f)};
        // Any point of the ball inside the cone forces a positive answer.
        bool sampled = false;
        for (int k = 0; k < 200 && !sampled; ++k)
        {
            const VECTOR4 dir = random.UnitVector();
            const double r = sphere.w * std::cbrt(random.Uniform(0, 1)) * 0.999;
            sampled = insideCone(ToGlm3(centre) + ToGlm3(dir) * r);
        }
        if (sampled)
        {
            ASSERT_TRUE(SPHERE::IntersectsCone(sphere, cone)) << i;
        }
    }
}

TEST(MathsIntersection, SphereFrustum)
{
    FRUSTUM f;
    FRUSTUM::SetPerspective(f, 1.5707964f, 1.0f, 10.0f, 1.0f, 1.0f);
    struct CASE
    {
        const char* name;
        VECTOR4 sphere;
        bool expected;
    } cases[] = {
        {"inside", {0, 0, -5, 1}, true},
        {"beyond far", {0, 0, -11.5f, 1}, false},
        {"straddling far", {0, 0, -10.5f, 1}, true},
        {"behind near", {0, 0, 0.5f, 1}, false},
        {"straddling near", {0, 0, -0.5f, 0.6f}, true},
        {"left outside", {-8, 0, -5, 1}, false},
        {"right straddling", {5.5f, 0, -5, 1}, true},
        {"above outside", {0, 9, -5, 1}, false},
        {"below straddling", {0, -5.5f, -5, 1}, true},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(SPHERE::IntersectsFrustum(c.sphere, f), c.expected) << c.name;

    // Conservative: a ball with a point strictly inside the volume is never rejected.
    RANDOM_SOURCE random(5);
    for (int i = 0; i < 3000; ++i)
    {
        const VECTOR4 c = random.Point(12);
        const VECTOR4 sphere{c.x, c.y, c.z, random.Uniform(0.05f, 2.0f)};
        bool inside = PLANE_VOLUME::ContainsPoint(f._planes, c);
        for (int k = 0; k < 100 && !inside; ++k)
        {
            const VECTOR4 d = random.UnitVector();
            const float r = sphere.w * 0.999f * random.Uniform(0, 1);
            inside = PLANE_VOLUME::ContainsPoint(f._planes,
                                                 VECTOR4{c.x + d.x * r, c.y + d.y * r, c.z + d.z * r, 1});
        }
        if (inside)
        {
            ASSERT_TRUE(SPHERE::IntersectsFrustum(sphere, f)) << i;
        }
    }
}

TEST(MathsIntersection, ThreePlanes)
{
    VECTOR4 p{9, 9, 9, 9};
    ASSERT_TRUE(PlaneIntersectThree(&p, PLANE{1, 0, 0, -1}, PLANE{0, 1, 0, -2}, PLANE{0, 0, 1, -3}));
    ExpectNear3(p, VECTOR4{1, 2, 3, 0}, 1e-5);
    EXPECT_EQ(p.w, 0.0f);

    // Two parallel planes: refused, output untouched.
    const VECTOR4 before{9, 9, 9, 9};
    p = before;
    EXPECT_FALSE(PlaneIntersectThree(&p, PLANE{1, 0, 0, -1}, PLANE{2, 0, 0, 3}, PLANE{0, 0, 1, -3}));
    EXPECT_EQ(p.x, 9.0f);
    EXPECT_EQ(p.w, 9.0f);
    EXPECT_FALSE(PlaneIntersectThree(&p, PLANE{0, 0, 0, 1}, PLANE{0, 1, 0, 0}, PLANE{0, 0, 1, 0}));

    // Random planes against a double-precision solve.
    RANDOM_SOURCE random(3);
    for (int i = 0; i < 500; ++i)
    {
        PLANE planes[3];
        glm::dmat3 normals;
        glm::dvec3 rhs;
        for (int k = 0; k < 3; ++k)
        {
            const VECTOR4 n = random.UnitVector();
            planes[k] = PLANE{n.x, n.y, n.z, random.Uniform(-5, 5)};
            for (int j = 0; j < 3; ++j)
                normals[j][k] = (&n.x)[j]; // row k of the system
            rhs[k] = -planes[k].w;
        }
        const double det = glm::determinant(normals);
        VECTOR4 q{};
        const bool ok = PlaneIntersectThree(&q, planes[0], planes[1], planes[2]);
        if (std::fabs(det) < 0.05)
            continue;
        ASSERT_TRUE(ok);
        const glm::dvec3 expected = glm::inverse(normals) * rhs;
        ExpectNear3(q, expected, 2e-4 * std::max(1.0, glm::length(expected)));
    }
}

TEST(MathsIntersection, BoundingSphereOf4)
{
    const VECTOR4 points[4] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 3, 0, 1}, {0, -3, 4, 1}};
    VECTOR4 sphere{};
    BoundingSphereOf4(&sphere, points);
    const glm::dvec3 centre =
        (ToGlm3(points[0]) + ToGlm3(points[1]) + ToGlm3(points[2]) + ToGlm3(points[3])) / 4.0;
    ExpectNear3(sphere, centre, 1e-6);
    double radius = 0;
    for (const VECTOR4& p : points)
        radius = std::max(radius, glm::length(ToGlm3(p) - centre));
    EXPECT_NEAR(sphere.w, radius, 1e-5);

    const VECTOR4 same[4] = {{2, 3, 4, 1}, {2, 3, 4, 1}, {2, 3, 4, 1}, {2, 3, 4, 1}};
    BoundingSphereOf4(&sphere, same);
    ExpectNear3(sphere, VECTOR4{2, 3, 4, 0}, 1e-6);
    EXPECT_EQ(sphere.w, 0.0f);
}
