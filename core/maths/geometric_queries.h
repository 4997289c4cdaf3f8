// Small geometric routines called directly by other subsystems: segment and plane
// intersections, distances, point-in-triangle and polygon tests on the ground (XZ) plane,
// perpendicular bases, signed angles, matrix re-orientation helpers and the radical inverse.
#pragma once

#include "core/maths/matrix.h"
#include "core/maths/plane.h"
#include "core/maths/vector.h"

namespace KMT
{
struct alignas(16) LINE_SEGMENT
{
    VECTOR4 _start;
    VECTOR4 _end;
    VECTOR4 _direction; // unit, or zero for a zero-length segment
    float _length;

    static void Set(LINE_SEGMENT& segment, const VECTOR4& start, const VECTOR4& end);
};

// Squared distance from the point to the segment; t (may be null) receives the clamped
// parameter of the nearest point. A zero-length segment gives t = 0 and the distance to start.
float SegmentPointDistanceSquared(const VECTOR4& start, const VECTOR4& end, const VECTOR4& point, float* t);

// Open-bounded test of two 2D segments (callers pass margin 0); out (may be null) receives the
// crossing point.
bool Segment2DIntersect(const VECTOR2& a0, const VECTOR2& a1, const VECTOR2& b0, const VECTOR2& b1,
                        VECTOR2* out, float margin);

// Signed distance along the segment to the projection of the point; inside = 1 when the
// projection falls on the segment.
float ProjectOnSegment2D(const VECTOR2& start, const VECTOR2& end, const VECTOR2& point, u8* inside);

// Where the unbounded line through a and b meets the plane.
bool PlaneIntersectLine(const PLANE& plane, const VECTOR4& a, const VECTOR4& b, VECTOR4* out);
// The point moved along the direction onto the plane; false for a direction parallel to the
// plane or a plane without a normal.
bool PlaneProjectAlong(const PLANE& plane, const VECTOR4& point, const VECTOR4& direction, VECTOR4* out);

// Two unit vectors perpendicular to v (and to each other when v is not zero).
void MakePerpendicularBasis(const VECTOR4& v, VECTOR4* u, VECTOR4* w);

// Seen from above (Y up): edges count with the sign of their zero.
bool PointInTriangleXZ(const VECTOR4& a, const VECTOR4& b, const VECTOR4& c, const VECTOR4& p);
// Winding number on the XZ plane is not 0; vertices lie 16 bytes apart.
bool PointInPolygonXZ(const VECTOR4* vertices, u32 count, const VECTOR4& point);

// Angle from u to v around the axis, in [-pi, pi].
float SignedAngleAroundAxis(const VECTOR4& u, const VECTOR4& v, const VECTOR4& axis);

// Takes the target's Y and Z axes (keeping m's row scales) when the target lies at least the
// angle away from m's Z axis.
bool MatrixAdoptAxesOutsideCone(MATRIX& m, const MATRIX& target, float angle);
// Keeps the heading of row 0 and makes row 1 vertical, row scales kept.
void MatrixMakeUpright(MATRIX& m);
// The rotation reduced to the heading of the Z axis; out = m when that axis is vertical.
void MatrixKeepHeadingOnly(MATRIX& out, const MATRIX& m);

// The van der Corput value of index in the base; a base below 2 gives 0.
float RadicalInverse(u32 index, u32 base);
} // namespace KMT
