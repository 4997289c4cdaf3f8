// VCE_GRAPH_INSTANCE, one running copy of a graph definition: its own elements and pin slots, its
// aliases bound to outside stores, its graph variables, and its place in the frame.
#pragma once

#include "GameEngine/Sources/Variables/variable_type.h"
#include "GameEngine/Sources/Variables/vce_descriptor.h"

#include "object_model/com_handle.h"

#include "core/array.h"
#include "core/listener_list.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class BYTE_BUFFER;
class LOCAL_VARIABLE;
class STREAM;
class VARIABLE_ENTRY;
class VARIABLE_STORE;
class VCE_ELEMENT;
class VCE_GRAPH;
class VCE_SCHEDULER;
struct VCE_INPUT_PIN;
class VCE_OUTPUT_PIN;

// One active element as the frame walks it: what the evaluation needs, read from one flat
// table instead of through the element and its descriptor.
struct VCE_EVALUATION_STEP
{
    VCE_ELEMENT* _element;
    VCE_EVALUATE _evaluate;
    u32 _inputCount;
    u32 _outputCount;
};

// Where an instance runs: {update phase, sync phase, job count}; phase 144 means none.
struct VCE_UPDATE_KEY
{
    static constexpr u32 NO_PHASE = 144;

    u32 _updatePhase = NO_PHASE;
    u32 _syncPhase = NO_PHASE;
    u32 _jobCount = 0;

    bool operator==(const VCE_UPDATE_KEY& other) const = default;
};

struct VCE_ALIAS
{
    // Tells the old store event 2 and lets it go; takes the new one (its "ThisCommunicator" into
    // the handle) and tells it event 1.
    void SetStore(VARIABLE_STORE* store);

    STRING _name;
    u32 _crc = 0;
    VARIABLE_STORE* _store = nullptr;
    COM_HANDLE _communicator;
};

// A variable living in the instance, for the local-variable element types: a value block of
// its type and an entry designating it.
class VCE_GRAPH_VARIABLE
{
public:
    // Bools false, ints and CRCs -1, everything else zeroed or empty.
    VCE_GRAPH_VARIABLE(const char* name, VARIABLE_TYPE type);
    ~VCE_GRAPH_VARIABLE();
    VCE_GRAPH_VARIABLE(const VCE_GRAPH_VARIABLE&) = delete;
    VCE_GRAPH_VARIABLE& operator=(const VCE_GRAPH_VARIABLE&) = delete;

    const STRING& GetName() const;
    VARIABLE_ENTRY* GetEntry() const { return _entry; }

private:
    LOCAL_VARIABLE* _value = nullptr;
    VARIABLE_ENTRY* _entry = nullptr;
};

class VCE_GRAPH_INSTANCE
{
public:
    // Builds the copy: pin slots from the graph's totals, "Internal_OnActivated", one alias per
    // alias name, the elements with the definition's parameters and links. Safe on a job worker.
    // A pooled instance listens to its graph only once taken (see ListenToGraph).
    explicit VCE_GRAPH_INSTANCE(VCE_GRAPH& graph, bool listenToGraph = true);
    VCE_GRAPH_INSTANCE(const VCE_GRAPH_INSTANCE&) = delete;
    VCE_GRAPH_INSTANCE& operator=(const VCE_GRAPH_INSTANCE&) = delete;
    virtual ~VCE_GRAPH_INSTANCE();

    // Stops, then starts the active elements (those refusing, or fed through a non-optional
    // input by an inactive element or by nothing, go inactive for good), registers under key
    // and raises "Internal_OnActivated". Nothing without a graph.
    void Start(const VCE_UPDATE_KEY& key);
    // Unregisters and tells the active elements Stop; nothing when not scheduled.
    void Stop();
    bool IsScheduled() const { return _key._updatePhase < VCE_UPDATE_KEY::NO_PHASE; }

    VCE_ALIAS* FindAlias(u32 crc) const;
    VCE_ALIAS* FindAliasByName(const STRING& name) const;
    void ConnectAlias(u32 crc, VARIABLE_STORE* store);
    // The first alias of that CRC lets its store go (a running instance stops); nothing when
    // there is none or it has no store.
    void DisconnectAlias(u32 crc);
    void DisconnectAliases();
    void DisconnectStore(VARIABLE_STORE* store);

