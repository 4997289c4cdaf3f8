// The local-variable elements' shared steps: finding or creating a graph variable, and the
// registers' publication in an alias's store.
#include "GameEngine/Sources/Variables/ConnectorElements/vce_local_variable_elements.h"

#include "GameEngine/Sources/Variables/variable_entry.h"
#include "GameEngine/Sources/Variables/variable_store.h"
#include "GameEngine/Sources/Variables/vce_graph_instance.h"

#include "core/chunk_stream.h"

namespace KMT
{
VARIABLE_ENTRY* VceAcquireGraphVariable(const VCE_ELEMENT& element, const STRING& name, VARIABLE_TYPE type,
                                        const void* firstValue)
{
    VCE_GRAPH_INSTANCE* owner = element.GetOwner();
    if (owner == nullptr)
        return nullptr;
    VARIABLE_ENTRY* entry = nullptr;
    if (owner->GetOrCreateGraphVariable(name.GetData(), type, entry) && entry != nullptr)
        VceStoreEntryValue(entry, type, firstValue);
    if (entry == nullptr || entry->GetType() != type)
        return nullptr;
    return entry;
}

VCE_REGISTER_LOCAL_VARIABLE_ABC::VCE_REGISTER_LOCAL_VARIABLE_ABC()
    : _storeListener(this, &VCE_REGISTER_LOCAL_VARIABLE_ABC::OnStoreEvent)
{
}

VCE_REGISTER_LOCAL_VARIABLE_ABC::~VCE_REGISTER_LOCAL_VARIABLE_ABC()
{
    // The entry points into the graph variable, which goes with the instance.
    Withdraw();
}

bool VCE_REGISTER_LOCAL_VARIABLE_ABC::Publish(VARIABLE_TYPE type, const void* defaultValue)
{
    VCE_GRAPH_INSTANCE* owner = GetOwner();
    if (owner == nullptr)
        return _published != nullptr;
    VARIABLE_ENTRY* variable = VceAcquireGraphVariable(*this, _variableName, type, defaultValue);
    const VCE_ALIAS* alias = owner->FindAlias(_aliasCrc);
    if (alias == nullptr)
        return _published != nullptr;
    if (_published == nullptr && alias->_store != nullptr && variable != nullptr)
    {
        VARIABLE_STORE* store = alias->_store;
        _published = store->RegisterVariable(_registeredVariableName.GetData(), STRING(),
                                             static_cast<u8>(type), variable->GetValue());
        if (_published != nullptr)
        {
            _publishedStore = store;
            store->AddListener(&_storeListener);
        }
    }
    return _published != nullptr;
}

bool VCE_REGISTER_LOCAL_VARIABLE_ABC::Start()
{
    const bool published = Publish(GetValueType(), GetDefaultValue());
    // Readers through "Output" run only after a publication.
    if (!published && GetOutputs() != nullptr)
        Output(0)._invalid = 1;
    return published;
}

void VCE_REGISTER_LOCAL_VARIABLE_ABC::Withdraw()
{
    if (_published == nullptr || _publishedStore == nullptr)
        return;
    VARIABLE_STORE* store = _publishedStore;
    const u32 crc = _published->GetNameCrc();
    store->RemoveListener(&_storeListener);
    _published = nullptr;
    _publishedStore = nullptr;
    store->RemoveVariableByCrc(crc);
}

bool VCE_REGISTER_LOCAL_VARIABLE_ABC::ReadNames(CHUNK_STREAM& stream)
{
    if (!VCE_ELEMENT::ReadExtraData(stream) || !stream.Fits(4))
        return false;
    stream.ReadU32(_aliasCrc);
    return _variableName.Read(stream) >= 0;
}

void VCE_REGISTER_LOCAL_VARIABLE_ABC::OnStoreEvent(void* owner, LISTENER_ARG store, LISTENER_ARG code,
                                                   LISTENER_ARG)
{
    if (code != VARIABLE_STORE::EVENT_DESTROYED)
        return;
    auto* self = static_cast<VCE_REGISTER_LOCAL_VARIABLE_ABC*>(owner);
    // The store deletes what it owns, the published entry among them.
    reinterpret_cast<VARIABLE_STORE*>(store)->RemoveListener(&self->_storeListener);
    self->_published = nullptr;
    self->_publishedStore = nullptr;
}
} // namespace KMT
