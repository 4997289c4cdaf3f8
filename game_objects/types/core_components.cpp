// What the world's own components do at each life-cycle step: activation configuration and its
// package, aliases, alias banks, shared objects and the registration controller's task.
#include "game_objects/game_engine.h"
#include "game_objects/game_factory.h"
#include "game_objects/game_factory_object_jobs.h"
#include "game_objects/game_factory_set_jobs.h"
#include "game_objects/game_object.h"
#include "game_objects/game_object_mapper.h"
#include "game_objects/types/object_model_components.h"
#include "game_objects/types/object_model_controllers.h"
#include "game_objects/types/object_model_services.h"

#include "script/value_array.h"

#include "kernel/frame_phases.h"
#include "kernel/io/data_node.h"

#include "core/array.h"
#include "core/flag_scope.h"
#include "core/spin_lock.h"

#include <cstdio>

namespace KMT
{
u32 GAME_OBJECT_MAPPER::GetTypeId()
{
    static const u32 s_id = ElfHash("GAME_OBJECT_MAPPER");
    return s_id;
}

namespace
{
GAME_OBJECT_IDENTITY CoreComponentOwnerIdentity(const GAME_COMPONENT_ABC& component)
{
    GAME_OBJECT* owner = component.GetOwner();
    return owner != nullptr ? owner->GetIdentity() : GAME_OBJECT_IDENTITY{};
}

GAME_OBJECT_IDENTITY CoreComponentValueIdentity(const GCA_GAME_OBJECT_VALUE& value)
{
    return {value._id, value._contextId};
}

// --- Shared objects' process-wide lists -------------------------------------------------------
// Target changes of different owners run on different threads: one lock guards both lists.
struct SHARE_LISTS
{
    SPIN_FLAG _lock;
    ARRAY<GAME_OBJECT_IDENTITY> _registered;
    ARRAY<GAME_OBJECT_IDENTITY> _activated;
};

SHARE_LISTS& GetShareLists()
{
    static SHARE_LISTS s_lists;
    return s_lists;
}

u32 CountShares(const ARRAY<GAME_OBJECT_IDENTITY>& list, const GAME_OBJECT_IDENTITY& identity)
{
    u32 count = 0;
    for (const GAME_OBJECT_IDENTITY& entry : list)
        count += entry == identity ? 1 : 0;
    return count;
}

bool HasShare(ARRAY<GAME_OBJECT_IDENTITY>& list, const GAME_OBJECT_IDENTITY& identity)
{
    FLAG_SCOPE hold(GetShareLists()._lock);
    return list.Contains(identity);
}

// Whether the identity is one of the objects the save being restored brings back.
bool IsBeingRestored(const GAME_OBJECT_IDENTITY& identity)
{
    GS_SAVE_SERVICE* save = GS_SAVE_SERVICE::Find();
    if (save == nullptr)
        return false;
    FLAG_SCOPE hold(save->_lock);
    return save->_restoredIdentities.Contains(identity);
}

// --- Package set jobs ---------------------------------------------------------------------------

void SubmitPackageSetJob(u32 kind, const COM_HANDLE& handle, GAME_OBJECT* owner, bool savePackage)
{
    GAME_ENGINE* world = GAME_ENGINE::Get();
    if (world == nullptr || handle.IsEmpty())
        return;
    GAME_FACTORY_JOB* job = world->GetFactory().CreateJob(kind);
    auto* setJob = static_cast<PACKAGE_SET_JOB*>(job);
    if (setJob == nullptr)
        return;
    setJob->_handle = handle;
    if (owner != nullptr)
        setJob->_owner.SetObject(owner);
    setJob->_savePackage = savePackage;
    world->GetFactory().Submit(setJob, GFM_CHILD_OR_QUEUE);
}
} // namespace

// --- GC_ACTIVATION_CONFIG -------------------------------------------------------------------------

void GC_ACTIVATION_CONFIG::OnRegisterEntry(GAME_OBJECT* object)
{
    if (object != nullptr)
        object->SetFlag(GAME_OBJECT::FLAG_ACTIVATE_CHILDREN, _activateChildren._value);
}

void GC_ACTIVATION_CONFIG::OnTargetStateChange(i32 oldState, i32 newState)
{
    if (!_packageRoot._value)
        return;
    GS_SAVE_SERVICE* save = GS_SAVE_SERVICE::Find();
    if (save == nullptr)
        return;
    if (oldState <= STATE_REGISTERED_THREAD && newState >= STATE_REGISTERED_MAIN)
        save->AddLiveCollection(GetPackageId());
    else if (oldState >= STATE_REGISTERED_MAIN && newState <= STATE_REGISTERED_THREAD)
        save->RemoveLiveCollection(GetPackageId());
}

void ACTIVATION_CONFIG_DATA::OnRegisterMain(PROPERTY_NODE restore)
{
    if (_component == nullptr || !_component->_packageRoot._value)
        return;
    _handle = _component->GetPackageId().GetHandle();
    if (_handle.IsEmpty() || restore.IsValid())
        return;
    SubmitPackageSetJob(GFJ_INSTANTIATE_SET, _handle, nullptr, false);
    if (_component->_activateChildren._value)
        SubmitPackageSetJob(GFJ_REGISTER_SET, _handle, _component->GetOwner(), false);
}

void ACTIVATION_CONFIG_DATA::OnActivate(PROPERTY_NODE restore)
{
    if (_component != nullptr && !_handle.IsEmpty() && !restore.IsValid())
        SubmitPackageSetJob(GFJ_ACTIVATE_SET, _handle, _component->GetOwner(), false);
}

void ACTIVATION_CONFIG_DATA::OnDeactivate()
{
    if (!_handle.IsEmpty())
        SubmitPackageSetJob(GFJ_DEACTIVATE_SET, _handle, nullptr, false);
}

void ACTIVATION_CONFIG_DATA::OnUnregisterMain()
{
    if (_handle.IsEmpty())
        return;
    SubmitPackageSetJob(GFJ_UNREGISTER_SET, _handle, nullptr, false);
    SubmitPackageSetJob(GFJ_DESTROY_SET, _handle, nullptr, false);
}

// --- GC_ALIAS, GC_ALIAS_BANK ------------------------------------------------------------------

void GC_ALIAS::OnRegisterEntry(GAME_OBJECT* object)
{
    GAME_ENGINE* world = GAME_ENGINE::Get();
    if (world == nullptr || object == nullptr)
        return;
    const GAME_OBJECT_IDENTITY self = object->GetIdentity();
    const GAME_OBJECT_IDENTITY target = CoreComponentValueIdentity(_aliasTarget);
    const GAME_OBJECT_IDENTITY fallBack = CoreComponentValueIdentity(_fallBackAliasTarget);
    if (fallBack._id != 0)
    {
        world->SetRedirect(self, fallBack);
        if (target._id != 0)
            world->SetRedirect(fallBack, target);
    }
    else if (target._id != 0)
    {
        world->SetRedirect(self, target);
    }
}

void GC_ALIAS::OnUnregisterEntry(GAME_OBJECT* object)
{
    GAME_ENGINE* world = GAME_ENGINE::Get();
    if (world == nullptr || object == nullptr)
        return;
    const GAME_OBJECT_IDENTITY self = object->GetIdentity();
    const GAME_OBJECT_IDENTITY fallBack = CoreComponentValueIdentity(_fallBackAliasTarget);
    const bool hasTarget = _aliasTarget._id != 0;
    if (fallBack._id == 0)
    {
        if (hasTarget)
            world->ClearRedirect(self);
        return;
    }
    world->ClearRedirect(self);
    if (hasTarget)
        world->ClearRedirect(fallBack);
}

void GC_ALIAS_BANK::SetRedirects()
{
    GAME_ENGINE* world = GAME_ENGINE::Get();
    if (world == nullptr)
        return;
    for (GCP_VALUE* element : _aliases._elements)
    {
        // Elements of another property type carry no pair.
        if (element == nullptr || element->GetDescriptor() != GCP_ALIAS::GetType())
            continue;
        const auto* alias = static_cast<const GCP_ALIAS*>(element);
        world->SetRedirect(CoreComponentValueIdentity(alias->_source),
                           CoreComponentValueIdentity(alias->_target));
    }
}

void GC_ALIAS_BANK::ClearRedirects()
{
    GAME_ENGINE* world = GAME_ENGINE::Get();
    if (world == nullptr)
        return;
    for (GCP_VALUE* element : _aliases._elements)
    {
        if (element == nullptr || element->GetDescriptor() != GCP_ALIAS::GetType())
            continue;
        world->ClearRedirect(CoreComponentValueIdentity(static_cast<const GCP_ALIAS*>(element)->_source));
    }
}

void ALIAS_BANK_DATA::OnActivate(PROPERTY_NODE)
{
    if (GetComponent() != nullptr)
        static_cast<GC_ALIAS_BANK*>(GetComponent())->SetRedirects();
}

void ALIAS_BANK_DATA::OnDeactivate()
{
    if (GetComponent() != nullptr)
        static_cast<GC_ALIAS_BANK*>(GetComponent())->ClearRedirects();
}

// --- GC_SHARED_OBJECTS --------------------------------------------------------------------------

u32 GC_SHARED_OBJECTS::CountRegisteredShares(const GAME_OBJECT_IDENTITY& identity)
{
    FLAG_SCOPE hold(GetShareLists()._lock);
    return CountShares(GetShareLists()._registered, identity);
}

u32 GC_SHARED_OBJECTS::CountActivatedShares(const GAME_OBJECT_IDENTITY& identity)
{
    FLAG_SCOPE hold(GetShareLists()._lock);
    return CountShares(GetShareLists()._activated, identity);
}

void GC_SHARED_OBJECTS::ClearShareLists()
{
    FLAG_SCOPE hold(GetShareLists()._lock);
    GetShareLists()._registered.Clear();
    GetShareLists()._activated.Clear();
}

void GC_SHARED_OBJECTS::OnTargetStateChange(i32 oldState, i32 newState)
{
    GAME_ENGINE* world = GAME_ENGINE::Get();
    const bool restored = IsBeingRestored(CoreComponentOwnerIdentity(*this));
    SHARE_LISTS& lists = GetShareLists();
    for (const GCA_GAME_OBJECT_VALUE& shared : _gameObjects._elements)
    {
        const GAME_OBJECT_IDENTITY identity = CoreComponentValueIdentity(shared);
        // Marking takes object locks: decide under the lists' lock, mark after it.
        bool markRegister = false;
        bool markUnregister = false;
        bool markActivate = false;
        bool markDeactivate = false;
        {
            FLAG_SCOPE hold(lists._lock);
            if (oldState <= STATE_REGISTERED_THREAD && newState >= STATE_REGISTERED_MAIN)
            {
                lists._registered.PushBack(identity);
                markRegister = !restored;
            }
            if (oldState >= STATE_REGISTERED_MAIN && newState <= STATE_REGISTERED_THREAD)
            {
                lists._registered.RemoveValue(identity);
                markUnregister = !restored && !lists._registered.Contains(identity);
            }
            if (oldState <= STATE_REGISTERED_MAIN && newState >= STATE_ACTIVATED)
            {
                lists._activated.PushBack(identity);
                markActivate = !restored;
            }
            if (oldState >= STATE_ACTIVATED && newState <= STATE_REGISTERED_MAIN)
            {
                lists._activated.RemoveValue(identity);
                markDeactivate = !restored && !lists._activated.Contains(identity);
            }
        }
        if (world == nullptr)
            continue;
        GAME_OBJECT_REF reference(identity);
        if (markRegister)
            world->MarkRegisterHierarchy(reference);
        if (markUnregister)
            world->MarkUnregisterHierarchy(reference);
        if (markActivate)
            world->MarkActivateHierarchy(reference);
        if (markDeactivate)
            world->MarkDeactivateHierarchy(reference, true);
    }
}

namespace
{
enum SHARE_REQUEST
{
    SHARE_REGISTER,
    SHARE_ACTIVATE,
    SHARE_DEACTIVATE,
    SHARE_UNREGISTER,
};

// Requests the step for each shared identity that is (registering, activating) or is no longer
// (deactivating, unregistering) held by some owner.
void RequestShares(GAME_COMPONENT_ABC* component, SHARE_REQUEST request)
{
    GAME_ENGINE* world = GAME_ENGINE::Get();
    if (world == nullptr || component == nullptr)
        return;
    SHARE_LISTS& lists = GetShareLists();
    for (const GCA_GAME_OBJECT_VALUE& shared :
         static_cast<GC_SHARED_OBJECTS*>(component)->_gameObjects._elements)
    {
        const GAME_OBJECT_IDENTITY identity = CoreComponentValueIdentity(shared);
        GAME_OBJECT_REF reference(identity);
        switch (request)
        {
        case SHARE_REGISTER:
            if (HasShare(lists._registered, identity))
                world->RequestRegisterObject(reference, 1);
            break;
        case SHARE_ACTIVATE:
            if (HasShare(lists._activated, identity))
                world->RequestActivateObject(reference, 1);
            break;
        case SHARE_DEACTIVATE:
            if (!HasShare(lists._activated, identity))
                world->RequestDeactivateObject(reference, 1, true);
            break;
        case SHARE_UNREGISTER:
            if (!HasShare(lists._registered, identity))
                world->RequestUnregisterObject(reference, 1);
            break;
        }
    }
}
} // namespace

void SHARED_OBJECTS_DATA::OnRegisterMain(PROPERTY_NODE restore)
{
    if (!restore.IsValid())
        RequestShares(GetComponent(), SHARE_REGISTER);
}

void SHARED_OBJECTS_DATA::OnActivate(PROPERTY_NODE restore)
{
    if (!restore.IsValid())
        RequestShares(GetComponent(), SHARE_ACTIVATE);
}

void SHARED_OBJECTS_DATA::OnDeactivate()
{
    RequestShares(GetComponent(), SHARE_DEACTIVATE);
}

void SHARED_OBJECTS_DATA::OnUnregisterMain()
{
    RequestShares(GetComponent(), SHARE_UNREGISTER);
}

bool SHARED_OBJECTS_DATA::StoreInstanceState(PROPERTY_NODE)
{
    auto* component = static_cast<GC_SHARED_OBJECTS*>(GetComponent());
    GS_SAVE_SERVICE* save = GS_SAVE_SERVICE::Find();
    if (component == nullptr || save == nullptr)
        return true;
    for (const GCA_GAME_OBJECT_VALUE& shared : component->_gameObjects._elements)
    {
        if (shared._id != 0 && !save->HasRootObject(CoreComponentValueIdentity(shared)))
            return false;
    }
    return true;
}

// --- GC_GAME_SERVICE ------------------------------------------------------------------------------

GAME_PARAMETER* DeclareScriptableObjectParameter(GAME_SCRIPT_METHOD& method, const char* name,
                                                 const char* comment, u32 subType)
{
    GAME_PARAMETER* parameter = method.AddParameter(name, comment, GAME_TYPE_INFO{GVK_SCRIPTABLEOBJECT});
    if (parameter != nullptr)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "%u", subType);
        parameter->GetMetadata().Set("SubType", text, 0, false);
    }
    return parameter;
}

