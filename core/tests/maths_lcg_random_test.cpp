// Tests of the thread generator's signed draw, its unit float, and the script-number conversion.
#include "core/maths/lcg_random.h"
#include "core/maths/scalar_maths.h"
#include "core/maths/vector_primitives.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <thread>

namespace KMT
{
namespace
{
TEST(LcgRandom, NextIntTakesTheByteReversedStateModuloTheMagnitudeWithTheSignOfN)
{
    const struct
    {
        u32 state;
        i32 n;
    } cases[] = {{0, 10}, {1, 1000}, {12345, -7}, {0xDEADBEEF, 3}, {99, INT_MIN}, {7, INT_MAX}, {5, -1}};
    for (const auto& c : cases)
    {
        u32 state = c.state;
        const i32 drawn = LCG_RANDOM::NextInt(&state, c.n);
        const u32 stepped = c.state * 1664525u + 1013904223u;
        EXPECT_EQ(state, stepped);
        const u32 r = __builtin_bswap32(stepped);
        const i64 magnitude = c.n < 0 ? -static_cast<i64>(c.n) : c.n;
        const i64 expected = static_cast<i64>(r % static_cast<u64>(magnitude)) * (c.n < 0 ? -1 : 1);
        EXPECT_EQ(drawn, expected) << c.state << " " << c.n;
    }
}

TEST(LcgRandom, ZeroSpanGivesZeroButStillSteps)
{
    u32 state = 42;
    EXPECT_EQ(LCG_RANDOM::NextInt(&state, 0), 0);
    EXPECT_EQ(state, 42u * 1664525u + 1013904223u);
}

TEST(LcgRandom, UnitFloatIsTheMantissaOfTwoToFourHalved)
{
    u32 state = 0;
    for (int i = 0; i < 1000; ++i)
    {
        const u32 before = state;
        const float u = LCG_RANDOM::NextUnitFloat(&state);
        EXPECT_EQ(state, LCG_RANDOM::Step(before));
        const u32 bits = (__builtin_bswap32(state) & 0x7FFFFFu) | 0x40000000u;
        EXPECT_EQ(u, (std::bit_cast<float>(bits) - 2.0f) * 0.5f);
        EXPECT_GE(u, 0.0f);
        EXPECT_LT(u, 1.0f);
    }
}

TEST(LcgRandom, EachThreadStepsItsOwnState)
{
    u32* mine = GetThreadRandomState();
    *mine = 5;
    std::thread other([] { EXPECT_EQ(*GetThreadRandomState(), 1u); });
    other.join();
    EXPECT_EQ(RandomBelow(0), 0u);
    EXPECT_EQ(*mine, LCG_RANDOM::Step(5));
}

TEST(ScriptNumbers, TruncationTowardZeroAndIntMinOutsideTheRange)
{
    const struct
    {
        double number;
        i32 expected;
    } cases[] = {{2.9, 2},
                 {-2.9, -2},
                 {0.0, 0},
                 {2147483647.0, INT_MAX},
                 {2147483647.9, INT_MAX},
                 {2147483648.0, INT_MIN},
                 {-2147483648.0, INT_MIN},
                 {-2147483648.9, INT_MIN},
                 {-2147483649.0, INT_MIN},
                 {1e30, INT_MIN},
                 {-1e30, INT_MIN},
                 {std::nan(""), INT_MIN},
                 {INFINITY, INT_MIN},
                 {-INFINITY, INT_MIN}};
    for (const auto& c : cases)
        EXPECT_EQ(TruncateToInt(c.number), c.expected) << c.number;
}
} // namespace
} // namespace KMT
