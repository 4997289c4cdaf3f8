// Tests of MEM: size classes and page numbers of the small pool, reallocation, the large heap's
// carving, chunk release and merging, aligned blocks, and a multi-threaded stress run.
#include "core/mem.h"
#include "core/manager_registry.h"
#include "core/mem_large_heap.h"
#include "core/mem_small_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
#define SKIP_WITHOUT_POOLS()                                                                                 \
    if (!MEM::PoolsEnabled())                                                                                \
    GTEST_SKIP() << "MEM pools are off in this build"

u64 Address(const void* p)
{
    return reinterpret_cast<u64>(p);
}

MEM_CHUNK_DESCRIPTOR* Descriptor(const void* p)
{
    return MEM_LARGE_HEAP::DescriptorOf(p);
}

TEST(MemTest, RegistersItselfAsMem)
{
    MEM* mem = MEM::Get();
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(FindManager("MEM"), mem);
    EXPECT_NE(mem->ThreadCacheTable(), nullptr);
    EXPECT_EQ(mem->SmallPool() != nullptr, MEM::PoolsEnabled());
    EXPECT_EQ(mem->LargeHeap() != nullptr, MEM::PoolsEnabled());
}

TEST(MemTest, FreeNullDoesNothing)
{
    MEM::Free(nullptr);
    MEM::FreeAligned(nullptr);
    EXPECT_EQ(MEM::GetBlockSize(nullptr), 0u);
}

TEST(MemTest, GlobalNewGoesThroughMem)
{
    auto* value = new int(7);
    EXPECT_EQ(MEM::IsMemAddress(value), MEM::PoolsEnabled());
    if (MEM::PoolsEnabled())
    {
        EXPECT_EQ(MEM::GetBlockSize(value), 16u);
    }
    delete value;

    struct alignas(128) WIDE
    {
        char bytes[200];
    };
    auto* wide = new WIDE[3];
    EXPECT_EQ(Address(wide) % 128, 0u);
    delete[] wide;
    auto* none = new (std::nothrow) char[0];
    EXPECT_NE(none, nullptr);
    delete[] none;
}

struct SIZE_CASE
{
    u32 size;
    u32 blockSize;
    bool small;
};

TEST(MemTest, SizeClassesAndBlockSizes)
{
    const SIZE_CASE cases[] = {
        {0, 16, true},       {1, 16, true},       {16, 16, true},          {17, 32, true},
        {20, 32, true},      {48, 48, true},      {1000, 1008, true},      {1024, 1024, true},
        {1025, 1040, false}, {5000, 5008, false}, {131040, 131040, false},
    };
    for (const SIZE_CASE& c : cases)
    {
        SCOPED_TRACE(c.size);
        void* p = MEM::Allocate(c.size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Address(p) % 16, 0u);
        std::memset(p, 0xA5, c.size);
        if (MEM::PoolsEnabled())
        {
            EXPECT_EQ(MEM::GetBlockSize(p), c.blockSize);
            EXPECT_EQ(Descriptor(p)->_kind == MEM_CHUNK_SMALL_PAGE, c.small);
        }
        else
        {
            EXPECT_EQ(MEM::GetBlockSize(p), 0u);
        }
        MEM::Free(p);
    }
}

TEST(MemTest, SlotsPerPage)
{
    const std::pair<u32, u32> cases[] = {{16, 8190}, {32, 4095}, {48, 2730}, {1008, 130}, {1024, 127}};
    for (const auto& [slotSize, slots] : cases)
    {
        SCOPED_TRACE(slotSize);
        EXPECT_EQ(MEM_SMALL_POOL::SlotsPerPage(slotSize), slots);
        // A page formatted in a buffer of our own: its free chain visits every slot in order.
        void* buffer = std::aligned_alloc(MEM_PAGE_SIZE, MEM_PAGE_SIZE);
        auto* page = static_cast<MEM_SMALL_PAGE*>(buffer);
        MEM_SMALL_POOL::InitPage(page, slotSize);
        EXPECT_EQ(page->_freeCount, slots);
        EXPECT_EQ(page->_slotSize, slotSize);
        EXPECT_EQ(page->_firstFree, 0u);
        EXPECT_EQ(page->_next, nullptr);
        u8* expected = page->GetSlots();
        u32 visited = 0;
        for (u8* slot = page->GetSlots(); slot != nullptr; slot = *reinterpret_cast<u8**>(slot), ++visited)
        {
            ASSERT_EQ(slot, expected);
            expected += slotSize;
        }
        EXPECT_EQ(visited, slots);
        std::free(buffer);
    }
}