namespace
{
// The game object a scriptable-object argument belongs to: its entry's registered identity;
// empty for another kind of value or an interface that names no object.
GAME_OBJECT_REF ServiceArgumentObject(VALUE_ARRAY& arguments, u32 index)
{
    if (index >= arguments.GetCount())
        return GAME_OBJECT_REF();
    const VALUE_BOX& box = arguments[index];
    if (box._kind != BOX_INTERFACE || !SCRIPT_INTERFACE::IsLive(box._interface))
        return GAME_OBJECT_REF();
    const SCRIPT_INTERFACE_ID& id = box._interface->GetRegistration()._id;
    // Component type interfaces are registered with an Id of 0, which names no object.
    if (id._high == 0)
        return GAME_OBJECT_REF();
    return GAME_OBJECT_REF(static_cast<i64>(id._high), static_cast<i64>(id._low));
}

bool ServiceActivateObject(void*, VALUE_ARRAY& arguments)
{
    GAME_ENGINE* world = GAME_ENGINE::Get();
    GAME_OBJECT_REF object = ServiceArgumentObject(arguments, 0);
    if (world == nullptr || object.GetObject() == nullptr)
        return false;
    world->RequestActivateObject(object, 0);
    return true;
}

bool ServiceDeactivateObject(void*, VALUE_ARRAY& arguments)
{
    GAME_ENGINE* world = GAME_ENGINE::Get();
    GAME_OBJECT_REF object = ServiceArgumentObject(arguments, 0);
    if (world == nullptr || object.GetObject() == nullptr)
        return false;
    world->RequestDeactivateObject(object, 0, true);
    return true;
}

const char* ServiceArgumentText(VALUE_ARRAY& arguments, u32 index)
{
    if (index >= arguments.GetCount() || arguments[index]._kind != BOX_STRING)
        return "";
    return arguments[index]._text.GetData();
}

// The template's instance in the context, under the given parent; success when it resolves.
bool ServiceInstantiate(VALUE_ARRAY& arguments, GAME_OBJECT_REF& parent)
{
    GAME_OBJECT_REF templateObject = ServiceArgumentObject(arguments, 0);
    GAME_OBJECT_REF instance =
        CreateObjectInstance(templateObject, ServiceArgumentText(arguments, 1), parent, true);
    return instance.GetObject() != nullptr;
}

bool ServiceCreateObjectInstance(void*, VALUE_ARRAY& arguments)
{
    GAME_OBJECT_REF templateObject = ServiceArgumentObject(arguments, 0);
    GAME_OBJECT* resolved = templateObject.GetObject();
    GAME_OBJECT_REF parent;
    if (resolved != nullptr)
        parent.SetIdentity(resolved->GetParentIdentity()._id, resolved->GetParentIdentity()._contextId);
    return ServiceInstantiate(arguments, parent);
}

bool ServiceCreateObjectInstanceEx(void*, VALUE_ARRAY& arguments)
{
    GAME_OBJECT_REF parent = ServiceArgumentObject(arguments, 2);
    return ServiceInstantiate(arguments, parent);
}

bool ServiceDestroyObject(void*, VALUE_ARRAY& arguments)
{
    GAME_ENGINE* world = GAME_ENGINE::Get();
    GAME_OBJECT_REF object = ServiceArgumentObject(arguments, 0);
    if (world == nullptr || object.GetId() == 0)
        return false;
    world->RequestDestroyObject(object, 0);
    return true;
}

bool ServiceRegisterObject(void*, VALUE_ARRAY& arguments)
{
    GAME_ENGINE* world = GAME_ENGINE::Get();
    GAME_OBJECT_REF object = ServiceArgumentObject(arguments, 0);
    if (world == nullptr || object.GetId() == 0)
        return false;
    world->RequestRegisterObject(object, 0);
    return true;
}

// Old scripts test the reversed answer: failure after a request, success on an empty reference.
bool ServiceUnregisterObject(void*, VALUE_ARRAY& arguments)
{
    GAME_ENGINE* world = GAME_ENGINE::Get();
    GAME_OBJECT_REF object = ServiceArgumentObject(arguments, 0);
    if (object.GetId() == 0)
        return true;
    if (world != nullptr)
        world->RequestUnregisterObject(object, 0);
    return false;
}

bool ServiceSetObjectMapping(void*, VALUE_ARRAY& arguments)
{
    if (GAME_ENGINE* world = GAME_ENGINE::Get())
        world->SetRedirect(ServiceArgumentObject(arguments, 0).GetIdentity(),
                           ServiceArgumentObject(arguments, 1).GetIdentity());
    return true;
}

bool ServiceClearObjectMapping(void*, VALUE_ARRAY& arguments)
{
    if (GAME_ENGINE* world = GAME_ENGINE::Get())
        world->ClearRedirect(ServiceArgumentObject(arguments, 0).GetIdentity());
    return true;
}

bool ServiceClearObjectMappings(void*, VALUE_ARRAY&)
{
    if (GAME_ENGINE* world = GAME_ENGINE::Get())
        world->ClearAllRedirects();
    return true;
}
} // namespace

