// USER_MANAGER: created at start-up and entered in the named-manager registry; nothing in the
// program uses it beyond that.
#pragma once

#include "core/listener_list.h"
#include "core/types.h"
#include "kernel/task.h"

namespace KMT
{
class USER_MANAGER
{
public:
    // Creates the manager once (it does not register itself: start-up enters it).
    static USER_MANAGER* Create();
    static USER_MANAGER* Get() { return s_instance; }
    static void Destroy();

    LISTENER_LIST _listeners;
    CALLBACK_TASK _task;
    u32 _state = 1;

private:
    USER_MANAGER() = default;
    static USER_MANAGER* s_instance;
};
} // namespace KMT
