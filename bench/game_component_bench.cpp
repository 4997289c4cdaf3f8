// The life cycle of 10,000 objects of four components (targets marked, object steps queued,
// queues run) against a plain loop calling the same hooks (component and instance data) in priority
// order.
#include "bench/bench_component.h"
#include "game_objects/game_component.h"
#include "game_objects/game_component_steps.h"
#include "game_objects/game_engine.h"
#include "game_objects/game_object.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using namespace KMT;

namespace
{
constexpr u32 OBJECT_COUNT = 10000;

struct BENCH_WORLD
{
    BENCH_WORLD()
    {
        GAME_ENGINE::Destroy();
        GAME_ENGINE::Create();
        _type = new GC_DESCRIPTOR("GC_BENCH_PART", "", nullptr);
        for (u32 i = 0; i < OBJECT_COUNT; ++i)
        {
            _objects.push_back(std::make_unique<GAME_OBJECT>());
            for (const i32 priority : BENCH_PRIORITIES)
                _objects.back()->AddComponent(new BENCH_COMPONENT(_type, priority));
        }
    }
    ~BENCH_WORLD()
    {
        for (std::unique_ptr<GAME_OBJECT>& object : _objects)
            object->DeleteComponents();
        _objects.clear();
        GAME_ENGINE::Destroy();
    }
    // Times the object steps that fill the queue apart from the queue's run.
    template <typename STEP> void Run(STEP step)
    {
        COMPONENT_STEP_QUEUE queue;
        const auto start = std::chrono::steady_clock::now();
        for (std::unique_ptr<GAME_OBJECT>& object : _objects)
            step(*object, queue);
        const auto filled = std::chrono::steady_clock::now();
        queue.Run();
        _fillSeconds += std::chrono::duration<double>(filled - start).count();
        _runSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - filled).count();
    }

    GC_DESCRIPTOR* _type = nullptr;
    std::vector<std::unique_ptr<GAME_OBJECT>> _objects;
    double _fillSeconds = 0.0;
    double _runSeconds = 0.0;
};

void BM_LifeCycleThroughStepQueues(benchmark::State& state)
{
    BENCH_WORLD world;
    for (auto _ : state)
    {
        for (std::unique_ptr<GAME_OBJECT>& object : world._objects)
            object->MarkActivate();
        world.Run([](GAME_OBJECT& o, COMPONENT_STEP_QUEUE& q) { o.Instantiate(q); });
        world.Run([](GAME_OBJECT& o, COMPONENT_STEP_QUEUE& q) { o.RegisterThread(q); });
        world.Run([](GAME_OBJECT& o, COMPONENT_STEP_QUEUE& q) { o.RegisterMain(q); });
        world.Run([](GAME_OBJECT& o, COMPONENT_STEP_QUEUE& q) { o.Activate(q); });
        for (std::unique_ptr<GAME_OBJECT>& object : world._objects)
            object->MarkUnregister();
        world.Run([](GAME_OBJECT& o, COMPONENT_STEP_QUEUE& q) { o.Deactivate(q); });
        world.Run([](GAME_OBJECT& o, COMPONENT_STEP_QUEUE& q) { o.UnregisterMain(q); });
        world.Run([](GAME_OBJECT& o, COMPONENT_STEP_QUEUE& q) { o.UnregisterThread(q); });
        world.Run([](GAME_OBJECT& o, COMPONENT_STEP_QUEUE& q) { o.Release(q); });
    }
    state.SetItemsProcessed(state.iterations() * OBJECT_COUNT);
    const double iterations = static_cast<double>(state.iterations());
    state.counters["fill_ms"] = world._fillSeconds * 1000.0 / iterations;
    state.counters["run_ms"] = world._runSeconds * 1000.0 / iterations;
}
BENCHMARK(BM_LifeCycleThroughStepQueues)->Unit(benchmark::kMillisecond);

// The peer: the same hooks the steps call (the component's, then its instance data's on the way
// up; the instance data's first on the way down), called directly over the components sorted by
// priority once.
void BM_LifeCyclePlainLoop(benchmark::State& state)
{
    BENCH_WORLD world;
    std::vector<BENCH_COMPONENT*> components;
    for (std::unique_ptr<GAME_OBJECT>& object : world._objects)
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
        {
            component->RegisterThread(PROPERTY_NODE());
            component->GetInstanceData()->OnRegisterThread(PROPERTY_NODE());
        }
        for (BENCH_COMPONENT* component : components)
        {
            component->RegisterMain(PROPERTY_NODE());
            component->GetInstanceData()->OnRegisterMain(PROPERTY_NODE());
        }
        for (BENCH_COMPONENT* component : components)
        {
            component->Activate(PROPERTY_NODE());
            component->GetInstanceData()->OnActivate(PROPERTY_NODE());
        }
        for (auto it = components.rbegin(); it != components.rend(); ++it)
        {
            (*it)->GetInstanceData()->OnDeactivate();
            (*it)->Deactivate();
        }
        for (auto it = components.rbegin(); it != components.rend(); ++it)
        {
            (*it)->GetInstanceData()->OnUnregisterMain();
            (*it)->UnregisterMain();
        }
        for (auto it = components.rbegin(); it != components.rend(); ++it)
        {
            (*it)->GetInstanceData()->OnUnregisterThread();
            (*it)->UnregisterThread();
        }
        for (auto it = components.rbegin(); it != components.rend(); ++it)
            (*it)->Release();
    }
    state.SetItemsProcessed(state.iterations() * OBJECT_COUNT);
}
BENCHMARK(BM_LifeCyclePlainLoop)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
