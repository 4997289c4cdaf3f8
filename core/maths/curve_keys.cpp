// Key sorting and the time-range list.
#include "core/maths/curve_keys.h"

#include "core/mem.h"

#include <cstring>

namespace KMT
{
void SortKeys(CURVE_KEY* keys, i32 lo, i32 hi)
{
    QuickSortByKey(keys, lo, hi, [](const CURVE_KEY& key) { return key._time; });
}

TIME_RANGE* TIME_RANGE_LIST::NewRange(const TIME_RANGE& range)
{
    TIME_RANGE* copy = static_cast<TIME_RANGE*>(MEM::Allocate(sizeof(TIME_RANGE)));
    std::memcpy(static_cast<void*>(copy), &range, sizeof(TIME_RANGE));
    return copy;
}

void TIME_RANGE_LIST::FreeAt(u32 index)
{
    MEM::Free(_ranges[index]);
    _ranges.EraseAt(index);
}

void TIME_RANGE_LIST::Add(const TIME_RANGE& range)
{
    _ranges.PushBack(NewRange(range));
}

void TIME_RANGE_LIST::Clear()
{
    for (TIME_RANGE* range : _ranges)
        MEM::Free(range);
    _ranges.Clear();
}

void TIME_RANGE_LIST::Sort(i32 lo, i32 hi)
{
    QuickSortByKey(_ranges.GetData(), lo, hi, [](const TIME_RANGE* range) { return range->_start; });
}

void TIME_RANGE_LIST::SortAll()
{
    const u32 count = _ranges.GetCount();
    if (count == 2)
    {
        if (_ranges[0]->_start > _ranges[1]->_start)
            std::swap(_ranges[0], _ranges[1]);
    }
    else if (count >= 3)
    {
        Sort(0, static_cast<i32>(count) - 1);
    }
}

void TIME_RANGE_LIST::CutOut(const TIME_RANGE& r)
{
    u32 i = 0;
    while (i < _ranges.GetCount())
    {
        TIME_RANGE* p = _ranges[i];
        if (!(r._end > p->_start && r._start < p->_end))
        {
            ++i;
            continue;
        }
        const bool endsInside = p->_start <= r._end && r._end <= p->_end;
        if (p->_start <= r._start)
        {
            const float oldEnd = p->_end;
            p->_end = r._start;
            if (endsInside)
            {
                TIME_RANGE tail = *p;
                tail._start = r._end;
                tail._end = oldEnd;
                _ranges.Insert(ARRAY<TIME_RANGE*>::ITERATOR{&_ranges, i + 1}, NewRange(tail));
                i += 2;
                continue;
            }
            ++i;
        }
        else if (endsInside)
        {
            p->_start = r._end;
            ++i;
        }
        else
        {
            FreeAt(i);
        }
    }
}

void TIME_RANGE_LIST::InsertRanges(const TIME_RANGE_LIST& source)
{
    // Cutting a list by its own ranges would free what is being read.
    if (&source == this)
        return;
    SortAll();
    for (const TIME_RANGE* range : source._ranges)
        CutOut(*range);
    for (const TIME_RANGE* range : source._ranges)
        Add(*range);
    u32 i = 0;
    while (i < _ranges.GetCount())
    {
        if (_ranges[i]->_end - _ranges[i]->_start == 0.0f)
            FreeAt(i);
        else
            ++i;
    }
    SortAll();
}
} // namespace KMT
