// Four-lane primitives, scalar wrappers, the thread random generator, VECTOR3/PLANE helpers and
// the shared constants, checked against the C library and the documented special values.
#include "core/maths/library_statics.h"
#include "core/maths/maths_constants.h"
#include "core/maths/plane.h"
#include "core/maths/scalar_maths.h"
#include "core/maths/vector_primitives.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <thread>

using namespace KMT;

namespace
{
float Lane0(__m128 v)
{
    return _mm_cvtss_f32(v);
}
u32 Bits(float f)
{
    return std::bit_cast<u32>(f);
}
const float kInf = std::numeric_limits<float>::infinity();
const float kPi = 3.1415927f;

float VSin(float x)
{
    __m128 s, c;
    VectorSinCos(_mm_set1_ps(x), &s, &c);
    return Lane0(s);
}
float VCos(float x)
{
    __m128 s, c;
    VectorSinCos(_mm_set1_ps(x), &s, &c);
    return Lane0(c);
}
} // namespace

TEST(MathsVector, SinCosAndTanFollowTheLibraryOverTheirRange)
{
    for (float x = -50.0f; x <= 50.0f; x += 0.0137f)
    {
        EXPECT_NEAR(VSin(x), std::sin(x), 2e-6f) << x;
        EXPECT_NEAR(VCos(x), std::cos(x), 2e-6f) << x;
        const float t = std::tan(x);
        if (std::fabs(t) < 100.0f)
        {
            EXPECT_NEAR(Tan(x), t, 2e-5f * std::max(1.0f, t * t)) << x;
        }
    }
}

TEST(MathsVector, SinCosSpecialValues)
{
    EXPECT_EQ(Bits(VSin(-0.0f)), Bits(-0.0f));
    EXPECT_EQ(Bits(VSin(0.0f)), Bits(0.0f));
    EXPECT_EQ(VCos(0.0f), 1.0f);
    EXPECT_EQ(Bits(VSin(kInf)), 0xFFFFFFFFu);
    EXPECT_EQ(Bits(VCos(-kInf)), 0xFFFFFFFFu);
    EXPECT_EQ(Bits(Tan(0.0f)), Bits(0.0f));
    EXPECT_EQ(Bits(Tan(-0.0f)), Bits(-0.0f));
    // Every lane is computed on its own.
    __m128 s, c;
    VectorSinCos(_mm_setr_ps(0.0f, kPi / 2, kPi, -kPi / 2), &s, &c);
    alignas(16) float sl[4], cl[4];
    _mm_store_ps(sl, s);
    _mm_store_ps(cl, c);
    const float expectS[4] = {0.0f, 1.0f, 0.0f, -1.0f};
    const float expectC[4] = {1.0f, 0.0f, -1.0f, 0.0f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(sl[i], expectS[i], 1e-6f);
        EXPECT_NEAR(cl[i], expectC[i], 1e-6f);
    }
}

TEST(MathsVector, InverseTrigonometryFollowsTheLibrary)
{
    for (float x = -1.0f; x <= 1.0f; x += 0.001f)
    {
        EXPECT_NEAR(Acos(x), std::acos(x), 5e-6f) << x;
        EXPECT_NEAR(Asin(x), std::asin(x), 5e-6f) << x;
    }
    for (float x = -300.0f; x <= 300.0f; x += 0.0731f)
        EXPECT_NEAR(Lane0(VectorAtan(_mm_set1_ps(x))), std::atan(x), 2e-6f) << x;
    EXPECT_EQ(Acos(1.5f), Acos(1.0f));
    EXPECT_EQ(Acos(1.0f), 0.0f);
    EXPECT_NEAR(Acos(-1.0f), kPi, 1e-6f);
    EXPECT_NEAR(Lane0(VectorAtan(_mm_set1_ps(kInf))), 1.5707964f, 1e-7f);
    EXPECT_NEAR(Lane0(VectorAtan(_mm_set1_ps(-kInf))), -1.5707964f, 1e-7f);
    EXPECT_EQ(Bits(Lane0(VectorAtan(_mm_set1_ps(-0.0f)))), Bits(-0.0f));
}

