// Graph evaluation: 1,000 instances of a 32-element float graph on the main thread and over 5
// jobs, beside a plain-C++ floor (the same arithmetic through function pointers over flat
// records); and taking a pooled instance beside building one.
#include "GameEngine/Sources/Variables/vce_element.h"
#include "GameEngine/Sources/Variables/vce_graph.h"
#include "GameEngine/Sources/Variables/vce_graph_instance.h"
#include "GameEngine/Sources/Variables/vce_graph_sorter.h"
#include "GameEngine/Sources/Variables/vce_scheduler.h"

#include "kernel/frame_phases.h"
#include "kernel/job.h"

#include "core/hash.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using namespace KMT;

constexpr u32 INSTANCE_COUNT = 1000;
constexpr u32 ELEMENT_COUNT = 32;
constexpr u32 JOB_COUNT = 5;

// The first element of the chain: its parameter as a float.
class BENCH_SOURCE : public VCE_ELEMENT
{
public:
    static inline VCE_DESCRIPTOR* s_descriptor = nullptr;
    static void Declare(VCE_DESCRIPTOR& descriptor)
    {
        descriptor.SetEvaluate(Evaluate);
        descriptor.AddOutputPin(PT_FLOAT, "Output");
        descriptor.AddParameter("Value", VT_FLOAT, VceFieldOffset(&BENCH_SOURCE::_value));
    }
    static void Evaluate(VCE_ELEMENT& element)
    {
        element.Output(0).SetFloat(static_cast<BENCH_SOURCE&>(element)._value);
    }
    VCE_DESCRIPTOR* GetDescriptor() const override { return s_descriptor; }
    float _value = 1.0f;
};

// Every further element: input times a scale plus an offset.
class BENCH_SCALE_ADD : public VCE_ELEMENT
{
public:
    static inline VCE_DESCRIPTOR* s_descriptor = nullptr;
    static void Declare(VCE_DESCRIPTOR& descriptor)
    {
        descriptor.SetEvaluate(Evaluate);
        descriptor.AddInputPin(PT_FLOAT, "Input", false);
        descriptor.AddOutputPin(PT_FLOAT, "Output");
        descriptor.AddParameter("Offset", VT_FLOAT, VceFieldOffset(&BENCH_SCALE_ADD::_offset));
    }
    static void Evaluate(VCE_ELEMENT& element)
    {
        const auto& self = static_cast<BENCH_SCALE_ADD&>(element);
        element.Output(0).SetFloat(element.Source(0).GetFloat() * 0.999f + self._offset);
    }
    VCE_DESCRIPTOR* GetDescriptor() const override { return s_descriptor; }
    float _offset = 0.5f;
};

void RegisterBenchTypes()
{
    VCE_DESCRIPTOR::RegisterType(BENCH_SOURCE::s_descriptor, "VCE_BENCH_SOURCE",
                                 &CreateElementOfType<BENCH_SOURCE>, "Source", "Bench", "bench",
                                 BENCH_SOURCE::Declare);
    VCE_DESCRIPTOR::RegisterType(BENCH_SCALE_ADD::s_descriptor, "VCE_BENCH_SCALE_ADD",
                                 &CreateElementOfType<BENCH_SCALE_ADD>, "ScaleAdd", "Bench", "bench",
                                 BENCH_SCALE_ADD::Declare);
}

u32 BenchCrc(const char* name)
{
    return Crc32(name, static_cast<u32>(std::strlen(name)));
}

std::unique_ptr<VCE_GRAPH> BuildChain(u32 poolSize)
{
    RegisterBenchTypes();
    auto graph = std::make_unique<VCE_GRAPH>();
    graph->SetPoolSize(0);
    VCE_ELEMENT* previous = nullptr;
    VCE_ELEMENT::Create(BenchCrc("VCE_BENCH_SOURCE"), previous, nullptr);
    graph->AddElement(previous);
    for (u32 i = 1; i < ELEMENT_COUNT; ++i)
    {
        VCE_ELEMENT* element = nullptr;
        VCE_ELEMENT::Create(BenchCrc("VCE_BENCH_SCALE_ADD"), element, nullptr);
        element->GetParameter(BenchCrc("Offset")).SetFloat(0.01f * static_cast<float>(i));
        element->ConnectInput(0, previous, 0);
        graph->AddElement(element);
        previous = element;
    }
    {
        VCE_GRAPH_SORTER sorter(*graph);
        sorter.Sort();
    }
    graph->Finalize();
    graph->SetPoolSize(poolSize);
    return graph;
}

// The floor: the same arithmetic as flat records called through function pointers.
struct FLAT_RECORD
{
    void (*_function)(const FLAT_RECORD& record, float* values);
    u32 _input;
    u32 _output;
    float _parameter;
};

void FlatSource(const FLAT_RECORD& record, float* values)
{
    values[record._output] = record._parameter;
}

