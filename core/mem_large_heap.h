// MEM_LARGE_HEAP: 1 GiB regions committed in 128 KiB chunks, whose descriptor table in each
// region's first chunk tells the owner of any address; MEM_BLOCK_HEAP cuts chunk runs into blocks.
// Freed chunks stay committed, up to a bound, for the next run asked for.
#pragma once

#include "core/mem.h"
#include "core/types.h"
#include "platform/sync/critical_section.h"

#include <atomic>

namespace KMT
{
constexpr u64 MEM_REGION_SIZE = 1ull << 30;
constexpr u32 MEM_CHUNK_SHIFT = 17;
constexpr u32 MEM_CHUNK_SIZE = 1u << MEM_CHUNK_SHIFT;
constexpr u32 MEM_CHUNKS_PER_REGION = 8192;
constexpr u32 MEM_USABLE_CHUNKS = MEM_CHUNKS_PER_REGION - 1;
constexpr u32 MEM_REGION_MAGIC = 0x4B4D4D4D; // "KMMM"
constexpr u32 MEM_MAX_REGIONS = 16;
constexpr u32 MEM_RUN_LISTS = 65;
constexpr u32 MEM_BLOCK_HEADER_SIZE = 32;
constexpr u32 MEM_GROUP_COUNT = 256;
constexpr u32 MEM_BIN_COUNT = 17;
constexpr u32 MEM_BLOCK_LIST_COUNT = MEM_GROUP_COUNT * MEM_BIN_COUNT;
// Freed chunks kept committed for reuse, in all (64 MiB): a churn of pages or large blocks then
// neither decommits nor faults the same memory in again each time.
constexpr u32 MEM_RETAINED_CHUNK_LIMIT = 512;

enum MEM_CHUNK_KIND : u16
{
    MEM_CHUNK_FREE = 0,
    MEM_CHUNK_BLOCK_FIRST = 1,
    MEM_CHUNK_BLOCK_MORE = 3,
    MEM_CHUNK_SMALL_PAGE = 4,
    MEM_CHUNK_REGION = 5,
    MEM_CHUNK_RETAINED = 6, // free but still committed, in the retained run lists
};

// 16 bytes per chunk, in the region's first chunk. The 48-bit links are
// (region number << 13) | descriptor index; the heap index overlaps the previous link.
struct MEM_CHUNK_DESCRIPTOR
{
    u16 _runLength;
    u8 _next[6];
    u16 _kind;
    u8 _previous[6];

    u32 GetIndex() const
    {
        return static_cast<u32>((reinterpret_cast<u64>(this) & (MEM_REGION_SIZE - 1)) >> 4);
    }
    u8* GetRegionBase() const
    {
        return reinterpret_cast<u8*>(reinterpret_cast<u64>(this) & ~(MEM_REGION_SIZE - 1));
    }
    void* GetChunkAddress() const { return GetRegionBase() + static_cast<u64>(GetIndex()) * MEM_CHUNK_SIZE; }
    MEM_CHUNK_DESCRIPTOR* GetNextLink() const;
    MEM_CHUNK_DESCRIPTOR* GetPreviousLink() const;
    void SetNextLink(const MEM_CHUNK_DESCRIPTOR* descriptor);
    void SetPreviousLink(const MEM_CHUNK_DESCRIPTOR* descriptor);
    u32 GetHeapIndex() const;
    void SetHeapIndex(u32 index);
};
static_assert(sizeof(MEM_CHUNK_DESCRIPTOR) == 16);

// Directly before every large block's body.
struct MEM_BLOCK_HEADER
{
    static constexpr u32 FREE_BIT = 1;
    static constexpr u32 LAST_BIT = 2;

    u32 _sizeField; // body size << 2 | last << 1 | free
    u32 _unused;
    MEM_BLOCK_HEADER* _previous; // physically previous block of the run
    MEM_BLOCK_HEADER* _freePrevious;
    MEM_BLOCK_HEADER* _freeNext;

