// LARGE_LISTENER_LIST: bucketed membership and notification walks that survive listeners leaving.
#include "input/large_listener_list.h"

namespace KMT
{
template <typename VISIT> void LARGE_LISTENER_LIST::ForEachListener(VISIT visit)
{
    for (u32 bucket = BUCKET_COUNT; bucket > 0;)
    {
        --bucket;
        ARRAY<LISTENER*>& entries = _buckets[bucket];
        u32 index = entries.GetCount();
        while (index > 0)
        {
            --index;
            LISTENER* const visited = entries[index];
            visit(visited);
            // A listener that left (or made others leave) moves entries: clamp to what is left.
            if (index > entries.GetCount())
                index = entries.GetCount();
        }
    }
}

LARGE_LISTENER_LIST::~LARGE_LISTENER_LIST()
{
    LARGE_LISTENER_LIST::RemoveAllListeners();
    for (ARRAY<LISTENER*>& bucket : _buckets)
        bucket.Destroy();
}

bool LARGE_LISTENER_LIST::Contains(const LISTENER* listener) const
{
    return _buckets[BucketOf(listener)].Contains(const_cast<LISTENER*>(listener));
}

void LARGE_LISTENER_LIST::AddListener(LISTENER* listener)
{
    if (Contains(listener))
        return;
    LARGE_LISTENER_LIST::AppendListener(listener);
}

void LARGE_LISTENER_LIST::AppendListener(LISTENER* listener)
{
    listener->AddOwnerList(this);
    _buckets[BucketOf(listener)].PushBack(listener);
    ++_count;
}

void LARGE_LISTENER_LIST::RemoveListener(LISTENER* listener)
{
    ARRAY<LISTENER*>& bucket = _buckets[BucketOf(listener)];
    const u32 index = bucket.IndexOf(0, listener);
    if (index == bucket.GetCount())
        return;
    listener->RemoveOwnerList(this);
    bucket.EraseUnorderedAt(index);
    --_count;
}

void LARGE_LISTENER_LIST::RemoveAllListeners()
{
    for (ARRAY<LISTENER*>& bucket : _buckets)
    {
        for (LISTENER* listener : bucket)
            listener->RemoveOwnerList(this);
        bucket.Clear();
    }
    _count = 0;
}

void LARGE_LISTENER_LIST::NotifyEach1(LISTENER_ARG argument)
{
    ForEachListener([argument](LISTENER* listener) { listener->Notify4(argument, 0, 0); });
}

void LARGE_LISTENER_LIST::NotifyEach0()
{
    ForEachListener([](LISTENER* listener) { listener->Notify5(0, 0, 0); });
}

LOCKED_LARGE_LISTENER_LIST::~LOCKED_LARGE_LISTENER_LIST()
{
    SPIN_LOCK_SCOPE scope(_lock);
    LARGE_LISTENER_LIST::RemoveAllListeners();
}

void LOCKED_LARGE_LISTENER_LIST::AddListener(LISTENER* listener)
{
    SPIN_LOCK_SCOPE scope(_lock);
    LARGE_LISTENER_LIST::AddListener(listener);
}

void LOCKED_LARGE_LISTENER_LIST::AppendListener(LISTENER* listener)
{
    SPIN_LOCK_SCOPE scope(_lock);
    LARGE_LISTENER_LIST::AppendListener(listener);
}

void LOCKED_LARGE_LISTENER_LIST::RemoveListener(LISTENER* listener)
{
    SPIN_LOCK_SCOPE scope(_lock);
    LARGE_LISTENER_LIST::RemoveListener(listener);
}

void LOCKED_LARGE_LISTENER_LIST::RemoveAllListeners()
{
    SPIN_LOCK_SCOPE scope(_lock);
    LARGE_LISTENER_LIST::RemoveAllListeners();
}

void LOCKED_LARGE_LISTENER_LIST::NotifyEach1(LISTENER_ARG argument)
{
    SPIN_LOCK_SCOPE scope(_lock);
    LARGE_LISTENER_LIST::NotifyEach1(argument);
}

void LOCKED_LARGE_LISTENER_LIST::NotifyEach0()
{
    SPIN_LOCK_SCOPE scope(_lock);
    LARGE_LISTENER_LIST::NotifyEach0();
}
} // namespace KMT
