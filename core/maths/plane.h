// PLANE: (n.x, n.y, n.z, d) with s(p) = n·p + d, positive on the outer side.
#pragma once

#include "core/maths/vector.h"

namespace KMT
{
struct alignas(16) PLANE
{
    float x, y, z, w; // normal in x, y, z; distance term d in w

    // Normal scaled to unit length (a zero normal stays zero), d = -(point · normal).
    static PLANE FromPointNormal(const VECTOR4& point, const VECTOR4& normal);
    // The plane through a, b, c with the normal (b - a) × (c - b).
    static PLANE FromPoints(const VECTOR4& a, const VECTOR4& b, const VECTOR4& c);

    float Distance(const VECTOR4& p) const { return x * p.x + y * p.y + z * p.z + w; }
    VECTOR4 AsVector() const { return VECTOR4{x, y, z, w}; }
};

static_assert(sizeof(PLANE) == 16);
} // namespace KMT
