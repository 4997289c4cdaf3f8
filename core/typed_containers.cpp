// Element destructors and the keyed-array hash map of the typed container instances.
#include "core/typed_containers.h"

#include "core/hash.h"
#include "core/mem.h"

namespace KMT
{
void DestroyString(STRING& text)
{
    text.Release();
}

void ResetPointer(void** slot)
{
    *slot = nullptr;
}

void ClearPointedInt(void* object)
{
    i32* target = *static_cast<i32**>(object);
    *target = 0;
}

void FreeMemBlock(void* block)
{
    MEM::FreeAligned(block);
}

void FreeMemPointer(void** slot)
{
    MEM::Free(*slot);
    *slot = nullptr;
}

u32 KEYED_ARRAY_HASH_MAP::BucketOf(u32 key)
{
    return XxHash32(&key, sizeof(key)) & (BUCKET_COUNT - 1);
}

KEYED_ARRAY_HASH_MAP::ITERATOR KEYED_ARRAY_HASH_MAP::Insert(u32 key, const ARRAY<u64>& values)
{
    const u32 bucket = BucketOf(key);
    KEYED_ARRAY& entry = _buckets[bucket].PushBack(KEYED_ARRAY{});
    entry._key = key;
    entry._values.Append(values);
    ++_count;
    return ITERATOR{this, bucket, _buckets[bucket].GetCount() - 1};
}

KEYED_ARRAY_HASH_MAP::ITERATOR KEYED_ARRAY_HASH_MAP::Find(u32 key)
{
    const u32 bucket = BucketOf(key);
    const ARRAY<KEYED_ARRAY>& entries = _buckets[bucket];
    for (u32 i = 0; i < entries.GetCount(); ++i)
    {
        if (entries[i]._key == key)
            return ITERATOR{this, bucket, i};
    }
    return ITERATOR{this, BUCKET_COUNT, 0};
}

void KEYED_ARRAY_HASH_MAP::Clear()
{
    for (ARRAY<KEYED_ARRAY>& bucket : _buckets)
        bucket.Destroy();
    _count = 0;
}
} // namespace KMT
