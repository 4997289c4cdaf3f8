// A small pool on a private large heap, so a test starts from empty classes and a fresh region.
#pragma once

#include "core/mem_large_heap.h"
#include "core/mem_small_pool.h"

#include <gtest/gtest.h>

#include <memory>

namespace KMT
{
class PRIVATE_SMALL_POOL
{
public:
    explicit PRIVATE_SMALL_POOL(u32 retainedChunkLimit)
    {
        _heap = std::make_unique<MEM_LARGE_HEAP>();
        _heap->SetRetainedChunkLimit(retainedChunkLimit);
        _ready = _heap->ReserveRegion() && _pool.Init(_heap.get());
    }

    bool IsReady() const { return _ready; }
    MEM_SMALL_POOL& Pool() { return _pool; }
    MEM_LARGE_HEAP& Heap() { return *_heap; }
    MEM_CHUNK_DESCRIPTOR* Table() const
    {
        return reinterpret_cast<MEM_CHUNK_DESCRIPTOR*>(_heap->GetRegionBase(0));
    }

    // Chunks of the region that are small-pool pages now.
    u32 CountPages() const
    {
        u32 pages = 0;
        for (u32 i = 1; i <= MEM_USABLE_CHUNKS; ++i)
            pages += Table()[i]._kind == MEM_CHUNK_SMALL_PAGE ? 1 : 0;
        return pages;
    }

private:
    std::unique_ptr<MEM_LARGE_HEAP> _heap;
    MEM_SMALL_POOL _pool;
    bool _ready = false;
};
} // namespace KMT
