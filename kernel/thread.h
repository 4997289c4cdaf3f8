// The thread wrapper: every engine thread starts here with its name, priority, random seed
// and per-thread cache row, and is listed for look-up by id while it runs.
#pragma once

#include "core/types.h"

namespace KMT
{
using THREAD_ENTRY = u32 (*)(void* argument);

constexpr u32 THREAD_NAME_SIZE = 32;
constexpr i32 THREAD_PRIORITY_COUNT = 6;

struct THREAD_RECORD
{
    THREAD_ENTRY _entry;
    void* _argument;
    char _name[THREAD_NAME_SIZE]; // at most 31 characters and a terminating zero
    u32 _randomSeed;
    u32 _threadId;
};

// Priority index 0..5: lowest, below normal, normal, above normal, highest, time critical.
i32 GetThreadPriorityValue(i32 priorityIndex);

// Starts a thread running entry(argument); returns its id, 0 when the system refuses.
// The thread stays joinable: whoever starts one ends it and calls WaitForThread.
u32 CreateNamedThread(THREAD_ENTRY entry, void* argument, const char* name, i32 priorityIndex);
// The system-side entry of every engine thread.
u32 ThreadStart(THREAD_RECORD* record);

// Name of the calling thread, null when it was not started through CreateNamedThread.
const char* GetCurrentThreadName();
// Copies the listed name of a running thread; false when the id is not listed.
bool CopyThreadName(u32 threadId, char* out, u32 size);
// Returns when the thread has ended (at once when it was never started or already waited for).
void WaitForThread(u32 threadId);
// Hands every listed thread's name to the system again, for an attached debugger.
void NameThreadsForDebugger();
} // namespace KMT
