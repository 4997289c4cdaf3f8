// One-dimensional noise and fractal noise against a double-precision reference.
#include "core/maths/noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

using namespace KMT;

namespace
{
// Independent reference in double precision, written from the formula.
double ReferenceNoise(double x)
{
    const double fl = std::floor(x);
    const long long i = (long long)fl;
    const double f = x - fl;
    auto grad = [](int h) { return ((h & 8) ? -1.0 : 1.0) * double((h & 7) + 1); };
    const int a = NOISE_PERMUTATION[(unsigned long long)i & 255];
    const int b = NOISE_PERMUTATION[((unsigned long long)i + 1) & 255];
    const double d0 = 1.0 - f * f;
    const double d1 = 1.0 - (f - 1.0) * (f - 1.0);
    return (grad(b) * (f - 1.0) * std::pow(d1, 4) + grad(a) * f * std::pow(d0, 4)) * 0.45;
}
} // namespace

TEST(MathsNoise, PermutationIsThePublishedOne)
{
    EXPECT_EQ(NOISE_PERMUTATION[0], 151);
    EXPECT_EQ(NOISE_PERMUTATION[7], 13);
    EXPECT_EQ(NOISE_PERMUTATION[252], 215);
    EXPECT_EQ(NOISE_PERMUTATION[255], 180);
    std::array<int, 256> sorted;
    for (int k = 0; k < 256; ++k)
        sorted[k] = NOISE_PERMUTATION[k];
    std::sort(sorted.begin(), sorted.end());
    for (int k = 0; k < 256; ++k)
        ASSERT_EQ(sorted[k], k);
}

TEST(MathsNoise, ZeroAtIntegers)
{
    for (int x : {-100000, -257, -256, -1, 0, 1, 7, 255, 256, 1000, 123456})
        EXPECT_EQ(Noise1D(float(x)), 0.0f) << x;
}

TEST(MathsNoise, HalfKnownValue)
{
    EXPECT_NEAR(Noise1D(0.5f), 0.4983398f, 1e-7f);
    const double expected = (1.0 * -0.5 + 8.0 * 0.5) * std::pow(0.75, 4) * 0.45;
    EXPECT_NEAR(Noise1D(0.5f), expected, 1e-7);
}

TEST(MathsNoise, MatchesReferenceAndPeriod)
{
    const float xs[] = {0.001f, 0.25f,  0.5f,   0.75f,  0.999f, 1.3f,
                        17.77f, 100.1f, 254.9f, -0.25f, -3.6f,  -200.5f};
    for (float x : xs)
    {
        EXPECT_NEAR(Noise1D(x), ReferenceNoise(double(x)), 2e-6) << x;
        EXPECT_NEAR(Noise1D(x - 256.0f), Noise1D(x), 1e-4f) << x;
    }
    // Exactly representable fractions keep the period bit for bit.
    for (float x : {0.5f, 0.25f, 3.75f, 100.125f})
        EXPECT_EQ(Noise1D(x - 256.0f), Noise1D(x)) << x;
}

TEST(MathsNoise, BoundedAndContinuous)
{
    float previous = Noise1D(-50.0f);
    for (int k = 1; k <= 100000; ++k)
    {
        const float x = -50.0f + float(k) * 0.001f;
        const float v = Noise1D(x);
        ASSERT_LE(std::fabs(v), 8.0f * 0.45f) << x;
        ASSERT_LT(std::fabs(v - previous), 0.05f) << x;
        previous = v;
    }
}

TEST(MathsNoise, FractalSums)
{
    for (float x : {0.0f, 0.3f, 1.7f, -4.2f, 55.5f})
    {
        EXPECT_EQ(FractalNoise(x, 0, 0.5f), Noise1D(0.35f * x)) << x;
        EXPECT_FLOAT_EQ(FractalNoise(x, 1, 0.5f), Noise1D(0.35f * x) + 0.5f * Noise1D(0.7f * x)) << x;
        double sum = 0.0, amplitude = 1.0, xs = 0.35 * double(x);
        for (int o = 0; o <= 4; ++o, xs *= 2.0, amplitude *= 0.7)
            sum += ReferenceNoise(xs) * amplitude;
        EXPECT_NEAR(FractalNoise(x, 4, 0.7f), sum, 1e-4) << x;
    }
    FRACTAL_NOISE_PARAMS params;
    EXPECT_EQ(params._octaves, 4u);
    EXPECT_EQ(params._persistence, 0.5f);
    EXPECT_EQ(FractalNoise(2.3f, params), FractalNoise(2.3f, 4, 0.5f));
}

TEST(MathsNoise, OutOfRangeInputsDoNotCrash)
{
    // Beyond the 32-bit integer range the processor's indefinite integer is used; only
    // the absence of a fault is required here.
    (void)Noise1D(1e20f);
    (void)Noise1D(-1e20f);
    (void)Noise1D(std::nanf(""));
    SUCCEED();
}
