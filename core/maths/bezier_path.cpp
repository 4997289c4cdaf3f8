// BEZIER_PATH: de Casteljau evaluation, the sample table and the lookups over it.
#include "core/maths/bezier_path.h"

#include "core/mem.h"
#include "core/maths/vector_primitives.h"

#include <cmath>
#include <cstring>

namespace KMT
{
namespace
{
VECTOR4 Lerp3(const VECTOR4& a, const VECTOR4& b, float t)
{
    return VECTOR4{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, 0.0f};
}

float Distance3(const VECTOR4& a, const VECTOR4& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return Sqrt(dx * dx + dy * dy + dz * dz);
}

VECTOR4 Direction(const VECTOR4& from, const VECTOR4& to)
{
    VECTOR4 d{to.x - from.x, to.y - from.y, to.z - from.z, 0.0f};
    VECTOR3::SetLength(d, 1.0f);
    return d;
}

VECTOR4 LoadFloats(const float* v)
{
    return VECTOR4{v[0], v[1], v[2], v[3]};
}

void StoreFloats(float* v, const VECTOR4& value)
{
    v[0] = value.x;
    v[1] = value.y;
    v[2] = value.z;
    v[3] = value.w;
}
} // namespace

BEZIER_PATH::~BEZIER_PATH()
{
    Clear();
    _points.Destroy();
}

void BEZIER_PATH::AppendControlPoint(const VECTOR4& point)
{
    _points.PushBack(point);
    FreeScratch();
    FreeSamples();
}

void BEZIER_PATH::FreeScratch()
{
    if (_scratch)
        MEM::Free(_scratch);
    _scratch = nullptr;
}

void BEZIER_PATH::FreeSamples()
{
    if (_samples)
        MEM::Free(_samples);
    _samples = nullptr;
    _sampleCount = 0;
    _totalLength = 0.0f;
}

void BEZIER_PATH::Clear()
{
    _points.Clear();
    FreeScratch();
    FreeSamples();
}

i32 BEZIER_PATH::Evaluate(float t, VECTOR4& out)
{
    const u32 m = _points.GetCount();
    if (m < 3)
        return 0;
    if (!(t >= 0.0f && t <= 1.0f))
        return -2;
    if (_scratch == nullptr)
    {
        if (m > 0x0FFFFFFFu)
            return -1;
        _scratch = static_cast<VECTOR4*>(MEM::Allocate(m * static_cast<u32>(sizeof(VECTOR4))));
        if (_scratch == nullptr)
            return -1;
    }
    std::memcpy(static_cast<void*>(_scratch), _points.GetData(), m * sizeof(VECTOR4));
    for (u32 level = 0; level + 3 <= m; ++level)
    {
        for (u32 j = 0; j + level + 2 <= m; ++j)
            _scratch[j] = Lerp3(_scratch[j], _scratch[j + 1], t);
    }
    out = Lerp3(_scratch[0], _scratch[1], t);
    return 1;
}

VECTOR4 BEZIER_PATH::GetExtendedPoint(u32 k) const
{
    const u32 n = _sampleCount;
    if (k == 0 && _points.GetCount() > 0)
        return _points[0];
    if (k >= 1 && k <= n && _samples)
        return LoadFloats(_samples[k - 1]._position);
    if (k == n + 1 && _points.GetCount() > 0)
        return _points[_points.GetCount() - 1];
    return VECTOR4{0.0f, 0.0f, 0.0f, 0.0f};
}

i32 BEZIER_PATH::BuildSamples(u32 n)
{
    if (n == 0)
        return -3;
    if (n == _sampleCount)
        return -4;
    FreeSamples();
    // The table's byte size must fit the allocator's 32-bit sizes.
    if (n > 0xFFFFFFFFu / sizeof(BEZIER_SAMPLE))
        return -1;
    _samples = static_cast<BEZIER_SAMPLE*>(MEM::Allocate(n * static_cast<u32>(sizeof(BEZIER_SAMPLE))));
    if (_samples == nullptr)
        return -1;
    _sampleCount = n;
    std::memset(static_cast<void*>(_samples), 0, n * sizeof(BEZIER_SAMPLE));
    const double step = 1.0 / (static_cast<double>(n) + 2.0);
    for (u32 i = 0; i < n; ++i)
    {
        VECTOR4 position;
        const i32 result = Evaluate(static_cast<float>((static_cast<double>(i) + 1.0) * step), position);
        if (result <= 0)
        {
            // A half-built table would let lookups read control points that are not there.
            FreeSamples();
            return result;
        }
        StoreFloats(_samples[i]._position, position);
    }
    for (u32 i = 0; i < n; ++i)
        StoreFloats(_samples[i]._tangent, Direction(GetExtendedPoint(i), GetExtendedPoint(i + 2)));
    float total = 0.0f;
    for (u32 k = 1; k <= n; ++k)
    {
        total += Distance3(GetExtendedPoint(k), GetExtendedPoint(k - 1));
        _samples[k - 1]._fraction = total;
    }
    total += Distance3(GetExtendedPoint(n + 1), GetExtendedPoint(n));
    for (u32 i = 0; i < n; ++i)
        _samples[i]._fraction /= total;
    _totalLength = total;
    FreeScratch();
    return 1;
}

u32 BEZIER_PATH::FindSegment(float x, float& fraction, u8 byLength) const
{
    const u32 n = _sampleCount;
    if (_samples == nullptr)
        return NO_SEGMENT;
    if (!byLength)
    {
        const float scaled = static_cast<float>(n + 1) * x;
        if (scaled != scaled)
            return NAN_SEGMENT;
        // Clamped before the conversion: callers pass x in [0, 1], but a stray one must not
        // turn into an undefined conversion.
        const float whole = std::floor(scaled < 0.0f ? 0.0f : (scaled > 4.0e9f ? 4.0e9f : scaled));
        const u32 k = static_cast<u32>(whole);
        fraction = scaled - whole;
        return k;
    }
    const float first = _samples[0]._fraction;
    if (x < first)
    {
        fraction = x / first;
        return 0;
    }
    const float last = _samples[n - 1]._fraction;
    if (x > last)
    {
        fraction = (x - last) / (1.0f - last);
        return n;
    }
    for (u32 i = 1; i < n; ++i)
    {
        const float fi = _samples[i]._fraction;
        if (x <= fi)
        {
            const float previous = _samples[i - 1]._fraction;
            fraction = (x - previous) / (fi - previous);
            return i;
        }
    }
    // A single sample leaves no inner segment for x equal to its fraction: the end of segment 0.
    if (x == first)
    {
        fraction = 1.0f;
        return 0;
    }
    return NAN_SEGMENT;
}

i32 BEZIER_PATH::GetPoint(float x, VECTOR4& out, u8 byLength) const
{
    if (_samples == nullptr)
        return -1;
    if (!(x >= 0.0f && x <= 1.0f))
        return 0;
    if (x <= 0.0f)
    {
        out = _points[0];
        return 1;
    }
    if (x >= 1.0f)
    {
        out = _points[_points.GetCount() - 1];
        return 1;
    }
    float fraction = 0.0f;
    const u32 k = FindSegment(x, fraction, byLength);
    out = Lerp3(GetExtendedPoint(k), GetExtendedPoint(k + 1), fraction);
    return 1;
}

i32 BEZIER_PATH::GetSampleTangent(u32 k, VECTOR4& out) const
{
    const u32 n = _sampleCount;
    if (_samples == nullptr)
        return -1;
    if (k > n + 1)
        return 0;
    const u32 m = _points.GetCount();
    if (k == 0)
        out = Direction(_points[0], _points[1]);
    else if (k == n + 1)
        out = Direction(_points[m - 2], _points[m - 1]);
    else
        out = LoadFloats(_samples[k - 1]._tangent);
    return 1;
}

i32 BEZIER_PATH::GetTangent(float x, VECTOR4& out) const
{
    if (_samples == nullptr)
        return -1;
    if (!(x >= 0.0f && x <= 1.0f))
        return 0;
    if (x <= 0.0f)
    {
        out = Direction(_points[0], _points[1]);
        return 1;
    }
    if (x >= 1.0f)
        return GetSampleTangent(_sampleCount + 1, out);
    float fraction = 0.0f;
    const u32 k = FindSegment(x, fraction, 1);
    VECTOR4 t0{0.0f, 0.0f, 0.0f, 0.0f};
    VECTOR4 t1{0.0f, 0.0f, 0.0f, 0.0f};
    GetSampleTangent(k, t0);
    GetSampleTangent(k + 1, t1);
    out = Lerp3(t0, t1, fraction);
    VECTOR3::SetLength(out, 1.0f);
    return 1;
}
} // namespace KMT
