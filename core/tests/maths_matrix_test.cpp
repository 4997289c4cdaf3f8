// Matrix routines (scalar and four-lane) checked against GLM and closed forms. GLM is
// column-vector: our row-major floats copied as they are form the transposed (GLM) matrix.
#include "core/maths/maths_constants.h"
#include "core/maths/matrix.h"
#include "core/maths/quaternion.h"
#include "core/maths/transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

using namespace KMT;

namespace
{
glm::mat4 ToGlm(const MATRIX& m)
{
    glm::mat4 g;
    std::memcpy(&g[0][0], m._m, 64);
    return g;
}

MATRIX FromGlm(const glm::mat4& g)
{
    MATRIX m;
    std::memcpy(m._m, &g[0][0], 64);
    return m;
}

void ExpectNear(const MATRIX& actual, const MATRIX& expected, float tolerance, const char* what = "")
{
    for (u32 i = 0; i < 16; ++i)
        EXPECT_NEAR(actual._m[i], expected._m[i], tolerance) << what << " element " << i;
}

MATRIX RandomMatrix(std::mt19937& rng)
{
    std::uniform_real_distribution<float> d(-2.0f, 2.0f);
    MATRIX m;
    for (float& f : m._m)
        f = d(rng);
    return m;
}

QUATERNION RandomUnitQuaternion(std::mt19937& rng)
{
    std::normal_distribution<float> d;
    glm::quat q(d(rng), d(rng), d(rng), d(rng));
    q = glm::normalize(q);
    return QUATERNION{q.x, q.y, q.z, q.w};
}

glm::quat ToGlm(const QUATERNION& q)
{
    return glm::quat(q.w, q.x, q.y, q.z);
}

float Determinant(const MATRIX& m)
{
    return glm::determinant(ToGlm(m));
}

void ExpectOrthonormalRightHanded(const MATRIX& m)
{
    const VECTOR4 x = m._rows[0], y = m._rows[1], z = m._rows[2];
    EXPECT_NEAR(Dot3(x, x), 1.0f, 1e-5f);
    EXPECT_NEAR(Dot3(y, y), 1.0f, 1e-5f);
    EXPECT_NEAR(Dot3(z, z), 1.0f, 1e-5f);
    EXPECT_NEAR(Dot3(x, y), 0.0f, 1e-5f);
    EXPECT_NEAR(Dot3(y, z), 0.0f, 1e-5f);
    EXPECT_NEAR(Dot3(x, z), 0.0f, 1e-5f);
    const VECTOR4 c = Cross3(x, y);
    EXPECT_NEAR(c.x, z.x, 1e-5f);
    EXPECT_NEAR(c.y, z.y, 1e-5f);
    EXPECT_NEAR(c.z, z.z, 1e-5f);
}
} // namespace

TEST(MathsMatrix, MultiplyMatchesGlmAndKeepsIdentity)
{
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i)
    {
        const MATRIX a = RandomMatrix(rng), b = RandomMatrix(rng);
        MATRIX out;
        MATRIX::Multiply(out, a, b);
        // a × b applies a first: in column form that is B·A.
        ExpectNear(out, FromGlm(ToGlm(b) * ToGlm(a)), 1e-5f);
        MATRIX left, right;
        MATRIX::Multiply(left, MATRIX_IDENTITY, a);
        MATRIX::Multiply(right, a, MATRIX_IDENTITY);
        EXPECT_EQ(std::memcmp(left._m, a._m, 64), 0);
        EXPECT_EQ(std::memcmp(right._m, a._m, 64), 0);
    }
}

