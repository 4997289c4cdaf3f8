// CURVE: a named animation curve of keys with incoming and outgoing tangents, evaluated as a
// chain of cubic Bézier segments; CURVE_KEY is its 24-byte key with its stored forms.
#pragma once

#include "core/array.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class CHUNK_STREAM;
class STREAM;
// Kernel types of the tool-data and saved-state forms (bodies in kernel/io/curve_persistence.cpp).
class DATA_NODE;
class PROPERTY_NODE;

struct CURVE_KEY
{
    float _time;
    float _value;
    float _inTime;
    float _inValue;
    float _outTime;
    float _outValue;

    // Six floats in the stream's byte order; false (key unchanged) when they are not all there.
    static bool Read(CHUNK_STREAM& stream, CURVE_KEY& out);
    // The "Key" object of the saved-state form.
    static void SaveState(const CURVE_KEY& key, const PROPERTY_NODE& node);
    // True only when all six values were found; those found are stored either way.
    static bool LoadState(CURVE_KEY& out, const PROPERTY_NODE& element);
};
static_assert(sizeof(CURVE_KEY) == 24, "a curve key is six floats");

class CURVE
{
public:
    CURVE() = default;
    CURVE(const CURVE& other);
    CURVE& operator=(const CURVE& other);
    ~CURVE() = default;

    // First and last key's times; nothing without keys.
    void UpdateTimeRange();
    float Evaluate(float time, float defaultValue) const;
    // Keeps the keys bracketing [from, to] and moves them to start at 0.
    void Crop(float from, float to);

    // Stored key array: u32 count, then six floats per key.
    static void WriteKeys(STREAM& stream, const ARRAY<CURVE_KEY>& keys);
    // Appends the stored keys; false (keys unchanged) when the stream is truncated or the
    // count names more keys than it holds.
    static bool ReadKeys(CHUNK_STREAM& stream, ARRAY<CURVE_KEY>& keys);

    // Tool-data form: the node's "name" and its "PT" points; times scaled.
    void Load(const DATA_NODE& node, float scale);
    // One "PT" point from its "d" text; false (key unchanged) without six numbers.
    static bool ReadToolDataPoint(CURVE_KEY& out, const DATA_NODE& point, float scale);
    // Saved-state form: the "DiriviCurve" object.
    void SaveState(const PROPERTY_NODE& node) const;
    bool LoadState(const PROPERTY_NODE& node);

    // Sorts the keys by time as the loaders do (a swap for two, quicksort for more).
    void SortKeysByTime();

    STRING _name;
    float _startTime = 0.0f;
    float _endTime = 0.0f;
    ARRAY<CURVE_KEY> _keys;
};

// The time Bézier of one segment solved for its parameter: s in [0, 1], or -1.
float SolveCurveSegment(float p0, float p1, float p2, float p3, float time);
} // namespace KMT
