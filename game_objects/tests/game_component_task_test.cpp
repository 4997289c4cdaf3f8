// TASK_OWNER: starting and stopping a per-frame task.
#include "game_objects/game_component_task.h"

#include "kernel/frame_phases.h"
#include "kernel/task_manager.h"

#include <gtest/gtest.h>

using namespace KMT;

namespace
{
class COUNTING_OWNER : public TASK_OWNER
{
public:
    bool OnStart(void*) override
    {
        ++_starts;
        return _agree;
    }
    bool OnStop() override
    {
        ++_stops;
        return _stopAnswer;
    }
    void Execute() override { ++_runs; }

    bool _agree = true;
    bool _stopAnswer = true;
    int _starts = 0;
    int _stops = 0;
    int _runs = 0;
};
} // namespace

TEST(TaskOwnerTest, StopWithoutStartAnswersFalseAndCallsNothing)
{
    COUNTING_OWNER owner;
    EXPECT_FALSE(owner.StopTask());
    EXPECT_EQ(owner._stops, 0);
}

TEST(TaskOwnerTest, ARefusedStartRunsNothing)
{
    COUNTING_OWNER owner;
    owner._agree = false;
    EXPECT_FALSE(owner.StartTask(nullptr));
    EXPECT_FALSE(owner.IsRunning());
    TASK_MANAGER::Get()->RunPhase(FP_PREEVENTMANAGER);
    EXPECT_EQ(owner._runs, 0);
}

TEST(TaskOwnerTest, ARunningTaskExecutesEachFrameUntilStopped)
{
    COUNTING_OWNER owner;
    ASSERT_TRUE(owner.StartTask(nullptr));
    EXPECT_TRUE(owner.IsRunning());
    TASK_MANAGER::Get()->RunPhase(FP_PREEVENTMANAGER);
    EXPECT_EQ(owner._runs, 1);
    // Starting again stops the running task first.
    ASSERT_TRUE(owner.StartTask(nullptr));
    EXPECT_EQ(owner._stops, 1);
    TASK_MANAGER::Get()->RunPhase(FP_PREEVENTMANAGER);
    EXPECT_EQ(owner._runs, 2);
    owner._stopAnswer = false;
    EXPECT_FALSE(owner.StopTask());
    EXPECT_FALSE(owner.IsRunning());
    TASK_MANAGER::Get()->RunPhase(FP_PREEVENTMANAGER);
    EXPECT_EQ(owner._runs, 2);
}