void DeclareGameServiceMethods(MEMBER_DECLARATION<GC_GAME_SERVICE>& members)
{
    struct OBJECT_PARAMETER
    {
        const char* _name;
        const char* _comment;
    };
    struct METHOD
    {
        const char* _name;
        GAME_SCRIPT_METHOD_FUNCTION _body;
        OBJECT_PARAMETER _objects[2];
        // A STRING parameter after the first object.
        OBJECT_PARAMETER _text;
        // An object parameter after the text.
        OBJECT_PARAMETER _last;
    };
    const METHOD methods[] = {
        {"ActivateObject", &ServiceActivateObject, {{"Object", "Object to activate"}}, {}, {}},
        {"DeactivateObject", &ServiceDeactivateObject, {{"Object", "Object to deactivate"}}, {}, {}},
        {"CreateObjectInstance",
         &ServiceCreateObjectInstance,
         {{"ObjectRef", "Reference object"}},
         {"Context", "Instance's context"},
         {}},
        {"CreateObjectInstanceEx",
         &ServiceCreateObjectInstanceEx,
         {{"object", "game object to instantiate"}},
         {"sContext", "context for this new instance."},
         {"parent", "parent game object"}},
        {"DestroyObject", &ServiceDestroyObject, {{"ObjectRef", "Reference object"}}, {}, {}},
        {"RegisterObject", &ServiceRegisterObject, {{"ObjectRef", "Reference object"}}, {}, {}},
        {"UnregisterObject", &ServiceUnregisterObject, {{"ObjectRef", "Reference object"}}, {}, {}},
        {"SetObjectMapping",
         &ServiceSetObjectMapping,
         {{"ObjectRef", "Mapping's reference"}, {"ObjectTarget", "Mapping's target"}},
         {},
         {}},
        {"ClearObjectMapping", &ServiceClearObjectMapping, {{"ObjectRef", "Mapping's reference"}}, {}, {}},
        {"ClearObjectMappings", &ServiceClearObjectMappings, {}, {}, {}},
    };
    const u32 mapper = GAME_OBJECT_MAPPER::GetTypeId();
    char comment[96];
    for (const METHOD& method : methods)
    {
        std::snprintf(comment, sizeof(comment), "[deprecated] use GAME_ENGINE_SERVICE::%s", method._name);
        GAME_SCRIPT_METHOD* declared = members.Method(method._name, comment);
        if (declared == nullptr)
            continue;
        DeclareMetadata(*declared, "Obsolete", "true", false);
        declared->SetImplementation(method._body);
        for (const OBJECT_PARAMETER& object : method._objects)
        {
            if (object._name != nullptr)
                DeclareScriptableObjectParameter(*declared, object._name, object._comment, mapper);
        }
        if (method._text._name != nullptr)
            declared->AddParameter(method._text._name, method._text._comment, GAME_TYPE_INFO{GVK_STRING});
        if (method._last._name != nullptr)
            DeclareScriptableObjectParameter(*declared, method._last._name, method._last._comment, mapper);
    }
}

