// Shared set-up of the loading tests: the stack running with its threads for the whole program,
// loads through it, and the archive forms of one object record.
#pragma once

#include "data/loading/loading_stack.h"
#include "data/loading/object_loading_job.h"

#include "object_model/com_handle.h"
#include "object_model/com_instance.h"

#include "platform/threads/thread_id.h"

#include <chrono>
#include <string>
#include <thread>

namespace KMT::TESTING
{
// Queues an object job for the record and waits until it is ready or failed; false when the
// wait outlasts the limit (a hang).
inline bool LoadThroughStack(COM_INSTANCE* instance, u32 queue = 2, u32 limitMilliseconds = 20000)
{
    const COM_STORED_INSTANCE* stored = instance->AsStored();
    if (stored == nullptr)
        return false;
    instance->GetObject();
    LOADING::OBJECT_LOADING_JOB* job = LOADING::OBJECT_LOADING_JOB::Create();
    job->SetInstance(instance);
    const u32 size = instance->GetStoredSize() >= stored->GetIndexWord()
                         ? instance->GetStoredSize() - stored->GetIndexWord()
                         : 0;
    job->SetRange(stored->GetLocation(), size, false);
    if (LOADING::LOADING_STACK::Get()->QueueJob(queue, job, false) == nullptr)
        return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMilliseconds);
    constexpr u32 DONE = LOADING::LOADING_JOB::INSTANCE_READY | LOADING::LOADING_JOB::INSTANCE_LOAD_FAILED;
    while (!instance->HasAnyFlag(DONE) || instance->HasAnyFlag(LOADING::LOADING_JOB::INSTANCE_LOAD_PENDING))
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Waits until nothing is queued and no finished job waits to be deleted; false after the limit.
inline bool WaitUntilStackIdle(u32 limitMilliseconds = 20000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMilliseconds);
    while (!LOADING::LOADING_STACK::Get()->IsIdle())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

inline bool LoadFailed(const COM_INSTANCE* instance)
{
    return instance->HasAnyFlag(LOADING::LOADING_JOB::INSTANCE_LOAD_FAILED);
}
} // namespace KMT::TESTING
