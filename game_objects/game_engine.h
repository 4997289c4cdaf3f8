// GAME_ENGINE: the game-object world. It keeps the type tables (GC, GCA, GCP, GS) keyed by the
// ELF hash of the type names, the entry table of registered objects by {Id, ContextId}, the
// redirects between identities and the dynamic objects that have no owner.
#pragma once

#include "game_objects/game_factory.h"
#include "game_objects/game_object_ref.h"

#include "GameEngine/Sources/Variables/vce_scheduler.h"

#include "kernel/io/member_table.h"
#include "kernel/task.h"

#include "core/array.h"
#include "core/list.h"
#include "core/listener_list.h"
#include "core/spin_lock.h"
#include "core/types.h"

#include <atomic>

namespace KMT
{
class GAME_OBJECT;
class GAME_OBJECT_ENTRY;
class GAME_CLASS_DESCRIPTOR;

enum GAME_TYPE_KIND : u32
{
    GAME_TYPE_GC = 0,
    GAME_TYPE_GCA = 1,
    GAME_TYPE_GCP = 2,
    GAME_TYPE_GS = 3,
    GAME_TYPE_KIND_COUNT = 4,
};

// A list of objects borrowed from a SCRATCH_LIST_POOL for one request or one job step.
class SCRATCH_LIST : public INTRUSIVE_LINK
{
public:
    ARRAY<GAME_OBJECT*> _objects;
};

// Scratch lists kept for reuse: once warm, borrowing allocates nothing. Any thread.
class SCRATCH_LIST_POOL
{
public:
    SCRATCH_LIST_POOL() = default;
    SCRATCH_LIST_POOL(const SCRATCH_LIST_POOL&) = delete;
    SCRATCH_LIST_POOL& operator=(const SCRATCH_LIST_POOL&) = delete;
    ~SCRATCH_LIST_POOL();

    // The oldest free list, or a new one when none is free.
    SCRATCH_LIST* Borrow();
    // Empties the list (its storage stays) and keeps it at the tail.
    void GiveBack(SCRATCH_LIST* list);
    i32 GetFreeCount() const { return _free.GetCount(); }

private:
    INTRUSIVE_LIST<SCRATCH_LIST> _free;
    SPIN_LOCK _lock;
};

// Objects destroyed by the factory wait here for 50 advances of the world's frame task before
// they are deleted: scripts and late references may still read them in between.
class DELAYED_DELETE_RING
{
public:
    static constexpr u32 ROW_COUNT = 50;

    DELAYED_DELETE_RING() = default;
    DELAYED_DELETE_RING(const DELAYED_DELETE_RING&) = delete;
    DELAYED_DELETE_RING& operator=(const DELAYED_DELETE_RING&) = delete;
    ~DELAYED_DELETE_RING() { DeleteAll(); }

    // Appends the object to the current row; the ring deletes it.
    void Queue(GAME_OBJECT* object);
    // Moves to the next row and deletes what it holds.
    void Advance();
    void DeleteAll();
    u32 GetQueuedCount();

private:
    SPIN_LOCK _lock;
    ARRAY<GAME_OBJECT*> _rows[ROW_COUNT];
    u32 _current = 0;
};

// The world's observers form its listener list.
class GAME_ENGINE : public LISTENER_LIST
{
public:
    static constexpr u32 ENTRY_BUCKET_COUNT = 1024;
    static constexpr u32 REDIRECT_BUCKET_COUNT = 1024;
    static constexpr u32 TYPE_BUCKET_COUNT = 1024;

    // Creates the world and enters it as "GAME_ENGINE"; the existing one otherwise. The creating
    // thread is the world's main thread.
    static GAME_ENGINE* Create();
    static GAME_ENGINE* Get() { return s_instance; }
    // Stops the services, frees the world and clears the global (exit handler, tests).
    static void Destroy();

