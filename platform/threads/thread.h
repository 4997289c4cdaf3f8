// Creating, naming, prioritising and joining operating-system threads for the thread wrapper.
// Every thread made here stays joinable until PlatformJoinThread is called with its id.
#pragma once

#include <cstdint>

namespace KMT
{
using PLATFORM_THREAD_ENTRY = std::uint32_t (*)(void* argument);

// Starts a thread running entry(argument); returns its id (the id GetCurrentThreadId gives
// inside it) once the thread is running, or 0 when the system refuses to create it.
std::uint32_t PlatformCreateThread(PLATFORM_THREAD_ENTRY entry, void* argument);

// The system's thread name holds 15 characters: only the copy handed to it is cut.
bool PlatformSetThreadName(std::uint32_t threadId, const char* name);

// The calling thread's name as the system holds it (at most 15 characters).
bool PlatformGetCurrentThreadName(char* out, std::uint32_t size);

// Relative priority -2 (lowest) .. 2 (highest), 15 time critical. Best effort: false when
// the system refuses (raising priority needs privileges on Linux), which callers ignore.
bool PlatformSetThreadPriority(std::uint32_t threadId, std::int32_t priority);

// Waits until the thread has ended and releases it; false when the id names no thread
// started by PlatformCreateThread that is still unjoined (then it returns at once).
bool PlatformJoinThread(std::uint32_t threadId, std::uint32_t* exitCode = nullptr);

// True while the id names a started, not yet joined thread.
bool PlatformIsThreadJoinable(std::uint32_t threadId);

// Hardware threads as the runtime reports them (at least 1).
std::uint32_t PlatformHardwareThreadCount();
} // namespace KMT
