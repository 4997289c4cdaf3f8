// TRANSFORM: rotation, translation (w 0) and per-axis scale (w 1) of one object or bone.
#pragma once

#include "core/maths/quaternion.h"
#include "core/maths/vector.h"

namespace KMT
{
struct alignas(16) TRANSFORM
{
    QUATERNION _rotation;
    VECTOR4 _translation;
    VECTOR4 _scale;
};

static_assert(sizeof(TRANSFORM) == 48);
} // namespace KMT
