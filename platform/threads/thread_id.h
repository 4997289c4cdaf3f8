// The calling thread's id and a give-up-the-processor yield; the lock fast paths call these.
#pragma once

#include <cstdint>

namespace KMT
{
// Filled by the first query of each thread; constinit keeps the access a plain TLS read.
extern thread_local constinit std::uint32_t t_currentThreadId;

std::uint32_t QueryCurrentThreadId();

// A nonzero id of the calling thread, unique among the live threads of the process.
inline std::uint32_t GetCurrentThreadId()
{
    const std::uint32_t id = t_currentThreadId;
    return id != 0 ? id : QueryCurrentThreadId();
}

// Offers the rest of the time slice to another ready thread (Sleep(0)).
void YieldThread();
} // namespace KMT