TEST(MemTest, ReallocateKeepsOrMovesPerRoundedSize)
{
    u8* p = static_cast<u8*>(MEM::Allocate(20));
    for (u8 i = 0; i < 20; ++i)
        p[i] = i;
    u8* same = static_cast<u8*>(MEM::Reallocate(p, 30));
    if (MEM::PoolsEnabled())
    {
        EXPECT_EQ(same, p); // 20 and 30 both round to 32
    }
    u8* moved = static_cast<u8*>(MEM::Reallocate(same, 40));
    if (MEM::PoolsEnabled())
    {
        EXPECT_NE(moved, same);
        EXPECT_EQ(MEM::GetBlockSize(moved), 48u);
    }
    for (u8 i = 0; i < 20; ++i)
        EXPECT_EQ(moved[i], i);

    // Large to large, large to small, and from null.
    u8* large = static_cast<u8*>(MEM::Reallocate(moved, 5000));
    for (u8 i = 0; i < 20; ++i)
        EXPECT_EQ(large[i], i);
    if (MEM::PoolsEnabled())
    {
        EXPECT_EQ(MEM::Reallocate(large, 5008), large);
    }
    u8* back = static_cast<u8*>(MEM::Reallocate(large, 100));
    for (u8 i = 0; i < 20; ++i)
        EXPECT_EQ(back[i], i);
    void* zero = MEM::Reallocate(back, 0);
    ASSERT_NE(zero, nullptr);
    MEM::Free(zero);
    void* fromNull = MEM::Reallocate(nullptr, 64);
    ASSERT_NE(fromNull, nullptr);
    MEM::Free(fromNull);

    u8* aligned = static_cast<u8*>(MEM::ReallocateAligned(nullptr, 256, 100));
    EXPECT_EQ(Address(aligned) % 256, 0u);
    aligned[99] = 9;
    u8* grown = static_cast<u8*>(MEM::ReallocateAligned(aligned, 256, 3000));
    EXPECT_EQ(Address(grown) % 256, 0u);
    EXPECT_EQ(grown[99], 9);
    MEM::FreeAligned(grown);
}

TEST(MemTest, AlignedBlocks)
{
    for (const u32 alignment : {16u, 32u, 64u, 256u, 4096u, 65536u, 262144u, 48u})
    {
        for (const u32 size : {1u, 64u, 1000u, 5000u, 200000u})
        {
            SCOPED_TRACE(::testing::Message() << alignment << " " << size);
            u8* p = static_cast<u8*>(MEM::AllocateAligned(alignment, size));
            ASSERT_NE(p, nullptr);
            const u32 expected = alignment == 48 ? 64 : alignment;
            EXPECT_EQ(Address(p) % expected, 0u);
            std::memset(p, 0x5A, size);
            if (MEM::PoolsEnabled())
            {
                EXPECT_GE(MEM::GetBlockSize(p), size);
            }
            MEM::FreeAligned(p);
        }
    }
}

TEST(MemTest, ForeignAddressesAreLeftAlone)
{
    SKIP_WITHOUT_POOLS();
    int onStack = 0;
    void* fromMalloc = std::malloc(64);
    EXPECT_FALSE(MEM::IsMemAddress(&onStack));
    EXPECT_FALSE(MEM::IsMemAddress(fromMalloc));
    EXPECT_EQ(MEM::GetBlockSize(&onStack), 0u);
    EXPECT_EQ(MEM::GetBlockSize(fromMalloc), 0u);
    // Addresses far from any mapping must not be read.
    EXPECT_FALSE(MEM::IsMemAddress(reinterpret_cast<void*>(0x7ff000000000ull)));
    EXPECT_FALSE(MEM::IsMemAddress(reinterpret_cast<void*>(0xFFFF800000000000ull)));
    MEM::Free(fromMalloc); // outside the contract, but harmless
    std::free(fromMalloc);
}

