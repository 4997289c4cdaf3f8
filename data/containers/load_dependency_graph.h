// LOAD_DEPENDENCY_GRAPH: which loaded communicator keeps which other one loaded. Holders add
// edges when they preload and release themselves when they unload; a release tells everything
// the holder kept (and no one else needs) that it may unload.
#pragma once

#include "object_model/com_handle.h"

#include "core/array.h"
#include "core/spin_lock.h"
#include "core/types.h"

namespace KMT
{
class LOAD_DEPENDENCY_NODE
{
public:
    // A negative instance id names an in-memory instance: the node keeps a handle on it.
    LOAD_DEPENDENCY_NODE(const COM_ID& ids, float priority);

    const COM_ID& GetIds() const { return _ids; }
    bool Is(const COM_ID& ids) const
    {
        return _ids._classId == ids._classId && _ids._instanceId == ids._instanceId;
    }
    const ARRAY<LOAD_DEPENDENCY_NODE*>& GetHolders() const { return _holders; }
    const ARRAY<LOAD_DEPENDENCY_NODE*>& GetHeld() const { return _held; }
    u32 GetUseCount() const { return _useCount; }
    float GetPriority() const { return _priority; }
    bool IsVisited() const { return _visited != 0; }

    void AddHeld(LOAD_DEPENDENCY_NODE* held);
    void AddHolder(LOAD_DEPENDENCY_NODE* holder);
    bool Holds(const LOAD_DEPENDENCY_NODE* node) const;
    // The record of the node's instance: its handle for a negative id, else the object service's.
    COM_INSTANCE* FindInstance() const;

private:
    friend class LOAD_DEPENDENCY_GRAPH;

    // Scenes and script functions count their uses of script functions and sequences.
    bool CountsUseOf(const LOAD_DEPENDENCY_NODE* held) const;
    static void Unlink(LOAD_DEPENDENCY_NODE* holder, LOAD_DEPENDENCY_NODE* held);

    COM_HANDLE _handle;
    COM_ID _ids;
    ARRAY<LOAD_DEPENDENCY_NODE*> _holders;
    ARRAY<LOAD_DEPENDENCY_NODE*> _held;
    u8 _visited = 0;
    float _priority;
    u32 _useCount = 0;
};

class LOAD_DEPENDENCY_GRAPH
{
public:
    // The program's one graph.
    static LOAD_DEPENDENCY_GRAPH& Get();

    LOAD_DEPENDENCY_GRAPH() = default;
    ~LOAD_DEPENDENCY_GRAPH();
    LOAD_DEPENDENCY_GRAPH(const LOAD_DEPENDENCY_GRAPH&) = delete;
    LOAD_DEPENDENCY_GRAPH& operator=(const LOAD_DEPENDENCY_GRAPH&) = delete;

    // The holder keeps the held object; null holder ids only register the held node. No edge
    // against an existing reverse edge.
    void AddDependency(const COM_ID& holder, const COM_ID& held, float priority);
    // Releases the node and everything it keeps that no other use holds; keepTop leaves the node
    // itself loaded and listed.
    void Release(const COM_ID& ids, bool keepTop, u32 flag);
    LOAD_DEPENDENCY_NODE* FindNode(const COM_ID& ids);
    u32 GetNodeCount();
    // Deletes every node (exit and tests).
    void Clear();

private:
    LOAD_DEPENDENCY_NODE* FindOrCreate(const COM_ID& ids, float priority);
    void ReleaseNode(LOAD_DEPENDENCY_NODE* node, bool keepTop, u32 flag,
                     ARRAY<LOAD_DEPENDENCY_NODE*>& collected);

    ARRAY<LOAD_DEPENDENCY_NODE*> _nodes;
    SPIN_LOCK _lock;
};
} // namespace KMT
