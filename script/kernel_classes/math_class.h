// MATH: the kernel bank's maths singleton. Scripts get trigonometry by the core's approximations,
// draws from the calling thread's generator and integer arithmetic that wraps in 32 bits.
#pragma once

#include "core/types.h"

namespace KMT
{
class COM_CLASS_DESCRIPTOR;

class MATH
{
public:
    static constexpr i32 CLASS_ID = 1004;
    // No state: the singleton is an empty record.
    static constexpr i32 INSTANCE_SIZE = 0;
    static constexpr float PI = 3.1415927f;

    // The declaration callback: the script methods, then the service "MATH" (id 1004).
    static void Declare(COM_CLASS_DESCRIPTOR* descriptor);

    // The methods' computations, in single precision.
    static float ArcSin(float x);
    static float ArcCos(float x);
    static float ArcTan(float x);
    // Between the bounds in either order, both included; steps the state.
    static i32 RandInt(u32* state, i32 a, i32 b);
    // From the smaller bound (included) to the larger (excluded); steps the state.
    static float RandFloat(u32* state, float a, float b);
    // INT_MIN stays INT_MIN.
    static i32 AbsInt(i32 x);
    // A NaN first argument gives the second.
    static float MinFloat(float a, float b) { return a < b ? a : b; }
    static float MaxFloat(float a, float b) { return a > b ? a : b; }
    // Sign of the dividend; 0 for a zero divisor and for INT_MIN by -1.
    static i32 ModuloInt(i32 a, i32 b);
    // 0 for a zero divisor.
    static float ModuloFloat(float x, float y);
    // Ties to even.
    static float Round(float x);
    // 0 for 0, negative numbers and NaN.
    static float Sqrt(float x);
    static i32 AddInt(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) + static_cast<u32>(b)); }
    static i32 SubstractInt(i32 a, i32 b)
    {
        return static_cast<i32>(static_cast<u32>(a) - static_cast<u32>(b));
    }
    static i32 MultiplyInt(i32 a, i32 b)
    {
        return static_cast<i32>(static_cast<u32>(a) * static_cast<u32>(b));
    }
    // False for a zero divisor and for INT_MIN by -1 (no quotient fits); the script method then
    // raises an error.
    static bool DivideInt(i32 a, i32 b, i32* quotient);
};
} // namespace KMT
