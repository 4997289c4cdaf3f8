// TASK_OWNER.
#include "game_objects/game_component_task.h"

#include "kernel/frame_phases.h"
#include "kernel/task.h"
#include "kernel/task_manager.h"

namespace KMT
{
namespace
{
void* RunOwnerTask(void* owner, void*, void*, void*)
{
    static_cast<TASK_OWNER*>(owner)->Execute();
    return nullptr;
}
} // namespace

TASK_OWNER::~TASK_OWNER()
{
    DeleteTask();
}

u32 TASK_OWNER::GetTaskPhase() const
{
    return FP_PREEVENTMANAGER;
}

bool TASK_OWNER::StartTask(void* argument)
{
    StopTask();
    if (!OnStart(argument))
        return false;
    _running = true;
    _task = new CALLBACK_TASK(this, RunOwnerTask);
    _task->_phase = GetTaskPhase();
    TASK_MANAGER::Get()->AddTask(_task);
    _task->_registered = 1;
    return true;
}

bool TASK_OWNER::StopTask()
{
    if (!_running)
        return false;
    const bool stopped = OnStop();
    DeleteTask();
    _running = false;
    return stopped;
}

void TASK_OWNER::DeleteTask()
{
    if (_task == nullptr)
        return;
    if (TASK_MANAGER* manager = TASK_MANAGER::Peek(); manager != nullptr && _task->_registered)
        manager->RemoveTask(_task);
    _task->_registered = 0;
    delete _task;
    _task = nullptr;
}
} // namespace KMT
