// Rotations from three angles: the angle-triple helpers beside the MATRIX and QUATERNION forms.
#pragma once

#include "core/maths/matrix.h"
#include "core/maths/quaternion.h"

namespace KMT
{
// Replaces (x, y, z) by (x + pi, pi - y, z + pi) wrapped into [-pi, pi] when that triple's
// absolute sum is smaller (ties keep the input).
void ChooseSmallerAngles(float& x, float& y, float& z);
} // namespace KMT
