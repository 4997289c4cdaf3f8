// Quaternion routines checked against GLM (slerp, axis-angle, shortest arc) and closed forms.
#include "core/maths/maths_constants.h"
#include "core/maths/matrix.h"
#include "core/maths/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

using namespace KMT;

namespace
{
const float kPi = 3.1415927f;

glm::quat ToGlm(const QUATERNION& q)
{
    return glm::quat(q.w, q.x, q.y, q.z);
}

QUATERNION RandomUnit(std::mt19937& rng)
{
    std::normal_distribution<float> d;
    const glm::quat q = glm::normalize(glm::quat(d(rng), d(rng), d(rng), d(rng)));
    return QUATERNION{q.x, q.y, q.z, q.w};
}

void ExpectNear(const QUATERNION& a, const QUATERNION& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}

QUATERNION Negated(const QUATERNION& q)
{
    return QUATERNION{-q.x, -q.y, -q.z, -q.w};
}

float Dot(const QUATERNION& a, const QUATERNION& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
} // namespace

TEST(MathsQuaternion, SlerpMatchesGlmOnTheShortArc)
{
    std::mt19937 rng(41);
    for (int i = 0; i < 300; ++i)
    {
        const QUATERNION q0 = RandomUnit(rng), q1 = RandomUnit(rng);
        for (float t : {0.0f, 0.1f, 0.37f, 0.5f, 0.9f, 1.0f})
        {
            QUATERNION out;
            EXPECT_EQ(QUATERNION::Slerp(&out, t, q0, q1, 0), &out);
            const glm::quat e = glm::slerp(ToGlm(q0), ToGlm(q1), t);
            ExpectNear(out, QUATERNION{e.x, e.y, e.z, e.w}, 2e-5f);
            EXPECT_NEAR(Dot(out, out), 1.0f, 2e-6f);
        }
    }
}

TEST(MathsQuaternion, SlerpEndsAndDegenerateCases)
{
    std::mt19937 rng(43);
    const QUATERNION q0 = RandomUnit(rng);
    QUATERNION q1 = RandomUnit(rng);
    if (Dot(q0, q1) > 0.0f)
        q1 = Negated(q1);
    QUATERNION out;
    QUATERNION::Slerp(&out, 0.0f, q0, q1, 0);
    ExpectNear(out, q0, 2e-6f);
    QUATERNION::Slerp(&out, 1.0f, q0, q1, 0);
    ExpectNear(out, Negated(q1), 2e-6f); // negative dot: the short arc ends at -q1
    QUATERNION::Slerp(&out, 1.0f, q0, q1, 1);
    ExpectNear(out, q1, 2e-6f);
    // The long way goes through the far side: halfway it is the negated short-way midpoint's
    // partner, still of unit length.
    QUATERNION longMid, shortMid;
    QUATERNION::Slerp(&longMid, 0.5f, q0, Negated(q1), 1);
    QUATERNION::Slerp(&shortMid, 0.5f, q0, Negated(q1), 0);
    EXPECT_NEAR(Dot(longMid, longMid), 1.0f, 2e-6f);
    EXPECT_LT(Dot(longMid, q0), Dot(shortMid, q0));

    // q and -q: a = 1, linear weights, q for every t.
    for (float t : {0.0f, 0.3f, 1.0f})
    {
        QUATERNION::Slerp(&out, t, q0, Negated(q0), 0);
        ExpectNear(out, q0, 2e-6f);
    }
    // Dot 0.9995: linear weights, renormalised.
    const float angle = std::acos(0.9995f);
    const QUATERNION a{0, 0, 0, 1}, b{std::sin(angle), 0, 0, std::cos(angle)};
    QUATERNION::Slerp(&out, 0.5f, a, b, 0);
    const float lx = 0.5f * b.x, lw = 0.5f + 0.5f * b.w, n = std::sqrt(lx * lx + lw * lw);
    ExpectNear(out, QUATERNION{lx / n, 0, 0, lw / n}, 1e-6f);
    // Two zero quaternions give the zero quaternion, not NaN.
    QUATERNION::Slerp(&out, 0.5f, QUATERNION{0, 0, 0, 0}, QUATERNION{0, 0, 0, 0}, 0);
    ExpectNear(out, QUATERNION{0, 0, 0, 0}, 0.0f);
    // The result is stored without an alignment requirement.
    alignas(16) float raw[5] = {};
    QUATERNION* unaligned = reinterpret_cast<QUATERNION*>(&raw[1]);
    QUATERNION::Slerp(unaligned, 0.0f, QUATERNION_IDENTITY, QUATERNION_IDENTITY, 0);
    EXPECT_FLOAT_EQ(raw[4], 1.0f);
    EXPECT_EQ(raw[0], 0.0f);
}

TEST(MathsQuaternion, AxisAngleRoundTripsAndMatchesGlm)
{
    std::mt19937 rng(47);
    std::uniform_real_distribution<float> d(-3.0f, 3.0f);
    for (int i = 0; i < 200; ++i)
    {
        const VECTOR4 axis{d(rng), d(rng), d(rng), 0.0f};
        const float angle = d(rng);
        QUATERNION q;
        QUATERNION::FromAxisAngle(q, axis, angle);
        const glm::quat e = glm::angleAxis(angle, glm::normalize(glm::vec3(axis.x, axis.y, axis.z)));
        ExpectNear(q, QUATERNION{e.x, e.y, e.z, e.w}, 2e-5f);

        VECTOR4 back;
        float backAngle;
        QUATERNION::ToAxisAngle(q, back, backAngle);
        EXPECT_GE(back.x + back.y + back.z, 0.0f);
        // The same rotation: the axis times the angle agrees up to the flip.
        const float len = std::sqrt(Dot3(axis, axis));
        const float sign = (axis.x + axis.y + axis.z) < 0.0f ? -1.0f : 1.0f;
        if (std::fabs(angle) > 0.01f)
        {
            EXPECT_NEAR(backAngle, sign * angle, 5e-4f);
            EXPECT_NEAR(back.x, sign * axis.x / len, 5e-4f);
            EXPECT_NEAR(back.z, sign * axis.z / len, 5e-4f);
        }
    }
}

TEST(MathsQuaternion, AxisAngleEdgeCases)
{
    QUATERNION q;
    QUATERNION::FromAxisAngle(q, VECTOR4{0, 0.000009f, 0, 0}, 1.0f);
    ExpectNear(q, QUATERNION_IDENTITY, 0.0f);
    QUATERNION::FromAxisAngle(q, VECTOR4{0, 2, 0, 0}, kPi);
    ExpectNear(q, QUATERNION{0, 1, 0, 0}, 1e-6f);

    VECTOR4 axis;
    float angle = 5.0f;
    QUATERNION::ToAxisAngle(QUATERNION_IDENTITY, axis, angle);
    EXPECT_EQ(axis.x, 0.0f);
    EXPECT_EQ(axis.w, 1.0f);
    EXPECT_EQ(angle, 0.0f);
    const float s = std::sqrt(0.5f);
    QUATERNION::ToAxisAngle(QUATERNION{0, 0, -s, s}, axis, angle);
    EXPECT_NEAR(axis.z, 1.0f, 1e-5f);
    EXPECT_NEAR(axis.w, -1.0f, 1e-5f);
    EXPECT_NEAR(angle, -kPi / 2, 1e-5f);
}

TEST(MathsQuaternion, FromTwoVectors)
{
    QUATERNION q;
    QUATERNION::FromTwoVectors(q, VECTOR4{1, 0, 0, 0}, VECTOR4{0, 2, 0, 0});
    const float s = std::sqrt(0.5f);
    ExpectNear(q, QUATERNION{0, 0, s, s}, 1e-5f);
    QUATERNION::FromTwoVectors(q, VECTOR4{1, 0, 0, 0}, VECTOR4{-1, 0, 0, 0});
    ExpectNear(q, QUATERNION{0, 0, 0, 0}, 0.0f);
    QUATERNION::FromTwoVectors(q, VECTOR4{0, 0, 0, 0}, VECTOR4{0, 0, 0, 0});
    ExpectNear(q, QUATERNION{0, 0, 0, 0}, 0.0f);

    std::mt19937 rng(53);
    std::uniform_real_distribution<float> d(-4.0f, 4.0f);
    for (int i = 0; i < 200; ++i)
    {
        const glm::vec3 a(d(rng), d(rng), d(rng)), b(d(rng), d(rng), d(rng));
        if (glm::dot(glm::normalize(a), glm::normalize(b)) < -0.99f)
            continue;
        QUATERNION::FromTwoVectors(q, VECTOR4{a.x, a.y, a.z, 0}, VECTOR4{b.x, b.y, b.z, 0});
        const glm::quat e(glm::normalize(a), glm::normalize(b));
        ExpectNear(q, QUATERNION{e.x, e.y, e.z, e.w}, 2e-4f);
    }
}

TEST(MathsQuaternion, RotationTranslationInvert)
{
    const float s = std::sqrt(0.5f);
    ROTATION_TRANSLATION rt{QUATERNION{0, 0, s, s}, VECTOR4{1, 0, 0, 0}};
    const VECTOR4 t = ROTATION_TRANSLATION::Invert(rt);
    ExpectNear(rt._rotation, QUATERNION{0, 0, -s, s}, 1e-6f);
    EXPECT_NEAR(t.x, 0.0f, 1e-6f);
    EXPECT_NEAR(t.y, 1.0f, 1e-6f);
    EXPECT_NEAR(rt._translation.y, 1.0f, 1e-6f);

    std::mt19937 rng(59);
    std::uniform_real_distribution<float> d(-10.0f, 10.0f);
    for (int i = 0; i < 100; ++i)
    {
        const QUATERNION q = RandomUnit(rng);
        ROTATION_TRANSLATION pair{q, VECTOR4{d(rng), d(rng), d(rng), 3.5f}};
        ROTATION_TRANSLATION inverse = pair;
        ROTATION_TRANSLATION::Invert(inverse);
        EXPECT_EQ(inverse._translation.w, 3.5f);
        const glm::vec3 p(d(rng), d(rng), d(rng));
        const glm::vec3 moved = ToGlm(pair._rotation) * p +
                                glm::vec3(pair._translation.x, pair._translation.y, pair._translation.z);
        const glm::vec3 back =
            ToGlm(inverse._rotation) * moved +
            glm::vec3(inverse._translation.x, inverse._translation.y, inverse._translation.z);
        EXPECT_NEAR(back.x, p.x, 2e-4f);
        EXPECT_NEAR(back.y, p.y, 2e-4f);
        EXPECT_NEAR(back.z, p.z, 2e-4f);
    }
}
