// VCE_GRAPH, a graph definition: its elements in evaluation order with their parameters and
// links, its alias names, its flags and the pin totals that size every instance.
#pragma once

#include "core/array.h"
#include "core/listener_list.h"
#include "core/spin_lock.h"
#include "core/string.h"
#include "core/types.h"

#include <atomic>

namespace KMT
{
class CHUNK_STREAM;
class VCE_ELEMENT;
class VCE_GRAPH_INSTANCE;

struct VCE_ALIAS_NAME
{
    STRING _name;
    u32 _crc = 0;
};

// Who asks for a load, named in its error message.
struct VCE_GRAPH_SOURCE
{
    u32 _classId = 0;
    u32 _instanceId = 0;
};

class VCE_GRAPH
{
public:
    // Bit 0: no update while game time is frozen.
    static constexpr u32 FLAG_NO_UPDATE_DURING_PAUSE = 1;
    // The stored-form versions this reader takes.
    static constexpr u32 LAST_STREAM_VERSION = 3;

    VCE_GRAPH();
    VCE_GRAPH(const VCE_GRAPH&) = delete;
    VCE_GRAPH& operator=(const VCE_GRAPH&) = delete;
    // Waits for its pool jobs (which then build nothing), tells the listeners (instances), then
    // deletes elements, pruned elements, alias names and pooled instances.
    virtual ~VCE_GRAPH();

    // Null, nothing added, when an alias of that CRC exists.
    VCE_ALIAS_NAME* AddAliasName(const STRING& name);
    void DeleteAliasNames();
    // 1 when appended, 0 when the element is in the list already.
    u32 AddElement(VCE_ELEMENT* element);
    // Releases the pins of and deletes every element, pruned ones included.
    void ClearElements();
    // Replaces the content from a graph stream. False, with error set when given, for an
    // unsupported version (graph unchanged) or a stream that is cut short, corrupt or names an
    // unregistered type (graph left empty).
    bool Read(CHUNK_STREAM& stream, const VCE_GRAPH_SOURCE& source = {}, STRING* error = nullptr);
    // Sums the declared pin counts; then fills the instance pool.
    void Finalize();

    // The pruned elements, which the graph keeps until it clears its elements.
    void KeepRemoved(VCE_ELEMENT* element);

    ARRAY<VCE_ELEMENT*>& GetElements() { return _elements; }
    const ARRAY<VCE_ELEMENT*>& GetElements() const { return _elements; }
    const ARRAY<VCE_ALIAS_NAME*>& GetAliasNames() const { return _aliasNames; }
    u32 GetFlags() const { return _flags; }
    void SetFlags(u32 flags) { _flags = flags; }
    u32 GetInputTotal() const { return _inputTotal; }
    u32 GetOutputTotal() const { return _outputTotal; }
    LOCKED_LISTENER_LIST& GetListeners() { return _listeners; }
    u32 GetRemovedCount() const { return _removed.GetCount(); }

    // Instance pool.
    void SetPoolSize(u32 size);
    u32 GetPoolSize() const { return _poolSize; }
    // The last pooled instance (the caller owns it), or null; a take below the pool size asks
    // for a replacement.
    VCE_GRAPH_INSTANCE* TakeInstance();
    void PutInstance(VCE_GRAPH_INSTANCE* instance);
    u32 GetPooledCount();
    // Pool jobs submitted so far (each builds one instance).
    u32 GetPoolJobsSubmitted() const { return _poolJobsSubmitted.load(std::memory_order_relaxed); }
    // A pool job's body: one instance into the pool, unless the graph is going.
    void RunPoolJob();

private:
    // The alias names (kept by version 3 only) and version 3's flags.
    bool ReadAliasNames(CHUNK_STREAM& stream, u32 version, const VCE_GRAPH_SOURCE& source, STRING* error);
    bool ReadElements(CHUNK_STREAM& stream, u32 version, const VCE_GRAPH_SOURCE& source, STRING* error);
    void SubmitPoolJobs(u32 count);
    // Returns once no pool job is queued or running; with going, those left build nothing.
    void WaitForPoolJobs(bool going);

    LOCKED_LISTENER_LIST _listeners;
    ARRAY<VCE_ALIAS_NAME*> _aliasNames;
    ARRAY<VCE_ELEMENT*> _elements;
    u32 _flags = FLAG_NO_UPDATE_DURING_PAUSE;
    u32 _inputTotal = 0;
    u32 _outputTotal = 0;
    ARRAY<VCE_GRAPH_INSTANCE*> _pool;
    SPIN_LOCK _poolLock;
    u32 _poolSize = 1;
    ARRAY<VCE_ELEMENT*> _removed;
    std::atomic<u32> _poolJobsSubmitted{0};
    std::atomic<u32> _pendingPoolJobs{0};
    std::atomic<bool> _going{false};
};
} // namespace KMT
