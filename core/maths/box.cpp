// Integer, axis-aligned and oriented boxes: transforms, containment, overlap and plane tests,
// projection to the screen, fitting to points and the stored forms.
#include "core/maths/box.h"

#include "core/byte_buffer.h"
#include "core/chunk_stream.h"
#include "core/maths/geometry_helpers.h"
#include "core/stream.h"

#include <cmath>

namespace KMT
{
namespace
{
// Corner i takes + on the first axis when bit 0 is set, on the second for bit 1, the third for bit 2.
void OrientedBoxCorners(const ORIENTED_BOX& box, VECTOR4 out[8])
{
    const __m128 c = Load(box._centre);
    const __m128 x = _mm_mul_ps(Load(box._axisX), _mm_set1_ps(box._halfExtents.x));
    const __m128 y = _mm_mul_ps(Load(box._axisY), _mm_set1_ps(box._halfExtents.y));
    const __m128 z = _mm_mul_ps(Load(box.AxisZ()), _mm_set1_ps(box._halfExtents.z));
    for (int i = 0; i < 8; ++i)
    {
        __m128 p = c;
        p = (i & 1) ? _mm_add_ps(p, x) : _mm_sub_ps(p, x);
        p = (i & 2) ? _mm_add_ps(p, y) : _mm_sub_ps(p, y);
        p = (i & 4) ? _mm_add_ps(p, z) : _mm_sub_ps(p, z);
        Store(out[i], p);
    }
}

inline __m128 Splat(__m128 v, int lane)
{
    switch (lane)
    {
    case 0:
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
    case 1:
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
    case 2:
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
    default:
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
    }
}

// A box broadcast lane by lane, tested against four planes at once (planes in lanes).
struct BOX_LANES
{
    __m128 cx, cy, cz;
    __m128 ax[3], ay[3], az[3]; // x, y, z of the three axes
    __m128 e[3];                // extents multiplied after the dot product; 1 when pre-scaled
};

// Lanes where the box's lowest point is not below the plane (>= 0, or NaN).
inline int OutsideMask(const BOX_LANES& b, const PLANE& p0, const PLANE& p1, const PLANE& p2, const PLANE& p3)
{
    __m128 nx = _mm_load_ps(&p0.x), ny = _mm_load_ps(&p1.x), nz = _mm_load_ps(&p2.x), d = _mm_load_ps(&p3.x);
    _MM_TRANSPOSE4_PS(nx, ny, nz, d);
    const __m128 dc = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(b.cx, nx), _mm_mul_ps(b.cy, ny)), _mm_mul_ps(b.cz, nz)), d);
    __m128 r = _mm_setzero_ps();
    for (int i = 0; i < 3; ++i)
    {
        const __m128 dot =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(b.ax[i], nx), _mm_mul_ps(b.ay[i], ny)), _mm_mul_ps(b.az[i], nz));
        r = (i == 0) ? AbsLanes(_mm_mul_ps(b.e[i], dot)) : _mm_add_ps(r, AbsLanes(_mm_mul_ps(b.e[i], dot)));
    }
    return _mm_movemask_ps(_mm_cmpnlt_ps(_mm_sub_ps(dc, r), _mm_setzero_ps()));
}

// Planes 0, 2, 3, 4 first, then 5 and 1 (plane 1 fills the spare lanes): the far plane last.
inline bool NoPlaneHasBoxOutside(const BOX_LANES& b, const PLANE planes[6])
{
    if (OutsideMask(b, planes[0], planes[2], planes[3], planes[4]) != 0)
        return false;
    return OutsideMask(b, planes[5], planes[1], planes[1], planes[1]) == 0;
}

void FillAxisLanes(BOX_LANES& b, int i, const VECTOR4& axis)
{
    const __m128 a = Load(axis);
    b.ax[i] = Splat(a, 0);
    b.ay[i] = Splat(a, 1);
    b.az[i] = Splat(a, 2);
}