TEST(MathsMatrix, InversesMatchGlm)
{
    std::mt19937 rng(11);
    int checked = 0;
    for (int i = 0; i < 300; ++i)
    {
        const MATRIX m = RandomMatrix(rng);
        const float det = Determinant(m);
        if (std::fabs(det) < 0.05f)
            continue;
        ++checked;
        const MATRIX expected = FromGlm(glm::inverse(ToGlm(m)));
        float scale = 0.0f;
        for (float f : expected._m)
            scale = std::max(scale, std::fabs(f));
        MATRIX guarded, lanes;
        MATRIX::InverseOrIdentity(guarded, m);
        MATRIX::Inverse(m, lanes);
        ExpectNear(guarded, expected, 2e-5f * scale, "InverseOrIdentity");
        // One Newton step on the 12-bit reciprocal estimate: about 22 good bits.
        ExpectNear(lanes, expected, 4e-5f * scale, "Inverse");
    }
    EXPECT_GT(checked, 200);
}

TEST(MathsMatrix, InverseEdgeCases)
{
    // Determinant 1e-8: the guarded form answers the identity.
    MATRIX tiny = MATRIX_IDENTITY;
    tiny(0, 0) = 1e-8f;
    MATRIX out = MATRIX_ZERO;
    MATRIX::InverseOrIdentity(out, tiny);
    ExpectNear(out, MATRIX_IDENTITY, 0.0f);
    // A NaN determinant is not "small".
    MATRIX withNaN = MATRIX_IDENTITY;
    withNaN(1, 1) = std::nanf("");
    MATRIX::InverseOrIdentity(out, withNaN);
    EXPECT_TRUE(std::isnan(out(0, 0)) || std::isnan(out(1, 1)));
    // A rotation's inverse is its transpose.
    MATRIX rotation = MATRIX_IDENTITY;
    MATRIX::SetRotationFromQuaternionScalar(rotation, QUATERNION{0.2f, -0.4f, 0.1f, std::sqrt(1.0f - 0.21f)});
    MATRIX::InverseOrIdentity(out, rotation);
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c)
            EXPECT_NEAR(out(r, c), rotation(c, r), 1e-6f);
    // The unguarded form gives non-finite elements for a singular matrix, and no crash.
    MATRIX::Inverse(MATRIX_ZERO, out);
    bool anyNonFinite = false;
    for (float f : out._m)
        anyNonFinite |= !std::isfinite(f);
    EXPECT_TRUE(anyNonFinite);
}

TEST(MathsMatrix, InverseAffine)
{
    MATRIX translation = MATRIX_IDENTITY;
    translation(3, 0) = 1.0f, translation(3, 1) = 2.0f, translation(3, 2) = 3.0f;
    MATRIX out;
    MATRIX::InverseAffine(out, translation);
    MATRIX expected = MATRIX_IDENTITY;
    expected(3, 0) = -1.0f, expected(3, 1) = -2.0f, expected(3, 2) = -3.0f;
    ExpectNear(out, expected, 0.0f);
    std::mt19937 rng(3);
    for (int i = 0; i < 100; ++i)
    {
        MATRIX m = RandomMatrix(rng);
        m(0, 3) = m(1, 3) = m(2, 3) = 0.0f;
        m(3, 3) = 1.0f;
        if (std::fabs(Determinant(m)) < 0.05f)
            continue;
        MATRIX::InverseAffine(out, m);
        ExpectNear(out, FromGlm(glm::inverse(ToGlm(m))), 2e-4f);
    }
}

