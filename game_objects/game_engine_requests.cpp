// GAME_ENGINE's life-cycle requests: collecting the objects a request concerns, marking their
// target states and building the composite job the factory runs.
#include "game_objects/game_engine.h"

#include "game_objects/game_component.h"
#include "game_objects/game_factory_jobs.h"
#include "game_objects/game_object.h"

namespace KMT
{
namespace
{
// A parent chain or hierarchy that loops ends here instead of recursing for ever.
constexpr u32 REQUEST_MAX_DEPTH = 1024;

// The object and each of its components have reached at least the state.
bool RequestIsFullyAt(GAME_OBJECT* object, i32 state)
{
    SPIN_LOCK_SCOPE scope(object->GetTargetLock());
    if (object->GetState() < state)
        return false;
    for (const GAME_COMPONENT_ABC* component : object->GetComponents())
        if (component->GetState() < state)
            return false;
    return true;
}

// The object or one of its components is at the state or above.
bool RequestIsAnyAt(GAME_OBJECT* object, i32 state)
{
    SPIN_LOCK_SCOPE scope(object->GetTargetLock());
    if (object->GetState() >= state)
        return true;
    for (const GAME_COMPONENT_ABC* component : object->GetComponents())
        if (component->GetState() >= state)
            return true;
    return false;
}

// The lowest and the highest state among the object and its components, read together.
struct REQUEST_STATE_SPAN
{
    i32 _lowest;
    i32 _highest;
};

REQUEST_STATE_SPAN RequestStateSpan(GAME_OBJECT* object)
{
    SPIN_LOCK_SCOPE scope(object->GetTargetLock());
    REQUEST_STATE_SPAN span{object->GetState(), object->GetState()};
    for (const GAME_COMPONENT_ABC* component : object->GetComponents())
    {
        const i32 state = component->GetState();
        span._lowest = state < span._lowest ? state : span._lowest;
        span._highest = state > span._highest ? state : span._highest;
    }
    return span;
}

// Registration (wanted 3) and activation (wanted 4) have nothing to do on the object.
bool RequestHasNothingToDo(GAME_OBJECT* object, i32 wanted)
{
    return object->GetTargetState() >= wanted && RequestIsFullyAt(object, wanted);
}

// The object (unless it is being destroyed) and, when it activates its children, each child
// through its redirect, the same way.
void RequestCollectDown(GAME_OBJECT* object, ARRAY<GAME_OBJECT*>& objects, u32 depth)
{
    if (depth > REQUEST_MAX_DEPTH)
        return;
    if (object->GetTargetState() != STATE_DESTROYED)
        objects.PushBack(object);
    if (!object->HasFlag(GAME_OBJECT::FLAG_ACTIVATE_CHILDREN))
        return;
    object->LockHierarchy();
    for (GAME_OBJECT_REF& child : object->GetChildren())
        if (GAME_OBJECT* resolved = child.GetObject(); resolved != nullptr && resolved != object)
            RequestCollectDown(resolved, objects, depth + 1);
    object->UnlockHierarchy();
}

// Ancestors first: a parent that needs the same and activates its children collects the object
// with its own children.
void RequestCollectUp(GAME_OBJECT* object, i32 wanted, ARRAY<GAME_OBJECT*>& objects, u32 depth)
{
    if (depth > REQUEST_MAX_DEPTH || RequestHasNothingToDo(object, wanted))
        return;
    if (object->GetParentIdentity()._id != 0)
    {
        GAME_OBJECT_REF parentRef = object->MakeParentRef();
        GAME_OBJECT* parent = parentRef.GetObject();
        if (parent != nullptr && parent != object && parent->HasFlag(GAME_OBJECT::FLAG_ACTIVATE_CHILDREN) &&
            !RequestHasNothingToDo(parent, wanted))
        {
            RequestCollectUp(parent, wanted, objects, depth + 1);
            return;
        }
    }
    RequestCollectDown(object, objects, 0);
}

// The hierarchy below the object, deepest first, then the object.
void RequestCollectHierarchy(GAME_ENGINE* world, GAME_OBJECT* object, bool followRedirects,
                             ARRAY<GAME_OBJECT*>& objects)
{
    world->CollectHierarchyBelow(object, followRedirects, objects);
    objects.PushBack(object);
}

// A job of the kind over the objects, or null when there are none.
GAME_FACTORY_JOB* RequestMakeObjectsJob(GAME_FACTORY& factory, u32 kind, const ARRAY<GAME_OBJECT*>& objects)
{
    if (objects.IsEmpty())
        return nullptr;
    GAME_FACTORY_JOB* job = factory.CreateJob(kind);
    job->SetObjects(objects);
    return job;
}

// The group made on the first child; null while no child came.
void RequestAddToGroup(GAME_FACTORY& factory, GAME_FACTORY_JOB*& group, GAME_FACTORY_JOB* child)
{
    if (child == nullptr)
        return;
    if (group == nullptr)
        group = factory.CreateJob(GFJ_GROUP);
    factory.AddChild(group, child);
}

// Deactivation of the objects still active (not spread over frames), then unregistration on the
// main thread and on a worker; null when every object is released already.
GAME_FACTORY_JOB* RequestBuildUnregistration(GAME_ENGINE* world, const ARRAY<GAME_OBJECT*>& objects)
{
    GAME_FACTORY& factory = world->GetFactory();
    SCRATCH_LIST* active = world->GetRequestScratchPool().Borrow();
    SCRATCH_LIST* held = world->GetRequestScratchPool().Borrow();
    for (GAME_OBJECT* object : objects)
    {
        const i32 highest = RequestStateSpan(object)._highest;
        if (highest >= STATE_ACTIVATED)
            active->_objects.PushBack(object);
        if (highest >= STATE_INSTANTIATED)
            held->_objects.PushBack(object);
    }
    GAME_FACTORY_JOB* group = nullptr;
    if (!held->_objects.IsEmpty())
    {
        if (GAME_FACTORY_JOB* deactivation =
                RequestMakeObjectsJob(factory, GFJ_DEACTIVATE_OBJECTS, active->_objects))
        {
            factory.SetTimeSliced(deactivation, false);
            RequestAddToGroup(factory, group, deactivation);
        }
        GAME_FACTORY_JOB* unregistration = nullptr;
        RequestAddToGroup(factory, unregistration,
                          RequestMakeObjectsJob(factory, GFJ_UNREGISTER_OBJECTS, held->_objects));
        RequestAddToGroup(factory, unregistration,
                          RequestMakeObjectsJob(factory, GFJ_UNREGISTER_OBJECTS_THREAD, held->_objects));
        RequestAddToGroup(factory, group, unregistration);
    }
    world->GetRequestScratchPool().GiveBack(active);
    world->GetRequestScratchPool().GiveBack(held);
    return group;
}

// Appends the root's hierarchy below and the root for destruction, each marked -1; nothing when
// the root is being destroyed already.
void RequestCollectForDestruction(GAME_ENGINE* world, GAME_OBJECT* root, ARRAY<GAME_OBJECT*>& objects)
{
    if (root->GetTargetState() == STATE_DESTROYED)
        return;
    const u32 first = objects.GetCount();
    RequestCollectHierarchy(world, root, false, objects);
    for (u32 i = first; i < objects.GetCount(); ++i)
        objects[i]->MarkDestroy();
}

GAME_FACTORY_JOB* RequestBuildDestruction(GAME_ENGINE* world, const ARRAY<GAME_OBJECT*>& objects, u32 depth);

// The destruction of the dynamic objects the objects own (those not being destroyed already).
GAME_FACTORY_JOB* RequestBuildOwnedDestruction(GAME_ENGINE* world, const ARRAY<GAME_OBJECT*>& objects,
                                               u32 depth)
{
    if (depth > REQUEST_MAX_DEPTH)
        return nullptr;
    SCRATCH_LIST* owned = world->GetRequestScratchPool().Borrow();
    ARRAY<GAME_OBJECT_REF> references;
    for (GAME_OBJECT* object : objects)
    {
        // The owned list changes under the owner's access lock.
        object->Pin();
        for (const GAME_OBJECT_REF& reference : object->GetOwnedObjects())
            references.PushBack(reference);
        object->Unpin();
        for (GAME_OBJECT_REF& reference : references)
        {
            const GAME_OBJECT_ENTRY* entry = nullptr;
            reference.GetObject();
            entry = reference.GetEntry();
            if (GAME_OBJECT* ownedObject = entry != nullptr ? entry->GetOwnObject() : nullptr)
                RequestCollectForDestruction(world, ownedObject, owned->_objects);
        }
        references.Clear();
    }
    GAME_FACTORY_JOB* job = RequestBuildDestruction(world, owned->_objects, depth + 1);
    world->GetRequestScratchPool().GiveBack(owned);
    return job;
}

// The objects are collected and marked already: their unregistration, the destruction of what
// they own, then DESTROY_OBJECTS; null when there are none.
GAME_FACTORY_JOB* RequestBuildDestruction(GAME_ENGINE* world, const ARRAY<GAME_OBJECT*>& objects, u32 depth)
{
    if (objects.IsEmpty())
        return nullptr;
    GAME_FACTORY& factory = world->GetFactory();
    GAME_FACTORY_JOB* group = nullptr;
    RequestAddToGroup(factory, group, RequestBuildUnregistration(world, objects));
    RequestAddToGroup(factory, group, RequestBuildOwnedDestruction(world, objects, depth));
    DESTROY_OBJECTS_JOB* destruction =
        static_cast<DESTROY_OBJECTS_JOB*>(factory.CreateJob(GFJ_DESTROY_OBJECTS));
    for (GAME_OBJECT* object : objects)
        destruction->AddTarget(object);
    RequestAddToGroup(factory, group, destruction);
    return group;
}
} // namespace

// ---------------------------------------------------------------------------------------
// Registration and activation

bool GAME_ENGINE::MarkRegisterHierarchy(GAME_OBJECT_REF& reference)
{
    GAME_OBJECT* object = reference.GetObject();
    if (object == nullptr)
        return false;
    SCRATCH_LIST* list = _requestScratch.Borrow();
    RequestCollectUp(object, STATE_REGISTERED_MAIN, list->_objects, 0);
    for (GAME_OBJECT* collected : list->_objects)
        collected->MarkRegister();
    const bool any = !list->_objects.IsEmpty();
    _requestScratch.GiveBack(list);
    return any;
}

bool GAME_ENGINE::MarkActivateHierarchy(GAME_OBJECT_REF& reference)
{
    GAME_OBJECT* object = reference.GetObject();
    if (object == nullptr)
        return false;
    SCRATCH_LIST* list = _requestScratch.Borrow();
    RequestCollectUp(object, STATE_ACTIVATED, list->_objects, 0);
    for (GAME_OBJECT* collected : list->_objects)
        collected->MarkActivate();
    const bool any = !list->_objects.IsEmpty();
    _requestScratch.GiveBack(list);
    return any;
}

GAME_FACTORY_JOB* GAME_ENGINE::RequestRegisterObject(GAME_OBJECT_REF& reference, i32 mode)
{
    GAME_OBJECT* object = reference.GetObject();
    if (object == nullptr)
        return nullptr;
    SCRATCH_LIST* list = _requestScratch.Borrow();
    SCRATCH_LIST* pending = _requestScratch.Borrow();
    RequestCollectUp(object, STATE_REGISTERED_MAIN, list->_objects, 0);
    for (GAME_OBJECT* collected : list->_objects)
    {
        collected->MarkRegister();
        if (!RequestIsFullyAt(collected, STATE_REGISTERED_MAIN))
            pending->_objects.PushBack(collected);
    }
    GAME_FACTORY_JOB* job = RequestMakeObjectsJob(_factory, GFJ_REGISTER_OBJECTS, pending->_objects);
    _requestScratch.GiveBack(list);
    _requestScratch.GiveBack(pending);
    return _factory.Submit(job, mode);
}

GAME_FACTORY_JOB* GAME_ENGINE::RequestActivateObject(GAME_OBJECT_REF& reference, i32 mode)
{
    GAME_OBJECT* object = reference.GetObject();
    if (object == nullptr)
        return nullptr;
    SCRATCH_LIST* list = _requestScratch.Borrow();
    SCRATCH_LIST* unregistered = _requestScratch.Borrow();
    SCRATCH_LIST* inactive = _requestScratch.Borrow();
    RequestCollectUp(object, STATE_ACTIVATED, list->_objects, 0);
    for (GAME_OBJECT* collected : list->_objects)
    {
        collected->MarkActivate();
        const i32 lowest = RequestStateSpan(collected)._lowest;
        if (lowest < STATE_REGISTERED_MAIN)
            unregistered->_objects.PushBack(collected);
        if (lowest < STATE_ACTIVATED)
            inactive->_objects.PushBack(collected);
    }
    GAME_FACTORY_JOB* group = nullptr;
    if (!inactive->_objects.IsEmpty())
    {
        RequestAddToGroup(_factory, group,
                          RequestMakeObjectsJob(_factory, GFJ_REGISTER_OBJECTS, unregistered->_objects));
        RequestAddToGroup(_factory, group,
                          RequestMakeObjectsJob(_factory, GFJ_ACTIVATE_OBJECTS, inactive->_objects));
    }
    _requestScratch.GiveBack(list);
    _requestScratch.GiveBack(unregistered);
    _requestScratch.GiveBack(inactive);
    return _factory.Submit(group, mode);
}

void GAME_ENGINE::RequestTargetState(GAME_OBJECT_REF& reference)
{
    GAME_OBJECT* object = reference.GetObject();
    if (object == nullptr)
        return;
    const i32 target = object->GetTargetState();
    if (target == STATE_REGISTERED_MAIN && object->GetState() < STATE_REGISTERED_MAIN)
        RequestRegisterObject(reference, GFM_RUN_HERE);
    else if (target == STATE_ACTIVATED && !RequestIsFullyAt(object, STATE_ACTIVATED))
        RequestActivateObject(reference, GFM_RUN_HERE);
}

// ---------------------------------------------------------------------------------------
// Deactivation, unregistration, destruction

bool GAME_ENGINE::MarkUnregisterHierarchy(GAME_OBJECT_REF& reference)
{
    GAME_OBJECT* object = reference.GetObject();
    if (object == nullptr)
        return false;
    SCRATCH_LIST* list = _requestScratch.Borrow();
    RequestCollectHierarchy(this, object, false, list->_objects);
    for (GAME_OBJECT* collected : list->_objects)
        collected->MarkUnregister();
    _requestScratch.GiveBack(list);
    return true;
}

bool GAME_ENGINE::MarkDeactivateHierarchy(GAME_OBJECT_REF& reference, bool followRedirects)
{
    GAME_OBJECT* object = reference.GetObject();
    if (object == nullptr)
        return false;
    SCRATCH_LIST* list = _requestScratch.Borrow();
    RequestCollectHierarchy(this, object, followRedirects, list->_objects);
    for (GAME_OBJECT* collected : list->_objects)
        collected->MarkDeactivate();
    _requestScratch.GiveBack(list);
    return true;
}

GAME_FACTORY_JOB* GAME_ENGINE::RequestUnregisterObject(GAME_OBJECT_REF& reference, i32 mode)
{
    GAME_OBJECT* object = reference.GetObject();
    if (object == nullptr)
        return nullptr;
    SCRATCH_LIST* list = _requestScratch.Borrow();
    RequestCollectHierarchy(this, object, false, list->_objects);
    for (GAME_OBJECT* collected : list->_objects)
        collected->MarkUnregister();
    GAME_FACTORY_JOB* job = RequestBuildUnregistration(this, list->_objects);
    _requestScratch.GiveBack(list);
    return _factory.Submit(job, mode);
}

GAME_FACTORY_JOB* GAME_ENGINE::RequestDeactivateObject(GAME_OBJECT_REF& reference, i32 mode,
                                                       bool followRedirects)
{
    GAME_OBJECT* object = reference.GetObject();
    if (object == nullptr)
        return nullptr;
    SCRATCH_LIST* list = _requestScratch.Borrow();
    SCRATCH_LIST* active = _requestScratch.Borrow();
    RequestCollectHierarchy(this, object, followRedirects, list->_objects);
    for (GAME_OBJECT* collected : list->_objects)
    {
        collected->MarkDeactivate();
        if (RequestIsAnyAt(collected, STATE_ACTIVATED))
            active->_objects.PushBack(collected);
    }
    GAME_FACTORY_JOB* group = nullptr;
    RequestAddToGroup(_factory, group, RequestBuildOwnedDestruction(this, list->_objects, 0));
    RequestAddToGroup(_factory, group,
                      RequestMakeObjectsJob(_factory, GFJ_DEACTIVATE_OBJECTS, active->_objects));
    _requestScratch.GiveBack(list);
    _requestScratch.GiveBack(active);
    return _factory.Submit(group, mode);
}

GAME_FACTORY_JOB* GAME_ENGINE::RequestDestroyObject(GAME_OBJECT_REF& reference, i32 mode)
{
    GAME_OBJECT* object = reference.GetObject();
    if (object == nullptr)
        return nullptr;
    SCRATCH_LIST* list = _requestScratch.Borrow();
    RequestCollectForDestruction(this, object, list->_objects);
    GAME_FACTORY_JOB* job = RequestBuildDestruction(this, list->_objects, 0);
    _requestScratch.GiveBack(list);
    return _factory.Submit(job, mode);
}

void GAME_ENGINE::DestroyAllObjects()
{
    ARRAY<GAME_OBJECT_REF> roots;
    {
        SPIN_LOCK_SCOPE scope(_worldLock);
        roots = _unownedObjects;
    }
    SCRATCH_LIST* list = _requestScratch.Borrow();
    for (GAME_OBJECT_REF& root : roots)
    {
        root.GetObject();
        const GAME_OBJECT_ENTRY* entry = root.GetEntry();
        if (GAME_OBJECT* object = entry != nullptr ? entry->GetOwnObject() : nullptr)
            RequestCollectForDestruction(this, object, list->_objects);
    }
    _factory.Submit(RequestBuildDestruction(this, list->_objects, 0), GFM_RUN_HERE);
    _requestScratch.GiveBack(list);
    roots.Clear();
    CollectStaticRoots(roots);
    for (GAME_OBJECT_REF& root : roots)
        RequestDestroyObject(root, GFM_RUN_HERE);
    NotifyEach0();
}
} // namespace KMT