TEST(MemTest, RequestsTooLargeForARegionAnswerNull)
{
    SKIP_WITHOUT_POOLS();
    EXPECT_EQ(MEM::Allocate(0xFFFFFFF0u), nullptr);
    EXPECT_EQ(MEM::AllocateAligned(1u << 31, 64), nullptr);
    MEM_REQUEST request;
    request._size = 200000;
    request._noGrow = 1;
    request._smallPoolAllowed = 0;
    EXPECT_EQ(MEM::AllocateFromRequest(request), nullptr);
    void* huge = ::operator new(0x100000000ull, std::nothrow);
    EXPECT_EQ(huge, nullptr);
}

// ---- the large heap on a private instance, so the region starts empty ----

class LargeHeapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _heap = std::make_unique<MEM_LARGE_HEAP>();
        // The chunk-level behaviours below are those without retention.
        _heap->SetRetainedChunkLimit(0);
        ASSERT_TRUE(_heap->ReserveRegion());
        _base = _heap->GetRegionBase(0);
        _table = reinterpret_cast<MEM_CHUNK_DESCRIPTOR*>(_base);
    }

    void* Allocate(u32 size, u32 alignment = 0)
    {
        MEM_REQUEST request;
        request._size = size;
        request._alignment = alignment;
        return alignment > 16 ? _heap->AllocateAligned(request) : _heap->Allocate(request);
    }
    u8* Chunk(u32 index) const { return _base + static_cast<u64>(index) * MEM_CHUNK_SIZE; }
    // True when the region holds one free run of every usable chunk.
    bool RegionIsOneFreeRun() const
    {
        for (u32 list = 1; list < MEM_RUN_LISTS - 1; ++list)
            if (_heap->GetFreeRunHead(list) != nullptr)
                return false;
        const MEM_CHUNK_DESCRIPTOR* run = _heap->GetFreeRunHead(MEM_RUN_LISTS - 1);
        return run == &_table[1] && run->_runLength == MEM_USABLE_CHUNKS &&
               _table[MEM_USABLE_CHUNKS]._runLength == MEM_USABLE_CHUNKS && run->GetNextLink() == nullptr;
    }

    std::unique_ptr<MEM_LARGE_HEAP> _heap;
    u8* _base = nullptr;
    MEM_CHUNK_DESCRIPTOR* _table = nullptr;
};

TEST_F(LargeHeapTest, RegionIsGigabyteAlignedAndFormatted)
{
    EXPECT_EQ(Address(_base) % MEM_REGION_SIZE, 0u);
    EXPECT_EQ(_table[0]._kind, MEM_CHUNK_REGION);
    EXPECT_TRUE(MEM_LARGE_HEAP::IsInRegion(_base + 12345678));
    EXPECT_TRUE(MEM_LARGE_HEAP::HasRegionMagic(_base + 12345678));
    EXPECT_TRUE(RegionIsOneFreeRun());
}

TEST_F(LargeHeapTest, ExactlyOneChunkBodyCommitsOneChunk)
{
    u8* body = static_cast<u8*>(Allocate(131040));
    ASSERT_EQ(body, Chunk(1) + 32);
    EXPECT_EQ(MEM_BLOCK_HEADER::FromBody(body)->GetSize(), 131040u);
    EXPECT_TRUE(MEM_BLOCK_HEADER::FromBody(body)->IsLast());
    EXPECT_EQ(_table[1]._kind, MEM_CHUNK_BLOCK_FIRST);
    EXPECT_EQ(_table[2]._kind, MEM_CHUNK_FREE);
    std::memset(body, 1, 131040);
    _heap->Free(body);
    EXPECT_TRUE(RegionIsOneFreeRun());
}

