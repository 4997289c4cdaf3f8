// GAME_COMPONENT_ABC: target changes, the component steps, events, member views and data
// dependencies.
#include "game_objects/game_component.h"

#include "game_objects/game_object.h"

#include "script/script_services.h"
#include "script/value_array.h"

#include "object_model/com_instance.h"

#include "core/flag_scope.h"
#include "platform/threads/thread_id.h"

#include <cfloat>

namespace KMT
{
namespace
{
const u32 SCRIPT_EVENT_HASH = ElfHash("GCP_SCRIPT_EVENT");

// The component's descriptor chain, own type first.
u32 ComponentChain(const GAME_COMPONENT_ABC& component, const GC_DESCRIPTOR* (&chain)[MAX_TYPE_DEPTH])
{
    u32 count = 0;
    for (const GC_DESCRIPTOR* type = component.GetDescriptor(); type && count < MAX_TYPE_DEPTH;
         type = type->GetParent())
        chain[count++] = type;
    return count;
}

bool IsExcludedFromHolder(const NAMED_MEMBER& member)
{
    const METADATA_LIST& metadata = member.GetMetadata();
    const i32 index = metadata.Find("Excluded from data holder", true);
    return index >= 0 && metadata.GetEntry(static_cast<u32>(index))._value == STRING("true");
}

void AddComInstance(ARRAY<COM_HANDLE>& handles, const GCA_COM_INSTANCE_VALUE& value)
{
    COM_ID id;
    id._classId = value._classId;
    id._instanceId = value._instanceId;
    COM_HANDLE handle;
    MakeComHandleFromIds(handle, id);
    if (!handle.IsEmpty())
        handles.PushBack(static_cast<COM_HANDLE&&>(handle));
}

void CollectFromTables(const ATTRIBUTE_TABLES& tables, void* instance, ARRAY<COM_HANDLE>& handles, u32 depth);

void CollectFromProperty(GCP_VALUE* property, ARRAY<COM_HANDLE>& handles, u32 depth)
{
    if (property == nullptr || depth >= MAX_TYPE_DEPTH)
        return;
    u32 steps = 0;
    for (const GCP_DESCRIPTOR* type = property->GetDescriptor(); type && steps < MAX_TYPE_DEPTH;
         type = type->GetParent(), ++steps)
        CollectFromTables(type->GetTables(), property, handles, depth + 1);
}

void CollectFromTables(const ATTRIBUTE_TABLES& tables, void* instance, ARRAY<COM_HANDLE>& handles, u32 depth)
{
    const MEMBER_TABLE& attributes = tables.GetAttributes();
    for (u32 i = 0; i < attributes.GetCount(); ++i)
    {
        const auto* attribute = static_cast<const GAME_ATTRIBUTE*>(attributes.GetMember(i));
        if (IsExcludedFromHolder(*attribute))
            continue;
        GCA_VALUE* holder = attribute->GetHolder(instance);
        switch (holder->GetTypeId())
        {
        case GCA_TYPE_COM_INSTANCE:
            AddComInstance(handles, *static_cast<GCA_COM_INSTANCE_VALUE*>(holder));
            break;
        case GCA_TYPE_COM_INSTANCE_ARRAY:
            for (const GCA_COM_INSTANCE_VALUE& element :
                 static_cast<GCA_COM_INSTANCE_ARRAY_VALUE*>(holder)->_elements)
                AddComInstance(handles, element);
            break;
        case GCA_TYPE_PROPERTY_ARRAY:
            for (GCP_VALUE* element : static_cast<GCA_PROPERTY_ARRAY_VALUE*>(holder)->_elements)
                CollectFromProperty(element, handles, depth);
            break;
        default:
            break;
        }
    }
    const MEMBER_TABLE& properties = tables.GetProperties();
    for (u32 i = 0; i < properties.GetCount(); ++i)
    {
        const auto* property = static_cast<const GAME_ATTRIBUTE*>(properties.GetMember(i));
        if (!IsExcludedFromHolder(*property))
            CollectFromProperty(property->GetPropertyValue(instance), handles, depth);
    }
}

bool IsInstanceReady(const COM_HANDLE& handle)
{
    const COM_INSTANCE* record = handle.Get();
    return record->IsReady() || (!record->IsStored() && record->PeekObject() != nullptr);
}

std::atomic<COMPONENT_DATA_DEPENDENCIES::READY_TEST> g_readyTest{IsInstanceReady};
} // namespace

void COMPONENT_DATA_DEPENDENCIES::SetReadyTest(READY_TEST test)
{
    g_readyTest.store(test != nullptr ? test : IsInstanceReady);
}

GCP_DESCRIPTOR*& GCP_SCRIPT_EVENT::GetTypeSlot()
{
    static GCP_DESCRIPTOR* slot = nullptr;
    return slot;
}

SCRIPT_INTERFACE_ID GetComponentTypeInterfaceId(const GC_DESCRIPTOR& type)
{
    SCRIPT_INTERFACE_ID id;
    id._low = type.GetNameHash();
    return id;
}

// --- Data dependencies ----------------------------------------------------------------------------

bool COMPONENT_DATA_DEPENDENCIES::Register(GAME_COMPONENT_ABC& component, bool mainThread)
{
    Release();
    const GC_DESCRIPTOR* chain[MAX_TYPE_DEPTH];
    const u32 count = ComponentChain(component, chain);
    for (u32 i = 0; i < count; ++i)
        CollectFromTables(chain[i]->GetTables(), &component, _handles, 0);
    for (COM_HANDLE& handle : _handles)
    {
        if (mainThread)
            handle.EnsureLoaded(0, FLT_MAX);
        else
            handle.EnsureLoaded(1, FLT_MAX);
    }
    if (mainThread)
        return true;
    for (const COM_HANDLE& handle : _handles)
        while (!g_readyTest.load()(handle))
        {
            // A request that lowered the target cancels the registration under way.
            if (component.GetTargetState() < STATE_REGISTERED_THREAD)
            {
                Release();
                return false;
            }
            YieldThread();
        }
    return true;
}

// --- Component ------------------------------------------------------------------------------------

GAME_COMPONENT_ABC::~GAME_COMPONENT_ABC()
{
    TellLifetimeListeners();
    _lifetimeListeners.RemoveAllListeners();
    _eventListeners.RemoveAllListeners();
    _lateEventListeners.RemoveAllListeners();
    FreeMemberViews();
    _dependencies.Release();
}

void GAME_COMPONENT_ABC::TellLifetimeListeners()
{
    SPIN_LOCK_SCOPE scope(_lifetimeListeners.GetLock());
    _lifetimeListeners.NotifyEach1(reinterpret_cast<LISTENER_ARG>(this));
}

void GAME_COMPONENT_ABC::ChangeTarget(i32 target)
{
    FLAG_SCOPE scope(_targetFlag);
    const i32 old = _target.load(std::memory_order_acquire);
    OnTargetStateChange(old, target);
    _target.store(target, std::memory_order_release);
}

void GAME_COMPONENT_ABC::StepInstantiate(bool skip)
{
    if (GetTargetState() <= STATE_RELEASED || GetState() != STATE_RELEASED)
        return;
    SetState(STATE_INSTANTIATED);
    if (!skip)
        Instantiate();
}

void GAME_COMPONENT_ABC::StepRegisterThread(PROPERTY_NODE restore)
{
    if (GetTargetState() <= STATE_INSTANTIATED || GetState() >= STATE_REGISTERED_THREAD)
        return;
    const GAME_ENGINE* world = GAME_ENGINE::Get();
    const bool mainThread = world == nullptr || world->IsMainThread();
    const bool loaded = _dependencies.Register(*this, mainThread);
    if (loaded && GetTargetState() > STATE_INSTANTIATED && GetState() == STATE_INSTANTIATED)
    {
        SetState(STATE_REGISTERED_THREAD);
        RegisterThread(restore);
        if (_instanceData != nullptr)
            _instanceData->OnRegisterThread(restore);
        return;
    }
    _dependencies.Release();
}

void GAME_COMPONENT_ABC::StepRegisterMain(PROPERTY_NODE restore)
{
    if (GetState() != STATE_REGISTERED_THREAD || GetTargetState() <= STATE_REGISTERED_THREAD)
        return;
    SetState(STATE_REGISTERED_MAIN);
    RegisterMain(restore);
    if (_instanceData != nullptr)
        _instanceData->OnRegisterMain(restore);
}

void GAME_COMPONENT_ABC::StepActivate(PROPERTY_NODE restore)
{
    if (GetState() != STATE_REGISTERED_MAIN || GetTargetState() <= STATE_REGISTERED_MAIN)
        return;
    SetState(STATE_ACTIVATED);
    Activate(restore);
    if (_instanceData != nullptr)
        _instanceData->OnActivate(restore);
}

void GAME_COMPONENT_ABC::StepDeactivate()
{
    if (GetState() != STATE_ACTIVATED || GetTargetState() >= STATE_ACTIVATED)
        return;
    SetState(STATE_REGISTERED_MAIN);
    if (_instanceData != nullptr)
        _instanceData->OnDeactivate();
    Deactivate();
}

void GAME_COMPONENT_ABC::StepUnregisterMain()
{
    if (GetState() != STATE_REGISTERED_MAIN || GetTargetState() >= STATE_REGISTERED_MAIN)
        return;
    SetState(STATE_REGISTERED_THREAD);
    if (_instanceData != nullptr)
        _instanceData->OnUnregisterMain();
    UnregisterMain();
}

void GAME_COMPONENT_ABC::StepUnregisterThread()
{
    if (GetState() != STATE_REGISTERED_THREAD || GetTargetState() >= STATE_REGISTERED_THREAD)
        return;
    SetState(STATE_INSTANTIATED);
    if (_instanceData != nullptr)
        _instanceData->OnUnregisterThread();
    UnregisterThread();
    _dependencies.Release();
    FreeMemberViews();
}

void GAME_COMPONENT_ABC::StepRelease()
{
    if (GetTargetState() > STATE_RELEASED || GetState() < STATE_INSTANTIATED)
        return;
    SetState(STATE_RELEASED);
    if (_instanceData != nullptr)
        Release();
}

// --- Events ---------------------------------------------------------------------------------------

void GAME_COMPONENT_ABC::RaiseEvent(GCP_SCRIPT_EVENT& event, VALUE_ARRAY& arguments, bool immediate)
{
    if (_owner != nullptr)
    {
        arguments.PushString(_owner->GetContextName());
        arguments.PushInterface(&_owner->GetEntry());
    }
    {
        SPIN_LOCK_SCOPE scope(_eventListeners.GetLock());
        _eventListeners.NotifyEach2(static_cast<LISTENER_ARG>(event._eventHash),
                                    reinterpret_cast<LISTENER_ARG>(&arguments));
    }
    const GC_DESCRIPTOR* type = GetDescriptor();
    if (!event._scriptFunction._value.IsEmpty() && type != nullptr)
    {
        const SCRIPT_INTERFACE_ID id = GetComponentTypeInterfaceId(*type);
        const i32 eventId = static_cast<i32>(event._eventHash);
        if (immediate)
            SCRIPT_INTERFACE_MANAGER::Dispatch(id, eventId, arguments);
        else if (_owner != nullptr)
            SCRIPT_INTERFACE_MANAGER::PostEvent(id, eventId, static_cast<u64>(_owner->GetId()),
                                                static_cast<u64>(_owner->GetContextId()), arguments);
    }
    if (_lateEventListeners.GetListenerCount() > 0)
    {
        SPIN_LOCK_SCOPE scope(_lateEventListeners.GetLock());
        _lateEventListeners.NotifyEach2(reinterpret_cast<LISTENER_ARG>(&event),
                                        reinterpret_cast<LISTENER_ARG>(&arguments));
    }
}

void GAME_COMPONENT_ABC::RaiseEventNoArgs(GCP_SCRIPT_EVENT& event)
{
    VALUE_ARRAY arguments;
    RaiseEvent(event, arguments, false);
}

void GAME_COMPONENT_ABC::PrepareEntry(GAME_OBJECT* object)
{
    const GC_DESCRIPTOR* chain[MAX_TYPE_DEPTH];
    const u32 count = ComponentChain(*this, chain);
    for (u32 i = 0; i < count; ++i)
    {
        const MEMBER_TABLE& properties = chain[i]->GetTables().GetProperties();
        for (u32 j = 0; j < properties.GetCount(); ++j)
        {
            const auto* property = static_cast<const GAME_ATTRIBUTE*>(properties.GetMember(j));
            const TYPED_MEMBER* type = property->GetValueType();
            if (type != nullptr && type->GetNameHash() == SCRIPT_EVENT_HASH)
                static_cast<GCP_SCRIPT_EVENT*>(property->GetPropertyValue(this))->_eventHash =
                    property->GetNameHash();
        }
    }
    OnRegisterEntry(object);
}

// --- Members --------------------------------------------------------------------------------------

COMPONENT_MEMBER_VIEWS& GAME_COMPONENT_ABC::GetMemberViews()
{
    if (_memberViews == nullptr)
    {
        _memberViews = new COMPONENT_MEMBER_VIEWS();
        const GC_DESCRIPTOR* chain[MAX_TYPE_DEPTH];
        const u32 count = ComponentChain(*this, chain);
        for (u32 i = 0; i < count; ++i)
            chain[i]->GetTables().ListValues(this, *_memberViews, STRING());
    }
    return *_memberViews;
}

void GAME_COMPONENT_ABC::FreeMemberViews()
{
    delete _memberViews;
    _memberViews = nullptr;
}

GCP_VALUE* GAME_COMPONENT_ABC::FindComponentProperty(const GCP_DESCRIPTOR* type, u64 propertyId)
{
    for (const PROPERTY_VALUE_ENTRY& entry : GetMemberViews()._properties)
        if (entry._value->GetGuid() == propertyId)
            return entry._value->GetDescriptor() == type ? entry._value : nullptr;
    return nullptr;
}
} // namespace KMT