void FlatScaleAdd(const FLAT_RECORD& record, float* values)
{
    values[record._output] = values[record._input] * 0.999f + record._parameter;
}

void BM_Graph_FlatFloor(benchmark::State& state)
{
    std::vector<std::vector<FLAT_RECORD>> programs(INSTANCE_COUNT);
    std::vector<std::vector<float>> values(INSTANCE_COUNT, std::vector<float>(ELEMENT_COUNT));
    for (std::vector<FLAT_RECORD>& program : programs)
    {
        program.push_back({FlatSource, 0, 0, 1.0f});
        for (u32 i = 1; i < ELEMENT_COUNT; ++i)
            program.push_back({FlatScaleAdd, i - 1, i, 0.01f * static_cast<float>(i)});
    }
    for (auto _ : state)
    {
        for (u32 k = 0; k < INSTANCE_COUNT; ++k)
        {
            float* data = values[k].data();
            for (const FLAT_RECORD& record : programs[k])
                record._function(record, data);
            benchmark::DoNotOptimize(data);
        }
    }
    state.SetItemsProcessed(state.iterations() * INSTANCE_COUNT * ELEMENT_COUNT);
}
BENCHMARK(BM_Graph_FlatFloor);

void BM_Graph_MainThread(benchmark::State& state)
{
    auto graph = BuildChain(0);
    std::vector<std::unique_ptr<VCE_GRAPH_INSTANCE>> instances;
    for (u32 k = 0; k < INSTANCE_COUNT; ++k)
    {
        instances.push_back(std::make_unique<VCE_GRAPH_INSTANCE>(*graph));
        // Not scheduled: the loop below is the group's walk.
        instances.back()->Start({VCE_UPDATE_KEY::NO_PHASE - 1, VCE_UPDATE_KEY::NO_PHASE, 0});
    }
    graph->SetFlags(0);
    for (auto _ : state)
        for (const auto& instance : instances)
            instance->Update();
    state.SetItemsProcessed(state.iterations() * INSTANCE_COUNT * ELEMENT_COUNT);
}
BENCHMARK(BM_Graph_MainThread);

void BM_Graph_FiveJobs(benchmark::State& state)
{
    if (JOB_MANAGER::Peek() == nullptr)
        JOB_MANAGER::CreateInstance();
    auto graph = BuildChain(0);
    graph->SetFlags(0);
    VCE_SCHEDULER scheduler;
    std::vector<std::unique_ptr<VCE_GRAPH_INSTANCE>> instances;
    const VCE_UPDATE_KEY key = {FP_VARIABLECONNECTOR_INTERNAL_JOB, VCE_UPDATE_KEY::NO_PHASE, JOB_COUNT};
    for (u32 k = 0; k < INSTANCE_COUNT; ++k)
    {
        instances.push_back(std::make_unique<VCE_GRAPH_INSTANCE>(*graph));
        scheduler.Register(instances.back().get(), key);
    }
    VCE_UPDATE_GROUP* group = scheduler.FindGroup(key);
    for (auto _ : state)
    {
        group->Update();
        group->Sync();
    }
    for (const auto& instance : instances)
        scheduler.Unregister(instance.get());
    state.SetItemsProcessed(state.iterations() * INSTANCE_COUNT * ELEMENT_COUNT);
}
BENCHMARK(BM_Graph_FiveJobs)->UseRealTime();

constexpr u32 BATCH = 64;

// Building instances: the batch is timed, deleting it is not.
void BM_Graph_BuildInstance(benchmark::State& state)
{
    auto graph = BuildChain(0);
    std::vector<VCE_GRAPH_INSTANCE*> built(BATCH);
    for (auto _ : state)
    {
        for (VCE_GRAPH_INSTANCE*& instance : built)
            instance = new VCE_GRAPH_INSTANCE(*graph);
        state.PauseTiming();
        for (VCE_GRAPH_INSTANCE* instance : built)
            delete instance;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}
BENCHMARK(BM_Graph_BuildInstance);

// Taking pooled instances (and submitting their replacements): the batch is timed; deleting
// it and waiting for the pool to refill are not.
void BM_Graph_TakePooledInstance(benchmark::State& state)
{
    if (JOB_MANAGER::Peek() == nullptr)
        JOB_MANAGER::CreateInstance();
    auto graph = BuildChain(BATCH);
    std::vector<VCE_GRAPH_INSTANCE*> taken(BATCH);
    for (auto _ : state)
    {
        state.PauseTiming();
        while (graph->GetPooledCount() < BATCH)
            std::this_thread::yield();
        state.ResumeTiming();
        for (VCE_GRAPH_INSTANCE*& instance : taken)
            instance = graph->TakeInstance();
        state.PauseTiming();
        for (VCE_GRAPH_INSTANCE* instance : taken)
            delete instance;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}
BENCHMARK(BM_Graph_TakePooledInstance);
} // namespace

BENCHMARK_MAIN();
