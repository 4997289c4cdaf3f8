// Half floats, packed four-vectors and the stream forms of quaternions, vectors and transforms.
#include "core/byte_buffer.h"
#include "core/chunk_stream.h"
#include "core/endian.h"
#include "core/maths/maths_constants.h"
#include "core/maths/stored_forms.h"
#include "maths_test_stream.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>

using namespace KMT;

namespace
{
// An independent exact decoder of binary16.
float HalfToFloat(u16 h)
{
    const u32 sign = h >> 15, exponent = (h >> 10) & 31, mantissa = h & 1023;
    float magnitude;
    if (exponent == 31)
        return std::bit_cast<float>((sign << 31) | 0x7F800000u | (mantissa << 13));
    if (exponent == 0)
        magnitude = std::ldexp(static_cast<float>(mantissa), -24);
    else
        magnitude = std::ldexp(static_cast<float>(mantissa | 1024), static_cast<int>(exponent) - 25);
    return sign ? -magnitude : magnitude;
}

void ExpectSameBits(const float* a, const float* b, u32 count)
{
    for (u32 i = 0; i < count; ++i)
        EXPECT_EQ(std::bit_cast<u32>(a[i]), std::bit_cast<u32>(b[i])) << i;
}
} // namespace

TEST(MathsStoredForms, FloatToHalfCases)
{
    struct CASE
    {
        float value;
        u16 expected;
    };
    const CASE cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {65504.0f, 0x7BFF},
        {65520.0f, 0x7BFF}, // truncated, not rounded up
        {70000.0f, 0x7C00},
        {-1e30f, 0xFC00},
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {-std::numeric_limits<float>::infinity(), 0xFC00},
        {std::bit_cast<float>(0x7F800001u), 0x7C01}, // NaN stays NaN
        {std::bit_cast<float>(0xFFC00000u), 0xFE00},
        {0.000061035156f, 0x0400},
        {std::ldexp(1.0f, -24), 0x0001},
        {1e-8f, 0x0000},
        {-1e-8f, 0x0000},
        {-std::ldexp(1.0f, -25), 0x8000},
        {-0.0f, 0x0000},
        {std::bit_cast<float>(0x00000001u), 0x0000}, // float subnormal
        {0.33333334f, 0x3555},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(FloatToHalf(c.value), c.expected) << c.value;
}

TEST(MathsStoredForms, EveryHalfRoundTripsAndFloatsTruncate)
{
    for (u32 h = 0; h < 65536; ++h)
    {
        const u16 expected = h == 0x8000 ? 0 : static_cast<u16>(h); // -0 loses its sign
        ASSERT_EQ(FloatToHalf(HalfToFloat(static_cast<u16>(h))), expected) << std::hex << h;
    }
    std::mt19937 rng(61);
    std::uniform_real_distribution<float> exponent(-24.0f, 15.9f);
    for (int i = 0; i < 100000; ++i)
    {
        const float f = std::exp2(exponent(rng)) * ((i & 1) ? -1.0f : 1.0f);
        const u16 h = FloatToHalf(f);
        const float low = std::fabs(HalfToFloat(h));
        const float high = std::fabs(HalfToFloat(static_cast<u16>((h & 0x7FFF) + 1)));
        ASSERT_LE(low, std::fabs(f)) << f;
        ASSERT_LT(std::fabs(f), high) << f;
        if (h != 0)
        {
            ASSERT_EQ(h >> 15, (i & 1) ? 1 : 0);
        }
    }
}

TEST(MathsStoredForms, PackVector4To16)
{
    u16 out[4];
    PackVector4To16(out, VECTOR4{-1, 0, 1, 2});
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 32767);
    EXPECT_EQ(out[2], 65534);
    EXPECT_EQ(out[3], 65534);
    PackVector4To16(out, VECTOR4{-1.5f, 0.5f, -0.5f, std::nanf("")});
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 49150); // 1.5 × 32767 = 49150.5, to even
    EXPECT_EQ(out[2], 16384); // 16383.5, to even
    EXPECT_EQ(out[3], 0);     // a NaN does not wrap into range
}

