// Rotations from three angles: matrices against GLM products of elementary rotations, and
// the round trips of each extraction.
#include "core/maths/maths_constants.h"
#include "core/maths/rotation_angles.h"

#include <gtest/gtest.h>

#include <cmath>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

using namespace KMT;

namespace
{
const float kPi = 3.1415927f;
const glm::vec3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);

// Row-vector Ra·Rb·Rc is the column-vector product Rc·Rb·Ra; GLM's rotate is the column form.
glm::mat3 R(float angle, const glm::vec3& axis)
{
    return glm::mat3(glm::rotate(glm::mat4(1.0f), angle, axis));
}

void Expect3x3(const MATRIX& m, const glm::mat3& g, float tolerance)
{
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 3; ++c)
            EXPECT_NEAR(m(r, c), g[r][c], tolerance) << r << "," << c;
}

glm::mat3 FromQuaternion(const QUATERNION& q)
{
    return glm::mat3_cast(glm::quat(q.w, q.x, q.y, q.z));
}
} // namespace

TEST(MathsRotation, SetRotationXYZMatchesProduct)
{
    MATRIX m = MATRIX_IDENTITY;
    MATRIX::SetRotationXYZ(m, 0, 0, 0);
    Expect3x3(m, glm::mat3(1.0f), 0.0f);
    MATRIX::SetRotationXYZ(m, 0, 0, kPi / 2);
    EXPECT_NEAR(m(0, 0), 0.0f, 1e-6f);
    EXPECT_NEAR(m(0, 1), 1.0f, 1e-6f);
    for (float a = -3.0f; a < 3.0f; a += 0.55f)
        for (float b = -3.0f; b < 3.0f; b += 0.65f)
            for (float c = -3.0f; c < 3.0f; c += 0.75f)
            {
                MATRIX::SetRotationXYZ(m, a, b, c);
                Expect3x3(m, R(c, Z) * R(b, Y) * R(a, X), 2e-6f);
            }
}

TEST(MathsRotation, GetAnglesXYZRoundTripAndGimbal)
{
    MATRIX m = MATRIX_IDENTITY;
    VECTOR4 out;
    MATRIX::SetRotationXYZ(m, 0.3f, -0.4f, 1.2f);
    MATRIX::GetAnglesXYZ(m, out);
    EXPECT_NEAR(out.x, 0.3f, 1e-5f);
    EXPECT_NEAR(out.y, -0.4f, 1e-5f);
    EXPECT_NEAR(out.z, 1.2f, 1e-5f);
    EXPECT_EQ(out.w, 0.0f);
    // Any triple comes back as one that rebuilds the same matrix.
    for (float a = -3.0f; a < 3.0f; a += 0.45f)
        for (float b = -1.5f; b < 1.5f; b += 0.35f)
            for (float c = -3.0f; c < 3.0f; c += 0.55f)
            {
                MATRIX::SetRotationXYZ(m, a, b, c);
                MATRIX::GetAnglesXYZ(m, out);
                MATRIX rebuilt = MATRIX_IDENTITY;
                MATRIX::SetRotationXYZ(rebuilt, out.x, out.y, out.z);
                for (u32 i = 0; i < 12; ++i)
                    EXPECT_NEAR(rebuilt._m[i], m._m[i], 5e-5f) << a << " " << b << " " << c;
            }
    MATRIX::SetRotationXYZ(m, 0.7f, kPi / 2, 0.2f);
    MATRIX::GetAnglesXYZ(m, out);
    EXPECT_EQ(out.x, 0.0f);
    MATRIX rebuilt = MATRIX_IDENTITY;
    MATRIX::SetRotationXYZ(rebuilt, out.x, out.y, out.z);
    for (u32 i = 0; i < 12; ++i)
        EXPECT_NEAR(rebuilt._m[i], m._m[i], 2e-3f);
}

TEST(MathsRotation, YXZFormsAndTheirInverse)
{
    for (float a = -3.0f; a < 3.0f; a += 0.5f)
        for (float b = -1.5f; b < 1.5f; b += 0.3f)
            for (float c = -3.0f; c < 3.1f; c += 0.4f)
            {
                MATRIX m = MATRIX_IDENTITY;
                MATRIX::SetRotationYXZ(m, a, b, c);
                // Rz(-c)·Rx(-b)·Ry(-a) in rows.
                Expect3x3(m, R(-a, Y) * R(-b, X) * R(-c, Z), 2e-6f);
                float ra, rb, rc;
                EXPECT_TRUE(MATRIX::GetAnglesYXZ(m, ra, rb, rc));
                EXPECT_NEAR(ra, a, 1e-3f);
                EXPECT_NEAR(rb, b, 1e-3f);
                EXPECT_NEAR(rc, c, 1e-3f);
            }
    MATRIX m = MATRIX_IDENTITY;
    MATRIX::SetRotationYX(m, 0.4f, -0.9f);
    Expect3x3(m, R(-0.4f, Y) * R(0.9f, X), 2e-6f);
}

TEST(MathsRotation, QuaternionAngleForms)
{
    for (float x = -3.0f; x < 3.0f; x += 0.5f)
        for (float y = -1.5f; y < 1.5f; y += 0.3f)
            for (float z = -3.0f; z < 3.0f; z += 0.6f)
            {
                QUATERNION q;
                QUATERNION::FromAnglesXYZ(q, z, y, x);
                Expect3x3(
                    [&]
                    {
                        MATRIX m = MATRIX_IDENTITY;
                        MATRIX::SetRotationXYZ(m, x, y, z);
                        return m;
                    }(),
                    FromQuaternion(q), 3e-6f);
                float rz, ry, rx;
                QUATERNION::GetAnglesXYZ(q, rz, ry, rx);
                EXPECT_NEAR(rx, x, 2e-4f);
                EXPECT_NEAR(ry, y, 2e-4f);
                EXPECT_NEAR(rz, z, 2e-4f);

                // FromEulerAngles(a, b, c) is the rotation of SetRotationYXZ(-a, -b, -c).
                QUATERNION::FromEulerAngles(q, x, y, z);
                MATRIX m = MATRIX_IDENTITY;
                MATRIX::SetRotationYXZ(m, -x, -y, -z);
                Expect3x3(m, FromQuaternion(q), 3e-6f);
            }
}

TEST(MathsRotation, ChooseSmallerAngles)
{
    float x = 3, y = 3, z = 3;
    ChooseSmallerAngles(x, y, z);
    EXPECT_NEAR(x, -0.1415927f, 1e-6f);
    EXPECT_NEAR(y, 0.1415927f, 1e-6f);
    EXPECT_NEAR(z, -0.1415927f, 1e-6f);
    x = 0.1f, y = 0.2f, z = 0.3f;
    ChooseSmallerAngles(x, y, z);
    EXPECT_EQ(x, 0.1f);
    EXPECT_EQ(y, 0.2f);
    EXPECT_EQ(z, 0.3f);
    // The alternative describes the same rotation.
    x = 2.5f, y = -2.8f, z = -2.9f;
    MATRIX before = MATRIX_IDENTITY, after = MATRIX_IDENTITY;
    MATRIX::SetRotationXYZ(before, x, y, z);
    ChooseSmallerAngles(x, y, z);
    EXPECT_LT(std::fabs(x) + std::fabs(y) + std::fabs(z), 2.5f + 2.8f + 2.9f);
    MATRIX::SetRotationXYZ(after, x, y, z);
    for (u32 i = 0; i < 12; ++i)
        EXPECT_NEAR(after._m[i], before._m[i], 1e-5f);
}