bool AllEntriesBelow(const SYMMETRIC_MATRIX3& c, float limit)
{
    return std::fabs(c.xx) < limit && std::fabs(c.xy) < limit && std::fabs(c.xz) < limit &&
           std::fabs(c.yy) < limit && std::fabs(c.yz) < limit && std::fabs(c.zz) < limit;
}

void FitToPoints(ORIENTED_BOX_FULL& box, u32 n, const VECTOR4* points)
{
    double sx = 0.0, sy = 0.0, sz = 0.0;
    for (u32 i = 0; i < n; ++i)
    {
        sx += points[i].x;
        sy += points[i].y;
        sz += points[i].z;
    }
    const double inverse = (n == 4) ? 0.25 : 0.125;
    const VECTOR4 mean{float(sx * inverse), float(sy * inverse), float(sz * inverse), 1.0f};

    // Eight points at most: the scratch copies live on the stack.
    VECTOR4 relative[8];
    VECTOR4 deflated[8];
    for (u32 i = 0; i < n; ++i)
    {
        relative[i] = points[i] - mean;
        relative[i].w = 1.0f;
    }

    VECTOR4 u{1.0f, 0.0f, 0.0f, 1.0f}, v{0.0f, 1.0f, 0.0f, 1.0f}, w{0.0f, 0.0f, 1.0f, 1.0f};
    SYMMETRIC_MATRIX3 c;
    SYMMETRIC_MATRIX3::FromCovariance(c, n, relative);
    if (!AllEntriesBelow(c, 0.001f))
    {
        SYMMETRIC_MATRIX3::NormalizeByLargest(c);
        // The iteration's starting row stands in when it does not settle.
        SYMMETRIC_MATRIX3::GetLargestRow(c, u);
        u.w = 0.0f;
        SYMMETRIC_MATRIX3::GetDominantAxis(c, 0.001f, u);
        u = Normalise0(u);

        for (u32 i = 0; i < n; ++i)
        {
            deflated[i] = relative[i] - u * Dot3(relative[i], u);
            deflated[i].w = 1.0f;
        }
        SYMMETRIC_MATRIX3 c2;
        SYMMETRIC_MATRIX3::FromCovariance(c2, n, deflated);
        bool haveV = false;
        if (!AllEntriesBelow(c2, 0.001f))
        {
            SYMMETRIC_MATRIX3::NormalizeByLargest(c2);
            haveV = SYMMETRIC_MATRIX3::GetDominantAxis(c2, 1e-5f, v);
        }
        if (!haveV)
        {
            const float ax = std::fabs(u.x), ay = std::fabs(u.y), az = std::fabs(u.z);
            if (ax < 1e-4f && ay < 1e-4f && az < 1e-4f)
                v = VECTOR4{1.0f, 0.0f, 0.0f, 1.0f};
            else if (ay >= ax && az >= ax)
                v = VECTOR4{0.0f, u.z, -u.y, 1.0f};
            else if (ay <= ax && az >= ay)
                v = VECTOR4{-u.z, 0.0f, u.x, 1.0f};
            else
                v = VECTOR4{u.y, -u.x, 0.0f, 1.0f};
        }
        v = Normalise0(v);
        w = Cross3(u, v);
    }

    const bool orthonormal = std::fabs(Dot3(u, v)) < 0.1f && std::fabs(Dot3(w, u)) < 0.1f &&
                             std::fabs(Dot3(w, v)) < 0.1f && std::fabs(Dot3(u, u) - 1.0f) < 0.1f &&
                             std::fabs(Dot3(v, v) - 1.0f) < 0.1f && std::fabs(Dot3(w, w) - 1.0f) < 0.1f;
    if (!orthonormal)
    {
        u = VECTOR4{1.0f, 0.0f, 0.0f, 1.0f};
        v = VECTOR4{0.0f, 1.0f, 0.0f, 1.0f};
        w = VECTOR4{0.0f, 0.0f, 1.0f, 1.0f};
    }

    // Extents from the points themselves, not from their deflated copies.
    float lo[3] = {GEOMETRY_FLOAT_MAX, GEOMETRY_FLOAT_MAX, GEOMETRY_FLOAT_MAX};
    float hi[3] = {-GEOMETRY_FLOAT_MAX, -GEOMETRY_FLOAT_MAX, -GEOMETRY_FLOAT_MAX};
    const VECTOR4* axes[3] = {&u, &v, &w};
    for (u32 i = 0; i < n; ++i)
    {
        for (int a = 0; a < 3; ++a)
        {
            const float t = Dot3(relative[i], *axes[a]);
            lo[a] = t < lo[a] ? t : lo[a];
            hi[a] = t > hi[a] ? t : hi[a];
        }
    }
    box._axisU = u;
    box._axisV = v;
    box._axisW = w;
    box._eu = (hi[0] - lo[0]) * 0.5f;
    box._ev = (hi[1] - lo[1]) * 0.5f;
    box._ew = (hi[2] - lo[2]) * 0.5f;
    box._scaledU = u * box._eu;
    box._scaledV = v * box._ev;
    box._scaledW = w * box._ew;
    box._centre =
        mean + u * ((hi[0] + lo[0]) * 0.5f) + v * ((hi[1] + lo[1]) * 0.5f) + w * ((hi[2] + lo[2]) * 0.5f);
}
} // namespace

