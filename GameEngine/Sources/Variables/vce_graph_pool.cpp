// The instance pool of a graph definition: ready instances built ahead of need, the first at
// once and the others on job workers.
#include "GameEngine/Sources/Variables/vce_graph.h"

#include "GameEngine/Sources/Variables/vce_graph_instance.h"

#include "kernel/job.h"

namespace KMT
{
namespace
{
constexpr u32 POOL_JOB_PRIORITY = 1;

// Builds one instance of its graph into the pool, unless the graph went first.
class VCE_POOL_JOB : public JOB
{
public:
    explicit VCE_POOL_JOB(VCE_GRAPH* graph) : _listener(this, &VCE_POOL_JOB::OnGraphGone), _graph(graph)
    {
        _priority = POOL_JOB_PRIORITY;
        if (graph != nullptr)
            graph->GetListeners().AddListener(&_listener);
    }
    ~VCE_POOL_JOB() override { _listener.LeaveAllLists(); }

    void Execute() override
    {
        // The graph's destructor tells this job under its listener lock and then waits here:
        // the instance built under this lock therefore joins no list of the graph (it joins when
        // taken from the pool), or the two would wait for each other.
        SPIN_LOCK_SCOPE scope(_lock);
        if (_graph != nullptr)
            _graph->PutInstance(new VCE_GRAPH_INSTANCE(*_graph, false));
    }

private:
    static void OnGraphGone(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG)
    {
        auto* job = static_cast<VCE_POOL_JOB*>(owner);
        SPIN_LOCK_SCOPE scope(job->_lock);
        job->_graph = nullptr;
    }

    CALLBACK_LISTENER _listener;
    SPIN_LOCK _lock;
    VCE_GRAPH* _graph;
};
} // namespace

void VCE_GRAPH::SubmitPoolJobs(u32 count)
{
    JOB_MANAGER* manager = JOB_MANAGER::Peek();
    for (u32 i = 0; i < count; ++i)
    {
        _poolJobsSubmitted.fetch_add(1, std::memory_order_relaxed);
        auto* job = new VCE_POOL_JOB(this);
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
