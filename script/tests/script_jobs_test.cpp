// Tests of script jobs (completion, yield over budget, abort) and of script path resolution.
#include "script/script_jobs.h"

#include "script/dynamic_class_module.h"
#include "script/script_call.h"
#include "script/vm_service.h"

#include "object_model/kernel_class_bank.h"

#include "core/listener_list.h"
#include "testing/vm_scope.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <cstring>

namespace KMT
{
namespace
{
class COUNTING_LISTENER : public LISTENER
{
public:
    void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify2(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify3(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify4(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { ++_count; }
    int _count = 0;
};

int SpinPastBudget(lua_State*)
{
    const double start = SCRIPT_JOB::NowMilliseconds();
    while (SCRIPT_JOB::NowMilliseconds() - start < 6.0)
    {
    }
    return 0;
}

class ScriptJobsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PushEngineFunction(_state, SpinPastBudget);
        lua_setglobal(_state, "Spin");
        const char* text = "Jobs = {} function Jobs.Quick() done = (done or 0) + 1 end "
                           "function Jobs.Slow() Spin() step = 1 Spin() step = 2 end "
                           "function Jobs.Bad() error('job failed') end";
        ASSERT_EQ(SCRIPT_CALL(_state).RunBuffer(text, static_cast<i32>(std::strlen(text))), 0);
    }

    float Global(const char* name) { return SCRIPT_CALL(_state).EvaluateFloat(name); }

    TESTING::VM_SCOPE _vm;
    VM_SERVICE* _service = _vm.GetService();
    lua_State* _state = _vm.GetState();
};

TEST_F(ScriptJobsTest, QuickFunctionCompletesOnFirstResume)
{
    SCRIPT_JOB* job = new SCRIPT_JOB();
    COUNTING_LISTENER completed, aborted;
    job->GetCompletedListeners().AddListener(&completed);
    job->GetAbortedListeners().AddListener(&aborted);
    ASSERT_TRUE(job->Start("Jobs.Quick"));
    EXPECT_EQ(job->GetState(), SCRIPT_JOB::STATE_RUNNING);
    EXPECT_EQ(_service->GetJobList()._startedCount, 1u);
    job->Resume();
    EXPECT_EQ(job->GetState(), SCRIPT_JOB::STATE_IDLE);
    EXPECT_EQ(completed._count, 1);
    EXPECT_EQ(aborted._count, 0);
    EXPECT_EQ(Global("done"), 1.0f);
    EXPECT_EQ(_service->GetJobList()._startedCount, 0u);
    job->Resume();
    EXPECT_EQ(completed._count, 1);
    delete job;
    EXPECT_TRUE(_service->GetJobList()._jobs.IsEmpty());
}

TEST_F(ScriptJobsTest, JobYieldsAfterItsBudgetAndContinues)
{
    SCRIPT_JOB* job = new SCRIPT_JOB();
    COUNTING_LISTENER completed;
    job->GetCompletedListeners().AddListener(&completed);
    ASSERT_TRUE(job->Start("Jobs.Slow"));
    job->Resume();
    EXPECT_EQ(job->GetState(), SCRIPT_JOB::STATE_RUNNING);
    EXPECT_EQ(_service->GetJobList()._current, nullptr);
    EXPECT_EQ(SCRIPT_CALL(_state).EvaluateFloat("step"), -3.4028235e38f);
    job->Resume();
    EXPECT_EQ(Global("step"), 1.0f);
    EXPECT_EQ(completed._count, 0);
    job->Resume();
    EXPECT_EQ(Global("step"), 2.0f);
    EXPECT_EQ(completed._count, 1);
    delete job;
}

TEST_F(ScriptJobsTest, ErrorsAndMissingPathsAbort)
{
    for (const char* path : {"Jobs.Bad", "Jobs.Missing", "Nothing.At.All"})
    {
        SCRIPT_JOB* job = new SCRIPT_JOB();
        COUNTING_LISTENER completed, aborted;
        job->GetCompletedListeners().AddListener(&completed);
        job->GetAbortedListeners().AddListener(&aborted);
        ASSERT_TRUE(job->Start(path));
        job->Resume();
        EXPECT_EQ(job->GetState(), SCRIPT_JOB::STATE_IDLE) << path;
        EXPECT_EQ(aborted._count, 1) << path;
        EXPECT_EQ(completed._count, 0) << path;
        delete job;
    }
    EXPECT_EQ(lua_gettop(_state), 0);
}

TEST_F(ScriptJobsTest, IdleJobsAreDeletedAtTheNextEngineCall)
{
    new SCRIPT_JOB();
    new SCRIPT_JOB();
    SCRIPT_JOB* running = new SCRIPT_JOB();
    ASSERT_TRUE(running->Start("Jobs.Slow"));
    EXPECT_EQ(_service->GetJobList()._jobs.GetCount(), 3u);
    running->Resume(); // Spin's call deletes the idle jobs
    EXPECT_EQ(_service->GetJobList()._jobs.GetCount(), 1u);
    running->Stop();
    delete running;
}

TEST_F(ScriptJobsTest, NoRunTimeClassModuleNoRegeneration)
{
    EXPECT_FALSE(RegenerateDynamicAccessors(69999, 0)); // no such class
    // Modules stay for the process: the case holds only until a test has made the module.
    if (DYNAMIC_CLASS_MODULE::Find() == nullptr)
    {
        EXPECT_FALSE(RegenerateDynamicAccessors(25, 0)); // a class, but no module of run-time classes
    }
}

TEST_F(ScriptJobsTest, ResolveScriptPathTable)
{
    const char* text = "A = {B = {C = 'third'}, [''] = {x = 'empty'}} N = 5 K = 'B'";
    ASSERT_EQ(SCRIPT_CALL(_state).RunBuffer(text, static_cast<i32>(std::strlen(text))), 0);
    struct CASE
    {
        const char* _path;
        const char* _text; // null: not found
    };
    const CASE cases[] = {{"A.B.C", "third"},      {"A[B].C", "third"}, {"A:B:C", "third"},
                          {"A[\"B\"].C", "third"}, {"A..x", "empty"},   {"N.x", nullptr},
                          {"A.Z.C", nullptr},      {"", nullptr},       {"Missing", nullptr}};
    for (const CASE& item : cases)
    {
        const int top = lua_gettop(_state);
        const bool found = ResolveScriptPath(_state, item._path);
        EXPECT_EQ(found, item._text != nullptr) << item._path;
        if (found && item._text)
        {
            EXPECT_EQ(lua_gettop(_state), top + 1);
            EXPECT_STREQ(lua_tostring(_state, -1), item._text) << item._path;
            lua_pop(_state, 1);
        }
        EXPECT_EQ(lua_gettop(_state), top) << item._path;
    }
}
} // namespace
} // namespace KMT
