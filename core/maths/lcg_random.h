// The linear congruential generator each engine thread steps, and its draws.
#pragma once

#include "core/types.h"

namespace KMT
{
struct LCG_RANDOM
{
    static constexpr u32 MULTIPLIER = 1664525u;
    static constexpr u32 INCREMENT = 1013904223u;

    static constexpr u32 Step(u32 state) { return state * MULTIPLIER + INCREMENT; }
    // Steps the state (also for n = 0); the new state byte-reversed, modulo |n|, with n's sign.
    static i32 NextInt(u32* state, i32 n);
    // Steps the state; [0, 1) from the byte-reversed state's low 23 bits.
    static float NextUnitFloat(u32* state);
};

// The calling thread's generator state (the one RandomBelow and the thread wrapper use).
u32* GetThreadRandomState();
} // namespace KMT