TEST(MathsVector, Atan2QuadrantsAndSpecialRules)
{
    for (float angle = -3.1f; angle <= 3.1f; angle += 0.05f)
    {
        for (float radius : {0.001f, 1.0f, 1000.0f})
        {
            const float y = radius * std::sin(angle), x = radius * std::cos(angle);
            EXPECT_NEAR(Atan2(y, x), std::atan2(y, x), 3e-6f) << y << " " << x;
        }
    }
    struct CASE
    {
        float y, x, expected;
    };
    const CASE cases[] = {
        {0.0f, -0.0f, kPi},       {-0.0f, -1.0f, -kPi},        {1.0f, 0.0f, 1.5707964f},
        {kInf, kInf, 0.7853982f}, {kInf, -kInf, 2.3561945f},   {-kInf, kInf, -0.7853982f},
        {0.0f, 0.0f, 0.0f},       {5.0f, kInf, 0.0f},          {5.0f, -kInf, kPi},
        {kInf, 3.0f, 1.5707964f}, {-kInf, -3.0f, -1.5707964f}, {-2.0f, 0.0f, -1.5707964f},
    };
    for (const CASE& c : cases)
        EXPECT_FLOAT_EQ(Atan2(c.y, c.x), c.expected) << c.y << " " << c.x;
    const float nanX = std::bit_cast<float>(0x7FC00001u), nanY = std::bit_cast<float>(0x7FC00002u);
    EXPECT_EQ(Bits(Atan2(1.0f, nanX)), 0x7FC00001u);
    EXPECT_EQ(Bits(Atan2(nanY, nanX)), 0x7FC00002u);
}

TEST(MathsVector, LogarithmsAndPower)
{
    for (float x = 0.001f; x < 5000.0f; x *= 1.037f)
    {
        EXPECT_NEAR(Lane0(VectorLog2(_mm_set1_ps(x))), std::log2(x),
                    3e-6f * std::max(1.0f, std::fabs(std::log2(x))));
        EXPECT_NEAR(Log(x), std::log(x), 3e-6f * std::max(1.0f, std::fabs(std::log(x))));
    }
    EXPECT_EQ(Lane0(VectorLog2(_mm_set1_ps(0.0f))), -kInf);
    EXPECT_EQ(Lane0(VectorLog2(_mm_set1_ps(-0.0f))), -kInf);
    EXPECT_EQ(Bits(Lane0(VectorLog2(_mm_set1_ps(-1.0f)))), 0xFFFFFFFFu);
    EXPECT_EQ(Lane0(VectorLog2(_mm_set1_ps(kInf))), kInf);
    EXPECT_FLOAT_EQ(Lane0(VectorLog2(_mm_set1_ps(8.0f))), 3.0f);
    EXPECT_EQ(Bits(Lane0(VectorLog(_mm_set1_ps(std::bit_cast<float>(0x7FC00005u))))), 0x7FC00005u);

    for (float x = 0.05f; x < 20.0f; x *= 1.3f)
        for (float y = -4.0f; y <= 4.0f; y += 0.37f)
        {
            const float expected = std::pow(x, y);
            EXPECT_NEAR(Pow(x, y), expected, 2e-5f * expected) << x << "^" << y;
        }
    EXPECT_EQ(Pow(0.0f, 2.0f), 0.0f);
    EXPECT_EQ(Pow(0.0f, -1.0f), kInf);
    EXPECT_NEAR(Pow(-2.0f, 3.0f), -8.0f, 1e-5f);
    EXPECT_NEAR(Pow(-2.0f, 3.5f), -std::pow(2.0f, 3.5f), 1e-4f);
    EXPECT_NEAR(Pow(-2.0f, 2.0f), 4.0f, 1e-5f);
    for (float x : {-7.5f, -1.0f, 0.0f, 0.5f, 3.0f, 1e30f})
        EXPECT_EQ(Pow(x, 0.0f), 1.0f) << x;
    EXPECT_EQ(Pow(2.0f, 200.0f), kInf);
    EXPECT_EQ(Pow(2.0f, -200.0f), 0.0f);
}

TEST(MathsVector, SqrtUsesTheRefinedEstimate)
{
    for (float x = 1e-6f; x < 1e6f; x *= 1.11f)
        EXPECT_NEAR(Sqrt(x), std::sqrt(x), 2e-7f * std::sqrt(x) * 2) << x;
    EXPECT_EQ(Sqrt(0.0f), 0.0f);
    EXPECT_EQ(Sqrt(kInf), kInf);
}

