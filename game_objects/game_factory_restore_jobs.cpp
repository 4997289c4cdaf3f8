// RESTORE_OBJECTS, RESTORE_REGISTER, RESTORE_ACTIVATE and POST_RESTORE.
#include "game_objects/game_factory_restore_jobs.h"

#include "game_objects/game_component.h"
#include "game_objects/game_engine.h"
#include "game_objects/game_object.h"
#include "game_objects/game_object_store.h"
#include "game_objects/types/object_model_services.h"

#include "object_model/com_save_context.h"

#include "platform/time/clock.h"

#include <algorithm>

namespace KMT
{
namespace
{
bool AllComponentsInstantiated(GAME_OBJECT& object)
{
    for (const GAME_COMPONENT_ABC* component : object.GetComponents())
        if (component->GetState() < STATE_INSTANTIATED)
            return false;
    return true;
}

void DeleteRestoredObject(GAME_OBJECT* object)
{
    object->DeleteComponents();
    delete object;
}
} // namespace

GAME_FACTORY_JOB* MakeRestoreJob(GAME_FACTORY* factory, u32 kind)
{
    switch (kind)
    {
    case GFJ_RESTORE_OBJECTS:
        return new RESTORE_OBJECTS_JOB(factory);
    case GFJ_RESTORE_REGISTER:
        return new RESTORE_REGISTER_JOB(factory);
    case GFJ_RESTORE_ACTIVATE:
        return new RESTORE_ACTIVATE_JOB(factory);
    case GFJ_POST_RESTORE:
        return new POST_RESTORE_JOB(factory);
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------
// RESTORE_OBJECTS

RESTORE_OBJECTS_JOB::~RESTORE_OBJECTS_JOB()
{
    for (GAME_OBJECT* object : _created)
        DeleteRestoredObject(object);
    for (GAME_OBJECT* object : _unentered)
        DeleteRestoredObject(object);
}

void RESTORE_OBJECTS_JOB::WorkerStep()
{
    if (!_objectsNode.IsValid())
        return;
    _created.Reserve(_objectsNode.ChildCount());
    for (PROPERTY_NODE child = _objectsNode.FirstChild(); child.IsValid(); child = child.NextSibling())
    {
        const PROPERTY_NODE basics = child.FindObject("Basics");
        i8 dynamic = 0;
        if (basics.IsValid())
            basics.ReadI8("Dynamic", dynamic);
        GAME_OBJECT_IDENTITY identity;
        const PROPERTY_NODE guid = basics.IsValid() ? basics.FindObject("Guid") : PROPERTY_NODE();
        if (guid.IsValid())
        {
            guid.ReadI64("Id", identity._id);
            guid.ReadI64("ContextId", identity._contextId);
        }
        if (identity._id != 0)
        {
            GAME_OBJECT_REF reference(identity);
            reference.Resolve();
            const GAME_OBJECT_ENTRY* entry = reference.GetEntry();
            if (entry != nullptr && entry->GetOwnObject() != nullptr)
                continue;
        }
        auto* object = new GAME_OBJECT(dynamic != 0, true);
        object->SetIdentity(identity._id, identity._contextId);
        if (!RestoreDefinition(*object, child.FindObject("Data")))
        {
            // A damaged record drops its object; the others still come back.
            DeleteRestoredObject(object);
            ++_failed;
            continue;
        }
        _created.PushBack(object);
    }
}

bool RESTORE_OBJECTS_JOB::MainStepAfter()
{
    GAME_ENGINE* world = GAME_ENGINE::Get();
    ARRAY<GAME_OBJECT*> entered;
    entered.Reserve(_created.GetCount());
    for (GAME_OBJECT* object : _created)
    {
        bool live = false;
        {
            SPIN_LOCK_SCOPE scope(world->GetWorldLock());
            live = world->FindObjectEntry(object->GetIdentity()) != nullptr;
        }
        if (live)
        {
            object->PrepareComponentsForEntry();
            _unentered.PushBack(object);
            continue;
        }
        world->RegisterEntry(object);
        entered.PushBack(object);
    }
    _created.Clear();
    for (GAME_OBJECT* object : entered)
        if (object->IsDynamic() && object->GetOwnerIdentity()._id != 0)
            object->SetOwner(GAME_OBJECT_REF(object->GetOwnerIdentity()));
    _entered = entered.GetCount();
    return true;
}

// ---------------------------------------------------------------------------------------
// Restore entries

void RESTORE_ENTRIES_JOB::AddRestoreEntry(const GAME_OBJECT_REF& reference, PROPERTY_NODE instance)
{
    RESTORE_ENTRY& entry = _entries.PushBack(RESTORE_ENTRY());
    entry._reference = reference;
    entry._instance = instance;
}

void RESTORE_ENTRIES_JOB::SetObjectsFromEntries()
{
    GetObjectEntries().Clear();
    for (RESTORE_ENTRY& entry : _entries)
        if (GAME_OBJECT* object = entry._reference.GetObject())
            AddObjectEntry(object, false);
}

void RESTORE_ENTRIES_JOB::PublishRestoring(bool restoring)
{
    GS_SAVE_SERVICE* saves = GS_SAVE_SERVICE::Find();
    if (saves == nullptr)
        return;
    saves->_restoredIdentities.Clear();
    if (!restoring)
        return;
    saves->_restoredIdentities.Reserve(_entries.GetCount());
    for (const RESTORE_ENTRY& entry : _entries)
        saves->_restoredIdentities.PushBack(entry._reference.GetIdentity());
}

void RESTORE_ENTRIES_JOB::RunOrHandOn(COMPONENT_STEP_QUEUE& queue)
{
    const GS_SAVE_SERVICE* saves = GS_SAVE_SERVICE::Find();
    if (saves != nullptr && saves->_objectRestore && IsTimeSliced())
    {
        HandQueueOn(queue);
        return;
    }
    queue.SetBudget(nullptr);
    queue.Run();
}

// ---------------------------------------------------------------------------------------
// RESTORE_REGISTER

bool RESTORE_REGISTER_JOB::MainStepBefore()
{
    if (GetFactory()->GetFrameBudget() != RESTORE_FRAME_BUDGET_MS)
        GetFactory()->SetFrameBudget(RESTORE_FRAME_BUDGET_MS);
    SetObjectsFromEntries();
    ARRAY<GAME_OBJECT_ACCESSOR*> pins;
    if (!PinObjectsWaiting(pins))
        return true;
    PublishRestoring(true);
    for (RESTORE_ENTRY& entry : _entries)
    {
        if (GAME_OBJECT* object = entry._reference.GetObject())
        {
            object->MarkRegister();
            object->Instantiate(_instantiate);
        }
    }
    _instantiate.Run();
    GetFactory()->UnpinObjects(pins);
    return true;
}

void RESTORE_REGISTER_JOB::WorkerStep()
{
    ARRAY<GAME_OBJECT_ACCESSOR*> pins;
    if (!PinObjectsWaiting(pins))
        return;
    for (RESTORE_ENTRY& entry : _entries)
        if (GAME_OBJECT* object = entry._reference.GetObject())
            object->RegisterThread(_registerThread, entry._instance);
    _registerThread.Run();
    GetFactory()->UnpinObjects(pins);
}

bool RESTORE_REGISTER_JOB::MainStepAfter()
{
    ARRAY<GAME_OBJECT_ACCESSOR*> pins;
    if (!PinObjectsWaiting(pins))
        return true;
    for (RESTORE_ENTRY& entry : _entries)
        if (GAME_OBJECT* object = entry._reference.GetObject())
            object->RegisterMain(_registerMain, entry._instance);
    RunOrHandOn(_registerMain);
    GetFactory()->UnpinObjects(pins);
    PublishRestoring(false);
    return true;
}

float RESTORE_REGISTER_JOB::GetProgress() const
{
    return std::clamp(_registerThread.GetProgress(), 0.0f, 1.0f);
}

// ---------------------------------------------------------------------------------------
// RESTORE_ACTIVATE

bool RESTORE_ACTIVATE_JOB::MainStepBefore()
{
    SetObjectsFromEntries();
    ARRAY<GAME_OBJECT_ACCESSOR*> pins;
    if (!PinObjectsWaiting(pins))
        return true;
    PublishRestoring(true);
    for (RESTORE_ENTRY& entry : _entries)
    {
        if (GAME_OBJECT* object = entry._reference.GetObject())
        {
            object->MarkActivate();
            object->Activate(_queue, entry._instance);
        }
    }
    RunOrHandOn(_queue);
    GetFactory()->UnpinObjects(pins);
    PublishRestoring(false);
    return true;
}

// ---------------------------------------------------------------------------------------
// POST_RESTORE

void POST_RESTORE_JOB::WorkerStep()
{
    for (;;)
    {
        const GS_SAVE_SERVICE* saves = GS_SAVE_SERVICE::Find();
        if (saves == nullptr || saves->_busyCount.load(std::memory_order_acquire) == 0 ||
            GetFactory()->IsStopping())
            break;
        SleepMilliseconds(BUSY_POLL_MS);
    }
    _workerProgress = 1.0f;
}

bool POST_RESTORE_JOB::MainStepAfter()
{
    if (COM_SAVE_CONTEXT* context = COM_SAVE_CONTEXT::GetCurrent())
        context->FinishRestore();
    _mainProgress = 0.5f;
    const float share = _entries.IsEmpty() ? 0.0f : 0.5f / static_cast<float>(_entries.GetCount());
    for (RESTORE_ENTRY& entry : _entries)
    {
        _mainProgress += share;
        GAME_OBJECT* object = entry._reference.GetObject();
        if (object == nullptr)
            continue;
        GAME_OBJECT_ACCESSOR pin;
        pin.AcquireObject(object);
        if (object->GetState() > 0 && AllComponentsInstantiated(*object))
            PostRestoreInstance(*object, &entry._instance);
        pin.Release();
    }
    _mainProgress = 1.0f;
    return true;
}

float POST_RESTORE_JOB::GetProgress() const
{
    return std::clamp((_workerProgress + _mainProgress) * 0.5f, 0.0f, 1.0f);
}
} // namespace KMT
