// Tests of BEZIER_PATH: evaluation, the sample table and the lookups by parameter and length.
#include "core/maths/bezier_path.h"

#include <gtest/gtest.h>

#include <cmath>

namespace KMT
{
namespace
{
void Fill(BEZIER_PATH& path, std::initializer_list<VECTOR4> points)
{
    for (const VECTOR4& p : points)
        path.AppendControlPoint(p);
}

// A straight path along x with evenly spaced control points.
void FillStraight(BEZIER_PATH& path, u32 count)
{
    for (u32 i = 0; i < count; ++i)
        path.AppendControlPoint(VECTOR4{static_cast<float>(i), 0.0f, 0.0f, 0.0f});
}

TEST(MathsBezierPath, EvaluateQuadratic)
{
    BEZIER_PATH path;
    Fill(path, {{0, 0, 0, 0}, {1, 2, 0, 0}, {2, 0, 0, 0}});
    VECTOR4 out{};
    EXPECT_EQ(path.Evaluate(0.5f, out), 1);
    EXPECT_FLOAT_EQ(out.x, 1.0f);
    EXPECT_FLOAT_EQ(out.y, 1.0f);
    EXPECT_FLOAT_EQ(out.z, 0.0f);
    EXPECT_FLOAT_EQ(out.w, 0.0f);
    EXPECT_TRUE(path.HasScratch());
    EXPECT_EQ(path.Evaluate(0.0f, out), 1);
    EXPECT_FLOAT_EQ(out.x, 0.0f);
    EXPECT_EQ(path.Evaluate(1.0f, out), 1);
    EXPECT_FLOAT_EQ(out.x, 2.0f);
}

TEST(MathsBezierPath, EvaluateAgreesWithBernsteinForm)
{
    BEZIER_PATH path;
    const VECTOR4 p[5] = {{0, 0, 0, 0}, {1, 3, -1, 0}, {2, -2, 4, 0}, {5, 1, 0, 0}, {6, 0, 2, 0}};
    for (const VECTOR4& v : p)
        path.AppendControlPoint(v);
    const double binomial[5] = {1, 4, 6, 4, 1};
    for (float t : {0.1f, 0.37f, 0.5f, 0.9f})
    {
        double x = 0, y = 0, z = 0;
        for (int i = 0; i < 5; ++i)
        {
            const double b = binomial[i] * std::pow(t, i) * std::pow(1.0 - t, 4 - i);
            x += b * p[i].x;
            y += b * p[i].y;
            z += b * p[i].z;
        }
        VECTOR4 out{};
        ASSERT_EQ(path.Evaluate(t, out), 1);
        EXPECT_NEAR(out.x, x, 1e-5);
        EXPECT_NEAR(out.y, y, 1e-5);
        EXPECT_NEAR(out.z, z, 1e-5);
    }
}

TEST(MathsBezierPath, EvaluateErrors)
{
    BEZIER_PATH path;
    VECTOR4 out{};
    EXPECT_EQ(path.Evaluate(0.5f, out), 0);
    Fill(path, {{0, 0, 0, 0}, {1, 0, 0, 0}});
    EXPECT_EQ(path.Evaluate(0.5f, out), 0);
    path.AppendControlPoint(VECTOR4{2, 0, 0, 0});
    EXPECT_EQ(path.Evaluate(1.5f, out), -2);
    EXPECT_EQ(path.Evaluate(-0.1f, out), -2);
    EXPECT_EQ(path.Evaluate(std::nanf(""), out), -2);
}

TEST(MathsBezierPath, BuildSamplesCodes)
{
    BEZIER_PATH path;
    FillStraight(path, 2);
    EXPECT_EQ(path.BuildSamples(4), 0);
    // The failed build leaves no half-filled table behind.
    EXPECT_EQ(path.GetSampleCount(), 0u);
    VECTOR4 out{};
    EXPECT_EQ(path.GetPoint(0.5f, out, 0), -1);
    path.AppendControlPoint(VECTOR4{2, 0, 0, 0});
    EXPECT_EQ(path.BuildSamples(0), -3);
    EXPECT_EQ(path.BuildSamples(4), 1);
    const BEZIER_SAMPLE* table = path.GetSamples();
    EXPECT_EQ(path.BuildSamples(4), -4);
    EXPECT_EQ(path.GetSamples(), table);
    EXPECT_EQ(path.GetSampleCount(), 4u);
    EXPECT_FALSE(path.HasScratch());
    EXPECT_EQ(path.BuildSamples(0x7FFFFFFFu), -1);
}

TEST(MathsBezierPath, LookupsWithoutSamples)
{
    BEZIER_PATH path;
    FillStraight(path, 4);
    VECTOR4 out{};
    float fraction = 0;
    EXPECT_EQ(path.GetPoint(0.5f, out, 1), -1);
    EXPECT_EQ(path.GetTangent(0.5f, out), -1);
    EXPECT_EQ(path.GetSampleTangent(0, out), -1);
    EXPECT_EQ(path.FindSegment(0.5f, fraction, 0), BEZIER_PATH::NO_SEGMENT);
    // Appending a point drops the samples.
    ASSERT_EQ(path.BuildSamples(3), 1);
    path.AppendControlPoint(VECTOR4{4, 0, 0, 0});
    EXPECT_EQ(path.GetPoint(0.5f, out, 1), -1);
}

TEST(MathsBezierPath, EndsAndRange)
{
    BEZIER_PATH path;
    Fill(path, {{1, 2, 3, 0}, {4, 8, 1, 0}, {-2, 5, 7, 0}, {9, 9, 9, 0}});
    ASSERT_EQ(path.BuildSamples(6), 1);
    VECTOR4 out{};
    for (u8 byLength : {u8(0), u8(1)})
    {
        EXPECT_EQ(path.GetPoint(0.0f, out, byLength), 1);
        EXPECT_EQ(out.x, 1.0f);
        EXPECT_EQ(out.y, 2.0f);
        EXPECT_EQ(out.z, 3.0f);
        EXPECT_EQ(path.GetPoint(1.0f, out, byLength), 1);
        EXPECT_EQ(out.x, 9.0f);
        EXPECT_EQ(out.z, 9.0f);
        EXPECT_EQ(path.GetPoint(-0.1f, out, byLength), 0);
        EXPECT_EQ(path.GetPoint(1.1f, out, byLength), 0);
        EXPECT_EQ(path.GetPoint(std::nanf(""), out, byLength), 0);
    }
    EXPECT_EQ(path.GetTangent(-0.1f, out), 0);
    EXPECT_EQ(path.GetSampleTangent(8, out), 0);
    EXPECT_EQ(path.GetSampleTangent(7, out), 1);
    EXPECT_NEAR(std::sqrt(out.x * out.x + out.y * out.y + out.z * out.z), 1.0, 1e-5);
}

TEST(MathsBezierPath, StraightPathByLength)
{
    BEZIER_PATH path;
    FillStraight(path, 5);
    ASSERT_EQ(path.BuildSamples(9), 1);
    EXPECT_NEAR(path.GetTotalLength(), 4.0f, 1e-4f);
    VECTOR4 out{};
    ASSERT_EQ(path.GetPoint(0.5f, out, 1), 1);
    EXPECT_NEAR(out.x, 2.0f, 1e-4f);
    EXPECT_NEAR(out.y, 0.0f, 1e-6f);
    ASSERT_EQ(path.GetTangent(0.3f, out), 1);
    EXPECT_NEAR(out.x, 1.0f, 1e-5f);
    // Fractions rise to below 1.
    const BEZIER_SAMPLE* s = path.GetSamples();
    for (u32 i = 1; i < path.GetSampleCount(); ++i)
        EXPECT_GT(s[i]._fraction, s[i - 1]._fraction);
    EXPECT_LT(s[path.GetSampleCount() - 1]._fraction, 1.0f);
}

TEST(MathsBezierPath, FindSegmentAtSampleFractions)
{
    BEZIER_PATH path;
    Fill(path, {{0, 0, 0, 0}, {1, 3, 0, 0}, {3, -1, 0, 0}, {4, 0, 0, 0}});
    ASSERT_EQ(path.BuildSamples(5), 1);
    const BEZIER_SAMPLE* s = path.GetSamples();
    for (u32 i = 1; i < 5; ++i)
    {
        float fraction = -1;
        EXPECT_EQ(path.FindSegment(s[i]._fraction, fraction, 1), i);
        EXPECT_FLOAT_EQ(fraction, 1.0f);
        VECTOR4 out{};
        ASSERT_EQ(path.GetPoint(s[i]._fraction, out, 1), 1);
        EXPECT_FLOAT_EQ(out.x, s[i]._position[0]);
        EXPECT_FLOAT_EQ(out.y, s[i]._position[1]);
    }
    float fraction = -1;
    EXPECT_EQ(path.FindSegment(0.5f, fraction, 0), 3u);
    EXPECT_FLOAT_EQ(fraction, 0.0f);
    EXPECT_EQ(path.FindSegment(std::nanf(""), fraction, 1), BEZIER_PATH::NAN_SEGMENT);
    EXPECT_EQ(path.FindSegment(std::nanf(""), fraction, 0), BEZIER_PATH::NAN_SEGMENT);
    // Stray parameters give a bounded segment, never an undefined conversion.
    EXPECT_EQ(path.FindSegment(-5.0f, fraction, 0), 0u);
    EXPECT_EQ(path.GetExtendedPoint(100).x, 0.0f);
}

TEST(MathsBezierPath, SingleSampleAtItsFraction)
{
    BEZIER_PATH path;
    FillStraight(path, 3);
    ASSERT_EQ(path.BuildSamples(1), 1);
    const float f0 = path.GetSamples()[0]._fraction;
    float fraction = -1;
    EXPECT_EQ(path.FindSegment(f0, fraction, 1), 0u);
    EXPECT_EQ(fraction, 1.0f);
    VECTOR4 out{};
    ASSERT_EQ(path.GetPoint(f0, out, 1), 1);
    EXPECT_FLOAT_EQ(out.x, path.GetSamples()[0]._position[0]);
}

TEST(MathsBezierPath, ClearDropsEverything)
{
    BEZIER_PATH path;
    FillStraight(path, 4);
    ASSERT_EQ(path.BuildSamples(3), 1);
    path.Clear();
    EXPECT_EQ(path.GetControlPoints().GetCount(), 0u);
    EXPECT_EQ(path.GetSampleCount(), 0u);
    EXPECT_EQ(path.GetTotalLength(), 0.0f);
    VECTOR4 out{};
    EXPECT_EQ(path.GetTangent(0.5f, out), -1);
}
} // namespace
} // namespace KMT
