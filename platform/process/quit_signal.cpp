// Signal handlers that only set a lock-free flag: nothing else is safe inside a handler.
#include "platform/process/quit_signal.h"

#include <atomic>
#include <csignal>
#include <signal.h>

namespace KMT
{
namespace
{
std::atomic<int> g_quitRequested{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnQuitSignal(int)
{
    g_quitRequested.store(1, std::memory_order_relaxed);
}
} // namespace

void InstallQuitSignalHandlers()
{
    struct sigaction action = {};
    action.sa_handler = &OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool IsQuitRequested()
{
    return g_quitRequested.load(std::memory_order_relaxed) != 0;
}
void RequestQuit()
{
    g_quitRequested.store(1, std::memory_order_relaxed);
}
void ClearQuitRequest()
{
    g_quitRequested.store(0, std::memory_order_relaxed);
}
} // namespace KMT
