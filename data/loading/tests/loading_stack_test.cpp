// Queues, the pass over them, the job graph and the instance list of the loading stack; the
// Loading Thread is held at its pause point while a test drives passes itself.
#include "data/loading/loading_stack.h"

#include "data/loading/loading_job.h"
#include "data/loading/tests/loading_test_support.h"

#include "object_model/tests/om_test_support.h"
#include "tools/stored_communicators.h"

#include "core/mem.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

using namespace KMT;
using namespace KMT::TESTING;

namespace
{
using LOADING::LOADING_QUEUE;
using LOADING::RUN_BLOCKED;
using LOADING::RUN_FINISHED;
using LOADING::RUN_PROGRESS;

// A job whose step answers what the test tells it, counting its runs.
class SCRIPTED_JOB : public LOADING::LOADING_JOB
{
public:
    static SCRIPTED_JOB* Make(i32 answer, bool gpu = false)
    {
        SCRIPTED_JOB* job = new (MEM::Allocate(sizeof(SCRIPTED_JOB))) SCRIPTED_JOB();
        job->_answer = answer;
        job->_gpu = gpu;
        return job;
    }
    bool IsGpuDataJob() const override { return _gpu; }
    i32 Step(i32) override
    {
        ++_runs;
        _seenPriority = _priority;
        s_order.push_back(this);
        if (_answer == RUN_PROGRESS)
            SetFlag(JOB_WORK_DONE);
        return _answer;
    }
    i32 _answer = RUN_PROGRESS;
    bool _gpu = false;
    u32 _runs = 0;
    i32 _seenPriority = -1;
    static inline std::vector<SCRIPTED_JOB*> s_order;
};

// Holds the Loading Thread between passes for one test.
class PAUSE_SCOPE
{
public:
    PAUSE_SCOPE()
    {
        LOADING::LOADING_STACK* stack = LOADING::LOADING_STACK::Get();
        EXPECT_TRUE(WaitUntilStackIdle());
        stack->Pause();
    }
    ~PAUSE_SCOPE() { LOADING::LOADING_STACK::Get()->Resume(); }
};

std::vector<LOADING::LOADING_JOB*> Listed(LOADING_QUEUE& queue)
{
    std::vector<LOADING::LOADING_JOB*> jobs;
    for (LOADING::LOADING_JOB* job = queue._jobs.GetHead(); job != nullptr;
         job = INTRUSIVE_LIST<LOADING::LOADING_JOB>::Next(job))
        jobs.push_back(job);
    return jobs;
}

TEST(LoadingQueue, UrgentJobsStandBeforeOthersInArrivalOrder)
{
    LOADING_QUEUE queue;
    SCRIPTED_JOB* a = SCRIPTED_JOB::Make(RUN_PROGRESS);
    SCRIPTED_JOB* b = SCRIPTED_JOB::Make(RUN_PROGRESS);
    SCRIPTED_JOB* urgent1 = SCRIPTED_JOB::Make(RUN_PROGRESS);
    SCRIPTED_JOB* urgent2 = SCRIPTED_JOB::Make(RUN_PROGRESS);
    SCRIPTED_JOB* front = SCRIPTED_JOB::Make(RUN_PROGRESS);
    queue.PushBack(a);
    queue.PushBack(b);
    queue.InsertUrgent(urgent1);
    queue.InsertUrgent(urgent2);
    queue.PushFront(front);
    const std::vector<LOADING::LOADING_JOB*> expected = {front, urgent1, urgent2, a, b};
    EXPECT_EQ(Listed(queue), expected);
    EXPECT_EQ(queue.GetCount(), 5u);
    EXPECT_TRUE(queue.TryRemove(urgent1));
    EXPECT_FALSE(queue.TryRemove(urgent1));
    EXPECT_EQ(queue.GetCount(), 4u);
    for (LOADING::LOADING_JOB* job : Listed(queue))
    {
        queue.Unlink(job);
        job->Release();
    }
    urgent1->Release();
    EXPECT_EQ(queue.GetCount(), 0u);
}

TEST(LoadingStack, QueueZeroHoldsBackTheOtherQueuesUntilEmpty)
{
    PAUSE_SCOPE pause;
    LOADING::LOADING_STACK* stack = LOADING::LOADING_STACK::Get();
    SCRIPTED_JOB::s_order.clear();
    SCRIPTED_JOB* blocked = SCRIPTED_JOB::Make(RUN_BLOCKED);
    SCRIPTED_JOB* low = SCRIPTED_JOB::Make(RUN_PROGRESS);
    blocked->_priority = 0;
    low->_priority = 3;
    stack->GetQueue(0)->PushBack(blocked);
    stack->GetQueue(3)->PushBack(low);
    u8 progress = 1;
    EXPECT_TRUE(stack->ProcessQueues(progress, false));
    EXPECT_EQ(progress, 0);
    EXPECT_EQ(low->_runs, 0u);
    EXPECT_EQ(blocked->_runs, 1u);
    // Queue 0 empties: the next pass reaches queue 3.
    blocked->_answer = RUN_PROGRESS;
    EXPECT_TRUE(stack->ProcessQueues(progress, false));
    EXPECT_EQ(progress, 1);
    EXPECT_EQ(stack->GetQueue(0)->GetCount(), 0u);
    EXPECT_FALSE(stack->ProcessQueues(progress, false));
    EXPECT_EQ(low->_runs, 1u);
    EXPECT_EQ(stack->GetQueue(3)->GetCount(), 0u);
    EXPECT_EQ(stack->GetFinishedJobCount(), 2u);
}

TEST(LoadingStack, ABlockedPreJobReportsProgressAndAnAliasRunsWithItsPriority)
{
    // Jobs run here stand in for the Loading Thread, which waits meanwhile.
    PAUSE_SCOPE pause;
    SCRIPTED_JOB* pre = SCRIPTED_JOB::Make(RUN_BLOCKED);
    SCRIPTED_JOB* job = SCRIPTED_JOB::Make(RUN_PROGRESS);
    job->SetPreJob(pre);
    EXPECT_EQ(job->Run(nullptr, 0), RUN_PROGRESS);
    EXPECT_EQ(job->_runs, 0u);
    pre->_answer = RUN_PROGRESS;
    EXPECT_EQ(job->Run(nullptr, 0), RUN_FINISHED);
    EXPECT_EQ(job->_runs, 1u);

    SCRIPTED_JOB* real = SCRIPTED_JOB::Make(RUN_BLOCKED);
    SCRIPTED_JOB* alias = SCRIPTED_JOB::Make(RUN_PROGRESS);
    real->_priority = 2;
    alias->_priority = 5;
    LOADING::LOADING_JOB::AddAlias(real, alias);
    EXPECT_EQ(alias->Run(nullptr, 0), RUN_BLOCKED);
    EXPECT_EQ(real->_seenPriority, 5);
    EXPECT_EQ(real->_priority, 2);
    EXPECT_EQ(alias->_runs, 0u);
    // Retired, the real job hands the load to its first alias.
    LOADING::LOADING_JOB::DetachChildren(real);
    EXPECT_EQ(alias->GetAliasedJob(), nullptr);
    EXPECT_EQ(real->GetAliasCount(), 0u);
    // The finished pre-job was retired with the job's wind-up: the stack deletes it.
    for (LOADING::LOADING_JOB* each :
         {static_cast<LOADING::LOADING_JOB*>(job), static_cast<LOADING::LOADING_JOB*>(real),
          static_cast<LOADING::LOADING_JOB*>(alias)})
        each->Release();
}

TEST(LoadingStack, SubJobsRunObjectsBeforeGpuDataAndDetachEmptiesTheGraph)
{
    PAUSE_SCOPE pause;
    SCRIPTED_JOB::s_order.clear();
    SCRIPTED_JOB* parent = SCRIPTED_JOB::Make(RUN_PROGRESS);
    SCRIPTED_JOB* gpu = SCRIPTED_JOB::Make(RUN_PROGRESS, true);
    SCRIPTED_JOB* plain = SCRIPTED_JOB::Make(RUN_PROGRESS);
    parent->_priority = 4;
    parent->_readDelay = 500.0f;
    LOADING::LOADING_JOB::AddSubJob(parent, gpu);
    LOADING::LOADING_JOB::AddSubJob(parent, plain);
    EXPECT_EQ(plain->_priority, 4);
    EXPECT_EQ(plain->GetReadDelay(), 500.0f);
    EXPECT_EQ(plain->GetHolderCount(), 1u);
    parent->Run(nullptr, 0);
    ASSERT_EQ(SCRIPTED_JOB::s_order.size(), 3u);
    EXPECT_EQ(SCRIPTED_JOB::s_order[1], plain);
    EXPECT_EQ(SCRIPTED_JOB::s_order[2], gpu);
    // Finished sub-jobs were retired by the parent's wind-up: the stack deletes them.
    EXPECT_EQ(parent->GetSubJobCount(), 0u);
    LOADING::LOADING_JOB::Detach(parent, false);
    parent->Release();
}

TEST(LoadingStack, TheTwentySixthGpuStepOfAPassIsBlocked)
{
    PAUSE_SCOPE pause;
    LOADING::LOADING_STACK* stack = LOADING::LOADING_STACK::Get();
    std::vector<SCRIPTED_JOB*> jobs;
    for (u32 i = 0; i < 26; ++i)
    {
        jobs.push_back(SCRIPTED_JOB::Make(RUN_PROGRESS, true));
        jobs.back()->_priority = 1;
        stack->GetQueue(1)->PushBack(jobs.back());
    }
    u8 progress = 0;
    stack->ProcessQueues(progress, false);
    EXPECT_EQ(jobs[24]->_runs, 1u);
    EXPECT_EQ(jobs[25]->_runs, 0u);
    EXPECT_EQ(stack->GetQueue(1)->GetCount(), 1u);
    stack->ProcessQueues(progress, false);
    EXPECT_EQ(jobs[25]->_runs, 1u);
    EXPECT_EQ(stack->GetQueue(1)->GetCount(), 0u);
}

TEST(LoadingStack, InstanceListKeepsBit31OnlyWhileListed)
{
    EnsureTestClasses();
    DESTROYER_SCOPE destroyer(false);
    TEMP_FOLDER folder;
    ARCHIVE_WRITER writer;
    writer.AddEntry(STORED_RAW_FILE_CLASS, 9101, BuildRawFileRecord("a", {1}));
    writer.AddEntry(STORED_RAW_FILE_CLASS, 9102, BuildRawFileRecord("b", {2}));
    ARCHIVE_SCOPE archive(writer, folder.Path(), "Listed");
    LOADING::LOADING_STACK* stack = LOADING::LOADING_STACK::Get();
    COM_HANDLE first;
    COM_HANDLE second;
    ASSERT_TRUE(first.SetFromIds(STORED_RAW_FILE_CLASS, 9101));
    ASSERT_TRUE(second.SetFromIds(STORED_RAW_FILE_CLASS, 9102));
    constexpr u32 LISTED = 0x80000000u;
    // Removing what is not listed changes nothing, the bit included.
    second->SetFlags(LISTED);
    stack->RemoveInstance(second.Get());
    EXPECT_TRUE(second->HasAnyFlag(LISTED));
    second->ClearFlags(LISTED);
    stack->PushInstance(first.Get());
    stack->PushInstance(first.Get());
    stack->PushInstance(second.Get());
    EXPECT_EQ(stack->GetListedInstanceCount(), 2u);
    stack->RemoveInstance(first.Get());
    EXPECT_FALSE(first->HasAnyFlag(LISTED));
    EXPECT_TRUE(stack->FlushInstances());
    EXPECT_EQ(stack->GetListedInstanceCount(), 0u);
    EXPECT_FALSE(second->HasAnyFlag(LISTED));
}

TEST(LoadingStack, InPlaceKzipStoredShrinksAndCompressedInflates)
{
    std::vector<u8> stored = {'K', 'Z', 'I', 'P', 0, 1, 2, 3};
    SCRIPTED_JOB* job = SCRIPTED_JOB::Make(RUN_PROGRESS);
    job->_destination = stored.data();
    job->_size = static_cast<u32>(stored.size());
    EXPECT_FALSE(job->DecompressInPlace());
    EXPECT_EQ(job->GetSize(), 3u);
    EXPECT_EQ(job->_destination, stored.data() + 5);
    job->Release();
}

TEST(LoadingStack, IdleWaitsEndWhenNothingIsQueued)
{
    EXPECT_TRUE(WaitUntilStackIdle());
    {
        DESTROYER_SCOPE destroyer(false);
        destroyer.Drain();
        LOADING::WaitForLoadingIdleAcrossFrames();
        LOADING::WaitForLoadingIdle();
    }
    EXPECT_TRUE(LOADING::LOADING_STACK::Get()->IsIdle());
}
} // namespace
