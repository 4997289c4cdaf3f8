// Dependency order and pruning of a graph definition's elements.
#include "GameEngine/Sources/Variables/vce_graph_sorter.h"

#include "GameEngine/Sources/Variables/vce_element.h"
#include "GameEngine/Sources/Variables/vce_graph.h"

#include "core/hash.h"

#include <cstring>

namespace KMT
{
namespace
{
struct SORTER_NODE
{
    VCE_ELEMENT* _element = nullptr;
    bool _visited = false;
    ARRAY<u32> _dependencies;
    u32 _dependentCount = 0;
};

// The value type a local-variable element stands for, or VT_NONE for every other type.
u32 LocalVariableType(const VCE_ELEMENT& element)
{
    struct LOCAL_TYPE
    {
        const char* _typeName;
        VARIABLE_TYPE _type;
    };
    static const LOCAL_TYPE localTypes[] = {
        {"VCE_GET_LOCAL_VARIABLE_BOOL", VT_BOOL},         {"VCE_SET_LOCAL_VARIABLE_BOOL", VT_BOOL},
        {"VCE_GET_LOCAL_VARIABLE_INT", VT_INT},           {"VCE_SET_LOCAL_VARIABLE_INT", VT_INT},
        {"VCE_GET_LOCAL_VARIABLE_FLOAT", VT_FLOAT},       {"VCE_SET_LOCAL_VARIABLE_FLOAT", VT_FLOAT},
        {"VCE_GET_LOCAL_VARIABLE_VECTOR_2", VT_VECTOR_2},
    };
    const u32 typeCrc = element.GetDescriptor()->GetTypeCrc();
    for (const LOCAL_TYPE& local : localTypes)
        if (Crc32(local._typeName, static_cast<u32>(std::strlen(local._typeName))) == typeCrc)
            return local._type;
    return VT_NONE;
}

STRING LocalVariableName(VCE_ELEMENT& element)
{
    static const u32 variableNameCrc = Crc32("VariableName", 12);
    VCE_PARAMETER_VIEW view = element.GetParameter(variableNameCrc);
    if (view.IsEmpty() || view.GetType() != VT_STRING)
        return STRING();
    return *static_cast<const STRING*>(view.GetValue());
}

bool SameText(const STRING& a, const STRING& b)
{
    return a.GetLength() == b.GetLength() &&
           std::memcmp(a.GetData(), b.GetData(), static_cast<size_t>(a.GetLength())) == 0;
}

// Appends node's unvisited dependencies, each after its own, in pin order; iterative so that a
// long stored chain cannot exhaust the stack.
void VisitNode(ARRAY<SORTER_NODE>& nodes, u32 node, ARRAY<VCE_ELEMENT*>& output)
{
    struct FRAME
    {
        u32 _node;
        u32 _next;
    };
    ARRAY<FRAME> stack;
    stack.PushBack(FRAME{node, 0});
    while (!stack.IsEmpty())
    {
        FRAME& top = stack.GetLastElement();
        SORTER_NODE& current = nodes[top._node];
        if (top._next == current._dependencies.GetCount())
        {
            const u32 finished = top._node;
            stack.PopBack();
            // The visit's root is appended by the caller.
            if (!stack.IsEmpty())
            {
                output.PushBack(nodes[finished]._element);
                nodes[finished]._visited = true;
            }
            continue;
        }
        const u32 dependency = current._dependencies[top._next++];
        if (!nodes[dependency]._visited)
        {
            // Marked on entry as well, so a node reached twice inside one visit is placed once.
            nodes[dependency]._visited = true;
            stack.PushBack(FRAME{dependency, 0});
        }
    }
}
} // namespace

VCE_GRAPH_SORTER::~VCE_GRAPH_SORTER()
{
    for (VCE_ELEMENT* element : _removed)
        _graph->KeepRemoved(element);
}

bool VCE_GRAPH_SORTER::Sort()
{
    Restore();
    SortByDependencies();
    const bool pruned = PruneUnlinked();
    const bool clashes = PruneLocalVariableClashes();
    Renumber();
    return !pruned && !clashes;
}

void VCE_GRAPH_SORTER::Restore()
{
    while (!_removed.IsEmpty())
    {
        _graph->GetElements().PushBack(_removed[0]);
        _removed.EraseAt(0);
    }
    Renumber();
}

void VCE_GRAPH_SORTER::SortByDependencies()
{
    ARRAY<VCE_ELEMENT*>& elements = _graph->GetElements();
    const u32 count = elements.GetCount();
    ARRAY<SORTER_NODE> nodes;
    nodes.Resize(count);
    for (u32 i = 0; i < count; ++i)
        nodes[i]._element = elements[i];
    for (u32 i = 0; i < count; ++i)
    {
        VCE_ELEMENT* element = elements[i];
        const u32 inputCount = element->GetInputCount();
        for (u32 pin = 0; pin < inputCount && element->GetInputs(); ++pin)
        {
            const VCE_OUTPUT_PIN* linked = element->GetInputs()[pin]._source;
            if (linked == nullptr)
                continue;
            const u32 source = elements.IndexOf(0, linked->_owner);
            if (source == count)
                continue;
            nodes[i]._dependencies.PushBack(source);
            ++nodes[source]._dependentCount;
        }
    }
    ARRAY<VCE_ELEMENT*> output;
    output.Reserve(count);
    for (u32 i = 0; i < count; ++i)
    {
        if (nodes[i]._dependentCount != 0)
            continue;
        VisitNode(nodes, i, output);
        output.PushBack(nodes[i]._element);
        nodes[i]._visited = true;
    }
    elements.Clear();
    for (VCE_ELEMENT* element : output)
        elements.PushBack(element);
    Renumber();
}

bool VCE_GRAPH_SORTER::PruneUnlinked()
{
    ARRAY<VCE_ELEMENT*>& elements = _graph->GetElements();
    bool removedAny = false;
    u32 i = 0;
    while (i < elements.GetCount())
    {
        VCE_ELEMENT* element = elements[i];
        const VCE_DESCRIPTOR* descriptor = element->GetDescriptor();
        bool goes = false;
        for (u32 pin = 0; pin < descriptor->GetInputCount() && !goes; ++pin)
        {
            if (descriptor->GetInputs()[pin]->_optional)
                continue;
            const VCE_OUTPUT_PIN* linked = element->GetInputs() ? element->GetInputs()[pin]._source : nullptr;
            goes = linked == nullptr || _removed.IndexOf(0, linked->_owner) != _removed.GetCount();
        }
        if (!goes)
        {
            ++i;
            continue;
        }
        elements.EraseAt(i);
        _removed.PushBack(element);
        removedAny = true;
    }
    return removedAny;
}

bool VCE_GRAPH_SORTER::PruneLocalVariableClashes()
{
    ARRAY<VCE_ELEMENT*>& elements = _graph->GetElements();
    bool removedAny = false;
    for (u32 e = 0; e < elements.GetCount(); ++e)
    {
        const u32 type = LocalVariableType(*elements[e]);
        if (type == VT_NONE)
            continue;
        const STRING name = LocalVariableName(*elements[e]);
        u32 f = e + 1;
        while (f < elements.GetCount())
        {
            const u32 otherType = LocalVariableType(*elements[f]);
            if (otherType == VT_NONE || otherType == type || !SameText(name, LocalVariableName(*elements[f])))
            {
                ++f;
                continue;
            }
            _removed.PushBack(elements[f]);
            elements.EraseAt(f);
            removedAny = true;
        }
    }
    return removedAny;
}

void VCE_GRAPH_SORTER::Renumber()
{
    ARRAY<VCE_ELEMENT*>& elements = _graph->GetElements();
    for (u32 i = 0; i < elements.GetCount(); ++i)
        elements[i]->SetIndex(static_cast<i32>(i));
}
} // namespace KMT
