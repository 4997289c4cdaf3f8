// TIMED_SAMPLE_HISTORY and its kin: a fixed ring of timed samples with a sliding time window and
// an age-weighted average. No allocation after creation, no lock.
#pragma once

#include "core/maths/vector.h"
#include "core/mem.h"
#include "core/types.h"

#include <new>

namespace KMT
{
// Weighted sums of each value type.
inline void AccumulateSample(float& sum, float value, float weight)
{
    sum += value * weight;
}
inline void AccumulateSample(VECTOR2& sum, const VECTOR2& value, float weight)
{
    sum.x += value.x * weight;
    sum.y += value.y * weight;
}
inline void AccumulateSample(VECTOR4& sum, const VECTOR4& value, float weight)
{
    sum = sum + value * weight;
}
inline void ScaleSample(float& value, float factor)
{
    value *= factor;
}
inline void ScaleSample(VECTOR2& value, float factor)
{
    value.x *= factor;
    value.y *= factor;
}
inline void ScaleSample(VECTOR4& value, float factor)
{
    value = value * factor;
}

// V: the value type; N: the ring's capacity; SETS_NEGATIVE_WINDOW: whether Init takes a negative
// window (otherwise the old window stays).
template <typename V, u32 N, bool SETS_NEGATIVE_WINDOW = true> class TIMED_SAMPLE_RING
{
public:
    static constexpr float PREFILL_STEP = 1.0f / 30.0f;
    static constexpr float MIN_DECAY = 1e-6f;
    static constexpr float MAX_DECAY = 0.999999f;

    struct SAMPLE
    {
        V _value;
        float _time;
    };

    // Made 16-byte aligned from MEM; Destroy frees it.
    static TIMED_SAMPLE_RING* Create()
    {
        void* block = MEM::AllocateAligned(16, sizeof(TIMED_SAMPLE_RING));
        return new (block) TIMED_SAMPLE_RING();
    }
    static void Destroy(TIMED_SAMPLE_RING* history)
    {
        if (history == nullptr)
            return;
        history->~TIMED_SAMPLE_RING();
        MEM::FreeAligned(history);
    }

    // Empties the ring, sets the window and the shaping, then pre-fills with v every 1/30 s until
    // the total passes the window. The pre-fill never prunes (the window start stays below the
    // second sample) and stops when a push no longer raises the single-precision total.
    void Init(const V& v, float window, float smoothing)
    {
        _head = 0;
        _count = 0;
        _total = 0.0f;
        if (SETS_NEGATIVE_WINDOW || window >= 0.0f)
            _window = window;
        float decay = 1.0f - smoothing;
        decay = decay < MIN_DECAY ? MIN_DECAY : (decay > MAX_DECAY ? MAX_DECAY : decay);
        // NaN smoothing: the middle of the range.
        _decay = decay == decay ? decay : 0.5f;
        while (_window >= _total)
        {
            const float next = _total + PREFILL_STEP;
            if (next == _total)
                break;
            _total = next;
            Store(v);
        }
    }

    // A step of 0 or less is ignored.
    void Push(const V& v, float dt)
    {
        if (!(dt > 0.0f))
            return;
        _total += dt;
        const float start = _total - _window;
        // One sample older than the window start stays: the one that spans the start.
        while (_count >= 2 && _samples[(_head + 1) % N]._time < start)
        {
            _head = (_head + 1) % N;
            --_count;
        }
        Store(v);
    }

    // The window-shaped weighted average; the newest value when the weights vanish; zero for an
    // empty history.
    V GetAverage() const
    {
        V sum{};
        if (_count == 0)
            return sum;
        const float start = _total - _window;
        float weightSum = 0.0f;
        float previousTime = start;
        float previousTent = 0.0f;
        for (u32 i = 0; i < _count; ++i)
        {
            const SAMPLE& sample = _samples[(_head + i) % N];
            float p = 1.0f;
            if (_window > 0.0f)
            {
                p = (sample._time - start) / _window;
                p = p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
            }
            const float tent = p < _decay ? p / _decay : (p - 1.0f) / (_decay - 1.0f);
            const float weight = i == 0 ? tent * (sample._time - start)
                                        : (tent + previousTent) * (sample._time - previousTime);
            AccumulateSample(sum, sample._value, weight);
            weightSum += weight;
            previousTime = sample._time;
            previousTent = tent;
        }
        if (weightSum < 1e-5f && weightSum > -1e-5f)
            return _samples[(_head + _count - 1) % N]._value;
        ScaleSample(sum, 1.0f / weightSum);
        return sum;
    }

    u32 GetCount() const { return _count; }
    float GetWindow() const { return _window; }
    float GetDecay() const { return _decay; }
    float GetTotalTime() const { return _total; }
    // The i-th sample from the oldest.
    const SAMPLE& GetSample(u32 i) const { return _samples[(_head + i) % N]; }

private:
    // At the next free place, or over the newest sample when the ring is full.
    void Store(const V& v)
    {
        if (_count == N)
        {
            _samples[(_head + N - 1) % N] = SAMPLE{v, _total};
            return;
        }
        _samples[(_head + _count) % N] = SAMPLE{v, _total};
        ++_count;
    }

    SAMPLE _samples[N] = {};
    u32 _head = 0;
    u32 _count = 0;
    float _window = 0.0f;
    float _decay = 0.5f;
    float _total = 0.0f;
};

using TIMED_SAMPLE_HISTORY = TIMED_SAMPLE_RING<float, 300>;
using TIMED_SAMPLE_HISTORY4 = TIMED_SAMPLE_RING<VECTOR4, 300>;
// The look control's two-vector history: a negative window leaves the old one.
using TIMED_SAMPLE_HISTORY2 = TIMED_SAMPLE_RING<VECTOR2, 60, false>;
using TIMED_SAMPLE_HISTORY100 = TIMED_SAMPLE_RING<float, 100>;
} // namespace KMT
