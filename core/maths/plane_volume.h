// PLANE_VOLUME: a convex volume of six outward planes (near, far, side +, side -, up +, up -),
// built from boxes and ground prisms, with point, ray and volume tests. A point on a plane
// counts as outside.
#pragma once

#include "core/maths/plane.h"
#include "core/maths/vector.h"

namespace KMT
{
struct ORIENTED_BOX;
struct ORIENTED_BOX_FULL;

struct alignas(16) PLANE_VOLUME
{
    PLANE _planes[6];

    // Strictly inside all six planes (tried 0, 2, 3, 4, 5, 1).
    static bool ContainsPoint(const PLANE_VOLUME& volume, const VECTOR4& point);
    // Whether the ray from origin along direction meets the volume grown by margin.
    static bool IntersectsRay(const PLANE_VOLUME& volume, const VECTOR4& origin, const VECTOR4& direction,
                              float margin);
    // out[4n + 2u + s] = the meeting point of side plane 2 + s, up plane 4 + u and plane n.
    // A corner whose planes do not meet is not written; answers how many corners were written.
    static u32 GetCorners(const PLANE_VOLUME& volume, VECTOR4 out[8]);
    // False when a separating plane was found among the twelve face planes.
    static bool Intersects(const PLANE_VOLUME& a, const PLANE_VOLUME& b);
    static void FromBoxFull(PLANE_VOLUME& out, const ORIENTED_BOX_FULL& box);
    static void FromOrientedBox(PLANE_VOLUME& out, const ORIENTED_BOX& box);
    // The quadrilateral p, q, r, s extruded by height along +Y; false (out untouched) for a height
    // below 0.001 in magnitude or two corners closer than 0.001.
    static bool BuildPrism(PLANE_VOLUME& out, const VECTOR4& p, const VECTOR4& q, const VECTOR4& r,
                           const VECTOR4& s, float height);
    // Flips every plane whose normal points inwards; answers whether plane 5 was flipped.
    static bool OrientOutward(PLANE_VOLUME& volume);
    // False when all eight points lie outside one plane of a or of b.
    static bool CornersOverlapBoth(const PLANE_VOLUME& a, const PLANE_VOLUME& b, const VECTOR4 points[8]);
};

static_assert(sizeof(PLANE_VOLUME) == 96);
} // namespace KMT