    VARIABLE_ENTRY* FindGraphVariable(const char* name) const;
    // True when created (the caller writes the initial value); false when the name exists,
    // whatever its type.
    bool GetOrCreateGraphVariable(const char* name, VARIABLE_TYPE type, VARIABLE_ENTRY*& out);

    void SaveState(BYTE_BUFFER& buffer) const;
    // False when the record is cut short, or when its element count differs from the active
    // elements (then no element state is loaded).
    bool LoadState(STREAM& stream);

    // One frame: pause handling, then every active element unless suspended.
    void Update();
    void SetPaused(bool paused);
    void EvaluateElement(VCE_ELEMENT& element);

    // The scheduler it registered with is going: a later stop unregisters nothing.
    void ForgetScheduler() { _scheduler = nullptr; }

    // Joins the graph's listener list (instances taken from the pool).
    void ListenToGraph();

    // Slices of the pin slot blocks, handed out in order while the elements bind their pins.
    VCE_INPUT_PIN* TakeInputSlots(u32 count);
    VCE_OUTPUT_PIN* TakeOutputSlots(u32 count);

    VCE_GRAPH* GetGraph() const { return _graph; }
    const VCE_UPDATE_KEY& GetKey() const { return _key; }
    const ARRAY<VCE_ELEMENT*>& GetActiveElements() const { return _active; }
    const ARRAY<VCE_ELEMENT*>& GetInactiveElements() const { return _inactive; }
    const ARRAY<VCE_ALIAS*>& GetAliases() const { return _aliases; }
    const ARRAY<VCE_GRAPH_VARIABLE*>& GetGraphVariables() const { return _variables; }
    bool IsSuspended() const { return _suspended != 0; }
    void SetSuspended(bool suspended) { _suspended = suspended ? 1 : 0; }
    bool IsPaused() const { return _paused != 0; }
    bool IsActivated() const;

    // Links in the list of the update group (owned by the group while scheduled).
    VCE_GRAPH_INSTANCE* _previous = nullptr;
    VCE_GRAPH_INSTANCE* _next = nullptr;

private:
    static void OnGraphEvent(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG);
    static void OnStoreEvent(void* owner, LISTENER_ARG store, LISTENER_ARG code, LISTENER_ARG);
    void BuildElements();
    bool DependsOnInactive(const VCE_ELEMENT& element) const;
    static void EvaluateStep(const VCE_EVALUATION_STEP& step);
    static VCE_EVALUATION_STEP MakeStep(VCE_ELEMENT& element);
    // Follows the active list: called wherever it changes.
    void RebuildSteps();
    void ReleaseAlias(VCE_ALIAS& alias);

    CALLBACK_LISTENER _graphListener;
    CALLBACK_LISTENER _storeListener;
    u8 _suspended = 0;
    VCE_INPUT_PIN* _inputSlots = nullptr;
    u32 _inputSlotsTaken = 0;
    u32 _inputSlotCount = 0;
    VCE_OUTPUT_PIN* _outputSlots = nullptr;
    u32 _outputSlotsTaken = 0;
    u32 _outputSlotCount = 0;
    ARRAY<VCE_ALIAS*> _aliases;
    ARRAY<VCE_GRAPH_VARIABLE*> _variables;
    ARRAY<VCE_ELEMENT*> _active;
    ARRAY<VCE_ELEMENT*> _inactive;
    ARRAY<VCE_EVALUATION_STEP> _steps;
    VCE_GRAPH* _graph = nullptr;
    VCE_UPDATE_KEY _key;
    // The scheduler the instance registered with at its last start.
    VCE_SCHEDULER* _scheduler = nullptr;
    VARIABLE_ENTRY* _onActivated = nullptr;
    // Mirrors a true "Internal_OnActivated" so that each frame need not read the variable.
    bool _activationPending = false;
    u8 _paused = 0;
};
} // namespace KMT
