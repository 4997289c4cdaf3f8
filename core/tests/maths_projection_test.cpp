// Projection matrices against GLM's frustum and ortho forms (transposed) and the documented
// depth ranges, and the stored matrix forms.
#include "core/byte_buffer.h"
#include "core/chunk_stream.h"
#include "core/endian.h"
#include "core/maths/maths_constants.h"
#include "core/maths/matrix.h"
#include "core/maths/stored_forms.h"
#include "core/maths/vector_primitives.h"
#include "maths_test_stream.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <thread>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

using namespace KMT;

namespace
{
MATRIX FromGlm(const glm::mat4& g)
{
    MATRIX m;
    std::memcpy(m._m, &g[0][0], 64);
    return m;
}

void ExpectNear(const MATRIX& a, const MATRIX& b, float tolerance)
{
    for (u32 i = 0; i < 16; ++i)
        EXPECT_NEAR(a._m[i], b._m[i], tolerance * std::max(1.0f, std::fabs(b._m[i]))) << "element " << i;
}

// Clip-space depth (z / w) of the view-space point (0, 0, z).
float Depth(const MATRIX& m, float z)
{
    const float clipZ = z * m(2, 2) + m(3, 2);
    const float clipW = z * m(2, 3) + m(3, 3);
    return clipZ / clipW;
}

MATRIX Numbered()
{
    MATRIX m;
    for (u32 i = 0; i < 16; ++i)
        m._m[i] = 1.5f * i - 4.0f;
    m._m[5] = -0.0f;
    m._m[9] = std::bit_cast<float>(0x7FC01234u); // a NaN payload survives
    return m;
}
} // namespace

TEST(MathsProjection, PerspectiveForms)
{
    struct CASE
    {
        float fovX, fovY, n, f, zoom;
    };
    const CASE cases[] = {
        {1.2f, 0.9f, 0.5f, 100.0f, 1.0f}, {2.0f, 1.1f, 0.1f, 5000.0f, 1.0f}, {0.5f, 0.5f, 2.0f, 30.0f, 2.5f}};
    for (const CASE& c : cases)
    {
        const float r = c.n * Tan(c.fovX * 0.5f) * c.zoom, t = c.n * Tan(c.fovY * 0.5f) * c.zoom;
        MATRIX m;
        MATRIX::SetPerspective(m, c.fovX, c.fovY, c.n, c.f, c.zoom);
        ExpectNear(m, FromGlm(glm::frustumRH_NO(-r, r, -t, t, c.n, c.f)), 1e-5f);
        EXPECT_NEAR(Depth(m, -c.n), -1.0f, 1e-4f);
        EXPECT_NEAR(Depth(m, -c.f), 1.0f, 1e-4f);

        MATRIX::SetPerspectiveDepth01(m, c.fovX, c.fovY, c.n, c.f, c.zoom, false);
        ExpectNear(m, FromGlm(glm::frustumRH_ZO(-r, r, -t, t, c.n, c.f)), 1e-5f);
        EXPECT_NEAR(Depth(m, -c.n), 0.0f, 1e-5f);
        EXPECT_NEAR(Depth(m, -c.f), 1.0f, 1e-5f);
        MATRIX::SetPerspectiveDepth01(m, c.fovX, c.fovY, c.n, c.f, c.zoom, true);
        EXPECT_NEAR(Depth(m, -c.n), 1.0f, 1e-5f);
        EXPECT_NEAR(Depth(m, -c.f), 0.0f, 1e-5f);

        // The symmetric near rectangle equals the angle form with zoom 1.
        MATRIX offCenter, angles;
        MATRIX::SetPerspectiveOffCenter(offCenter, -r, r, -t, t, c.n, c.f);
        MATRIX::SetPerspective(angles, c.fovX, c.fovY, c.n, c.f, c.zoom);
        EXPECT_EQ(offCenter(2, 0), 0.0f);
        EXPECT_EQ(offCenter(2, 1), 0.0f);
        ExpectNear(offCenter, angles, 1e-5f);
    }
    MATRIX m;
    MATRIX::SetPerspective(m, 1.0f, 1.0f, 0.5f, 100.0f, 1.0f);
    EXPECT_FLOAT_EQ(m(2, 2), -1.0100503f);
    EXPECT_FLOAT_EQ(m(3, 2), -1.0050251f);
    EXPECT_EQ(m(2, 3), -1.0f);
    EXPECT_EQ(m(3, 3), 0.0f);
}

