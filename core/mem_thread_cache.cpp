// The per-thread slot cache's slow paths: batches to and from the pool, and the flush when the
// owning thread ends.
#include "core/mem_thread_cache.h"

namespace KMT
{
thread_local constinit MEM_THREAD_CACHE t_memThreadCache;

namespace
{
// Constructed on the first use of a thread's cache: its destructor, run as the thread ends,
// gives the cached slots back so no other thread loses them.
struct MEM_THREAD_CACHE_END
{
    bool _armed = false;
    ~MEM_THREAD_CACHE_END() { t_memThreadCache.End(); }
};
thread_local MEM_THREAD_CACHE_END t_memThreadCacheEnd;
} // namespace

u32 MEM_THREAD_CACHE::LimitOf(u32 sizeClass)
{
    const u32 slots = MEM_CACHE_CLASS_BYTES / ((sizeClass + 1) * MEM_SMALL_GRANULARITY);
    return slots < MEM_CACHE_MIN_SLOTS   ? MEM_CACHE_MIN_SLOTS
           : slots > MEM_CACHE_MAX_SLOTS ? MEM_CACHE_MAX_SLOTS
                                         : slots;
}

void MEM_THREAD_CACHE::Activate(MEM_SMALL_POOL& pool)
{
    _pool = &pool;
    for (u32 c = 0; c < MEM_SMALL_CLASS_COUNT; ++c)
        _bins[c]._limit = LimitOf(c);
    _state = STATE_ACTIVE;
    if (this == &t_memThreadCache)
        t_memThreadCacheEnd._armed = true; // registers the destructor with the thread
}

void* MEM_THREAD_CACHE::Refill(MEM_SMALL_POOL& pool, u32 sizeClass)
{
    if (_state == STATE_ENDED)
    {
        void* slot = nullptr;
        return pool.AllocateBatch(sizeClass, 1, &slot) != 0 ? slot : nullptr;
    }
    if (_state == STATE_IDLE)
        Activate(pool);
    // Half a stack: the next frees and allocations both find room before the lock is needed.
    MEM_CACHE_BIN& bin = _bins[sizeClass];
    void* chain = nullptr;
    const u32 taken = pool.AllocateBatch(sizeClass, bin._limit / 2, &chain);
    if (taken == 0)
        return nullptr;
    bin._head = *static_cast<void**>(chain);
    bin._count = taken - 1;
    return chain;
}

void MEM_THREAD_CACHE::Overflow(MEM_SMALL_POOL& pool, u32 sizeClass)
{
    if (_state == STATE_IDLE)
    {
        Activate(pool);
        if (_bins[sizeClass]._count <= _bins[sizeClass]._limit)
            return;
    }
    MEM_CACHE_BIN& bin = _bins[sizeClass];
    if (_state == STATE_ENDED)
    {
        pool.FreeBatch(sizeClass, bin._head);
        bin._head = nullptr;
        bin._count = 0;
        return;
    }
    // Keep the most recently freed half (warm in this core's cache), give back the rest.
    const u32 keep = bin._limit / 2;
    void* last = bin._head;
    for (u32 i = 1; i < keep; ++i)
        last = *static_cast<void**>(last);
    void* rest = *static_cast<void**>(last);
    *static_cast<void**>(last) = nullptr;
    bin._count = keep;
    pool.FreeBatch(sizeClass, rest);
}

void MEM_THREAD_CACHE::Flush()
{
    if (_pool == nullptr)
        return; // never used: nothing cached
    for (u32 c = 0; c < MEM_SMALL_CLASS_COUNT; ++c)
    {
        MEM_CACHE_BIN& bin = _bins[c];
        if (bin._head == nullptr)
            continue;
        void* chain = bin._head;
        bin._head = nullptr;
        bin._count = 0;
        _pool->FreeBatch(c, chain);
    }
}

void MEM_THREAD_CACHE::End()
{
    _state = STATE_ENDED;
    for (MEM_CACHE_BIN& bin : _bins)
        bin._limit = 0;
    Flush();
}
} // namespace KMT
