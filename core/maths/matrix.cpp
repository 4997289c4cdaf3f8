// Scalar 4×4 matrix routines: product, inverses, quaternion conversion, point transforms,
// orthonormal repair and the symmetric 3×3 helpers of box fitting.
#include "core/maths/matrix.h"

#include "core/maths/maths_constants.h"
#include "core/maths/quaternion.h"
#include "core/maths/vector_primitives.h"

#include <cmath>

namespace KMT
{
namespace
{
struct ROW3
{
    float x, y, z;
};

inline ROW3 GetRow3(const MATRIX& m, u32 r)
{
    return ROW3{m(r, 0), m(r, 1), m(r, 2)};
}
inline void SetRow3(MATRIX& m, u32 r, const ROW3& v)
{
    m(r, 0) = v.x;
    m(r, 1) = v.y;
    m(r, 2) = v.z;
}
inline ROW3 Cross(const ROW3& a, const ROW3& b)
{
    return ROW3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline bool IsZero(const ROW3& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}
inline float Normalise(ROW3& v)
{
    VECTOR3 w{v.x, v.y, v.z};
    const float length = VECTOR3::SetLength(w, 1.0f);
    v = ROW3{w.x, w.y, w.z};
    return length;
}

// Rows whose x, y, z are exactly zero become their unit axis (NaN counts as non-zero).
void RepairZeroRows(MATRIX& m)
{
    for (u32 r = 0; r < 3; ++r)
    {
        if (IsZero(GetRow3(m, r)))
        {
            SetRow3(m, r, ROW3{0.0f, 0.0f, 0.0f});
            m(r, r) = 1.0f;
        }
    }
}

enum ORTHO_KIND
{
    ORTHO_ZY,
    ORTHO_ZX,
    ORTHO_YZ,
};

bool Orthonormalize(MATRIX& m, ORTHO_KIND kind)
{
    RepairZeroRows(m);
    ROW3 kept = GetRow3(m, kind == ORTHO_YZ ? 1 : 2);
    if (Normalise(kept) == 0.0f)
        return false;
    ROW3 first{}, second{}; // the two rebuilt axes, normalised in this order
    switch (kind)
    {
    case ORTHO_ZY:
        first = Cross(GetRow3(m, 1), kept); // X'
        if (IsZero(first))
        {
            second = Cross(kept, GetRow3(m, 0)); // Y'
            first = Cross(second, kept);
        }
        else
            second = Cross(kept, first);
        break;
    case ORTHO_ZX:
        second = Cross(kept, GetRow3(m, 0)); // Y'
        if (IsZero(second))
        {
            first = Cross(GetRow3(m, 1), kept);
            second = Cross(kept, first);
        }
        else
            first = Cross(second, kept);
        break;
    case ORTHO_YZ:
        first = Cross(kept, GetRow3(m, 2)); // X'
        if (IsZero(first))
        {
            second = Cross(GetRow3(m, 0), kept); // Z'
            first = Cross(kept, second);
        }
        else
            second = Cross(first, kept);
        break;
    }
    if (Normalise(first) == 0.0f || Normalise(second) == 0.0f)
        return false;
    SetRow3(m, 0, first);
    if (kind == ORTHO_YZ)
    {
        SetRow3(m, 1, kept);
        SetRow3(m, 2, second);
    }
    else
    {
        SetRow3(m, 1, second);
        SetRow3(m, 2, kept);
    }
    return true;
}
} // namespace

void MATRIX::Multiply(MATRIX& out, const MATRIX& a, const MATRIX& b)
{
    // Row i of the product is a(i, 0)·b0 + a(i, 1)·b1 + a(i, 2)·b2 + a(i, 3)·b3, summed in k order
    // as the element-wise form does, so the lanes give the same floats.
    const __m128 b0 = _mm_load_ps(&b._m[0]);
    const __m128 b1 = _mm_load_ps(&b._m[4]);
    const __m128 b2 = _mm_load_ps(&b._m[8]);
    const __m128 b3 = _mm_load_ps(&b._m[12]);
    const auto row = [&](u32 i)
    {
        const __m128 r = _mm_load_ps(&a._m[4 * i]);
        const __m128 sum = _mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(r, r, 0x00), b0),
                                      _mm_mul_ps(_mm_shuffle_ps(r, r, 0x55), b1));
        return _mm_add_ps(_mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(r, r, 0xAA), b2)),
                          _mm_mul_ps(_mm_shuffle_ps(r, r, 0xFF), b3));
    };
    const __m128 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    _mm_store_ps(&out._m[0], r0);
    _mm_store_ps(&out._m[4], r1);
    _mm_store_ps(&out._m[8], r2);
    _mm_store_ps(&out._m[12], r3);
}

