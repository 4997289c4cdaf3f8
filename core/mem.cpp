// MEM: creation on first use, the pools switch, and the routing of every request to the small
// pool, the large heap or (pools off) the C runtime heap.
#include "core/mem.h"

#include "core/manager_registry.h"
#include "core/mem_large_heap.h"
#include "core/mem_small_pool.h"
#include "core/mem_thread_cache.h"
#include "core/thread_cache_table.h"
#include "platform/memory/system_heap.h"
#include "platform/threads/thread_id.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <new>

#ifndef KMT_MEM_POOLS_DEFAULT
#define KMT_MEM_POOLS_DEFAULT 1
#endif

namespace KMT
{
namespace
{
// All constant-initialised, so the first allocation of a static initialiser finds them ready.
constinit i32 s_poolsSwitch = KMT_MEM_POOLS_DEFAULT;
constinit MEM s_mem;
constinit MEM_LARGE_HEAP s_largeHeap;
constinit MEM_SMALL_POOL s_smallPool;
constinit MEM* s_memPointer = nullptr;
// 0 not created, 1 being initialised, 2 ready.
std::atomic<u32> s_memState{0};
thread_local constinit bool t_initialisingMem = false;

inline void EnsureCreated()
{
    if (s_memState.load(std::memory_order_acquire) != 2) [[unlikely]]
        MEM::CreateInstance();
}

inline u32 RoundUp16(u32 size)
{
    return (size + 15) & ~15u;
}

// Usable size of a pool block and whether it is a small-pool slot.
u32 PoolBlockSize(const void* pointer, bool* isSmall)
{
    const MEM_CHUNK_DESCRIPTOR* descriptor = MEM_LARGE_HEAP::DescriptorOf(pointer);
    if (descriptor->_kind == MEM_CHUNK_SMALL_PAGE)
    {
        *isSmall = true;
        return MEM_SMALL_PAGE::FromSlot(pointer)->_slotSize;
    }
    *isSmall = false;
    return MEM_BLOCK_HEADER::FromBody(pointer)->GetSize();
}
} // namespace

MEM* MEM::CreateInstance()
{
    u32 state = 0;
    if (s_memState.compare_exchange_strong(state, 1, std::memory_order_acq_rel))
    {
        // The pointer is set first so that allocations made while initialising find it.
        s_memPointer = &s_mem;
        t_initialisingMem = true;
        s_mem.Init();
        RegisterManager("MEM", &s_mem);
        t_initialisingMem = false;
        s_memState.store(2, std::memory_order_release);
    }
    else if (state == 1 && !t_initialisingMem)
    {
        // Another thread is creating it: wait until it is usable.
        while (s_memState.load(std::memory_order_acquire) != 2)
            YieldThread();
    }
    return s_memPointer;
}

MEM* MEM::Get()
{
    EnsureCreated();
    return s_memPointer;
}

void MEM::Init()
{
    _poolsSwitch = &s_poolsSwitch;
    if (*_poolsSwitch != 0)
    {
        _largeHeap = &s_largeHeap;
        _largeHeap->ReserveRegion();
        _smallPool = &s_smallPool;
        if (!_smallPool->Init(_largeHeap))
            _smallPool = nullptr; // every request then goes to the large heap
    }
    else
    {
        _largeHeap = nullptr;
        _smallPool = nullptr;
    }
    _threadCacheTable = new (std::nothrow) THREAD_CACHE_TABLE();
}

bool MEM::PoolsEnabled()
{
    return s_poolsSwitch != 0;
}

bool MEM::IsMemAddress(const void* pointer)
{
    // The region table is set only once a region's header carries the magic, so it alone
    // decides; the header line is not read on every free.
    return pointer != nullptr && MEM_LARGE_HEAP::IsInRegion(pointer);
}

void* MEM::AllocateFromRequest(const MEM_REQUEST& request)
{
    EnsureCreated();
    MEM_REQUEST r = request;
    if (r._size == 0)
        r._size = 1;
    if (s_poolsSwitch == 0)
        return SystemHeapAllocate(r._size);
    if (r._smallPoolAllowed != 0 && r._size <= MEM_SMALL_MAX_SIZE && s_mem._smallPool != nullptr)
    {
        if (void* slot = t_memThreadCache.Allocate(s_smallPool, r._size))
            return slot;
    }
    return s_largeHeap.Allocate(r);
}

void* MEM::Allocate(u32 size, u64 category)
{
    // The common case, without building a request: a small block with the pools on.
    if (size - 1 < MEM_SMALL_MAX_SIZE && s_memState.load(std::memory_order_acquire) == 2 &&
        s_poolsSwitch != 0 && s_mem._smallPool != nullptr)
    {
        if (void* slot = t_memThreadCache.Allocate(s_smallPool, size))
            return slot;
    }
    MEM_REQUEST request;
    request._size = size;
    request._category = category;
    return AllocateFromRequest(request);
}

void* MEM::AllocateAlignedFromRequest(const MEM_REQUEST& request)
{
    EnsureCreated();
    MEM_REQUEST r = request;
    if (r._size == 0)
        r._size = 1;
    if (r._alignment > 16 && !std::has_single_bit(r._alignment))
    {
        // Not a power of two: the next one serves every multiple the caller may rely on.
        if (r._alignment > 0x80000000u)
            return nullptr;
        r._alignment = std::bit_ceil(r._alignment);
    }
    if (s_poolsSwitch == 0)
        return SystemHeapAllocateAligned(r._alignment, r._size);
    if (r._alignment > 16)
        return s_largeHeap.AllocateAligned(r);
    return AllocateFromRequest(r);
}

void* MEM::AllocateAligned(u32 alignment, u32 size, u64 category)
{
    MEM_REQUEST request;
    request._size = size;
    request._alignment = alignment;
    request._category = category;
    return AllocateAlignedFromRequest(request);
}

void MEM::Free(void* pointer)
{
    if (pointer == nullptr)
        return;
    if (s_poolsSwitch == 0)
    {
        SystemHeapFree(pointer);
        return;
    }
    // An address in no region was not given out by MEM: it is left alone.
    if (!IsMemAddress(pointer))
        return;
    if (MEM_LARGE_HEAP::DescriptorOf(pointer)->_kind == MEM_CHUNK_SMALL_PAGE)
        t_memThreadCache.Free(s_smallPool, pointer);
    else
        s_largeHeap.Free(pointer);
}

void MEM::FreeAligned(void* pointer)
{
    if (pointer != nullptr && s_poolsSwitch == 0)
    {
        SystemHeapFreeAligned(pointer);
        return;
    }
    Free(pointer);
}

u32 MEM::GetBlockSize(const void* pointer)
{
    if (s_poolsSwitch == 0 || !IsMemAddress(pointer))
        return 0;
    bool isSmall = false;
    return PoolBlockSize(pointer, &isSmall);
}

namespace
{
// Same block when the rounded request equals the usable size, else move.
void* ReallocateInPools(void* pointer, u32 alignment, u32 newSize)
{
    u32 oldSize = 0;
    u32 compared = newSize;
    if (MEM::IsMemAddress(pointer))
    {
        bool isSmall = false;
        oldSize = PoolBlockSize(pointer, &isSmall);
        if (isSmall)
            compared = RoundUp16(newSize);
        const bool aligned = alignment <= 16 || (reinterpret_cast<u64>(pointer) & (alignment - 1)) == 0;
        if (compared == oldSize && aligned)
            return pointer;
    }
    void* moved = alignment > 16 ? MEM::AllocateAligned(alignment, newSize) : MEM::Allocate(newSize);
    if (moved == nullptr)
        return nullptr; // the old block stays valid
    std::memcpy(moved, pointer, newSize < oldSize ? newSize : oldSize);
    MEM::Free(pointer);
    return moved;
}
} // namespace

void* MEM::Reallocate(void* pointer, u32 newSize)
{
    EnsureCreated();
    if (newSize == 0)
        newSize = 1; // as Allocate: a zero size still answers a block
    if (pointer == nullptr)
        return Allocate(newSize);
    if (s_poolsSwitch == 0)
        return SystemHeapReallocate(pointer, newSize);
    return ReallocateInPools(pointer, 16, newSize);
}

void* MEM::ReallocateAligned(void* pointer, u32 alignment, u32 newSize)
{
    EnsureCreated();
    if (newSize == 0)
        newSize = 1;
    if (alignment > 16 && !std::has_single_bit(alignment))
    {
        if (alignment > 0x80000000u)
            return nullptr;
        alignment = std::bit_ceil(alignment);
    }
    if (pointer == nullptr)
        return AllocateAligned(alignment, newSize);
    if (s_poolsSwitch == 0)
        return SystemHeapReallocateAligned(pointer, alignment, newSize);
    return ReallocateInPools(pointer, alignment, newSize);
}
} // namespace KMT
