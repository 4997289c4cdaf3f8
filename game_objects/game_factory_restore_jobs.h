// The factory kinds that bring a saved world's objects back: RESTORE_OBJECTS makes them from the
// saved "Objects", RESTORE_REGISTER and RESTORE_ACTIVATE take them up with their saved run-time
// state, POST_RESTORE completes them.
#pragma once

#include "game_objects/game_component_steps.h"
#include "game_objects/game_factory_jobs.h"
#include "game_objects/game_object_ref.h"

#include "kernel/io/property_tree.h"

#include "core/array.h"
#include "core/types.h"

namespace KMT
{
class GAME_OBJECT;

// The kinds 25 to 28; null for any other.
GAME_FACTORY_JOB* MakeRestoreJob(GAME_FACTORY* factory, u32 kind);

// A saved object and its saved "Instance" node.
struct RESTORE_ENTRY
{
    GAME_OBJECT_REF _reference;
    PROPERTY_NODE _instance;
};

// Kind 25.
class RESTORE_OBJECTS_JOB : public GAME_FACTORY_JOB
{
public:
    using GAME_FACTORY_JOB::GAME_FACTORY_JOB;
    // Objects made but never entered are deleted.
    ~RESTORE_OBJECTS_JOB() override;
    u32 GetKind() const override { return GFJ_RESTORE_OBJECTS; }
    u8 GetStepMask() const override { return GFS_WORKER | GFS_MAIN_AFTER; }
    void WorkerStep() override;
    bool MainStepAfter() override;

    void SetObjectsNode(PROPERTY_NODE objects) { _objectsNode = objects; }
    // Saved objects whose definition could not be read (they are not made).
    u32 GetFailedCount() const { return _failed; }
    u32 GetCreatedCount() const { return _entered; }

private:
    ARRAY<GAME_OBJECT*> _created;
    // Made while a live object already had the identity: never entered, deleted with the job.
    ARRAY<GAME_OBJECT*> _unentered;
    PROPERTY_NODE _objectsNode;
    u32 _failed = 0;
    u32 _entered = 0;
};

// Shared by the kinds that take restore entries.
class RESTORE_ENTRIES_JOB : public LIFE_CYCLE_JOB
{
public:
    using LIFE_CYCLE_JOB::LIFE_CYCLE_JOB;
    void AddRestoreEntry(const GAME_OBJECT_REF& reference, PROPERTY_NODE instance);
    ARRAY<RESTORE_ENTRY>& GetRestoreEntries() { return _entries; }

protected:
    // The job's object entries from the restore entries that resolve.
    void SetObjectsFromEntries();
    // The save service's list of objects being restored: the entries' identities, or empty.
    void PublishRestoring(bool restoring);
    // The save service's queue switch on and the job time-sliced: a RUN_STEP_QUEUE child takes
    // the queue; otherwise it runs at once.
    void RunOrHandOn(COMPONENT_STEP_QUEUE& queue);

    ARRAY<RESTORE_ENTRY> _entries;
};

// Kind 26.
class RESTORE_REGISTER_JOB : public RESTORE_ENTRIES_JOB
{
public:
    static constexpr double RESTORE_FRAME_BUDGET_MS = 20.0;

    using RESTORE_ENTRIES_JOB::RESTORE_ENTRIES_JOB;
    u32 GetKind() const override { return GFJ_RESTORE_REGISTER; }
    u8 GetStepMask() const override { return GFS_MAIN_BEFORE | GFS_WORKER | GFS_MAIN_AFTER; }
    bool MainStepBefore() override;
    void WorkerStep() override;
    bool MainStepAfter() override;
    float GetProgress() const override;

private:
    COMPONENT_STEP_QUEUE _instantiate;
    COMPONENT_STEP_QUEUE _registerThread;
    COMPONENT_STEP_QUEUE _registerMain;
};

// Kind 27.
class RESTORE_ACTIVATE_JOB : public RESTORE_ENTRIES_JOB
{
public:
    using RESTORE_ENTRIES_JOB::RESTORE_ENTRIES_JOB;
    u32 GetKind() const override { return GFJ_RESTORE_ACTIVATE; }
    u8 GetStepMask() const override { return GFS_MAIN_BEFORE; }
    bool MainStepBefore() override;
    float GetProgress() const override { return _queue.GetProgress(); }

private:
    COMPONENT_STEP_QUEUE _queue;
};

// Kind 28.
class POST_RESTORE_JOB : public RESTORE_ENTRIES_JOB
{
public:
    static constexpr u32 BUSY_POLL_MS = 500;

    using RESTORE_ENTRIES_JOB::RESTORE_ENTRIES_JOB;
    u32 GetKind() const override { return GFJ_POST_RESTORE; }
    u8 GetStepMask() const override { return GFS_WORKER | GFS_MAIN_AFTER; }
    void WorkerStep() override;
    bool MainStepAfter() override;
    float GetProgress() const override;

private:
    float _workerProgress = 0.0f;
    float _mainProgress = 0.0f;
};
} // namespace KMT