TEST_F(LargeHeapTest, OneByteMoreCommitsTwoChunks)
{
    u8* body = static_cast<u8*>(Allocate(131041));
    ASSERT_EQ(body, Chunk(1) + 32);
    EXPECT_EQ(MEM_BLOCK_HEADER::FromBody(body)->GetSize(), 131072u);
    EXPECT_EQ(_table[1]._kind, MEM_CHUNK_BLOCK_FIRST);
    EXPECT_EQ(_table[2]._kind, MEM_CHUNK_BLOCK_MORE);
    EXPECT_EQ(_table[3]._kind, MEM_CHUNK_FREE);
    std::memset(body, 1, 131072);
    _heap->Free(body);
    EXPECT_TRUE(RegionIsOneFreeRun());
}

TEST_F(LargeHeapTest, FreeingNeighbourRunsMergesThem)
{
    u8* a = static_cast<u8*>(Allocate(300000));
    u8* b = static_cast<u8*>(Allocate(300000));
    u8* c = static_cast<u8*>(Allocate(300000));
    ASSERT_EQ(a, Chunk(1) + 32);
    ASSERT_EQ(b, Chunk(4) + 32);
    ASSERT_EQ(c, Chunk(7) + 32);
    _heap->Free(b);
    EXPECT_EQ(_heap->GetFreeRunHead(3), &_table[4]);
    _heap->Free(a);
    EXPECT_EQ(_heap->GetFreeRunHead(3), nullptr);
    EXPECT_EQ(_heap->GetFreeRunHead(6), &_table[1]);
    EXPECT_EQ(_table[6]._runLength, 6u);
    _heap->Free(c);
    EXPECT_TRUE(RegionIsOneFreeRun());
}

TEST_F(LargeHeapTest, BlocksMergeWithFreeNeighbours)
{
    u8* a = static_cast<u8*>(Allocate(2000));
    u8* b = static_cast<u8*>(Allocate(2000));
    u8* c = static_cast<u8*>(Allocate(2000));
    ASSERT_EQ(b, a + 2000 + 32);
    ASSERT_EQ(c, b + 2000 + 32);
    MEM_BLOCK_HEADER* ha = MEM_BLOCK_HEADER::FromBody(a);
    MEM_BLOCK_HEADER* hc = MEM_BLOCK_HEADER::FromBody(c);
    EXPECT_EQ(MEM_BLOCK_HEADER::FromBody(b)->_previous, ha);

    _heap->Free(a); // neither neighbour free
    EXPECT_TRUE(ha->IsFree());
    EXPECT_EQ(ha->GetSize(), 2000u);
    _heap->Free(c); // merges with the free rest of the chunk
    EXPECT_TRUE(hc->IsFree());
    EXPECT_TRUE(hc->IsLast());
    EXPECT_EQ(hc->GetSize(), 131040u - 2 * (2000 + 32));
    _heap->Free(b); // both neighbours: the whole run is free and released
    EXPECT_TRUE(RegionIsOneFreeRun());
    // Lists keep their highest counts after emptying.
    const MEM_BLOCK_LIST& list = _heap->GetBlockHeap().GetList(MEM_BLOCK_HEAP::ListIndex(ha, 2000));
    EXPECT_EQ(list._count, 0u);
    EXPECT_GE(list._highestCount, 1u);
}

TEST_F(LargeHeapTest, SmallBlocksReuseTheOldestFittingFreeBlock)
{
    u8* a = static_cast<u8*>(Allocate(4000));
    u8* keep1 = static_cast<u8*>(Allocate(100));
    u8* b = static_cast<u8*>(Allocate(4000));
    u8* keep2 = static_cast<u8*>(Allocate(100));
    _heap->Free(a);
    _heap->Free(b);
    EXPECT_EQ(Allocate(3000), a); // same list, a was inserted first
    EXPECT_EQ(Allocate(3000), b);
    _heap->Free(a);
    _heap->Free(b);
    _heap->Free(keep1);
    _heap->Free(keep2);
    EXPECT_TRUE(RegionIsOneFreeRun());
}