    u32 GetSize() const { return _sizeField >> 2; }
    bool IsFree() const { return (_sizeField & FREE_BIT) != 0; }
    bool IsLast() const { return (_sizeField & LAST_BIT) != 0; }
    void SetSize(u32 size) { _sizeField = (size << 2) | (_sizeField & 3); }
    void Set(u32 size, bool isFree, bool isLast)
    {
        _sizeField = (size << 2) | (isLast ? LAST_BIT : 0) | (isFree ? FREE_BIT : 0);
    }
    u8* GetBody() { return reinterpret_cast<u8*>(this) + MEM_BLOCK_HEADER_SIZE; }
    // The physically next block; only when not last.
    MEM_BLOCK_HEADER* GetNext() { return reinterpret_cast<MEM_BLOCK_HEADER*>(GetBody() + GetSize()); }
    static MEM_BLOCK_HEADER* FromBody(const void* body)
    {
        return reinterpret_cast<MEM_BLOCK_HEADER*>(const_cast<u8*>(static_cast<const u8*>(body)) -
                                                   MEM_BLOCK_HEADER_SIZE);
    }
};
static_assert(sizeof(MEM_BLOCK_HEADER) == MEM_BLOCK_HEADER_SIZE);

struct MEM_BLOCK_LIST
{
    MEM_BLOCK_HEADER* _head = nullptr;
    MEM_BLOCK_HEADER* _tail = nullptr;
    u32 _count = 0;
    u32 _highestCount = 0;
};

class MEM_BLOCK_HEAP
{
public:
    constexpr MEM_BLOCK_HEAP() = default;

    // Makes one free, last block of a committed chunk run of the given bytes. Under Lock.
    void AddRun(void* address, u32 bytes);
    // Null when no free block fits. Take the lock around them (recursive).
    void* Allocate(const MEM_REQUEST& request);
    void* AllocateAligned(const MEM_REQUEST& request);
    // Merges with free neighbours; answers the header of the resulting free block.
    MEM_BLOCK_HEADER* Free(void* body);
    // AddRun, then the block cut from that run: no search, as nothing else can hold the request.
    void* AllocateFromNewRun(void* address, u32 bytes, const MEM_REQUEST& request);

    void Lock() { _lock.Enter(); }
    void Unlock() { _lock.Leave(); }

    void Insert(MEM_BLOCK_HEADER* header);
    void Unlink(MEM_BLOCK_HEADER* header);

    static u32 ListIndex(const MEM_BLOCK_HEADER* header, u32 size);
    const MEM_BLOCK_LIST& GetList(u32 index) const { return _lists[index]; }

private:
    MEM_BLOCK_HEADER* FindFree(u32 size, u32 startBin, u32 alignment, u8** alignedBody);
    void* Take(MEM_BLOCK_HEADER* header, u32 size);
    void* TakeAlignedTail(MEM_BLOCK_HEADER* header, u8* body);

    MEM_BLOCK_LIST _lists[MEM_BLOCK_LIST_COUNT] = {};
    // One bit per non-empty list, so the group-by-group search skips empty lists quickly.
    u64 _nonEmpty[(MEM_BLOCK_LIST_COUNT + 63) / 64] = {};
    CRITICAL_SECTION _lock;
};

class MEM_LARGE_HEAP
{
public:
    constexpr MEM_LARGE_HEAP() = default;

    // Largest body one chunk run can hold.
    static constexpr u32 MAX_BLOCK_SIZE = MEM_USABLE_CHUNKS * MEM_CHUNK_SIZE - MEM_BLOCK_HEADER_SIZE;

    // Adds one 1 GiB aligned region; false when the system refuses or 16 are in use.
    bool ReserveRegion();
    MEM_CHUNK_DESCRIPTOR* FindChunks(u32 count, u32 kind, u32 heapIndex);
    void FreeChunks(MEM_CHUNK_DESCRIPTOR* first, u32 count);
    // Takes a retained run, else finds a run (reserving a region when none is free) or takes the
    // given address, and commits it; null when no run can be had or the commit fails.
    void* CommitChunks(u32 count, u32 kind, void* address);
    // Keeps the chunks committed in the retained lists while the limit allows; otherwise
    // decommits them and returns them to the free runs.
    void ReleaseChunks(void* address, u32 count);
    // Lowering the limit gives back retained runs until it holds; 0 retains nothing.
    void SetRetainedChunkLimit(u32 chunks);
    u32 GetRetainedChunks() const { return _retainedChunks; }

