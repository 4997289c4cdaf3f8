// POSIX threads behind the engine's thread wrapper: start hand-shake, names, nice values, joins.
#include "platform/threads/thread.h"

#include "platform/threads/thread_id.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace KMT
{
namespace
{
// Shared by creator and new thread until both are done with it; the last one frees it.
struct START_BLOCK
{
    PLATFORM_THREAD_ENTRY _entry;
    void* _argument;
    std::atomic<std::uint32_t> _threadId{0};
    std::atomic<std::int32_t> _references{2};
};

void ReleaseStartBlock(START_BLOCK* block)
{
    if (block->_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete block;
}

struct THREAD_TABLE
{
    std::mutex _mutex;
    std::unordered_map<std::uint32_t, pthread_t> _threads;
};

THREAD_TABLE& Table()
{
    static THREAD_TABLE* table = new THREAD_TABLE; // never destroyed: threads may outlive statics
    return *table;
}

void* ThreadTrampoline(void* argument)
{
    // The quit signals are the main thread's: it polls their flag every frame, while an engine
    // thread may sleep in a wait a signal handler would never interrupt (under ThreadSanitizer
    // a signal taken by such a thread is not handled until the thread wakes).
    sigset_t quitSignals;
    sigemptyset(&quitSignals);
    sigaddset(&quitSignals, SIGINT);
    sigaddset(&quitSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &quitSignals, nullptr);
    START_BLOCK* block = static_cast<START_BLOCK*>(argument);
    const PLATFORM_THREAD_ENTRY entry = block->_entry;
    void* const entryArgument = block->_argument;
    block->_threadId.store(GetCurrentThreadId(), std::memory_order_release);
    block->_threadId.notify_one();
    ReleaseStartBlock(block);
    const std::uint32_t result = entry(entryArgument);
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(result));
}

bool FindThread(std::uint32_t threadId, pthread_t* handle)
{
    THREAD_TABLE& table = Table();
    std::lock_guard<std::mutex> guard(table._mutex);
    const auto it = table._threads.find(threadId);
    if (it == table._threads.end())
        return false;
    *handle = it->second;
    return true;
}

// Relative priorities are small steps around normal, as they are on the system the engine
// was designed for: each nice step weighs about 1.25 times the next.
int NiceValueOf(std::int32_t priority)
{
    switch (priority)
    {
    case -2:
        return 4;
    case -1:
        return 2;
    case 0:
        return 0;
    case 1:
        return -2;
    case 2:
        return -4;
    default:
        return priority > 2 ? -10 : 19;
    }
}
} // namespace

std::uint32_t PlatformCreateThread(PLATFORM_THREAD_ENTRY entry, void* argument)
{
    START_BLOCK* block = new START_BLOCK{entry, argument};
    pthread_t handle;
    if (::pthread_create(&handle, nullptr, ThreadTrampoline, block) != 0)
    {
        delete block;
        return 0;
    }
    block->_threadId.wait(0, std::memory_order_acquire);
    const std::uint32_t threadId = block->_threadId.load(std::memory_order_acquire);
    ReleaseStartBlock(block);

    pthread_t stale;
    bool hadStale = false;
    {
        THREAD_TABLE& table = Table();
        std::lock_guard<std::mutex> guard(table._mutex);
        auto [it, inserted] = table._threads.try_emplace(threadId, handle);
        if (!inserted)
        {
            // The id was reused, so its former unjoined owner has ended already.
            stale = it->second;
            hadStale = true;
            it->second = handle;
        }
    }
    if (hadStale)
        ::pthread_join(stale, nullptr);
    return threadId;
}

bool PlatformSetThreadName(std::uint32_t threadId, const char* name)
{
    char shortName[16];
    std::strncpy(shortName, name != nullptr ? name : "", sizeof(shortName) - 1);
    shortName[sizeof(shortName) - 1] = 0;
    pthread_t handle;
    if (threadId == GetCurrentThreadId())
        handle = ::pthread_self();
    else if (!FindThread(threadId, &handle))
        return false;
    return ::pthread_setname_np(handle, shortName) == 0;
}

bool PlatformGetCurrentThreadName(char* out, std::uint32_t size)
{
    return size > 0 && ::pthread_getname_np(::pthread_self(), out, size) == 0;
}

bool PlatformSetThreadPriority(std::uint32_t threadId, std::int32_t priority)
{
    // Linux keeps a nice value per thread id.
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), NiceValueOf(priority)) == 0;
}

bool PlatformJoinThread(std::uint32_t threadId, std::uint32_t* exitCode)
{
    pthread_t handle;
    {
        THREAD_TABLE& table = Table();
        std::lock_guard<std::mutex> guard(table._mutex);
        const auto it = table._threads.find(threadId);
        if (it == table._threads.end())
            return false;
        handle = it->second;
        table._threads.erase(it);
    }
    void* result = nullptr;
    if (::pthread_join(handle, &result) != 0)
        return false;
    if (exitCode != nullptr)
        *exitCode = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(result));
    return true;
}

bool PlatformIsThreadJoinable(std::uint32_t threadId)
{
    pthread_t handle;
    return FindThread(threadId, &handle);
}

std::uint32_t PlatformHardwareThreadCount()
{
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<std::uint32_t>(count) : 1;
}
} // namespace KMT
