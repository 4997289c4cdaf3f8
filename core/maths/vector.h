// The engine's small vector records: VECTOR2, VECTOR3 and the 16-byte four-lane VECTOR4,
// with the few inline helpers every maths file shares (lane loads, dot and cross products).
#pragma once

#include "core/types.h"

#include <smmintrin.h>

namespace KMT
{
struct VECTOR2
{
    float x, y;

    static VECTOR2 Subtract(const VECTOR2& a, const VECTOR2& b) { return VECTOR2{a.x - b.x, a.y - b.y}; }
};

struct alignas(16) VECTOR4
{
    float x, y, z, w;
};

struct VECTOR3
{
    float x, y, z;

    // Scales x, y, z to the given length and returns the old length; a vector shorter
    // than 1e-6 is left unchanged and 0 is returned.
    static float SetLength(VECTOR3& v, float length);
    // The same on the x, y, z of a four-lane vector; w is left as it is.
    static float SetLength(VECTOR4& v, float length);
};

static_assert(sizeof(VECTOR4) == 16 && alignof(VECTOR4) == 16);
static_assert(sizeof(VECTOR3) == 12 && sizeof(VECTOR2) == 8);

inline __m128 Load(const VECTOR4& v)
{
    return _mm_load_ps(&v.x);
}
inline void Store(VECTOR4& v, __m128 lanes)
{
    _mm_store_ps(&v.x, lanes);
}
inline VECTOR4 ToVector4(__m128 lanes)
{
    VECTOR4 v;
    _mm_store_ps(&v.x, lanes);
    return v;
}

inline float Dot3(const VECTOR4& a, const VECTOR4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float Dot4(const VECTOR4& a, const VECTOR4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

// x, y, z of a × b; w is 0.
inline VECTOR4 Cross3(const VECTOR4& a, const VECTOR4& b)
{
    return VECTOR4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

inline VECTOR4 operator+(const VECTOR4& a, const VECTOR4& b)
{
    return ToVector4(_mm_add_ps(Load(a), Load(b)));
}
inline VECTOR4 operator-(const VECTOR4& a, const VECTOR4& b)
{
    return ToVector4(_mm_sub_ps(Load(a), Load(b)));
}
inline VECTOR4 operator*(const VECTOR4& a, float s)
{
    return ToVector4(_mm_mul_ps(Load(a), _mm_set1_ps(s)));
}
inline VECTOR4 operator-(const VECTOR4& a)
{
    return ToVector4(_mm_sub_ps(_mm_setzero_ps(), Load(a)));
}
} // namespace KMT