void MATRIX::InverseOrIdentity(MATRIX& out, const MATRIX& m)
{
    // 2×2 minors of the upper row pair (s) and the lower row pair (c).
    const float s0 = m(0, 0) * m(1, 1) - m(1, 0) * m(0, 1);
    const float s1 = m(0, 0) * m(1, 2) - m(1, 0) * m(0, 2);
    const float s2 = m(0, 0) * m(1, 3) - m(1, 0) * m(0, 3);
    const float s3 = m(0, 1) * m(1, 2) - m(1, 1) * m(0, 2);
    const float s4 = m(0, 1) * m(1, 3) - m(1, 1) * m(0, 3);
    const float s5 = m(0, 2) * m(1, 3) - m(1, 2) * m(0, 3);
    const float c5 = m(2, 2) * m(3, 3) - m(3, 2) * m(2, 3);
    const float c4 = m(2, 1) * m(3, 3) - m(3, 1) * m(2, 3);
    const float c3 = m(2, 1) * m(3, 2) - m(3, 1) * m(2, 2);
    const float c2 = m(2, 0) * m(3, 3) - m(3, 0) * m(2, 3);
    const float c1 = m(2, 0) * m(3, 2) - m(3, 0) * m(2, 2);
    const float c0 = m(2, 0) * m(3, 1) - m(3, 0) * m(2, 1);
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    if (std::fabs(det) <= 0.0000001f)
    {
        out = MATRIX_IDENTITY;
        return;
    }
    MATRIX adj;
    adj(0, 0) = m(1, 1) * c5 - m(1, 2) * c4 + m(1, 3) * c3;
    adj(0, 1) = -m(0, 1) * c5 + m(0, 2) * c4 - m(0, 3) * c3;
    adj(0, 2) = m(3, 1) * s5 - m(3, 2) * s4 + m(3, 3) * s3;
    adj(0, 3) = -m(2, 1) * s5 + m(2, 2) * s4 - m(2, 3) * s3;
    adj(1, 0) = -m(1, 0) * c5 + m(1, 2) * c2 - m(1, 3) * c1;
    adj(1, 1) = m(0, 0) * c5 - m(0, 2) * c2 + m(0, 3) * c1;
    adj(1, 2) = -m(3, 0) * s5 + m(3, 2) * s2 - m(3, 3) * s1;
    adj(1, 3) = m(2, 0) * s5 - m(2, 2) * s2 + m(2, 3) * s1;
    adj(2, 0) = m(1, 0) * c4 - m(1, 1) * c2 + m(1, 3) * c0;
    adj(2, 1) = -m(0, 0) * c4 + m(0, 1) * c2 - m(0, 3) * c0;
    adj(2, 2) = m(3, 0) * s4 - m(3, 1) * s2 + m(3, 3) * s0;
    adj(2, 3) = -m(2, 0) * s4 + m(2, 1) * s2 - m(2, 3) * s0;
    adj(3, 0) = -m(1, 0) * c3 + m(1, 1) * c1 - m(1, 2) * c0;
    adj(3, 1) = m(0, 0) * c3 - m(0, 1) * c1 + m(0, 2) * c0;
    adj(3, 2) = -m(3, 0) * s3 + m(3, 1) * s1 - m(3, 2) * s0;
    adj(3, 3) = m(2, 0) * s3 - m(2, 1) * s1 + m(2, 2) * s0;
    const float invDet = 1.0f / det;
    for (u32 i = 0; i < 16; ++i)
        out._m[i] = adj._m[i] * invDet;
}

void MATRIX::InverseAffine(MATRIX& out, const MATRIX& m)
{
    const float a00 = m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1);
    const float a01 = m(0, 2) * m(2, 1) - m(0, 1) * m(2, 2);
    const float a02 = m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1);
    const float a10 = m(1, 2) * m(2, 0) - m(1, 0) * m(2, 2);
    const float a11 = m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0);
    const float a12 = m(0, 2) * m(1, 0) - m(0, 0) * m(1, 2);
    const float a20 = m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0);
    const float a21 = m(0, 1) * m(2, 0) - m(0, 0) * m(2, 1);
    const float a22 = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);
    const float det = m(0, 0) * a00 + m(0, 1) * a10 + m(0, 2) * a20;
    const float r = 1.0f / det;
    const float tx = m(3, 0), ty = m(3, 1), tz = m(3, 2);
    out(0, 0) = a00 * r;
    out(0, 1) = a01 * r;
    out(0, 2) = a02 * r;
    out(1, 0) = a10 * r;
    out(1, 1) = a11 * r;
    out(1, 2) = a12 * r;
    out(2, 0) = a20 * r;
    out(2, 1) = a21 * r;
    out(2, 2) = a22 * r;
    for (u32 j = 0; j < 3; ++j)
        out(3, j) = -(tx * out(0, j) + ty * out(1, j) + tz * out(2, j));
    out(0, 3) = 0.0f;
    out(1, 3) = 0.0f;
    out(2, 3) = 0.0f;
    out(3, 3) = 1.0f;
}

