// The instance pool of a graph definition: ready instances built ahead of need, the first at
// once and the others on job workers.
#include "GameEngine/Sources/Variables/vce_graph.h"

#include "GameEngine/Sources/Variables/vce_graph_instance.h"

#include "kernel/job.h"

#include <thread>

namespace KMT
{
namespace
{
constexpr u32 POOL_JOB_PRIORITY = 1;

// Builds one instance of its graph into the pool. The graph waits for its pool jobs before it
// goes (rather than have them listen to it: a job building under its own lock would join the
// graph's listener list while the graph's destructor, holding that list, waits for the job).
class VCE_POOL_JOB : public JOB
{
public:
    explicit VCE_POOL_JOB(VCE_GRAPH& graph) : _graph(graph) { _priority = POOL_JOB_PRIORITY; }

    void Execute() override { _graph.RunPoolJob(); }

private:
    VCE_GRAPH& _graph;
};
} // namespace

void VCE_GRAPH::RunPoolJob()
{
    if (!_going.load(std::memory_order_acquire))
        PutInstance(new VCE_GRAPH_INSTANCE(*this, false));
    // The last touch of the graph: once the count is 0 its destructor may go on.
    _pendingPoolJobs.fetch_sub(1, std::memory_order_acq_rel);
}

void VCE_GRAPH::WaitForPoolJobs(bool going)
{
    if (going)
        _going.store(true, std::memory_order_release);
    while (_pendingPoolJobs.load(std::memory_order_acquire) != 0)
    {
        // Queued jobs are run here (they build nothing now); running ones are waited for.
        JOB_MANAGER* manager = JOB_MANAGER::Peek();
        if (manager == nullptr || (!manager->TryRunOne(POOL_JOB_PRIORITY) && !manager->TryRunOne(0)))
            std::this_thread::yield();
    }
}

void VCE_GRAPH::SubmitPoolJobs(u32 count)
{
    JOB_MANAGER* manager = JOB_MANAGER::Peek();
    for (u32 i = 0; i < count; ++i)
    {
        _poolJobsSubmitted.fetch_add(1, std::memory_order_relaxed);
        _pendingPoolJobs.fetch_add(1, std::memory_order_acq_rel);
        auto* job = new VCE_POOL_JOB(*this);
        if (manager != nullptr)
            manager->Submit(job);
        else
            job->Run();
    }
}

void VCE_GRAPH::SetPoolSize(u32 size)
{
    u32 old;
    {
        SPIN_LOCK_SCOPE scope(_poolLock);
        _pool.Reserve(size);
        old = _poolSize;
        _poolSize = size;
    }
    if (old < size)
        SubmitPoolJobs(size - old);
}

VCE_GRAPH_INSTANCE* VCE_GRAPH::TakeInstance()
{
    VCE_GRAPH_INSTANCE* instance = nullptr;
    bool replace = false;
    {
        SPIN_LOCK_SCOPE scope(_poolLock);
        if (_pool.IsEmpty())
            return nullptr;
        instance = _pool.GetLastElement();
        _pool.PopBack();
        replace = _pool.GetCount() < _poolSize;
    }
    instance->ListenToGraph();
    if (replace)
        SubmitPoolJobs(1);
    return instance;
}
} // namespace KMT
