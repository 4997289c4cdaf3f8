// GAME_FACTORY: runs every life-cycle change of game objects as jobs, on four "GameFactory"
// worker threads and, for the main-thread steps, in the frame phase FP_GAMEOBJECTFACTORY.
#pragma once

#include "game_objects/game_object_ref.h"

#include "kernel/task.h"

#include "platform/sync/condition_variable.h"
#include "platform/sync/critical_section.h"

#include "core/array.h"
#include "core/spin_lock.h"
#include "core/types.h"

#include <atomic>

namespace KMT
{
class GAME_FACTORY;
class GAME_OBJECT;
class GAME_OBJECT_ACCESSOR;

// Wakes one worker thread and tells it to quit. The worker sleeps only while not signalled.
class WORKER_SIGNAL
{
public:
    WORKER_SIGNAL() = default;
    WORKER_SIGNAL(const WORKER_SIGNAL&) = delete;
    WORKER_SIGNAL& operator=(const WORKER_SIGNAL&) = delete;

    // Sets signalled and wakes the worker when it sleeps; nothing when already signalled.
    void Signal();
    // The worker's wait: sleeps until signalled or told to quit, then clears signalled when
    // auto-reset is on.
    void Wait();
    // Sets quit, signals, then waits without time-out for the thread to end.
    void Stop();
    bool IsQuitSet() const { return _quit.load(std::memory_order_acquire) != 0; }

    u32 _threadId = 0;

private:
    CRITICAL_SECTION _section;
    CONDITION_VARIABLE _condition;
    u8 _signalled = 0;
    u8 _sleeping = 0;
    u8 _autoReset = 1;
    std::atomic<u8> _quit{0};
};

enum GAME_FACTORY_JOB_KIND : u32
{
    GFJ_ACTIVATE_OBJECTS = 0,
    GFJ_SPAWN_OBJECT = 1,
    GFJ_CREATE_OBJECTS = 2,
    GFJ_REGISTER_ENTRIES = 3,
    GFJ_DEACTIVATE_OBJECTS = 4,
    GFJ_INSTANTIATE_TEMPLATES = 5,
    GFJ_DESTROY_OBJECTS = 6,
    GFJ_REGISTER_OBJECTS = 7,
    GFJ_UNREGISTER_OBJECTS = 8,
    GFJ_UNREGISTER_OBJECTS_THREAD = 9,
    GFJ_GROUP = 16,
    GFJ_RESTORE_OBJECTS = 25,
    GFJ_RESTORE_REGISTER = 26,
    GFJ_RESTORE_ACTIVATE = 27,
    GFJ_POST_RESTORE = 28,
    GFJ_PRECREATE_POOL = 32,
    GFJ_RUN_STEP_QUEUE = 34,
    GFJ_KIND_COUNT = 35,
};

// Bits of GetStepMask.
enum GAME_FACTORY_STEP : u8
{
    GFS_MAIN_BEFORE = 1,
    GFS_WORKER = 2,
    GFS_MAIN_AFTER = 4,
};

enum GAME_FACTORY_JOB_STATUS : i32
{
    GFJS_MADE = -1,
    GFJS_SUBMITTED = 0,
    GFJS_WAITING_OLDER = 1,
    GFJS_DONE_WAITING = 2,
    GFJS_BEFORE_RUNNING = 3,
    GFJS_BEFORE_DONE = 4,
    GFJS_WORKER_RUNNING = 5,
    GFJS_WORKER_DONE = 6,
    GFJS_AFTER_RUNNING = 7,
    GFJS_AFTER_DONE = 8,
    GFJS_CHILDREN_PENDING = 9,
    GFJS_COMPLETE = 10,
};

// Submission modes.
enum GAME_FACTORY_MODE : i32
{
    GFM_RUN_HERE = 0,
    GFM_CHILD_OR_QUEUE = 1,
    GFM_SECOND_QUEUE = 2,
};

// One unit of life-cycle work: up to three steps (main thread before, worker, main thread
// after) and children that run after them. Its phase call is RunInPhase; the keep flag stays set
// so that the phase queue never deletes it: the RunJob that ran its root does.
class GAME_FACTORY_JOB : public PHASE_QUEUE_ENTRY
{
public:
    struct OBJECT_ENTRY
    {
        GAME_OBJECT_REF _reference;
        bool _packageRoot = false;
    };

    explicit GAME_FACTORY_JOB(GAME_FACTORY* factory);
    // Leaves the phase queue it is posted in.
    ~GAME_FACTORY_JOB() override;

    void Run() final { RunInPhase(); }
    virtual void RunInPhase();
    virtual u32 GetKind() const = 0;
    virtual u8 GetStepMask() const = 0;
    virtual void OnSubmit();
    virtual bool MainStepBefore() { return true; }
    virtual void WorkerStep() {}
    virtual bool MainStepAfter() { return true; }
    // Done fraction of the steps in the mask; 1 when the mask is empty.
    virtual float GetProgress() const;
    // Only the unregistration kinds carry a name.
    virtual const char* GetName() const { return nullptr; }

