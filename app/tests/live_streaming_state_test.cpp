// The live-streaming record: creation, the stop step and destruction with a registered task.
#include "app/live_streaming_state.h"

#include "kernel/frame_phases.h"
#include "kernel/task.h"
#include "kernel/task_manager.h"

#include <gtest/gtest.h>

namespace KMT
{
namespace
{
int g_calls = 0;
int g_destroyed = 0;

class COUNTING_TASK : public TASK
{
public:
    ~COUNTING_TASK() override { ++g_destroyed; }
    void Execute() override { ++g_calls; }
    bool IsBound() const override { return true; }
};

COUNTING_TASK* RegisteredTask()
{
    COUNTING_TASK* task = new COUNTING_TASK;
    task->_phase = 1;
    TASK_MANAGER::Get()->AddTask(task);
    task->_registered = 1;
    return task;
}
} // namespace

TEST(LiveStreamingStateTest, FreshRecordAndStopOnIt)
{
    ASSERT_EQ(LIVE_STREAMING_STATE::Get(), nullptr);
    LIVE_STREAMING_STATE* state = LIVE_STREAMING_STATE::Create();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(LIVE_STREAMING_STATE::Get(), state);
    EXPECT_EQ(state->_flags, 14u);
    EXPECT_EQ(state->_task, nullptr);
    EXPECT_EQ(state->_socialCommands.GetCount(), 0u);
    state->Stop();
    EXPECT_EQ(state->_flags, 14u);
    // Create again keeps the record that exists.
    EXPECT_EQ(LIVE_STREAMING_STATE::Create(), state);
    LIVE_STREAMING_STATE::Destroy();
    EXPECT_EQ(LIVE_STREAMING_STATE::Get(), nullptr);
    LIVE_STREAMING_STATE::Destroy();
}

TEST(LiveStreamingStateTest, StopWhileRunningRemovesTheTask)
{
    LIVE_STREAMING_STATE* state = LIVE_STREAMING_STATE::Create();
    g_calls = 0;
    g_destroyed = 0;
    state->_task = RegisteredTask();
    state->_flags |= LIVE_STREAMING_STATE::LSF_RUNNING;
    TASK_MANAGER::Get()->RunFrame();
    EXPECT_EQ(g_calls, 1);
    state->Stop();
    EXPECT_EQ(state->_task, nullptr);
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(state->_flags, LIVE_STREAMING_STATE::LSF_RUNNING | 4u | 8u);
    TASK_MANAGER::Get()->RunFrame();
    EXPECT_EQ(g_calls, 1);
    LIVE_STREAMING_STATE::Destroy();
}

TEST(LiveStreamingStateTest, DestroyRemovesARegisteredTaskBeforeDeletingIt)
{
    for (bool running : {true, false})
    {
        LIVE_STREAMING_STATE* state = LIVE_STREAMING_STATE::Create();
        g_calls = 0;
        g_destroyed = 0;
        state->_task = RegisteredTask();
        if (running)
            state->_flags |= LIVE_STREAMING_STATE::LSF_RUNNING;
        state->AddSocialCommand(1, "!jump");
        LIVE_STREAMING_STATE::Destroy();
        EXPECT_EQ(g_destroyed, 1) << running;
        // The phase no longer lists the deleted task.
        TASK_MANAGER::Get()->RunFrame();
        EXPECT_EQ(g_calls, 0) << running;
    }
}

TEST(LiveStreamingStateTest, SocialCommandsAreUniqueById)
{
    LIVE_STREAMING_STATE state;
    EXPECT_TRUE(state.AddSocialCommand(3, "!wave"));
    EXPECT_TRUE(state.AddSocialCommand(5, "!dance"));
    EXPECT_FALSE(state.AddSocialCommand(3, "!other"));
    ASSERT_EQ(state._socialCommands.GetCount(), 2u);
    EXPECT_STREQ(state._socialCommands[0]._text.GetData(), "!wave");
    EXPECT_TRUE(state.RemoveSocialCommand(3));
    EXPECT_FALSE(state.RemoveSocialCommand(3));
    ASSERT_EQ(state._socialCommands.GetCount(), 1u);
    EXPECT_EQ(state._socialCommands[0]._id, 5);
    state.ClearSocialCommands();
    EXPECT_EQ(state._socialCommands.GetCount(), 0u);
}
} // namespace KMT
