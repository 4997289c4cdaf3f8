// Tests of the colour and vector stream helpers, CURVE evaluation and CURVE_SET's stream form.
#include "core/maths/curve.h"
#include "core/maths/curve_set.h"
#include "core/maths/curve_stream_helpers.h"

#include "core/byte_buffer.h"
#include "core/chunk_stream.h"
#include "core/endian.h"
#include "core/tests/maths_test_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace KMT
{
namespace
{
// Restores the thread's byte-order flag whatever the test does.
struct SWAP_SCOPE
{
    u8 _saved = ENDIAN::IsSwapping();
    explicit SWAP_SCOPE(u8 flag) { ENDIAN::SetSwapping(flag); }
    ~SWAP_SCOPE() { ENDIAN::SetSwapping(_saved); }
};

CURVE_KEY Key(float time, float value, float inTime = 0, float inValue = 0, float outTime = 0,
              float outValue = 0)
{
    return CURVE_KEY{time, value, inTime, inValue, outTime, outValue};
}

CURVE* MakeCurve(const char* name, std::initializer_list<CURVE_KEY> keys)
{
    CURVE* curve = new CURVE();
    curve->_name = name;
    for (const CURVE_KEY& key : keys)
        curve->_keys.PushBack(key);
    curve->UpdateTimeRange();
    return curve;
}

TEST(MathsCurveHelpers, ColourAndVectorStreams)
{
    BYTE_BUFFER buffer(16);
    const u8 colour[4] = {0x11, 0x22, 0x33, 0x44};
    WriteColorBgra(colour, buffer);
    ASSERT_EQ(buffer.GetLength(), 4u);
    EXPECT_EQ(std::memcmp(buffer.GetData(), "\x33\x22\x11\x44", 4), 0);

    BYTE_BUFFER vectorBuffer(16);
    const VECTOR4 v{1.5f, -2.0f, 3.25f, 4.0f};
    WriteVector4WFirst(v, vectorBuffer);
    ASSERT_EQ(vectorBuffer.GetLength(), 16u);
    float first;
    std::memcpy(&first, vectorBuffer.GetData(), 4);
    EXPECT_EQ(first, 4.0f);
    {
        CHUNK_STREAM stream(vectorBuffer.GetData(), 16);
        VECTOR4 back{};
        ASSERT_TRUE(ReadVector4WFirst(back, stream));
        EXPECT_EQ(std::memcmp(&back, &v, 16), 0);
    }
    {
        // A swapping thread reverses each word.
        SWAP_SCOPE swap(1);
        CHUNK_STREAM stream(vectorBuffer.GetData(), 16);
        VECTOR4 back{};
        ASSERT_TRUE(ReadVector4WFirst(back, stream));
        u32 bits;
        std::memcpy(&bits, &back.w, 4);
        EXPECT_EQ(bits, ENDIAN::Reverse32(std::bit_cast<u32>(4.0f)));
    }
    {
        CHUNK_STREAM stream(vectorBuffer.GetData(), 15);
        VECTOR4 back{9, 9, 9, 9};
        EXPECT_FALSE(ReadVector4WFirst(back, stream));
        EXPECT_EQ(back.x, 9.0f);
    }
    MATHS_TEST_STREAM stream;
    stream.WriteF32(4.0f).WriteF32(1.0f).WriteF32(2.0f).WriteF32(3.0f);
    stream.Rewind();
    VECTOR4 read{};
    ReadVector4FromStream(read, stream);
    EXPECT_EQ(read.x, 1.0f);
    EXPECT_EQ(read.y, 2.0f);
    EXPECT_EQ(read.z, 3.0f);
    EXPECT_EQ(read.w, 4.0f);
}

TEST(MathsCurveHelpers, ColourConversions)
{
    const float in[4] = {0.04045f, 1.0f, 0.5f, 0.3f};
    float out[4];
    ColorSrgbToLinear(out, in);
    EXPECT_FLOAT_EQ(out[0], 0.04045f / 12.92f);
    EXPECT_NEAR(out[1], 1.0f, 1e-5f);
    EXPECT_NEAR(out[2], std::pow((0.5 + 0.055) / 1.055, 2.4), 1e-4);
    EXPECT_EQ(out[3], 0.3f);
    float back[4];
    ColorLinearToSrgb(back, out);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(back[c], in[c], 2e-4f) << c;
    EXPECT_EQ(back[3], 0.3f);
    const float dark[4] = {0.002f, 0, 0, 1};
    ColorLinearToSrgb(back, dark);
    EXPECT_FLOAT_EQ(back[0], 0.002f * 12.92f);
    const u8 bytes[4] = {255, 0, 128, 51};
    ColorBytesToLinear(out, bytes);
    EXPECT_NEAR(out[0], 1.0f, 1e-5f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_FLOAT_EQ(out[3], 51 * 0.003921569f);
}

TEST(MathsCurve, EmptyAndSingleKey)
{
    CURVE curve;
    EXPECT_EQ(curve.Evaluate(1.0f, 7.0f), 7.0f);
    curve._keys.PushBack(Key(2.0f, 3.0f));
    for (float t : {-100.0f, 2.0f, 5.0f})
        EXPECT_EQ(curve.Evaluate(t, 7.0f), 3.0f);
}

TEST(MathsCurve, LinearTangentsInterpolateLinearly)
{
    CURVE curve;
    // Offsets of one third of the segment along the straight line from (0, 0) to (3, 6).
    curve._keys.PushBack(Key(0, 0, 0, 0, 1, 2));
    curve._keys.PushBack(Key(3, 6, -1, -2, 1, -2));
    curve._keys.PushBack(Key(6, 0, -1, 2, 0, 0));
    for (float t : {0.3f, 1.0f, 1.5f, 2.9f})
        EXPECT_NEAR(curve.Evaluate(t, 0), 2.0f * t, 1e-4f) << t;
    for (float t : {3.5f, 4.5f, 5.9f})
        EXPECT_NEAR(curve.Evaluate(t, 0), 12.0f - 2.0f * t, 1e-4f) << t;
    // Exactly at the inner key and beyond the ends.
    EXPECT_EQ(curve.Evaluate(3.0f, -1), 6.0f);
    EXPECT_EQ(curve.Evaluate(-1.0f, -1), 0.0f);
    EXPECT_EQ(curve.Evaluate(10.0f, -1), 0.0f);
}

// Bisection of the time Bézier, as the reference for the closed-form solution.
double ReferenceValue(const CURVE_KEY& a, const CURVE_KEY& b, double t)
{
    const double p[4] = {a._time, a._time + a._outTime, b._time + b._inTime, b._time};
    const double v[4] = {a._value, a._value + a._outValue, b._value + b._inValue, b._value};
    auto bez = [](const double* c, double s)
    {
        const double r = 1 - s;
        return r * r * r * c[0] + 3 * r * r * s * c[1] + 3 * r * s * s * c[2] + s * s * s * c[3];
    };
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i)
    {
        const double mid = (lo + hi) / 2;
        (bez(p, mid) < t ? lo : hi) = mid;
    }
    return bez(v, (lo + hi) / 2);
}

TEST(MathsCurve, CubicSolutionMatchesBisection)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int checked = 0;
    for (int trial = 0; trial < 300; ++trial)
    {
        // Tangents inside the segment keep the time curve monotonic.
        const float span = 0.5f + 4.0f * unit(random);
        const CURVE_KEY a =
            Key(1.0f, unit(random) * 10, 0, 0, span * unit(random) * 0.9f, unit(random) * 5 - 2.5f);
        const CURVE_KEY b =
            Key(1.0f + span, unit(random) * 10, -span * unit(random) * 0.9f, unit(random) * 5 - 2.5f, 0, 0);
        CURVE curve;
        curve._keys.PushBack(a);
        curve._keys.PushBack(b);
        for (int i = 1; i < 10; ++i)
        {
            const float t = a._time + span * i / 10.0f;
            const double expected = ReferenceValue(a, b, t);
            EXPECT_NEAR(curve.Evaluate(t, -99), expected, 2e-3 * (1 + std::fabs(expected)))
                << "trial " << trial << " t " << t;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 2700);
}

TEST(MathsCurve, FoldingTangentsStayFiniteAndBounded)
{
    std::mt19937 random(9);
    std::uniform_real_distribution<float> wide(-20.0f, 20.0f);
    for (int trial = 0; trial < 500; ++trial)
    {
        CURVE curve;
        curve._keys.PushBack(Key(0, 0, 0, 0, wide(random), wide(random)));
        curve._keys.PushBack(Key(1, 1, wide(random), wide(random), 0, 0));
        for (int i = 0; i <= 20; ++i)
        {
            const float value = curve.Evaluate(i / 20.0f, 0);
            EXPECT_TRUE(std::isfinite(value)) << trial;
        }
    }
    CURVE curve;
    curve._keys.PushBack(Key(0, 0));
    curve._keys.PushBack(Key(1, 1));
    EXPECT_EQ(curve.Evaluate(std::nanf(""), 5), 1.0f);
}

TEST(MathsCurve, SolveSegmentCases)
{
    EXPECT_EQ(SolveCurveSegment(0, 1, 2, 3, -1), -1.0f);
    EXPECT_EQ(SolveCurveSegment(0, 1, 2, 3, 4), -1.0f);
    // Linear time controls: s equals the normalised time.
    EXPECT_NEAR(SolveCurveSegment(0, 1, 2, 3, 1.5f), 0.5f, 1e-5f);
    EXPECT_NEAR(SolveCurveSegment(0, 1, 2, 3, 0), 0.0f, 1e-5f);
    EXPECT_NEAR(SolveCurveSegment(0, 1, 2, 3, 3), 1.0f, 1e-5f);
    // Flat tangents at both ends (ease in and out): symmetric about the middle.
    EXPECT_NEAR(SolveCurveSegment(0, 0, 1, 1, 0.5f), 0.5f, 1e-4f);
    const float s = SolveCurveSegment(0, 0, 1, 1, 0.25f);
    EXPECT_NEAR(3 * (1 - s) * s * s + s * s * s, 0.25f, 1e-4f);
}

TEST(MathsCurve, ReadKeysRefusesBadCounts)
{
    MATHS_TEST_STREAM stream;
    ARRAY<CURVE_KEY> keys;
    keys.PushBack(Key(1, 2, 3, 4, 5, 6));
    keys.PushBack(Key(7, 8, 9, 10, 11, 12));
    CURVE::WriteKeys(stream, keys);
    ASSERT_EQ(stream._bytes.size(), 4u + 48u);
    ARRAY<CURVE_KEY> back;
    back.PushBack(Key(-1, -1));
    {
        CHUNK_STREAM chunk(stream._bytes.data(), static_cast<u32>(stream._bytes.size()));
        ASSERT_TRUE(CURVE::ReadKeys(chunk, back));
    }
    ASSERT_EQ(back.GetCount(), 3u);
    EXPECT_EQ(std::memcmp(&back[1], &keys[0], 48), 0);
    for (u32 cut = 0; cut < stream._bytes.size(); ++cut)
    {
        CHUNK_STREAM chunk(stream._bytes.data(), cut);
        ARRAY<CURVE_KEY> partial;
        EXPECT_FALSE(CURVE::ReadKeys(chunk, partial)) << cut;
        EXPECT_EQ(partial.GetCount(), 0u);
    }
    const u8 hostile[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    CHUNK_STREAM chunk(hostile, 8);
    ARRAY<CURVE_KEY> none;
    EXPECT_FALSE(CURVE::ReadKeys(chunk, none));
    EXPECT_EQ(none.GetCapacity(), 0u);
}

TEST(MathsCurveSet, TimeRange)
{
    CURVE_SET set;
    set.UpdateTimeRange();
    EXPECT_EQ(set._startTime, 0.0f);
    EXPECT_EQ(set._endTime, 0.0f);
    set.AddCurve(MakeCurve("a", {Key(0, 0), Key(2, 1)}));
    set.AddCurve(MakeCurve("b", {Key(1, 0), Key(5, 1)}));
    set.UpdateTimeRange();
    EXPECT_EQ(set._startTime, 0.0f);
    EXPECT_EQ(set._endTime, 5.0f);
}

TEST(MathsCurveSet, ResolveCurve)
{
    CURVE_SET set;
    set.AddCurve(MakeCurve("full", {Key(0, 0)}));
    set.AddCurve(MakeCurve("empty", {}));
    set.AddCurve(MakeCurve("", {Key(0, 0)}));
    const struct
    {
        const char* _name;
        i32 _index;
        bool _result;
    } cases[] = {
        {"full", 0, true}, {"empty", 1, false}, {"none", -1, false}, {nullptr, 2, true}, {"Full", -1, false}};
    for (const auto& c : cases)
    {
        CURVE_REF ref{CURVE_REF::UNRESOLVED, c._name};
        EXPECT_EQ(set.ResolveCurve(ref), c._result) << (c._name ? c._name : "null");
        EXPECT_EQ(ref._index, c._index);
        // Resolved once: later calls keep the index.
        EXPECT_EQ(set.ResolveCurve(ref), c._result);
    }
    CURVE_REF stale{7, "x"};
    EXPECT_FALSE(set.ResolveCurve(stale));
}

TEST(MathsCurveSet, CopyAndCrop)
{
    CURVE_SET set;
    set._uuid = "1234";
    set._name = "item";
    set._runtimeId = 99;
    set.AddCurve(MakeCurve("a", {Key(0, 0), Key(1, 1), Key(2, 2), Key(3, 3), Key(4, 4)}));
    set.UpdateTimeRange();
    CURVE_SET copy;
    copy.AddCurve(MakeCurve("old", {}));
    copy.CopyFrom(set);
    ASSERT_EQ(copy.GetCurveCount(), 1u);
    EXPECT_NE(copy.GetCurve(0), set.GetCurve(0));
    EXPECT_STREQ(copy.GetCurve(0)->_name.GetData(), "a");
    EXPECT_EQ(copy._runtimeId, 99u);
    EXPECT_STREQ(copy._uuid.GetData(), "1234");
    EXPECT_EQ(copy._endTime, 4.0f);
    copy.CopyFrom(copy);
    EXPECT_EQ(copy.GetCurveCount(), 1u);

    copy.Crop(1.5f, 2.5f);
    const CURVE& cropped = *copy.GetCurve(0);
    ASSERT_EQ(cropped._keys.GetCount(), 3u);
    EXPECT_EQ(cropped._keys[0]._time, -0.5f);
    EXPECT_EQ(cropped._keys[1]._time, 0.5f);
    EXPECT_EQ(cropped._keys[2]._time, 1.5f);
    EXPECT_EQ(cropped._keys[1]._value, 2.0f);
    EXPECT_EQ(copy._startTime, -0.5f);
    EXPECT_EQ(copy._endTime, 1.5f);
    // The source is untouched.
    EXPECT_EQ(set.GetCurve(0)->_keys.GetCount(), 5u);
}

std::vector<u8> WriteSet(const CURVE_SET& set)
{
    MATHS_TEST_STREAM stream;
    set.Write(stream);
    return stream._bytes;
}

void FillSample(CURVE_SET& set)
{
    set._uuid = "{0b5e-77}";
    set._name = "door";
    set.AddCurve(MakeCurve("open", {Key(0, 0, 0, 0, 0.25f, 0.1f), Key(1.5f, 1, -0.25f, 0.2f, 0, 0)}));
    set.AddCurve(MakeCurve("", {}));
    set.AddCurve(MakeCurve("nan", {Key(std::nanf(""), -0.0f, 1e-40f, 3, 4, 5)}));
    set.UpdateTimeRange();
}

TEST(MathsCurveSet, StreamRoundTripIsBitExact)
{
    for (u8 swap : {u8(0), u8(1)})
    {
        SWAP_SCOPE scope(swap);
        CURVE_SET set;
        FillSample(set);
        const std::vector<u8> bytes = WriteSet(set);
        CURVE_SET back;
        CHUNK_STREAM stream(bytes.data(), static_cast<u32>(bytes.size()));
        ASSERT_TRUE(back.Read(stream));
        EXPECT_EQ(stream.GetRemaining(), 0u);
        ASSERT_EQ(back.GetCurveCount(), 3u);
        EXPECT_STREQ(back._uuid.GetData(), "{0b5e-77}");
        EXPECT_STREQ(back._name.GetData(), "door");
        EXPECT_EQ(back.GetCurve(0)->_endTime, 1.5f);
        EXPECT_EQ(std::memcmp(back.GetCurve(2)->_keys.GetData(), set.GetCurve(2)->_keys.GetData(), 24), 0);
        EXPECT_EQ(WriteSet(back), bytes);
    }
}

TEST(MathsCurveSet, StreamVersions)
{
    CURVE_SET set;
    set._name = "kept";
    const u8 version2[] = {2, 1, 0, 0, 0, 'x'};
    CHUNK_STREAM stream(version2, sizeof(version2));
    EXPECT_TRUE(set.Read(stream));
    EXPECT_EQ(stream.GetPosition(), 1u);
    EXPECT_STREQ(set._name.GetData(), "kept");
    EXPECT_EQ(set.GetCurveCount(), 0u);

    // One curve of version 0: appended empty, nothing more read for it.
    const u8 curve0[] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 'n', 1, 0, 0, 0, 0};
    CHUNK_STREAM second(curve0, sizeof(curve0));
    EXPECT_TRUE(set.Read(second));
    ASSERT_EQ(set.GetCurveCount(), 1u);
    EXPECT_EQ(set.GetCurve(0)->_keys.GetCount(), 0u);
    EXPECT_STREQ(set._name.GetData(), "n");
}

TEST(MathsCurveSet, TruncatedAndCorruptStreamsAreRefused)
{
    CURVE_SET source;
    FillSample(source);
    const std::vector<u8> bytes = WriteSet(source);
    for (u32 cut = 0; cut < bytes.size(); ++cut)
    {
        CURVE_SET set;
        set._name = "before";
        CHUNK_STREAM stream(bytes.data(), cut);
        EXPECT_FALSE(set.Read(stream)) << cut;
        EXPECT_EQ(set.GetCurveCount(), 0u);
        EXPECT_STREQ(set._name.GetData(), "before");
    }
    // Every 32-bit field set to a huge count or length, one at a time.
    for (u32 at = 1; at + 4 <= bytes.size(); ++at)
    {
        std::vector<u8> corrupt = bytes;
        std::memset(corrupt.data() + at, 0xFF, 4);
        CURVE_SET set;
        CHUNK_STREAM stream(corrupt.data(), static_cast<u32>(corrupt.size()));
        set.Read(stream);
        EXPECT_LE(set.GetCurveCount(), 3u);
    }
}
} // namespace
} // namespace KMT
