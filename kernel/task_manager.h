// TASK_MANAGER: runs the 144 frame phases of every frame. Each phase slot holds a task
// list, a dependency-ordered callback list and a one-shot queue with its pending list.
#pragma once

#include "core/array.h"
#include "core/list.h"
#include "core/spin_lock.h"
#include "core/types.h"
#include "kernel/frame_phases.h"
#include "kernel/task.h"

#include <atomic>
#include <cstddef>

namespace KMT
{
class ENUM_NAMES;

// The phases' name table, read from FRAME_PHASE_DECLARATION on first use.
ENUM_NAMES& GetFramePhaseNames();

// The dependency-ordered PHASE_CALLBACK list of one phase, with its own lock, which is
// dropped around each Execute so that entries may change the list while it runs.
class TASK_PHASE_CALLBACKS
{
public:
    TASK_PHASE_CALLBACKS() = default;
    TASK_PHASE_CALLBACKS(const TASK_PHASE_CALLBACKS&) = delete;
    TASK_PHASE_CALLBACKS& operator=(const TASK_PHASE_CALLBACKS&) = delete;
    ~TASK_PHASE_CALLBACKS();

    // Places the entry after every entry it depends on, moving the entries that depend on it
    // behind it.
    void Insert(PHASE_CALLBACK* entry);
    void Remove(PHASE_CALLBACK* entry);
    bool Contains(const PHASE_CALLBACK* entry);
    void Run();
    // Deletes the entries still listed.
    void DeleteAll();

    u32 GetCount() const { return static_cast<u32>(_entries.GetCount()); }
    PHASE_CALLBACK* GetHead() const { return _entries.GetHead(); }
    static PHASE_CALLBACK* Next(const PHASE_CALLBACK* entry)
    {
        return INTRUSIVE_LIST<PHASE_CALLBACK>::Next(entry);
    }

private:
    void RemoveLocked(PHASE_CALLBACK* entry);

    SPIN_LOCK _lock;
    INTRUSIVE_LIST<PHASE_CALLBACK> _entries;
    u8 _ownsEntries = 0;
    PHASE_CALLBACK* _runCurrent = nullptr;
    PHASE_CALLBACK* _runNext = nullptr;
};

// The one-shot queue of one phase: queued entries run in the phase's next drain; pending
// entries join the queue at the end of a drain and so run one frame later.
class TASK_PHASE_QUEUE
{
public:
    TASK_PHASE_QUEUE() = default;
    TASK_PHASE_QUEUE(const TASK_PHASE_QUEUE&) = delete;
    TASK_PHASE_QUEUE& operator=(const TASK_PHASE_QUEUE&) = delete;
    virtual ~TASK_PHASE_QUEUE();

    // False when the entry is queued somewhere already.
    bool Post(PHASE_QUEUE_ENTRY* entry);
    void Drain();
    // Drops every queued entry unrun, deleting those not kept.
    void Clear();

    ARRAY<PHASE_QUEUE_ENTRY*> _queued;
    ARRAY<PHASE_QUEUE_ENTRY*> _pending;
};

struct PHASE_SLOT
{
    // Guards the task list and the queue; held by the running thread for the whole phase.
    SPIN_LOCK _lock;
    INTRUSIVE_LIST<TASK> _tasks;
    u8 _tasksNotOwned = 1;
    TASK_PHASE_CALLBACKS _callbacks;
    TASK_PHASE_QUEUE _queue;
    // The task the running walk visits next. One per slot, so that a phase run from inside
    // another phase's task does not disturb the outer walk.
    TASK* _nextTask = nullptr;

    u32 GetTaskCount() const { return static_cast<u32>(_tasks.GetCount()); }
};

struct PHASE_TABLE
{
    // 0..143 while a frame runs, 0 between frames.
    std::atomic<u32> _currentPhase{0};
    PHASE_SLOT _slots[FP_COUNT];
    // Frames completed since start.
    std::atomic<u32> _frameCounter{0};
};

class TASK_MANAGER
{
public:
    // Creates and registers the manager when none exists; returns it.
    static TASK_MANAGER* CreateInstance();
    // The manager, created on first use.
    static TASK_MANAGER* Get()
    {
        TASK_MANAGER* manager = s_instance.load(std::memory_order_acquire);
        return manager != nullptr ? manager : CreateInstance();
    }
    // The manager when it exists, else null.
    static TASK_MANAGER* Peek() { return s_instance.load(std::memory_order_acquire); }

    TASK_MANAGER();
    TASK_MANAGER(const TASK_MANAGER&) = delete;
    TASK_MANAGER& operator=(const TASK_MANAGER&) = delete;
    virtual ~TASK_MANAGER();

    static void* operator new(std::size_t size);
    static void operator delete(void* pointer);

    void AddTask(TASK* task);
    void RemoveTask(TASK* task);
    void RunFrame();
    // Runs one phase on its own; changes neither the current phase nor the frame counter.
    void RunPhase(u32 phase);
    // Phase 144 or more means the phase after the current one. Without wait, a phase that
    // runs on another thread makes the post fail.
    bool QueueForPhase(PHASE_QUEUE_ENTRY* entry, u32 phase, bool wait);
    // Posts to FP_GAMEOBJECTFACTORY's pending list; false for an entry queued already.
    bool PostToFactoryPhase(PHASE_QUEUE_ENTRY* entry);

    TASK_PHASE_CALLBACKS& GetPhaseCallbacks(u32 phase) { return _table->_slots[phase]._callbacks; }
    PHASE_SLOT& GetSlot(u32 phase) { return _table->_slots[phase]; }
    u32 GetCurrentPhase() const { return _table->_currentPhase.load(std::memory_order_relaxed); }
    u32 GetFrameCounter() const { return _table->_frameCounter.load(std::memory_order_relaxed); }

private:
    static PHASE_TABLE* CreatePhaseTable();
    void RunSlot(PHASE_SLOT& slot);

    PHASE_TABLE* _table = nullptr;

    static std::atomic<TASK_MANAGER*> s_instance;
};
static_assert(sizeof(TASK_MANAGER) == 16);

// A callback task of its own in the given phase; RemovePhaseTask unregisters (when the manager
// is still there: at exit it may have gone first, taking its phases with it), deletes it and
// clears the pointer.
CALLBACK_TASK* AddPhaseTask(void* owner, CALLBACK_FUNCTION function, u32 phase);
void RemovePhaseTask(CALLBACK_TASK*& task);
} // namespace KMT
