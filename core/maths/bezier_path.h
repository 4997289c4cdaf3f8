// BEZIER_PATH: a 3D curve of degree (control points - 1) evaluated by de Casteljau, sampled once
// into a table of points, unit tangents and arc-length fractions for lookups by a parameter in [0, 1].
#pragma once

#include "core/array.h"
#include "core/maths/vector.h"
#include "core/types.h"

namespace KMT
{
// 36 bytes, packed one after the other in the sample table.
struct BEZIER_SAMPLE
{
    float _position[4];
    float _tangent[4];
    // Distance from the first control point along the polyline, over the total length.
    float _fraction;
};
static_assert(sizeof(BEZIER_SAMPLE) == 36, "samples are packed 36-byte records");

class BEZIER_PATH
{
public:
    static constexpr u32 NO_SEGMENT = 0xFFFFFFFFu;
    static constexpr u32 NAN_SEGMENT = 0xFFFFFFFEu;

    BEZIER_PATH() = default;
    BEZIER_PATH(const BEZIER_PATH&) = delete;
    BEZIER_PATH& operator=(const BEZIER_PATH&) = delete;
    virtual ~BEZIER_PATH();

    // The owner's append: the scratch and the samples no longer match the points.
    void AppendControlPoint(const VECTOR4& point);

    // 1; 0 with fewer than three points; -2 t outside [0, 1]; -1 no memory.
    i32 Evaluate(float t, VECTOR4& out);
    // 1; -3 n = 0; -4 n is the current count; -1 no memory; an Evaluate failure.
    i32 BuildSamples(u32 n);
    // 1; 0 x outside [0, 1]; -1 no samples.
    i32 GetPoint(float x, VECTOR4& out, u8 byLength) const;
    i32 GetTangent(float x, VECTOR4& out) const;
    // 1; 0 k > n + 1; -1 no samples.
    i32 GetSampleTangent(u32 k, VECTOR4& out) const;
    // Segment k of the extended point sequence and the fraction inside it; NO_SEGMENT without
    // samples, NAN_SEGMENT when x is NaN.
    u32 FindSegment(float x, float& fraction, u8 byLength) const;
    void Clear();
    void FreeSamples();

    // Point k of the extended sequence: first control point, the samples, last control point;
    // the zero vector outside 0 ... n + 1.
    VECTOR4 GetExtendedPoint(u32 k) const;

    const ARRAY<VECTOR4>& GetControlPoints() const { return _points; }
    const BEZIER_SAMPLE* GetSamples() const { return _samples; }
    u32 GetSampleCount() const { return _sampleCount; }
    float GetTotalLength() const { return _totalLength; }
    bool HasScratch() const { return _scratch != nullptr; }

private:
    void FreeScratch();

    ARRAY<VECTOR4> _points;
    VECTOR4* _scratch = nullptr;
    BEZIER_SAMPLE* _samples = nullptr;
    u32 _sampleCount = 0;
    float _totalLength = 0.0f;
};
} // namespace KMT
