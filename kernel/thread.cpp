// The thread wrapper and the global list of running engine threads.
#include "kernel/thread.h"

#include "core/array.h"
#include "core/maths/lcg_random.h"
#include "core/maths/vector_primitives.h"
#include "core/mem.h"
#include "core/spin_lock.h"
#include "core/thread_cache_table.h"
#include "platform/threads/thread.h"
#include "platform/threads/thread_id.h"

#include <cstring>

namespace KMT
{
namespace
{
SPIN_FLAG g_threadListFlag;
ARRAY<THREAD_RECORD*> g_threadList;

constexpr i32 PRIORITY_TABLE[THREAD_PRIORITY_COUNT] = {-2, -1, 0, 1, 2, 15};

// Same step as the thread random generator; the new thread gets the value byte-reversed.
u32 DrawChildSeed()
{
    const u32 seed = LCG_RANDOM::Step(GetRandomSeed());
    SetRandomSeed(seed);
    return __builtin_bswap32(seed);
}

u32 ThreadEntryTrampoline(void* record)
{
    return ThreadStart(static_cast<THREAD_RECORD*>(record));
}
} // namespace

i32 GetThreadPriorityValue(i32 priorityIndex)
{
    // An index out of range means normal priority rather than a read past the table.
    if (priorityIndex < 0 || priorityIndex >= THREAD_PRIORITY_COUNT)
        priorityIndex = 2;
    return PRIORITY_TABLE[priorityIndex];
}

u32 CreateNamedThread(THREAD_ENTRY entry, void* argument, const char* name, i32 priorityIndex)
{
    THREAD_RECORD* record = static_cast<THREAD_RECORD*>(MEM::Allocate(sizeof(THREAD_RECORD)));
    record->_entry = entry;
    record->_argument = argument;
    record->_randomSeed = DrawChildSeed();
    std::memset(record->_name, 0, sizeof(record->_name));
    if (name != nullptr)
        std::strncpy(record->_name, name, THREAD_NAME_SIZE - 1);
    record->_threadId = 0;

    const u32 threadId = PlatformCreateThread(ThreadEntryTrampoline, record);
    if (threadId == 0)
    {
        MEM::Free(record);
        return 0;
    }
    // Refused raises (no privilege) leave the thread at normal priority.
    PlatformSetThreadPriority(threadId, GetThreadPriorityValue(priorityIndex));
    return threadId;
}

u32 ThreadStart(THREAD_RECORD* record)
{
    // Written here so that the record is right before the creator has even learnt the id.
    record->_threadId = GetCurrentThreadId();
    PlatformSetThreadName(record->_threadId, record->_name);

    SpinAcquireFlag(g_threadListFlag);
    g_threadList.PushBack(record);
    SpinReleaseFlag(g_threadListFlag);

    AttachThreadCacheRow();
    SetRandomSeed(record->_randomSeed);
    const u32 result = record->_entry(record->_argument);
    DetachThreadCacheRow();

    SpinAcquireFlag(g_threadListFlag);
    g_threadList.RemoveValue(record);
    SpinReleaseFlag(g_threadListFlag);
    MEM::Free(record);
    return result;
}

const char* GetCurrentThreadName()
{
    const u32 threadId = GetCurrentThreadId();
    const char* name = nullptr;
    SpinAcquireFlag(g_threadListFlag);
    for (THREAD_RECORD* record : g_threadList)
    {
        if (record->_threadId == threadId)
        {
            name = record->_name;
            break;
        }
    }
    SpinReleaseFlag(g_threadListFlag);
    return name;
}

bool CopyThreadName(u32 threadId, char* out, u32 size)
{
    bool found = false;
    SpinAcquireFlag(g_threadListFlag);
    for (THREAD_RECORD* record : g_threadList)
    {
        if (record->_threadId == threadId)
        {
            if (size > 0)
            {
                std::strncpy(out, record->_name, size - 1);
                out[size - 1] = 0;
            }
            found = true;
            break;
        }
    }
    SpinReleaseFlag(g_threadListFlag);
    return found;
}

void WaitForThread(u32 threadId)
{
    PlatformJoinThread(threadId);
}

void NameThreadsForDebugger()
{
    SpinAcquireFlag(g_threadListFlag);
    for (THREAD_RECORD* record : g_threadList)
        PlatformSetThreadName(record->_threadId, record->_name);
    SpinReleaseFlag(g_threadListFlag);
}
} // namespace KMT
