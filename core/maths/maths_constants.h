// The shared read-only maths constants every subsystem copies from.
#pragma once

#include "core/maths/matrix.h"
#include "core/maths/quaternion.h"
#include "core/maths/transform.h"
#include "core/maths/vector.h"

namespace KMT
{
inline constexpr VECTOR4 VECTOR_ZERO{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr VECTOR4 VECTOR_ONE{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr VECTOR4 VECTOR_UNIT_X{1.0f, 0.0f, 0.0f, 0.0f};
inline constexpr VECTOR4 VECTOR_UNIT_Y{0.0f, 1.0f, 0.0f, 0.0f};
inline constexpr VECTOR4 VECTOR_UNIT_Z{0.0f, 0.0f, 1.0f, 0.0f};
inline constexpr VECTOR4 VECTOR_UNIT_W{0.0f, 0.0f, 0.0f, 1.0f};

inline constexpr MATRIX MATRIX_IDENTITY{{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, //
                                         0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}};
inline constexpr MATRIX MATRIX_ZERO{{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, //
                                     0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}};
inline constexpr QUATERNION QUATERNION_IDENTITY{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr TRANSFORM TRANSFORM_IDENTITY{QUATERNION_IDENTITY, VECTOR_ZERO, VECTOR_ONE};

inline constexpr float MATHS_PI = 3.1415927f;
inline constexpr float MATHS_HALF_PI = 1.5707964f;
inline constexpr float MATHS_TWO_PI = 6.2831855f;
} // namespace KMT