// INT_BOX

void INT_BOX::WriteTo(BYTE_BUFFER& buffer) const
{
    const i32 values[6] = {_minX, _maxX, _minY, _maxY, _minZ, _maxZ};
    for (i32 value : values)
        buffer.AppendU32(u32(value));
}

bool ReadIntBox(INT_BOX& out, CHUNK_STREAM& stream)
{
    if (!stream.Fits(24))
        return false;
    i32 v[6] = {};
    for (i32& value : v)
        stream.ReadI32(value);
    out = INT_BOX{v[0], v[2], v[4], 0, v[1], v[3], v[5], 0};
    return true;
}

// BOX

void BOX::SetEmpty()
{
    _min = VECTOR4{GEOMETRY_FLOAT_MAX, GEOMETRY_FLOAT_MAX, GEOMETRY_FLOAT_MAX, GEOMETRY_FLOAT_MAX};
    _max = VECTOR4{-GEOMETRY_FLOAT_MAX, -GEOMETRY_FLOAT_MAX, -GEOMETRY_FLOAT_MAX, -GEOMETRY_FLOAT_MAX};
}

bool BOX::ContainsPoint(const VECTOR4& p) const
{
    const __m128 inside = _mm_and_ps(_mm_cmple_ps(Load(_min), Load(p)), _mm_cmple_ps(Load(p), Load(_max)));
    return (_mm_movemask_ps(inside) & 7) == 7;
}

VECTOR4 BOX::AddOrientedBox(const ORIENTED_BOX& b)
{
    VECTOR4 corners[8];
    OrientedBoxCorners(b, corners);
    __m128 lo = Load(_min), hi = Load(_max);
    for (const VECTOR4& c : corners)
    {
        lo = _mm_min_ps(lo, Load(c));
        hi = _mm_max_ps(hi, Load(c));
    }
    Store(_min, lo);
    Store(_max, hi);
    return _max;
}

