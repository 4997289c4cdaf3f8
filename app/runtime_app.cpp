// The application object's start-up, idle handler and exit.
#include "app/runtime_app.h"

#include "core/manager_registry.h"
#include "core/mem.h"
#include "kernel/engine_time.h"
#include "kernel/task_manager.h"
#include "platform/process/quit_signal.h"

#include <cstdio>

namespace KMT
{
bool RUNTIME_APP::InitInstance()
{
    InstallQuitSignalHandlers();
    // The memory manager comes first: everything after allocates through it.
    MEM::CreateInstance();
    TIME* time = TIME::Create();
    TASK_MANAGER::CreateInstance();
    if (FindManager("MEM") == nullptr || FindManager("TIME") == nullptr ||
        FindManager("TASK_MANAGER") == nullptr)
    {
        std::fprintf(stderr, "kmt_runtime: the core managers could not be registered\n");
        return false;
    }
    time->SetTargetStep(TARGET_FRAME_MILLISECONDS);
    time->SetFrameCap(true);
    _started = true;
    std::printf("kmt_runtime: started\n");
    std::fflush(stdout);
    return true;
}

bool RUNTIME_APP::OnIdle()
{
    if (IsQuitRequested())
        return false;
    TASK_MANAGER::Get()->RunFrame();
    ++_framesRun;
    return !IsQuitRequested();
}

i32 RUNTIME_APP::ExitInstance()
{
    if (!_started)
        return 1;
    std::printf("kmt_runtime: quit after %u frames\n", _framesRun);
    std::fflush(stdout);
    return 0;
}

i32 RUNTIME_APP::Run()
{
    if (!InitInstance())
        return ExitInstance();
    while (OnIdle())
    {
    }
    return ExitInstance();
}
} // namespace KMT
