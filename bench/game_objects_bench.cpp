// The game-object world's identity lookup beside its peer: FindObjectEntry among 4,000 registered
// objects (about 4 per bucket of the world's 1,024) and among 100,000, against std::unordered_map
// over the same identities.
#include "game_objects/game_engine.h"
#include "game_objects/game_object.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

namespace
{
using namespace KMT;

struct IDENTITY_HASH
{
    size_t operator()(const GAME_OBJECT_IDENTITY& identity) const
    {
        return std::hash<i64>()(identity._id) ^
               (std::hash<i64>()(identity._contextId) * 0x9E3779B97F4A7C15ull);
    }
};

// Objects with identities as the world makes them: Id the bits of a time in milliseconds,
// ContextId the hash of a context name (0 for a third of them).
struct POPULATION
{
    explicit POPULATION(u32 count)
    {
        std::mt19937_64 random(777);
        double milliseconds = 1500.0;
        for (u32 i = 0; i < count; ++i)
        {
            milliseconds += 0.01 + static_cast<double>(random() % 1000) / 1000.0;
            auto object = std::make_unique<GAME_OBJECT>();
            object->SetIdentity(std::bit_cast<i64>(milliseconds),
                                i % 3 == 0 ? 0 : static_cast<i64>(random() & 0xFFFFFFFFu));
            identities.push_back(object->GetIdentity());
            objects.push_back(std::move(object));
        }
        order.resize(count);
        for (u32 i = 0; i < count; ++i)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), random);
    }
    std::vector<std::unique_ptr<GAME_OBJECT>> objects;
    std::vector<GAME_OBJECT_IDENTITY> identities;
    std::vector<u32> order;
};

void BM_FindObjectEntry(benchmark::State& state)
{
    GAME_ENGINE* world = GAME_ENGINE::Create();
    POPULATION population(static_cast<u32>(state.range(0)));
    for (std::unique_ptr<GAME_OBJECT>& object : population.objects)
        world->RegisterEntry(object.get());
    SPIN_LOCK_SCOPE scope(world->GetWorldLock());
    for (auto _ : state)
        for (const u32 index : population.order)
            benchmark::DoNotOptimize(world->FindObjectEntry(population.identities[index]));
    state.SetItemsProcessed(state.iterations() * static_cast<i64>(population.order.size()));
    for (std::unique_ptr<GAME_OBJECT>& object : population.objects)
        world->UnregisterEntry(object.get());
}

void BM_FindObjectEntryPeerUnorderedMap(benchmark::State& state)
{
    POPULATION population(static_cast<u32>(state.range(0)));
    std::unordered_map<GAME_OBJECT_IDENTITY, GAME_OBJECT_ENTRY*, IDENTITY_HASH> map;
    for (std::unique_ptr<GAME_OBJECT>& object : population.objects)
        map.emplace(object->GetIdentity(), &object->GetEntry());
    for (auto _ : state)
        for (const u32 index : population.order)
            benchmark::DoNotOptimize(map.find(population.identities[index])->second);
    state.SetItemsProcessed(state.iterations() * static_cast<i64>(population.order.size()));
}
} // namespace

BENCHMARK(BM_FindObjectEntry)->Arg(4000)->Arg(100000);
BENCHMARK(BM_FindObjectEntryPeerUnorderedMap)->Arg(4000)->Arg(100000);
BENCHMARK_MAIN();
