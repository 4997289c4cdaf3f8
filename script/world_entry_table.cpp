// WORLD_ENTRY_TABLE: one spin flag per bucket, one for the release list, one per entry for its
// event; counts change atomically.
#include "script/world_entry_table.h"

namespace KMT
{
void WORLD_ENTRY::WaitFinished()
{
    if (GetState() > 4)
        return;
    SpinAcquireFlag(_eventFlag);
    // The event wakes every waiter at once, so it stays signalled until the last one leaves.
    if (GetState() < STATE_FINISHED && _event == nullptr)
        _event = new EVENT(false);
    EVENT* event = _event;
    if (event != nullptr)
        ++_waiters;
    SpinReleaseFlag(_eventFlag);
    if (event == nullptr)
        return;
    event->Wait(0);
    SpinAcquireFlag(_eventFlag);
    if (--_waiters == 0)
    {
        delete _event;
        _event = nullptr;
    }
    SpinReleaseFlag(_eventFlag);
}

void WORLD_ENTRY::Finish()
{
    SpinAcquireFlag(_eventFlag);
    SetState(STATE_FINISHED);
    if (_event != nullptr)
        _event->Signal();
    SpinReleaseFlag(_eventFlag);
}

WORLD_ENTRY_TABLE::~WORLD_ENTRY_TABLE()
{
    for (BUCKET& bucket : _buckets)
        bucket._entries.Destroy();
    _released.Destroy();
}

WORLD_ENTRY* WORLD_ENTRY_TABLE::FindOrCreate(const WORLD_ENTRY_FACTORY& factory, const u64 key[2])
{
    BUCKET& bucket = _buckets[BucketOf(key[0])];
    SpinAcquireFlag(bucket._flag);
    WORLD_ENTRY* found = nullptr;
    for (WORLD_ENTRY* entry : bucket._entries)
    {
        if (entry->_key[0] == key[0] && entry->_key[1] == key[1] && entry->_kind == WORLD_ENTRY::KIND_OBJECT)
        {
            found = entry;
            break;
        }
    }
    if (found == nullptr && factory._create != nullptr)
    {
        found = factory._create(factory._context, key, WORLD_ENTRY::KIND_OBJECT);
        if (found != nullptr)
            bucket._entries.PushBack(found);
    }
    if (found != nullptr)
        found->AddReference();
    SpinReleaseFlag(bucket._flag);
    return found;
}

WORLD_ENTRY* WORLD_ENTRY_TABLE::Remove(WORLD_ENTRY* entry)
{
    BUCKET& bucket = _buckets[BucketOf(entry->_key[0])];
    SpinAcquireFlag(bucket._flag);
    for (u32 i = 0; i < bucket._entries.GetCount(); ++i)
    {
        if (bucket._entries[i] == entry)
        {
            bucket._entries.EraseUnorderedAt(i);
            break;
        }
    }
    SpinReleaseFlag(bucket._flag);
    if (entry->GetState() == WORLD_ENTRY::STATE_FINISHED)
    {
        SpinAcquireFlag(_releaseFlag);
        _released.PushBack(entry);
        SpinReleaseFlag(_releaseFlag);
        // Sequentially consistent with the worker's pair below: one of the two sees the other.
        _wakeRequested.store(true);
        if (_workerWaiting.load())
            _wake.Signal();
    }
    return entry;
}

void WORLD_ENTRY_TABLE::WaitForWork(u32 timeoutMicroseconds)
{
    _workerWaiting.store(true);
    // A wake requested before the worker said it waits is not lost: the flag is tested first.
    if (!_wakeRequested.exchange(false))
        _wake.Wait(timeoutMicroseconds);
    _workerWaiting.store(false, std::memory_order_release);
}

void WORLD_ENTRY_TABLE::TakeReleased(ARRAY<WORLD_ENTRY*>& out)
{
    SpinAcquireFlag(_releaseFlag);
    out.Append(_released);
    _released.Clear();
    SpinReleaseFlag(_releaseFlag);
}
} // namespace KMT
