// GAME_COMPONENT_ABC (the base of every component type: life-cycle state and target, steps,
// events, member views, data dependencies), its instance data, and GCP_SCRIPT_EVENT, the event
// slot every component type declares for each event it raises.
#pragma once

#include "game_objects/types/attribute_values.h"
#include "game_objects/types/game_type_descriptors.h"

#include "script/script_interface.h"

#include "object_model/com_handle.h"

#include "kernel/io/property_tree.h"

#include "core/array.h"
#include "core/listener_list.h"
#include "core/spin_lock.h"
#include "core/types.h"

#include <atomic>

namespace KMT
{
class CONTROLLER_INSTANCE;
class GAME_OBJECT;
class VALUE_ARRAY;

// Life-cycle states shared by objects and components; a target of STATE_DESTROYED destroys.
enum LIFE_CYCLE_STATE : i32
{
    STATE_DESTROYED = -1,
    STATE_RELEASED = 0,
    STATE_INSTANTIATED = 1,
    STATE_REGISTERED_THREAD = 2,
    STATE_REGISTERED_MAIN = 3,
    STATE_ACTIVATED = 4,
};

// Step priorities run from 0 (first up, last down) to 25.
constexpr i32 STEP_PRIORITY_COUNT = 26;
constexpr i32 DEFAULT_STEP_PRIORITY = 13;

// The event slot: the Lua function that handles the event (empty: scripts do not) and the
// event's hash, set when the owner's entry enters the world.
class GCP_SCRIPT_EVENT : public GCP_VALUE
{
public:
    static constexpr const char* TYPE_NAME = "GCP_SCRIPT_EVENT";
    static constexpr const char* PARENT_NAME = "";
    static constexpr bool HAS_FACTORY = true;

    // The registered type's pattern (its registration lives with the object model's types).
    static GCP_DESCRIPTOR*& GetTypeSlot();
    static GCP_DESCRIPTOR* GetType();
    static GCP_VALUE* Create();
    static void RegisterType();
    static void DeclareMembers();
    GCP_DESCRIPTOR* GetDescriptor() const override { return GetType(); }

    GCA_STRING_VALUE _scriptFunction;
    u32 _eventHash = 0;
};

// What Instantiate makes; bring-up calls the component before it, teardown after it.
class GAME_COMPONENT_INSTANCE
{
public:
    GAME_COMPONENT_INSTANCE() = default;
    GAME_COMPONENT_INSTANCE(const GAME_COMPONENT_INSTANCE&) = delete;
    GAME_COMPONENT_INSTANCE& operator=(const GAME_COMPONENT_INSTANCE&) = delete;
    virtual ~GAME_COMPONENT_INSTANCE() = default;

    virtual void OnRegisterThread(PROPERTY_NODE) {}
    virtual void OnRegisterMain(PROPERTY_NODE) {}
    virtual void OnActivate(PROPERTY_NODE) {}
    virtual void OnDeactivate() {}
    virtual void OnUnregisterMain() {}
    virtual void OnUnregisterThread() {}
    virtual bool StoreInstanceState(PROPERTY_NODE) { return true; }
    virtual bool PostRestore(void*) { return true; }
    // The checked downcast of the controller components' instance data.
    virtual CONTROLLER_INSTANCE* AsControllerInstance() { return nullptr; }
};

// The communicator instances a component's attributes refer to, held while it is registered.
class COMPONENT_DATA_DEPENDENCIES
{
public:
    // Whether an instance's object is ready; the object model's flags unless a test installs
    // another (null restores the default).
    using READY_TEST = bool (*)(const COM_HANDLE& handle);
    static void SetReadyTest(READY_TEST test);

    // Collects the instances over the component's class chain and loads them: at once on the
    // main thread; on a worker, in the background, waiting (yielding) until each is ready. False
    // (handles dropped) as soon as the component's target falls below 2 while waiting.
    bool Register(GAME_COMPONENT_ABC& component, bool mainThread);
    void Release() { _handles.Destroy(); }
    u32 GetCount() const { return _handles.GetCount(); }

private:
    ARRAY<COM_HANDLE> _handles;
};

// The component's attribute holders and property values by qualified name.
using COMPONENT_MEMBER_VIEWS = VALUE_LISTS;

class GAME_COMPONENT_ABC
{
public:
    enum FLAG : u8
    {
        FLAG_FROM_DEPENDENCY = 1 << 0,
    };

    GAME_COMPONENT_ABC() = default;
    GAME_COMPONENT_ABC(const GAME_COMPONENT_ABC&) = delete;
    GAME_COMPONENT_ABC& operator=(const GAME_COMPONENT_ABC&) = delete;
    // Tells the lifetime listeners (one argument: the component), so queued steps do nothing.
    virtual ~GAME_COMPONENT_ABC();

    // Tells the lifetime listeners that the component goes (step records forget it); deleting
    // does it again, for listeners that joined since.
    void TellLifetimeListeners();

