// VCE_SCHEDULER: the update groups that run started graph instances in their frame phases, on
// the main thread or spread over reusable jobs.
#pragma once

#include "GameEngine/Sources/Variables/vce_graph_instance.h"

#include "kernel/job.h"

#include "core/array.h"
#include "core/spin_lock.h"
#include "core/types.h"

namespace KMT
{
class CALLBACK_TASK;

class VCE_UPDATE_JOB : public JOB
{
public:
    void Execute() override;

    ARRAY<VCE_GRAPH_INSTANCE*> _instances;
};

// The instances started under one key: a task in the update phase, one in the sync phase, jobs.
class VCE_UPDATE_GROUP
{
public:
    explicit VCE_UPDATE_GROUP(const VCE_UPDATE_KEY& key);
    VCE_UPDATE_GROUP(const VCE_UPDATE_GROUP&) = delete;
    VCE_UPDATE_GROUP& operator=(const VCE_UPDATE_GROUP&) = delete;
    // Waits for the jobs, removes the tasks; the instances are left alone.
    virtual ~VCE_UPDATE_GROUP();

    void Add(VCE_GRAPH_INSTANCE* instance);
    bool Remove(VCE_GRAPH_INSTANCE* instance);
    // The update task's body: every instance here, or dealt out to the jobs in turn.
    void Update();
    // The sync task's body: returns once every job is done, running queued jobs meanwhile.
    void Sync();

    const VCE_UPDATE_KEY& GetKey() const { return _key; }
    u32 GetCount() const { return _count; }
    VCE_GRAPH_INSTANCE* GetFirst() const { return _first; }
    u32 GetJobCount() const { return _key._jobCount; }
    const VCE_UPDATE_JOB* GetJob(u32 index) const { return _jobs[index]; }
    const CALLBACK_TASK* GetUpdateTask() const { return _updateTask; }
    const CALLBACK_TASK* GetSyncTask() const { return _syncTask; }
    // True while the main-thread walk runs (a stop from inside it must not delete the group).
    bool IsUpdating() const { return _updateDepth != 0; }

    // Set when the group emptied during its own update: it goes once the walk ends.
    bool _destroyWhenDone = false;

private:
    VCE_UPDATE_KEY _key;
    CALLBACK_TASK* _updateTask = nullptr;
    CALLBACK_TASK* _syncTask = nullptr;
    SPIN_LOCK _lock;
    VCE_GRAPH_INSTANCE* _first = nullptr;
    VCE_GRAPH_INSTANCE* _last = nullptr;
    u32 _count = 0;
    VCE_UPDATE_JOB** _jobs = nullptr;
    u32 _updateDepth = 0;
};

class VCE_SCHEDULER
{
public:
    VCE_SCHEDULER() = default;
    VCE_SCHEDULER(const VCE_SCHEDULER&) = delete;
    VCE_SCHEDULER& operator=(const VCE_SCHEDULER&) = delete;
    // Deletes the groups left (their instances are not touched).
    virtual ~VCE_SCHEDULER();

    // The scheduler instances register with: the game world's, installed by it (tests install
    // their own). Null while none is installed: starts then schedule nothing.
    static VCE_SCHEDULER* GetCurrent();
    static void SetCurrent(VCE_SCHEDULER* scheduler);

    // Into the group of that key, created (with its tasks and jobs) when none has it.
    void Register(VCE_GRAPH_INSTANCE* instance, const VCE_UPDATE_KEY& key);
    // Out of its group; a group left empty is destroyed (after its update when inside it).
    void Unregister(VCE_GRAPH_INSTANCE* instance);

    const ARRAY<VCE_UPDATE_GROUP*>& GetGroups() const { return _groups; }
    VCE_UPDATE_GROUP* FindGroup(const VCE_UPDATE_KEY& key) const;

private:
    ARRAY<VCE_UPDATE_GROUP*> _groups;
};
} // namespace KMT
