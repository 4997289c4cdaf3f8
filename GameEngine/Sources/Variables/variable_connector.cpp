// VARIABLE_CONNECTOR and VARIABLE_CONNECTOR_INSTANCE: their operations, chunks and script methods.
#include "GameEngine/Sources/Variables/variable_connector.h"

#include "GameEngine/Sources/Variables/variable_controller.h"
#include "GameEngine/Sources/Variables/variable_entry.h"
#include "GameEngine/Sources/Variables/variable_store.h"
#include "GameEngine/Sources/Variables/vce_graph.h"
#include "GameEngine/Sources/Variables/vce_graph_instance.h"

#include "script/script_call.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_declarations.h"
#include "object_model/com_instance.h"

#include "kernel/frame_phases.h"
#include "core/byte_buffer.h"
#include "core/chunk_stream.h"
#include "core/hash.h"
#include "core/stream.h"

#include <lua5.1/lua.hpp>

namespace KMT
{
namespace
{
u32 AliasCrc(const STRING& alias)
{
    return Crc32(alias.GetData(), static_cast<u32>(alias.GetLength()));
}

// The declared method's index, looked up by name once the class is registered.
i32 ConnectorMethodIndex(i32 classId, const char* name)
{
    MODULE_ABC* registry = MODULE_ABC::Get();
    const COM_CLASS_DESCRIPTOR* descriptor = registry ? registry->GetClassDescriptor(classId) : nullptr;
    return descriptor != nullptr ? descriptor->FindMethod(name) : -1;
}

// One script method on a T: the frame, the self (null when the object is not a T), the body.
template <typename T, typename BODY> int ConnectorCall(lua_State* state, const char* name, BODY body)
{
    SCRIPT_METHOD_FRAME frame(state, T::CLASS_ID, ConnectorMethodIndex(T::CLASS_ID, name));
    T* self = frame.HasSelf() ? ComCast<T>(frame.GetObject()) : nullptr;
    if (self == nullptr)
        return frame.PushDefault();
    return body(*self, frame);
}

// The communicator argument's object; null for an empty or missing argument.
COMMUNICATOR* TargetArgument(SCRIPT_METHOD_FRAME& frame, i32 k, COM_HANDLE& holder)
{
    if (!frame.ReadHandle(k, holder) || holder.IsEmpty())
        return nullptr;
    return holder.GetObject();
}

template <typename T> int ActivateMethod(lua_State* state)
{
    return ConnectorCall<T>(state, "Activate",
                            [](T& self, SCRIPT_METHOD_FRAME&) { return self.Activate(), 0; });
}

template <typename T> int UnactivateMethod(lua_State* state)
{
    return ConnectorCall<T>(state, "Unactivate",
                            [](T& self, SCRIPT_METHOD_FRAME&) { return self.Unactivate(), 0; });
}

template <typename T> int ConnectAliasMethod(lua_State* state)
{
    return ConnectorCall<T>(state, "ConnectAlias",
                            [](T& self, SCRIPT_METHOD_FRAME& frame)
                            {
                                const STRING alias = frame.ReadString(0);
                                COM_HANDLE target;
                                self.ConnectAlias(alias, TargetArgument(frame, 1, target));
                                return 0;
                            });
}

template <typename T> int DisconnectAliasMethod(lua_State* state)
{
    return ConnectorCall<T>(state, "DisconnectAlias",
                            [](T& self, SCRIPT_METHOD_FRAME& frame)
                            { return self.DisconnectAlias(frame.ReadString(0)), 0; });
}

template <typename T> int DisconnectAliasesMethod(lua_State* state)
{
    return ConnectorCall<T>(state, "DisconnectAliases",
                            [](T& self, SCRIPT_METHOD_FRAME&) { return self.DisconnectAliases(), 0; });
}

int SetNoUpdateDuringPauseMethod(lua_State* state)
{
    return ConnectorCall<VARIABLE_CONNECTOR>(state, "SetNoUpdateDuringPause",
                                             [](VARIABLE_CONNECTOR& self, SCRIPT_METHOD_FRAME& frame)
                                             { return self.SetNoUpdateDuringPause(frame.ReadBool(0)), 0; });
}

int GetNoUpdateDuringPauseMethod(lua_State* state)
{
    return ConnectorCall<VARIABLE_CONNECTOR>(state, "GetNoUpdateDuringPause",
                                             [](VARIABLE_CONNECTOR& self, SCRIPT_METHOD_FRAME& frame)
                                             { return frame.PushBool(self.GetNoUpdateDuringPause()); });
}

int SetInstancePoolSizeMethod(lua_State* state)
{
    return ConnectorCall<VARIABLE_CONNECTOR>(state, "SetInstancePoolSize",
                                             [](VARIABLE_CONNECTOR& self, SCRIPT_METHOD_FRAME& frame)
                                             { return self.SetInstancePoolSize(frame.ReadInt(0)), 0; });
}

int ConnectAliasFromGameObjectMethod(lua_State* state)
{
    return ConnectorCall<VARIABLE_CONNECTOR_INSTANCE>(
        state, "ConnectAliasFromGameObject",
        [](VARIABLE_CONNECTOR_INSTANCE& self, SCRIPT_METHOD_FRAME& frame)
        {
            const STRING alias = frame.ReadString(0);
            self.ConnectAliasFromGameObject(alias, frame.ReadLightUserdata(1));
            return 0;
        });
}

int InstanciateMethod(lua_State* state)
{
    return ConnectorCall<VARIABLE_CONNECTOR_INSTANCE>(
        state, "Instanciate",
        [](VARIABLE_CONNECTOR_INSTANCE& self, SCRIPT_METHOD_FRAME& frame)
        {
            COM_HANDLE connector;
            if (frame.ReadHandle(0, connector) && !connector.IsEmpty())
                self.Instanciate(connector);
            return 0;
        });
}

// Both classes' save data travel in the object's save-state record; the instance's is empty.
bool ReadNothing(STREAM&, COMMUNICATOR*)
{
    return true;
}

void WriteNothing(BYTE_BUFFER&, COMMUNICATOR*) {}

COM_CHUNK_HANDLER* SaveWriter(COM_SAVE_CHUNK_WRITER writer)
{
    auto* handler = new COM_CHUNK_HANDLER("VCISAV", 0);
    handler->_saveWriter = writer;
    return handler;
}

void DeclareConnectorClass(COM_CLASS_DESCRIPTOR* d)
{
    DeclareObjectNatives<VARIABLE_CONNECTOR>(d);
    d->AddChunkReader("VCCI_CHK", 0, VARIABLE_CONNECTOR::ReadDefinitionChunk);
    d->AddSaveChunkReader("VCISAV", 0, VARIABLE_CONNECTOR::ReadSaveChunk);
    d->AddSaveChunkWriter(SaveWriter(VARIABLE_CONNECTOR::WriteSaveChunk));
    using T = VARIABLE_CONNECTOR;
    const COM_METHOD_ROW methods[] = {
        {"Activate", 2, ActivateMethod<T>, nullptr, {}, CLASS_RESERVED},
        {"Unactivate", 2, UnactivateMethod<T>, nullptr, {}, CLASS_RESERVED},
        {"ConnectAlias",
         2,
         ConnectAliasMethod<T>,
         nullptr,
         {CLASS_STRING, CLASS_COMMUNICATOR},
         CLASS_RESERVED},
        {"DisconnectAlias", 2, DisconnectAliasMethod<T>, nullptr, {CLASS_STRING}, CLASS_RESERVED},
        {"DisconnectAliases", 2, DisconnectAliasesMethod<T>, nullptr, {}, CLASS_RESERVED},
        {"SetNoUpdateDuringPause", 2, SetNoUpdateDuringPauseMethod, nullptr, {CLASS_BOOL}, CLASS_RESERVED},
        {"GetNoUpdateDuringPause", 2, GetNoUpdateDuringPauseMethod, nullptr, {}, CLASS_BOOL},
        {"SetInstancePoolSize", 2, SetInstancePoolSizeMethod, nullptr, {CLASS_INT}, CLASS_RESERVED},
    };
    AddMethodRows(d, methods);
    const i32 count = static_cast<i32>(d->GetMethodCount());
    // Served by the pair of methods above; no storage of its own.
    if (COM_PROPERTY* property =
            d->AddProperty("NoUpdateDuringPause", 0, 0, nullptr,
                           MODULE_ABC::Get()->GetClassDescriptor(CLASS_BOOL), count - 3, count - 2);
        property != nullptr)
        property->_group = "Edition";
}

void DeclareConnectorInstanceClass(COM_CLASS_DESCRIPTOR* d)
{
    DeclareObjectNatives<VARIABLE_CONNECTOR_INSTANCE>(d);
    d->AddSaveChunkReader("VCISAV", 0, ReadNothing);
    d->AddSaveChunkWriter(SaveWriter(WriteNothing));
    using T = VARIABLE_CONNECTOR_INSTANCE;
    const COM_METHOD_ROW methods[] = {
        {"Activate", 2, ActivateMethod<T>, nullptr, {}, CLASS_RESERVED},
        {"Unactivate", 2, UnactivateMethod<T>, nullptr, {}, CLASS_RESERVED},
        {"ConnectAlias",
         2,
         ConnectAliasMethod<T>,
         nullptr,
         {CLASS_STRING, CLASS_COMMUNICATOR},
         CLASS_RESERVED},
        {"ConnectAliasFromGameObject",
         2,
         ConnectAliasFromGameObjectMethod,
         nullptr,
         {CLASS_STRING, CLASS_SCRIPTABLE_OBJECT},
         CLASS_RESERVED},
        {"DisconnectAlias", 2, DisconnectAliasMethod<T>, nullptr, {CLASS_STRING}, CLASS_RESERVED},
        {"DisconnectAliases", 2, DisconnectAliasesMethod<T>, nullptr, {}, CLASS_RESERVED},
        {"Instanciate", 2, InstanciateMethod, nullptr, {CLASS_VARIABLE_CONNECTOR}, CLASS_RESERVED},
    };
    AddMethodRows(d, methods);
}

// The graph-class stand-in of class 44 until its own class exists: its objects must be
// connectors, since its parent's operations take them as such.
void DeclareHardcodedConnectorStandIn(COM_CLASS_DESCRIPTOR* d)
{
    DeclareObjectNatives<VARIABLE_CONNECTOR, CLASS_VARIABLE_HARDCODED_CONNECTOR>(d);
}
} // namespace

VCE_UPDATE_KEY ConnectorUpdateKey()
{
    VCE_UPDATE_KEY key;
    key._updatePhase = FP_VARIABLECONNECTOR_DEFAULT;
    return key;
}

// ---------------------------------------------------------------------------------------------
// VARIABLE_CONNECTOR

VARIABLE_CONNECTOR::VARIABLE_CONNECTOR(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls)
    : COMMUNICATOR(instance, cls)
{
}

VARIABLE_CONNECTOR::~VARIABLE_CONNECTOR()
{
    DestroyGraph();
}

void VARIABLE_CONNECTOR::DestroyGraph()
{
    // The instance refers to its definition: it goes first.
    delete _graphInstance;
    _graphInstance = nullptr;
    delete _definition;
    _definition = nullptr;
}

void VARIABLE_CONNECTOR::OnDestroy()
{
    DestroyGraph();
    COMMUNICATOR::OnDestroy();
}

void VARIABLE_CONNECTOR::CreateDefinition()
{
    SetDefinition(new VCE_GRAPH());
    RenameVariableContainer(_instance != nullptr ? _instance->GetName() : STRING());
}

void VARIABLE_CONNECTOR::SetDefinition(VCE_GRAPH* graph)
{
    DestroyGraph();
    _definition = graph;
}

VCE_GRAPH* VARIABLE_CONNECTOR::GetOrCreateDefinition()
{
    if (_definition == nullptr)
        CreateDefinition();
    return _definition;
}

void VARIABLE_CONNECTOR::EnsureGraphInstance()
{
    if (_graphInstance == nullptr && _definition != nullptr)
        _graphInstance = new VCE_GRAPH_INSTANCE(*_definition);
}

void VARIABLE_CONNECTOR::Activate()
{
    EnsureGraphInstance();
    if (_graphInstance != nullptr)
        _graphInstance->Start(ConnectorUpdateKey());
}

void VARIABLE_CONNECTOR::Unactivate()
{
    EnsureGraphInstance();
    if (_graphInstance != nullptr)
        _graphInstance->Stop();
}

void VARIABLE_CONNECTOR::ConnectAlias(const STRING& alias, COMMUNICATOR* target)
{
    EnsureGraphInstance();
    if (_graphInstance == nullptr)
        return;
    const u32 crc = AliasCrc(alias);
    if (_graphInstance->FindAlias(crc) == nullptr || target == nullptr)
        return;
    if (VARIABLE_STORE* store = target->PeekVariableContainer(); store != nullptr)
        _graphInstance->ConnectAlias(crc, store);
}

void VARIABLE_CONNECTOR::DisconnectAlias(const STRING& alias)
{
    EnsureGraphInstance();
    if (_graphInstance != nullptr)
        _graphInstance->DisconnectAlias(AliasCrc(alias));
}

void VARIABLE_CONNECTOR::DisconnectAliases()
{
    EnsureGraphInstance();
    if (_graphInstance != nullptr)
        _graphInstance->DisconnectAliases();
}

void VARIABLE_CONNECTOR::SetNoUpdateDuringPause(bool on)
{
    VCE_GRAPH* graph = GetOrCreateDefinition();
    const u32 flags = graph->GetFlags();
    graph->SetFlags(on ? flags | VCE_GRAPH::FLAG_NO_UPDATE_DURING_PAUSE
                       : flags & ~VCE_GRAPH::FLAG_NO_UPDATE_DURING_PAUSE);
}

bool VARIABLE_CONNECTOR::GetNoUpdateDuringPause()
{
    return (GetOrCreateDefinition()->GetFlags() & VCE_GRAPH::FLAG_NO_UPDATE_DURING_PAUSE) != 0;
}

void VARIABLE_CONNECTOR::SetInstancePoolSize(i32 size)
{
    GetOrCreateDefinition()->SetPoolSize(size > 0 ? static_cast<u32>(size) : 0u);
}

bool VARIABLE_CONNECTOR::ReadDefinitionChunk(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    VARIABLE_CONNECTOR* self = ComCast<VARIABLE_CONNECTOR>(object);
    if (self == nullptr)
        return false;
    VCE_GRAPH* graph = self->GetOrCreateDefinition();
    VCE_GRAPH_SOURCE source;
    if (COM_INSTANCE* instance = self->GetInstance(); instance != nullptr)
    {
        source._classId = static_cast<u32>(instance->GetClassId());
        source._instanceId = static_cast<u32>(instance->GetInstanceId());
    }
    return graph->Read(stream, source);
}

bool VARIABLE_CONNECTOR::ReadSaveChunk(STREAM& stream, COMMUNICATOR* object)
{
    VARIABLE_CONNECTOR* self = ComCast<VARIABLE_CONNECTOR>(object);
    if (self == nullptr || stream.GetSize() - stream.GetPosition() < 1)
        return false;
    u8 hasInstance = 0;
    stream.ReadU8(hasInstance);
    if (hasInstance != 1)
        return true;
    self->EnsureGraphInstance();
    // A state without a graph to take it cannot be read past.
    return self->_graphInstance != nullptr && self->_graphInstance->LoadState(stream);
}

void VARIABLE_CONNECTOR::WriteSaveChunk(BYTE_BUFFER& buffer, COMMUNICATOR* object)
{
    VARIABLE_CONNECTOR* self = ComCast<VARIABLE_CONNECTOR>(object);
    const VCE_GRAPH_INSTANCE* instance = self != nullptr ? self->_graphInstance : nullptr;
    buffer.AppendByte(instance != nullptr ? 1 : 0);
    if (instance != nullptr)
        instance->SaveState(buffer);
}

// ---------------------------------------------------------------------------------------------
// VARIABLE_CONNECTOR_INSTANCE

VARIABLE_CONNECTOR_INSTANCE::VARIABLE_CONNECTOR_INSTANCE(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls)
    : COMMUNICATOR(instance, cls)
{
    GetVariableContainer();
}

VARIABLE_CONNECTOR_INSTANCE::~VARIABLE_CONNECTOR_INSTANCE()
{
    DropGraph();
    _connector.Release();
}

void VARIABLE_CONNECTOR_INSTANCE::DropGraph()
{
    if (_graphInstance == nullptr)
        return;
    _graphInstance->Stop();
    UnregisterGraphVariables();
    delete _graphInstance;
    _graphInstance = nullptr;
    _connector.Release();
}

void VARIABLE_CONNECTOR_INSTANCE::RequestContentLoad()
{
    RegisterGraphVariables();
}

void VARIABLE_CONNECTOR_INSTANCE::OnDestroy()
{
    DropGraph();
    COMMUNICATOR::OnDestroy();
}

void VARIABLE_CONNECTOR_INSTANCE::Instanciate(const COM_HANDLE& connector)
{
    DropGraph();
    if (connector.IsEmpty())
        return;
    VARIABLE_CONNECTOR* template_ = ComCast<VARIABLE_CONNECTOR>(connector.GetObject());
    if (template_ == nullptr)
        return;
    VCE_GRAPH* graph = template_->GetOrCreateDefinition();
    if (graph == nullptr)
        return;
    _connector = connector;
    _graphInstance = graph->TakeInstance();
    if (_graphInstance == nullptr)
        _graphInstance = new VCE_GRAPH_INSTANCE(*graph);
    if (VARIABLE_STORE* store = GetVariableContainer(); store != nullptr)
    {
        const COM_INSTANCE* record = connector.operator->();
        STRING name;
        name.Format("%s Instance_0x%X",
                    record != nullptr && record->HasName() ? record->GetName().GetData() : "",
                    static_cast<u32>(reinterpret_cast<uintptr_t>(this)));
        store->SetName(name);
    }
    RegisterGraphVariables();
}

void VARIABLE_CONNECTOR_INSTANCE::Activate()
{
    if (_graphInstance != nullptr)
        _graphInstance->Start(ConnectorUpdateKey());
}

void VARIABLE_CONNECTOR_INSTANCE::Unactivate()
{
    if (_graphInstance != nullptr)
        _graphInstance->Stop();
}

void VARIABLE_CONNECTOR_INSTANCE::ConnectAlias(const STRING& alias, COMMUNICATOR* target)
{
    if (_graphInstance == nullptr)
        return;
    const u32 crc = AliasCrc(alias);
    if (_graphInstance->FindAlias(crc) == nullptr || target == nullptr)
        return;
    if (VARIABLE_STORE* store = target->GetVariableContainer(); store != nullptr)
        _graphInstance->ConnectAlias(crc, store);
}

void VARIABLE_CONNECTOR_INSTANCE::ConnectAliasFromGameObject(const STRING& alias, void* object)
{
    if (_graphInstance == nullptr || _graphInstance->FindAlias(AliasCrc(alias)) == nullptr ||
        object == nullptr)
        return;
    // The game object's variables live in its variable-container component, and nothing yet leads
    // from a script object to that game object's component: there is no store to connect.
}

void VARIABLE_CONNECTOR_INSTANCE::DisconnectAlias(const STRING& alias)
{
    if (_graphInstance != nullptr)
        _graphInstance->DisconnectAlias(AliasCrc(alias));
}

void VARIABLE_CONNECTOR_INSTANCE::DisconnectAliases()
{
    if (_graphInstance != nullptr)
        _graphInstance->DisconnectAliases();
}

void VARIABLE_CONNECTOR_INSTANCE::RegisterGraphVariables()
{
    VARIABLE_STORE* store = PeekVariableContainer();
    if (_graphInstance == nullptr || store == nullptr)
        return;
    for (VCE_GRAPH_VARIABLE* variable : _graphInstance->GetGraphVariables())
    {
        VARIABLE_ENTRY* entry = variable->GetEntry();
        if (entry != nullptr && store->FindVariableByCrc(entry->GetNameCrc()) != entry)
            store->LinkVariable(entry);
    }
}

void VARIABLE_CONNECTOR_INSTANCE::UnregisterGraphVariables()
{
    VARIABLE_STORE* store = PeekVariableContainer();
    if (_graphInstance == nullptr || store == nullptr)
        return;
    for (VCE_GRAPH_VARIABLE* variable : _graphInstance->GetGraphVariables())
        if (VARIABLE_ENTRY* entry = variable->GetEntry(); entry != nullptr)
            store->UnlinkVariableIfPresent(entry);
}

// ---------------------------------------------------------------------------------------------

COM_CLASS_DESCRIPTOR* CreateVariableClass(MODULE_ABC* registry, i32 classId)
{
    COM_CLASS_ROW row{};
    switch (classId)
    {
    case CLASS_VARIABLE_CONNECTOR:
        row = {CLASS_VARIABLE_CONNECTOR, "VARIABLE_CONNECTOR",       FORM_INSTANTIABLE,
               CLASS_COMMUNICATOR,       sizeof(VARIABLE_CONNECTOR), DeclareConnectorClass};
        break;
    case CLASS_VARIABLE_CONTROLLER:
        row = {CLASS_VARIABLE_CONTROLLER,     "VARIABLE_CONTROLLER",       FORM_CONTROLLER,
               CLASS_SCRIPT_EVENT_CONTROLLER, sizeof(VARIABLE_CONTROLLER), DeclareVariableControllerClass};
        break;
    case CLASS_VARIABLE_HARDCODED_CONNECTOR:
        row = {CLASS_VARIABLE_HARDCODED_CONNECTOR,
               "VARIABLE_HARDCODED_CONNECTOR",
               FORM_INSTANTIABLE,
               CLASS_VARIABLE_CONNECTOR,
               sizeof(VARIABLE_CONNECTOR),
               DeclareHardcodedConnectorStandIn};
        break;
    case CLASS_VARIABLE_CONNECTOR_INSTANCE:
        row = {CLASS_VARIABLE_CONNECTOR_INSTANCE,
               "VARIABLE_CONNECTOR_INSTANCE",
               FORM_INSTANTIABLE,
               CLASS_COMMUNICATOR,
               sizeof(VARIABLE_CONNECTOR_INSTANCE),
               DeclareConnectorInstanceClass};
        break;
    default:
        return nullptr;
    }
    return CreateClass(registry, row);
}
} // namespace KMT
