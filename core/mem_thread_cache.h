// MEM_THREAD_CACHE: a bounded stack of free small-pool slots per size class, owned by one thread,
// in front of the class locks. Blocks go back to the pool in batches, when a class's stack is
// full and when the thread ends.
#pragma once

#include "core/mem_small_pool.h"
#include "core/types.h"

namespace KMT
{
// Cached bytes a class may hold, and the bounds on its slot count.
constexpr u32 MEM_CACHE_CLASS_BYTES = 8192;
constexpr u32 MEM_CACHE_MIN_SLOTS = 8;
constexpr u32 MEM_CACHE_MAX_SLOTS = 64;

struct MEM_CACHE_BIN
{
    void* _head = nullptr; // slots chained through their first 8 bytes
    u32 _count = 0;
    u32 _limit = 0; // 0 until the cache is in use, and again once it has ended
};

class MEM_THREAD_CACHE
{
public:
    constexpr MEM_THREAD_CACHE() = default;
    MEM_THREAD_CACHE(const MEM_THREAD_CACHE&) = delete;
    MEM_THREAD_CACHE& operator=(const MEM_THREAD_CACHE&) = delete;

    // A cached slot of the size's class, else one of a batch taken from the pool; null where the
    // pool answers null (the caller then uses the large heap). Size 1 to 1024.
    void* Allocate(MEM_SMALL_POOL& pool, u32 size)
    {
        const u32 sizeClass = MEM_SMALL_POOL::ClassOf(size);
        MEM_CACHE_BIN& bin = _bins[sizeClass];
        if (void* slot = bin._head) [[likely]]
        {
            bin._head = *static_cast<void**>(slot);
            --bin._count;
            return slot;
        }
        return Refill(pool, sizeClass);
    }

    // Any thread's slot of the pool; it is reused by this thread or given back in a batch.
    void Free(MEM_SMALL_POOL& pool, void* slot)
    {
        // The slot size never changes while the page holds a live slot: safe to read unlocked.
        const u32 sizeClass = MEM_SMALL_POOL::ClassOf(MEM_SMALL_PAGE::FromSlot(slot)->_slotSize);
        MEM_CACHE_BIN& bin = _bins[sizeClass];
        *static_cast<void**>(slot) = bin._head;
        bin._head = slot;
        if (++bin._count > bin._limit) [[unlikely]]
            Overflow(pool, sizeClass);
    }

    // Gives every cached slot back to the pool the cache first served; the cache stays usable.
    void Flush();
    // Flushes, and from then on passes every request straight to the pool (a thread's last
    // destructors may still allocate and free). MEM's cache of a thread does this as it ends.
    void End();

    u32 GetCount(u32 sizeClass) const { return _bins[sizeClass]._count; }
    static u32 LimitOf(u32 sizeClass);

private:
    enum STATE : u8
    {
        STATE_IDLE,
        STATE_ACTIVE,
        STATE_ENDED,
    };

    void* Refill(MEM_SMALL_POOL& pool, u32 sizeClass);
    void Overflow(MEM_SMALL_POOL& pool, u32 sizeClass);
    void Activate(MEM_SMALL_POOL& pool);

    MEM_CACHE_BIN _bins[MEM_SMALL_CLASS_COUNT] = {};
    MEM_SMALL_POOL* _pool = nullptr; // one cache serves one pool
    STATE _state = STATE_IDLE;
};

// MEM's cache of the calling thread; it ends itself (giving its slots back) when the thread ends.
extern thread_local constinit MEM_THREAD_CACHE t_memThreadCache;
} // namespace KMT