TEST(MathsProjection, OffCenterForms)
{
    const float l = -0.3f, r = 0.7f, b = -0.2f, t = 0.4f, n = 0.5f, f = 80.0f;
    MATRIX m;
    MATRIX::SetPerspectiveOffCenter(m, l, r, b, t, n, f);
    ExpectNear(m, FromGlm(glm::frustumRH_NO(l, r, b, t, n, f)), 1e-5f);

    MATRIX::SetPerspectiveOffCenterDepth01(m, l, r, b, t, n, f, false);
    EXPECT_FLOAT_EQ(m(2, 0), (l + r) / (r - l));
    EXPECT_FLOAT_EQ(m(2, 1), (b + t) / (t - b));
    EXPECT_EQ(m(2, 3), 1.0f);
    EXPECT_NEAR(Depth(m, n), 0.0f, 1e-5f); // looking along +Z
    EXPECT_NEAR(Depth(m, f), 1.0f, 1e-5f);
    MATRIX::SetPerspectiveOffCenterDepth01(m, l, r, b, t, n, f, true);
    EXPECT_FLOAT_EQ(m(2, 0), (l + r) / (r - l));
    EXPECT_EQ(m(2, 3), -1.0f);
    EXPECT_NEAR(Depth(m, -n), 1.0f, 1e-5f);
    EXPECT_NEAR(Depth(m, -f), 0.0f, 1e-5f);

    // The window form is the off-centre form around the centre.
    MATRIX window, expected;
    MATRIX::SetPerspectiveWindow(window, 1.3f, 1.6f, n, f, 0.8f, 0.05f, -0.02f, true);
    const float w = Tan(0.65f) * n, h = w / 1.6f;
    MATRIX::SetPerspectiveOffCenterDepth01(expected, 0.05f - w * 0.8f, 0.05f + w * 0.8f, -0.02f - h * 0.8f,
                                           -0.02f + h * 0.8f, n, f, true);
    ExpectNear(window, expected, 0.0f);
}

TEST(MathsProjection, OrthographicForms)
{
    MATRIX m;
    MATRIX::SetOrthographic(m, -2, 3, -1, 4, 1, 50, false);
    EXPECT_FLOAT_EQ(m(3, 0), -0.2f);
    EXPECT_FLOAT_EQ(m(3, 1), -0.6f);
    ExpectNear(m, FromGlm(glm::orthoLH_ZO(-2.0f, 3.0f, -1.0f, 4.0f, 1.0f, 50.0f)), 1e-6f);
    EXPECT_NEAR(Depth(m, 1), 0.0f, 1e-6f);
    EXPECT_NEAR(Depth(m, 50), 1.0f, 1e-6f);
    MATRIX::SetOrthographic(m, -2, 3, -1, 4, 1, 50, true);
    EXPECT_NEAR(Depth(m, 1), 1.0f, 1e-6f);
    EXPECT_NEAR(Depth(m, 50), 0.0f, 1e-6f);
    EXPECT_NEAR(Depth(m, 25.5f), 0.5f, 1e-6f);

    MATRIX::SetOrthographicHalfDepth(m, -2, 3, -1, 4, 1, 50);
    EXPECT_NEAR(Depth(m, -1), 1.0f, 1e-6f);
    EXPECT_NEAR(Depth(m, -50), 0.0f, 1e-6f);
    // The -1..1 form followed by z' = -0.5 z + 0.5.
    const glm::mat4 remap(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0.5f, 1);
    ExpectNear(m, FromGlm(remap * glm::orthoRH_NO(-2.0f, 3.0f, -1.0f, 4.0f, 1.0f, 50.0f)), 1e-6f);
}

TEST(MathsProjection, StoredMatrixRoundTripsBitForBit)
{
    const MATRIX original = Numbered();
    INLINE_BYTE_BUFFER<32> buffer(64);
    MATRIX::WriteTo(original, buffer);
    ASSERT_EQ(buffer.GetLength(), 64u);
    EXPECT_EQ(buffer.GetHighWater(), 64u);
    float first;
    std::memcpy(&first, buffer.GetData(), 4);
    EXPECT_EQ(first, original(3, 3));
    {
        CHUNK_STREAM stream(buffer.GetData(), buffer.GetLength());
        MATRIX back = MATRIX_ZERO;
        ASSERT_TRUE(ReadMatrix(back, stream));
        EXPECT_EQ(std::memcmp(back._m, original._m, 64), 0);
    }
    MATHS_TEST_STREAM out;
    WriteMatrix(original, out);
    ASSERT_EQ(out._bytes.size(), 64u);
    EXPECT_EQ(std::memcmp(out._bytes.data(), buffer.GetData(), 64), 0);

    // A truncated record reports failure and leaves the matrix alone.
    CHUNK_STREAM shortStream(buffer.GetData(), 63);
    MATRIX untouched = MATRIX_IDENTITY;
    EXPECT_FALSE(ReadMatrix(untouched, shortStream));
    EXPECT_EQ(std::memcmp(untouched._m, MATRIX_IDENTITY._m, 64), 0);
}

TEST(MathsProjection, StoredMatrixFollowsTheThreadByteOrder)
{
    std::thread swapping(
        []
        {
            ENDIAN::SetSwapping(1);
            const MATRIX original = Numbered();
            MATHS_TEST_STREAM out;
            WriteMatrix(original, out);
            u32 word;
            std::memcpy(&word, out._bytes.data(), 4);
            EXPECT_EQ(word, __builtin_bswap32(std::bit_cast<u32>(original(3, 3))));
            CHUNK_STREAM stream(out._bytes.data(), 64);
            MATRIX back = MATRIX_ZERO;
            EXPECT_TRUE(ReadMatrix(back, stream));
            EXPECT_EQ(std::memcmp(back._m, original._m, 64), 0);
            ENDIAN::SetSwapping(0);
        });
    swapping.join();
}
