// Private futex wait and wake on a 32-bit atomic word, for the locks of this folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace KMT
{
// Private futexes: the words never live in shared memory.
inline long FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected, const timespec* timeout)
{
    return ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected,
                     timeout, nullptr, 0);
}

inline void FutexWake(std::atomic<std::uint32_t>& word, int count)
{
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr,
              0);
}

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
} // namespace KMT