TEST_F(LargeHeapTest, AlignedRequestIsCutFromTheEndOfAFreeBlock)
{
    u8* first = static_cast<u8*>(Allocate(1000));
    u8* body = static_cast<u8*>(Allocate(64, 256));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(Address(body) % 256, 0u);
    MEM_BLOCK_HEADER* header = MEM_BLOCK_HEADER::FromBody(body);
    EXPECT_TRUE(header->IsLast());
    EXPECT_EQ(body + header->GetSize(), Chunk(2));
    ASSERT_NE(header->_previous, nullptr);
    EXPECT_TRUE(header->_previous->IsFree());
    _heap->Free(body);
    _heap->Free(first);
    EXPECT_TRUE(RegionIsOneFreeRun());
}

TEST_F(LargeHeapTest, FirstBlockOfARunGivesBackItsWholeChunks)
{
    u8* big = static_cast<u8*>(Allocate(600000)); // a run of 5 chunks
    ASSERT_EQ(big, Chunk(1) + 32);
    EXPECT_EQ(_table[5]._kind, MEM_CHUNK_BLOCK_MORE);
    u8* after = static_cast<u8*>(Allocate(50000)); // from the run's free tail
    ASSERT_EQ(after, big + 600000 + 32);
    std::memset(after, 7, 50000);
    _heap->Free(big);
    for (u32 i = 1; i <= 4; ++i)
        EXPECT_EQ(_table[i]._kind, MEM_CHUNK_FREE) << i;
    EXPECT_EQ(_table[5]._kind, MEM_CHUNK_BLOCK_FIRST);
    MEM_BLOCK_HEADER* moved = reinterpret_cast<MEM_BLOCK_HEADER*>(Chunk(5));
    EXPECT_TRUE(moved->IsFree());
    EXPECT_EQ(moved->_previous, nullptr);
    EXPECT_EQ(moved->GetSize(), 600000u - 4 * MEM_CHUNK_SIZE);
    EXPECT_EQ(MEM_BLOCK_HEADER::FromBody(after)->_previous, moved);
    EXPECT_EQ(after[49999], 7);
    _heap->Free(after);
    EXPECT_TRUE(RegionIsOneFreeRun());
}

TEST_F(LargeHeapTest, FreeBlockBetweenUsedOnesReleasesTheChunksInside)
{
    void* run = _heap->CommitChunks(5, MEM_CHUNK_BLOCK_FIRST, nullptr);
    ASSERT_EQ(run, Chunk(1));
    MEM_BLOCK_HEAP& blocks = _heap->GetBlockHeap();
    blocks.Lock();
    blocks.AddRun(run, 5 * MEM_CHUNK_SIZE);
    blocks.Unlock();
    u8* u = static_cast<u8*>(Allocate(1008));
    // Straight from the block lists: the heap would give a request this big a run of its own.
    MEM_REQUEST request;
    request._size = 500000;
    u8* f = static_cast<u8*>(blocks.Allocate(request));
    u8* v = static_cast<u8*>(Allocate(1008));
    ASSERT_EQ(u, Chunk(1) + 32);
    ASSERT_EQ(f, u + 1008 + 32);
    ASSERT_EQ(v, f + 500000 + 32);
    _heap->Free(f);
    EXPECT_EQ(_table[2]._kind, MEM_CHUNK_FREE);
    EXPECT_EQ(_table[3]._kind, MEM_CHUNK_FREE);
    EXPECT_NE(_table[1]._kind, MEM_CHUNK_FREE);
    EXPECT_NE(_table[4]._kind, MEM_CHUNK_FREE);
    MEM_BLOCK_HEADER* head = MEM_BLOCK_HEADER::FromBody(f);
    EXPECT_TRUE(head->IsLast());
    EXPECT_EQ(head->GetBody() + head->GetSize(), Chunk(2));
    MEM_BLOCK_HEADER* tail = reinterpret_cast<MEM_BLOCK_HEADER*>(Chunk(4));
    EXPECT_EQ(tail->_previous, nullptr);
    EXPECT_TRUE(tail->IsFree());
    EXPECT_EQ(MEM_BLOCK_HEADER::FromBody(v)->_previous, tail);
    _heap->Free(u);
    _heap->Free(v);
    EXPECT_TRUE(RegionIsOneFreeRun());
}

