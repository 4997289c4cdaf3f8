// Graph instances: construction from a definition, start and stop, aliases, graph variables.
#include "GameEngine/Sources/Variables/vce_graph_instance.h"

#include "GameEngine/Sources/Variables/variable_entry.h"
#include "GameEngine/Sources/Variables/variable_store.h"
#include "GameEngine/Sources/Variables/vce_element.h"
#include "GameEngine/Sources/Variables/vce_graph.h"
#include "GameEngine/Sources/Variables/vce_scheduler.h"

#include "object_model/communicator.h"

#include "core/hash.h"

#include <cstring>

namespace KMT
{
namespace
{
constexpr const char* ON_ACTIVATED = "Internal_OnActivated";

u32 InstanceTextCrc(const char* text)
{
    return text ? Crc32(text, static_cast<u32>(std::strlen(text))) : 0;
}
} // namespace

VCE_GRAPH_VARIABLE::VCE_GRAPH_VARIABLE(const char* name, VARIABLE_TYPE type)
{
    const u32 crc = InstanceTextCrc(name);
    _value = new LOCAL_VARIABLE(STRING(name), crc, static_cast<u8>(type));
    _entry = new VARIABLE_ENTRY(_value->GetName().GetData(), STRING(), crc, static_cast<u8>(type),
                                _value->GetValue());
    if (type == VT_INT || type == VT_CRC)
    {
        const i32 unset = -1;
        std::memcpy(_value->GetValue(), &unset, sizeof(unset));
    }
}

VCE_GRAPH_VARIABLE::~VCE_GRAPH_VARIABLE()
{
    delete _entry;
    delete _value;
}

const STRING& VCE_GRAPH_VARIABLE::GetName() const
{
    return _value->GetName();
}

// ---------------------------------------------------------------------------------------------

void VCE_ALIAS::SetStore(VARIABLE_STORE* store)
{
    if (_store != nullptr)
    {
        _store->Notify(VARIABLE_STORE::EVENT_ALIAS_RELEASED);
        _store = nullptr;
        _communicator.Release();
    }
    _store = store;
    if (store == nullptr)
        return;
    static const u32 thisCommunicatorCrc = InstanceTextCrc("ThisCommunicator");
    const VARIABLE_ENTRY* self = store->FindVariableByCrc(thisCommunicatorCrc);
    if (self != nullptr && self->GetType() == VT_COMMUNICATOR && self->GetValue() != nullptr)
        _communicator.Assign(static_cast<COMMUNICATOR*>(self->GetValue())->GetInstance());
    store->Notify(VARIABLE_STORE::EVENT_ALIAS_BOUND);
}

// ---------------------------------------------------------------------------------------------

VCE_GRAPH_INSTANCE::VCE_GRAPH_INSTANCE(VCE_GRAPH& graph, bool listenToGraph)
    : _graphListener(this, &VCE_GRAPH_INSTANCE::OnGraphEvent),
      _storeListener(this, &VCE_GRAPH_INSTANCE::OnStoreEvent), _graph(&graph)
{
    _inputSlotCount = graph.GetInputTotal();
    _outputSlotCount = graph.GetOutputTotal();
    if (_inputSlotCount)
        _inputSlots = new VCE_INPUT_PIN[_inputSlotCount];
    _outputSlots = VCE_DESCRIPTOR::CreateOutputPins(_outputSlotCount);
    GetOrCreateGraphVariable(ON_ACTIVATED, VT_BOOL, _onActivated);
    for (const VCE_ALIAS_NAME* name : graph.GetAliasNames())
    {
        auto* alias = new VCE_ALIAS();
        alias->_name = name->_name;
        alias->_crc = name->_crc;
        _aliases.PushBack(alias);
    }
    BuildElements();
    if (listenToGraph)
        ListenToGraph();
}

void VCE_GRAPH_INSTANCE::ListenToGraph()
{
    if (_graph != nullptr)
        _graph->GetListeners().AddListener(&_graphListener);
}

void VCE_GRAPH_INSTANCE::BuildElements()
{
    const ARRAY<VCE_ELEMENT*>& definition = _graph->GetElements();
    const u32 count = definition.GetCount();
    _active.Reserve(count);
    // The copy of each definition element by position (null where none could be made).
    ARRAY<VCE_ELEMENT*> copies;
    copies.Reserve(count);
    for (u32 p = 0; p < count; ++p)
    {
        VCE_ELEMENT* source = definition[p];
        VCE_ELEMENT* element = nullptr;
        VCE_ELEMENT::Create(source->GetDescriptor()->GetTypeCrc(), element, this);
        // Pins come from the slot blocks the totals sized: a graph not finalised has none to give.
        if (element != nullptr && ((element->GetInputCount() != 0 && element->GetInputs() == nullptr) ||
                                   (element->GetOutputCount() != 0 && element->GetOutputs() == nullptr)))
        {
            element->ReleasePins();
            delete element;
            element = nullptr;
        }
        copies.PushBack(element);
        if (element == nullptr)
            continue;
        element->SetTag(source->GetTag());
        element->SetIndex(static_cast<i32>(_active.GetCount()));
        const u32 parameterCount = source->GetDescriptor()->GetParameters().GetCount();
        for (u32 i = 0; i < parameterCount; ++i)
        {
            VCE_PARAMETER_VIEW from = source->GetParameterAt(i);
            VCE_PARAMETER_VIEW to = element->GetParameterAt(i);
            to.Write(from.GetValue());
        }
        const u32 inputCount = source->GetInputCount();
        for (u32 i = 0; i < inputCount && source->GetInputs() && element->GetInputs(); ++i)
        {
            const VCE_OUTPUT_PIN* linked = source->GetInputs()[i]._source;
            if (linked == nullptr || linked->_owner == nullptr)
                continue;
            // Sources precede readers, so the source's copy exists already; the index is the
            // position in a finished definition, found by search otherwise.
            u32 m = static_cast<u32>(linked->_owner->GetIndex());
            if (m >= p || definition[m] != linked->_owner)
                m = definition.IndexOf(0, linked->_owner);
            if (m >= p || copies[m] == nullptr)
                continue;
            VCE_ELEMENT* copy = copies[m];
            const u32 j = static_cast<u32>(linked - linked->_owner->GetOutputs());
            if (copy->GetOutputs() && j < copy->GetOutputCount())
                element->GetInputs()[i]._source = &copy->GetOutputs()[j];
        }
        _active.PushBack(element);
        element->OnInstantiated();
    }
    RebuildSteps();
}

VCE_GRAPH_INSTANCE::~VCE_GRAPH_INSTANCE()
{
    if (_graph)
        _graph->GetListeners().RemoveListener(&_graphListener);
    Stop();
    DisconnectAliases();
    for (ARRAY<VCE_ELEMENT*>* list : {&_active, &_inactive})
    {
        for (VCE_ELEMENT* element : *list)
        {
            element->ReleasePins();
            delete element;
        }
        list->Clear();
    }
    delete[] _inputSlots;
    VCE_DESCRIPTOR::DestroyOutputPins(_outputSlots);
    for (VCE_GRAPH_VARIABLE* variable : _variables)
        delete variable;
    for (VCE_ALIAS* alias : _aliases)
        delete alias;
    _storeListener.LeaveAllLists();
}

VCE_INPUT_PIN* VCE_GRAPH_INSTANCE::TakeInputSlots(u32 count)
{
    if (count > _inputSlotCount - _inputSlotsTaken)
        return nullptr;
    VCE_INPUT_PIN* slots = _inputSlots + _inputSlotsTaken;
    _inputSlotsTaken += count;
    return slots;
}

VCE_OUTPUT_PIN* VCE_GRAPH_INSTANCE::TakeOutputSlots(u32 count)
{
    if (count > _outputSlotCount - _outputSlotsTaken)
        return nullptr;
    VCE_OUTPUT_PIN* slots = _outputSlots + _outputSlotsTaken;
    _outputSlotsTaken += count;
    return slots;
}

bool VCE_GRAPH_INSTANCE::DependsOnInactive(const VCE_ELEMENT& element) const
{
    const VCE_DESCRIPTOR* descriptor = element.GetDescriptor();
    for (u32 i = 0; i < descriptor->GetInputCount(); ++i)
    {
        if (descriptor->GetInputs()[i]->_optional)
            continue;
        const VCE_OUTPUT_PIN* linked = element.GetInputs() ? element.GetInputs()[i]._source : nullptr;
        // An unlinked non-optional input has nothing to read: as if its source were inactive.
        if (linked == nullptr || _inactive.IndexOf(0, linked->_owner) != _inactive.GetCount())
            return true;
    }
    return false;
}

void VCE_GRAPH_INSTANCE::Start(const VCE_UPDATE_KEY& key)
{
    Stop();
    if (_graph == nullptr)
        return;
    _key = key;
    u32 i = 0;
    while (i < _active.GetCount())
    {
        VCE_ELEMENT* element = _active[i];
        bool started = false;
        if (!DependsOnInactive(*element))
        {
            element->SetFlags(0);
            started = element->Start();
        }
        if (started)
        {
            ++i;
            continue;
        }
        _active.EraseAt(i);
        _inactive.PushBack(element);
    }
    RebuildSteps();
    _scheduler = VCE_SCHEDULER::GetCurrent();
    if (_scheduler != nullptr)
        _scheduler->Register(this, key);
    const u8 on = 1;
    _onActivated->SetValue(&on);
    _activationPending = true;
}

void VCE_GRAPH_INSTANCE::Stop()
{
    if (!IsScheduled())
        return;
    if (_scheduler != nullptr)
        _scheduler->Unregister(this);
    _scheduler = nullptr;
    _key._updatePhase = VCE_UPDATE_KEY::NO_PHASE;
    for (VCE_ELEMENT* element : _active)
        element->Stop();
}

bool VCE_GRAPH_INSTANCE::IsActivated() const
{
    return _onActivated && *static_cast<const u8*>(_onActivated->GetValue()) != 0;
}

VCE_ALIAS* VCE_GRAPH_INSTANCE::FindAlias(u32 crc) const
{
    for (VCE_ALIAS* alias : _aliases)
        if (alias->_crc == crc)
            return alias;
    return nullptr;
}

VCE_ALIAS* VCE_GRAPH_INSTANCE::FindAliasByName(const STRING& name) const
{
    return FindAlias(StringCrc32(name));
}

void VCE_GRAPH_INSTANCE::ConnectAlias(u32 crc, VARIABLE_STORE* store)
{
    VCE_ALIAS* alias = FindAlias(crc);
    if (alias == nullptr)
        return;
    if (store != nullptr)
        store->AddListener(&_storeListener);
    alias->SetStore(store);
}

void VCE_GRAPH_INSTANCE::ReleaseAlias(VCE_ALIAS& alias)
{
    VARIABLE_STORE* store = alias._store;
    store->RemoveListener(&_storeListener);
    alias._store = nullptr;
    alias._communicator.Release();
    store->Notify(VARIABLE_STORE::EVENT_ALIAS_RELEASED);
}

void VCE_GRAPH_INSTANCE::DisconnectAlias(u32 crc)
{
    VCE_ALIAS* alias = FindAlias(crc);
    if (alias == nullptr || alias->_store == nullptr)
        return;
    Stop();
    ReleaseAlias(*alias);
}

void VCE_GRAPH_INSTANCE::DisconnectAliases()
{
    // Only a connected alias stops the instance: with none connected a running graph runs on.
    for (VCE_ALIAS* alias : _aliases)
    {
        if (alias->_store == nullptr)
            continue;
        Stop();
        ReleaseAlias(*alias);
    }
}

void VCE_GRAPH_INSTANCE::DisconnectStore(VARIABLE_STORE* store)
{
    for (VCE_ALIAS* alias : _aliases)
    {
        if (alias->_store != store)
            continue;
        Stop();
        ReleaseAlias(*alias);
    }
}

void VCE_GRAPH_INSTANCE::OnGraphEvent(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG)
{
    auto* instance = static_cast<VCE_GRAPH_INSTANCE*>(owner);
    if (instance->_graph)
        instance->_graph->GetListeners().RemoveListener(&instance->_graphListener);
    instance->Stop();
    instance->_graph = nullptr;
}

void VCE_GRAPH_INSTANCE::OnStoreEvent(void* owner, LISTENER_ARG store, LISTENER_ARG code, LISTENER_ARG)
{
    if (code != VARIABLE_STORE::EVENT_DESTROYED)
        return;
    auto* instance = static_cast<VCE_GRAPH_INSTANCE*>(owner);
    auto* gone = reinterpret_cast<VARIABLE_STORE*>(store);
    gone->RemoveListener(&instance->_storeListener);
    instance->Stop();
    // The store is going: forget it without telling it anything more.
    for (VCE_ALIAS* alias : instance->_aliases)
    {
        if (alias->_store != gone)
            continue;
        alias->_store = nullptr;
        alias->_communicator.Release();
    }
}

VARIABLE_ENTRY* VCE_GRAPH_INSTANCE::FindGraphVariable(const char* name) const
{
    const size_t length = name ? std::strlen(name) : 0;
    for (VCE_GRAPH_VARIABLE* variable : _variables)
    {
        const STRING& own = variable->GetName();
        if (static_cast<size_t>(own.GetLength()) == length && std::memcmp(own.GetData(), name, length) == 0)
            return variable->GetEntry();
    }
    return nullptr;
}

bool VCE_GRAPH_INSTANCE::GetOrCreateGraphVariable(const char* name, VARIABLE_TYPE type, VARIABLE_ENTRY*& out)
{
    if (VARIABLE_ENTRY* existing = FindGraphVariable(name))
    {
        out = existing;
        return false;
    }
    auto* variable = new VCE_GRAPH_VARIABLE(name ? name : "", type);
    _variables.PushBack(variable);
    out = variable->GetEntry();
    return true;
}
} // namespace KMT
