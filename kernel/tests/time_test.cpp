// Tests of the TIME clock, TIMER and the text helpers.
#include "kernel/engine_time.h"

#include "core/manager_registry.h"
#include "kernel/task_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace KMT
{
// Moves the clock's start back, so that the next reading is later by the given time.
struct TIME_TEST_ACCESS
{
    static void Pass(TIME& time, double milliseconds)
    {
        time._startCounter -=
            static_cast<i64>(milliseconds * static_cast<double>(time._counterFrequency) / 1000.0);
    }
    static u32 FramesCounted(const TIME& time) { return time._framesCounted; }
};

namespace
{
std::unique_ptr<TIME> MakeClock()
{
    return std::unique_ptr<TIME>(new TIME());
}

TEST(TimeTest, LongFrameIsClampedButCountsWhole)
{
    auto time = MakeClock();
    EXPECT_EQ(time->Advance(), 0.0); // first call ever: no raw step
    EXPECT_EQ(time->GetRawStep(), 0.0);
    TIME_TEST_ACCESS::Pass(*time, 250.0);
    const double before = time->GetTotal();
    EXPECT_EQ(time->Advance(), 100.0);
    EXPECT_GE(time->GetRawStep(), 250.0);
    EXPECT_DOUBLE_EQ(time->GetTotal() - before, time->GetRawStep());
}

TEST(TimeTest, TimeScaleZeroStopsScaledTotalsOnly)
{
    auto time = MakeClock();
    time->Update();
    time->SetTimeScale(0.0f);
    EXPECT_EQ(time->GetTimeScale(), 1.0f); // pending until the next update
    const double scaled = time->GetScaledTotal();
    const double extra = time->GetExtraScaledTotal();
    const double total = time->GetTotal();
    TIME_TEST_ACCESS::Pass(*time, 20.0);
    time->Update();
    EXPECT_EQ(time->GetTimeScale(), 0.0f);
    EXPECT_EQ(time->GetScaledTotal(), scaled);
    EXPECT_EQ(time->GetExtraScaledTotal(), extra);
    EXPECT_GE(time->GetTotal() - total, 20.0);
    EXPECT_TRUE(std::isinf(time->GetInverseFactor()));
}

TEST(TimeTest, NegativeFactorGivesLargestInverse)
{
    auto time = MakeClock();
    time->SetSpeed(-1.0f);
    time->Update();
    EXPECT_EQ(time->GetInverseFactor(), 3.40282347e38f);
    time->SetSpeed(2.0f);
    time->SetTimeScale(2.0f);
    time->Update();
    EXPECT_EQ(time->GetInverseFactor(), 0.25f);
}

TEST(TimeTest, TargetStepZeroFreezesWhileFramesCount)
{
    auto time = MakeClock();
    time->SetTargetStep(0.0f);
    const u32 frames = TIME_TEST_ACCESS::FramesCounted(*time);
    for (int i = 0; i < 3; ++i)
    {
        TIME_TEST_ACCESS::Pass(*time, 30.0);
        time->Update();
        EXPECT_EQ(time->GetStep(), 0.0);
    }
    EXPECT_EQ(time->GetTotal(), 0.0);
    EXPECT_EQ(TIME_TEST_ACCESS::FramesCounted(*time), frames + 3);
}

TEST(TimeTest, FixedStepWithoutFrameCap)
{
    struct CASE
    {
        float target;
        double step;
    };
    for (const CASE c : {CASE{16.0f, 16.0}, CASE{150.0f, 100.0}})
    {
        auto time = MakeClock();
        time->SetTargetStep(c.target);
        time->Update();
        time->Update();
        EXPECT_EQ(time->GetStep(), c.step) << c.target;
        EXPECT_EQ(time->GetTotal(), 2.0 * c.target) << c.target;
        EXPECT_EQ(time->GetScaledTotal(), 2.0 * c.target) << c.target;
    }
}

TEST(TimeTest, FrameCapSleepsUpToTheTarget)
{
    auto time = MakeClock();
    time->SetFrameCap(true);
    time->SetTargetStep(5.0f);
    time->Update(); // previous step 0: sleeps 5 ms, then measures
    time->Update();
    EXPECT_GE(time->GetRawStep(), 5.0);
}

TEST(TimeTest, StoppedClockHasNoStep)
{
    auto time = MakeClock();
    time->SetTargetStep(10.0f);
    time->Update();
    time->GetGameTimer()._stepMilliseconds = 5.0f;
    time->SetRunning(false);
    time->Update();
    EXPECT_EQ(time->GetStep(), 0.0);
    EXPECT_EQ(time->GetGameTimer()._stepMilliseconds, 0.0f);
    EXPECT_EQ(time->GetGameTimer()._stepSeconds, 0.0f);
    EXPECT_EQ(time->GetTotal(), 10.0);
}

TEST(TimeTest, PreviousFactorFollowsFramesWithAStep)
{
    auto time = MakeClock();
    time->SetTargetStep(10.0f);
    time->SetSpeed(2.0f);
    time->Update(); // factor 2 remembered
    time->SetSpeed(3.0f);
    time->Update();
    EXPECT_EQ(time->GetPreviousFactor(), 2.0f);
    time->SetTargetStep(0.0f); // no step: nothing remembered
    time->SetSpeed(5.0f);
    time->Update();
    EXPECT_EQ(time->GetPreviousFactor(), 2.0f);
    time->SetTargetStep(10.0f);
    time->Update();
    EXPECT_EQ(time->GetPreviousFactor(), 3.0f);
}

TEST(TimeTest, GameTimerFollowsScaledTime)
{
    auto time = MakeClock();
    time->SetTargetStep(40.0f);
    TIMER& timer = time->GetGameTimer();
    time->Update();
    EXPECT_EQ(timer._stepMilliseconds, 0.0f); // first reading
    time->Update();
    EXPECT_EQ(timer._stepMilliseconds, 40.0f);
    EXPECT_FLOAT_EQ(timer._stepSeconds, 0.04f);

    // After a reset of its last reading the timer reports no step.
    timer._lastReading = 0.0;
    time->Update();
    EXPECT_EQ(timer._stepMilliseconds, 0.0f);

    // Clamped at 100 ms.
    time->SetTargetStep(0.0f);
    timer._offset = -500.0;
    time->Update();
    EXPECT_EQ(timer._stepMilliseconds, 100.0f);
    EXPECT_FLOAT_EQ(timer._stepSeconds, 0.1f);

    // Paused: untouched; time running backwards: no negative step.
    timer._paused = 1;
    timer._stepMilliseconds = 7.0f;
    time->Update();
    EXPECT_EQ(timer._stepMilliseconds, 7.0f);
    timer._paused = 0;
    timer._offset = 1000.0;
    time->Update();
    EXPECT_EQ(timer._stepMilliseconds, 0.0f);
}

TEST(TimeTest, ClockRegistersAndRunsInItsPhase)
{
    ASSERT_EQ(TIME::Get(), nullptr);
    // The clock's first use would also create and register the task manager.
    TASK_MANAGER::CreateInstance();
    const u32 count = g_managerRegistry._count;
    TIME* time = TIME::Create();
    // Registered on creation (entries outlive their managers, so look at the newest one).
    if (count < MANAGER_REGISTRY::CAPACITY)
    {
        ASSERT_EQ(g_managerRegistry._count, count + 1);
        EXPECT_STREQ(g_managerRegistry._entries[count]._name, "TIME");
        EXPECT_EQ(g_managerRegistry._entries[count]._manager, time);
        EXPECT_NE(FindManager("TIME"), nullptr);
    }
    EXPECT_EQ(time->GetTask()._phase, static_cast<u32>(FP_TIME));
    EXPECT_TRUE(time->GetTask()._registered);
    EXPECT_TRUE(time->GetTask().IsBound());
    time->SetTargetStep(10.0f);
    const double total = time->GetTotal();
    TASK_MANAGER::Get()->RunPhase(FP_TIME);
    EXPECT_EQ(time->GetTotal(), total + 10.0);
    TASK_MANAGER::Get()->RunFrame();
    EXPECT_EQ(time->GetTotal(), total + 20.0);
    delete time;
    EXPECT_EQ(TIME::Get(), nullptr);
    EXPECT_EQ(TASK_MANAGER::Get()->GetSlot(FP_TIME).GetTaskCount(), 0u);
}

TEST(TimeTest, UnsignedElapsedReadsNegativeAsHuge)
{
    auto time = MakeClock();
    TIME_TEST_ACCESS::Pass(*time, -1000000.0); // start moved into the future
    EXPECT_LT(time->GetElapsedMilliseconds(), 0.0);
    EXPECT_GT(time->GetElapsedMillisecondsUnsigned(), 1e12);
}

TEST(TimeTextTest, ValuesAndExecutablePath)
{
    STRING text;
    FormatSigned(text, -42);
    EXPECT_STREQ(text.GetData(), "-42");
    FormatUnsigned(text, 4294967295u);
    EXPECT_STREQ(text.GetData(), "4294967295");
    FormatFloat(text, 1.5f);
    EXPECT_EQ(STRING::FromFloat(1.5f).Equals(text), true);
    GetExecutablePath(text);
    ASSERT_FALSE(text.IsEmpty());
    EXPECT_EQ(text.GetData()[0], '/');
}
} // namespace
} // namespace KMT
