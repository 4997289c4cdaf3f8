// The world's requests moving 10,000 registered objects of four components through register,
// activate, deactivate and unregister as factory jobs run at once (mode 0), against a plain loop
// calling the same component hooks in priority order.
#include "bench/bench_component.h"
#include "game_objects/game_component.h"
#include "game_objects/game_engine.h"
#include "game_objects/game_factory.h"
#include "game_objects/game_object.h"
#include "game_objects/types/game_type_descriptors.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace KMT;

namespace
{
constexpr i64 OBJECT_COUNT = 10000;

// A root and its 9,999 children, registered in the world; the root activates its children, so
// one request covers them all.
struct LIFECYCLE_BENCH_WORLD
{
    explicit LIFECYCLE_BENCH_WORLD(bool withComponents = true)
    {
        GAME_ENGINE::Destroy();
        _world = GAME_ENGINE::Create();
        _type = new GC_DESCRIPTOR("GC_LIFECYCLE_BENCH_PART", "", nullptr);
        for (i64 id = 1; id <= OBJECT_COUNT; ++id)
        {
            GAME_OBJECT* object = new GAME_OBJECT();
            object->SetIdentity(id, 0);
            if (id != 1)
                object->SetParentIdentity({1, 0});
            for (const i32 priority : BENCH_PRIORITIES)
                if (withComponents)
                    object->AddComponent(new BENCH_COMPONENT(_type, priority));
            _world->RegisterEntry(object);
            _objects.push_back(object);
        }
    }
    ~LIFECYCLE_BENCH_WORLD()
    {
        // Last child first: each leaves the end of the root's child list.
        for (i64 id = OBJECT_COUNT; id >= 1; --id)
        {
            GAME_OBJECT_REF reference(id, 0);
            _world->RequestDestroyObject(reference, GFM_RUN_HERE);
        }
        GAME_ENGINE::Destroy();
    }

    GAME_ENGINE* _world = nullptr;
    GC_DESCRIPTOR* _type = nullptr;
    std::vector<GAME_OBJECT*> _objects;
};

void RunLifeCycleRequests(benchmark::State& state, bool withComponents)
{
    LIFECYCLE_BENCH_WORLD world(withComponents);
    GAME_OBJECT_REF root(1, 0);
    for (auto _ : state)
    {
        world._world->RequestRegisterObject(root, GFM_RUN_HERE);
        world._world->RequestActivateObject(root, GFM_RUN_HERE);
        world._world->RequestDeactivateObject(root, GFM_RUN_HERE, false);
        world._world->RequestUnregisterObject(root, GFM_RUN_HERE);
    }
    if (!world._objects.back()->IsInState(STATE_RELEASED))
        state.SkipWithError("objects did not come back to released");
    state.SetItemsProcessed(state.iterations() * OBJECT_COUNT);
}

void BM_LifeCycleThroughRequests(benchmark::State& state)
{
    RunLifeCycleRequests(state, true);
}
BENCHMARK(BM_LifeCycleThroughRequests)->Unit(benchmark::kMillisecond);

// The jobs' own share: the same requests over objects without components (no step records).
void BM_LifeCycleRequestsWithoutComponents(benchmark::State& state)
{
    RunLifeCycleRequests(state, false);
}
BENCHMARK(BM_LifeCycleRequestsWithoutComponents)->Unit(benchmark::kMillisecond);

// Destroying the root takes its 9,999 children out of the world first, each leaving the root's
// child list; no peer, the figure shows the list does not cost children * children.
void BM_DestroyRootOfManyChildren(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto world = std::make_unique<LIFECYCLE_BENCH_WORLD>(false);
        GAME_OBJECT_REF root(1, 0);
        state.ResumeTiming();
        world->_world->RequestDestroyObject(root, GFM_RUN_HERE);
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * OBJECT_COUNT);
}
BENCHMARK(BM_DestroyRootOfManyChildren)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peer: the same hooks, called directly over the components sorted by priority once.
void BM_LifeCycleHooksInAPlainLoop(benchmark::State& state)
{
    LIFECYCLE_BENCH_WORLD world;
    std::vector<BENCH_COMPONENT*> components;
    for (GAME_OBJECT* object : world._objects)
        for (GAME_COMPONENT_ABC* component : object->GetComponents())
            components.push_back(static_cast<BENCH_COMPONENT*>(component));
    std::stable_sort(components.begin(), components.end(),
                     [](const BENCH_COMPONENT* a, const BENCH_COMPONENT* b)
                     { return a->GetStepPriority() < b->GetStepPriority(); });
    for (auto _ : state)
    {
        for (BENCH_COMPONENT* component : components)
            component->Instantiate();
        for (BENCH_COMPONENT* component : components)
            component->RegisterThread(PROPERTY_NODE());
        for (BENCH_COMPONENT* component : components)
            component->RegisterMain(PROPERTY_NODE());
        for (BENCH_COMPONENT* component : components)
            component->Activate(PROPERTY_NODE());
        for (auto it = components.rbegin(); it != components.rend(); ++it)
            (*it)->Deactivate();
        for (auto it = components.rbegin(); it != components.rend(); ++it)
            (*it)->UnregisterMain();
        for (auto it = components.rbegin(); it != components.rend(); ++it)
            (*it)->UnregisterThread();
        for (auto it = components.rbegin(); it != components.rend(); ++it)
            (*it)->Release();
    }
    state.SetItemsProcessed(state.iterations() * OBJECT_COUNT);
}
BENCHMARK(BM_LifeCycleHooksInAPlainLoop)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
