// The high-resolution performance counter and millisecond sleeps.
#pragma once

#include <cstdint>

namespace KMT
{
// Ticks of a monotonic counter; ReadCounterFrequency gives the ticks per second.
std::int64_t ReadPerformanceCounter();
std::int64_t ReadCounterFrequency();

// Sleeps the calling thread for at least the given number of milliseconds; 0 yields.
void SleepMilliseconds(std::uint32_t milliseconds);
} // namespace KMT
