// MEM_SMALL_POOL: 64 size classes of 16 to 1024 bytes, each a list of 128 KiB pages of
// equal slots, fullest pages first; wholly free pages go back to the large heap.
#pragma once

#include "core/mem.h"
#include "core/types.h"
#include "platform/sync/critical_section.h"

namespace KMT
{
class MEM_LARGE_HEAP;

constexpr u32 MEM_SMALL_CLASS_COUNT = 64;
constexpr u32 MEM_SMALL_GRANULARITY = 16;
constexpr u32 MEM_SMALL_MAX_SIZE = MEM_SMALL_CLASS_COUNT * MEM_SMALL_GRANULARITY;
constexpr u32 MEM_PAGE_SIZE = 131072;
constexpr u32 MEM_PAGE_HEADER_SIZE = 32;
constexpr u32 MEM_PAGE_SLOT_BYTES = MEM_PAGE_SIZE - MEM_PAGE_HEADER_SIZE;
constexpr u16 MEM_NO_FREE_SLOT = 0xFFFF;

// The first 32 bytes of a page; the slots follow.
struct MEM_SMALL_PAGE
{
    MEM_SMALL_PAGE* _next;
    MEM_SMALL_PAGE* _previous;
    u16 _firstFree; // 16-byte units from the end of the header
    u16 _freeCount;
    u16 _slotSize;
    u16 _unused[5];

    u8* GetSlots() { return reinterpret_cast<u8*>(this) + MEM_PAGE_HEADER_SIZE; }
    static MEM_SMALL_PAGE* FromSlot(const void* slot)
    {
        return reinterpret_cast<MEM_SMALL_PAGE*>(reinterpret_cast<u64>(slot) &
                                                 ~static_cast<u64>(MEM_PAGE_SIZE - 1));
    }
};
static_assert(sizeof(MEM_SMALL_PAGE) == MEM_PAGE_HEADER_SIZE);

// A class's section on a cache line of its own: classes never contend with one another.
struct alignas(64) MEM_CLASS_SECTION
{
    CRITICAL_SECTION _section;
};

class MEM_SMALL_POOL
{
public:
    constexpr MEM_SMALL_POOL() = default;

    // Takes the class tables from the large heap; false when it cannot.
    bool Init(MEM_LARGE_HEAP* largeHeap);

    // Null when the calling thread is already inside the pool or no page can be had.
    void* Allocate(const MEM_REQUEST& request) { return AllocateSize(request._size ? request._size : 1); }
    void* AllocateSize(u32 size);
    void Free(void* slot);
    // Up to count slots of the class under one lock, chained through their first 8 bytes (the
    // last holds null); answers how many, 0 where AllocateSize would answer null.
    u32 AllocateBatch(u32 sizeClass, u32 count, void** chain);
    // Gives back a null-ended chain of slots of one class under one lock.
    void FreeBatch(u32 sizeClass, void* chain);

    static void InitPage(MEM_SMALL_PAGE* page, u32 slotSize);
    MEM_SMALL_PAGE* NewPage();

    static u32 ClassOf(u32 size) { return (size - 1) / MEM_SMALL_GRANULARITY; }
    static u32 SlotsPerPage(u32 slotSize) { return MEM_PAGE_SLOT_BYTES / slotSize; }
    // For inspection: the head of a class's list (pages with free slots, fullest first).
    MEM_SMALL_PAGE* GetClassHead(u32 sizeClass) const { return _heads[sizeClass]; }
    static bool IsInsidePool();

private:
    void Unlink(MEM_SMALL_PAGE* page, u32 sizeClass);
    // Under the class lock: the class's head page, a new one when the list is empty.
    MEM_SMALL_PAGE* HeadPage(u32 sizeClass);
    // Under the class lock: puts one slot back; true when its page is now wholly free and out
    // of the list, to be released after the lock is left.
    bool PutBack(MEM_SMALL_PAGE* page, void* slot, u32 sizeClass);

    u32 _classCount = MEM_SMALL_CLASS_COUNT;
    u32 _granularity = MEM_SMALL_GRANULARITY;
    MEM_SMALL_PAGE** _heads = nullptr;
    MEM_CLASS_SECTION* _sections = nullptr;
    MEM_LARGE_HEAP* _largeHeap = nullptr;
};
} // namespace KMT