    // Object entries: a reference to each object, with its package-root flag. Objects of
    // package roots are worked on in the order their jobs were made.
    void AddObjectEntry(GAME_OBJECT* object, bool packageRoot);
    void SetObjects(const ARRAY<GAME_OBJECT*>& objects);
    ARRAY<OBJECT_ENTRY>& GetObjectEntries() { return _objects; }

    GAME_FACTORY* GetFactory() const { return _factory; }
    GAME_FACTORY_JOB* GetParent() const { return _parent; }
    i32 GetStatus() const { return _status.load(std::memory_order_acquire); }
    // Status only rises: a lower value than the current one is ignored.
    void SetStatus(i32 status);
    bool IsTimeSliced() const { return _timeSliced.load(std::memory_order_relaxed) != 0; }
    bool IsStepPending(GAME_FACTORY_STEP step) const;
    double GetCreationTime() const { return _creationTime; }
    u32 GetPendingChildCount();
    u32 GetFinishedChildCount();

private:
    friend class GAME_FACTORY;

    u8 PendingBit(GAME_FACTORY_STEP step) const;

    GAME_FACTORY* _factory;
    std::atomic<i32> _status{GFJS_MADE};
    std::atomic<u8> _pending{0};
    SPIN_LOCK _lock;
    std::atomic<u8> _runCount{0};
    std::atomic<u8> _referenceCount{0};
    GAME_FACTORY_JOB* _parent = nullptr;
    ARRAY<GAME_FACTORY_JOB*> _pendingChildren;
    SPIN_LOCK _pendingLock;
    ARRAY<GAME_FACTORY_JOB*> _finishedChildren;
    SPIN_LOCK _finishedLock;
    ARRAY<OBJECT_ENTRY> _objects;
    // The identities the job is entered under in the per-object job table.
    ARRAY<GAME_OBJECT_IDENTITY> _indexed;
    std::atomic<u8> _timeSliced{1};
    double _creationTime = 0.0;
    // Breaks ties between jobs submitted within one clock tick.
    u64 _creationSequence = 0;
};

// The kind that only holds children: it finishes when they have.
class GAME_FACTORY_GROUP_JOB : public GAME_FACTORY_JOB
{
public:
    using GAME_FACTORY_JOB::GAME_FACTORY_JOB;
    u32 GetKind() const override { return GFJ_GROUP; }
    u8 GetStepMask() const override { return 0; }
};

class GAME_FACTORY
{
public:
    static constexpr u32 WORKER_COUNT = 4;
    static constexpr i32 WORKER_PRIORITY_INDEX = 2;
    static constexpr u32 JOB_BUCKET_COUNT = 1024;
    // Main-thread work per frame, milliseconds.
    static constexpr double FACTORY_TIME_BUDGET = 1.0;
    // Spare accessors kept beyond this many are deleted.
    static constexpr u32 MAX_SPARE_ACCESSORS = 1u << 16;

    // The constructing thread is the main (frame) thread. The workers start with the world's
    // services or the first submission, so a world that never starts has no threads to stop.
    GAME_FACTORY();
    GAME_FACTORY(const GAME_FACTORY&) = delete;
    GAME_FACTORY& operator=(const GAME_FACTORY&) = delete;
    // Stops the workers first, then frees whatever jobs are still live.
    ~GAME_FACTORY();

    // Sets quit for every worker, wakes them and joins them. Jobs a worker was driving are left
    // where they stood: waits for main steps give up once quit is set, so exit never hangs.
    void StopWorkers();
    // Once; never after StopWorkers.
    void StartWorkers();
    bool IsStopping() const { return _stopping.load(std::memory_order_acquire) != 0; }
    bool IsMainThread() const;
    u32 GetWorkerThreadId(u32 index) const { return _workers[index]._threadId; }

    // Null for 23, 33, above 34 and the kinds whose steps are not built yet.
    GAME_FACTORY_JOB* CreateJob(u32 kind);
    // Enters a job made by a kind's own maker in the live list, as CreateJob does.
    GAME_FACTORY_JOB* AdoptJob(GAME_FACTORY_JOB* job);
    // Mode 0 runs the job tree here and answers null; mode 1 makes it a child of the job whose
    // step runs on this thread, else queues it on queue 0; mode 2 queues it on queue 1; any
    // other mode answers the job unsubmitted.
    GAME_FACTORY_JOB* Submit(GAME_FACTORY_JOB* job, i32 mode);
    void AddChild(GAME_FACTORY_JOB* parent, GAME_FACTORY_JOB* child);
    void SetTimeSliced(GAME_FACTORY_JOB* job, bool timeSliced);

    void WakeWorkers();
    void SetHold() { _hold.store(1, std::memory_order_release); }
    void ReleaseHold();
    bool IsHeld() const { return _hold.load(std::memory_order_acquire) != 0; }

    bool IsLive(const GAME_FACTORY_JOB* job);
    u32 GetLiveJobCount();
    // False when the job is not live; else done and total over the job tree.
    bool GetProgress(GAME_FACTORY_JOB* job, float& done, float& total);
    void RunJob(GAME_FACTORY_JOB* job);
    // Drives a live job to completion on this thread without retiring it.
    void RunIfLive(GAME_FACTORY_JOB* job);

