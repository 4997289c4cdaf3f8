// CURVE_SET: the owned, named curves of one authored item with its UUID, runtime id, name and
// overall time range; CURVE_REF names one of its curves and is resolved on first use.
#pragma once

#include "core/array.h"
#include "core/maths/curve.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class CHUNK_STREAM;
class STREAM;
class DATA_NODE;

struct CURVE_REF
{
    static constexpr i32 UNRESOLVED = -2;
    static constexpr i32 MISSING = -1;

    i32 _index = UNRESOLVED;
    const char* _name = nullptr;
};

class CURVE_SET
{
public:
    // Tool-data times count frames at 30 per second.
    static constexpr float TOOL_DATA_TIME_SCALE = 0.033333335f;

    CURVE_SET() = default;
    CURVE_SET(const CURVE_SET&) = delete;
    CURVE_SET& operator=(const CURVE_SET&) = delete;
    ~CURVE_SET();

    // Tool-data form (bodies in kernel/io/curve_persistence.cpp).
    void LoadToolData(const DATA_NODE* node);
    void LoadCurves(const DATA_NODE& node);

    void UpdateTimeRange();
    void CopyFrom(const CURVE_SET& other);
    void Crop(float from, float to);
    // True when the reference names a curve with at least one key.
    bool ResolveCurve(CURVE_REF& ref) const;

    // Binary stream form. Read answers false when the data is truncated or names more than it
    // holds; the set is then left as it was.
    bool Read(CHUNK_STREAM& stream);
    void Write(STREAM& stream) const;

    // The curve of exactly that name, or null.
    CURVE* FindCurve(const char* name) const;
    u32 GetCurveCount() const { return _curves.GetCount(); }
    CURVE* GetCurve(u32 index) const { return _curves[index]; }
    // Appends an owned curve.
    void AddCurve(CURVE* curve) { _curves.PushBack(curve); }
    void Clear();

    u64 _runtimeId = 0;
    STRING _uuid;
    STRING _name;
    ARRAY<CURVE*> _curves;
    float _startTime = 0.0f;
    float _endTime = 0.0f;
};
} // namespace KMT
