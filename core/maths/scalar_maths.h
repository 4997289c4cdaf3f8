// Lane-wise floating remainder and the scalar wrappers that run one float through the
// four-lane primitives.
#pragma once

#include "core/types.h"

#include <xmmintrin.h>

namespace KMT
{
// Per lane x - n·y with n the truncated quotient; 0 beyond a quotient of 2^20.
void VectorFmod(__m128* out, __m128 x, __m128 y);
float Fmod(float x, float y);
float Cos(float x);
// The first pointer receives the cosine, the second the sine.
void SinCos(float x, float* cosine, float* sine);
// VectorAtan inside (-8000, 8000), +-pi/2 outside (and for NaN).
float Atan(float x);
// Truncated toward zero; NaN and numbers outside the int range give INT_MIN, as the processor's
// conversion instruction does.
i32 TruncateToInt(double number);
} // namespace KMT
