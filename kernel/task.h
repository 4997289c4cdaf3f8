// TASK and its common forms, PHASE_CALLBACK (dependency-ordered per-phase entries) and
// PHASE_QUEUE_ENTRY (one-shot calls posted to a phase): what TASK_MANAGER runs each frame.
#pragma once

#include "core/array.h"
#include "core/default_methods.h"
#include "core/list.h"
#include "core/types.h"
#include "kernel/frame_phases.h"

namespace KMT
{
class TASK_PHASE_QUEUE;

// A per-frame piece of work registered in one phase, carrying that phase's task-list links.
// The owner sets the phase before registering and sets or clears _registered around AddTask
// and RemoveTask. Setting _finished (from the task itself or under its phase's lock) asks the
// frame to unlink and delete the task the next time its phase runs.
class TASK : public INTRUSIVE_LINK
{
public:
    TASK() = default;
    TASK(const TASK&) = delete;
    TASK& operator=(const TASK&) = delete;
    // Removes a registered task from its phase. By then the derived parts are gone: a task
    // whose phase may be running on another thread is removed before it is destroyed.
    ~TASK() override;
    virtual void Execute() = 0;
    // True when the task has something to call.
    virtual bool IsBound() const = 0;

    u32 _phase = 0;
    u8 _registered = 0;
    u8 _finished = 0;
};
static_assert(sizeof(TASK) == 32);

// Calls a plain function that takes the task.
class FUNCTION_TASK : public TASK
{
public:
    using FUNCTION = void (*)(FUNCTION_TASK* task);

    FUNCTION_TASK() = default;
    explicit FUNCTION_TASK(FUNCTION function) : _function(function) {}

    void Execute() override
    {
        if (_function != nullptr)
            _function(this);
    }
    bool IsBound() const override { return _function != nullptr; }

    FUNCTION _function = nullptr;
};

// Calls a stored function with a stored owner.
class CALLBACK_TASK : public TASK
{
public:
    CALLBACK_TASK() = default;
    CALLBACK_TASK(void* owner, CALLBACK_FUNCTION function) : _callback{owner, function} {}

    void Execute() override { _callback.Call(nullptr, nullptr, nullptr); }
    bool IsBound() const override { return _callback.IsBound(); }

    CALLBACK_BINDING _callback;
};

// An entry of a phase's dependency-ordered list, carrying that list's links: it runs after
// every entry it depends on.
class PHASE_CALLBACK : public INTRUSIVE_LINK
{
public:
    PHASE_CALLBACK() = default;
    PHASE_CALLBACK(const PHASE_CALLBACK&) = delete;
    PHASE_CALLBACK& operator=(const PHASE_CALLBACK&) = delete;
    // Removes a registered entry from its phase's list.
    ~PHASE_CALLBACK() override;
    virtual void Execute() = 0;

    // Makes this entry run after other: -1 refused (other already runs after this one),
    // 0 known already, 1 added (a registered entry is re-sorted in its list).
    i32 AddPredecessor(PHASE_CALLBACK* other);
    bool DependsOn(const PHASE_CALLBACK* other, bool followChains) const;

    u32 _phase = 0;
    i32 _id = -1;
    u8 _registered = 0;
    ARRAY<i32> _predecessorIds;
    ARRAY<PHASE_CALLBACK*> _predecessors;
};

// A one-shot call posted to a phase. Run once, then deleted unless _keep is set, in which
// case the poster still owns it and may post it again.
class PHASE_QUEUE_ENTRY
{
public:
    PHASE_QUEUE_ENTRY() = default;
    PHASE_QUEUE_ENTRY(const PHASE_QUEUE_ENTRY&) = delete;
    PHASE_QUEUE_ENTRY& operator=(const PHASE_QUEUE_ENTRY&) = delete;
    virtual ~PHASE_QUEUE_ENTRY() = default;
    virtual void Run() = 0;

    u8 _keep = 0;
    // The queue the entry sits in; null when not queued.
    TASK_PHASE_QUEUE* _owner = nullptr;
};
} // namespace KMT