TEST(MathsMatrix, Multiply3x3LeavesTheRestAlone)
{
    std::mt19937 rng(5);
    const MATRIX a = RandomMatrix(rng), b = RandomMatrix(rng);
    MATRIX out;
    for (float& f : out._m)
        f = 42.0f;
    MATRIX::Multiply3x3(out, a, b);
    const glm::mat3 expected = glm::mat3(ToGlm(b)) * glm::mat3(ToGlm(a));
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c)
        {
            if (r < 3 && c < 3)
            {
                EXPECT_NEAR(out(r, c), expected[r][c], 1e-5f);
            }
            else
            {
                EXPECT_EQ(out(r, c), 42.0f);
            }
        }
    MATRIX3 a3, b3, d3;
    for (u32 r = 0; r < 3; ++r)
    {
        a3._rows[r] = a._rows[r];
        b3._rows[r] = b._rows[r];
        d3._rows[r] = VECTOR4{0, 0, 0, 9.0f};
    }
    MATRIX3::Multiply(d3, a3, b3);
    for (u32 r = 0; r < 3; ++r)
    {
        EXPECT_EQ(d3._rows[r].x, out(r, 0));
        EXPECT_EQ(d3._rows[r].y, out(r, 1));
        EXPECT_EQ(d3._rows[r].z, out(r, 2));
        EXPECT_EQ(d3._rows[r].w, 9.0f);
    }
}

TEST(MathsMatrix, QuaternionToMatrixMatchesGlm)
{
    std::mt19937 rng(13);
    for (int i = 0; i < 200; ++i)
    {
        const QUATERNION q = RandomUnitQuaternion(rng);
        const glm::mat3 expected = glm::mat3_cast(ToGlm(q));
        MATRIX scalar, lanes;
        for (float& f : scalar._m)
            f = 7.0f;
        for (float& f : lanes._m)
            f = 7.0f;
        MATRIX::SetRotationFromQuaternionScalar(scalar, q);
        MATRIX::SetRotationFromQuaternion(lanes, q);
        for (u32 r = 0; r < 3; ++r)
        {
            for (u32 c = 0; c < 3; ++c)
            {
                EXPECT_NEAR(scalar(r, c), expected[r][c], 2e-6f);
                EXPECT_NEAR(lanes(r, c), expected[r][c], 2e-6f);
            }
            EXPECT_EQ(scalar(r, 3), 7.0f);
            EXPECT_EQ(lanes(r, 3), 0.0f);
        }
        for (u32 c = 0; c < 4; ++c)
        {
            EXPECT_EQ(scalar(3, c), 7.0f);
            EXPECT_EQ(lanes(3, c), 7.0f);
        }
        // And back: q or -q.
        QUATERNION back1, back2;
        MATRIX::GetQuaternionScalar(scalar, back1);
        MATRIX::GetQuaternion(lanes, &back2);
        for (const QUATERNION& b : {back1, back2})
        {
            const float sign = (b.x * q.x + b.y * q.y + b.z * q.z + b.w * q.w) < 0.0f ? -1.0f : 1.0f;
            EXPECT_NEAR(b.x * sign, q.x, 2e-5f);
            EXPECT_NEAR(b.y * sign, q.y, 2e-5f);
            EXPECT_NEAR(b.z * sign, q.z, 2e-5f);
            EXPECT_NEAR(b.w * sign, q.w, 2e-5f);
        }
    }
}

TEST(MathsMatrix, MatrixToQuaternionBranches)
{
    struct CASE
    {
        float diagonal[3];
        QUATERNION expected;
    };
    const CASE cases[] = {
        {{1, 1, 1}, {0, 0, 0, 1}},   // trace branch
        {{1, -1, -1}, {1, 0, 0, 0}}, // half turn about X
        {{-1, 1, -1}, {0, 1, 0, 0}}, // half turn about Y
        {{-1, -1, 1}, {0, 0, 1, 0}}, // half turn about Z
    };
    for (const CASE& c : cases)
    {
        MATRIX m = MATRIX_IDENTITY;
        for (u32 i = 0; i < 3; ++i)
            m(i, i) = c.diagonal[i];
        QUATERNION a, b;
        MATRIX::GetQuaternionScalar(m, a);
        MATRIX::GetQuaternion(m, &b);
        for (const QUATERNION& q : {a, b})
        {
            EXPECT_NEAR(q.x, c.expected.x, 1e-6f);
            EXPECT_NEAR(q.y, c.expected.y, 1e-6f);
            EXPECT_NEAR(q.z, c.expected.z, 1e-6f);
            EXPECT_NEAR(q.w, c.expected.w, 1e-6f);
        }
    }
    // A zero 3×3 part: s = 1 in the scalar form; nothing divides by zero.
    QUATERNION q;
    MATRIX::GetQuaternionScalar(MATRIX_ZERO, q);
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.w));
}