// --- GC_OBJECT_REGISTRATION_CONTROLLER ----------------------------------------------------------

OBJECT_REGISTRATION_TASK::~OBJECT_REGISTRATION_TASK()
{
    StopTask();
}

u32 OBJECT_REGISTRATION_TASK::GetTaskPhase() const
{
    return FP_PREEVENTMANAGER;
}

bool OBJECT_REGISTRATION_TASK::OnStart(void*)
{
    GAME_ENGINE* world = GAME_ENGINE::Get();
    if (world == nullptr)
        return false;
    _job = _unregister != 0 ? world->RequestUnregisterObject(_target, 1)
                            : world->RequestRegisterObject(_target, 1);
    // No job (the target does not resolve or is already there): the factory never lists it, so
    // the listeners hear at once and the task does not run.
    if (_job == nullptr)
    {
        _listeners.NotifyEach1(reinterpret_cast<LISTENER_ARG>(this));
        return false;
    }
    return true;
}

bool OBJECT_REGISTRATION_TASK::OnStop()
{
    _job = nullptr;
    return true;
}

void OBJECT_REGISTRATION_TASK::Execute()
{
    GAME_ENGINE* world = GAME_ENGINE::Get();
    if (world != nullptr && _job != nullptr && world->GetFactory().IsLive(_job))
        return;
    _job = nullptr;
    _listeners.NotifyEach1(reinterpret_cast<LISTENER_ARG>(this));
    StopTask();
}

OBJECT_REGISTRATION_DATA::OBJECT_REGISTRATION_DATA() : _done(this, &OBJECT_REGISTRATION_DATA::OnTaskDone) {}

bool OBJECT_REGISTRATION_DATA::Start()
{
    if (_component == nullptr)
        return false;
    if (!_task._listeners.Contains(&_done))
        _task._listeners.AddListener(&_done);
    _task._target.SetIdentity(_component->_gameObject._id, _component->_gameObject._contextId);
    _task._unregister = _component->_unregister._value ? 1 : 0;
    // False when the request made no job: the listeners have been told already.
    return _task.StartTask(nullptr);
}

void OBJECT_REGISTRATION_DATA::OnTaskDone(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG)
{
    auto* data = static_cast<OBJECT_REGISTRATION_DATA*>(owner);
    if (data->_component != nullptr)
        data->_component->RaiseEventNoArgs(data->_component->_onFinish);
}
} // namespace KMT
