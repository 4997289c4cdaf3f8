// QUATERNION {x, y, z, w} (w the scalar part) and the rotation-translation pair.
#pragma once

#include "core/maths/vector.h"

namespace KMT
{
struct alignas(16) QUATERNION
{
    float x, y, z, w;

    // Spherical interpolation, normalised; longWay picks the longer arc. out may be unaligned.
    static QUATERNION* Slerp(QUATERNION* out, float t, const QUATERNION& q0, const QUATERNION& q1,
                             u8 longWay);
    static void FromAxisAngle(QUATERNION& out, const VECTOR4& axis, float angle);
    // axis gets all four components of q scaled by 1 / sin(half angle), flipped towards x + y + z >= 0.
    static void ToAxisAngle(const QUATERNION& q, VECTOR4& axis, float& angle);
    // Shortest arc from one direction onto another; opposite directions give the zero quaternion.
    static void FromTwoVectors(QUATERNION& out, const VECTOR4& from, const VECTOR4& to);

    // q = qz(z)·qy(y)·qx(x), the rotation of Rx(x)·Ry(y)·Rz(z).
    static void FromAnglesXYZ(QUATERNION& q, float z, float y, float x);
    static void GetAnglesXYZ(const QUATERNION& q, float& z, float& y, float& x);
    // q = qy(a)·qx(b)·qz(c), the rotation of Rz(c)·Rx(b)·Ry(a).
    static void FromEulerAngles(QUATERNION& q, float a, float b, float c);
};

static_assert(sizeof(QUATERNION) == 16 && alignof(QUATERNION) == 16);

inline __m128 Load(const QUATERNION& q)
{
    return _mm_load_ps(&q.x);
}
inline void Store(QUATERNION& q, __m128 lanes)
{
    _mm_store_ps(&q.x, lanes);
}

// Maps a point p to rotation(p) + translation.
struct alignas(16) ROTATION_TRANSLATION
{
    QUATERNION _rotation;
    VECTOR4 _translation;

    // rt becomes its inverse; returns the new translation (its w kept).
    static VECTOR4 Invert(ROTATION_TRANSLATION& rt);
};

static_assert(sizeof(ROTATION_TRANSLATION) == 32);
} // namespace KMT
