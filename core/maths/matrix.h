// MATRIX: 16 floats row by row (rows 0-2 the axes, row 3 the translation; p maps to p × M,
// so a × b applies a first), with MATRIX3 and the symmetric 3×3 used for box fitting.
#pragma once

#include "core/maths/vector.h"

namespace KMT
{
struct QUATERNION;
struct TRANSFORM;
class BYTE_BUFFER;

struct alignas(16) MATRIX
{
    union
    {
        float _m[16];
        VECTOR4 _rows[4];
    };

    float& operator()(u32 row, u32 column) { return _m[4 * row + column]; }
    float operator()(u32 row, u32 column) const { return _m[4 * row + column]; }

    // Scalar routines.
    // out = a × b; out must be distinct from a and b.
    static void Multiply(MATRIX& out, const MATRIX& a, const MATRIX& b);
    // General inverse; the identity when |determinant| <= 1e-7.
    static void InverseOrIdentity(MATRIX& out, const MATRIX& m);
    // Inverse of a matrix whose fourth column is (0, 0, 0, 1); no singularity test.
    static void InverseAffine(MATRIX& out, const MATRIX& m);
    // 3×3 parts only; out's fourth row and column are not written.
    static void Multiply3x3(MATRIX& out, const MATRIX& a, const MATRIX& b);
    static void SetRotationFromQuaternionScalar(MATRIX& m, const QUATERNION& q);
    static void GetQuaternionScalar(const MATRIX& m, QUATERNION& out);
    // Eight points 16 bytes apart, transformed in place; their fourth floats are kept.
    static void TransformPoints8(const MATRIX& m, VECTOR4* points);
    // (x, y, z, 1) × m, divided by its W (an exact 0 becoming 1e-6).
    static void ProjectPoint(const MATRIX& m, const float* point, float* out);
    static bool OrthonormalizeZY(MATRIX& m);
    static bool OrthonormalizeZX(MATRIX& m);
    static bool OrthonormalizeYZ(MATRIX& m);

    // Four-lane operations.
    static void SetRotationFromQuaternion(MATRIX& m, const QUATERNION& q);
    static QUATERNION* GetQuaternion(const MATRIX& m, QUATERNION* out);
    static void FromTransform(MATRIX& m, const TRANSFORM& t);
    static bool HasUnitAxes(const MATRIX& m);
    static void SetRotationY(MATRIX& m, float angle);
    static void SetRotationZ(MATRIX& m, float angle);
    // 3×3 = Rz(c)·Rx(b)·Ry(a).
    static void SetEulerRotation(MATRIX& m, float a, float b, float c);
    static void GetEulerAngles(const MATRIX& m, float* a, float* b, float* c);
    // Cofactor inverse without a singularity test.
    static void Inverse(const MATRIX& src, MATRIX& dst);
    static void SetReflection(MATRIX& m, const VECTOR4& plane);
    static void LookAt(MATRIX& out, const VECTOR4& eye, const VECTOR4& target, const VECTOR4& up);
    static bool OrthonormalizeFromZ(MATRIX& m);
    static bool OrthonormalizeFromZAlt(MATRIX& m);
    static bool OrthonormalizeFromY(MATRIX& m);
    static bool OrthonormalizeFromYAlt(MATRIX& m);
    static bool OrthonormalizeFromX(MATRIX& m);
    static bool OrthonormalizeFromXAlt(MATRIX& m);

    // Rotations from three angles (3×3 part only).
    // 3×3 = Rx(a)·Ry(b)·Rz(c).
    static void SetRotationXYZ(MATRIX& m, float a, float b, float c);
    static void GetAnglesXYZ(const MATRIX& m, VECTOR4& out);
    // 3×3 = Rz(-c)·Rx(-b)·Ry(-a).
    static void SetRotationYXZ(MATRIX& m, float a, float b, float c);
    static void SetRotationYX(MATRIX& m, float a, float b);
    static bool GetAnglesYXZ(const MATRIX& m, float& a, float& b, float& c);

    // Projections (clip = (x, y, z, 1) × m); full angles in radians.
    static void SetPerspective(MATRIX& m, float fovX, float fovY, float n, float f, float zoom);
    static void SetPerspectiveDepth01(MATRIX& m, float fovX, float fovY, float n, float f, float zoom,
                                      bool reversed);
    static void SetPerspectiveOffCenter(MATRIX& m, float l, float r, float b, float t, float n, float f);
    static void SetPerspectiveOffCenterDepth01(MATRIX& m, float l, float r, float b, float t, float n,
                                               float f, bool reversed);
    static void SetPerspectiveWindow(MATRIX& m, float fovX, float aspect, float n, float f, float scale,
                                     float centreX, float centreY, bool reversed);
    static void SetOrthographic(MATRIX& m, float l, float r, float b, float t, float n, float f,
                                bool reversed);
    static void SetOrthographicHalfDepth(MATRIX& m, float l, float r, float b, float t, float n, float f);

    // Appends the 64-byte stored form (element 15 first, native floats).
    static void WriteTo(const MATRIX& m, BYTE_BUFFER& buffer);
};

static_assert(sizeof(MATRIX) == 64 && alignof(MATRIX) == 16);

// Three 16-byte rows: a rotation without translation.
struct alignas(16) MATRIX3
{
    VECTOR4 _rows[3];

    // 3×3 = Rx(c)·Ry(b)·Rz(a); only the nine values are written.
    static void SetEulerRotation(MATRIX3& m, float a, float b, float c);
    static void GetEulerAngles(const MATRIX3& m, float* a, float* b, float* c);
    static void Multiply(MATRIX3& dst, const MATRIX3& a, const MATRIX3& b);
};

// The upper triangle of a symmetric 3×3 matrix.
struct SYMMETRIC_MATRIX3
{
    float xx, xy, xz, yy, yz, zz;

    // Covariance of n >= 1 points lying 16 bytes apart.
    static void FromCovariance(SYMMETRIC_MATRIX3& out, u32 n, const VECTOR4* points);
    static void NormalizeByLargest(SYMMETRIC_MATRIX3& m);
    // x, y, z of out receive the row whose absolute values sum highest.
    static void GetLargestRow(const SYMMETRIC_MATRIX3& m, VECTOR4& out);
    // Unit eigenvector of the largest eigenvalue by power iteration; false after 1000 steps.
    static bool GetDominantAxis(const SYMMETRIC_MATRIX3& m, float tolerance, VECTOR4& out);
};
} // namespace KMT
