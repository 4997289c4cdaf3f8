// GAME_OBJECT_SET: the objects one owner makes from templates and drives as a whole. It asks the
// world to instantiate the templates under one context name, keeps what was made and the factory
// jobs it started, and registers, activates, deactivates, unregisters or destroys all of them.
#pragma once

#include "game_objects/game_object_ref.h"

#include "core/array.h"
#include "core/spin_lock.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class GAME_FACTORY_JOB;
class GAME_OBJECT;
class GAME_OBJECT_GROUP_TEMPLATE;

class GAME_OBJECT_SET
{
public:
    GAME_OBJECT_SET() = default;
    // Finishes the jobs still held, which would fill a freed set; the objects are not touched.
    ~GAME_OBJECT_SET();
    GAME_OBJECT_SET(const GAME_OBJECT_SET&) = delete;
    GAME_OBJECT_SET& operator=(const GAME_OBJECT_SET&) = delete;

    // The modes are factory submission modes. Every operation first finishes the pending jobs;
    // one called in a state where it does not apply does nothing more.

    // Once until DestroyAll: a CREATE_OBJECTS job over a copy of the list, filling this set.
    void Instantiate(const ARRAY<GAME_OBJECT_GROUP_TEMPLATE*>& templates, const GAME_OBJECT_REF& owner,
                     const char* contextName, bool save, i32 mode);
    void InstantiateOne(GAME_OBJECT_GROUP_TEMPLATE* record, const GAME_OBJECT_REF& owner,
                        const char* contextName, bool save, i32 mode);
    void RegisterAll(i32 mode);
    // Also marks the set registered: activation registers each object on the way.
    void ActivateAll(i32 mode);
    void DeactivateAll(i32 mode, bool followRedirects);
    void UnregisterAll(i32 mode);
    // Forgets the objects and asks the world to destroy them; the set can be instantiated again.
    void DestroyAll(i32 mode);

    ARRAY<GAME_OBJECT_REF> CopyObjects();
    ARRAY<GAME_OBJECT_REF> CopyTopObjects();
    u32 GetObjectCount();
    // Runs each held job still live to completion on this thread, first to last.
    void FinishPendingJobs();
    // Drops the jobs the factory no longer lists; true when none is left.
    bool IsIdle();
    u32 GetJobCount();

    // Filled by the batch entering the world: every object made, and those whose parent is not
    // among them.
    void AddMadeObjects(const ARRAY<GAME_OBJECT*>& objects);

    // Takes the set over (main thread): it is destroyed (mode 2) and freed in the first frame in
    // which its jobs are done.
    static void QueueDelete(GAME_OBJECT_SET* set);
    static u32 GetQueuedDeleteCount();

    const STRING& GetContextName() const { return _contextName; }
    bool IsInstantiated() const { return _instantiated != 0; }
    bool IsRegistered() const { return _registered != 0; }
    bool IsActivated() const { return _activated != 0; }
    // Saves restore the flags alone.
    void SetInstantiated(bool value) { _instantiated = value ? 1 : 0; }
    void SetRegistered(bool value) { _registered = value ? 1 : 0; }
    void SetActivated(bool value) { _activated = value ? 1 : 0; }

private:
    void KeepJob(GAME_FACTORY_JOB* job);

    ARRAY<GAME_OBJECT_REF> _topObjects;
    ARRAY<GAME_OBJECT_REF> _objects;
    ARRAY<GAME_FACTORY_JOB*> _jobs;
    SPIN_FLAG _jobsLock;
    STRING _contextName;
    u8 _instantiated = 0;
    u8 _registered = 0;
    u8 _activated = 0;
    SPIN_LOCK _objectsLock;
};
} // namespace KMT
