// Tests of shader animators: first value and sync, blends, curves, the frame task, the set's
// relays and the "ShaderAnimators" saved form.
#include "kernel/shader_animators.h"

#include "kernel/frame_phases.h"
#include "kernel/io/property_tree.h"
#include "kernel/task_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
// An outside object: answers queries with its value and records (and optionally takes) values.
class PARAMETER_LISTENER : public LISTENER
{
public:
    float _answer = 0.0f;
    bool _answers = false;
    bool _takes = true;
    std::vector<std::pair<std::string, float>> _received;

    void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify2(LISTENER_ARG a1, LISTENER_ARG a2, LISTENER_ARG a3) override
    {
        const STRING& name = SHADER_VALUE_NOTIFICATION::Name(a1);
        if (a3 == 0 || _queryMode)
            return;
        _received.emplace_back(name.GetData(), SHADER_VALUE_NOTIFICATION::Value(a2));
        if (_takes)
            *SHADER_VALUE_NOTIFICATION::Taken(a3) = 1;
    }
    void Notify3(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify4(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}

    bool _queryMode = false;
};

class QUERY_LISTENER : public LISTENER
{
public:
    float _answer = 0.0f;
    u32 _asked = 0;
    void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify2(LISTENER_ARG, LISTENER_ARG a2, LISTENER_ARG) override
    {
        ++_asked;
        *SHADER_VALUE_NOTIFICATION::QueriedValue(a2) = _answer;
    }
    void Notify3(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify4(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
};

void Step(SHADER_ANIMATOR& animator, float dt)
{
    animator._userDeltaTime = dt;
    animator.Update();
}

TEST(ShaderAnimator, NewAnimatorStartsFromQueriedValueAndPushesIt)
{
    SHADER_ANIMATOR_SET set;
    QUERY_LISTENER query;
    query._answer = 0.75f;
    set.GetQueryList().AddListener(&query);
    PARAMETER_LISTENER display;
    set.GetValueList().AddListener(&display);

    SHADER_ANIMATOR* glow = set.FindOrCreate(STRING("Glow"));
    EXPECT_EQ(query._asked, 1u);
    EXPECT_EQ(glow->_value, 0.75f);
    EXPECT_EQ(glow->_valueTarget, 0.75f);
    EXPECT_TRUE(glow->GetTask()._registered);
    EXPECT_EQ(set.FindOrCreate(STRING("Glow")), glow);
    EXPECT_EQ(query._asked, 1u);

    Step(*glow, 0.1f);
    ASSERT_EQ(display._received.size(), 1u);
    EXPECT_EQ(display._received[0].first, "Glow");
    EXPECT_EQ(display._received[0].second, 0.75f);
    EXPECT_EQ(glow->_syncPending, 0);

    // Case matters.
    EXPECT_EQ(set.Find(STRING("glow")), nullptr);
    EXPECT_EQ(set.Find(STRING("Glow")), glow);
    set.GetQueryList().RemoveListener(&query);
    SHADER_ANIMATOR* other = set.FindOrCreate(STRING("glow"));
    EXPECT_NE(other, glow);
    EXPECT_EQ(other->_value, 0.0f);
}

TEST(ShaderAnimator, SyncOnlyIfChange)
{
    SHADER_ANIMATOR animator(1.0f, 0);
    PARAMETER_LISTENER display;
    animator.GetValueList().AddListener(&display);
    Step(animator, 0.1f);
    Step(animator, 0.1f);
    Step(animator, 0.1f);
    // Taken at the first update, unchanged afterwards: sent once.
    EXPECT_EQ(display._received.size(), 1u);
    display._takes = false;
    animator._valueTarget = 2.0f;
    Step(animator, 0.1f);
    Step(animator, 0.1f);
    Step(animator, 0.1f);
    // Not taken: sent every frame.
    EXPECT_EQ(display._received.size(), 4u);
    EXPECT_EQ(animator._syncPending, 1);
    animator._syncOnlyIfChange = 0;
    display._takes = true;
    Step(animator, 0.1f);
    Step(animator, 0.1f);
    EXPECT_EQ(display._received.size(), 6u);
}

TEST(ShaderAnimator, UserDeltaIsUsedOnce)
{
    SHADER_ANIMATOR animator(0.0f, 0);
    animator._valueTarget = 10.0f;
    animator._blendTotalDuration = 100.0f;
    animator._blendRemainingTime = 100.0f;
    Step(animator, 0.5f);
    EXPECT_FLOAT_EQ(animator._blendRemainingTime, 99.5f);
    EXPECT_EQ(animator._userDeltaTime, SHADER_ANIMATOR::NO_USER_DELTA);
}

TEST(ShaderAnimator, BlendTowardsTarget)
{
    SHADER_ANIMATOR animator(0.0f, 0);
    animator._valueInput = 0.0f;
    animator._valueTarget = 10.0f;
    animator._blendTotalDuration = 2.0f;
    animator._blendRemainingTime = 2.0f;
    const float expected[] = {2.5f, 5.0f, 7.5f, 10.0f, 10.0f};
    for (float value : expected)
    {
        Step(animator, 0.5f);
        EXPECT_FLOAT_EQ(animator._value, value);
    }
}

TEST(ShaderAnimator, PlayCurve)
{
    CURVE curve;
    curve._name = "pulse";
    curve._keys.PushBack(CURVE_KEY{0, 0, 0, 0, 1.0f / 3, 1.0f / 3});
    curve._keys.PushBack(CURVE_KEY{1, 1, -1.0f / 3, -1.0f / 3, 0, 0});
    curve.UpdateTimeRange();
    SHADER_ANIMATOR animator(5.0f, 0);
    EXPECT_EQ(animator.PlayCurve(curve, 0.0f, 0.0f), 5.0f);
    ASSERT_NE(animator.GetCurve(), nullptr);
    EXPECT_STREQ(animator.GetCurve()->_curve._name.GetData(), "pulse");
    EXPECT_EQ(animator.GetCurve()->_curve._endTime, 1.0f);
    Step(animator, 0.25f);
    EXPECT_NEAR(animator._value, 0.25f, 1e-4f);
    Step(animator, 0.5f);
    EXPECT_NEAR(animator._value, 0.75f, 1e-4f);
    // Past the end the last key holds.
    Step(animator, 5.0f);
    EXPECT_EQ(animator._value, 1.0f);

    // With a blend, the curve's value is reached from the value at the start.
    animator.PlayCurve(curve, 0.0f, 1.0f);
    EXPECT_EQ(animator._valueInput, 1.0f);
    Step(animator, 0.5f);
    EXPECT_NEAR(animator._value, 0.5f * (0.5f - 1.0f) + 1.0f, 1e-4f);
    animator.ReleaseCurve();
    EXPECT_EQ(animator.GetCurve(), nullptr);
}

TEST(ShaderAnimator, FrameTaskRunsUpdate)
{
    SHADER_ANIMATOR animator(0.0f, 1);
    ASSERT_TRUE(animator.GetTask()._registered);
    EXPECT_EQ(animator.GetTask()._phase, static_cast<u32>(FP_UPDATE_SHADERS_CONTROLLER));
    animator._valueTarget = 3.0f;
    animator._userDeltaTime = 0.0f;
    TASK_MANAGER::Get()->RunPhase(FP_UPDATE_SHADERS_CONTROLLER);
    EXPECT_EQ(animator._value, 3.0f);
    animator.SetAutoUpdate(0);
    EXPECT_FALSE(animator.GetTask()._registered);
    animator._valueTarget = 4.0f;
    TASK_MANAGER::Get()->RunPhase(FP_UPDATE_SHADERS_CONTROLLER);
    EXPECT_EQ(animator._value, 3.0f);
    animator.SetAutoUpdate(1);
    animator.SetAutoUpdate(1);
    EXPECT_TRUE(animator.GetTask()._registered);
}

TEST(ShaderAnimator, SaveAndRestoreSet)
{
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    const PROPERTY_NODE top = tree.AddTopObject("object");
    CURVE curve;
    curve._name = "c";
    curve._keys.PushBack(CURVE_KEY{0, 2, 0, 0, 0.1f, 0});
    curve._keys.PushBack(CURVE_KEY{3, 4, -0.1f, 0, 0, 0});
    {
        SHADER_ANIMATOR_SET set;
        SHADER_ANIMATOR* a = set.FindOrCreate(STRING("Glow"));
        a->_value = 0.5f;
        a->_valueTarget = 0.25f;
        a->_excludeTimeScale = 0;
        a->PlayCurve(curve, 1.5f, 2.0f);
        SHADER_ANIMATOR* b = set.FindOrCreate(STRING("Fade"));
        b->SetAutoUpdate(0);
        b->_userDeltaTime = 0.125f;
        set.Save(top);
    }
    SHADER_ANIMATOR_SET restored;
    restored.FindOrCreate(STRING("stale"));
    ASSERT_TRUE(restored.Restore(top));
    ASSERT_EQ(restored.GetCount(), 2u);
    SHADER_ANIMATOR* a = restored.GetAnimator(0);
    SHADER_ANIMATOR* b = restored.GetAnimator(1);
    EXPECT_STREQ(a->GetName().GetData(), "Glow");
    EXPECT_EQ(a->_value, 0.5f);
    EXPECT_EQ(a->_valueTarget, 0.25f);
    EXPECT_EQ(a->_excludeTimeScale, 0);
    EXPECT_EQ(a->_blendTotalDuration, 2.0f);
    EXPECT_EQ(a->_syncPending, 1);
    ASSERT_NE(a->GetCurve(), nullptr);
    EXPECT_EQ(a->GetCurve()->_currentTime, 1.5f);
    EXPECT_EQ(a->GetCurve()->_curve._keys.GetCount(), 2u);
    EXPECT_STREQ(a->GetCurve()->_curve._name.GetData(), "c");
    EXPECT_TRUE(a->GetTask()._registered);
    // Saved with AutoUpdate off: no task, and none left after destruction.
    EXPECT_FALSE(b->GetTask()._registered);
    EXPECT_EQ(b->_autoUpdate, 0);
    EXPECT_EQ(b->_userDeltaTime, 0.125f);
    EXPECT_EQ(b->GetCurve(), nullptr);

    // Saving the restored set gives the same records again.
    PROPERTY_TREE again(PROPERTY_TREE::FLAG_KEEP_NAMES);
    restored.Save(again.AddTopObject("object"));
    EXPECT_EQ(again.GetFill(), tree.GetFill());
    EXPECT_EQ(std::memcmp(again.GetBlock(0), tree.GetBlock(0), tree.GetFill()), 0);
}

TEST(ShaderAnimator, RestoreStopsAfterAnElementWithoutName)
{
    PROPERTY_TREE tree(0);
    const PROPERTY_NODE top = tree.AddTopObject("object");
    {
        SHADER_ANIMATOR_SET set;
        set.FindOrCreate(STRING("one"));
        set.Save(top);
    }
    PROPERTY_NODE array = top.Find("ShaderAnimators");
    PROPERTY_NODE nameless = array.AddArrayObject();
    nameless.AddFloat("Value", 1.0f);
    PROPERTY_NODE third = array.AddArrayObject();
    third.AddString("Name", "three");
    SHADER_ANIMATOR_SET set;
    EXPECT_FALSE(set.Restore(top));
    ASSERT_EQ(set.GetCount(), 1u);
    EXPECT_STREQ(set.GetAnimator(0)->GetName().GetData(), "one");

    // A missing array, and an element with missing entries.
    PROPERTY_TREE empty(0);
    EXPECT_FALSE(set.Restore(empty.AddTopObject("object")));
    EXPECT_EQ(set.GetCount(), 0u);
    PROPERTY_TREE partial(0);
    const PROPERTY_NODE partialTop = partial.AddTopObject("object");
    partialTop.AddArray("ShaderAnimators").AddArrayObject().AddString("Name", "p");
    EXPECT_FALSE(set.Restore(partialTop));
    ASSERT_EQ(set.GetCount(), 1u);
    EXPECT_TRUE(set.GetAnimator(0)->GetTask()._registered);
}

// Threads register, unregister and destroy animators while frames run. Afterwards: every flag
// told the truth at once, every animator a frame reached took its target, and the phase holds
// exactly the tasks it held before.
TEST(ShaderAnimator, StressRegistrationWhileFramesRun)
{
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 200;
    constexpr int CHECKED_EVERY = 20;
    TASK_MANAGER* tasks = TASK_MANAGER::Get();
    PHASE_SLOT& slot = tasks->GetSlot(FP_UPDATE_SHADERS_CONTROLLER);
    const auto taskCount = [&slot]
    {
        SPIN_LOCK_SCOPE lock(slot._lock);
        return slot.GetTaskCount();
    };
    const u32 tasksBefore = taskCount();

    std::atomic<int> running{THREADS};
    std::atomic<int> wrongFlags{0};
    std::atomic<int> updatedSeen{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
    {
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < ROUNDS; ++i)
                {
                    SHADER_ANIMATOR_SET set;
                    SHADER_ANIMATOR* animator = set.FindOrCreate(STRING("p"));
                    animator->SetAutoUpdate(0);
                    wrongFlags += animator->GetTask()._registered != 0 ? 1 : 0;
                    // Set while no frame can see the animator; registering publishes it.
                    const float target = static_cast<float>(i + 1);
                    animator->_valueTarget = target;
                    animator->_userDeltaTime = 0.0f;
                    animator->SetAutoUpdate(1);
                    wrongFlags += animator->GetTask()._registered != 1 ? 1 : 0;
                    if (i % CHECKED_EVERY != 0)
                        continue;
                    // Frames run until every thread is done, so a registered animator is reached.
                    for (;;)
                    {
                        {
                            SPIN_LOCK_SCOPE lock(slot._lock);
                            if (animator->_value == target)
                                break;
                        }
                        std::this_thread::yield();
                    }
                    ++updatedSeen;
                }
                --running;
            });
    }
    while (running.load() > 0)
        tasks->RunPhase(FP_UPDATE_SHADERS_CONTROLLER);
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(wrongFlags.load(), 0);
    EXPECT_EQ(updatedSeen.load(), THREADS * (ROUNDS / CHECKED_EVERY));
    EXPECT_EQ(taskCount(), tasksBefore);
    // The phase still runs cleanly with none of the destroyed animators in it.
    tasks->RunPhase(FP_UPDATE_SHADERS_CONTROLLER);
}

} // namespace
} // namespace KMT
