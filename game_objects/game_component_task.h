// TASK_OWNER: the base of components and controllers that run a per-frame task while started.
#pragma once

#include "kernel/io/property_tree.h"

#include "core/types.h"

namespace KMT
{
class CALLBACK_TASK;

class TASK_OWNER
{
public:
    TASK_OWNER() = default;
    TASK_OWNER(const TASK_OWNER&) = delete;
    TASK_OWNER& operator=(const TASK_OWNER&) = delete;
    // A running task is taken out of the frame without OnStop.
    virtual ~TASK_OWNER();

    virtual u32 GetTaskPhase() const;
    virtual bool OnStart(void* argument) = 0;
    virtual bool OnStop() = 0;
    virtual void Execute() = 0;
    virtual bool StoreState(PROPERTY_NODE) { return true; }

    // Stops a running task first; when OnStart agrees, a task in GetTaskPhase's phase calls
    // Execute each frame.
    bool StartTask(void* argument);
    // OnStop's answer, the task removed; false, calling nothing, when not running.
    bool StopTask();
    bool IsRunning() const { return _running; }

private:
    void DeleteTask();

    bool _running = false;
    CALLBACK_TASK* _task = nullptr;
};
} // namespace KMT
