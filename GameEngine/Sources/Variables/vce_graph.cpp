// Graph definitions: alias names, the element list, pin totals and the instance pool.
#include "GameEngine/Sources/Variables/vce_graph.h"

#include "GameEngine/Sources/Variables/vce_element.h"
#include "GameEngine/Sources/Variables/vce_graph_instance.h"

#include "core/hash.h"

namespace KMT
{
VCE_GRAPH::VCE_GRAPH() = default;

VCE_GRAPH::~VCE_GRAPH()
{
    WaitForPoolJobs(true);
    {
        // Instances stop and forget the graph.
        SPIN_LOCK_SCOPE scope(_listeners.GetLock());
        _listeners.NotifyEach1(reinterpret_cast<LISTENER_ARG>(this));
    }
    ClearElements();
    DeleteAliasNames();
    SPIN_LOCK_SCOPE scope(_poolLock);
    for (VCE_GRAPH_INSTANCE* instance : _pool)
        delete instance;
    _pool.Clear();
}

VCE_ALIAS_NAME* VCE_GRAPH::AddAliasName(const STRING& name)
{
    const u32 crc = StringCrc32(name);
    for (const VCE_ALIAS_NAME* alias : _aliasNames)
        if (alias->_crc == crc)
            return nullptr;
    auto* alias = new VCE_ALIAS_NAME{name, crc};
    _aliasNames.PushBack(alias);
    return alias;
}

void VCE_GRAPH::DeleteAliasNames()
{
    for (VCE_ALIAS_NAME* alias : _aliasNames)
        delete alias;
    _aliasNames.Clear();
}

u32 VCE_GRAPH::AddElement(VCE_ELEMENT* element)
{
    if (element == nullptr || _elements.IndexOf(0, element) != _elements.GetCount())
        return 0;
    _elements.PushBack(element);
    return 1;
}

void VCE_GRAPH::KeepRemoved(VCE_ELEMENT* element)
{
    if (element != nullptr && _removed.IndexOf(0, element) == _removed.GetCount())
        _removed.PushBack(element);
}

void VCE_GRAPH::ClearElements()
{
    for (ARRAY<VCE_ELEMENT*>* list : {&_elements, &_removed})
    {
        while (!list->IsEmpty())
        {
            VCE_ELEMENT* element = (*list)[0];
            element->ReleasePins();
            delete element;
            list->EraseAt(0);
        }
    }
}

void VCE_GRAPH::Finalize()
{
    _inputTotal = 0;
    _outputTotal = 0;
    for (const VCE_ELEMENT* element : _elements)
    {
        _inputTotal += element->GetInputCount();
        _outputTotal += element->GetOutputCount();
    }
    if (_poolSize == 0)
        return;
    PutInstance(new VCE_GRAPH_INSTANCE(*this, false));
    SubmitPoolJobs(_poolSize - 1);
}

void VCE_GRAPH::PutInstance(VCE_GRAPH_INSTANCE* instance)
{
    SPIN_LOCK_SCOPE scope(_poolLock);
    _pool.PushBack(instance);
}

u32 VCE_GRAPH::GetPooledCount()
{
    SPIN_LOCK_SCOPE scope(_poolLock);
    return _pool.GetCount();
}
} // namespace KMT
