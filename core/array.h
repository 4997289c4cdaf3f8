// ARRAY: the engine's dynamic array (16-byte aligned MEM storage, stepped growth, count bit 0
// marking storage the array does not own) and FIXED_ARRAY, a buffer that never grows.
#pragma once

#include "core/mem.h"
#include "core/types.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace KMT
{
// Element equality used by the searches: bitwise for floats and for plain records without an
// operator==, the element's own operator== otherwise (strings compare length and bytes).
template <typename T> inline bool ArrayElementEquals(const T& a, const T& b)
{
    if constexpr (std::is_floating_point_v<T>)
        return std::memcmp(&a, &b, sizeof(T)) == 0;
    else if constexpr (requires { a == b; })
        return a == b;
    else
        return std::memcmp(static_cast<const void*>(&a), static_cast<const void*>(&b), sizeof(T)) == 0;
}

template <typename T> class ARRAY
{
public:
    // Position in an array: End is index = count, Last index = count - 1.
    struct ITERATOR
    {
        ARRAY* _array = nullptr;
        u32 _index = 0;

        T& operator*() const { return (*_array)[_index]; }
        T* operator->() const { return &(*_array)[_index]; }
        ITERATOR& operator++()
        {
            ++_index;
            return *this;
        }
        ITERATOR& operator--()
        {
            --_index;
            return *this;
        }
        bool operator==(const ITERATOR& other) const
        {
            return _array == other._array && _index == other._index;
        }
        bool IsEnd() const { return _index == _array->GetCount(); }
    };

    ARRAY() = default;
    // Wraps a block the array does not own (a static table, a stack buffer): never freed here.
    ARRAY(T* foreign, u32 count, u32 capacity)
        : _data(foreign), _count2((count << 1) | 1), _capacity(capacity)
    {
    }
    ARRAY(const ARRAY& other) { Append(other); }
    ARRAY(ARRAY&& other) noexcept : _data(other._data), _count2(other._count2), _capacity(other._capacity)
    {
        other._data = nullptr;
        other._count2 = 0;
        other._capacity = 0;
    }
    ~ARRAY() { Destroy(); }

    ARRAY& operator=(const ARRAY& other)
    {
        if (this != &other)
            Assign(other);
        return *this;
    }
    ARRAY& operator=(ARRAY&& other) noexcept
    {
        if (this != &other)
        {
            Destroy();
            _data = other._data;
            _count2 = other._count2;
            _capacity = other._capacity;
            other._data = nullptr;
            other._count2 = 0;
            other._capacity = 0;
        }
        return *this;
    }

    // The stepped growth rule: +8 below 8, +half up to 64, +three sixteenths above.
    static u32 NextCapacity(u32 capacity)
    {
        u64 step;
        if (capacity < 8)
            step = 8;
        else if (capacity <= 64)
            step = capacity / 2;
        else
            step = 3ull * capacity / 16;
        const u64 next = capacity + step;
        return next > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(next);
    }

    u32 GetCount() const { return _count2 >> 1; }
    u32 GetCapacity() const { return _capacity; }
    bool IsEmpty() const { return (_count2 >> 1) == 0; }
    bool OwnsStorage() const { return (_count2 & 1) == 0; }
    // The raw count word: count << 1 with the not-owned mark in bit 0.
    u32 GetCountWord() const { return _count2; }
    T* GetData() { return _data; }
    const T* GetData() const { return _data; }

    T& operator[](u32 index) { return _data[index]; }
    const T& operator[](u32 index) const { return _data[index]; }
    T& GetLastElement() { return _data[GetCount() - 1]; }

    // Range-for over the elements.
    T* begin() { return _data; }
    T* end() { return _data + GetCount(); }
    const T* begin() const { return _data; }
    const T* end() const { return _data + GetCount(); }

    ITERATOR Begin() { return ITERATOR{this, 0}; }
    ITERATOR End() { return ITERATOR{this, GetCount()}; }
    ITERATOR Last() { return ITERATOR{this, GetCount() - 1}; }
    void BeginCopy(ITERATOR& out) { out = Begin(); }

    // Wraps a foreign block after releasing whatever the array held.
    void AttachForeign(T* foreign, u32 count, u32 capacity)
    {
        Destroy();
        _data = foreign;
        _count2 = (count << 1) | 1;
        _capacity = capacity;
    }

    // Storage of exactly n elements; the caller never asks for fewer than the count.
    void Reallocate(u32 n)
    {
        const u64 bytes = static_cast<u64>(n) * sizeof(T);
        // A byte size that wraps would hand back a block smaller than the elements written to it.
        if (bytes > 0xFFFFFFFFull)
            std::abort();
        T* block = static_cast<T*>(MEM::AllocateAligned(16, bytes ? static_cast<u32>(bytes) : 1));
        const u32 count = GetCount();
        if (_data)
        {
            if constexpr (std::is_trivially_copyable_v<T>)
            {
                if (count)
                    std::memcpy(static_cast<void*>(block), static_cast<const void*>(_data),
                                count * sizeof(T));
            }
            else
            {
                // Elements may point into themselves (inline buffers): move one by one.
                for (u32 i = 0; i < count; ++i)
                {
                    new (block + i) T(std::move(_data[i]));
                    _data[i].~T();
                }
            }
            if (OwnsStorage())
                MEM::FreeAligned(_data);
        }
        _data = block;
        _count2 = count << 1;
        _capacity = n;
    }

    void Grow() { Reallocate(NextCapacity(_capacity)); }

    // Reallocates only when the capacity is smaller than n.
    void Reserve(u32 n)
    {
        if (n > _capacity)
            Reallocate(n);
    }

    T& PushBack(const T& value)
    {
        if (GetCount() == _capacity)
        {
            // The value may live in the block about to be replaced.
            T copy(value);
            Grow();
            return EmplaceLast(std::move(copy));
        }
        return EmplaceLast(value);
    }
    T& PushBack(T&& value)
    {
        if (GetCount() == _capacity)
        {
            T moved(std::move(value));
            Grow();
            return EmplaceLast(std::move(moved));
        }
        return EmplaceLast(std::move(value));
    }

    void PopBack()
    {
        _count2 -= 2;
        _data[GetCount()].~T();
    }

    // Appends copies of every element of another array; its not-owned mark is not copied.
    void Append(const ARRAY& other)
    {
        const u32 otherCount = other.GetCount();
        if (!otherCount)
            return;
        Reserve(GetCount() + otherCount);
        const T* source = other._data;
        for (u32 i = 0; i < otherCount; ++i)
            EmplaceLast(source[i]);
    }

    void Assign(const ARRAY& other)
    {
        Clear();
        Append(other);
    }

    // Destroys every element; the storage and the not-owned mark stay.
    void Clear()
    {
        const u32 count = GetCount();
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            for (u32 i = 0; i < count; ++i)
                _data[i].~T();
        }
        _count2 &= 1;
    }

    // Clear, then gives owned storage back to MEM; foreign storage is left alone.
    void Destroy()
    {
        Clear();
        if (_data && OwnsStorage())
            MEM::FreeAligned(_data);
        _data = nullptr;
        _capacity = 0;
    }

    // Destroys the elements past n, or reallocates to exactly n when short and default-constructs
    // the new elements (plain records stay uninitialised).
    void Resize(u32 n)
    {
        const u32 count = GetCount();
        if (n <= count)
        {
            ShrinkTo(n);
            return;
        }
        if (n > _capacity)
            Reallocate(n);
        for (u32 i = count; i < n; ++i)
            new (_data + i) T;
        _count2 = (n << 1) | (_count2 & 1);
    }

    void Resize(u32 n, const T& fill)
    {
        const u32 count = GetCount();
        if (n <= count)
        {
            ShrinkTo(n);
            return;
        }
        if (n > _capacity)
        {
            T copy(fill);
            Reallocate(n);
            for (u32 i = count; i < n; ++i)
                new (_data + i) T(copy);
        }
        else
        {
            for (u32 i = count; i < n; ++i)
                new (_data + i) T(fill);
        }
        _count2 = (n << 1) | (_count2 & 1);
    }

    // Index of the first element equal to value at or after start; the count when absent.
    u32 IndexOf(u32 start, const T& value) const
    {
        const u32 count = GetCount();
        for (u32 i = start; i < count; ++i)
        {
            if (ArrayElementEquals(_data[i], value))
                return i;
        }
        return count;
    }

    ITERATOR Find(const ITERATOR& from, const T& value)
    {
        return ITERATOR{this, IndexOf(from._index, value)};
    }
    ITERATOR Find(const T& value) { return ITERATOR{this, IndexOf(0, value)}; }
    bool Contains(const T& value) const { return IndexOf(0, value) != GetCount(); }

    ITERATOR AddUnique(const T& value)
    {
        const u32 index = IndexOf(0, value);
        if (index == GetCount())
            PushBack(value);
        return ITERATOR{this, index};
    }

    // Find; when absent, Insert before the given iterator.
    ITERATOR FindOrInsertAt(const T& value, const ITERATOR& where)
    {
        const u32 index = IndexOf(0, value);
        if (index != GetCount())
            return ITERATOR{this, index};
        return Insert(where, value);
    }

    // Inserts before the iterator's index, later elements moving up.
    ITERATOR Insert(const ITERATOR& where, const T& value)
    {
        const u32 index = where._index;
        const u32 count = GetCount();
        if (index >= count)
        {
            PushBack(value);
            return ITERATOR{this, count};
        }
        T copy(value);
        // Append a copy of the last element, then shift the range up by one.
        PushBack(_data[count - 1]);
        for (u32 i = count - 1; i > index; --i)
            _data[i] = std::move(_data[i - 1]);
        _data[index] = std::move(copy);
        return ITERATOR{this, index};
    }

    // Removes the element keeping the order; returns the iterator unchanged.
    ITERATOR Erase(const ITERATOR& where)
    {
        EraseAt(where._index);
        return where;
    }

    // Removes the element at index keeping the order; returns the new count.
    u32 EraseAt(u32 index)
    {
        const u32 count = GetCount();
        if (index >= count)
            return count;
        for (u32 i = index; i + 1 < count; ++i)
            _data[i] = std::move(_data[i + 1]);
        PopBack();
        return count - 1;
    }

    // The last element moves into the gap; returns the index.
    u32 EraseUnorderedAt(u32 index)
    {
        if (index >= GetCount())
            return GetCount();
        const u32 last = GetCount() - 1;
        if (index != last)
            _data[index] = std::move(_data[last]);
        PopBack();
        return index;
    }

    // Erases the first equal element keeping the order: 1 when found, else 0.
    u32 RemoveValue(const T& value)
    {
        const u32 index = IndexOf(0, value);
        if (index == GetCount())
            return 0;
        EraseAt(index);
        return 1;
    }

    u32 RemoveValueUnordered(const T& value)
    {
        const u32 index = IndexOf(0, value);
        if (index == GetCount())
            return 0;
        EraseUnorderedAt(index);
        return 1;
    }

    // Arrays of object pointers: deletes every non-null element, then clears; storage kept.
    void DeleteAll()
    {
        static_assert(std::is_pointer_v<T>, "DeleteAll holds object pointers");
        const u32 count = GetCount();
        for (u32 i = 0; i < count; ++i)
        {
            if (_data[i])
                delete _data[i];
        }
        _count2 &= 1;
    }

    // Exchanges contents; an array on foreign storage first moves to an owned block of capacity + 1,
    // so each side keeps its own mark.
    void Swap(ARRAY& other)
    {
        if (!OwnsStorage())
            Reallocate(_capacity + 1);
        if (!other.OwnsStorage())
            other.Reallocate(other._capacity + 1);
        std::swap(_data, other._data);
        std::swap(_count2, other._count2);
        std::swap(_capacity, other._capacity);
    }

    // Keeps records ordered by ascending _key: goes before the first element whose key is not less;
    // an equal key inserts nothing, sets exists and returns the existing element.
    ITERATOR InsertSortedByKey(const T& record, bool& exists)
    {
        const u32 count = GetCount();
        u32 index = 0;
        while (index < count && _data[index]._key < record._key)
            ++index;
        exists = index < count && _data[index]._key == record._key;
        if (exists)
            return ITERATOR{this, index};
        return Insert(ITERATOR{this, index}, record);
    }

    // Quicksort with a caller's "comes before" test: middle pivot moved to the end, one
    // partition pass. The larger side is sorted by the loop, so the depth stays logarithmic.
    template <typename LESS> void QuickSort(LESS comesBefore)
    {
        if (GetCount() > 1)
            QuickSortRange(0, static_cast<i32>(GetCount()) - 1, comesBefore);
    }

    template <typename LESS> void QuickSortRange(i32 low, i32 high, LESS comesBefore)
    {
        while (low < high)
        {
            const i32 pivot = Partition(low, high, comesBefore);
            if (pivot - low < high - pivot)
            {
                QuickSortRange(low, pivot - 1, comesBefore);
                low = pivot + 1;
            }
            else
            {
                QuickSortRange(pivot + 1, high, comesBefore);
                high = pivot - 1;
            }
        }
    }

private:
    template <typename U> T& EmplaceLast(U&& value)
    {
        T* slot = new (_data + GetCount()) T(std::forward<U>(value));
        _count2 += 2;
        return *slot;
    }

    void ShrinkTo(u32 n)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            const u32 count = GetCount();
            for (u32 i = n; i < count; ++i)
                _data[i].~T();
        }
        _count2 = (n << 1) | (_count2 & 1);
    }

    template <typename LESS> i32 Partition(i32 low, i32 high, LESS& comesBefore)
    {
        using std::swap;
        const i32 middle = low + (high - low) / 2;
        if (middle != high)
            swap(_data[middle], _data[high]);
        i32 store = low;
        for (i32 i = low; i < high; ++i)
        {
            if (comesBefore(_data[i], _data[high]))
            {
                if (i != store)
                    swap(_data[i], _data[store]);
                ++store;
            }
        }
        if (store != high)
            swap(_data[store], _data[high]);
        return store;
    }

    T* _data = nullptr;
    u32 _count2 = 0;
    u32 _capacity = 0;
};