// A free block ending 32 bytes or less before a chunk boundary must not get a header written
// over the next block's.
TEST_F(LargeHeapTest, CutNeverOverwritesTheNextHeader)
{
    void* run = _heap->CommitChunks(3, MEM_CHUNK_BLOCK_FIRST, nullptr);
    MEM_BLOCK_HEAP& blocks = _heap->GetBlockHeap();
    blocks.Lock();
    blocks.AddRun(run, 3 * MEM_CHUNK_SIZE);
    blocks.Unlock();
    u8* u = static_cast<u8*>(Allocate(1008));
    // f's body ends exactly at the start of chunk 2, where v's header lies.
    const u32 fSize = static_cast<u32>(Chunk(2) - (u + 1008 + 32));
    u8* f = static_cast<u8*>(Allocate(fSize));
    u8* v = static_cast<u8*>(Allocate(1000));
    ASSERT_EQ(f, u + 1008 + 32);
    ASSERT_EQ(v, Chunk(2) + 32);
    _heap->Free(f);
    MEM_BLOCK_HEADER* vh = MEM_BLOCK_HEADER::FromBody(v);
    EXPECT_FALSE(vh->IsFree());
    EXPECT_EQ(vh->GetSize(), 1008u);
    _heap->Free(u);
    _heap->Free(v);
    EXPECT_TRUE(RegionIsOneFreeRun());
}

TEST_F(LargeHeapTest, NoGrowAnswersNullInsteadOfCommitting)
{
    MEM_REQUEST request;
    request._size = 5000;
    request._noGrow = 1;
    EXPECT_EQ(_heap->Allocate(request), nullptr);
    EXPECT_TRUE(RegionIsOneFreeRun());
    void* block = Allocate(100);
    EXPECT_NE(_heap->Allocate(request), nullptr); // fits the committed chunk's rest
    _heap->Free(block);
}

// Without retention and with it: trimming the retained runs leaves the region one free run.
TEST_F(LargeHeapTest, RandomChurnEndsWithOneFreeRun)
{
    for (const u32 retainLimit : {0u, 64u})
    {
        SCOPED_TRACE(retainLimit);
        _heap->SetRetainedChunkLimit(retainLimit);
        std::mt19937 random(1234);
        std::vector<std::pair<u8*, u32>> live;
        for (int step = 0; step < 20000; ++step)
        {
            if (live.empty() || random() % 100 < 55)
            {
                const u32 kind = random() % 10;
                const u32 size = kind < 6   ? 1 + random() % 8192
                                 : kind < 9 ? 1 + random() % 200000
                                            : 1 + random() % 2000000;
                const u32 alignment = random() % 8 == 0 ? 16u << (random() % 10) : 0;
                u8* p = static_cast<u8*>(Allocate(size, alignment));
                ASSERT_NE(p, nullptr);
                if (alignment > 16)
                {
                    ASSERT_EQ(Address(p) % alignment, 0u);
                }
                p[0] = p[size - 1] = static_cast<u8>(size * 31);
                live.emplace_back(p, size);
            }
            else
            {
                const size_t index = random() % live.size();
                auto [p, size] = live[index];
                ASSERT_EQ(p[0], static_cast<u8>(size * 31));
                ASSERT_EQ(p[size - 1], static_cast<u8>(size * 31));
                _heap->Free(p);
                live[index] = live.back();
                live.pop_back();
            }
            ASSERT_LE(_heap->GetRetainedChunks(), retainLimit);
        }
        for (auto [p, size] : live)
            _heap->Free(p);
        _heap->SetRetainedChunkLimit(0);
        EXPECT_TRUE(RegionIsOneFreeRun());
    }
}

