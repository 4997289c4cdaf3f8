// MEM against glibc's malloc and mimalloc: a churn of random small blocks with a few thousand
// live, on one thread and on sixteen, and a churn of large blocks of 4 KiB to 1 MiB.
#include "core/mem.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#if KMT_HAVE_MIMALLOC
#include <mimalloc.h>
#endif

namespace
{
using KMT::u32;

struct MEM_PEER
{
    static void* Allocate(size_t size) { return KMT::MEM::Allocate(static_cast<u32>(size)); }
    static void Free(void* p) { KMT::MEM::Free(p); }
};

struct GLIBC_PEER
{
    static void* Allocate(size_t size) { return std::malloc(size); }
    static void Free(void* p) { std::free(p); }
};

#if KMT_HAVE_MIMALLOC
struct MIMALLOC_PEER
{
    static void* Allocate(size_t size) { return mi_malloc(size); }
    static void Free(void* p) { mi_free(p); }
};
#endif

// A fixed script of (slot, size) steps, the same for every peer.
struct SCRIPT
{
    std::vector<u32> slots;
    std::vector<u32> sizes;
};

SCRIPT MakeScript(u32 seed, u32 steps, u32 liveSlots, u32 minSize, u32 maxSize)
{
    SCRIPT script;
    std::mt19937 random(seed);
    std::uniform_int_distribution<u32> slot(0, liveSlots - 1);
    std::uniform_int_distribution<u32> size(minSize, maxSize);
    for (u32 i = 0; i < steps; ++i)
    {
        script.slots.push_back(slot(random));
        script.sizes.push_back(size(random));
    }
    return script;
}

// Each step frees what the slot holds and puts a new block of the scripted size there.
template <typename PEER> void Churn(benchmark::State& state, u32 liveSlots, u32 minSize, u32 maxSize)
{
    constexpr u32 STEPS = 1u << 16;
    const SCRIPT script = MakeScript(1000 + state.thread_index(), STEPS, liveSlots, minSize, maxSize);
    std::vector<void*> live(liveSlots, nullptr);
    for (u32 i = 0; i < liveSlots; ++i)
        live[i] = PEER::Allocate(script.sizes[i]);
    u32 step = 0;
    for (auto _ : state)
    {
        const u32 index = step & (STEPS - 1);
        void*& slot = live[script.slots[index]];
        PEER::Free(slot);
        slot = PEER::Allocate(script.sizes[index]);
        static_cast<char*>(slot)[0] = 1; // touch it, as a caller would
        ++step;
    }
    for (void* p : live)
        PEER::Free(p);
    state.SetItemsProcessed(state.iterations());
}

constexpr u32 SMALL_LIVE = 4096;
constexpr u32 LARGE_LIVE = 64;

template <typename PEER> void BM_SmallChurn(benchmark::State& state)
{
    Churn<PEER>(state, SMALL_LIVE, 16, 1024);
}
template <typename PEER> void BM_LargeChurn(benchmark::State& state)
{
    Churn<PEER>(state, LARGE_LIVE, 4096, 1u << 20);
}

BENCHMARK_TEMPLATE(BM_SmallChurn, MEM_PEER)->Threads(1)->Threads(16)->UseRealTime();
BENCHMARK_TEMPLATE(BM_SmallChurn, GLIBC_PEER)->Threads(1)->Threads(16)->UseRealTime();
#if KMT_HAVE_MIMALLOC
BENCHMARK_TEMPLATE(BM_SmallChurn, MIMALLOC_PEER)->Threads(1)->Threads(16)->UseRealTime();
#endif
BENCHMARK_TEMPLATE(BM_LargeChurn, MEM_PEER)->Threads(1)->UseRealTime();
BENCHMARK_TEMPLATE(BM_LargeChurn, GLIBC_PEER)->Threads(1)->UseRealTime();
#if KMT_HAVE_MIMALLOC
BENCHMARK_TEMPLATE(BM_LargeChurn, MIMALLOC_PEER)->Threads(1)->UseRealTime();
#endif
} // namespace

int main(int argc, char** argv)
{
#if KMT_HAVE_MIMALLOC
    // The glibc peer is only meaningful while malloc is still glibc's.
    void* probe = std::calloc(1, 64);
    if (mi_is_in_heap_region(probe))
        std::fprintf(stderr,
                     "warning: malloc is mimalloc's in this process; the glibc figures are not glibc's\n");
    std::free(probe);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
