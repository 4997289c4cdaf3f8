// Slow paths of CRITICAL_SECTION on Linux futexes.
#include "platform/sync/critical_section.h"

#include "platform/sync/futex.h"

namespace KMT
{
void CRITICAL_SECTION::EnterSlow()
{
    for (std::uint32_t spin = 0; spin < SPIN_COUNT; ++spin)
    {
        CpuRelax();
        std::uint32_t expected = 0;
        if (_state.load(std::memory_order_relaxed) == 0 &&
            _state.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
    }
    // Marked 2 while anyone may sleep, so the leaving owner knows to wake one.
    std::uint32_t state = _state.exchange(2, std::memory_order_acquire);
    while (state != 0)
    {
        FutexWait(_state, 2, nullptr);
        state = _state.exchange(2, std::memory_order_acquire);
    }
}

void CRITICAL_SECTION::WakeWaiter()
{
    FutexWake(_state, 1);
}

} // namespace KMT
