// The triangle record and the small intersection tests of culling, light assignment and
// picking: ray and segment against a triangle, line against a sphere, sphere against a cone
// and a view frustum, three planes, and the bounding sphere of four points.
#pragma once

#include "core/maths/plane.h"
#include "core/maths/vector.h"

namespace KMT
{
class CHUNK_STREAM;
class STREAM;
struct FRUSTUM;

struct alignas(16) RAY
{
    VECTOR4 _origin;
    VECTOR4 _direction;
};

struct alignas(16) SEGMENT
{
    VECTOR4 _start;
    VECTOR4 _end;
};

// A spot light's cone as the lighting code keeps it; the two reserved floats are not read here.
struct alignas(16) CONE
{
    VECTOR4 _apex;
    VECTOR4 _axis; // unit
    float _reserved0;
    float _length;
    float _reserved1;
    float _cosHalfAngle;
    float _sinHalfAngle;
};

struct alignas(16) TRIANGLE
{
    VECTOR4 _p0, _p1, _p2; // points, w = 1
    VECTOR4 _edge1;        // p1 - p0, w = 0
    VECTOR4 _edge2;        // p2 - p0, w = 0
    float _k;              // edge2.y·edge1.z - edge2.z·edge1.y

    // Fills all six fields from three points (w forced to 1 on the points).
    void Set(const VECTOR4& p0, const VECTOR4& p1, const VECTOR4& p2);

    // Two-sided ray test; false when parallel (|det| < 1e-6) or the hit is at or behind the
    // origin (t < 1e-6). The edges are recomputed from the points.
    bool IntersectRay(const RAY& ray, float* t) const;
    // The ray test along the unit direction from start, counting only hits before the end.
    bool IntersectSegment(const SEGMENT& segment, VECTOR4* hitPoint) const;

    // The stored form: nine 32-bit floats p0.xyz, p1.xyz, p2.xyz. A read that does not fit in
    // the stream leaves the triangle unchanged and answers false.
    bool Read(CHUNK_STREAM& stream);
    void Write(STREAM& stream) const;
    // Ray against the triangle's plane, then an inside test; out is written once the plane is
    // hit, also when the point then lies outside. Both faces count.
    bool IntersectRayPoint(const RAY& ray, VECTOR4* out) const;
    // A point of the triangle from two draws of the calling thread's generator (w = 0).
    void RandomPoint(VECTOR4* out) const;
};

// Operations on a sphere held in a VECTOR4 (centre x, y, z; radius w).
struct SPHERE
{
    // The whole line (negative parameters included). count 2: first is the farther point
    // along the direction, second the nearer; count 1 within the 1e-6 tangent band.
    // A zero direction has no line: count 0 and false.
    static bool IntersectLine(const VECTOR4& sphere, const RAY& line, i32* count, VECTOR4* first,
                              VECTOR4* second);
    static bool IntersectsCone(const VECTOR4& sphere, const CONE& cone);
    // Conservative near the frustum's edges.
    static bool IntersectsFrustum(const VECTOR4& sphere, const FRUSTUM& frustum);
};

// The common point of three planes (w = 0); false, point untouched, when
// |na·(nb × nc)| < 1e-5.
bool PlaneIntersectThree(VECTOR4* point, const PLANE& a, const PLANE& b, const PLANE& c);

// (centre x, y, z; radius): the mean of the points and the largest distance to it.
void BoundingSphereOf4(VECTOR4* sphere, const VECTOR4 points[4]);
} // namespace KMT
