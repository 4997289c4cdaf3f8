// The script classes that hold and run graphs: VARIABLE_CONNECTOR (a definition and its own
// running copy) and VARIABLE_CONNECTOR_INSTANCE (an independent copy made from a connector, its
// graph variables seen in the object's store).
#pragma once

#include "object_model/class_ids.h"
#include "object_model/com_handle.h"
#include "object_model/communicator.h"

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class MODULE_ABC;
class VCE_GRAPH;
class VCE_GRAPH_INSTANCE;
struct VCE_UPDATE_KEY;

// Where the script classes' graphs run: the default phase on the main thread.
VCE_UPDATE_KEY ConnectorUpdateKey();

class VARIABLE_CONNECTOR : public COMMUNICATOR
{
public:
    static constexpr i32 CLASS_ID = CLASS_VARIABLE_CONNECTOR;

    VARIABLE_CONNECTOR(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~VARIABLE_CONNECTOR() override;

    // Drops the instance and the definition, then the communicator's store.
    void OnDestroy() override;
    // A new empty definition in place of the old one; the store is renamed after the instance.
    virtual void CreateDefinition();

    void SetDefinition(VCE_GRAPH* graph);
    VCE_GRAPH* GetDefinition() const { return _definition; }
    VCE_GRAPH* GetOrCreateDefinition();
    // Built from the definition on first need (never from its pool); nothing without one.
    void EnsureGraphInstance();
    VCE_GRAPH_INSTANCE* GetGraphInstance() const { return _graphInstance; }

    void Activate();
    void Unactivate();
    // A target without a store connects nothing: the connector never makes one.
    void ConnectAlias(const STRING& alias, COMMUNICATOR* target);
    void DisconnectAlias(const STRING& alias);
    void DisconnectAliases();
    void SetNoUpdateDuringPause(bool on);
    bool GetNoUpdateDuringPause();
    void SetInstancePoolSize(i32 size);

    // "VCCI_CHK" 0 (the graph stream) and "VCISAV" 0 (has-instance byte, then its state).
    static bool ReadDefinitionChunk(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static bool ReadSaveChunk(STREAM& stream, COMMUNICATOR* object);
    static void WriteSaveChunk(BYTE_BUFFER& buffer, COMMUNICATOR* object);

private:
    void DestroyGraph();

    VCE_GRAPH* _definition = nullptr;
    VCE_GRAPH_INSTANCE* _graphInstance = nullptr;
};

class VARIABLE_CONNECTOR_INSTANCE : public COMMUNICATOR
{
public:
    static constexpr i32 CLASS_ID = CLASS_VARIABLE_CONNECTOR_INSTANCE;

    VARIABLE_CONNECTOR_INSTANCE(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~VARIABLE_CONNECTOR_INSTANCE() override;

    void RequestContentLoad() override;
    void OnDestroy() override;

    // A new copy of the connector's graph (not running); an empty handle only drops the old one.
    void Instanciate(const COM_HANDLE& connector);
    void Activate();
    void Unactivate();
    // The target's store is made when it has none.
    void ConnectAlias(const STRING& alias, COMMUNICATOR* target);
    // Binds to the object's variable-container component; no such component exists yet, so
    // this finds nothing.
    void ConnectAliasFromGameObject(const STRING& alias, void* object);
    void DisconnectAlias(const STRING& alias);
    void DisconnectAliases();
    void RegisterGraphVariables();
    void UnregisterGraphVariables();

    VCE_GRAPH_INSTANCE* GetGraphInstance() const { return _graphInstance; }
    const COM_HANDLE& GetConnector() const { return _connector; }

private:
    void DropGraph();

    VCE_GRAPH_INSTANCE* _graphInstance = nullptr;
    COM_HANDLE _connector;
};

// Bank 0's registration functions of the graph classes (installed with SetKernelClassFactory
// at start-up): the descriptor of class 42, 43, 44 or 47, not yet registered; null for others.
COM_CLASS_DESCRIPTOR* CreateVariableClass(MODULE_ABC* registry, i32 classId);
} // namespace KMT
