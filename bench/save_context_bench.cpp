// Save context measures: adding 10,000 referenced instances to a save's set, new and repeated,
// beside std::unordered_set<u64> inserts of the same {class id, instance id} pairs.
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_database.h"
#include "object_model/com_destroyer.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"
#include "object_model/com_save_context.h"
#include "object_model/com_service.h"
#include "object_model/kernel_class_bank.h"

#include <benchmark/benchmark.h>

#include <unordered_set>
#include <vector>

namespace
{
using namespace KMT;

constexpr u32 INSTANCE_COUNT = 10000;

struct INSTANCES
{
    std::vector<COM_HANDLE> _handles;
    std::vector<KMT::u64> _pairs;
};

INSTANCES& Instances()
{
    static INSTANCES instances;
    if (instances._handles.empty())
    {
        KERNEL_CLASS_MODULE::Create();
        COM_SERVICE::Create();
        DATABASE_SERVICE::Create();
        COM_SERVICE::Get()->SetSwitch(COM_SERVICE::SWITCH_DESTROYER_THREAD_OFF, 1);
        if (COM_DESTROYER::Get() == nullptr)
            COM_DESTROYER::Create();
        COM_CLASS_DESCRIPTOR* descriptor = GetInstantiableClassDescriptor(CLASS_COMMUNICATOR_CONTAINER);
        for (u32 i = 0; i < INSTANCE_COUNT; ++i)
        {
            COM_HANDLE handle(descriptor->NewInstance(nullptr, false));
            instances._pairs.push_back(static_cast<KMT::u64>(static_cast<u32>(handle->GetClassId())) << 32 |
                                       static_cast<u32>(handle->GetInstanceId()));
            instances._handles.push_back(handle);
        }
    }
    return instances;
}

void BM_AddReferencedInstanceNew(benchmark::State& state)
{
    const INSTANCES& instances = Instances();
    COM_SAVE_CONTEXT context;
    for (auto _ : state)
    {
        context.BeginSave();
        for (const COM_HANDLE& handle : instances._handles)
            context.AddReferencedInstance(handle);
        benchmark::DoNotOptimize(context.GetReferencedCount());
        context.EndSave();
    }
    state.SetItemsProcessed(state.iterations() * INSTANCE_COUNT);
}
BENCHMARK(BM_AddReferencedInstanceNew);

void BM_UnorderedSetInsertNew(benchmark::State& state)
{
    const INSTANCES& instances = Instances();
    for (auto _ : state)
    {
        std::unordered_set<KMT::u64> set;
        for (const KMT::u64 pair : instances._pairs)
            set.insert(pair);
        benchmark::DoNotOptimize(set.size());
    }
    state.SetItemsProcessed(state.iterations() * INSTANCE_COUNT);
}
BENCHMARK(BM_UnorderedSetInsertNew);

void BM_AddReferencedInstanceRepeated(benchmark::State& state)
{
    const INSTANCES& instances = Instances();
    COM_SAVE_CONTEXT context;
    context.BeginSave();
    for (const COM_HANDLE& handle : instances._handles)
        context.AddReferencedInstance(handle);
    for (auto _ : state)
    {
        for (const COM_HANDLE& handle : instances._handles)
            context.AddReferencedInstance(handle);
        benchmark::DoNotOptimize(context.GetReferencedCount());
    }
    context.EndSave();
    state.SetItemsProcessed(state.iterations() * INSTANCE_COUNT);
}
BENCHMARK(BM_AddReferencedInstanceRepeated);

void BM_UnorderedSetInsertRepeated(benchmark::State& state)
{
    const INSTANCES& instances = Instances();
    std::unordered_set<KMT::u64> set(instances._pairs.begin(), instances._pairs.end());
    for (auto _ : state)
    {
        for (const KMT::u64 pair : instances._pairs)
            set.insert(pair);
        benchmark::DoNotOptimize(set.size());
    }
    state.SetItemsProcessed(state.iterations() * INSTANCE_COUNT);
}
BENCHMARK(BM_UnorderedSetInsertRepeated);
} // namespace

BENCHMARK_MAIN();
