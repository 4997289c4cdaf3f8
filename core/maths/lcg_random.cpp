// The generator's draws.
#include "core/maths/lcg_random.h"

#include <bit>

namespace KMT
{
i32 LCG_RANDOM::NextInt(u32* state, i32 n)
{
    *state = Step(*state);
    if (n == 0)
        return 0;
    const u32 r = __builtin_bswap32(*state);
    // Unsigned magnitude: INT_MIN's is 2^31, which no i32 holds.
    const u32 magnitude = n < 0 ? 0u - static_cast<u32>(n) : static_cast<u32>(n);
    const u32 m = r % magnitude;
    return n < 0 ? static_cast<i32>(0u - m) : static_cast<i32>(m);
}

float LCG_RANDOM::NextUnitFloat(u32* state)
{
    *state = Step(*state);
    // Exponent 1: the mantissa bits make a float in [2, 4).
    const u32 bits = (__builtin_bswap32(*state) & 0x007FFFFFu) | 0x40000000u;
    return (std::bit_cast<float>(bits) - 2.0f) * 0.5f;
}
} // namespace KMT
