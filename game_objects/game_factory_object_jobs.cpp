// CREATE_OBJECTS, REGISTER_ENTRIES, SPAWN_OBJECT and INSTANTIATE_TEMPLATES.
#include "game_objects/game_factory_object_jobs.h"

#include "game_objects/game_component.h"
#include "game_objects/game_engine.h"
#include "game_objects/game_factory_restore_jobs.h"
#include "game_objects/game_object.h"
#include "game_objects/game_object_pool.h"
#include "game_objects/game_object_set.h"
#include "game_objects/game_object_template.h"
#include "game_objects/types/game_type_descriptors.h"

#include "script/script_call.h"

#include "platform/threads/thread_id.h"

#include <cinttypes>

namespace KMT
{
namespace
{
void DeleteUnenteredObject(GAME_OBJECT* object)
{
    object->DeleteComponents();
    delete object;
}

// The entry of the identity when it has its own object.
GAME_OBJECT* FindLiveObject(const GAME_OBJECT_IDENTITY& identity)
{
    GAME_OBJECT_REF reference(identity);
    reference.Resolve();
    const GAME_OBJECT_ENTRY* entry = reference.GetEntry();
    return entry != nullptr ? entry->GetOwnObject() : nullptr;
}

// An object is entered once; its parent link is made again once the whole batch is in.
void EnterObjects(GAME_ENGINE* world, const ARRAY<GAME_OBJECT*>& objects)
{
    for (GAME_OBJECT* object : objects)
        world->RegisterEntry(object);
    for (GAME_OBJECT* object : objects)
        object->AddToParent();
}
} // namespace

GAME_FACTORY_JOB* MakeObjectJob(GAME_FACTORY* factory, u32 kind)
{
    switch (kind)
    {
    case GFJ_SPAWN_OBJECT:
        return new SPAWN_OBJECT_JOB(factory);
    case GFJ_CREATE_OBJECTS:
        return new CREATE_OBJECTS_JOB(factory);
    case GFJ_REGISTER_ENTRIES:
        return new REGISTER_ENTRIES_JOB(factory);
    case GFJ_INSTANTIATE_TEMPLATES:
        return new INSTANTIATE_TEMPLATES_JOB(factory);
    case GFJ_PRECREATE_POOL:
        return new PRECREATE_POOL_JOB(factory);
    default:
        return MakeRestoreJob(factory, kind);
    }
}

STRING FormatMissingBaseMessage(const GAME_OBJECT_IDENTITY& base, i64 parentId, const STRING* label)
{
    STRING message = STRING::FromFormat(
        "[GAME OBJECT Creation Error] Cannot create object with GUID = Id: %llx, Ctx: %llx !! (ParentId: "
        "%llx). Please check!!",
        static_cast<unsigned long long>(base._id), static_cast<unsigned long long>(base._contextId),
        static_cast<unsigned long long>(parentId));
    if (label != nullptr)
    {
        message.AppendCString(" Name found = ");
        message.Append(*label);
    }
    return message;
}

GAME_OBJECT_REF CreateObjectInstance(GAME_OBJECT_REF& templateObject, const char* contextName,
                                     const GAME_OBJECT_REF& parent, bool flag)
{
    const GAME_OBJECT_IDENTITY identity{templateObject.GetId(), ContextHashOf(contextName)};
    if (FindLiveObject(identity) != nullptr)
        return GAME_OBJECT_REF(identity);
    GAME_ENGINE* world = GAME_ENGINE::Get();
    if (world != nullptr && templateObject.GetObject() != nullptr)
    {
        GAME_FACTORY& factory = world->GetFactory();
        auto* job = static_cast<INSTANTIATE_TEMPLATES_JOB*>(factory.CreateJob(GFJ_INSTANTIATE_TEMPLATES));
        job->AddSource(templateObject);
        job->SetContextName(contextName != nullptr ? contextName : "");
        job->SetOwnerIdentity(parent.GetIdentity());
        job->SetFlag(flag);
        factory.Submit(job, GFM_RUN_HERE);
    }
    GAME_OBJECT_REF instance(identity);
    instance.Resolve();
    return instance;
}

// ---------------------------------------------------------------------------------------
// REGISTER_ENTRIES

REGISTER_ENTRIES_JOB::~REGISTER_ENTRIES_JOB()
{
    for (u32 i = _pendingFront; i < _pending.GetCount(); ++i)
        DeleteUnenteredObject(_pending[i]);
}

void REGISTER_ENTRIES_JOB::AddPending(const ARRAY<GAME_OBJECT*>& objects)
{
    _pending.Append(objects);
}

bool REGISTER_ENTRIES_JOB::MainStepBefore()
{
    GAME_ENGINE* world = GAME_ENGINE::Get();
    _done.Reserve(_pending.GetCount());
    if (IsTimeSliced())
    {
        const double start = GAME_FACTORY::Now();
        // The check comes before each object, so every call enters at least one.
        for (u32 entered = 0; _pendingFront < _pending.GetCount(); ++entered)
        {
            if (entered > 0 && GAME_FACTORY::Now() - start > REGISTER_SLICE_MS)
                break;
            GAME_OBJECT* object = _pending[_pendingFront++];
            world->RegisterEntry(object);
            _done.PushBack(object);
        }
        if (_pendingFront < _pending.GetCount())
            return false;
        for (GAME_OBJECT* object : _done)
            object->AddToParent();
    }
    else
    {
        ARRAY<GAME_OBJECT*> entering;
        entering.Reserve(_pending.GetCount() - _pendingFront);
        for (u32 i = _pendingFront; i < _pending.GetCount(); ++i)
            entering.PushBack(_pending[i]);
        EnterObjects(world, entering);
        _done.Append(entering);
    }
    _pending.Clear();
    _pendingFront = 0;
    FillResultSet();
    return true;
}

void REGISTER_ENTRIES_JOB::FillResultSet()
{
    if (_resultSet != nullptr)
        _resultSet->AddMadeObjects(_done);
}

// ---------------------------------------------------------------------------------------
// CREATE_OBJECTS

CREATE_OBJECTS_JOB::CREATE_OBJECTS_JOB(GAME_FACTORY* factory) : GAME_FACTORY_JOB(factory) {}

CREATE_OBJECTS_JOB::~CREATE_OBJECTS_JOB()
{
    // A template going away holds its list's lock and then waits for the job's: the job never
    // waits for a list's lock while it holds its own, it lets go and tries again.
    for (;;)
    {
        SPIN_LOCK_SCOPE scope(_lock);
        if (_records.IsEmpty())
            break;
        GAME_OBJECT_GROUP_TEMPLATE* record = _records.GetLastElement();
        SPIN_LOCK& listLock = record->GetListeners().GetLock();
        if (listLock.TryLock())
        {
            record->Unsubscribe(&_recordListener);
            listLock.Unlock();
            _records.PopBack();
            continue;
        }
        _lock.Unlock();
        YieldThread();
        _lock.Lock();
    }
    for (GAME_OBJECT* object : _created)
        DeleteUnenteredObject(object);
}

void CREATE_OBJECTS_JOB::AddTemplate(GAME_OBJECT_GROUP_TEMPLATE* record)
{
    if (record == nullptr)
        return;
    SPIN_LOCK_SCOPE scope(_lock);
    _records.PushBack(record);
}

u32 CREATE_OBJECTS_JOB::GetTemplateCount()
{
    SPIN_LOCK_SCOPE scope(_lock);
    return _records.GetCount();
}

void CREATE_OBJECTS_JOB::OnSubmit()
{
    GAME_FACTORY_JOB::OnSubmit();
    SPIN_LOCK_SCOPE scope(_lock);
    for (GAME_OBJECT_GROUP_TEMPLATE* record : _records)
        record->Subscribe(&_recordListener);
}

void CREATE_OBJECTS_JOB::RECORD_LISTENER::Notify4(LISTENER_ARG record, LISTENER_ARG, LISTENER_ARG)
{
    _owner->DropTemplate(reinterpret_cast<GAME_OBJECT_GROUP_TEMPLATE*>(record));
}

void CREATE_OBJECTS_JOB::DropTemplate(GAME_OBJECT_GROUP_TEMPLATE* record)
{
    SPIN_LOCK_SCOPE scope(_lock);
    if (_records.RemoveValue(record) != 0)
        record->Unsubscribe(&_recordListener);
}

void CREATE_OBJECTS_JOB::WorkerStep()
{
    {
        SPIN_LOCK_SCOPE scope(_lock);
        // Every abstract object of the batch exists before any concrete one.
        for (const GAME_OBJECT_GROUP_TEMPLATE* record : _records)
            if (!record->IsEmpty())
                CreateFromList(record->GetRoot().GetChild("Abstract"), true, *record);
        for (const GAME_OBJECT_GROUP_TEMPLATE* record : _records)
            if (!record->IsEmpty())
                CreateFromList(record->GetRoot().GetChild("Objects"), false, *record);
    }
    if (!_contextName.IsEmpty())
        MoveIntoContext();

    auto* entries = static_cast<REGISTER_ENTRIES_JOB*>(GetFactory()->CreateJob(GFJ_REGISTER_ENTRIES));
    if (entries == nullptr)
        return;
    entries->AddPending(_created);
    entries->SetResultSet(_resultSet);
    _created.Clear();
    _createdIndex.Clear();
    GetFactory()->AddChild(this, entries);
}

void CREATE_OBJECTS_JOB::CreateFromList(DATA_NODE_REF list, bool abstract,
                                        const GAME_OBJECT_GROUP_TEMPLATE& record)
{
    const u32 count = list.GetChildCount();
    if (count == 0)
        return;
    _created.Reserve(_created.GetCount() + count);
    _createdIndex.Reserve(_created.GetCount() + count);
    const COM_ID origin{record.GetOwnerClassId(), record.GetOwnerInstanceId()};
    for (u32 i = 0; i < count; ++i)
        CreateOne(list.GetChildAt(i), abstract, origin);
}

void CREATE_OBJECTS_JOB::CreateOne(DATA_NODE_REF description, bool abstract, const COM_ID& origin)
{
    GAME_OBJECT_IDENTITY parent{description.GetChild("ParentGuid").GetInt64(),
                                ContextHashOf(description.GetChild("ParentContext"))};
    if (parent._id != 0 && _createdIndex.Find(parent) != nullptr)
    {
        // The stored parent is in the batch.
    }
    else if (_owner.GetId() != 0)
        parent = _owner.GetIdentity();

    const GAME_OBJECT_IDENTITY identity{description.GetChild("Guid").GetInt64(),
                                        ContextHashOf(description.GetChild("Context"))};
    if (const u32* index = _createdIndex.Find(identity))
    {
        ApplyDescription(*_created[*index], description);
        return;
    }
    GAME_OBJECT* object = nullptr;
    if (!description.GetChild("BaseGuid").IsNull())
    {
        object = InstantiateBase(description, identity, parent, origin);
        if (object == nullptr)
            return;
    }
    else
    {
        object = new GAME_OBJECT(false, _saveFlag);
        object->SetFlag(GAME_OBJECT::FLAG_ABSTRACT, abstract);
        object->SetIdentity(identity._id, identity._contextId);
        object->SetParentIdentity(parent);
        object->SetOrigin(origin);
        AppendCreated(object);
    }
    ApplyDescription(*object, description);
}

GAME_OBJECT* CREATE_OBJECTS_JOB::InstantiateBase(DATA_NODE_REF description,
                                                 const GAME_OBJECT_IDENTITY& identity,
                                                 const GAME_OBJECT_IDENTITY& parent, const COM_ID& origin)
{
    const GAME_OBJECT_IDENTITY baseIdentity{description.GetChild("BaseGuid").GetInt64(),
                                            ContextHashOf(description.GetChild("BaseContext"))};
    GAME_OBJECT* base = nullptr;
    if (const u32* index = _createdIndex.Find(baseIdentity))
        base = _created[*index];
    else
        base = GAME_OBJECT_REF(baseIdentity).GetObject();
    if (base == nullptr)
    {
        const DATA_NODE_REF labelNode = description.GetChild("Label");
        const STRING label = labelNode.GetString();
        const STRING message =
            FormatMissingBaseMessage(baseIdentity, parent._id, labelNode.IsNull() ? nullptr : &label);
        PrintScriptError(message.GetData());
        return nullptr;
    }
    const STRING contextText = description.GetChild("Context").GetString();
    INSTANTIATION_CONTEXT context;
    ARRAY<GAME_OBJECT*> made;
    GAME_OBJECT* root = InstantiateTree(context, base, contextText.GetData(), identity._contextId, parent,
                                        false, _saveFlag, origin, &made);
    // The copy of the base is the described object; its copied children follow it.
    const GAME_OBJECT_IDENTITY copied = root->GetIdentity();
    root->SetIdentity(identity._id, identity._contextId);
    for (GAME_OBJECT* object : made)
        if (object != root && object->GetParentIdentity() == copied)
            object->SetParentIdentity(identity);
    IDENTITY_REMAP map;
    map.Reserve(context._map.GetCount());
    for (const INSTANTIATION_CONTEXT::PAIR& pair : context._map)
        map.Add(pair._template->GetIdentity(), pair._instance->GetIdentity());
    for (GAME_OBJECT* object : made)
        RemapObjectReferences(*object, map);
    for (GAME_OBJECT* object : made)
        AppendCreated(object);
    return root;
}

void CREATE_OBJECTS_JOB::ApplyDescription(GAME_OBJECT& object, DATA_NODE_REF description)
{
    object.SetContextName(description.GetChild("Context").GetString().GetData());
    const DATA_NODE_REF label = description.GetChild("Label");
    if (!label.IsNull())
    {
        const STRING text = label.GetString();
        if (!(text == object.GetLabel()))
            object.SetLabel(text.GetData());
    }
    const DATA_NODE_REF components = description.GetChild("Components");
    if (!components.IsNull())
        AddComponentsFromData(object, components);
}

void CREATE_OBJECTS_JOB::AppendCreated(GAME_OBJECT* object)
{
    _createdIndex.Add(object->GetIdentity(), _created.GetCount());
    _created.PushBack(object);
}

void CREATE_OBJECTS_JOB::MoveIntoContext()
{
    const i64 contextHash = ContextHashOf(_contextName.GetData());
    // One old-to-new map for the batch: the same result as rewriting the references to each
    // object's old identity in every component, object by object.
    IDENTITY_REMAP map;
    map.Reserve(_created.GetCount());
    IDENTITY_TABLE<bool> moved;
    moved.Reserve(_created.GetCount());
    for (GAME_OBJECT* object : _created)
    {
        const GAME_OBJECT_IDENTITY to{object->GetId(), contextHash};
        map.Add(object->GetIdentity(), to);
        moved.Add(to, true);
        object->SetIdentity(to._id, to._contextId);
        object->SetContextName(_contextName.GetData());
    }
    for (GAME_OBJECT* object : _created)
        RemapObjectReferences(*object, map);
    for (GAME_OBJECT* object : _created)
    {
        const GAME_OBJECT_IDENTITY parent{object->GetParentIdentity()._id, contextHash};
        if (parent._id != 0 && moved.Find(parent) != nullptr)
        {
            object->SetParentIdentity(parent);
            continue;
        }
        object->SetFlag(GAME_OBJECT::FLAG_DYNAMIC, true);
        object->SetParentIdentity(GAME_OBJECT_IDENTITY());
        object->SetOwner(_owner);
    }
}

// ---------------------------------------------------------------------------------------
// SPAWN_OBJECT

SPAWN_OBJECT_JOB::~SPAWN_OBJECT_JOB()
{
    if (_created != nullptr)
        DeleteUnenteredObject(_created);
}

void SPAWN_OBJECT_JOB::WorkerStep()
{
    // {0, 0} names no object: nothing could ever reach one made under it.
    if (_identity._id == 0 || FindLiveObject(_identity) != nullptr)
        return;
    GAME_OBJECT* object = new GAME_OBJECT(true, _saveFlag);
    object->SetIdentity(_identity._id, _identity._contextId);
    object->SetOwner(GAME_OBJECT_REF(_owner));
    object->SetLabel(_label.GetData());
    for (const u32 typeHash : _componentTypes)
    {
        const auto* type = static_cast<const GC_DESCRIPTOR*>(FindGameType(GAME_TYPE_GC, typeHash));
        if (type == nullptr || type->GetFactory() == nullptr)
            continue;
        GAME_COMPONENT_ABC* component = type->GetFactory()();
        if (component == nullptr)
            continue;
        component->SetGuid(TimeGuid());
        object->AddComponent(component);
    }
    AddDependencyComponents(*object);
    _created = object;
}

bool SPAWN_OBJECT_JOB::MainStepAfter()
{
    if (_created != nullptr)
    {
        GAME_ENGINE::Get()->RegisterEntry(_created);
        _created = nullptr;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// INSTANTIATE_TEMPLATES

INSTANTIATE_TEMPLATES_JOB::~INSTANTIATE_TEMPLATES_JOB()
{
    for (GAME_OBJECT* object : _created)
        DeleteUnenteredObject(object);
}

void INSTANTIATE_TEMPLATES_JOB::WorkerStep()
{
    ARRAY<GAME_OBJECT*> templates;
    templates.Reserve(_sources.GetCount());
    for (GAME_OBJECT_REF& source : _sources)
        if (source.GetId() != 0)
            if (GAME_OBJECT* object = source.GetObject())
                templates.PushBack(object);
    INSTANTIATION_CONTEXT context;
    InstantiateTemplates(context, templates, _contextName.GetData(), GAME_OBJECT_IDENTITY(), _flag,
                         &_created);
    _topObjects.Append(context._roots);
}

bool INSTANTIATE_TEMPLATES_JOB::MainStepAfter()
{
    EnterObjects(GAME_ENGINE::Get(), _created);
    for (GAME_OBJECT* object : _topObjects)
        object->SetOwner(GAME_OBJECT_REF(_owner));
    _created.Clear();
    _topObjects.Clear();
    return true;
}
} // namespace KMT
