// PHYSICS_MANAGER_2: the physics manager as start-up sees it. No physics engine exists yet, so
// there is no manager and no visual debugger.
#pragma once

#include "core/types.h"

namespace KMT
{
class TASK;

class PHYSICS_VISUAL_DEBUGGER
{
public:
    void SetPort(i32 port) { _port = port; }
    // Its frame task, registered once with TASK_MANAGER by the shell.
    TASK* GetFrameTask() { return _frameTask; }

    i32 _port = 0;
    TASK* _frameTask = nullptr;
};

class PHYSICS_MANAGER_2
{
public:
    // Null while no physics engine runs.
    static PHYSICS_MANAGER_2* Get() { return s_instance; }

    PHYSICS_VISUAL_DEBUGGER* GetVisualDebugger() { return _visualDebugger; }

private:
    PHYSICS_VISUAL_DEBUGGER* _visualDebugger = nullptr;
    static PHYSICS_MANAGER_2* s_instance;
};
} // namespace KMT
