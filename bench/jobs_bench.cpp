// Job system overheads beside oneTBB: empty jobs, jobs with a dependent, and a parallel sum
// over 16 workers (our pool grown to 16 high-priority workers, a 16-slot task_arena for TBB).
#include "kernel/job.h"

#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <atomic>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace
{
using namespace KMT;

constexpr int JOB_COUNT = 4096;
// KMT_BENCH_WORKERS overrides the 16 workers on both sides, to see how contention scales.
unsigned WorkerCount()
{
    const char* text = std::getenv("KMT_BENCH_WORKERS");
    const int count = text != nullptr ? std::atoi(text) : 0;
    return count > 0 ? static_cast<unsigned>(count) : 16;
}
const unsigned WORKERS = WorkerCount();
constexpr size_t SUM_COUNT = 1 << 24;
constexpr size_t SUM_CHUNKS = 64;

JOB_MANAGER* Manager()
{
    // The pool this machine's hardware gives, grown (or made) to the measured size.
    JOB_MANAGER* manager = JOB_MANAGER::Peek();
    if (manager == nullptr)
        manager = WORKERS >= 12 ? JOB_MANAGER::CreateInstance() : JOB_MANAGER::CreateInstance(WORKERS, 8);
    while (manager->GetHighWorkerCount() < WORKERS)
        manager->AddWorker();
    return manager;
}

tbb::task_arena& Arena()
{
    static tbb::task_arena arena(static_cast<int>(WORKERS));
    return arena;
}

class EMPTY_JOB : public JOB
{
public:
    void Execute() override { benchmark::DoNotOptimize(this); }
};

// Reusable (persistent) jobs: the scheduling cost alone.
void BM_Jobs_Empty(benchmark::State& state)
{
    JOB_MANAGER* manager = Manager();
    std::vector<EMPTY_JOB> jobs(JOB_COUNT);
    for (EMPTY_JOB& job : jobs)
        job._persistent = 1;
    for (auto _ : state)
    {
        for (EMPTY_JOB& job : jobs)
            manager->Submit(&job);
        for (EMPTY_JOB& job : jobs)
            job.Wait(true);
    }
    state.SetItemsProcessed(state.iterations() * JOB_COUNT);
}
BENCHMARK(BM_Jobs_Empty)->UseRealTime();

// Fresh jobs each round, as task_group allocates a task per run (MEM's allocation included).
void BM_Jobs_Empty_Allocated(benchmark::State& state)
{
    JOB_MANAGER* manager = Manager();
    std::vector<EMPTY_JOB*> jobs(JOB_COUNT);
    for (auto _ : state)
    {
        for (EMPTY_JOB*& job : jobs)
        {
            job = new EMPTY_JOB();
            job->AddReference(); // held for the wait
            manager->Submit(job);
        }
        for (EMPTY_JOB* job : jobs)
        {
            job->Wait(true);
            job->Release();
        }
    }
    state.SetItemsProcessed(state.iterations() * JOB_COUNT);
}
BENCHMARK(BM_Jobs_Empty_Allocated)->UseRealTime();

void BM_Tbb_TaskGroup_Empty(benchmark::State& state)
{
    tbb::task_arena& arena = Arena();
    for (auto _ : state)
    {
        arena.execute(
            []
            {
                tbb::task_group group;
                for (int i = 0; i < JOB_COUNT; ++i)
                    group.run([] { benchmark::ClobberMemory(); });
                group.wait();
            });
    }
    state.SetItemsProcessed(state.iterations() * JOB_COUNT);
}
BENCHMARK(BM_Tbb_TaskGroup_Empty)->UseRealTime();

// Pairs: the second job of each pair waits for the first (counted as two jobs).
void BM_Jobs_WithDependent(benchmark::State& state)
{
    JOB_MANAGER* manager = Manager();
    constexpr int PAIRS = JOB_COUNT / 2;
    std::vector<EMPTY_JOB> firsts(PAIRS);
    std::vector<EMPTY_JOB> dependents(PAIRS);
    for (int i = 0; i < PAIRS; ++i)
    {
        firsts[i]._persistent = 1;
        dependents[i]._persistent = 1;
    }
    for (auto _ : state)
    {
        for (int i = 0; i < PAIRS; ++i)
        {
            // The reference AddPrerequisite consumes; the dependent's own is released by its run.
            firsts[i].AddReference();
            dependents[i].AddPrerequisite(&firsts[i]);
            manager->SubmitWhenReady(&dependents[i]);
            manager->Submit(&firsts[i]);
        }
        for (EMPTY_JOB& dependent : dependents)
            dependent.Wait(true);
        // A first job is idle again once its last reference went.
        for (EMPTY_JOB& first : firsts)
            while (first._referenceCount.load(std::memory_order_acquire) != 1 ||
                   first._firstDependent.load(std::memory_order_acquire) != 0)
            {
            }
    }
    state.SetItemsProcessed(state.iterations() * JOB_COUNT);
}
BENCHMARK(BM_Jobs_WithDependent)->UseRealTime();

// TBB's form of a dependent: the first task spawns its continuation into the group.
void BM_Tbb_TaskGroup_WithDependent(benchmark::State& state)
{
    tbb::task_arena& arena = Arena();
    for (auto _ : state)
    {
        arena.execute(
            []
            {
                tbb::task_group group;
                for (int i = 0; i < JOB_COUNT / 2; ++i)
                    group.run(
                        [&group]
                        {
                            benchmark::ClobberMemory();
                            group.run([] { benchmark::ClobberMemory(); });
                        });
                group.wait();
            });
    }
    state.SetItemsProcessed(state.iterations() * JOB_COUNT);
}
BENCHMARK(BM_Tbb_TaskGroup_WithDependent)->UseRealTime();

const std::vector<u32>& SumInput()
{
    static const std::vector<u32> values = []
    {
        std::vector<u32> v(SUM_COUNT);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<u32>(i * 2654435761u) >> 20;
        return v;
    }();
    return values;
}

class SUM_JOB : public JOB
{
public:
    void Execute() override
    {
        u64 sum = 0;
        for (size_t i = _begin; i < _end; ++i)
            sum += (*_values)[i];
        *_out = sum;
    }
    const std::vector<u32>* _values = nullptr;
    size_t _begin = 0;
    size_t _end = 0;
    u64* _out = nullptr;
};

void BM_Jobs_ParallelSum(benchmark::State& state)
{
    JOB_MANAGER* manager = Manager();
    const std::vector<u32>& values = SumInput();
    const u64 expected = std::accumulate(values.begin(), values.end(), u64{0});
    std::vector<SUM_JOB> jobs(SUM_CHUNKS);
    std::vector<u64> partial(SUM_CHUNKS);
    for (size_t c = 0; c < SUM_CHUNKS; ++c)
    {
        jobs[c]._persistent = 1;
        jobs[c]._values = &values;
        jobs[c]._begin = c * SUM_COUNT / SUM_CHUNKS;
        jobs[c]._end = (c + 1) * SUM_COUNT / SUM_CHUNKS;
        jobs[c]._out = &partial[c];
    }
    for (auto _ : state)
    {
        for (SUM_JOB& job : jobs)
            manager->Submit(&job);
        manager->WakeWorkers();
        for (SUM_JOB& job : jobs)
            job.Wait(true);
        const u64 sum = std::accumulate(partial.begin(), partial.end(), u64{0});
        if (sum != expected)
            state.SkipWithError("wrong sum");
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * SUM_COUNT * sizeof(u32));
}
BENCHMARK(BM_Jobs_ParallelSum)->UseRealTime();

void BM_Tbb_ParallelFor_Sum(benchmark::State& state)
{
    const std::vector<u32>& values = SumInput();
    const u64 expected = std::accumulate(values.begin(), values.end(), u64{0});
    std::vector<u64> partial(SUM_CHUNKS);
    tbb::task_arena& arena = Arena();
    for (auto _ : state)
    {
        arena.execute(
            [&]
            {
                tbb::parallel_for(
                    tbb::blocked_range<size_t>(0, SUM_CHUNKS, 1),
                    [&](const tbb::blocked_range<size_t>& range)
                    {
                        for (size_t c = range.begin(); c != range.end(); ++c)
                        {
                            u64 sum = 0;
                            for (size_t i = c * SUM_COUNT / SUM_CHUNKS; i < (c + 1) * SUM_COUNT / SUM_CHUNKS;
                                 ++i)
                                sum += values[i];
                            partial[c] = sum;
                        }
                    },
                    tbb::simple_partitioner());
            });
        const u64 sum = std::accumulate(partial.begin(), partial.end(), u64{0});
        if (sum != expected)
            state.SkipWithError("wrong sum");
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * SUM_COUNT * sizeof(u32));
}
BENCHMARK(BM_Tbb_ParallelFor_Sum)->UseRealTime();

// The sum on the calling thread alone, for scale.
void BM_Serial_Sum(benchmark::State& state)
{
    const std::vector<u32>& values = SumInput();
    for (auto _ : state)
        benchmark::DoNotOptimize(std::accumulate(values.begin(), values.end(), u64{0}));
    state.SetBytesProcessed(state.iterations() * SUM_COUNT * sizeof(u32));
}
BENCHMARK(BM_Serial_Sum)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Workers are stopped and joined before the process ends.
    KMT::JOB_MANAGER::DestroyInstance();
    return 0;
}