void BOX::ToTriangles(TRIANGLE out[12]) const
{
    // Corner index: bit 2 x, bit 1 y, bit 0 z; a set bit takes the max value.
    auto corner = [this](int bits)
    {
        return VECTOR4{(bits & 4) ? _max.x : _min.x, (bits & 2) ? _max.y : _min.y,
                       (bits & 1) ? _max.z : _min.z, 1.0f};
    };
    // "xnn" is x max, y min, z min.
    constexpr int nnn = 0, nnx = 1, nxn = 2, nxx = 3, xnn = 4, xnx = 5, xxn = 6, xxx = 7;
    static constexpr int TABLE[12][3] = {{nnx, nxx, xxx}, {nnx, xxx, xnx}, {xnx, xxx, xxn}, {xnx, xxn, xnn},
                                         {xnn, xxn, nxn}, {xnn, nxn, nnn}, {nnn, nxn, nxx}, {nnn, nxx, nnx},
                                         {xxx, nxx, nxn}, {xxx, nxn, xxn}, {xnx, xnn, nnn}, {xnx, nnn, nnx}};
    for (int i = 0; i < 12; ++i)
        out[i].Set(corner(TABLE[i][0]), corner(TABLE[i][1]), corner(TABLE[i][2]));
}

// ORIENTED_BOX

void ORIENTED_BOX::Transform(const MATRIX& m)
{
    const VECTOR4 x = RotateByRows(_axisX, m);
    const VECTOR4 y = RotateByRows(_axisY, m);
    const VECTOR4 z = RotateByRows(AxisZ(), m);
    _centre = TransformPoint(_centre, m);
    _halfExtents = VECTOR4{_halfExtents.x * LengthEstimate(x), _halfExtents.y * LengthEstimate(y),
                           _halfExtents.z * LengthEstimate(z), 0.0f};
    _axisX = Normalise0(x);
    _axisY = Normalise0(y);
}

void ORIENTED_BOX::FitThroughSpace(const MATRIX& toSpace, const MATRIX& back, bool nearFromZero)
{
    VECTOR4 corners[8];
    OrientedBoxCorners(*this, corners);
    __m128 lo = _mm_set1_ps(GEOMETRY_FLOAT_MAX), hi = _mm_set1_ps(-GEOMETRY_FLOAT_MAX);
    for (const VECTOR4& c : corners)
    {
        const __m128 p = Load(TransformPoint(c, toSpace));
        lo = _mm_min_ps(lo, p);
        hi = _mm_max_ps(hi, p);
    }
    VECTOR4 mn = ToVector4(lo), mx = ToVector4(hi);
    if (nearFromZero)
        mn.z = mx.z < 0.0f ? mx.z : 0.0f;
    else
        mx.z = mx.z > 1.0f ? mx.z : 1.0f;
    _centre = (mx + mn) * 0.5f;
    _halfExtents = (mx - mn) * 0.5f;
    _axisX = VECTOR4{1.0f, 0.0f, 0.0f, 0.0f};
    _axisY = VECTOR4{0.0f, 1.0f, 0.0f, 0.0f};
    Transform(back);
}

bool ORIENTED_BOX::OverlapsBoxCoarse(const ORIENTED_BOX& other) const
{
    const float rA = LengthEstimate(_halfExtents);
    const float rB = LengthEstimate(other._halfExtents);
    const VECTOR4 d = _centre - other._centre;
    if (Dot3(d, d) > (rA + rB) * (rA + rB))
        return false;
    const VECTOR4 axes[3] = {other._axisX, other._axisY, other.AxisZ()};
    const float extents[3] = {other._halfExtents.x, other._halfExtents.y, other._halfExtents.z};
    alignas(16) PLANE faces[6];
    for (int i = 0; i < 3; ++i)
    {
        const VECTOR4 offset = axes[i] * extents[i];
        faces[2 * i] = PLANE::FromPointNormal(other._centre + offset, axes[i]);
        faces[2 * i + 1] = PLANE::FromPointNormal(other._centre - offset, -axes[i]);
    }
    return IsInsidePlanes(faces);
}

