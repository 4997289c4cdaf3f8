// The quit signals: blocked and left pending for the process, then taken by the frame loop's
// poll, so no handler runs on an arbitrary thread at an arbitrary moment; a handler that only
// sets a lock-free flag stays as the fallback for a thread that does not block them.
#include "platform/process/quit_signal.h"

#include <atomic>
#include <csignal>
#include <ctime>
#include <signal.h>

namespace KMT
{
namespace
{
std::atomic<int> g_quitRequested{0};
std::atomic<int> g_quitSignalsBlocked{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnQuitSignal(int)
{
    g_quitRequested.store(1, std::memory_order_relaxed);
}

sigset_t QuitSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// Takes a pending quit signal, if any, without waiting.
bool TakePendingQuitSignal()
{
    sigset_t pending;
    if (sigpending(&pending) != 0 ||
        (sigismember(&pending, SIGINT) != 1 && sigismember(&pending, SIGTERM) != 1))
        return false;
    const sigset_t set = QuitSignals();
    const timespec noWait = {0, 0};
    return sigtimedwait(&set, nullptr, &noWait) > 0;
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
    // Threads started from now on inherit the mask; the engine's own threads block them too.
    const sigset_t set = QuitSignals();
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0)
        g_quitSignalsBlocked.store(1, std::memory_order_relaxed);
}

bool IsQuitRequested()
{
    if (g_quitRequested.load(std::memory_order_relaxed) != 0)
        return true;
    if (g_quitSignalsBlocked.load(std::memory_order_relaxed) != 0 && TakePendingQuitSignal())
        g_quitRequested.store(1, std::memory_order_relaxed);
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
