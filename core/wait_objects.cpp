// EVENT and SEMAPHORE over the platform's critical section and condition variable.
#include "core/wait_objects.h"

#include "platform/time/clock.h"

namespace KMT
{
void EVENT::Signal()
{
    _section.Enter();
    if (!_signalled)
    {
        _signalled = 1;
        if (_waiters != 0)
        {
            // A manual-reset event releases every sleeper; an auto-reset one lets one through.
            if (_autoReset)
                _condition.WakeOne();
            else
                _condition.WakeAll();
        }
    }
    _section.Leave();
}

void EVENT::Reset()
{
    _section.Enter();
    _signalled = 0;
    _section.Leave();
}

bool EVENT::IsSignalled()
{
    _section.Enter();
    const bool signalled = _signalled != 0;
    _section.Leave();
    return signalled;
}

bool EVENT::Wait(u32 timeoutMicroseconds)
{
    _section.Enter();
    bool timedOut = false;
    if (!_signalled)
    {
        const bool limited = timeoutMicroseconds != 0;
        const i64 frequency = ReadCounterFrequency();
        const i64 deadline = ReadPerformanceCounter() +
                             static_cast<i64>(TimeoutToMilliseconds(timeoutMicroseconds)) * frequency / 1000;
        ++_waiters;
        // Wake-ups may be spurious or taken by another waiter: sleep again until signalled.
        while (!_signalled)
        {
            u32 sleepMs = CONDITION_VARIABLE::INFINITE_WAIT;
            if (limited)
            {
                const i64 left = deadline - ReadPerformanceCounter();
                if (left <= 0)
                {
                    timedOut = true;
                    break;
                }
                sleepMs = static_cast<u32>((left * 1000 + frequency - 1) / frequency);
            }
            _condition.Wait(_section, sleepMs);
        }
        --_waiters;
    }
    if (!timedOut && _autoReset)
        _signalled = 0;
    _section.Leave();
    return timedOut;
}

void SEMAPHORE::Post()
{
    _section.Enter();
    ++_count;
    if (_single && _count > 1)
    {
        _count = 1;
    }
    else if (_waiters != 0)
    {
        // Every post may release a sleeper: waking only on 0 -> 1 loses wake-ups.
        ++_wakes;
        _condition.WakeOne();
    }
    _section.Leave();
}

void SEMAPHORE::Wait()
{
    _section.Enter();
    ++_waiters;
    while (_count == 0)
        _condition.Wait(_section);
    --_waiters;
    --_count;
    _section.Leave();
}

u32 SEMAPHORE::GetCount()
{
    _section.Enter();
    const u32 count = _count;
    _section.Leave();
    return count;
}

u32 SEMAPHORE::GetWakeCount()
{
    _section.Enter();
    const u32 wakes = _wakes;
    _section.Leave();
    return wakes;
}
} // namespace KMT
