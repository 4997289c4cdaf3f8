// The load dependency graph: edges with their use counts, the one-scene rule, and releases that
// visit each node once.
#include "data/containers/load_dependency_graph.h"

#include "data/containers/data_container.h"

#include "object_model/com_instance.h"
#include "object_model/com_service.h"
#include "object_model/communicator.h"

namespace KMT
{
namespace
{
constexpr u32 GRAPH_AREA = 4000;
constexpr u32 GRAPH_SCENE = 4011;
constexpr u32 GRAPH_SCRIPT_TIMER = 4077;
constexpr u32 GRAPH_SEQUENCE = 4288;
constexpr u32 GRAPH_SCRIPT_FUNCTION = 4410;

bool IsNullIds(const COM_ID& ids)
{
    return ids._classId == 0 && ids._instanceId == 0;
}

void RemoveNode(ARRAY<LOAD_DEPENDENCY_NODE*>& list, const LOAD_DEPENDENCY_NODE* node)
{
    for (u32 i = list.GetCount(); i-- > 0;)
    {
        if (list[i] == node)
            list.EraseAt(i);
    }
}
} // namespace

LOAD_DEPENDENCY_NODE::LOAD_DEPENDENCY_NODE(const COM_ID& ids, float priority) : _ids(ids), _priority(priority)
{
    const i32 instanceId = static_cast<i32>(ids._instanceId);
    if (instanceId >= 0)
        return;
    const i32 classId = static_cast<i32>(ids._classId);
    if (!FindComInstanceById(_handle, classId, instanceId))
    {
        if (COM_SERVICE* service = COM_SERVICE::Get())
            _handle.Assign(service->GetInstance(classId, instanceId));
    }
}

bool LOAD_DEPENDENCY_NODE::CountsUseOf(const LOAD_DEPENDENCY_NODE* held) const
{
    const bool counter = _ids._classId == GRAPH_SCENE || _ids._classId == GRAPH_SCRIPT_FUNCTION;
    const bool counted =
        held->_ids._classId == GRAPH_SCRIPT_FUNCTION || held->_ids._classId == GRAPH_SEQUENCE;
    return counter && counted;
}

bool LOAD_DEPENDENCY_NODE::Holds(const LOAD_DEPENDENCY_NODE* node) const
{
    return _held.Contains(const_cast<LOAD_DEPENDENCY_NODE*>(node));
}

void LOAD_DEPENDENCY_NODE::AddHeld(LOAD_DEPENDENCY_NODE* held)
{
    if (Holds(held))
        return;
    if (CountsUseOf(held))
        ++held->_useCount;
    _held.PushBack(held);
}

void LOAD_DEPENDENCY_NODE::AddHolder(LOAD_DEPENDENCY_NODE* holder)
{
    if (_holders.Contains(holder))
        return;
    // An area, timer or script function belongs to one scene at a time.
    const bool scoped = _ids._classId == GRAPH_AREA || _ids._classId == GRAPH_SCRIPT_TIMER ||
                        _ids._classId == GRAPH_SCRIPT_FUNCTION;
    if (scoped && _holders.GetCount() == 1 && _holders[0]->_ids._classId == GRAPH_SCENE &&
        holder->_ids._classId == GRAPH_SCENE)
    {
        RemoveNode(_holders[0]->_held, this);
        _holders.Clear();
    }
    _holders.PushBack(holder);
}

void LOAD_DEPENDENCY_NODE::Unlink(LOAD_DEPENDENCY_NODE* holder, LOAD_DEPENDENCY_NODE* held)
{
    RemoveNode(holder->_held, held);
    RemoveNode(held->_holders, holder);
}

COM_INSTANCE* LOAD_DEPENDENCY_NODE::FindInstance() const
{
    if (static_cast<i32>(_ids._instanceId) < 0)
        return _handle.Get();
    COM_SERVICE* service = COM_SERVICE::Get();
    return service != nullptr
               ? service->GetInstance(static_cast<i32>(_ids._classId), static_cast<i32>(_ids._instanceId))
               : nullptr;
}

// ---------------------------------------------------------------------------------------------

LOAD_DEPENDENCY_GRAPH& LOAD_DEPENDENCY_GRAPH::Get()
{
    static LOAD_DEPENDENCY_GRAPH graph;
    return graph;
}

LOAD_DEPENDENCY_GRAPH::~LOAD_DEPENDENCY_GRAPH()
{
    Clear();
}

void LOAD_DEPENDENCY_GRAPH::Clear()
{
    SPIN_LOCK_SCOPE scope(_lock);
    for (LOAD_DEPENDENCY_NODE* node : _nodes)
        delete node;
    _nodes.Clear();
}

LOAD_DEPENDENCY_NODE* LOAD_DEPENDENCY_GRAPH::FindNode(const COM_ID& ids)
{
    SPIN_LOCK_SCOPE scope(_lock);
    for (LOAD_DEPENDENCY_NODE* node : _nodes)
    {
        if (node->Is(ids))
            return node;
    }
    return nullptr;
}

u32 LOAD_DEPENDENCY_GRAPH::GetNodeCount()
{
    SPIN_LOCK_SCOPE scope(_lock);
    return _nodes.GetCount();
}

LOAD_DEPENDENCY_NODE* LOAD_DEPENDENCY_GRAPH::FindOrCreate(const COM_ID& ids, float priority)
{
    if (LOAD_DEPENDENCY_NODE* node = FindNode(ids))
        return node;
    LOAD_DEPENDENCY_NODE* node = new LOAD_DEPENDENCY_NODE(ids, priority);
    _nodes.PushBack(node);
    return node;
}

void LOAD_DEPENDENCY_GRAPH::AddDependency(const COM_ID& holder, const COM_ID& held, float priority)
{
    if (SameComIds(holder, held))
        return;
    SPIN_LOCK_SCOPE scope(_lock);
    LOAD_DEPENDENCY_NODE* holderNode = IsNullIds(holder) ? nullptr : FindOrCreate(holder, priority);
    LOAD_DEPENDENCY_NODE* heldNode = FindOrCreate(held, priority);
    if (holderNode == nullptr || heldNode->Holds(holderNode))
        return;
    holderNode->AddHeld(heldNode);
    heldNode->AddHolder(holderNode);
}

void LOAD_DEPENDENCY_GRAPH::Release(const COM_ID& ids, bool keepTop, u32 flag)
{
    SPIN_LOCK_SCOPE scope(_lock);
    LOAD_DEPENDENCY_NODE* node = FindNode(ids);
    if (node == nullptr)
        return;
    ARRAY<LOAD_DEPENDENCY_NODE*> collected;
    ReleaseNode(node, keepTop, flag, collected);
    for (LOAD_DEPENDENCY_NODE* gone : collected)
    {
        while (!gone->_holders.IsEmpty())
            LOAD_DEPENDENCY_NODE::Unlink(gone->_holders[gone->_holders.GetCount() - 1], gone);
        while (!gone->_held.IsEmpty())
            LOAD_DEPENDENCY_NODE::Unlink(gone, gone->_held[gone->_held.GetCount() - 1]);
    }
    for (u32 i = _nodes.GetCount(); i-- > 0;)
    {
        if (collected.Contains(_nodes[i]))
        {
            delete _nodes[i];
            _nodes.EraseAt(i);
        }
    }
}

void LOAD_DEPENDENCY_GRAPH::ReleaseNode(LOAD_DEPENDENCY_NODE* node, bool keepTop, u32 flag,
                                        ARRAY<LOAD_DEPENDENCY_NODE*>& collected)
{
    // A node reached again through a cycle was already walked in this release: walking it twice
    // would never end on a cycle of holders.
    const bool wasVisited = node->_visited != 0;
    if (wasVisited)
        return;
    if (!keepTop)
    {
        collected.PushBack(node);
        node->_visited = 1;
    }
    for (u32 i = node->_held.GetCount(); i-- > 0;)
    {
        if (i >= node->_held.GetCount())
            continue;
        LOAD_DEPENDENCY_NODE* held = node->_held[i];
        if (node->CountsUseOf(held) && held->_useCount > 0)
            --held->_useCount;
        if (held->_useCount > 0)
        {
            LOAD_DEPENDENCY_NODE::Unlink(node, held);
            continue;
        }
        ReleaseNode(held, false, flag, collected);
        if (held->_visited != 0)
            LOAD_DEPENDENCY_NODE::Unlink(node, held);
    }
    if (keepTop)
        return;
    COM_INSTANCE* record = node->FindInstance();
    if (record != nullptr && record->IsReady())
    {
        if (COMMUNICATOR* object = record->PeekObject())
            object->Unload(false, flag, node->_priority);
    }
}
} // namespace KMT