// A buffer of fixed capacity from MEM::Allocate; it never grows and refuses elements past it.
template <typename T> class FIXED_ARRAY
{
public:
    explicit FIXED_ARRAY(u32 capacity)
        : _data(static_cast<T*>(MEM::Allocate(static_cast<u32>(capacity * sizeof(T))))), _capacity(capacity)
    {
    }
    FIXED_ARRAY(const FIXED_ARRAY&) = delete;
    FIXED_ARRAY& operator=(const FIXED_ARRAY&) = delete;
    ~FIXED_ARRAY()
    {
        Clear();
        MEM::Free(_data);
    }

    u32 GetCount() const { return _count; }
    u32 GetCapacity() const { return _capacity; }
    T& operator[](u32 index) { return _data[index]; }
    const T& operator[](u32 index) const { return _data[index]; }
    T* begin() { return _data; }
    T* end() { return _data + _count; }

    bool PushBack(const T& value)
    {
        if (_count >= _capacity)
            return false;
        new (_data + _count) T(value);
        ++_count;
        return true;
    }

    void Clear()
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            for (u32 i = 0; i < _count; ++i)
                _data[i].~T();
        }
        _count = 0;
    }

private:
    T* _data;
    u32 _capacity;
    u32 _count = 0;
};

static_assert(sizeof(ARRAY<void*>) == 16, "ARRAY is {data; count2; capacity}");
} // namespace KMT
