// FRAME_JOB_GROUP: the per-frame pattern of launching N reusable jobs in one frame phase and
// collecting them in a later one; FRAME_JOB runs the items spread over it.
#pragma once

#include "core/types.h"
#include "kernel/frame_phases.h"
#include "kernel/job.h"

namespace KMT
{
class CALLBACK_TASK;

// One unit of per-frame work; linked into exactly one frame job.
class FRAME_JOB_ITEM
{
public:
    virtual void Run() = 0;
    virtual ~FRAME_JOB_ITEM() = default;

    FRAME_JOB_ITEM* _prevItem = nullptr;
    FRAME_JOB_ITEM* _nextItem = nullptr;
};

class FRAME_JOB : public JOB
{
public:
    // Runs every item, in list order.
    void Execute() override;
    void Append(FRAME_JOB_ITEM* item);
    // False when the item is not in this job.
    bool Remove(FRAME_JOB_ITEM* item);

    FRAME_JOB_ITEM* _head = nullptr;
    FRAME_JOB_ITEM* _tail = nullptr;
    u32 _itemCount = 0;
};

struct FRAME_JOB_GROUP_DESC
{
    u32 _launchPhase = FP_COUNT; // FP_COUNT: none
    u32 _collectPhase = FP_COUNT;
    u32 _jobCount = 0;
    u32 _creatorValue = 0;
    u32 _priority = 0;
    u32 _flags = 0;
};

class FRAME_JOB_GROUP
{
public:
    static constexpr u32 FLAG_WAKE_WORKERS = 1;

    FRAME_JOB_GROUP() = default;
    FRAME_JOB_GROUP(const FRAME_JOB_GROUP&) = delete;
    FRAME_JOB_GROUP& operator=(const FRAME_JOB_GROUP&) = delete;
    ~FRAME_JOB_GROUP() { Release(); }

    void Init(const FRAME_JOB_GROUP_DESC& desc);
    void Release();
    void AddItem(FRAME_JOB_ITEM* item);
    void RemoveItem(FRAME_JOB_ITEM* item);
    u32 ItemCount() const;

    // Submits every job holding an item; the launch task's call.
    void Launch();
    // Returns when every job is done, running leftovers here; the collect task's call.
    void Collect();

    u32 GetJobCount() const { return _jobCount; }
    FRAME_JOB* GetJob(u32 index) const { return _jobs[index]; }
    CALLBACK_TASK* GetLaunchTask() const { return _launchTask; }
    CALLBACK_TASK* GetCollectTask() const { return _collectTask; }

private:
    u32 _jobCount = 0;
    u32 _flags = 0;
    FRAME_JOB** _jobs = nullptr;
    CALLBACK_TASK* _launchTask = nullptr;
    CALLBACK_TASK* _collectTask = nullptr;
};
} // namespace KMT
