// EVENT and SEMAPHORE: threads sleep on these, built on a critical section and a condition
// variable.
#pragma once

#include "core/types.h"
#include "platform/sync/condition_variable.h"
#include "platform/sync/critical_section.h"

namespace KMT
{
class EVENT
{
public:
    explicit EVENT(bool autoReset = true) : _autoReset(autoReset ? 1 : 0) {}
    EVENT(const EVENT&) = delete;
    EVENT& operator=(const EVENT&) = delete;

    void Signal();
    // Clears the signal of a manual-reset event.
    void Reset();
    // Timeout in microseconds, 0 = no limit; true when the time ran out.
    bool Wait(u32 timeoutMicroseconds);

    // The sleep granted for a timeout: whole milliseconds plus one.
    static u32 TimeoutToMilliseconds(u32 timeoutMicroseconds) { return timeoutMicroseconds / 1000 + 1; }

    bool IsSignalled();

private:
    CRITICAL_SECTION _section;
    CONDITION_VARIABLE _condition;
    u8 _signalled = 0;
    // Sleepers are counted, not flagged: with a single flag a second waiter can miss its wake-up.
    u32 _waiters = 0;
    u8 _autoReset;
};

class SEMAPHORE
{
public:
    // A single semaphore never counts above 1.
    explicit SEMAPHORE(bool single = false) : _single(single ? 1 : 0) {}
    SEMAPHORE(const SEMAPHORE&) = delete;
    SEMAPHORE& operator=(const SEMAPHORE&) = delete;

    void Post();
    // Sleeps while the count is 0, then takes one.
    void Wait();

    u32 GetCount();
    // Sleepers woken by Post so far; lets callers see that a post woke nobody.
    u32 GetWakeCount();

private:
    CRITICAL_SECTION _section;
    CONDITION_VARIABLE _condition;
    u32 _count = 0;
    u32 _waiters = 0;
    u32 _wakes = 0;
    u8 _single;
};
} // namespace KMT
