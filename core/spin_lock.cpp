// Slow paths of the spin locks: the back-off loops.
#include "core/spin_lock.h"

namespace KMT
{
void SPIN_BACKOFF::Wait()
{
    if (_failures < SPIN_ATTEMPTS - 1)
    {
        // An empty count-down; volatile keeps the compiler from dropping it.
        volatile u32 countdown = SPIN_ITERATIONS;
        while (countdown != 0)
        {
            const u32 next = countdown - 1;
            countdown = next;
        }
    }
    else
    {
        YieldThread();
    }
    ++_failures;
}

void SPIN_LOCK::LockSlow(bool spin)
{
    const u32 id = GetCurrentThreadId();
    SPIN_BACKOFF backoff;
    for (;;)
    {
        u32 expected = 0;
        if (_owner.compare_exchange_strong(expected, id, std::memory_order_acquire,
                                           std::memory_order_relaxed))
            return;
        if (spin)
            backoff.Wait();
    }
}

void SpinAcquireFlagSlow(SPIN_FLAG& flag)
{
    SPIN_BACKOFF backoff;
    for (;;)
    {
        backoff.Wait();
        i32 expected = 0;
        if (flag._value.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                                std::memory_order_relaxed))
            return;
    }
}

void RW_SPIN_LOCK::LockRead()
{
    SPIN_BACKOFF backoff;
    while ((_word.load(std::memory_order_acquire) & WRITER_WAITING_BYTE) != 0)
        backoff.Wait();
    _word.fetch_add(1, std::memory_order_acquire);
    while ((_word.load(std::memory_order_acquire) & WRITER_ACTIVE_BYTE) != 0)
        backoff.Wait();
}

void RW_SPIN_LOCK::LockWrite()
{
    SPIN_BACKOFF backoff;
    // One writer at a time; from here on new readers wait.
    u64 word = _word.load(std::memory_order_relaxed);
    for (;;)
    {
        if ((word & WRITER_WAITING_BYTE) == 0 &&
            _word.compare_exchange_weak(word, word | WRITER_WAITING, std::memory_order_acquire,
                                        std::memory_order_relaxed))
            break;
        backoff.Wait();
        word = _word.load(std::memory_order_relaxed);
    }
    // Until every reader has left and the previous writer is done.
    for (;;)
    {
        u64 expected = WRITER_WAITING;
        if (_word.compare_exchange_strong(expected, WRITER_ACTIVE, std::memory_order_acquire,
                                          std::memory_order_relaxed))
            return;
        backoff.Wait();
    }
}
} // namespace KMT