bool ORIENTED_BOX::OverlapsBox(const ORIENTED_BOX& other) const
{
    const VECTOR4 a[3] = {_axisX, _axisY, AxisZ()};
    const VECTOR4 b[3] = {other._axisX, other._axisY, other.AxisZ()};
    const float ea[3] = {_halfExtents.x, _halfExtents.y, _halfExtents.z};
    const float eb[3] = {other._halfExtents.x, other._halfExtents.y, other._halfExtents.z};
    const VECTOR4 t = other._centre - _centre;
    auto separates = [&](const VECTOR4& l)
    {
        float ra = 0.0f, rb = 0.0f;
        for (int i = 0; i < 3; ++i)
        {
            ra += ea[i] * std::fabs(Dot3(a[i], l));
            rb += eb[i] * std::fabs(Dot3(b[i], l));
        }
        return std::fabs(Dot3(t, l)) > ra + rb;
    };
    for (int i = 0; i < 3; ++i)
    {
        if (separates(a[i]) || separates(b[i]))
            return false;
    }
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            if (separates(Cross3(a[i], b[j])))
                return false;
        }
    }
    return true;
}

float ORIENTED_BOX::ProjectedArea(const MATRIX& m) const
{
    if (_halfExtents.x == GEOMETRY_FLOAT_MAX || _halfExtents.y == GEOMETRY_FLOAT_MAX ||
        _halfExtents.z == GEOMETRY_FLOAT_MAX)
        return GEOMETRY_FLOAT_MAX;
    VECTOR4 corners[8];
    OrientedBoxCorners(*this, corners);
    __m128 lo = _mm_set1_ps(GEOMETRY_FLOAT_MAX), hi = _mm_set1_ps(-GEOMETRY_FLOAT_MAX);
    for (VECTOR4& c : corners)
    {
        c.w = 1.0f;
        const __m128 p = Load(TransformPoint(c, m));
        const __m128 projected = _mm_mul_ps(p, Reciprocal(Splat(p, 3), 1));
        lo = _mm_min_ps(lo, projected);
        hi = _mm_max_ps(hi, projected);
    }
    const VECTOR4 mn = ToVector4(lo), mx = ToVector4(hi);
    const float area = (mx.x - mn.x) * (mx.y - mn.y);
    // A corner on the eye plane gives no finite projection: treat the box as covering the view.
    return std::isnan(area) ? GEOMETRY_FLOAT_MAX : area;
}

bool ORIENTED_BOX::ContainsPoint(const VECTOR4& p) const
{
    const VECTOR4 d = p - _centre;
    return std::fabs(Dot3(d, _axisX)) <= _halfExtents.x && std::fabs(Dot3(d, _axisY)) <= _halfExtents.y &&
           std::fabs(Dot3(d, AxisZ())) <= _halfExtents.z;
}

bool ORIENTED_BOX::ContainsPointWithin(const VECTOR4& p, float margin) const
{
    const VECTOR4 d = p - _centre;
    return margin >= 0.0f && std::fabs(Dot3(d, _axisX)) - _halfExtents.x <= margin &&
           std::fabs(Dot3(d, _axisY)) - _halfExtents.y <= margin &&
           std::fabs(Dot3(d, AxisZ())) - _halfExtents.z <= margin;
}

bool ORIENTED_BOX::OverlapsSphere(const VECTOR4& sphere) const
{
    const VECTOR4 d = sphere - _centre;
    const float r = sphere.w;
    return !(std::fabs(Dot3(d, _axisX)) - _halfExtents.x > r ||
             std::fabs(Dot3(d, _axisY)) - _halfExtents.y > r ||
             std::fabs(Dot3(d, AxisZ())) - _halfExtents.z > r);
}