// ---- retention: freed chunks stay committed up to a bound ----

TEST_F(LargeHeapTest, FreedRunsStayCommittedUpToTheBound)
{
    _heap->SetRetainedChunkLimit(5);
    u8* a = static_cast<u8*>(Allocate(300000)); // runs of 3 chunks: 1-3, 4-6, 7-9
    u8* b = static_cast<u8*>(Allocate(300000));
    u8* c = static_cast<u8*>(Allocate(300000));
    ASSERT_EQ(c, Chunk(7) + 32);
    std::memset(a, 3, 300000);
    _heap->Free(a);
    EXPECT_EQ(_heap->GetRetainedChunks(), 3u);
    for (u32 i = 1; i <= 3; ++i)
        EXPECT_EQ(_table[i]._kind, MEM_CHUNK_RETAINED) << i;
    EXPECT_EQ(_heap->GetRetainedRunHead(3), &_table[1]);
    EXPECT_EQ(a[200000], 3); // still committed: readable, contents untouched

    _heap->Free(c); // three more would pass the bound: decommitted, merged with the free rest
    EXPECT_EQ(_heap->GetRetainedChunks(), 3u);
    EXPECT_EQ(_table[7]._kind, MEM_CHUNK_FREE);
    EXPECT_EQ(_heap->GetFreeRunHead(MEM_RUN_LISTS - 1), &_table[7]);

    // A run of that length is taken from the retained ones first.
    u8* again = static_cast<u8*>(Allocate(300000));
    EXPECT_EQ(again, a);
    EXPECT_EQ(_heap->GetRetainedChunks(), 0u);
    EXPECT_EQ(_heap->GetRetainedRunHead(3), nullptr);
    _heap->Free(again);
    _heap->Free(b);
    EXPECT_EQ(_heap->GetRetainedChunks(), 3u);
    _heap->SetRetainedChunkLimit(0);
    EXPECT_EQ(_heap->GetRetainedChunks(), 0u);
    EXPECT_TRUE(RegionIsOneFreeRun());
}

TEST_F(LargeHeapTest, RetainedNeighboursMergeAndAreCarved)
{
    _heap->SetRetainedChunkLimit(MEM_RETAINED_CHUNK_LIMIT);
    u8* a = static_cast<u8*>(Allocate(300000));
    u8* b = static_cast<u8*>(Allocate(300000));
    u8* keep = static_cast<u8*>(Allocate(300000));
    _heap->Free(b);
    _heap->Free(a);
    EXPECT_EQ(_heap->GetRetainedRunHead(3), nullptr);
    EXPECT_EQ(_heap->GetRetainedRunHead(6), &_table[1]);
    EXPECT_EQ(_table[6]._runLength, 6u);

    // A page takes one chunk of the retained run; the rest stays retained.
    void* page = _heap->CommitChunks(1, MEM_CHUNK_SMALL_PAGE, nullptr);
    EXPECT_EQ(page, Chunk(1));
    EXPECT_EQ(_table[1]._kind, MEM_CHUNK_SMALL_PAGE);
    EXPECT_EQ(_heap->GetRetainedRunHead(5), &_table[2]);
    EXPECT_EQ(_heap->GetRetainedChunks(), 5u);
    _heap->ReleaseChunks(page, 1);
    EXPECT_EQ(_heap->GetRetainedRunHead(6), &_table[1]);
    EXPECT_EQ(_heap->GetRetainedChunks(), 6u);

    _heap->Free(keep);
    EXPECT_EQ(_heap->GetRetainedRunHead(9), &_table[1]);
    _heap->SetRetainedChunkLimit(0);
    EXPECT_TRUE(RegionIsOneFreeRun());
}

