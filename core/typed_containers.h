// Typed instances of ARRAY and LIST for the engine's generic element kinds: strings, pairs, keyed
// and inner arrays, the keyed-array hash map, fixed sets of inner arrays, sorted and locked lists.
#pragma once

#include "core/array.h"
#include "core/list.h"
#include "core/linked_map.h"
#include "core/spin_lock.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
using STRING_ARRAY = ARRAY<STRING>;
using WSTRING_ARRAY = ARRAY<WSTRING>;

// Releases every string, clears the count keeping the mark, frees owned storage (data = null).
inline void DestroyStringArray(STRING_ARRAY& array)
{
    array.Destroy();
}

// Element destructors; none of them throws.
void DestroyString(STRING& text);
void ResetPointer(void** slot);
// Stores 0 into the int that the object's first member points to.
void ClearPointedInt(void* object);
void FreeMemBlock(void* block);
// MEM::Free of the pointer held in a slot, which is then cleared.
void FreeMemPointer(void** slot);

// A record of two 32-bit fields.
struct INT_PAIR
{
    i32 _first;
    i32 _second;
};

// {32-bit value; float key}: the records ARRAY::InsertSortedByKey keeps in ascending key order.
struct KEYED_VALUE
{
    u32 _value;
    float _key;
};

// Appends a record of two 32-bit fields.
inline void PushBack2x32(ARRAY<INT_PAIR>& array, i32 first, i32 second)
{
    array.PushBack(INT_PAIR{first, second});
}
inline ARRAY<INT_PAIR>::ITERATOR InsertPair(ARRAY<INT_PAIR>& array, const ARRAY<INT_PAIR>::ITERATOR& where,
                                            i32 first, i32 second)
{
    return array.Insert(where, INT_PAIR{first, second});
}

// {32-bit key; ARRAY of 8-byte values}: copies build the inner array empty and Append.
struct KEYED_ARRAY
{
    u32 _key = 0;
    ARRAY<u64> _values;
};

// Frees each inner array's owned storage (counts cleared), then the outer array's.
template <typename E> void DestroyOwnedBlockArray(ARRAY<ARRAY<E>>& array)
{
    array.Destroy();
}

// Keyed arrays in 16 buckets chosen by XxHash32 of the key's 4 bytes; the owner holds its spin
// flag around lookups and inserts.
class KEYED_ARRAY_HASH_MAP
{
public:
    static constexpr u32 BUCKET_COUNT = 16;

    // {map; bucket; index}.
    struct ITERATOR
    {
        KEYED_ARRAY_HASH_MAP* _map;
        u32 _bucket;
        u32 _index;

        KEYED_ARRAY& operator*() const { return _map->_buckets[_bucket][_index]; }
        KEYED_ARRAY* operator->() const { return &_map->_buckets[_bucket][_index]; }
        bool IsEnd() const { return _bucket >= BUCKET_COUNT; }
    };

    static u32 BucketOf(u32 key);

    // Appends {key, a copy of values} to the key's bucket.
    ITERATOR Insert(u32 key, const ARRAY<u64>& values);
    // The first entry with the key; an iterator with IsEnd() when absent.
    ITERATOR Find(u32 key);
    u32 GetCount() const { return _count; }
    const ARRAY<KEYED_ARRAY>& GetBucket(u32 bucket) const { return _buckets[bucket]; }
    void Clear();

private:
    ARRAY<KEYED_ARRAY> _buckets[BUCKET_COUNT];
    u32 _count = 0;
};

// N inline arrays followed by a count of those in use.
template <typename E, u32 N> class FIXED_ARRAY_SET
{
public:
    FIXED_ARRAY_SET() = default;
    FIXED_ARRAY_SET(const FIXED_ARRAY_SET&) = delete;
    FIXED_ARRAY_SET& operator=(const FIXED_ARRAY_SET&) = delete;
    ~FIXED_ARRAY_SET() { Clear(); }

    // Every one of the N arrays in use; those past the old count start empty.
    void Resize()
    {
        for (u32 i = _count; i < N; ++i)
            _arrays[i] = ARRAY<E>();
        _count = N;
    }

    // Frees the storage of every array in use (elements destroyed first); the count becomes 0.
    void Clear()
    {
        for (u32 i = 0; i < _count; ++i)
            _arrays[i].Destroy();
        _count = 0;
    }

    u32 GetCount() const { return _count; }
    ARRAY<E>& operator[](u32 index) { return _arrays[index]; }

private:
    ARRAY<E> _arrays[N];
    u32 _count = 0;
};

// A pointer array guarded by a 0/1 spin flag, appended to from several threads.
template <typename T> class LOCKED_POINTER_ARRAY
{
public:
    void PushBack(T* pointer)
    {
        SpinAcquireFlag(_flag);
        _pointers.PushBack(pointer);
        SpinReleaseFlag(_flag);
    }

    u32 GetCount()
    {
        SpinAcquireFlag(_flag);
        const u32 count = _pointers.GetCount();
        SpinReleaseFlag(_flag);
        return count;
    }

    // For the owner once no other thread appends.
    ARRAY<T*>& GetArray() { return _pointers; }
    SPIN_FLAG& GetFlag() { return _flag; }

private:
    SPIN_FLAG _flag;
    ARRAY<T*> _pointers;
};

// Records kept in ascending order of their 64-bit floating _key.
template <typename T> class SORTED_RECORD_LIST : public LIST<T>
{
public:
    using ITERATOR = typename LIST<T>::ITERATOR;

    // Before the first node whose key is not less than the record's, or at the end; equal
    // tells whether that node's key was equal.
    ITERATOR InsertSorted(const T& record, bool& equal)
    {
        typename LIST<T>::NODE* node = this->_first;
        while (node && node->_value._key < record._key)
            node = node->_next;
        equal = node && node->_value._key == record._key;
        return this->InsertAt(ITERATOR{node, this, this}, record);
    }

    // Merges a chain of records; true when any of them met a node with an equal key.
    bool Merge(const LIST<T>& chain)
    {
        bool anyEqual = false;
        for (const T& record : chain)
        {
            bool equal = false;
            InsertSorted(record, equal);
            anyEqual = anyEqual || equal;
        }
        return anyEqual;
    }
};

// {8-byte key; 8-byte value} nodes.
using KEY_VALUE_LIST = LINKED_MAP<u64, u64>;
} // namespace KMT