bool ORIENTED_BOX::IntersectRay(const RAY& ray, float* tNear, float* tFar) const
{
    float nearT = -GEOMETRY_FLOAT_MAX, farT = GEOMETRY_FLOAT_MAX;
    const VECTOR4 axes[3] = {_axisX, _axisY, AxisZ()};
    const float extents[3] = {_halfExtents.x, _halfExtents.y, _halfExtents.z};
    const VECTOR4 toCentre = _centre - ray._origin;
    for (int i = 0; i < 3; ++i)
    {
        const float e = extents[i];
        const float h = Dot3(ray._direction, axes[i]);
        const float u = Dot3(axes[i], toCentre);
        if (std::fabs(h) < 1e-5f)
        {
            if (u - e > 0.0f || -e - u > 0.0f)
            {
                *tNear = nearT;
                *tFar = farT;
                return false;
            }
            continue;
        }
        const float inverse = ReciprocalEstimate(h);
        float t1 = (u - e) * inverse, t2 = (e + u) * inverse;
        if (t1 > t2)
        {
            const float swap = t1;
            t1 = t2;
            t2 = swap;
        }
        nearT = t1 > nearT ? t1 : nearT;
        farT = t2 < farT ? t2 : farT;
    }
    *tNear = nearT;
    *tFar = farT;
    return farT >= nearT && farT >= 0.0f;
}

float ORIENTED_BOX::PlaneDistance(const PLANE& plane) const
{
    const VECTOR4 n = AsVector(plane);
    const float r = std::fabs(_halfExtents.x * Dot3(_axisX, n)) +
                    std::fabs(_halfExtents.y * Dot3(_axisY, n)) +
                    std::fabs(_halfExtents.z * Dot3(AxisZ(), n));
    return Dot3(_centre, n) + plane.w - r;
}

bool ORIENTED_BOX::IsBehindPlane(const PLANE& plane) const
{
    const VECTOR4 n = AsVector(plane);
    const float r = std::fabs(_halfExtents.x * Dot3(_axisX, n)) +
                    std::fabs(_halfExtents.y * Dot3(_axisY, n)) +
                    std::fabs(_halfExtents.z * Dot3(AxisZ(), n));
    return Dot3(_centre, n) + plane.w < -r;
}

bool ORIENTED_BOX::IsInsidePlanes(const PLANE planes[6]) const
{
    BOX_LANES b;
    const __m128 c = Load(_centre);
    b.cx = Splat(c, 0);
    b.cy = Splat(c, 1);
    b.cz = Splat(c, 2);
    FillAxisLanes(b, 0, _axisX);
    FillAxisLanes(b, 1, _axisY);
    FillAxisLanes(b, 2, AxisZ());
    const __m128 e = Load(_halfExtents);
    b.e[0] = Splat(e, 0);
    b.e[1] = Splat(e, 1);
    b.e[2] = Splat(e, 2);
    return NoPlaneHasBoxOutside(b, planes);
}

bool ORIENTED_BOX::IsBehindCornerPlanes(const ORIENTED_BOX& other) const
{
    VECTOR4 corners[8];
    OrientedBoxCorners(other, corners);
    for (const VECTOR4& c : corners)
    {
        if (!IsBehindPlane(AsPlane(Normalise0(c))))
            return false;
    }
    return true;
}

void ORIENTED_BOX::ToFull(ORIENTED_BOX_FULL& out) const
{
    out._centre = _centre;
    out._axisU = _axisX;
    out._axisV = _axisY;
    out._axisW = AxisZ();
    out._eu = _halfExtents.x;
    out._ev = _halfExtents.y;
    out._ew = _halfExtents.z;
    out._scaledU = out._axisU * out._eu;
    out._scaledV = out._axisV * out._ev;
    out._scaledW = out._axisW * out._ew;
}

// ORIENTED_BOX_FULL

bool ORIENTED_BOX_FULL::Read(CHUNK_STREAM& stream)
{
    if (!stream.Fits(15 * 4))
        return false;
    float v[15] = {};
    for (float& value : v)
        stream.ReadF32(value);
    _centre = VECTOR4{v[0], v[1], v[2], 0.0f};
    _axisU = VECTOR4{v[3], v[4], v[5], 0.0f};
    _axisV = VECTOR4{v[6], v[7], v[8], 0.0f};
    _axisW = VECTOR4{v[9], v[10], v[11], 0.0f};
    _eu = v[12];
    _ev = v[13];
    _ew = v[14];
    _scaledU = _axisU * _eu;
    _scaledV = _axisV * _ev;
    _scaledW = _axisW * _ew;
    return true;
}

