// Container measures: ARRAY appends beside std::vector, listener notification in both list
// modes beside a plain loop, and NODE_POOL beside MEM blocks.
#include "core/array.h"
#include "core/listener_list.h"
#include "core/mem.h"
#include "core/object_pool.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using namespace KMT;

void BM_ArrayPushBack(benchmark::State& state)
{
    const u32 n = static_cast<u32>(state.range(0));
    ARRAY<u64> array;
    for (auto _ : state)
    {
        array.Clear();
        for (u32 i = 0; i < n; ++i)
            array.PushBack(i);
        benchmark::DoNotOptimize(array.GetData());
    }
}
BENCHMARK(BM_ArrayPushBack)->Arg(16)->Arg(1024);

void BM_VectorPushBack(benchmark::State& state)
{
    const u32 n = static_cast<u32>(state.range(0));
    std::vector<u64> vector;
    for (auto _ : state)
    {
        vector.clear();
        for (u32 i = 0; i < n; ++i)
            vector.push_back(i);
        benchmark::DoNotOptimize(vector.data());
    }
}
BENCHMARK(BM_VectorPushBack)->Arg(16)->Arg(1024);

class SINK : public LISTENER
{
public:
    void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify2(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify3(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify4(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { ++_hits; }
    u64 _hits = 0;
};

// 19 listeners stay in the array, 20 and more use the bucket table.
void BM_ListenerNotify(benchmark::State& state)
{
    std::vector<SINK> sinks(static_cast<size_t>(state.range(0)));
    LISTENER_LIST list;
    for (SINK& sink : sinks)
        list.AddListener(&sink);
    for (auto _ : state)
        list.NotifyEach0();
    benchmark::DoNotOptimize(sinks[0]._hits);
}
BENCHMARK(BM_ListenerNotify)->Arg(19)->Arg(20)->Arg(400);

void BM_PlainVirtualLoop(benchmark::State& state)
{
    std::vector<SINK> sinks(static_cast<size_t>(state.range(0)));
    std::vector<LISTENER*> pointers;
    for (SINK& sink : sinks)
        pointers.push_back(&sink);
    for (auto _ : state)
    {
        for (size_t i = pointers.size(); i > 0; --i)
            pointers[i - 1]->Notify5(0, 0, 0);
    }
    benchmark::DoNotOptimize(sinks[0]._hits);
}
BENCHMARK(BM_PlainVirtualLoop)->Arg(19)->Arg(20)->Arg(400);

void BM_ListenerAddRemove(benchmark::State& state)
{
    std::vector<SINK> sinks(static_cast<size_t>(state.range(0)));
    LISTENER_LIST list;
    for (auto _ : state)
    {
        for (SINK& sink : sinks)
            list.AddListener(&sink);
        for (SINK& sink : sinks)
            list.RemoveListener(&sink);
    }
}
BENCHMARK(BM_ListenerAddRemove)->Arg(19)->Arg(400);

void BM_NodePoolPopPush(benchmark::State& state)
{
    static NODE_POOL* pool = new NODE_POOL(56);
    void* nodes[32];
    for (auto _ : state)
    {
        for (void*& node : nodes)
            node = pool->Pop();
        for (void* node : nodes)
            pool->Push(node);
    }
}
BENCHMARK(BM_NodePoolPopPush);

void BM_MemAllocateFree(benchmark::State& state)
{
    void* nodes[32];
    for (auto _ : state)
    {
        for (void*& node : nodes)
            node = MEM::Allocate(56);
        for (void* node : nodes)
            MEM::Free(node);
    }
}
BENCHMARK(BM_MemAllocateFree);
} // namespace

BENCHMARK_MAIN();
