// Performance counter on the monotonic clock, in nanoseconds.
#include "platform/time/clock.h"

#include <cerrno>
#include <sched.h>
#include <time.h>

namespace KMT
{
std::int64_t ReadPerformanceCounter()
{
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::int64_t ReadCounterFrequency()
{
    return 1000000000;
}

void SleepMilliseconds(std::uint32_t milliseconds)
{
    if (milliseconds == 0)
    {
        ::sched_yield();
        return;
    }
    timespec request;
    request.tv_sec = milliseconds / 1000;
    request.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000;
    while (::nanosleep(&request, &request) != 0 && errno == EINTR)
    {
    }
}
} // namespace KMT