void ORIENTED_BOX_FULL::Write(STREAM& stream) const
{
    const float v[15] = {_centre.x, _centre.y, _centre.z, _axisU.x, _axisU.y, _axisU.z, _axisV.x, _axisV.y,
                         _axisV.z,  _axisW.x,  _axisW.y,  _axisW.z, _eu,      _ev,      _ew};
    for (float value : v)
        stream.WriteF32(value);
}

void ORIENTED_BOX_FULL::FitToPoints4(const VECTOR4 points[4])
{
    FitToPoints(*this, 4, points);
}

void ORIENTED_BOX_FULL::FitToPoints8(const VECTOR4 points[8])
{
    FitToPoints(*this, 8, points);
}

void ORIENTED_BOX_FULL::Enclose(const VECTOR4& p)
{
    const VECTOR4 d = p - _centre;
    const VECTOR4* axes[3] = {&_axisU, &_axisV, &_axisW};
    float* extents[3] = {&_eu, &_ev, &_ew};
    VECTOR4* scaled[3] = {&_scaledU, &_scaledV, &_scaledW};
    for (int i = 0; i < 3; ++i)
    {
        const float a = std::fabs(Dot3(d, *axes[i]));
        if (*extents[i] < a)
        {
            *extents[i] = a;
            *scaled[i] = *axes[i] * a;
        }
    }
}

void ORIENTED_BOX_FULL::Transform(const MATRIX& m)
{
    _axisU = RotateByRows(_axisU, m);
    _axisV = RotateByRows(_axisV, m);
    _axisW = RotateByRows(_axisW, m);
    _centre = TransformPoint(_centre, m);
    _scaledU = _axisU * _eu;
    _scaledV = _axisV * _ev;
    _scaledW = _axisW * _ew;
}

bool ORIENTED_BOX_FULL::ClassifyPlane(const PLANE& plane, bool* positiveSide) const
{
    if (std::fabs(plane.x) < 1e-4f && std::fabs(plane.y) < 1e-4f && std::fabs(plane.z) < 1e-4f)
    {
        *positiveSide = false;
        return false;
    }
    const VECTOR4 n = AsVector(plane);
    const float r =
        std::fabs(Dot3(_scaledU, n)) + std::fabs(Dot3(_scaledV, n)) + std::fabs(Dot3(_scaledW, n));
    const float x = Dot3(n, _centre) + plane.w;
    if (r >= std::fabs(x))
        return true;
    *positiveSide = x >= 0.0f;
    return false;
}

bool ORIENTED_BOX_FULL::IsInsidePlanes(const PLANE planes[6]) const
{
    BOX_LANES b;
    const __m128 c = Load(_centre);
    b.cx = Splat(c, 0);
    b.cy = Splat(c, 1);
    b.cz = Splat(c, 2);
    FillAxisLanes(b, 0, _scaledU);
    FillAxisLanes(b, 1, _scaledV);
    FillAxisLanes(b, 2, _scaledW);
    b.e[0] = b.e[1] = b.e[2] = _mm_set1_ps(1.0f);
    return NoPlaneHasBoxOutside(b, planes);
}

bool ORIENTED_BOX_FULL::OverlapsSphere(const VECTOR4& sphere) const
{
    const VECTOR4 d = sphere - _centre;
    const float r = sphere.w;
    return !(std::fabs(Dot3(d, _axisU)) > r + _eu || std::fabs(Dot3(d, _axisV)) > r + _ev ||
             std::fabs(Dot3(d, _axisW)) > r + _ew);
}
} // namespace KMT
