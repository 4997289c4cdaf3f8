// Input buttons: hysteresis, negative values, auto-repeat delays, per-frame counts and real time.
#include "input_test_support.h"

#include "input/input_button.h"

#include "kernel/frame_phases.h"
#include "kernel/task_manager.h"

#include <gtest/gtest.h>

#include <vector>

namespace KMT
{
namespace
{
struct BUTTON_FIXTURE
{
    INPUT_SCOPE _scope;
    TEST_DEVICE* _pad;
    INPUT_BUTTON _button;

    BUTTON_FIXTURE()
    {
        _pad = _scope.Connect(DEVICE_TYPE_PAD, {1005, 1001});
        _button.GetWatcher().SetObjectId(1001);
    }
    // One frame: the value is written, then the button updates.
    void Frame(float value, float step = 0.016f)
    {
        _pad->Write(1001, value);
        _button.Update(step, step);
    }
};

struct STEP
{
    float _value;
    bool _pressed;
    u32 _presses;
    u32 _releases;
};

TEST(InputButtonTest, Hysteresis)
{
    const std::vector<STEP> steps = {
        {0.7f, false, 0, 0},  {0.8f, true, 1, 0},  {0.3f, true, 0, 0},   {0.3f, true, 0, 0},
        {0.25f, false, 0, 1}, {-0.9f, true, 1, 0}, {-0.2f, false, 0, 1}, {0.0f, false, 0, 0},
    };
    BUTTON_FIXTURE f;
    for (const STEP& step : steps)
    {
        f.Frame(step._value);
        EXPECT_EQ(f._button.IsPressed(), step._pressed) << step._value;
        EXPECT_EQ(f._button.GetPressesThisFrame(), step._presses) << step._value;
        EXPECT_EQ(f._button.GetReleasesThisFrame(), step._releases) << step._value;
    }
}

TEST(InputButtonTest, AutoRepeatDelaysShrinkToTheMinimum)
{
    BUTTON_FIXTURE f;
    f._button._autoRepeat = true;
    f.Frame(1.0f, 0.0f);
    ASSERT_TRUE(f._button.WasPressed());
    const float expected[] = {0.25f,         0.1875f,         0.140625f, 0.10546875f,
                              0.0791015625f, 0.059326171875f, 0.05f,     0.05f};
    for (float delay : expected)
    {
        EXPECT_FLOAT_EQ(f._button.GetCurrentRepeatDelay(), delay);
        // Just short of the delay: no repeat; then past it: one repeat.
        f._button.Update(delay - f._button.GetHeldTime() - 1e-4f, 0.0f);
        EXPECT_EQ(f._button.GetPressesThisFrame(), 0u);
        f._button.Update(2e-4f, 0.0f);
        EXPECT_EQ(f._button.GetPressesThisFrame(), 1u);
        EXPECT_EQ(f._button.GetReleasesThisFrame(), 1u);
        EXPECT_TRUE(f._button.IsPressed());
    }
}

TEST(InputButtonTest, OneRepeatPerFrameAndTheExcessCarriesOver)
{
    BUTTON_FIXTURE f;
    f._button._autoRepeat = true;
    f.Frame(1.0f, 0.0f);
    f._button.Update(1.0f, 0.0f);
    EXPECT_EQ(f._button.GetPressesThisFrame(), 1u);
    EXPECT_FLOAT_EQ(f._button.GetHeldTime(), 0.75f);
    f._button.Update(0.0f, 0.0f);
    EXPECT_EQ(f._button.GetPressesThisFrame(), 1u);
}

TEST(InputButtonTest, RepeatThenReleaseInOneUpdate)
{
    BUTTON_FIXTURE f;
    f._button._autoRepeat = true;
    f.Frame(1.0f, 0.0f);
    f.Frame(0.25f, 0.3f);
    EXPECT_EQ(f._button.GetPressesThisFrame(), 1u);
    EXPECT_EQ(f._button.GetReleasesThisFrame(), 2u);
    EXPECT_FALSE(f._button.IsPressed());
}

TEST(InputButtonTest, RealTimeStepsAreCapped)
{
    BUTTON_FIXTURE f;
    f._button._realTime = true;
    f.Frame(1.0f, 0.0f);
    f._button.Update(0.0f, 0.5f);
    EXPECT_FLOAT_EQ(f._button.GetHeldTime(), 0.1f);
    f._button._realTime = false;
    f._button.Update(0.5f, 0.0f);
    EXPECT_FLOAT_EQ(f._button.GetHeldTime(), 0.6f);
}

TEST(InputButtonTest, ListenersHearPressesAndReleases)
{
    BUTTON_FIXTURE f;
    VALUE_LOG presses;
    VALUE_LOG releases;
    f._button.GetPressList().AddListener(&presses);
    f._button.GetReleaseList().AddListener(&releases);
    f.Frame(1.0f);
    f.Frame(0.0f);
    EXPECT_EQ(presses._others, 1u);
    EXPECT_EQ(releases._others, 1u);
}

TEST(InputButtonTest, StopRemovesTheTaskAndReadsRestart)
{
    BUTTON_FIXTURE f;
    EXPECT_TRUE(f._button.HasTask());
    const u32 tasks = TASK_MANAGER::Get()->GetSlot(FP_PRE_INPUT)._tasks.GetCount();
    f._button.Stop();
    EXPECT_FALSE(f._button.HasTask());
    EXPECT_EQ(TASK_MANAGER::Get()->GetSlot(FP_PRE_INPUT)._tasks.GetCount(), tasks - 1);
    f._button.WasPressed();
    EXPECT_TRUE(f._button.HasTask());
}

TEST(InputButtonTest, LostFocusReleasesAFocusButton)
{
    BUTTON_FIXTURE f;
    f._scope._manager->SetDisabledWhenUnfocused(false);
    f._button.GetWatcher().SetContext("Focus");
    f.Frame(1.0f);
    EXPECT_TRUE(f._button.IsPressed());
    f._scope._manager->OnWindowFocusLost();
    f.Frame(1.0f);
    EXPECT_FALSE(f._button.IsPressed());
    EXPECT_EQ(f._button.GetReleasesThisFrame(), 1u);
}

TEST(InputButtonTest, UpdatesAllocateNothing)
{
    BUTTON_FIXTURE f;
    f._button._autoRepeat = true;
    const void* objects = f._button.GetWatcher().GetBoundObjects().GetData();
    const void* pending = f._button.GetWatcher().GetPending().GetData();
    ALLOCATION_COUNT::Start();
    for (u32 i = 0; i < 200; ++i)
    {
        f.Frame((i % 7) / 6.0f, 0.05f);
        f._button.GetWatcher().Flush();
    }
    EXPECT_EQ(ALLOCATION_COUNT::Stop(), 0u);
    EXPECT_EQ(f._button.GetWatcher().GetBoundObjects().GetData(), objects);
    EXPECT_EQ(f._button.GetWatcher().GetPending().GetData(), pending);
}
} // namespace
} // namespace KMT
