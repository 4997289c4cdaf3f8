// Conversions between three rotation angles and rotation matrices or quaternions.
#include "core/maths/rotation_angles.h"

#include "core/maths/maths_constants.h"
#include "core/maths/scalar_maths.h"
#include "core/maths/vector_primitives.h"

#include <cmath>

namespace KMT
{
namespace
{
// Sines and cosines of up to three angles in one call.
void SinCos3(float a, float b, float c, float* s, float* co)
{
    __m128 sines, cosines;
    VectorSinCos(_mm_setr_ps(a, b, c, 0.0f), &sines, &cosines);
    _mm_storeu_ps(s, sines);
    _mm_storeu_ps(co, cosines);
}

// The arcsine of a quotient, moved into the other half-turn when the matching cosine is negative.
float MirroredAngle(float sine, float cosine)
{
    float angle = Asin(sine);
    if (cosine < 0.0f)
        angle = angle >= 0.0f ? MATHS_PI - angle : -MATHS_PI - angle;
    return angle;
}

float ClampTurn(float angle)
{
    return angle < -MATHS_TWO_PI ? -MATHS_TWO_PI : (angle > MATHS_TWO_PI ? MATHS_TWO_PI : angle);
}

float WrapHalfTurn(float angle)
{
    if (angle > MATHS_PI)
        return angle - MATHS_TWO_PI;
    if (angle < -MATHS_PI)
        return angle + MATHS_TWO_PI;
    return angle;
}
} // namespace

void MATRIX::SetRotationXYZ(MATRIX& m, float a, float b, float c)
{
    float s[4], co[4];
    SinCos3(a, b, c, s, co);
    const float sa = s[0], sb = s[1], sc = s[2], ca = co[0], cb = co[1], cc = co[2];
    m(0, 0) = cc * cb;
    m(0, 1) = sc * cb;
    m(0, 2) = -sb;
    m(1, 0) = cc * sb * sa - sc * ca;
    m(1, 1) = cc * ca + sc * sb * sa;
    m(1, 2) = cb * sa;
    m(2, 0) = sc * sa + cc * sb * ca;
    m(2, 1) = sc * sb * ca - cc * sa;
    m(2, 2) = cb * ca;
}

void MATRIX::GetAnglesXYZ(const MATRIX& m, VECTOR4& out)
{
    const float b = -Asin(m(0, 2));
    const float cb = Cos(b);
    float a, c;
    if (std::fabs(static_cast<double>(cb)) > 0.001)
    {
        a = MirroredAngle(m(1, 2) / cb, m(2, 2) / cb);
        c = MirroredAngle(m(0, 1) / cb, m(0, 0) / cb);
    }
    else
    {
        // Gimbal lock: only a + c is defined, so a is taken as 0.
        a = 0.0f;
        c = MirroredAngle(-m(1, 0), m(1, 1));
    }
    out.x = ClampTurn(a);
    out.y = ClampTurn(b);
    out.z = ClampTurn(c);
    out.w = 0.0f;
}

void MATRIX::SetRotationYXZ(MATRIX& m, float a, float b, float c)
{
    float s[4], co[4];
    SinCos3(a, b, c, s, co);
    MATRIX ma = MATRIX_IDENTITY, mb = MATRIX_IDENTITY, mc = MATRIX_IDENTITY, cb = MATRIX_IDENTITY;
    ma(0, 0) = co[0], ma(0, 2) = s[0], ma(2, 0) = -s[0], ma(2, 2) = co[0];
    mb(1, 1) = co[1], mb(1, 2) = -s[1], mb(2, 1) = s[1], mb(2, 2) = co[1];
    mc(0, 0) = co[2], mc(0, 1) = -s[2], mc(1, 0) = s[2], mc(1, 1) = co[2];
    Multiply3x3(cb, mc, mb);
    Multiply3x3(m, cb, ma);
}

void MATRIX::SetRotationYX(MATRIX& m, float a, float b)
{
    float s[4], co[4];
    SinCos3(a, b, 0.0f, s, co);
    MATRIX ma = MATRIX_IDENTITY, mb = MATRIX_IDENTITY;
    ma(0, 0) = co[0], ma(0, 2) = s[0], ma(2, 0) = -s[0], ma(2, 2) = co[0];
    mb(1, 1) = co[1], mb(1, 2) = -s[1], mb(2, 1) = s[1], mb(2, 2) = co[1];
    Multiply3x3(m, mb, ma);
}

bool MATRIX::GetAnglesYXZ(const MATRIX& m, float& a, float& b, float& c)
{
    VECTOR3 n{m(2, 0), 0.0f, m(2, 2)};
    VECTOR3::SetLength(n, 1.0f);
    a = -Atan2(n.x, n.z);
    b = Asin(m(2, 1));
    VECTOR3 v{m(2, 2), 0.0f, -m(2, 0)};
    VECTOR3::SetLength(v, 1.0f);
    c = Acos(v.x * m(0, 0) + v.y * m(0, 1) + v.z * m(0, 2));
    if (m(0, 1) > 0.0f)
        c = -c;
    return true;
}

void QUATERNION::FromAnglesXYZ(QUATERNION& q, float z, float y, float x)
{
    float s[4], c[4];
    SinCos3(x * 0.5f, y * 0.5f, z * 0.5f, s, c);
    const float sx = s[0], sy = s[1], sz = s[2], cx = c[0], cy = c[1], cz = c[2];
    q.x = cy * sx * cz - cx * sy * sz;
    q.y = cx * sy * cz + cy * sx * sz;
    q.z = cx * cy * sz - sx * sy * cz;
    q.w = cx * cy * cz + sx * sy * sz;
}

void QUATERNION::GetAnglesXYZ(const QUATERNION& q, float& z, float& y, float& x)
{
    MATRIX m = MATRIX_IDENTITY;
    MATRIX::SetRotationFromQuaternion(m, q);
    const float angleY = -Asin(m(0, 2));
    const float cy = Cos(angleY);
    const float angleX = Atan2(m(1, 2) / cy, m(2, 2) / cy);
    const float angleZ = Atan2(m(0, 1) / cy, m(0, 0) / cy);
    z = angleZ;
    y = angleY;
    x = angleX;
}

void QUATERNION::FromEulerAngles(QUATERNION& q, float a, float b, float c)
{
    float s[4], co[4];
    SinCos3(a * 0.5f, b * 0.5f, c * 0.5f, s, co);
    const float sY = s[0], sX = s[1], sZ = s[2], cY = co[0], cX = co[1], cZ = co[2];
    q.x = cY * sX * cZ + cX * sY * sZ;
    q.y = cX * sY * cZ - cY * sX * sZ;
    q.z = cX * cY * sZ - sX * sY * cZ;
    q.w = cX * cY * cZ + sX * sY * sZ;
}

void ChooseSmallerAngles(float& x, float& y, float& z)
{
    const float ax = WrapHalfTurn(x + MATHS_PI);
    const float ay = WrapHalfTurn(MATHS_PI - y);
    const float az = WrapHalfTurn(z + MATHS_PI);
    if (std::fabs(x) + std::fabs(y) + std::fabs(z) > std::fabs(ax) + std::fabs(ay) + std::fabs(az))
    {
        x = ax;
        y = ay;
        z = az;
    }
}
} // namespace KMT