    virtual GC_DESCRIPTOR* GetDescriptor() const = 0;
    virtual void OnRegisterEntry(GAME_OBJECT*) {}
    virtual void OnUnregisterEntry(GAME_OBJECT*) {}
    virtual void RegisterThread(PROPERTY_NODE) {}
    virtual void RegisterMain(PROPERTY_NODE) {}
    virtual void Activate(PROPERTY_NODE) {}
    virtual void Deactivate() {}
    virtual void UnregisterMain() {}
    virtual void UnregisterThread() {}
    virtual void OnTargetStateChange(i32, i32) {}
    virtual i32 GetStepPriority() const { return DEFAULT_STEP_PRIORITY; }
    // Makes the instance data (SetInstanceData); Release deletes it and clears the pointer.
    virtual void Instantiate() = 0;
    virtual void Release() = 0;

    // --- Steps: each moves the state one step towards the target, from its own state only ---
    void StepInstantiate(bool skip);
    void StepRegisterThread(PROPERTY_NODE restore);
    void StepRegisterMain(PROPERTY_NODE restore);
    void StepActivate(PROPERTY_NODE restore);
    void StepDeactivate();
    void StepUnregisterMain();
    void StepUnregisterThread();
    void StepRelease();

    i32 GetState() const { return _state.load(std::memory_order_acquire); }
    i32 GetTargetState() const { return _target.load(std::memory_order_acquire); }
    // Under the target flag: OnTargetStateChange (old, new), then the new target.
    void ChangeTarget(i32 target);

    // --- Events ------------------------------------------------------------------------------
    // Appends the owner's context name and entry to the arguments; tells the event listeners
    // (Notify3: event hash, arguments); when the slot names a script function, dispatches to the
    // type's script interface at once, or queues it with the owner's identity as source; then
    // the late listeners (Notify3: slot, arguments).
    void RaiseEvent(GCP_SCRIPT_EVENT& event, VALUE_ARRAY& arguments, bool immediate);
    // Queued, without arguments of its own.
    void RaiseEventNoArgs(GCP_SCRIPT_EVENT& event);
    // The pre-registration hook: every GCP_SCRIPT_EVENT slot of the class chain gets the hash of
    // its declared name, then OnRegisterEntry.
    void PrepareEntry(GAME_OBJECT* object);

    // --- Members ------------------------------------------------------------------------------
    // Built on first use over the class chain (own type first).
    COMPONENT_MEMBER_VIEWS& GetMemberViews();
    void FreeMemberViews();
    // The property whose Guid is the id, when its type is the given one; null otherwise.
    GCP_VALUE* FindComponentProperty(const GCP_DESCRIPTOR* type, u64 propertyId);

    LOCKED_LISTENER_LIST& GetLifetimeListeners() { return _lifetimeListeners; }
    LOCKED_LISTENER_LIST& GetEventListeners() { return _eventListeners; }
    LOCKED_LISTENER_LIST& GetLateEventListeners() { return _lateEventListeners; }
    GAME_COMPONENT_INSTANCE* GetInstanceData() const { return _instanceData; }
    GAME_OBJECT* GetOwner() const { return _owner; }
    void SetOwner(GAME_OBJECT* owner) { _owner = owner; }
    u64 GetGuid() const { return _guid; }
    void SetGuid(u64 guid) { _guid = guid; }
    const COMPONENT_DATA_DEPENDENCIES& GetDataDependencies() const { return _dependencies; }
    bool HasFlag(FLAG flag) const { return (_flags & flag) != 0; }
    void SetFlag(FLAG flag, bool on) { _flags = on ? (_flags | flag) : (_flags & ~flag); }

protected:
    void SetInstanceData(GAME_COMPONENT_INSTANCE* data) { _instanceData = data; }
    void SetState(i32 state) { _state.store(state, std::memory_order_release); }

private:
    LOCKED_LISTENER_LIST _lifetimeListeners;
    LOCKED_LISTENER_LIST _eventListeners;
    LOCKED_LISTENER_LIST _lateEventListeners;
    GAME_COMPONENT_INSTANCE* _instanceData = nullptr;
    std::atomic<i32> _state{STATE_RELEASED};
    std::atomic<i32> _target{STATE_RELEASED};
    SPIN_FLAG _targetFlag;
    u64 _guid = 0;
    GAME_OBJECT* _owner = nullptr;
    COMPONENT_MEMBER_VIEWS* _memberViews = nullptr;
    COMPONENT_DATA_DEPENDENCIES _dependencies;
    u8 _flags = 0;
};

// The id a component type's script interface is registered under: an Id of 0 never names an
// object, so type interfaces and object entries cannot meet.
SCRIPT_INTERFACE_ID GetComponentTypeInterfaceId(const GC_DESCRIPTOR& type);
} // namespace KMT