void MATRIX::Multiply3x3(MATRIX& out, const MATRIX& a, const MATRIX& b)
{
    float result[3][3];
    for (u32 i = 0; i < 3; ++i)
        for (u32 j = 0; j < 3; ++j)
            result[i][j] = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j);
    for (u32 i = 0; i < 3; ++i)
        for (u32 j = 0; j < 3; ++j)
            out(i, j) = result[i][j];
}

void MATRIX::SetRotationFromQuaternionScalar(MATRIX& m, const QUATERNION& q)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    m(0, 0) = 1.0f - 2.0f * (y * y + z * z);
    m(0, 1) = 2.0f * (x * y + w * z);
    m(0, 2) = 2.0f * (x * z - w * y);
    m(1, 0) = 2.0f * (x * y - w * z);
    m(1, 1) = 1.0f - 2.0f * (x * x + z * z);
    m(1, 2) = 2.0f * (y * z + w * x);
    m(2, 0) = 2.0f * (x * z + w * y);
    m(2, 1) = 2.0f * (y * z - w * x);
    m(2, 2) = 1.0f - 2.0f * (x * x + y * y);
}

void MATRIX::GetQuaternionScalar(const MATRIX& m, QUATERNION& out)
{
    float q[4]; // x, y, z, w
    const float t = m(0, 0) + m(1, 1) + m(2, 2);
    if (t > 0.0f)
    {
        const float s = Sqrt(t + 1.0f);
        const float f = 0.5f / s;
        q[3] = s * 0.5f;
        q[0] = (m(1, 2) - m(2, 1)) * f;
        q[1] = (m(2, 0) - m(0, 2)) * f;
        q[2] = (m(0, 1) - m(1, 0)) * f;
    }
    else
    {
        u32 i = m(1, 1) > m(0, 0) ? 1 : 0;
        if (m(2, 2) > m(i, i))
            i = 2;
        const u32 j = (i + 1) % 3;
        const u32 k = (j + 1) % 3;
        const float s = Sqrt(m(i, i) - (m(j, j) + m(k, k)) + 1.0f);
        q[i] = s * 0.5f;
        const float f = s != 0.0f ? 0.5f / s : 0.0f;
        q[3] = (m(j, k) - m(k, j)) * f;
        q[j] = (m(i, j) + m(j, i)) * f;
        q[k] = (m(i, k) + m(k, i)) * f;
    }
    Store(out, _mm_loadu_ps(q));
}

void MATRIX::TransformPoints8(const MATRIX& m, VECTOR4* points)
{
    for (u32 i = 0; i < 8; ++i)
    {
        VECTOR4& p = points[i];
        const float x = p.x, y = p.y, z = p.z;
        p.x = x * m(0, 0) + y * m(1, 0) + z * m(2, 0) + m(3, 0);
        p.y = x * m(0, 1) + y * m(1, 1) + z * m(2, 1) + m(3, 1);
        p.z = x * m(0, 2) + y * m(1, 2) + z * m(2, 2) + m(3, 2);
    }
}

void MATRIX::ProjectPoint(const MATRIX& m, const float* point, float* out)
{
    const float x = point[0], y = point[1], z = point[2];
    float result[4];
    for (u32 j = 0; j < 4; ++j)
        result[j] = x * m(0, j) + y * m(1, j) + z * m(2, j) + m(3, j);
    if (result[3] == 0.0f)
        result[3] = 0.000001f;
    const float inverse = 1.0f / result[3];
    out[0] = result[0] * inverse;
    out[1] = result[1] * inverse;
    out[2] = result[2] * inverse;
}

bool MATRIX::OrthonormalizeZY(MATRIX& m)
{
    return Orthonormalize(m, ORTHO_ZY);
}
bool MATRIX::OrthonormalizeZX(MATRIX& m)
{
    return Orthonormalize(m, ORTHO_ZX);
}
bool MATRIX::OrthonormalizeYZ(MATRIX& m)
{
    return Orthonormalize(m, ORTHO_YZ);
}