    // Pins every object of the job without waiting; at the first failure nothing stays pinned.
    // The accessors come from the factory's spares and go back there on unpinning, their own
    // references still bound: a later job over the same objects in the same order finds each one
    // pointing at its object already.
    bool PinObjects(GAME_FACTORY_JOB* job, ARRAY<GAME_OBJECT_ACCESSOR*>& pins);
    void UnpinObjects(ARRAY<GAME_OBJECT_ACCESSOR*>& pins);
    // Unbinds and deletes the spare accessors (their references hold places in entries' lists).
    void FreeSpareAccessors();
    // Held while a job pins objects, so that two jobs never hold parts of each other's sets.
    SPIN_FLAG& GetPinFlag() { return _pinFlag; }

    // The job innermost on this thread's current-job stack; null outside job steps.
    static GAME_FACTORY_JOB* GetCurrentJob();
    // The live jobs entered under the identity.
    void CollectJobsOf(const GAME_OBJECT_IDENTITY& identity, ARRAY<GAME_FACTORY_JOB*>& jobs);

    // Per-frame budget of main-thread step records; reset in FP_POSTEVENTMANAGER.
    void ResetFrameBudget();
    bool IsFrameBudgetSpent() const;
    void SetFrameBudget(double milliseconds) { _budgetMilliseconds = milliseconds; }
    // Milliseconds of the TIME manager, or of the performance counter before it exists.
    static double Now();
    double GetFrameBudget() const { return _budgetMilliseconds; }

private:
    // One job entered under one identity; a bucket keeps them in the order entered.
    struct JOB_RECORD
    {
        GAME_OBJECT_IDENTITY _identity;
        GAME_FACTORY_JOB* _job;
    };
    struct JOB_BUCKET
    {
        ARRAY<JOB_RECORD> _records;
        SPIN_LOCK _lock;
    };
    struct JOB_QUEUE
    {
        ARRAY<GAME_FACTORY_JOB*> _jobs;
        SPIN_LOCK _lock;
    };

    static u32 WorkerMain(void* argument);
    void RunWorkerLoop(u32 index);
    GAME_FACTORY_JOB* PopQueuedJob();
    void Enqueue(GAME_FACTORY_JOB* job, u32 queue);

    void Execute(GAME_FACTORY_JOB* job);
    void WaitForOlderJobs(GAME_FACTORY_JOB* job);
    void DriveMainStep(GAME_FACTORY_JOB* job, GAME_FACTORY_STEP step);
    void RunMainStep(GAME_FACTORY_JOB* job, GAME_FACTORY_STEP step);
    void RunWorkerStep(GAME_FACTORY_JOB* job);
    // Posts the job to phase 96, retrying while the phase runs elsewhere; false once the step
    // is no longer pending or the workers are stopping.
    bool PostToPhase(GAME_FACTORY_JOB* job, GAME_FACTORY_STEP step);
    void Complete(GAME_FACTORY_JOB* job);
    // Drops a walk's reference, completing the job when its steps and children are done and
    // no other walk holds it.
    void ReleaseWalkReference(GAME_FACTORY_JOB* job);
    // Executes the job, then its pending children after it, depth first.
    void WalkJobTree(GAME_FACTORY_JOB* root);
    // Takes a reference when the job is live: a retiring walk waits for it before deleting.
    bool AcquireIfLive(GAME_FACTORY_JOB* job);
    void Retire(GAME_FACTORY_JOB* root);
    void RemoveFromPhaseQueue(GAME_FACTORY_JOB* job);
    void IndexJob(GAME_FACTORY_JOB* job, const GAME_OBJECT_IDENTITY& identity);
    void UnindexJob(GAME_FACTORY_JOB* job);
    // Takes count accessors off the spares (made when they run out), in the order given back.
    void TakeAccessors(u32 count, ARRAY<GAME_OBJECT_ACCESSOR*>& pins);
    static GAME_FACTORY_JOB* TopmostLiveAncestor(GAME_FACTORY* factory, GAME_FACTORY_JOB* job);
    void AddProgress(GAME_FACTORY_JOB* job, float& done, float& total);

    SPIN_FLAG _pinFlag;
    WORKER_SIGNAL _workers[WORKER_COUNT];
    std::atomic<u8> _hold{0};
    ARRAY<GAME_FACTORY_JOB*> _liveJobs;
    SPIN_LOCK _liveLock;
    JOB_QUEUE _queues[2];
    JOB_QUEUE _heldQueues[2];
    JOB_BUCKET _jobTable[JOB_BUCKET_COUNT];
    ARRAY<GAME_OBJECT_ACCESSOR*> _spareAccessors;
    SPIN_LOCK _spareLock;
    std::atomic<u8> _stopping{0};
    std::atomic<u8> _workersStarted{0};
    SPIN_LOCK _startLock;
    std::atomic<u64> _nextSequence{0};
    u32 _mainThread = 0;
    double _budgetMilliseconds = FACTORY_TIME_BUDGET;
    std::atomic<double> _budgetStart{0.0};
    friend class GAME_FACTORY_JOB;
};
} // namespace KMT
