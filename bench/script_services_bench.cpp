// Script runtime services beside their peers: finding a script interface among 1,000 ids against
// std::unordered_map keyed on the 128-bit id, and emitting a named signal to 8 listeners against
// 8 plain virtual calls on the same listeners.
#include "script/named_signal.h"
#include "script/script_interface.h"
#include "script/script_services.h"

#include "core/hash.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

namespace
{
using namespace KMT;

constexpr u32 INTERFACE_COUNT = 1000;
constexpr u32 LISTENER_COUNT = 8;

// Ids as game objects have them: two unrelated 64-bit words.
std::vector<SCRIPT_INTERFACE_ID> MakeIds()
{
    std::mt19937_64 random(12345);
    std::vector<SCRIPT_INTERFACE_ID> ids(INTERFACE_COUNT);
    for (SCRIPT_INTERFACE_ID& id : ids)
        id = SCRIPT_INTERFACE_ID{random(), random()};
    return ids;
}

// The lookup order: every id once, shuffled, so no bucket stays warm by pattern.
std::vector<u32> MakeOrder()
{
    std::vector<u32> order(INTERFACE_COUNT);
    for (u32 i = 0; i < INTERFACE_COUNT; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(99));
    return order;
}

void BM_InterfaceManagerFind(benchmark::State& state)
{
    const std::vector<SCRIPT_INTERFACE_ID> ids = MakeIds();
    const std::vector<u32> order = MakeOrder();
    std::vector<std::unique_ptr<SCRIPT_INTERFACE>> interfaces;
    for (const SCRIPT_INTERFACE_ID& id : ids)
    {
        interfaces.push_back(std::make_unique<SCRIPT_INTERFACE>());
        SCRIPT_INTERFACE_MANAGER::Register(&interfaces.back()->GetRegistration(), id);
    }
    const SCRIPT_INTERFACE_MANAGER* manager = SCRIPT_INTERFACE_MANAGER::Get();
    u32 next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(manager->Find(ids[order[next]]));
        next = next + 1 == INTERFACE_COUNT ? 0 : next + 1;
    }
    interfaces.clear();
    SCRIPT_INTERFACE_MANAGER::Destroy();
}
BENCHMARK(BM_InterfaceManagerFind);

struct ID_HASH
{
    size_t operator()(const SCRIPT_INTERFACE_ID& id) const
    {
        return static_cast<size_t>(id._low ^ (id._high * 0x9E3779B97F4A7C15ull));
    }
};

void BM_InterfaceManagerFindPeerUnorderedMap(benchmark::State& state)
{
    const std::vector<SCRIPT_INTERFACE_ID> ids = MakeIds();
    const std::vector<u32> order = MakeOrder();
    std::vector<std::unique_ptr<SCRIPT_INTERFACE>> interfaces;
    std::unordered_map<SCRIPT_INTERFACE_ID, SCRIPT_INTERFACE*, ID_HASH> map;
    for (const SCRIPT_INTERFACE_ID& id : ids)
    {
        interfaces.push_back(std::make_unique<SCRIPT_INTERFACE>());
        map.emplace(id, interfaces.back().get());
    }
    u32 next = 0;
    for (auto _ : state)
    {
        const auto found = map.find(ids[order[next]]);
        benchmark::DoNotOptimize(found != map.end() ? found->second : nullptr);
        next = next + 1 == INTERFACE_COUNT ? 0 : next + 1;
    }
}
BENCHMARK(BM_InterfaceManagerFindPeerUnorderedMap);

class COUNTING_LISTENER : public SIGNAL_LISTENER
{
public:
    void OnSignal(u32 hash, void* argument, void*) override { _sum += hash + (argument != nullptr ? 1 : 0); }
    u64 _sum = 0;
};

void BM_NamedSignalEmit8(benchmark::State& state)
{
    NAMED_SIGNAL_TABLE table;
    COUNTING_LISTENER listeners[LISTENER_COUNT];
    for (COUNTING_LISTENER& listener : listeners)
        table.Connect("bench.signal", &listener);
    NAMED_SIGNAL* node = table.FindByHash(StringCrc32("bench.signal"));
    int argument = 0;
    for (auto _ : state)
        node->Emit(&argument, nullptr);
    benchmark::DoNotOptimize(listeners[0]._sum);
    for (COUNTING_LISTENER& listener : listeners)
        table.Disconnect("bench.signal", &listener);
}
BENCHMARK(BM_NamedSignalEmit8);

void BM_NamedSignalEmit8PeerVirtualCalls(benchmark::State& state)
{
    COUNTING_LISTENER listeners[LISTENER_COUNT];
    SIGNAL_LISTENER* targets[LISTENER_COUNT];
    for (u32 i = 0; i < LISTENER_COUNT; ++i)
        targets[i] = &listeners[i];
    const u32 hash = StringCrc32("bench.signal");
    int argument = 0;
    for (auto _ : state)
    {
        // Through pointers the compiler cannot see: plain indirect calls.
        benchmark::DoNotOptimize(targets);
        for (SIGNAL_LISTENER* target : targets)
            target->OnSignal(hash, &argument, nullptr);
    }
    benchmark::DoNotOptimize(listeners[0]._sum);
}
BENCHMARK(BM_NamedSignalEmit8PeerVirtualCalls);
} // namespace

BENCHMARK_MAIN();