TEST(MathsVector, RandomBelowFollowsTheThreadSeed)
{
    std::thread fresh(
        []
        {
            EXPECT_EQ(GetRandomSeed(), 1u);
            EXPECT_EQ(RandomBelow(1000), 908u);
            EXPECT_EQ(GetRandomSeed(), 0x3C88596Cu);
            const u32 before = GetRandomSeed();
            EXPECT_EQ(RandomBelow(0), 0u);
            EXPECT_NE(GetRandomSeed(), before);
        });
    fresh.join();
    // Threads never share a seed: each one sees the same sequence from 1.
    u32 first[2][8];
    std::thread a(
        [&]
        {
            for (u32& v : first[0])
                v = RandomBelow(1u << 30);
        });
    std::thread b(
        [&]
        {
            for (u32& v : first[1])
                v = RandomBelow(1u << 30);
        });
    a.join();
    b.join();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(first[0][i], first[1][i]);
}

TEST(MathsVector, SetLengthAndPlanes)
{
    VECTOR3 tiny{1e-7f, 0.0f, 0.0f};
    EXPECT_EQ(VECTOR3::SetLength(tiny, 5.0f), 0.0f);
    EXPECT_EQ(tiny.x, 1e-7f);
    VECTOR3 v{3.0f, 0.0f, 4.0f};
    EXPECT_NEAR(VECTOR3::SetLength(v, 10.0f), 5.0f, 1e-5f);
    EXPECT_NEAR(v.x, 6.0f, 1e-5f);
    EXPECT_NEAR(v.z, 8.0f, 1e-5f);
    VECTOR4 w{0.0f, 2.0f, 0.0f, 7.0f};
    VECTOR3::SetLength(w, 1.0f);
    EXPECT_NEAR(w.y, 1.0f, 1e-6f);
    EXPECT_EQ(w.w, 7.0f);

    const PLANE zero = PLANE::FromPointNormal(VECTOR4{1, 2, 3, 1}, VECTOR4{0, 0, 0, 0});
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
    EXPECT_EQ(zero.w, 0.0f);
    const PLANE up = PLANE::FromPointNormal(VECTOR4{0, 5, 0, 1}, VECTOR4{0, 3, 0, 0});
    EXPECT_NEAR(up.y, 1.0f, 1e-6f);
    EXPECT_NEAR(up.w, -5.0f, 1e-5f);
    EXPECT_GT(up.Distance(VECTOR4{0, 6, 0, 1}), 0.0f);
    // Points counter-clockwise seen from +Z give the normal +Z.
    const PLANE p = PLANE::FromPoints(VECTOR4{0, 0, 2, 1}, VECTOR4{1, 0, 2, 1}, VECTOR4{1, 1, 2, 1});
    EXPECT_NEAR(p.z, 1.0f, 1e-6f);
    EXPECT_NEAR(p.w, -2.0f, 1e-5f);
    EXPECT_EQ(VECTOR2::Subtract(VECTOR2{5, 3}, VECTOR2{1, 1}).x, 4.0f);
}

TEST(MathsScalar, FmodCases)
{
    struct CASE
    {
        float x, y, expected;
    };
    const CASE cases[] = {{7, 3, 1},       {-7, 3, -1},   {7, -3, 1}, {6, 3, 0},
                          {5.5f, 2, 1.5f}, {3, 1e-7f, 0}, {1, 3, 1}};
    for (const CASE& c : cases)
        EXPECT_NEAR(Fmod(c.x, c.y), c.expected, 1e-5f) << c.x << " " << c.y;
    for (float x = -100.0f; x < 100.0f; x += 0.731f)
        for (float y : {0.3f, 1.0f, 2.5f, -7.0f})
            EXPECT_NEAR(Fmod(x, y), std::fmod(x, y), 2e-5f * std::fabs(x) + 1e-6f) << x << " " << y;
    EXPECT_EQ(Bits(Fmod(-0.0f, 3.0f)), Bits(-0.0f));
    EXPECT_TRUE(std::isnan(Fmod(1.0f, 0.0f)));
    EXPECT_TRUE(std::isnan(Fmod(kInf, 2.0f)));
    EXPECT_EQ(Bits(Fmod(std::bit_cast<float>(0x7FC00009u), 2.0f)), 0x7FC00009u);
}