    // Once every type is registered: stops them first, then binds the component types that have a
    // factory under their names, makes, binds and starts one instance per service type, starts
    // the factory's workers and the frame tasks.
    void StartServices();
    // Removes the frame tasks, stops and deletes the service instances, unbinds the types.
    void StopServices();
    bool AreServicesStarted() const { return _servicesStarted; }
    bool IsMainThread() const;

    GAME_FACTORY& GetFactory() { return _factory; }
    // The update groups that run started graph instances; the instances' current scheduler.
    VCE_SCHEDULER& GetGraphScheduler() { return _graphScheduler; }
    // The destroyed object is deleted 50 ring advances from now.
    void QueueDelayedDelete(GAME_OBJECT* object) { _delayedDeletes.Queue(object); }
    DELAYED_DELETE_RING& GetDelayedDeleteRing() { return _delayedDeletes; }
    // The frame task's body in FP_GAMEOBJECTFACTORY: advances the ring unless a script thread
    // is in progress.
    void RunFrameTask();

    // --- Types -----------------------------------------------------------------------------
    // ELF hash of the name's bytes as signed characters; 0 for the empty name.
    static u32 HashTypeName(const char* name);
    // Appends the descriptor at the tail of its bucket; the table owns and deletes it.
    void RegisterType(GAME_TYPE_KIND kind, NAMED_MEMBER* descriptor);
    // The first registered descriptor with that hash (hashes only are compared); null when none.
    NAMED_MEMBER* FindType(GAME_TYPE_KIND kind, u32 nameHash) const;
    NAMED_MEMBER* FindType(GAME_TYPE_KIND kind, const char* name) const
    {
        return FindType(kind, HashTypeName(name));
    }
    const MEMBER_TABLE& GetTypeTable(GAME_TYPE_KIND kind) const { return *_typeTables[kind]; }

    // Enters a stand-in GC descriptor by name (no factory) unless the name's hash is entered.
    void RegisterComponentType(const char* name);
    u32 GetComponentTypeCount() const { return _typeTables[GAME_TYPE_GC]->GetCount(); }
    const char* GetComponentTypeName(u32 index) const;
    // The type's position in the GC table, -1 when it is not entered.
    i32 FindComponentType(const char* name) const;

    // The script class of game-object entries, stored by its registration; the world deletes it.
    // A second one replaces (and deletes) the first.
    void SetObjectClassDescriptor(GAME_CLASS_DESCRIPTOR* descriptor);
    GAME_CLASS_DESCRIPTOR* GetObjectClassDescriptor() const { return _objectClass; }

    // --- Entries ---------------------------------------------------------------------------
    static u32 EntryBucketOf(i64 id, i64 contextId)
    {
        return (static_cast<u32>(id) ^ static_cast<u32>(contextId)) & (ENTRY_BUCKET_COUNT - 1);
    }
    // The entry whose own object has that identity; null when none. The caller holds the world lock.
    GAME_OBJECT_ENTRY* FindObjectEntry(i64 id, i64 contextId) const;
    GAME_OBJECT_ENTRY* FindObjectEntry(const GAME_OBJECT_IDENTITY& identity) const
    {
        return FindObjectEntry(identity._id, identity._contextId);
    }
    // Main thread only (false otherwise, or when already registered; nothing done): the object joins its
    // parent's children, its entry the table; redirects from and to its identity take effect; the entry is
    // bound as KMScript["GO_<id in hex>"][context name] and registered with the script interface manager
    // under {Id, ContextId}.
    bool RegisterEntry(GAME_OBJECT* object);
    // Main thread only, false when not registered: removes the entry (the others keep their order), withdraws
    // it, takes the object out of its parent's children and its owner's (or the world's) owned list.
    bool UnregisterEntry(GAME_OBJECT* object);
    // A fresh identity {Id, 0}: Id holds the bits of the milliseconds since the clock started,
    // strictly increasing across threads and never that of a registered object.
    GAME_OBJECT_IDENTITY GenerateObjectId();
    // Appends a reference to every registered object that is not dynamic and has no parent.
    void CollectStaticRoots(ARRAY<GAME_OBJECT_REF>& roots);

