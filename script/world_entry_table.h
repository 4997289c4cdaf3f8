// WORLD_ENTRY_TABLE: the game-object world's reference-counted entries by 128-bit key, created on
// demand, finished by the world's worker and waited for by their users.
#pragma once

#include "core/array.h"
#include "core/spin_lock.h"
#include "core/types.h"
#include "core/wait_objects.h"

#include <atomic>

namespace KMT
{
struct WORLD_ENTRY
{
    static constexpr u8 KIND_OBJECT = 25;
    static constexpr i32 STATE_NEW = 0;
    static constexpr i32 STATE_QUEUED = 1;
    static constexpr i32 STATE_FINISHED = 5;

    WORLD_ENTRY(const u64 key[2], u8 kind) : _key{key[0], key[1]}, _kind(kind) {}
    virtual ~WORLD_ENTRY() { delete _event; }
    WORLD_ENTRY(const WORLD_ENTRY&) = delete;
    WORLD_ENTRY& operator=(const WORLD_ENTRY&) = delete;

    // Returns once the worker finished the entry; the event is made for the first waiter and
    // goes with the last.
    void WaitFinished();
    // The worker's last step: state 5, then every waiter woken.
    void Finish();
    i32 AddReference() { return _references.fetch_add(1, std::memory_order_acq_rel) + 1; }
    // The count left; at 0 the caller removes the entry from its table.
    i32 ReleaseReference() { return _references.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    i32 GetReferenceCount() const { return _references.load(std::memory_order_acquire); }
    i32 GetState() const { return _state.load(std::memory_order_acquire); }
    void SetState(i32 state) { _state.store(state, std::memory_order_release); }
    bool HasEvent() const { return _event != nullptr; }

    u64 _key[2];
    u8 _kind;

private:
    std::atomic<i32> _state{STATE_NEW};
    SPIN_FLAG _eventFlag;
    i32 _waiters = 0; // under _eventFlag
    EVENT* _event = nullptr;
    std::atomic<i32> _references{0};
};

// Makes the entry of a key the table has none of.
struct WORLD_ENTRY_FACTORY
{
    WORLD_ENTRY* (*_create)(void* context, const u64 key[2], u8 kind);
    void* _context;
};

class WORLD_ENTRY_TABLE
{
public:
    static constexpr u32 BUCKET_COUNT = 64;

    WORLD_ENTRY_TABLE() = default;
    ~WORLD_ENTRY_TABLE();
    WORLD_ENTRY_TABLE(const WORLD_ENTRY_TABLE&) = delete;
    WORLD_ENTRY_TABLE& operator=(const WORLD_ENTRY_TABLE&) = delete;

    // The key's entry of kind 25, made by the factory when there is none, with one more
    // reference taken before the bucket is let go; null when the factory makes none.
    WORLD_ENTRY* FindOrCreate(const WORLD_ENTRY_FACTORY& factory, const u64 key[2]);
    // Takes the entry out of its bucket; a finished entry goes to the release list and the worker
    // is woken. Called by whoever dropped the last reference.
    WORLD_ENTRY* Remove(WORLD_ENTRY* entry);

    // The worker's side: waits until woken (or the timeout in microseconds passes, 0 = none),
    // and takes the entries released so far.
    void WaitForWork(u32 timeoutMicroseconds);
    void TakeReleased(ARRAY<WORLD_ENTRY*>& out);
    u32 GetBucketSize(u32 bucket) const { return _buckets[bucket]._entries.GetCount(); }

private:
    struct BUCKET
    {
        SPIN_FLAG _flag;
        ARRAY<WORLD_ENTRY*> _entries;
    };
    static u32 BucketOf(u64 word0) { return static_cast<u32>(word0 & (BUCKET_COUNT - 1)); }

    BUCKET _buckets[BUCKET_COUNT];
    SPIN_FLAG _releaseFlag;
    ARRAY<WORLD_ENTRY*> _released;
    EVENT _wake{true};
    std::atomic<bool> _wakeRequested{false};
    std::atomic<bool> _workerWaiting{false};
};
} // namespace KMT
