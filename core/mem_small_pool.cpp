// The small-block pool: per-class page lists, each class under its own critical section.
#include "core/mem_small_pool.h"

#include "core/mem_large_heap.h"

#include <new>

namespace KMT
{
namespace
{
// Set while this thread is inside Allocate or Free: a nested request goes to the large heap.
thread_local constinit u8 t_insideSmallPool = 0;

u8* SlotAddress(MEM_SMALL_PAGE* page, u16 index)
{
    return page->GetSlots() + static_cast<u32>(index) * MEM_SMALL_GRANULARITY;
}

u16 SlotIndex(MEM_SMALL_PAGE* page, const void* slot)
{
    return static_cast<u16>((static_cast<const u8*>(slot) - page->GetSlots()) / MEM_SMALL_GRANULARITY);
}
} // namespace

bool MEM_SMALL_POOL::IsInsidePool()
{
    return t_insideSmallPool != 0;
}

bool MEM_SMALL_POOL::Init(MEM_LARGE_HEAP* largeHeap)
{
    _largeHeap = largeHeap;
    MEM_REQUEST request;
    request._smallPoolAllowed = 0;
    request._size = MEM_SMALL_CLASS_COUNT * sizeof(MEM_SMALL_PAGE*);
    void* heads = largeHeap->Allocate(request);
    request._size = MEM_SMALL_CLASS_COUNT * sizeof(MEM_CLASS_SECTION);
    request._alignment = alignof(MEM_CLASS_SECTION);
    void* sections = largeHeap->AllocateAligned(request);
    if (heads == nullptr || sections == nullptr)
        return false;
    _heads = static_cast<MEM_SMALL_PAGE**>(heads);
    _sections = static_cast<MEM_CLASS_SECTION*>(sections);
    for (u32 i = 0; i < MEM_SMALL_CLASS_COUNT; ++i)
    {
        _heads[i] = nullptr;
        new (&_sections[i]) MEM_CLASS_SECTION();
    }
    return true;
}

void MEM_SMALL_POOL::InitPage(MEM_SMALL_PAGE* page, u32 slotSize)
{
    const u32 count = SlotsPerPage(slotSize);
    page->_next = nullptr;
    page->_previous = nullptr;
    page->_slotSize = static_cast<u16>(slotSize);
    page->_freeCount = static_cast<u16>(count);
    page->_firstFree = 0;
    u8* slot = page->GetSlots();
    for (u32 i = 0; i + 1 < count; ++i, slot += slotSize)
        *reinterpret_cast<u8**>(slot) = slot + slotSize;
    *reinterpret_cast<u8**>(slot) = nullptr;
}

MEM_SMALL_PAGE* MEM_SMALL_POOL::NewPage()
{
    return static_cast<MEM_SMALL_PAGE*>(_largeHeap->CommitChunks(1, MEM_CHUNK_SMALL_PAGE, nullptr));
}

void MEM_SMALL_POOL::Unlink(MEM_SMALL_PAGE* page, u32 sizeClass)
{
    if (page->_previous != nullptr)
        page->_previous->_next = page->_next;
    else
        _heads[sizeClass] = page->_next;
    if (page->_next != nullptr)
        page->_next->_previous = page->_previous;
    page->_next = page->_previous = nullptr;
}

MEM_SMALL_PAGE* MEM_SMALL_POOL::HeadPage(u32 sizeClass)
{
    MEM_SMALL_PAGE* page = _heads[sizeClass];
    if (page == nullptr)
    {
        page = NewPage();
        if (page == nullptr)
            return nullptr;
        InitPage(page, (sizeClass + 1) * MEM_SMALL_GRANULARITY);
        _heads[sizeClass] = page;
    }
    return page;
}

void* MEM_SMALL_POOL::AllocateSize(u32 size)
{
    void* slot = nullptr;
    return AllocateBatch(ClassOf(size), 1, &slot) != 0 ? slot : nullptr;
}

u32 MEM_SMALL_POOL::AllocateBatch(u32 sizeClass, u32 count, void** chain)
{
    *chain = nullptr;
    if (t_insideSmallPool != 0 || _heads == nullptr || count == 0)
        return 0;
    CRITICAL_SECTION& section = _sections[sizeClass]._section;
    section.Enter();
    t_insideSmallPool = 1;

    // A page's free chain is already linked as the caller wants it: each page gives a prefix.
    u32 taken = 0;
    void** link = chain;
    while (taken < count)
    {
        // A new page only when nothing was taken yet: a batch never formats a page for a tail.
        MEM_SMALL_PAGE* page = taken == 0 ? HeadPage(sizeClass) : _heads[sizeClass];
        if (page == nullptr)
            break;
        const u32 wanted = count - taken;
        const u32 fromPage = wanted < page->_freeCount ? wanted : page->_freeCount;
        u8* first = SlotAddress(page, page->_firstFree);
        u8* last = first;
        for (u32 i = 1; i < fromPage; ++i)
            last = *reinterpret_cast<u8**>(last);
        u8* next = *reinterpret_cast<u8**>(last);
        *reinterpret_cast<u8**>(last) = nullptr;
        *link = first;
        link = reinterpret_cast<void**>(last);
        taken += fromPage;
        page->_firstFree = next != nullptr ? SlotIndex(page, next) : MEM_NO_FREE_SLOT;
        if (next != nullptr)
            __builtin_prefetch(next, 1); // the class's next request reads it
        page->_freeCount = static_cast<u16>(page->_freeCount - fromPage);
        if (page->_freeCount == 0)
            Unlink(page, sizeClass); // full pages are in no list
    }

    t_insideSmallPool = 0;
    section.Leave();
    return taken;
}

bool MEM_SMALL_POOL::PutBack(MEM_SMALL_PAGE* page, void* slot, u32 sizeClass)
{
    const u32 slotSize = page->_slotSize;
    const bool wasFull = page->_freeCount == 0;
    *static_cast<u8**>(slot) =
        page->_firstFree != MEM_NO_FREE_SLOT ? SlotAddress(page, page->_firstFree) : nullptr;
    page->_firstFree = SlotIndex(page, slot);
    ++page->_freeCount;

    if (page->_freeCount == SlotsPerPage(slotSize))
    {
        Unlink(page, sizeClass);
        return true;
    }
    if (wasFull)
    {
        page->_previous = nullptr;
        page->_next = _heads[sizeClass];
        if (page->_next != nullptr)
            page->_next->_previous = page;
        _heads[sizeClass] = page;
    }
    else if (page->_next != nullptr && page->_next->_freeCount < page->_freeCount)
    {
        // One exchange per free keeps pages with fewer free slots nearer the head.
        MEM_SMALL_PAGE* successor = page->_next;
        MEM_SMALL_PAGE* before = page->_previous;
        MEM_SMALL_PAGE* after = successor->_next;
        if (before != nullptr)
            before->_next = successor;
        else
            _heads[sizeClass] = successor;
        successor->_previous = before;
        successor->_next = page;
        page->_previous = successor;
        page->_next = after;
        if (after != nullptr)
            after->_previous = page;
    }
    return false;
}

void MEM_SMALL_POOL::Free(void* slot)
{
    // The slot size never changes while the page holds a live slot: safe to read unlocked.
    *static_cast<void**>(slot) = nullptr;
    FreeBatch(ClassOf(MEM_SMALL_PAGE::FromSlot(slot)->_slotSize), slot);
}

void MEM_SMALL_POOL::FreeBatch(u32 sizeClass, void* chain)
{
    CRITICAL_SECTION& section = _sections[sizeClass]._section;
    section.Enter();
    t_insideSmallPool = 1;
    // Wholly free pages are out of every list: their own link chains them until released.
    MEM_SMALL_PAGE* released = nullptr;
    while (chain != nullptr)
    {
        void* slot = chain;
        chain = *static_cast<void**>(slot);
        MEM_SMALL_PAGE* page = MEM_SMALL_PAGE::FromSlot(slot);
        if (PutBack(page, slot, sizeClass))
        {
            page->_next = released;
            released = page;
        }
    }
    t_insideSmallPool = 0;
    section.Leave();
    while (released != nullptr)
    {
        MEM_SMALL_PAGE* page = released;
        released = page->_next;
        _largeHeap->ReleaseChunks(page, 1);
    }
}
} // namespace KMT