    // Dynamic objects without an owner (changed under the world lock).
    void AddUnownedObject(GAME_OBJECT* object);
    void RemoveUnownedObject(GAME_OBJECT* object);
    u32 GetUnownedObjectCount() const { return _unownedObjects.GetCount(); }

    // The objects under the object's children, deepest first (the object itself is not added):
    // each child resolved to its own object, or through its redirect when asked; children that
    // are absent or whose target is -1 are left out with what hangs under them.
    void CollectHierarchyBelow(GAME_OBJECT* object, bool followRedirects, ARRAY<GAME_OBJECT*>& objects);
    // The first pool serves the request operations, the second the job steps that pin objects.
    SCRATCH_LIST_POOL& GetRequestScratchPool() { return _requestScratch; }
    SCRATCH_LIST_POOL& GetPinScratchPool() { return _pinScratch; }

    // --- Requests (game_engine_requests.cpp) -------------------------------------------------
    // Each resolves the reference (redirects included), marks the target states of the objects it
    // concerns and hands one composite job to the factory in the mode given (see Submit). Null
    // when the reference does not resolve, when every object is already in the wanted state (no
    // job made), and from mode 0, which runs the job at once.
    // The object and the ancestors not yet fully registered, with the children they activate:
    // REGISTER_OBJECTS.
    GAME_FACTORY_JOB* RequestRegisterObject(GAME_OBJECT_REF& reference, i32 mode);
    // As registration, towards activation: a group of the registration (when any) and
    // ACTIVATE_OBJECTS.
    GAME_FACTORY_JOB* RequestActivateObject(GAME_OBJECT_REF& reference, i32 mode);
    // The hierarchy below, deepest first, then the object: a group of the deactivation of those
    // still active (not time-sliced) and a group of UNREGISTER_OBJECTS and _THREAD.
    GAME_FACTORY_JOB* RequestUnregisterObject(GAME_OBJECT_REF& reference, i32 mode);
    // The hierarchy below (children through their redirects when asked), then the object: a group
    // of the destruction of the dynamic objects they own and DEACTIVATE_OBJECTS.
    GAME_FACTORY_JOB* RequestDeactivateObject(GAME_OBJECT_REF& reference, i32 mode, bool followRedirects);
    // The hierarchy below (own objects), then the object: a group of their unregistration, the
    // destruction of the dynamic objects they own and DESTROY_OBJECTS.
    GAME_FACTORY_JOB* RequestDestroyObject(GAME_OBJECT_REF& reference, i32 mode);
    // The same collections and target states, nothing submitted; true when any object takes part.
    bool MarkRegisterHierarchy(GAME_OBJECT_REF& reference);
    bool MarkUnregisterHierarchy(GAME_OBJECT_REF& reference);
    bool MarkActivateHierarchy(GAME_OBJECT_REF& reference);
    bool MarkDeactivateHierarchy(GAME_OBJECT_REF& reference, bool followRedirects);
    // Moves an object not yet at its target there at once: registration for 3, activation for 4.
    void RequestTargetState(GAME_OBJECT_REF& reference);
    // Destroys the unowned dynamic objects and then every static root at once, then tells the
    // world's observers.
    void DestroyAllObjects();

    // Lock order: world lock, then a reference's lock, then a listener list's lock.
    SPIN_LOCK& GetWorldLock() { return _worldLock; }

