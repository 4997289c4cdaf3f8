// CURVE: cubic Bézier evaluation with the monotonic tangent clamp, cropping, and the stored
// key array of the binary streams.
#include "core/maths/curve.h"

#include "core/chunk_stream.h"
#include "core/endian.h"
#include "core/stream.h"
#include "core/maths/curve_keys.h"

#include <cmath>
#include <cstring>

namespace KMT
{
namespace
{
constexpr float EPSILON = 0.000001f;

float CubeRoot(float v)
{
    const float root = std::pow(std::fabs(v), 0.33333334f);
    return v < 0.0f ? -root : root;
}

float BoundParameter(float s)
{
    // NaN fails both tests and counts as no parameter.
    if (!(s >= -EPSILON && s <= 1.000001f))
        return -1.0f;
    return s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
}

// Keeps the time curve of a segment from folding back (u1, u2: the inner time controls).
void ClampMonotonic(float& u1, float& u2)
{
    float a = u1;
    float b = 1.0f - u2;
    const float incomingB = b;
    if (a < EPSILON)
        a = EPSILON;
    if (b < EPSILON)
        b = EPSILON;
    if (a > 1.0f || b > 1.0f)
    {
        const float e = 2.0f * b + a - 2.0f;
        if (e * e + EPSILON > 4.0f * a - 3.0f * a * a)
        {
            if (a + EPSILON < 1.3333334f)
            {
                const float f = a - 2.0f;
                const float g = std::sqrt(f * f - 4.0f * (a - 1.0f) * (a - 1.0f));
                const float h = (g - f) / 2.0f;
                if (b + EPSILON > h)
                {
                    b = h - EPSILON;
                }
                else
                {
                    const float m = (-f - g) / 2.0f + EPSILON;
                    if (b < m)
                        b = m;
                }
            }
            else
            {
                a = 1.3333324f;
                b = 0.33333233f;
            }
        }
    }
    u1 = a;
    if (b != incomingB)
        u2 = 1.0f - b;
}
} // namespace

float SolveCurveSegment(float p0, float p1, float p2, float p3, float t)
{
    if (!(t >= p0 && t <= p3))
        return -1.0f;
    const float span = p3 - p0;
    const float a1 = (p1 - p0) / span;
    const float a2 = (p2 - p0) / span;
    const float c = 2.0f * a1 - a2;
    const float x = (t - p0) / span;
    const float A = 1.0f + 3.0f * a1 - 3.0f * a2;
    const float B = -3.0f * c;
    const float C = 3.0f * a1;
    if (std::fabs(A) < EPSILON)
    {
        if (std::fabs(c) < EPSILON)
            return BoundParameter(x / C);
        const float d = C * C + 4.0f * B * x;
        if (d > EPSILON)
        {
            const float root = std::sqrt(d);
            const float first = (root - C) / (2.0f * B);
            if (first >= 0.0f && first <= 1.0f)
                return first;
            const float second = (-C - root) / (2.0f * B);
            if (second >= 0.0f && second <= 1.0f)
                return second;
            return -1.0f;
        }
    }
    const float P = (c * c - A * a1) / (A * A);
    const float Q = (3.0f * a1 * A * c - 2.0f * c * c * c) / (A * A * A) - x / A;
    const float shift = c / A;
    float y;
    if (std::fabs(P) < EPSILON)
    {
        y = CubeRoot(-Q);
    }
    else if (Q * Q - 4.0f * P * P * P >= 0.0f)
    {
        const float g = std::sqrt(Q * Q - 4.0f * P * P * P) / 2.0f;
        float h = g - Q / 2.0f;
        if (std::fabs(h) <= EPSILON)
            h = -Q / 2.0f - g;
        const float m = CubeRoot(h);
        y = P / m + m;
    }
    else
    {
        const float phi = std::acos(Q / (-2.0f * std::sqrt(P * P * P)));
        const float rootP = std::sqrt(P);
        const float third = 2.0943952f; // 2 pi / 3
        y = 0.0f;
        for (int n = 2; n >= 0; --n)
        {
            y = 2.0f * rootP * std::cos(static_cast<float>(n) * third + phi / 3.0f);
            const float s = y + shift;
            if (s > 0.0f && s < 1.0f)
                break;
        }
    }
    return BoundParameter(y + shift);
}

CURVE::CURVE(const CURVE& other)
    : _name(other._name), _startTime(other._startTime), _endTime(other._endTime), _keys(other._keys)
{
}

CURVE& CURVE::operator=(const CURVE& other)
{
    if (this != &other)
    {
        _name = other._name;
        _startTime = other._startTime;
        _endTime = other._endTime;
        _keys.Clear();
        Append24(_keys, other._keys);
    }
    return *this;
}

void CURVE::UpdateTimeRange()
{
    const u32 count = _keys.GetCount();
    if (count == 0)
        return;
    _startTime = _keys[0]._time;
    _endTime = _keys[count - 1]._time;
}

void CURVE::SortKeysByTime()
{
    const u32 count = _keys.GetCount();
    if (count == 2)
    {
        if (_keys[0]._time > _keys[1]._time)
            std::swap(_keys[0], _keys[1]);
    }
    else if (count >= 3)
    {
        SortKeys(_keys.GetData(), 0, static_cast<i32>(count) - 1);
    }
}

float CURVE::Evaluate(float t, float defaultValue) const
{
    const u32 count = _keys.GetCount();
    if (count == 0)
        return defaultValue;
    const CURVE_KEY& first = _keys[0];
    const CURVE_KEY& last = _keys[count - 1];
    if (t <= first._time)
        return first._value;
    if (t >= last._time)
        return last._value;
    u32 k = 1;
    while (k < count && _keys[k]._time < t)
        ++k;
    // A NaN time (or NaN keys) matches no segment.
    if (k >= count || !(_keys[k]._time >= t))
        return last._value;
    const CURVE_KEY& kj = _keys[k - 1];
    const CURVE_KEY& kk = _keys[k];

    const float p0 = kj._time;
    float p1 = kj._time + kj._outTime;
    float p2 = kk._time + kk._inTime;
    const float p3 = kk._time;
    const float v0 = kj._value;
    const float v1 = kj._value + kj._outValue;
    const float v2 = kk._value + kk._inValue;
    const float v3 = kk._value;

    const float span = p3 - p0;
    const float rawU1 = (p1 - p0) / span;
    const float rawU2 = (p2 - p0) / span;
    float u1 = rawU1 < 0.0f ? 0.0f : rawU1;
    float u2 = rawU2 > 1.0f ? 1.0f : rawU2;
    if (u1 > 1.0f || u2 < 0.0f)
        ClampMonotonic(u1, u2);
    if (u1 != rawU1)
        p1 = u1 * span + p0;
    if (u2 != rawU2)
        p2 = u2 * span + p0;

    float s = SolveCurveSegment(p0, p1, p2, p3, t);
    if (s < 0.0f)
    {
        if (p0 <= t && t <= p3)
            s = (t - p0 < p3 - t) ? 0.0f : 1.0f;
        else if (std::fabs(t - p0) < 0.001f)
            s = 0.0f;
        else if (std::fabs(t - p3) < 0.001f)
            s = 1.0f;
        else
            return v0;
    }
    if (!(s >= 0.0f && s <= 1.0f))
        return v0;
    const float r = 1.0f - s;
    return r * r * r * v0 + 3.0f * r * r * s * v1 + 3.0f * r * s * s * v2 + s * s * s * v3;
}

void CURVE::Crop(float from, float to)
{
    const u32 count = _keys.GetCount();
    if (count == 0)
        return;
    // The first key at or after from, and the last at or before to; their neighbours outside
    // the window stay so the curve keeps its shape up to the window's edges.
    u32 firstInside = count;
    u32 lastInside = count;
    for (u32 i = 0; i < count; ++i)
    {
        const float time = _keys[i]._time;
        if (time >= from && time <= to)
        {
            if (firstInside == count)
                firstInside = i;
            lastInside = i;
        }
    }
    u32 keepFrom;
    u32 keepTo;
    if (firstInside == count)
    {
        // No key inside: keep the pair around the window.
        keepFrom = 0;
        while (keepFrom + 1 < count && _keys[keepFrom + 1]._time < from)
            ++keepFrom;
        keepTo = keepFrom + 1 < count ? keepFrom + 1 : keepFrom;
    }
    else
    {
        keepFrom = firstInside > 0 ? firstInside - 1 : 0;
        keepTo = lastInside + 1 < count ? lastInside + 1 : lastInside;
    }
    ARRAY<CURVE_KEY> kept;
    kept.Reserve(keepTo - keepFrom + 1);
    for (u32 i = keepFrom; i <= keepTo; ++i)
    {
        CURVE_KEY key = _keys[i];
        key._time -= from;
        kept.PushBack(key);
    }
    _keys.Clear();
    Append24(_keys, kept);
    UpdateTimeRange();
}

bool CURVE_KEY::Read(CHUNK_STREAM& stream, CURVE_KEY& out)
{
    if (!stream.Fits(sizeof(CURVE_KEY)))
        return false;
    CURVE_KEY key;
    stream.ReadF32(key._time)
        .ReadF32(key._value)
        .ReadF32(key._inTime)
        .ReadF32(key._inValue)
        .ReadF32(key._outTime)
        .ReadF32(key._outValue);
    out = key;
    return true;
}

void CURVE::WriteKeys(STREAM& stream, const ARRAY<CURVE_KEY>& keys)
{
    stream.WriteU32(keys.GetCount());
    for (const CURVE_KEY& key : keys)
    {
        stream.WriteF32(key._time);
        stream.WriteF32(key._value);
        stream.WriteF32(key._inTime);
        stream.WriteF32(key._inValue);
        stream.WriteF32(key._outTime);
        stream.WriteF32(key._outValue);
    }
}

bool CURVE::ReadKeys(CHUNK_STREAM& stream, ARRAY<CURVE_KEY>& keys)
{
    if (!stream.Fits(4))
        return false;
    u32 count = 0;
    stream.Read(&count, 4);
    if (ENDIAN::IsSwapping())
        count = ENDIAN::Reverse32(count);
    // A count past the stream's end is corrupt: nothing is reserved for it.
    if (static_cast<u64>(count) * sizeof(CURVE_KEY) > stream.GetRemaining())
        return false;
    const u32 before = keys.GetCount();
    if (keys.GetCapacity() < before + count)
        keys.Reserve(before + count);
    for (u32 i = 0; i < count; ++i)
    {
        CURVE_KEY key;
        if (!CURVE_KEY::Read(stream, key))
        {
            keys.Resize(before);
            return false;
        }
        keys.PushBack(key);
    }
    return true;
}
} // namespace KMT
