// Registering the input layer's per-frame tasks with the task manager.
#pragma once

#include "core/types.h"
#include "kernel/task.h"
#include "kernel/task_manager.h"

namespace KMT
{
inline void AddInputTask(TASK* task, u32 phase)
{
    task->_phase = phase;
    TASK_MANAGER::Get()->AddTask(task);
    task->_registered = 1;
}

// Nothing to unlink once the task manager is gone (objects outliving it at exit).
inline void RemoveInputTask(TASK* task)
{
    if (TASK_MANAGER* manager = TASK_MANAGER::Peek())
        manager->RemoveTask(task);
    task->_registered = 0;
}
} // namespace KMT
