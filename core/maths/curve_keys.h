// The array operations of curve keys (append, insert, bulk append, sort by time), the deletion
// of owned curve arrays, and TIME_RANGE_LIST: sorted owned ranges where inserted ones win.
#pragma once

#include "core/array.h"
#include "core/maths/curve.h"
#include "core/types.h"

#include <utility>

namespace KMT
{
// The quicksort of keys and of range pointers: middle pivot moved to the end, one partition
// pass keeping equal keys right of the pivot. The smaller side recurses and the larger one
// loops, so hostile data (all keys equal) cannot exhaust the stack; the order is unchanged.
template <typename T, typename KEY> void QuickSortByKey(T* data, i32 lo, i32 hi, KEY key)
{
    while (lo < hi)
    {
        const i32 middle = lo + (hi - lo) / 2;
        std::swap(data[middle], data[hi]);
        const auto pivot = key(data[hi]);
        i32 store = lo;
        for (i32 i = lo; i < hi; ++i)
        {
            if (pivot > key(data[i]))
            {
                if (i != store)
                    std::swap(data[i], data[store]);
                ++store;
            }
        }
        std::swap(data[hi], data[store]);
        if (store - lo < hi - store)
        {
            QuickSortByKey(data, lo, store - 1, key);
            lo = store + 1;
        }
        else
        {
            QuickSortByKey(data, store + 1, hi, key);
            hi = store - 1;
        }
    }
}

// Keys lo..hi (inclusive) by ascending time.
void SortKeys(CURVE_KEY* keys, i32 lo, i32 hi);

inline void Push24(ARRAY<CURVE_KEY>& keys, const CURVE_KEY& key)
{
    keys.PushBack(key);
}
// Inserts before the position and returns it; into an empty array it appends.
inline ARRAY<CURVE_KEY>::ITERATOR Insert24(ARRAY<CURVE_KEY>& keys, const ARRAY<CURVE_KEY>::ITERATOR& position,
                                           const CURVE_KEY& key)
{
    if (keys.IsEmpty())
    {
        keys.PushBack(key);
        return keys.Begin();
    }
    return keys.Insert(position, key);
}
// Appends every key of other, the capacity set to exactly the sum when short.
inline void Append24(ARRAY<CURVE_KEY>& keys, const ARRAY<CURVE_KEY>& other)
{
    keys.Append(other);
}
// Destroys every owned curve; count 0, storage kept.
inline void DeleteCurves(ARRAY<CURVE*>& curves)
{
    curves.DeleteAll();
}

// 24 bytes: a span and two payload words its owner gives meaning to.
struct TIME_RANGE
{
    float _start;
    float _end;
    u64 _payload[2];
};
static_assert(sizeof(TIME_RANGE) == 24, "a time range is 24 bytes");

class TIME_RANGE_LIST
{
public:
    TIME_RANGE_LIST() = default;
    TIME_RANGE_LIST(const TIME_RANGE_LIST&) = delete;
    TIME_RANGE_LIST& operator=(const TIME_RANGE_LIST&) = delete;
    ~TIME_RANGE_LIST() { Clear(); }

    // Appends a MEM copy of the range (no sorting).
    void Add(const TIME_RANGE& range);
    // Inserts copies of the source's ranges, cutting the ranges they overlap.
    void InsertRanges(const TIME_RANGE_LIST& source);
    // Removes the range's span from every range.
    void CutOut(const TIME_RANGE& range);
    // Quicksort of the pointers lo..hi by start.
    void Sort(i32 lo, i32 hi);
    void Clear();

    u32 GetCount() const { return _ranges.GetCount(); }
    const TIME_RANGE& operator[](u32 index) const { return *_ranges[index]; }

private:
    void SortAll();
    TIME_RANGE* NewRange(const TIME_RANGE& range);
    void FreeAt(u32 index);

    ARRAY<TIME_RANGE*> _ranges;
};
} // namespace KMT