TEST(MathsScalar, AtanCosSinCos)
{
    EXPECT_EQ(Atan(8000.0f), 1.5707964f);
    EXPECT_EQ(Atan(-9000.0f), -1.5707964f);
    EXPECT_EQ(Atan(std::nanf("")), 1.5707964f);
    EXPECT_EQ(Atan(1.0f), Lane0(VectorAtan(_mm_set1_ps(1.0f))));
    float a = 5, b = 5;
    SinCos(0.0f, &a, &b);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 0.0f);
    EXPECT_NEAR(Cos(kPi), -1.0f, 1e-6f);
}

TEST(MathsConstants, ValuesAndAlignment)
{
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c)
        {
            EXPECT_EQ(MATRIX_IDENTITY(r, c), r == c ? 1.0f : 0.0f);
            EXPECT_EQ(MATRIX_ZERO(r, c), 0.0f);
        }
    EXPECT_EQ(QUATERNION_IDENTITY.w, 1.0f);
    EXPECT_EQ(QUATERNION_IDENTITY.x + QUATERNION_IDENTITY.y + QUATERNION_IDENTITY.z, 0.0f);
    EXPECT_EQ(TRANSFORM_IDENTITY._scale.x, 1.0f);
    EXPECT_EQ(TRANSFORM_IDENTITY._scale.w, 1.0f);
    EXPECT_EQ(TRANSFORM_IDENTITY._translation.w, 0.0f);
    EXPECT_EQ(TRANSFORM_IDENTITY._rotation.w, 1.0f);
    EXPECT_EQ(VECTOR_ZERO.x + VECTOR_ZERO.y + VECTOR_ZERO.z + VECTOR_ZERO.w, 0.0f);
    for (const void* p :
         {static_cast<const void*>(&MATRIX_IDENTITY), static_cast<const void*>(&MATRIX_ZERO),
          static_cast<const void*>(&QUATERNION_IDENTITY), static_cast<const void*>(&VECTOR_ZERO),
          static_cast<const void*>(&TRANSFORM_IDENTITY)})
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
}

TEST(MathsConstants, SharedEmptyString)
{
    const STRING& empty = GetSharedEmptyString();
    EXPECT_EQ(&empty, &GetSharedEmptyString());
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_STREQ(empty.GetData(), "");
}

TEST(MathsVector, SpecialLanesDoNotLeakIntoTheirNeighbours)
{
    alignas(16) float out[4];
    _mm_store_ps(out, VectorLog2(_mm_setr_ps(0.0f, 8.0f, -1.0f, kInf)));
    EXPECT_EQ(out[0], -kInf);
    EXPECT_FLOAT_EQ(out[1], 3.0f);
    EXPECT_EQ(Bits(out[2]), 0xFFFFFFFFu);
    EXPECT_EQ(out[3], kInf);
    _mm_store_ps(out,
                 VectorAtan2(_mm_setr_ps(0.0f, 1.0f, kInf, -0.0f), _mm_setr_ps(-0.0f, 1.0f, kInf, -1.0f)));
    EXPECT_FLOAT_EQ(out[0], kPi);
    EXPECT_FLOAT_EQ(out[1], 0.7853982f);
    EXPECT_FLOAT_EQ(out[2], 0.7853982f);
    EXPECT_FLOAT_EQ(out[3], -kPi);
    _mm_store_ps(
        out, VectorPow(_mm_setr_ps(0.0f, -2.0f, 4.0f, std::nanf("")), _mm_setr_ps(-1.0f, 3.0f, 0.5f, 2.0f)));
    EXPECT_EQ(out[0], kInf);
    EXPECT_NEAR(out[1], -8.0f, 1e-5f);
    EXPECT_NEAR(out[2], 2.0f, 1e-5f);
    EXPECT_TRUE(std::isnan(out[3]));
    _mm_store_ps(out, VectorSqrt(_mm_setr_ps(0.0f, 4.0f, kInf, 2.25f)));
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_NEAR(out[1], 2.0f, 1e-6f);
    EXPECT_EQ(out[2], kInf);
    EXPECT_NEAR(out[3], 1.5f, 1e-6f);
}