TEST(MathsStoredForms, ReadQuaternionAndVectors)
{
    const float stored[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    {
        CHUNK_STREAM stream(stored, 16);
        QUATERNION q{};
        ASSERT_TRUE(ReadQuaternion(q, stream));
        EXPECT_EQ(q.w, 1.0f);
        EXPECT_EQ(q.x, 2.0f);
        EXPECT_EQ(q.z, 4.0f);
    }
    {
        CHUNK_STREAM stream(stored, 16);
        float v3[3], v2[2];
        ASSERT_TRUE(ReadVector2(v2, stream));
        EXPECT_EQ(v2[1], 2.0f);
        float rest[3] = {9, 9, 9};
        EXPECT_FALSE(ReadVector3(rest, stream)); // 8 bytes left
        EXPECT_EQ(rest[0], 9.0f);
        EXPECT_EQ(stream.GetPosition(), 8u);
        CHUNK_STREAM again(stored, 12);
        ASSERT_TRUE(ReadVector3(v3, again));
        EXPECT_EQ(v3[2], 3.0f);
        CHUNK_STREAM padded(stored, 12);
        VECTOR4 v{7, 7, 7, 7};
        ASSERT_TRUE(ReadVector3Padded(v, padded));
        EXPECT_EQ(v.z, 3.0f);
        EXPECT_EQ(v.w, 0.0f);
    }
    std::thread bigEndian(
        []
        {
            ENDIAN::SetSwapping(1);
            const u8 bytes[16] = {0x3F, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            CHUNK_STREAM stream(bytes, 16);
            QUATERNION q{5, 5, 5, 5};
            EXPECT_TRUE(ReadQuaternion(q, stream));
            EXPECT_EQ(q.x, 0.0f);
            EXPECT_EQ(q.y, 0.0f);
            EXPECT_EQ(q.z, 0.0f);
            EXPECT_EQ(q.w, 1.0f);
            ENDIAN::SetSwapping(0);
        });
    bigEndian.join();
}

TEST(MathsStoredForms, TransformRoundTripsInBothByteOrders)
{
    for (u8 swap : {0, 1})
    {
        std::thread worker(
            [swap]
            {
                ENDIAN::SetSwapping(swap);
                TRANSFORM t;
                t._rotation = QUATERNION{0.1f, -0.2f, 0.3f, std::bit_cast<float>(0x7FC0ABCDu)};
                t._translation = VECTOR4{1.0f, -0.0f, 3.5f, 77.0f};
                t._scale = VECTOR4{2.0f, 1e-30f, 4.0f, -5.0f};
                MATHS_TEST_STREAM out;
                WriteTransform(t, out);
                ASSERT_EQ(out._bytes.size(), 40u);
                CHUNK_STREAM stream(out._bytes.data(), 40);
                TRANSFORM back = TRANSFORM_IDENTITY;
                ASSERT_TRUE(ReadTransform(back, stream));
                ExpectSameBits(&back._rotation.x, &t._rotation.x, 4);
                ExpectSameBits(&back._translation.x, &t._translation.x, 3);
                ExpectSameBits(&back._scale.x, &t._scale.x, 3);
                EXPECT_EQ(back._translation.w, 0.0f);
                EXPECT_EQ(back._scale.w, 1.0f);
                // Cut short anywhere: false, and the transform is left alone.
                for (u32 size = 0; size < 40; size += 3)
                {
                    CHUNK_STREAM truncated(out._bytes.data(), size);
                    TRANSFORM untouched = TRANSFORM_IDENTITY;
                    EXPECT_FALSE(ReadTransform(untouched, truncated)) << size;
                    EXPECT_EQ(std::memcmp(&untouched, &TRANSFORM_IDENTITY, sizeof(TRANSFORM)), 0);
                }
                ENDIAN::SetSwapping(0);
            });
        worker.join();
    }
}

TEST(MathsStoredForms, WriteVector2AppendsNativeWords)
{
    INLINE_BYTE_BUFFER<4> buffer(16);
    const float v[2] = {1.25f, -3.0f};
    WriteVector2(v, buffer);
    WriteVector2(v, buffer);
    ASSERT_EQ(buffer.GetLength(), 16u);
    EXPECT_EQ(buffer.GetHighWater(), 16u);
    float back[4];
    std::memcpy(back, buffer.GetData(), 16);
    EXPECT_EQ(back[0], 1.25f);
    EXPECT_EQ(back[3], -3.0f);
}
