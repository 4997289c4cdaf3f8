// CONDITION_VARIABLE on a futex sequence word: a wake-up bumps the word, so a waiter that read
// the old value under the section never misses it.
#include "platform/sync/condition_variable.h"

#include "platform/sync/futex.h"

#include <cerrno>
#include <climits>
#include <ctime>

namespace KMT
{
bool CONDITION_VARIABLE::Wait(CRITICAL_SECTION& section, std::uint32_t timeoutMs)
{
    // Read under the section: a wake-up after this read changes the value, so it is not lost.
    const std::uint32_t sequence = _sequence.load(std::memory_order_relaxed);
    const std::uint32_t depth = section._recursion;
    section._recursion = 1;
    section.Leave();

    bool timedOut = false;
    if (timeoutMs == INFINITE_WAIT)
    {
        FutexWait(_sequence, sequence, nullptr);
    }
    else
    {
        timespec start;
        ::clock_gettime(CLOCK_MONOTONIC, &start);
        const long long deadlineNs = static_cast<long long>(start.tv_sec) * 1000000000LL + start.tv_nsec +
                                     static_cast<long long>(timeoutMs) * 1000000LL;
        for (;;)
        {
            timespec now;
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            const long long leftNs =
                deadlineNs - (static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            if (leftNs <= 0)
            {
                timedOut = true;
                break;
            }
            const timespec relative = {static_cast<time_t>(leftNs / 1000000000LL),
                                       static_cast<long>(leftNs % 1000000000LL)};
            if (FutexWait(_sequence, sequence, &relative) == 0)
                break;
            if (errno == EINTR)
                continue;
            timedOut = errno == ETIMEDOUT; // EAGAIN: woken before we slept
            break;
        }
    }

    section.Enter();
    section._recursion = depth;
    return !timedOut;
}

void CONDITION_VARIABLE::WakeOne()
{
    _sequence.fetch_add(1, std::memory_order_release);
    FutexWake(_sequence, 1);
}

void CONDITION_VARIABLE::WakeAll()
{
    _sequence.fetch_add(1, std::memory_order_release);
    FutexWake(_sequence, INT_MAX);
}
} // namespace KMT
