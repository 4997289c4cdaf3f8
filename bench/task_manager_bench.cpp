// One frame of 10,000 trivial tasks spread over the 144 phases, beside a plain loop of
// virtual calls over the same tasks.
#include "kernel/task_manager.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using namespace KMT;

constexpr int TASK_COUNT = 10000;

class COUNTING_TASK : public TASK
{
public:
    explicit COUNTING_TASK(u32 phase) { _phase = phase; }
    void Execute() override { ++_runs; }
    bool IsBound() const override { return true; }
    u64 _runs = 0;
};

std::vector<COUNTING_TASK*> MakeTasks()
{
    std::vector<COUNTING_TASK*> tasks;
    tasks.reserve(TASK_COUNT);
    for (int i = 0; i < TASK_COUNT; ++i)
        tasks.push_back(new COUNTING_TASK(static_cast<u32>(i % FP_COUNT)));
    return tasks;
}

void DestroyTasks(std::vector<COUNTING_TASK*>& tasks, TASK_MANAGER* manager)
{
    for (COUNTING_TASK* task : tasks)
    {
        if (manager != nullptr)
            manager->RemoveTask(task);
        task->_registered = 0;
        delete task;
    }
    tasks.clear();
}

void BM_TaskManagerFrame(benchmark::State& state)
{
    TASK_MANAGER* manager = TASK_MANAGER::Get();
    std::vector<COUNTING_TASK*> tasks = MakeTasks();
    for (COUNTING_TASK* task : tasks)
    {
        manager->AddTask(task);
        task->_registered = 1;
    }
    for (auto _ : state)
        manager->RunFrame();
    state.SetItemsProcessed(state.iterations() * TASK_COUNT);
    DestroyTasks(tasks, manager);
}
BENCHMARK(BM_TaskManagerFrame);

// The peer: the same tasks, in phase order, called through their vtables from an array.
void BM_PlainVirtualLoop(benchmark::State& state)
{
    std::vector<COUNTING_TASK*> tasks = MakeTasks();
    std::vector<TASK*> ordered;
    ordered.reserve(TASK_COUNT);
    for (u32 phase = 0; phase < FP_COUNT; ++phase)
        for (COUNTING_TASK* task : tasks)
            if (task->_phase == phase)
                ordered.push_back(task);
    for (auto _ : state)
    {
        for (TASK* task : ordered)
            task->Execute();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * TASK_COUNT);
    DestroyTasks(tasks, nullptr);
}
BENCHMARK(BM_PlainVirtualLoop);

// An empty frame: 144 lock round trips and counter reads.
void BM_TaskManagerEmptyFrame(benchmark::State& state)
{
    TASK_MANAGER* manager = TASK_MANAGER::Get();
    for (auto _ : state)
        manager->RunFrame();
}
BENCHMARK(BM_TaskManagerEmptyFrame);
} // namespace

BENCHMARK_MAIN();