TEST(MathsMatrix, PointTransformAndProjection)
{
    std::mt19937 rng(17);
    const MATRIX m = RandomMatrix(rng);
    VECTOR4 points[8];
    for (int i = 0; i < 8; ++i)
        points[i] = VECTOR4{float(i), float(i * 2 - 3), 0.5f * i, 100.0f + i};
    VECTOR4 original[8];
    std::memcpy(original, points, sizeof(points));
    MATRIX::TransformPoints8(m, points);
    for (int i = 0; i < 8; ++i)
    {
        const glm::vec4 e = ToGlm(m) * glm::vec4(original[i].x, original[i].y, original[i].z, 1.0f);
        EXPECT_NEAR(points[i].x, e.x, 1e-4f);
        EXPECT_NEAR(points[i].y, e.y, 1e-4f);
        EXPECT_NEAR(points[i].z, e.z, 1e-4f);
        EXPECT_EQ(points[i].w, 100.0f + i);
        float projected[3];
        MATRIX::ProjectPoint(m, &original[i].x, projected);
        const glm::vec4 full = ToGlm(m) * glm::vec4(original[i].x, original[i].y, original[i].z, 1.0f);
        EXPECT_NEAR(projected[0], full.x / full.w, 1e-3f * std::max(1.0f, std::fabs(full.x / full.w)));
    }
    MATRIX flat = MATRIX_IDENTITY;
    flat(3, 3) = 0.0f;
    const float p[3] = {1.0f, 2.0f, 3.0f};
    float out[3];
    MATRIX::ProjectPoint(flat, p, out);
    EXPECT_FLOAT_EQ(out[0], 1.0f / 0.000001f);
    EXPECT_FLOAT_EQ(out[2], 3.0f / 0.000001f);
}

using ORTHO = bool (*)(MATRIX&);
struct ORTHO_CASE
{
    const char* name;
    ORTHO function;
    u32 kept;
};

class MathsOrthonormalize : public ::testing::TestWithParam<ORTHO_CASE>
{
};

TEST_P(MathsOrthonormalize, RepairsZeroRowsAndDriftingFrames)
{
    const ORTHO_CASE& c = GetParam();
    MATRIX zero = MATRIX_ZERO;
    zero(3, 0) = 5.0f;
    EXPECT_TRUE(c.function(zero)) << c.name;
    for (u32 r = 0; r < 3; ++r)
        for (u32 col = 0; col < 3; ++col)
            EXPECT_NEAR(zero(r, col), r == col ? 1.0f : 0.0f, 1e-6f) << c.name;
    EXPECT_EQ(zero(3, 0), 5.0f);

    std::mt19937 rng(23);
    std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
    for (int i = 0; i < 50; ++i)
    {
        MATRIX m = MATRIX_IDENTITY;
        MATRIX::SetRotationFromQuaternion(m, RandomUnitQuaternion(rng));
        for (u32 r = 0; r < 3; ++r)
        {
            for (u32 col = 0; col < 3; ++col)
                m(r, col) = m(r, col) * 1.7f + noise(rng);
            m(r, 3) = 0.25f * r;
        }
        const MATRIX before = m;
        ASSERT_TRUE(c.function(m)) << c.name;
        ExpectOrthonormalRightHanded(m);
        // The kept row keeps its direction; the w lanes stay.
        VECTOR4 k = before._rows[c.kept];
        VECTOR3::SetLength(k, 1.0f);
        EXPECT_NEAR(Dot3(k, m._rows[c.kept]), 1.0f, 1e-5f) << c.name;
        for (u32 r = 0; r < 3; ++r)
            EXPECT_EQ(m(r, 3), 0.25f * r);
    }
}