    // --- Redirects -------------------------------------------------------------------------
    // The source stands for the target from now on, and whenever either registers; a target of
    // {0, 0} clears the redirect.
    void SetRedirect(const GAME_OBJECT_IDENTITY& source, const GAME_OBJECT_IDENTITY& target);
    void ClearRedirect(const GAME_OBJECT_IDENTITY& source);
    void ClearAllRedirects();
    // {0, 0} when the source has no redirect.
    GAME_OBJECT_IDENTITY FindRedirect(const GAME_OBJECT_IDENTITY& source);
    // Appends the source of every redirect to the target.
    void CollectRedirectSources(const GAME_OBJECT_IDENTITY& target, ARRAY<GAME_OBJECT_IDENTITY>& sources);

private:
    // The identity sits beside the entry so that a bucket scan reads one block.
    struct ENTRY_SLOT
    {
        GAME_OBJECT_IDENTITY _identity;
        GAME_OBJECT_ENTRY* _entry;
    };
    struct REDIRECT
    {
        GAME_OBJECT_IDENTITY _source;
        GAME_OBJECT_IDENTITY _target;
    };

    GAME_ENGINE();
    ~GAME_ENGINE() override;
    static void* FrameTaskMain(void* owner, void*, void*, void*);
    static void* BudgetTaskMain(void* owner, void*, void*, void*);
    void AddFrameTasks();
    void RemoveFrameTasks();
    // Component types with a factory are bound under their names while the services run.
    void BindComponentTypes();
    void UnbindComponentTypes();
    // One instance per service type, in registration order; deleted in the reverse order.
    void CreateServiceInstances();
    void DeleteServiceInstances();
    GAME_ENGINE(const GAME_ENGINE&) = delete;
    GAME_ENGINE& operator=(const GAME_ENGINE&) = delete;

    static u32 BucketOf(const GAME_OBJECT_IDENTITY& identity)
    {
        return EntryBucketOf(identity._id, identity._contextId);
    }
    // Under the source bucket's lock: takes the record out of both tables; null when none.
    REDIRECT* DetachRedirect(const GAME_OBJECT_IDENTITY& source);
    // Under the world lock: points the registered source entry at the target's entry (none
    // when the target is not registered, is the source or is {0, 0}).
    void ApplyRedirect(const GAME_OBJECT_IDENTITY& source, const GAME_OBJECT_IDENTITY& target);
    // The entry's position in its bucket, -1 when it is not registered. Under the world lock.
    i32 FindSlot(const GAME_OBJECT_ENTRY& entry) const;
    // Publishes the entry to the scripts; withdraws it.
    void BindEntry(GAME_OBJECT* object);

    DELAYED_DELETE_RING _delayedDeletes;
    // In FP_GAMEOBJECTFACTORY; the factory's budget is reset by the second in FP_POSTEVENTMANAGER.
    CALLBACK_TASK _frameTask;
    CALLBACK_TASK _budgetTask;
    ARRAY<ENTRY_SLOT> _entries[ENTRY_BUCKET_COUNT];
    SPIN_LOCK _worldLock;
    ARRAY<GAME_OBJECT_REF> _unownedObjects;
    ARRAY<REDIRECT*> _redirectsBySource[REDIRECT_BUCKET_COUNT];
    ARRAY<REDIRECT*> _redirectsByTarget[REDIRECT_BUCKET_COUNT];
    SPIN_LOCK _sourceLocks[REDIRECT_BUCKET_COUNT];
    SPIN_LOCK _targetLocks[REDIRECT_BUCKET_COUNT];
    GAME_FACTORY _factory;
    VCE_SCHEDULER _graphScheduler;
    GAME_CLASS_DESCRIPTOR* _objectClass = nullptr;
    MEMBER_TABLE* _typeTables[GAME_TYPE_KIND_COUNT] = {};
    SCRATCH_LIST_POOL _requestScratch;
    SCRATCH_LIST_POOL _pinScratch;
    std::atomic<u64> _lastObjectId{0};
    u32 _mainThread = 0;
    bool _servicesStarted = false;
    static GAME_ENGINE* s_instance;
};

// The engine's own component types: GC_SHUFFLER, and a stand-in (no factory) of
// GC_STORE_CONTROLLER.
void RegisterGameObjectComponentTypes();
} // namespace KMT
