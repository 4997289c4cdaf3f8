// The engine's bounding volumes: integer boxes of grid cells, axis-aligned float boxes and
// oriented boxes (a compact form and a full form with all axes precomputed).
#pragma once

#include "core/maths/intersection.h"
#include "core/maths/matrix.h"
#include "core/maths/plane.h"
#include "core/maths/vector.h"

namespace KMT
{
class BYTE_BUFFER;
class CHUNK_STREAM;
class STREAM;

struct alignas(16) INT_BOX
{
    i32 _minX, _minY, _minZ, _minW;
    i32 _maxX, _maxY, _maxZ, _maxW;

    // Appends the 24-byte stored form (minX, maxX, minY, maxY, minZ, maxZ; native order).
    void WriteTo(BYTE_BUFFER& buffer) const;
};

// Reads the 24-byte stored form, byte-order corrected; both w lanes become 0. A read that does
// not fit leaves the box unchanged and answers false.
bool ReadIntBox(INT_BOX& out, CHUNK_STREAM& stream);

struct ORIENTED_BOX;

struct alignas(16) BOX
{
    VECTOR4 _min;
    VECTOR4 _max;

    // min = +max float, max = -max float in every lane.
    void SetEmpty();
    // Inclusive on both faces; w ignored.
    bool ContainsPoint(const VECTOR4& p) const;
    // Grows over the eight corners of b (all four lanes); returns the new max.
    VECTOR4 AddOrientedBox(const ORIENTED_BOX& b);
    // The twelve surface triangles, points with w = 1.
    void ToTriangles(TRIANGLE out[12]) const;
};

struct ORIENTED_BOX_FULL;

struct alignas(16) ORIENTED_BOX
{
    VECTOR4 _centre;
    VECTOR4 _halfExtents; // along axis X, axis Y and axis X × axis Y
    VECTOR4 _axisX;
    VECTOR4 _axisY;

    // The third axis is never stored.
    VECTOR4 AxisZ() const { return Cross3(_axisX, _axisY); }

    void Transform(const MATRIX& m);
    // The axis-aligned box of the corners in toSpace's space, brought back through back.
    void FitThroughSpace(const MATRIX& toSpace, const MATRIX& back, bool nearFromZero);
    bool OverlapsBoxCoarse(const ORIENTED_BOX& other) const;
    // Separating-axis test over the fifteen candidate axes.
    bool OverlapsBox(const ORIENTED_BOX& other) const;
    // Screen area of the projected corners; max float for boxes of infinite extent or a
    // projection that is not a number (a corner on the eye plane).
    float ProjectedArea(const MATRIX& m) const;
    bool ContainsPoint(const VECTOR4& p) const;
    bool ContainsPointWithin(const VECTOR4& p, float margin) const;
    // Conservative: boxes near a corner pass.
    bool OverlapsSphere(const VECTOR4& sphere) const;
    // Slab test; both values are written in every case.
    bool IntersectRay(const RAY& ray, float* tNear, float* tFar) const;
    // Signed plane value of the box's lowest point (in units of |n|).
    float PlaneDistance(const PLANE& plane) const;
    bool IsBehindPlane(const PLANE& plane) const;
    // True when no plane has the whole box on its positive side (planes 0, 2, 3, 4, 5, 1).
    bool IsInsidePlanes(const PLANE planes[6]) const;
    bool IsBehindCornerPlanes(const ORIENTED_BOX& other) const;
    void ToFull(ORIENTED_BOX_FULL& out) const;
};

struct alignas(16) ORIENTED_BOX_FULL
{
    VECTOR4 _centre;
    VECTOR4 _axisU, _axisV, _axisW;
    VECTOR4 _scaledU, _scaledV, _scaledW;
    float _eu, _ev, _ew;

    // Fifteen stored floats: centre, U, V, W (x, y, z each), eu, ev, ew. A read that does not
    // fit leaves the box unchanged and answers false.
    bool Read(CHUNK_STREAM& stream);
    void Write(STREAM& stream) const;
    // Principal-axis fit to four or eight points 16 bytes apart.
    void FitToPoints4(const VECTOR4 points[4]);
    void FitToPoints8(const VECTOR4 points[8]);
    // Grows the extents symmetrically until p is inside.
    void Enclose(const VECTOR4& p);
    // Rigid m only: the axes are not normalised again.
    void Transform(const MATRIX& m);
    // True when the plane cuts the box; otherwise positiveSide tells the side.
    bool ClassifyPlane(const PLANE& plane, bool* positiveSide) const;
    bool IsInsidePlanes(const PLANE planes[6]) const;
    bool OverlapsSphere(const VECTOR4& sphere) const;
};
} // namespace KMT