void SYMMETRIC_MATRIX3::FromCovariance(SYMMETRIC_MATRIX3& out, u32 n, const VECTOR4* points)
{
    // Lanes accumulate four points per step; the remainder goes one by one.
    __m128 sx = _mm_setzero_ps(), sy = sx, sz = sx, sxx = sx, sxy = sx, sxz = sx, syy = sx, syz = sx,
           szz = sx;
    u32 i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 x = _mm_set_ps(points[i + 3].x, points[i + 2].x, points[i + 1].x, points[i].x);
        const __m128 y = _mm_set_ps(points[i + 3].y, points[i + 2].y, points[i + 1].y, points[i].y);
        const __m128 z = _mm_set_ps(points[i + 3].z, points[i + 2].z, points[i + 1].z, points[i].z);
        sx = _mm_add_ps(sx, x);
        sy = _mm_add_ps(sy, y);
        sz = _mm_add_ps(sz, z);
        sxx = _mm_add_ps(sxx, _mm_mul_ps(x, x));
        sxy = _mm_add_ps(sxy, _mm_mul_ps(x, y));
        sxz = _mm_add_ps(sxz, _mm_mul_ps(x, z));
        syy = _mm_add_ps(syy, _mm_mul_ps(y, y));
        syz = _mm_add_ps(syz, _mm_mul_ps(y, z));
        szz = _mm_add_ps(szz, _mm_mul_ps(z, z));
    }
    const auto total = [](__m128 v)
    {
        float lanes[4];
        _mm_storeu_ps(lanes, v);
        return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    };
    float x = total(sx), y = total(sy), z = total(sz);
    float xx = total(sxx), xy = total(sxy), xz = total(sxz), yy = total(syy), yz = total(syz),
          zz = total(szz);
    for (; i < n; ++i)
    {
        const VECTOR4& p = points[i];
        x += p.x;
        y += p.y;
        z += p.z;
        xx += p.x * p.x;
        xy += p.x * p.y;
        xz += p.x * p.z;
        yy += p.y * p.y;
        yz += p.y * p.z;
        zz += p.z * p.z;
    }
    const float count = static_cast<float>(n);
    const float mx = x / count, my = y / count, mz = z / count;
    out.xx = xx / count - mx * mx;
    out.xy = xy / count - mx * my;
    out.xz = xz / count - mx * mz;
    out.yy = yy / count - my * my;
    out.yz = yz / count - my * mz;
    out.zz = zz / count - mz * mz;
}

void SYMMETRIC_MATRIX3::NormalizeByLargest(SYMMETRIC_MATRIX3& m)
{
    float* entries = &m.xx;
    float largest = entries[0];
    for (u32 i = 1; i < 6; ++i)
        if (entries[i] > largest)
            largest = entries[i];
    if (std::fabs(largest) < 0.00001f)
        return;
    const float scale = 1.0f / largest;
    for (u32 i = 0; i < 6; ++i)
        entries[i] *= scale;
}

void SYMMETRIC_MATRIX3::GetLargestRow(const SYMMETRIC_MATRIX3& m, VECTOR4& out)
{
    const float r0 = std::fabs(m.xx) + std::fabs(m.xy) + std::fabs(m.xz);
    const float r1 = std::fabs(m.xy) + std::fabs(m.yy) + std::fabs(m.yz);
    const float r2 = std::fabs(m.xz) + std::fabs(m.yz) + std::fabs(m.zz);
    if (r0 >= r1 && r0 >= r2)
    {
        out.x = m.xx, out.y = m.xy, out.z = m.xz;
    }
    else if (r1 >= r2)
    {
        out.x = m.xy, out.y = m.yy, out.z = m.yz;
    }
    else
    {
        out.x = m.xz, out.y = m.yz, out.z = m.zz;
    }
}

bool SYMMETRIC_MATRIX3::GetDominantAxis(const SYMMETRIC_MATRIX3& m, float tolerance, VECTOR4& out)
{
    VECTOR4 previous = VECTOR_ZERO;
    VECTOR4 current = VECTOR_ZERO;
    GetLargestRow(m, current);
    u32 steps = 0;
    while (std::fabs(current.x - previous.x) >= tolerance || std::fabs(current.y - previous.y) >= tolerance ||
           std::fabs(current.z - previous.z) >= tolerance)
    {
        if (++steps > 1000)
            return false;
        previous = current;
        current.x = m.xx * previous.x + m.xy * previous.y + m.xz * previous.z;
        current.y = m.xy * previous.x + m.yy * previous.y + m.yz * previous.z;
        current.z = m.xz * previous.x + m.yz * previous.y + m.zz * previous.z;
        VECTOR3::SetLength(current, 1.0f);
        const float sx = current.x + previous.x, sy = current.y + previous.y, sz = current.z + previous.z;
        if (sx * sx + sy * sy + sz * sz <= 0.000001f)
        {
            current.x = -current.x;
            current.y = -current.y;
            current.z = -current.z;
        }
    }
    out.x = current.x;
    out.y = current.y;
    out.z = current.z;
    return true;
}
} // namespace KMT