    void* Allocate(const MEM_REQUEST& request);
    void* AllocateAligned(const MEM_REQUEST& request);
    void Free(void* body);

    MEM_BLOCK_HEAP& GetBlockHeap() { return _blockHeap; }
    u32 GetRegionCount() const { return _regionCount.load(std::memory_order_acquire); }
    u8* GetRegionBase(u32 index) const { return _regions[index]; }
    // Head of the free-run list of runs of exactly count chunks (64: 64 or more).
    MEM_CHUNK_DESCRIPTOR* GetFreeRunHead(u32 list) const { return _freeHeads[list]; }
    MEM_CHUNK_DESCRIPTOR* GetRetainedRunHead(u32 list) const { return _retainedHeads[list]; }

    // True when the address lies in a region some heap reserved: decided from a table of
    // our own, so no unmapped memory is read.
    static bool IsInRegion(const void* address);
    // The descriptor of the chunk an address lies in; the address must be in a region.
    static MEM_CHUNK_DESCRIPTOR* DescriptorOf(const void* address)
    {
        const u64 a = reinterpret_cast<u64>(address);
        return reinterpret_cast<MEM_CHUNK_DESCRIPTOR*>(
            (a & ~(MEM_REGION_SIZE - 1)) + ((a >> MEM_CHUNK_SHIFT) & (MEM_CHUNKS_PER_REGION - 1)) * 16);
    }
    static bool HasRegionMagic(const void* address);

private:
    // Run lists: the decommitted free runs or the retained (committed) ones.
    struct RUN_LISTS
    {
        MEM_CHUNK_DESCRIPTOR** _heads;
        MEM_CHUNK_DESCRIPTOR** _tails;
    };
    RUN_LISTS FreeLists() { return {_freeHeads, _freeTails}; }
    RUN_LISTS RetainedLists() { return {_retainedHeads, _retainedTails}; }
    static void PushRun(RUN_LISTS lists, MEM_CHUNK_DESCRIPTOR* first, u32 length);
    static void UnlinkRun(RUN_LISTS lists, MEM_CHUNK_DESCRIPTOR* first);
    // Marks the chunks with the lists' kind, merges them with neighbouring runs of that kind.
    static void InsertRun(RUN_LISTS lists, u16 listKind, MEM_CHUNK_DESCRIPTOR* first, u32 count);
    // First fit from the lists, carved; the rest stays in them.
    static MEM_CHUNK_DESCRIPTOR* TakeRun(RUN_LISTS lists, u32 count, u32 kind, u32 heapIndex);
    // Under the heap lock: decommits retained runs until at most keep chunks remain.
    void TrimRetained(u32 keep);
    void* AllocateNewRun(u32 size, u32 chunks, u32 alignment);
    u32 ReleasableChunks(MEM_BLOCK_HEADER* block, u8** first);

    MEM_LARGE_HEAP* _self = this;
    u8* _regions[MEM_MAX_REGIONS] = {};
    std::atomic<u32> _regionCount{0};
    MEM_CHUNK_DESCRIPTOR* _freeHeads[MEM_RUN_LISTS] = {};
    MEM_CHUNK_DESCRIPTOR* _freeTails[MEM_RUN_LISTS] = {};
    CRITICAL_SECTION _lock;
    MEM_BLOCK_HEAP _blockHeap;
    MEM_CHUNK_DESCRIPTOR* _retainedHeads[MEM_RUN_LISTS] = {};
    MEM_CHUNK_DESCRIPTOR* _retainedTails[MEM_RUN_LISTS] = {};
    u32 _retainedChunks = 0;
    u32 _retainedLimit = MEM_RETAINED_CHUNK_LIMIT;
};
} // namespace KMT
