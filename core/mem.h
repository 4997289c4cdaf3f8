// MEM: the one memory manager of the program. Small blocks come from size-class pools through a
// per-thread cache of free slots, large ones from 1 GiB reserved regions (MEM_LARGE_HEAP); the
// global operator new goes here.
#pragma once

#include "core/types.h"

namespace KMT
{
class MEM_SMALL_POOL;
class MEM_LARGE_HEAP;
class THREAD_CACHE_TABLE;

// One allocation request as handed to the allocators.
struct MEM_REQUEST
{
    u32 _size = 0;
    u32 _alignment = 0; // 0 or 16: the default 16-byte alignment
    u64 _category = 0;  // carried for the caller, used by neither allocator
    u8 _smallPoolAllowed = 1;
    u8 _noGrow = 0; // the large heap answers null rather than commit new chunks
};

// Blocks answered by Allocate are 16-byte aligned. Results are null only when the request cannot
// be met at all (a block larger than one region, or the system refusing address space).
class MEM
{
public:
    // Creates and registers the manager on first use; later calls return the same object.
    static MEM* CreateInstance();
    static MEM* Get();

    static void* Allocate(u32 size, u64 category = 0);
    static void* AllocateFromRequest(const MEM_REQUEST& request);
    static void* AllocateAligned(u32 alignment, u32 size, u64 category = 0);
    static void* AllocateAlignedFromRequest(const MEM_REQUEST& request);
    static void Free(void* pointer);
    static void FreeAligned(void* pointer);
    // Usable size: the slot size of a small block, the body size of a large one; 0 when the
    // pools are off or the address is in no MEM region.
    static u32 GetBlockSize(const void* pointer);
    static void* Reallocate(void* pointer, u32 newSize);
    static void* ReallocateAligned(void* pointer, u32 alignment, u32 newSize);

    // The process-wide pools switch: 0 forwards every operation to the C runtime heap.
    static bool PoolsEnabled();
    // True when the address lies in one of MEM's regions (never reads outside them).
    static bool IsMemAddress(const void* pointer);

    MEM_SMALL_POOL* SmallPool() const { return _smallPool; }
    MEM_LARGE_HEAP* LargeHeap() const { return _largeHeap; }
    THREAD_CACHE_TABLE* ThreadCacheTable() const { return _threadCacheTable; }

private:
    void Init();

    i32* _poolsSwitch = nullptr;
    MEM_SMALL_POOL* _smallPool = nullptr;
    MEM_LARGE_HEAP* _largeHeap = nullptr;
    THREAD_CACHE_TABLE* _threadCacheTable = nullptr;
};
} // namespace KMT