TEST_F(LargeHeapTest, RetainedRunsGiveWayBeforeANewRegion)
{
    _heap->SetRetainedChunkLimit(8);
    u8* a = static_cast<u8*>(Allocate(300000));
    u8* b = static_cast<u8*>(Allocate(300000));
    u8* rest = static_cast<u8*>(Allocate((MEM_USABLE_CHUNKS - 6) * MEM_CHUNK_SIZE - MEM_BLOCK_HEADER_SIZE));
    ASSERT_EQ(rest, Chunk(7) + 32);
    _heap->Free(a);
    _heap->Free(b);
    _heap->Free(rest);
    EXPECT_EQ(_heap->GetRetainedChunks(), 6u);
    // Only the retained run and the free run together hold the whole region.
    u8* whole = static_cast<u8*>(Allocate(MEM_LARGE_HEAP::MAX_BLOCK_SIZE));
    EXPECT_EQ(whole, Chunk(1) + 32);
    EXPECT_EQ(_heap->GetRegionCount(), 1u);
    EXPECT_EQ(_heap->GetRetainedChunks(), 0u);
    _heap->Free(whole);
    _heap->SetRetainedChunkLimit(0);
    EXPECT_TRUE(RegionIsOneFreeRun());
}

// ---- many threads, blocks freed by threads other than their allocator ----

TEST(MemStressTest, BlocksMoveBetweenThreads)
{
    constexpr int THREADS = 8;
    constexpr int STEPS = 20000;
    std::mutex mailboxLock;
    std::vector<std::pair<u8*, u32>> mailbox;
    std::atomic<int> failures{0};

    auto check = [&](u8* p, u32 size)
    {
        const u8 mark = static_cast<u8>(size * 31);
        if (p[0] != mark || p[size - 1] != mark || p[size / 2] != mark)
            failures.fetch_add(1);
    };
    auto worker = [&](int seed)
    {
        std::mt19937 random(seed);
        std::vector<std::pair<u8*, u32>> own;
        for (int step = 0; step < STEPS; ++step)
        {
            const u32 choice = random() % 100;
            if (choice < 50 || own.empty())
            {
                const u32 size = choice < 45   ? 1 + random() % 1024
                                 : choice < 49 ? 1025 + random() % 60000
                                               : 1 + random() % 400000;
                const bool aligned = random() % 16 == 0;
                u8* p = static_cast<u8*>(aligned ? MEM::AllocateAligned(64, size) : MEM::Allocate(size));
                if (p == nullptr || (aligned && Address(p) % 64 != 0))
                {
                    failures.fetch_add(1);
                    continue;
                }
                std::memset(p, static_cast<u8>(size * 31), size);
                own.emplace_back(p, size);
            }
            else if (choice < 75)
            {
                // Hand a block to whichever thread empties the mailbox next.
                std::lock_guard<std::mutex> guard(mailboxLock);
                mailbox.push_back(own.back());
                own.pop_back();
            }
            else if (choice < 90)
            {
                std::pair<u8*, u32> block{nullptr, 0};
                {
                    std::lock_guard<std::mutex> guard(mailboxLock);
                    if (!mailbox.empty())
                    {
                        block = mailbox.back();
                        mailbox.pop_back();
                    }
                }
                if (block.first != nullptr)
                {
                    check(block.first, block.second);
                    MEM::Free(block.first);
                }
            }
            else if (choice < 95)
            {
                auto& [p, size] = own.back();
                const u32 newSize = 1 + random() % 3000;
                p = static_cast<u8*>(MEM::Reallocate(p, newSize));
                const u32 kept = std::min(size, newSize);
                const u8 mark = static_cast<u8>(size * 31);
                if (p[0] != mark || p[kept - 1] != mark)
                    failures.fetch_add(1);
                size = newSize;
                std::memset(p, static_cast<u8>(size * 31), size);
            }
            else
            {
                auto [p, size] = own.back();
                own.pop_back();
                check(p, size);
                MEM::Free(p);
            }
        }
        for (auto [p, size] : own)
        {
            check(p, size);
            MEM::Free(p);
        }
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back(worker, 100 + t);
    for (std::thread& thread : threads)
        thread.join();
    for (auto [p, size] : mailbox)
    {
        check(p, size);
        MEM::Free(p);
    }
    EXPECT_EQ(failures.load(), 0);
}
} // namespace
} // namespace KMT
