// Thread ids from the kernel's thread id, cached per thread.
#include "platform/threads/thread_id.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace KMT
{
thread_local constinit std::uint32_t t_currentThreadId = 0;

std::uint32_t QueryCurrentThreadId()
{
    std::uint32_t id = static_cast<std::uint32_t>(::syscall(SYS_gettid));
    if (id == 0)
        id = 1; // 0 means "free" in every lock word
    t_currentThreadId = id;
    return id;
}

void YieldThread()
{
    ::sched_yield();
}
} // namespace KMT
