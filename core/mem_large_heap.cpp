// The large-block heap: region reservation, chunk runs and their free lists, and the block heap
// that cuts runs into blocks and gives whole chunks back as blocks are freed.
#include "core/mem_large_heap.h"

#include "platform/memory/address_space.h"

#include <bit>
#include <cstring>

namespace KMT
{
namespace
{
// Regions are reserved from 1 GiB upwards; every attempt moves on by 1 GiB.
std::atomic<u64> s_reservationCursor{MEM_REGION_SIZE};
constexpr u32 RESERVATION_ATTEMPTS = 8;

// One bit per possible region number below 2^47, set once a region is formatted.
constexpr u64 REGION_NUMBER_LIMIT = 1ull << 17;
std::atomic<u64> s_regionBits[REGION_NUMBER_LIMIT / 64];

u64 DecodeLink(const u8* bytes)
{
    u64 value = 0;
    std::memcpy(&value, bytes, 6);
    return value;
}

void EncodeLink(u8* bytes, const MEM_CHUNK_DESCRIPTOR* descriptor)
{
    u64 value = 0;
    if (descriptor != nullptr)
        value = ((reinterpret_cast<u64>(descriptor) >> 30) << 13) | descriptor->GetIndex();
    std::memcpy(bytes, &value, 6);
}

MEM_CHUNK_DESCRIPTOR* LinkToDescriptor(u64 link)
{
    if (link == 0)
        return nullptr;
    return reinterpret_cast<MEM_CHUNK_DESCRIPTOR*>(((link >> 13) << 30) + (link & 0x1FFF) * 16);
}

u8* RoundUp(u8* address, u64 alignment)
{
    return reinterpret_cast<u8*>((reinterpret_cast<u64>(address) + alignment - 1) & ~(alignment - 1));
}

u8* RoundDown(u8* address, u64 alignment)
{
    return reinterpret_cast<u8*>(reinterpret_cast<u64>(address) & ~(alignment - 1));
}

u32 BinOf(u64 size)
{
    const u32 bin = 63 - static_cast<u32>(std::countl_zero(size));
    return bin < MEM_BIN_COUNT - 1 ? bin : MEM_BIN_COUNT - 1;
}
} // namespace

MEM_CHUNK_DESCRIPTOR* MEM_CHUNK_DESCRIPTOR::GetNextLink() const
{
    return LinkToDescriptor(DecodeLink(_next));
}

MEM_CHUNK_DESCRIPTOR* MEM_CHUNK_DESCRIPTOR::GetPreviousLink() const
{
    return LinkToDescriptor(DecodeLink(_previous));
}

void MEM_CHUNK_DESCRIPTOR::SetNextLink(const MEM_CHUNK_DESCRIPTOR* descriptor)
{
    EncodeLink(_next, descriptor);
}

void MEM_CHUNK_DESCRIPTOR::SetPreviousLink(const MEM_CHUNK_DESCRIPTOR* descriptor)
{
    EncodeLink(_previous, descriptor);
}

u32 MEM_CHUNK_DESCRIPTOR::GetHeapIndex() const
{
    u32 index;
    std::memcpy(&index, _previous + 2, 4);
    return index;
}

void MEM_CHUNK_DESCRIPTOR::SetHeapIndex(u32 index)
{
    std::memcpy(_previous + 2, &index, 4);
}

// ---- block heap ----

u32 MEM_BLOCK_HEAP::ListIndex(const MEM_BLOCK_HEADER* header, u32 size)
{
    const u32 group = static_cast<u32>(reinterpret_cast<u64>(header) >> 20) & (MEM_GROUP_COUNT - 1);
    return group * MEM_BIN_COUNT + BinOf(size);
}

void MEM_BLOCK_HEAP::Insert(MEM_BLOCK_HEADER* header)
{
    const u32 size = header->GetSize();
    if (size == 0)
        return; // a size field below 4 is never listed
    const u32 index = ListIndex(header, size);
    MEM_BLOCK_LIST& list = _lists[index];
    header->_freeNext = nullptr;
    header->_freePrevious = list._tail;
    if (list._tail != nullptr)
        list._tail->_freeNext = header;
    else
        list._head = header;
    list._tail = header;
    if (++list._count > list._highestCount)
        list._highestCount = list._count;
    _nonEmpty[index >> 6] |= 1ull << (index & 63);
}

void MEM_BLOCK_HEAP::Unlink(MEM_BLOCK_HEADER* header)
{
    const u32 size = header->GetSize();
    if (size == 0)
        return;
    const u32 index = ListIndex(header, size);
    MEM_BLOCK_LIST& list = _lists[index];
    if (header->_freePrevious != nullptr)
        header->_freePrevious->_freeNext = header->_freeNext;
    else
        list._head = header->_freeNext;
    if (header->_freeNext != nullptr)
        header->_freeNext->_freePrevious = header->_freePrevious;
    else
        list._tail = header->_freePrevious;
    header->_freeNext = header->_freePrevious = nullptr;
    if (--list._count == 0)
        _nonEmpty[index >> 6] &= ~(1ull << (index & 63));
}

void MEM_BLOCK_HEAP::AddRun(void* address, u32 bytes)
{
    MEM_BLOCK_HEADER* header = static_cast<MEM_BLOCK_HEADER*>(address);
    header->_sizeField =
        ((bytes - MEM_BLOCK_HEADER_SIZE) << 2) | MEM_BLOCK_HEADER::LAST_BIT | MEM_BLOCK_HEADER::FREE_BIT;
    header->_unused = 0;
    header->_previous = nullptr;
    Insert(header);
}

MEM_BLOCK_HEADER* MEM_BLOCK_HEAP::FindFree(u32 size, u32 startBin, u32 alignment, u8** alignedBody)
{
    // Lists in index order are group by group, bins upwards within a group.
    for (u32 word = 0; word < sizeof(_nonEmpty) / sizeof(_nonEmpty[0]); ++word)
    {
        u64 bits = _nonEmpty[word];
        while (bits != 0)
        {
            const u32 index = word * 64 + static_cast<u32>(std::countr_zero(bits));
            bits &= bits - 1;
            if (index % MEM_BIN_COUNT < startBin)
                continue;
            for (MEM_BLOCK_HEADER* h = _lists[index]._head; h != nullptr; h = h->_freeNext)
            {
                const u32 blockSize = h->GetSize();
                if (blockSize < size)
                    continue;
                u8* body = h->GetBody();
                if (alignment <= 16 || (reinterpret_cast<u64>(body) & (alignment - 1)) == 0)
                {
                    *alignedBody = body;
                    return h;
                }
                u8* tail = RoundDown(body + blockSize - size, alignment);
                if (tail >= body + MEM_BLOCK_HEADER_SIZE)
                {
                    *alignedBody = tail;
                    return h;
                }
            }
        }
    }
    return nullptr;
}

void* MEM_BLOCK_HEAP::Take(MEM_BLOCK_HEADER* header, u32 size)
{
    Unlink(header);
    const u32 blockSize = header->GetSize();
    if (blockSize < size + MEM_BLOCK_HEADER_SIZE)
    {
        header->_sizeField &= ~MEM_BLOCK_HEADER::FREE_BIT;
        return header->GetBody();
    }
    const bool wasLast = header->IsLast();
    MEM_BLOCK_HEADER* rest = reinterpret_cast<MEM_BLOCK_HEADER*>(header->GetBody() + size);
    if (!wasLast)
        header->GetNext()->_previous = rest;
    rest->Set(blockSize - size - MEM_BLOCK_HEADER_SIZE, true, wasLast);
    rest->_unused = 0;
    rest->_previous = header;
    header->Set(size, false, false);
    Insert(rest);
    return header->GetBody();
}

void* MEM_BLOCK_HEAP::TakeAlignedTail(MEM_BLOCK_HEADER* header, u8* body)
{
    Unlink(header);
    u8* end = header->GetBody() + header->GetSize();
    const bool wasLast = header->IsLast();
    MEM_BLOCK_HEADER* tail = MEM_BLOCK_HEADER::FromBody(body);
    if (!wasLast)
        header->GetNext()->_previous = tail;
    tail->Set(static_cast<u32>(end - body), false, wasLast);
    tail->_unused = 0;
    tail->_previous = header;
    header->Set(static_cast<u32>(reinterpret_cast<u8*>(tail) - header->GetBody()), true, false);
    Insert(header);
    return body;
}

void* MEM_BLOCK_HEAP::Allocate(const MEM_REQUEST& request)
{
    const u64 size = (static_cast<u64>(request._size ? request._size : 1) + 15) & ~15ull;
    if (size > MEM_LARGE_HEAP::MAX_BLOCK_SIZE)
        return nullptr;
    CRITICAL_SECTION_SCOPE scope(_lock);
    u8* body = nullptr;
    MEM_BLOCK_HEADER* header = FindFree(static_cast<u32>(size), BinOf(size), 16, &body);
    return header != nullptr ? Take(header, static_cast<u32>(size)) : nullptr;
}

void* MEM_BLOCK_HEAP::AllocateAligned(const MEM_REQUEST& request)
{
    const u64 alignment = request._alignment;
    if (alignment <= 16)
        return Allocate(request);
    const u64 size = (static_cast<u64>(request._size ? request._size : 1) + 15) & ~15ull;
    const u64 rounded = (size + alignment - 1) & ~(alignment - 1);
    if (rounded > MEM_LARGE_HEAP::MAX_BLOCK_SIZE)
        return nullptr;
    CRITICAL_SECTION_SCOPE scope(_lock);
    u8* body = nullptr;
    MEM_BLOCK_HEADER* header =
        FindFree(static_cast<u32>(size), BinOf(rounded), static_cast<u32>(alignment), &body);
    if (header == nullptr)
        return nullptr;
    if (body == header->GetBody())
        return Take(header, static_cast<u32>(size));
    return TakeAlignedTail(header, body);
}

MEM_BLOCK_HEADER* MEM_BLOCK_HEAP::Free(void* body)
{
    CRITICAL_SECTION_SCOPE scope(_lock);
    MEM_BLOCK_HEADER* header = MEM_BLOCK_HEADER::FromBody(body);
    const u32 size = header->GetSize();
    MEM_BLOCK_HEADER* next = header->IsLast() ? nullptr : header->GetNext();
    MEM_BLOCK_HEADER* previous = header->_previous;
    const bool previousFree = previous != nullptr && previous->IsFree();
    const bool nextFree = next != nullptr && next->IsFree();

    if (previousFree && nextFree)
    {
        Unlink(previous);
        Unlink(next);
        const bool nextLast = next->IsLast();
        if (!nextLast)
            next->GetNext()->_previous = previous;
        previous->Set(previous->GetSize() + size + next->GetSize() + 2 * MEM_BLOCK_HEADER_SIZE, true,
                      nextLast);
        Insert(previous);
        return previous;
    }
    if (previousFree)
    {
        Unlink(previous);
        if (next != nullptr)
            next->_previous = previous;
        previous->Set(previous->GetSize() + size + MEM_BLOCK_HEADER_SIZE, true, header->IsLast());
        Insert(previous);
        return previous;
    }
    if (nextFree)
    {
        Unlink(next);
        const bool nextLast = next->IsLast();
        if (!nextLast)
            next->GetNext()->_previous = header;
        header->Set(size + next->GetSize() + MEM_BLOCK_HEADER_SIZE, true, nextLast);
        Insert(header);
        return header;
    }
    header->_sizeField |= MEM_BLOCK_HEADER::FREE_BIT;
    Insert(header);
    return header;
}

void* MEM_BLOCK_HEAP::AllocateFromNewRun(void* address, u32 bytes, const MEM_REQUEST& request)
{
    const u32 size = (request._size + 15) & ~15u;
    const u32 alignment = request._alignment;
    CRITICAL_SECTION_SCOPE scope(_lock);
    AddRun(address, bytes);
    MEM_BLOCK_HEADER* header = static_cast<MEM_BLOCK_HEADER*>(address);
    u8* body = header->GetBody();
    if (header->GetSize() >= size)
    {
        if (alignment <= 16 || (reinterpret_cast<u64>(body) & (alignment - 1)) == 0)
            return Take(header, size);
        u8* tail = RoundDown(body + header->GetSize() - size, alignment);
        if (tail >= body + MEM_BLOCK_HEADER_SIZE)
            return TakeAlignedTail(header, tail);
    }
    // The run cannot hold it as cut here: the ordinary search decides.
    return alignment > 16 ? AllocateAligned(request) : Allocate(request);
}

// ---- chunk runs ----

bool MEM_LARGE_HEAP::IsInRegion(const void* address)
{
    const u64 number = reinterpret_cast<u64>(address) >> 30;
    if (number >= REGION_NUMBER_LIMIT)
        return false;
    return ((s_regionBits[number >> 6].load(std::memory_order_acquire) >> (number & 63)) & 1) != 0;
}

bool MEM_LARGE_HEAP::HasRegionMagic(const void* address)
{
    const u8* base = reinterpret_cast<const u8*>(reinterpret_cast<u64>(address) & ~(MEM_REGION_SIZE - 1));
    u32 magic;
    std::memcpy(&magic, base + 12, 4);
    return magic == MEM_REGION_MAGIC;
}

void MEM_LARGE_HEAP::PushRun(RUN_LISTS lists, MEM_CHUNK_DESCRIPTOR* first, u32 length)
{
    first->_runLength = static_cast<u16>(length);
    first[length - 1]._runLength = static_cast<u16>(length);
    const u32 list = length < MEM_RUN_LISTS - 1 ? length : MEM_RUN_LISTS - 1;
    MEM_CHUNK_DESCRIPTOR* head = lists._heads[list];
    first->SetNextLink(head);
    first->SetPreviousLink(nullptr);
    if (head != nullptr)
        head->SetPreviousLink(first);
    else
        lists._tails[list] = first;
    lists._heads[list] = first;
}

void MEM_LARGE_HEAP::UnlinkRun(RUN_LISTS lists, MEM_CHUNK_DESCRIPTOR* first)
{
    const u32 length = first->_runLength;
    const u32 list = length < MEM_RUN_LISTS - 1 ? length : MEM_RUN_LISTS - 1;
    MEM_CHUNK_DESCRIPTOR* next = first->GetNextLink();
    MEM_CHUNK_DESCRIPTOR* previous = first->GetPreviousLink();
    if (previous != nullptr)
        previous->SetNextLink(next);
    else
        lists._heads[list] = next;
    if (next != nullptr)
        next->SetPreviousLink(previous);
    else
        lists._tails[list] = previous;
    first->SetNextLink(nullptr);
    first->SetPreviousLink(nullptr);
}

void MEM_LARGE_HEAP::InsertRun(RUN_LISTS lists, u16 listKind, MEM_CHUNK_DESCRIPTOR* first, u32 count)
{
    for (u32 i = 0; i < count; ++i)
        first[i]._kind = listKind;
    u32 length = count;
    const u32 index = first->GetIndex();
    if (index + count <= MEM_USABLE_CHUNKS && first[count]._kind == listKind)
    {
        MEM_CHUNK_DESCRIPTOR* after = first + count;
        length += after->_runLength;
        UnlinkRun(lists, after);
    }
    // Descriptor 0 holds the region kind, so the run before is never read past the table.
    MEM_CHUNK_DESCRIPTOR* before = first - 1;
    if (before->_kind == listKind)
    {
        const u32 beforeLength = before->_runLength;
        first -= beforeLength;
        UnlinkRun(lists, first);
        length += beforeLength;
    }
    PushRun(lists, first, length);
}

MEM_CHUNK_DESCRIPTOR* MEM_LARGE_HEAP::TakeRun(RUN_LISTS lists, u32 count, u32 kind, u32 heapIndex)
{
    for (u32 list = count < MEM_RUN_LISTS - 1 ? count : MEM_RUN_LISTS - 1; list < MEM_RUN_LISTS; ++list)
    {
        for (MEM_CHUNK_DESCRIPTOR* run = lists._heads[list]; run != nullptr; run = run->GetNextLink())
        {
            const u32 length = run->_runLength;
            if (length < count)
                continue;
            UnlinkRun(lists, run);
            if (length > count)
                PushRun(lists, run + count, length - count);
            const u16 furtherKind = kind == MEM_CHUNK_REGION ? MEM_CHUNK_REGION : MEM_CHUNK_BLOCK_MORE;
            for (u32 i = 0; i < count; ++i)
            {
                run[i]._kind = i == 0 ? static_cast<u16>(kind) : furtherKind;
                run[i].SetHeapIndex(heapIndex);
            }
            return run;
        }
    }
    return nullptr;
}

bool MEM_LARGE_HEAP::ReserveRegion()
{
    CRITICAL_SECTION_SCOPE scope(_lock);
    const u32 slot = _regionCount.load(std::memory_order_relaxed);
    if (slot >= MEM_MAX_REGIONS)
        return false;

    u8* base = nullptr;
    for (u32 attempt = 0; attempt < RESERVATION_ATTEMPTS && base == nullptr; ++attempt)
    {
        const u64 hint = s_reservationCursor.fetch_add(MEM_REGION_SIZE, std::memory_order_relaxed);
        base = static_cast<u8*>(ReserveAlignedAddressSpace(MEM_REGION_SIZE, MEM_REGION_SIZE, hint));
        if (base != nullptr && (reinterpret_cast<u64>(base) >> 30) >= REGION_NUMBER_LIMIT)
        {
            ReleaseAddressSpace(base, MEM_REGION_SIZE);
            base = nullptr;
        }
    }
    if (base == nullptr)
        return false;
    // Freshly committed pages are zero: only descriptor 0 needs writing.
    if (!CommitAddressSpace(base, MEM_CHUNK_SIZE))
    {
        ReleaseAddressSpace(base, MEM_REGION_SIZE);
        return false;
    }
    MEM_CHUNK_DESCRIPTOR* table = reinterpret_cast<MEM_CHUNK_DESCRIPTOR*>(base);
    const u32 regionKind = MEM_CHUNK_REGION;
    const u32 magic = MEM_REGION_MAGIC;
    std::memcpy(reinterpret_cast<u8*>(table) + 8, &regionKind, 4);
    std::memcpy(reinterpret_cast<u8*>(table) + 12, &magic, 4);

    _regions[slot] = base;
    const u64 number = reinterpret_cast<u64>(base) >> 30;
    s_regionBits[number >> 6].fetch_or(1ull << (number & 63), std::memory_order_release);
    _regionCount.fetch_add(1, std::memory_order_release);
    FreeChunks(table + 1, MEM_USABLE_CHUNKS);
    return true;
}

MEM_CHUNK_DESCRIPTOR* MEM_LARGE_HEAP::FindChunks(u32 count, u32 kind, u32 heapIndex)
{
    if (count == 0 || count > MEM_USABLE_CHUNKS)
        return nullptr;
    CRITICAL_SECTION_SCOPE scope(_lock);
    return TakeRun(FreeLists(), count, kind, heapIndex);
}

void MEM_LARGE_HEAP::FreeChunks(MEM_CHUNK_DESCRIPTOR* first, u32 count)
{
    CRITICAL_SECTION_SCOPE scope(_lock);
    InsertRun(FreeLists(), MEM_CHUNK_FREE, first, count);
}

void* MEM_LARGE_HEAP::CommitChunks(u32 count, u32 kind, void* address)
{
    MEM_CHUNK_DESCRIPTOR* first = nullptr;
    if (address == nullptr)
    {
        if (count == 0 || count > MEM_USABLE_CHUNKS)
            return nullptr;
        CRITICAL_SECTION_SCOPE scope(_lock);
        if (_retainedChunks >= count)
        {
            // Retained runs are still committed: no system call and no fresh page faults.
            if (MEM_CHUNK_DESCRIPTOR* kept = TakeRun(RetainedLists(), count, kind, 0))
            {
                _retainedChunks -= count;
                return kept->GetChunkAddress();
            }
        }
        first = FindChunks(count, kind, 0);
        if (first == nullptr && _retainedChunks != 0)
        {
            // Retained runs may split a free run the request would fit: give them back first
            // rather than reserve another region.
            TrimRetained(0);
            first = FindChunks(count, kind, 0);
        }
        if (first == nullptr && ReserveRegion())
            first = FindChunks(count, kind, 0);
        if (first == nullptr)
            return nullptr;
        address = first->GetChunkAddress();
    }
    if (!CommitAddressSpace(address, static_cast<u64>(count) * MEM_CHUNK_SIZE))
    {
        if (first != nullptr)
            FreeChunks(first, count);
        return nullptr;
    }
    return address;
}

void MEM_LARGE_HEAP::ReleaseChunks(void* address, u32 count)
{
    MEM_CHUNK_DESCRIPTOR* first = DescriptorOf(address);
    {
        CRITICAL_SECTION_SCOPE scope(_lock);
        if (_retainedChunks + count <= _retainedLimit)
        {
            InsertRun(RetainedLists(), MEM_CHUNK_RETAINED, first, count);
            _retainedChunks += count;
            return;
        }
    }
    DecommitAddressSpace(address, static_cast<u64>(count) * MEM_CHUNK_SIZE);
    FreeChunks(first, count);
}

void MEM_LARGE_HEAP::SetRetainedChunkLimit(u32 chunks)
{
    CRITICAL_SECTION_SCOPE scope(_lock);
    _retainedLimit = chunks;
    TrimRetained(chunks);
}

void MEM_LARGE_HEAP::TrimRetained(u32 keep)
{
    // Longest runs first: the fewest system calls for the chunks given back.
    for (u32 list = MEM_RUN_LISTS - 1; list > 0 && _retainedChunks > keep; --list)
    {
        while (_retainedChunks > keep && _retainedHeads[list] != nullptr)
        {
            MEM_CHUNK_DESCRIPTOR* run = _retainedHeads[list];
            const u32 length = run->_runLength;
            UnlinkRun(RetainedLists(), run);
            _retainedChunks -= length;
            DecommitAddressSpace(run->GetChunkAddress(), static_cast<u64>(length) * MEM_CHUNK_SIZE);
            InsertRun(FreeLists(), MEM_CHUNK_FREE, run, length);
        }
    }
}

void* MEM_LARGE_HEAP::AllocateNewRun(u32 size, u32 chunks, u32 alignment)
{
    if (chunks > MEM_USABLE_CHUNKS)
        return nullptr;
    void* run = CommitChunks(chunks, MEM_CHUNK_BLOCK_FIRST, nullptr);
    if (run == nullptr)
        return nullptr;
    MEM_REQUEST request;
    request._size = size;
    request._alignment = alignment;
    return _blockHeap.AllocateFromNewRun(run, chunks * MEM_CHUNK_SIZE, request);
}

void* MEM_LARGE_HEAP::Allocate(const MEM_REQUEST& request)
{
    u64 size = request._size ? request._size : 1;
    if (size < MEM_CHUNK_SIZE)
    {
        if (void* body = _blockHeap.Allocate(request))
            return body;
    }
    if (request._noGrow != 0 || size > MAX_BLOCK_SIZE)
        return nullptr;
    const u64 chunks = ((size + 31) >> MEM_CHUNK_SHIFT) + 1;
    if (size > MEM_CHUNK_SIZE - MEM_BLOCK_HEADER_SIZE)
    {
        // Sizes that would leave a sliver too small for a header take it too.
        const u64 rest = (size + MEM_BLOCK_HEADER_SIZE) % MEM_CHUNK_SIZE;
        if (rest != 0 && rest < MEM_BLOCK_HEADER_SIZE)
            size += MEM_BLOCK_HEADER_SIZE - rest;
        else if (rest > MEM_CHUNK_SIZE - MEM_BLOCK_HEADER_SIZE)
            size = chunks * MEM_CHUNK_SIZE - MEM_BLOCK_HEADER_SIZE;
    }
    if (chunks > MEM_USABLE_CHUNKS)
        return nullptr;
    return AllocateNewRun(static_cast<u32>(size), static_cast<u32>(chunks), 0);
}

void* MEM_LARGE_HEAP::AllocateAligned(const MEM_REQUEST& request)
{
    const u64 alignment = request._alignment;
    if (alignment <= 16)
        return Allocate(request);
    if ((alignment & (alignment - 1)) != 0)
        return nullptr;
    u64 size = request._size ? request._size : 1;
    if (size < MEM_CHUNK_SIZE)
    {
        if (void* body = _blockHeap.AllocateAligned(request))
            return body;
    }
    if (request._noGrow != 0 || size > MAX_BLOCK_SIZE)
        return nullptr;
    u64 extra = 31;
    if (32 % alignment != 0)
    {
        if (alignment * ((MEM_CHUNK_SIZE - size % MEM_CHUNK_SIZE) / alignment) < 64)
            size = (size + MEM_CHUNK_SIZE - 1) & ~static_cast<u64>(MEM_CHUNK_SIZE - 1);
        extra = 63;
    }
    u64 chunks = ((size + extra) >> MEM_CHUNK_SHIFT) + 1;
    // The tail cut must fit whatever the alignment: an aligned body plus a header in front of
    // it and a free front part's header.
    const u64 rounded = (((size + 15) & ~15ull) + alignment - 1) & ~(alignment - 1);
    const u64 slack = alignment > MEM_CHUNK_SIZE ? alignment - MEM_CHUNK_SIZE : 0;
    const u64 needed = (rounded + 2 * MEM_BLOCK_HEADER_SIZE + slack + MEM_CHUNK_SIZE - 1) >> MEM_CHUNK_SHIFT;
    if (chunks < needed)
        chunks = needed;
    if (chunks > MEM_USABLE_CHUNKS || size > MAX_BLOCK_SIZE)
        return nullptr;
    return AllocateNewRun(static_cast<u32>(size), static_cast<u32>(chunks), static_cast<u32>(alignment));
}

u32 MEM_LARGE_HEAP::ReleasableChunks(MEM_BLOCK_HEADER* block, u8** first)
{
    u8* const start = reinterpret_cast<u8*>(block);
    const u32 size = block->GetSize();
    u8* const bodyEnd = block->GetBody() + size;
    const bool hasPrevious = block->_previous != nullptr;
    const bool isLast = block->IsLast();
    const u32 wholeChunkBody = MEM_CHUNK_SIZE - MEM_BLOCK_HEADER_SIZE;

    if (!hasPrevious && isLast && size >= wholeChunkBody)
    {
        // The whole run is free.
        _blockHeap.Unlink(block);
        *first = start;
        return (size + MEM_BLOCK_HEADER_SIZE) >> MEM_CHUNK_SHIFT;
    }
    if (hasPrevious && !isLast)
    {
        // Cut inside: keep a head block before the first boundary and a tail block whose header
        // still fits before the next block, release the chunks between.
        u8* low = RoundUp(start + MEM_BLOCK_HEADER_SIZE, MEM_CHUNK_SIZE);
        u8* high = RoundDown(bodyEnd - MEM_BLOCK_HEADER_SIZE, MEM_CHUNK_SIZE);
        if (high < low)
            return 0;
        MEM_BLOCK_HEADER* after = block->GetNext();
        _blockHeap.Unlink(block);
        MEM_BLOCK_HEADER* tail = reinterpret_cast<MEM_BLOCK_HEADER*>(high);
        tail->Set(static_cast<u32>(bodyEnd - high) - MEM_BLOCK_HEADER_SIZE, true, false);
        tail->_unused = 0;
        tail->_previous = nullptr;
        after->_previous = tail;
        _blockHeap.Insert(tail);
        block->Set(static_cast<u32>(low - start) - MEM_BLOCK_HEADER_SIZE, true, true);
        _blockHeap.Insert(block);
        DescriptorOf(high)->_kind = MEM_CHUNK_BLOCK_FIRST; // the surviving run starts here
        *first = low;
        return static_cast<u32>((high - low) >> MEM_CHUNK_SHIFT);
    }
    if (size < wholeChunkBody)
        return 0;
    if (isLast)
    {
        // Last block of its run, after a used one: keep its first chunk, release the rest.
        u8* low = RoundUp(start + MEM_BLOCK_HEADER_SIZE, MEM_CHUNK_SIZE);
        if (bodyEnd <= low)
            return 0;
        _blockHeap.Unlink(block);
        block->SetSize(static_cast<u32>(low - start) - MEM_BLOCK_HEADER_SIZE);
        _blockHeap.Insert(block);
        *first = low;
        return static_cast<u32>((bodyEnd - low) >> MEM_CHUNK_SHIFT);
    }
    // First block of its run (on a chunk boundary), more blocks after it: release its whole
    // chunks and move its header up; the moved block's body ends where it did.
    const u32 count = size >> MEM_CHUNK_SHIFT;
    if (count == 0)
        return 0;
    MEM_BLOCK_HEADER* after = block->GetNext();
    _blockHeap.Unlink(block);
    MEM_BLOCK_HEADER* moved =
        reinterpret_cast<MEM_BLOCK_HEADER*>(start + static_cast<u64>(count) * MEM_CHUNK_SIZE);
    moved->Set(size - count * MEM_CHUNK_SIZE, true, false);
    moved->_unused = 0;
    moved->_previous = nullptr;
    after->_previous = moved;
    _blockHeap.Insert(moved);
    DescriptorOf(moved)->_kind = DescriptorOf(start)->_kind;
    *first = start;
    return count;
}

void MEM_LARGE_HEAP::Free(void* body)
{
    if (!IsInRegion(body) || !HasRegionMagic(body))
        return;
    u8* first = nullptr;
    u32 count = 0;
    _blockHeap.Lock();
    MEM_BLOCK_HEADER* block = _blockHeap.Free(body);
    count = ReleasableChunks(block, &first);
    _blockHeap.Unlock();
    if (count != 0)
        ReleaseChunks(first, count);
}
} // namespace KMT