TEST_P(MathsOrthonormalize, FailsWhenEveryRowIsParallel)
{
    const ORTHO_CASE& c = GetParam();
    MATRIX m = MATRIX_IDENTITY;
    for (u32 r = 0; r < 3; ++r)
        m._rows[r] = VECTOR4{0.0f, 0.0f, 1.0f + r, 0.0f};
    const MATRIX before = m;
    EXPECT_FALSE(c.function(m)) << c.name;
    EXPECT_EQ(std::memcmp(m._m, before._m, 64), 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(All, MathsOrthonormalize,
                         ::testing::Values(ORTHO_CASE{"ZY", MATRIX::OrthonormalizeZY, 2},
                                           ORTHO_CASE{"ZX", MATRIX::OrthonormalizeZX, 2},
                                           ORTHO_CASE{"YZ", MATRIX::OrthonormalizeYZ, 1},
                                           ORTHO_CASE{"FromZ", MATRIX::OrthonormalizeFromZ, 2},
                                           ORTHO_CASE{"FromZAlt", MATRIX::OrthonormalizeFromZAlt, 2},
                                           ORTHO_CASE{"FromY", MATRIX::OrthonormalizeFromY, 1},
                                           ORTHO_CASE{"FromYAlt", MATRIX::OrthonormalizeFromYAlt, 1},
                                           ORTHO_CASE{"FromX", MATRIX::OrthonormalizeFromX, 0},
                                           ORTHO_CASE{"FromXAlt", MATRIX::OrthonormalizeFromXAlt, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MathsMatrix, OrthonormalizeZYFallback)
{
    MATRIX m = MATRIX_IDENTITY;
    m._rows[1] = VECTOR4{0, 0, 1, 0};
    EXPECT_TRUE(MATRIX::OrthonormalizeZY(m));
    ExpectNear(m, MATRIX_IDENTITY, 1e-6f);
}

TEST(MathsMatrix, FromTransformMatchesGlmComposition)
{
    std::mt19937 rng(29);
    for (int i = 0; i < 50; ++i)
    {
        TRANSFORM t;
        t._rotation = RandomUnitQuaternion(rng);
        t._translation = VECTOR4{1.5f, -2.0f, 3.0f + i, 9.0f};
        t._scale = VECTOR4{0.5f, 2.0f, 3.0f, 1.0f};
        MATRIX m;
        MATRIX::FromTransform(m, t);
        const glm::mat4 expected = glm::translate(glm::mat4(1.0f), glm::vec3(1.5f, -2.0f, 3.0f + i)) *
                                   glm::mat4_cast(ToGlm(t._rotation)) *
                                   glm::scale(glm::mat4(1.0f), glm::vec3(0.5f, 2.0f, 3.0f));
        ExpectNear(m, FromGlm(expected), 1e-5f);
        EXPECT_FALSE(MATRIX::HasUnitAxes(m));
        MATRIX::SetRotationFromQuaternion(m, t._rotation);
        EXPECT_TRUE(MATRIX::HasUnitAxes(m));
    }
}

TEST(MathsMatrix, ElementaryAndEulerRotationsMatchGlm)
{
    const glm::vec3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
    for (float a = -3.0f; a <= 3.0f; a += 0.7f)
        for (float b = -1.5f; b <= 1.5f; b += 0.6f)
            for (float c = -3.0f; c <= 3.0f; c += 0.9f)
            {
                MATRIX m = MATRIX_IDENTITY;
                MATRIX::SetEulerRotation(m, a, b, c);
                // Rz(c)·Rx(b)·Ry(a) in rows is Ry·Rx·Rz in columns.
                const glm::mat4 g = glm::rotate(glm::mat4(1), a, Y) * glm::rotate(glm::mat4(1), b, X) *
                                    glm::rotate(glm::mat4(1), c, Z);
                ExpectNear(m, FromGlm(g), 2e-6f, "SetEulerRotation");
                float ra, rb, rc;
                MATRIX::GetEulerAngles(m, &ra, &rb, &rc);
                EXPECT_NEAR(ra, a, 2e-5f);
                EXPECT_NEAR(rb, b, 2e-5f);
                EXPECT_NEAR(rc, c, 2e-5f);

                MATRIX3 m3;
                MATRIX3::SetEulerRotation(m3, a, b, c);
                const glm::mat3 g3 =
                    glm::mat3(glm::rotate(glm::mat4(1), a, Z) * glm::rotate(glm::mat4(1), b, Y) *
                              glm::rotate(glm::mat4(1), c, X));
                for (u32 r = 0; r < 3; ++r)
                {
                    EXPECT_NEAR(m3._rows[r].x, g3[r][0], 2e-6f);
                    EXPECT_NEAR(m3._rows[r].y, g3[r][1], 2e-6f);
                    EXPECT_NEAR(m3._rows[r].z, g3[r][2], 2e-6f);
                }
                MATRIX3::GetEulerAngles(m3, &ra, &rb, &rc);
                EXPECT_NEAR(ra, a, 2e-5f);
                EXPECT_NEAR(rb, b, 2e-5f);
                EXPECT_NEAR(rc, c, 2e-5f);
            }
    MATRIX y = MATRIX_IDENTITY, z = MATRIX_IDENTITY;
    y(3, 0) = z(3, 0) = 4.0f;
    MATRIX::SetRotationY(y, 0.8f);
    MATRIX::SetRotationZ(z, -1.3f);
    ExpectNear(y,
               FromGlm(glm::translate(glm::mat4(1), glm::vec3(4, 0, 0)) * glm::rotate(glm::mat4(1), 0.8f, Y)),
               2e-6f);
    ExpectNear(
        z, FromGlm(glm::translate(glm::mat4(1), glm::vec3(4, 0, 0)) * glm::rotate(glm::mat4(1), -1.3f, Z)),
        2e-6f);
}

TEST(MathsMatrix, ReflectionMirrorsPoints)
{
    const float s = 1.0f / std::sqrt(3.0f);
    const VECTOR4 plane{s, s, s, -2.0f};
    MATRIX m;
    MATRIX::SetReflection(m, plane);
    for (float t = -3.0f; t < 3.0f; t += 0.5f)
    {
        const VECTOR4 p{t, 1.0f - t, 2.0f * t, 1.0f};
        const float side = Dot3(p, plane) + plane.w;
        const glm::vec4 r = ToGlm(m) * glm::vec4(p.x, p.y, p.z, 1.0f);
        EXPECT_NEAR(r.x, p.x - 2.0f * side * s, 1e-5f);
        EXPECT_NEAR(r.y, p.y - 2.0f * side * s, 1e-5f);
        EXPECT_NEAR(r.z, p.z - 2.0f * side * s, 1e-5f);
        EXPECT_NEAR(r.w, 1.0f, 0.0f);
    }
}

TEST(MathsMatrix, LookAtMatchesGlmLeftHanded)
{
    const VECTOR4 eye{1, 2, 3, 1}, target{-4, 0.5f, 7, 1}, up{0, 1, 0, 0};
    MATRIX m;
    MATRIX::LookAt(m, eye, target, up);
    const glm::mat4 g = glm::lookAtLH(glm::vec3(1, 2, 3), glm::vec3(-4, 0.5f, 7), glm::vec3(0, 1, 0));
    ExpectNear(m, FromGlm(g), 2e-5f);
    MATRIX::LookAt(m, eye, eye, up);
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 3; ++c)
            EXPECT_EQ(m(r, c), 0.0f);
    EXPECT_EQ(m(3, 0), 0.0f);
    EXPECT_EQ(m(3, 3), 1.0f);
}

TEST(MathsMatrix, SymmetricHelpers)
{
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> d(-5.0f, 5.0f);
    for (u32 n : {1u, 4u, 5u, 8u, 11u})
    {
        VECTOR4 points[11];
        for (u32 i = 0; i < n; ++i)
            points[i] = VECTOR4{d(rng), d(rng), d(rng), 99.0f};
        double mean[3] = {0, 0, 0};
        for (u32 i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k)
                mean[k] += (&points[i].x)[k] / n;
        double cov[3][3] = {};
        for (u32 i = 0; i < n; ++i)
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b)
                    cov[a][b] += ((&points[i].x)[a] - mean[a]) * ((&points[i].x)[b] - mean[b]) / n;
        SYMMETRIC_MATRIX3 s;
        SYMMETRIC_MATRIX3::FromCovariance(s, n, points);
        EXPECT_NEAR(s.xx, cov[0][0], 1e-4);
        EXPECT_NEAR(s.xy, cov[0][1], 1e-4);
        EXPECT_NEAR(s.xz, cov[0][2], 1e-4);
        EXPECT_NEAR(s.yy, cov[1][1], 1e-4);
        EXPECT_NEAR(s.yz, cov[1][2], 1e-4);
        EXPECT_NEAR(s.zz, cov[2][2], 1e-4);
    }
    SYMMETRIC_MATRIX3 negative{-4, -2, -8, -1, -3, -5};
    SYMMETRIC_MATRIX3::NormalizeByLargest(negative);
    EXPECT_FLOAT_EQ(negative.yy, 1.0f);
    EXPECT_FLOAT_EQ(negative.xz, 8.0f);
    SYMMETRIC_MATRIX3 small{1e-6f, 0, 0, 0, 0, 0};
    SYMMETRIC_MATRIX3::NormalizeByLargest(small);
    EXPECT_EQ(small.xx, 1e-6f);

    VECTOR4 row{};
    SYMMETRIC_MATRIX3::GetLargestRow(SYMMETRIC_MATRIX3{1, 0, 0, 5, -3, 1}, row);
    EXPECT_EQ(row.x, 0.0f);
    EXPECT_EQ(row.y, 5.0f);
    EXPECT_EQ(row.z, -3.0f);

    VECTOR4 axis{0, 0, 0, 0};
    EXPECT_TRUE(SYMMETRIC_MATRIX3::GetDominantAxis(SYMMETRIC_MATRIX3{3, 0, 0, 2, 0, 1}, 0.001f, axis));
    EXPECT_NEAR(std::fabs(axis.x), 1.0f, 1e-6f);
    EXPECT_NEAR(axis.y, 0.0f, 1e-6f);
    // A general matrix: the axis is GLM-independent here, checked as an eigenvector.
    const SYMMETRIC_MATRIX3 g{4, 1, 0.5f, 3, 0.2f, 1};
    ASSERT_TRUE(SYMMETRIC_MATRIX3::GetDominantAxis(g, 0.00001f, axis));
    const float mx = g.xx * axis.x + g.xy * axis.y + g.xz * axis.z;
    const float my = g.xy * axis.x + g.yy * axis.y + g.yz * axis.z;
    const float lambda = mx * axis.x + my * axis.y + (g.xz * axis.x + g.yz * axis.y + g.zz * axis.z) * axis.z;
    EXPECT_NEAR(mx, lambda * axis.x, 1e-3f);
    EXPECT_NEAR(my, lambda * axis.y, 1e-3f);
    // Eigenvalues +1 and -1 of equal size: the iteration swings and never settles.
    VECTOR4 untouched{7, 7, 7, 7};
    EXPECT_FALSE(SYMMETRIC_MATRIX3::GetDominantAxis(SYMMETRIC_MATRIX3{0, 1, 0, 0, 0, 0}, 0.001f, untouched));
    EXPECT_EQ(untouched.x, 7.0f);
}
