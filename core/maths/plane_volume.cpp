// Six-plane convex volumes: point, ray and volume tests, corners, builders from boxes and
// ground prisms, and the repair of inward-facing planes.
#include "core/maths/plane_volume.h"

#include "core/maths/box.h"
#include "core/maths/geometry_helpers.h"
#include "core/maths/intersection.h"

#include <cmath>

namespace KMT
{
namespace
{
bool AllOutside(const PLANE& plane, const VECTOR4* points, u32 count)
{
    for (u32 i = 0; i < count; ++i)
    {
        if (PlaneValue(plane, points[i]) < 0.0f)
            return false;
    }
    return true;
}

// The plane through c + offset facing along axis, and the opposite face through c - offset.
void FacePair(PLANE& plus, PLANE& minus, const VECTOR4& c, const VECTOR4& axis, float extent,
              bool normalisePlus)
{
    const VECTOR4 offset = axis * extent;
    if (normalisePlus)
        plus = PLANE::FromPointNormal(c + offset, axis);
    else
    {
        const VECTOR4 n = Normalise0(axis);
        plus = PLANE{n.x, n.y, n.z, -Dot3(n, c + offset)};
    }
    const VECTOR4 m = Normalise0(-axis);
    minus = PLANE{m.x, m.y, m.z, -Dot3(m, c - offset)};
}
} // namespace

bool PLANE_VOLUME::ContainsPoint(const PLANE_VOLUME& volume, const VECTOR4& point)
{
    static constexpr int ORDER[6] = {0, 2, 3, 4, 5, 1};
    for (int index : ORDER)
    {
        // A NaN value is not inside either.
        if (!(PlaneValue(volume._planes[index], point) < 0.0f))
            return false;
    }
    return true;
}

bool PLANE_VOLUME::IntersectsRay(const PLANE_VOLUME& volume, const VECTOR4& origin, const VECTOR4& direction,
                                 float margin)
{
    float tEnter = -GEOMETRY_FLOAT_MAX, tExit = GEOMETRY_FLOAT_MAX;
    for (const PLANE& plane : volume._planes)
    {
        const VECTOR4 n = AsVector(plane);
        const float a = Dot3(n, direction);
        const float b = Dot3(n, origin) + plane.w - margin;
        if (a == 0.0f)
        {
            if (b > 0.0f)
                return false;
            continue;
        }
        const float t = -b * ReciprocalEstimate(a);
        if (a < 0.0f)
        {
            if (t > tExit)
                return false;
            tEnter = t > tEnter ? t : tEnter;
        }
        else
        {
            if (t < tEnter)
                return false;
            tExit = t < tExit ? t : tExit;
        }
    }
    return tExit > -margin;
}

u32 PLANE_VOLUME::GetCorners(const PLANE_VOLUME& volume, VECTOR4 out[8])
{
    u32 written = 0;
    for (int n = 0; n < 2; ++n)
    {
        for (int u = 0; u < 2; ++u)
        {
            for (int s = 0; s < 2; ++s)
            {
                if (PlaneIntersectThree(&out[4 * n + 2 * u + s], volume._planes[2 + s], volume._planes[4 + u],
                                        volume._planes[n]))
                    ++written;
            }
        }
    }
    return written;
}

bool PLANE_VOLUME::Intersects(const PLANE_VOLUME& a, const PLANE_VOLUME& b)
{
    // Volumes that only touch (corners on the plane) are kept: a shared face is an intersection.
    auto allBeyond = [](const PLANE& plane, const VECTOR4* points)
    {
        for (int i = 0; i < 8; ++i)
        {
            if (!(PlaneValue(plane, points[i]) > 0.0f))
                return false;
        }
        return true;
    };
    // A volume whose corners are not all defined cannot prove a separation with them.
    VECTOR4 corners[8];
    if (GetCorners(b, corners) == 8)
    {
        for (const PLANE& plane : a._planes)
        {
            if (allBeyond(plane, corners))
                return false;
        }
    }
    if (GetCorners(a, corners) == 8)
    {
        for (const PLANE& plane : b._planes)
        {
            if (allBeyond(plane, corners))
                return false;
        }
    }
    return true;
}

void PLANE_VOLUME::FromBoxFull(PLANE_VOLUME& out, const ORIENTED_BOX_FULL& box)
{
    FacePair(out._planes[0], out._planes[1], box._centre, box._axisU, box._eu, true);
    FacePair(out._planes[2], out._planes[3], box._centre, box._axisV, box._ev, true);
    FacePair(out._planes[4], out._planes[5], box._centre, box._axisW, box._ew, true);
}

void PLANE_VOLUME::FromOrientedBox(PLANE_VOLUME& out, const ORIENTED_BOX& box)
{
    FacePair(out._planes[0], out._planes[1], box._centre, box._axisX, box._halfExtents.x, false);
    FacePair(out._planes[2], out._planes[3], box._centre, box._axisY, box._halfExtents.y, false);
    FacePair(out._planes[4], out._planes[5], box._centre, box.AxisZ(), box._halfExtents.z, false);
}

bool PLANE_VOLUME::BuildPrism(PLANE_VOLUME& out, const VECTOR4& p, const VECTOR4& q, const VECTOR4& r,
                              const VECTOR4& s, float height)
{
    if (!(std::fabs(height) >= 0.001f))
        return false;
    const VECTOR4* corners[4] = {&p, &q, &r, &s};
    for (int i = 0; i < 4; ++i)
    {
        for (int j = i + 1; j < 4; ++j)
        {
            const VECTOR4 d = *corners[j] - *corners[i];
            if (!(Dot3(d, d) >= 0.0000010000001f))
                return false;
        }
    }
    const VECTOR4 n{0.0f, height, 0.0f, 1.0f};
    out._planes[2] = PLANE::FromPointNormal(p, Cross3(q - p, n));
    out._planes[1] = PLANE::FromPointNormal(q, Cross3(r - q, n));
    out._planes[3] = PLANE::FromPointNormal(r, Cross3(s - r, n));
    out._planes[0] = PLANE::FromPointNormal(s, Cross3(p - s, n));
    out._planes[5] = PLANE::FromPoints(p, q, r);
    out._planes[4] = PLANE::FromPointNormal(p + n, Cross3(q - p, r - q));
    OrientOutward(out);
    return true;
}

bool PLANE_VOLUME::OrientOutward(PLANE_VOLUME& volume)
{
    enum
    {
        U,
        S,
        R,
        Q,
        Y,
        X,
        W,
        V,
        CORNER_COUNT
    };
    static constexpr int TRIPLES[CORNER_COUNT][3] = {{0, 2, 4}, {0, 4, 3}, {0, 3, 5}, {0, 5, 2},
                                                     {1, 2, 4}, {1, 4, 3}, {1, 3, 5}, {1, 5, 2}};
    static constexpr int OPPOSITE[6][4] = {{Y, X, W, V}, {U, S, R, Q}, {S, R, X, W},
                                           {U, Q, Y, V}, {R, Q, W, V}, {U, S, Y, X}};
    VECTOR4 corners[CORNER_COUNT];
    for (int i = 0; i < CORNER_COUNT; ++i)
    {
        const PLANE* planes = volume._planes;
        if (!PlaneIntersectThree(&corners[i], planes[TRIPLES[i][0]], planes[TRIPLES[i][1]],
                                 planes[TRIPLES[i][2]]))
            return false;
    }
    bool flippedBase = false;
    for (int index = 0; index < 6; ++index)
    {
        PLANE& plane = volume._planes[index];
        bool allOutside = true;
        for (int c : OPPOSITE[index])
        {
            if (PlaneValue(plane, corners[c]) < 0.0f)
            {
                allOutside = false;
                break;
            }
        }
        if (allOutside)
        {
            plane = PLANE{-plane.x, -plane.y, -plane.z, -plane.w};
            flippedBase = index == 5;
        }
    }
    return flippedBase;
}

bool PLANE_VOLUME::CornersOverlapBoth(const PLANE_VOLUME& a, const PLANE_VOLUME& b, const VECTOR4 points[8])
{
    for (const PLANE& plane : a._planes)
    {
        if (AllOutside(plane, points, 8))
            return false;
    }
    for (const PLANE& plane : b._planes)
    {
        if (AllOutside(plane, points, 8))
            return false;
    }
    return true;
}
} // namespace KMT
