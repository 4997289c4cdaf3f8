// Timed sample histories: the pre-fill, pruning, the full ring, the shaped average and the
// bounded pre-fill of huge windows.
#include "input/timed_sample_history.h"

#include <gtest/gtest.h>

namespace KMT
{
namespace
{
struct PREFILL_CASE
{
    float _window;
    u32 _samples;
};

TEST(TimedSampleHistoryTest, PrefillCounts)
{
    const PREFILL_CASE cases[] = {{1.0f, 30}, {0.5f, 16}, {2.0f, 61}, {0.0f, 1}, {-1.0f, 0}, {100.0f, 300}};
    for (const PREFILL_CASE& c : cases)
    {
        TIMED_SAMPLE_HISTORY* history = TIMED_SAMPLE_HISTORY::Create();
        history->Init(2.0f, c._window, 0.5f);
        EXPECT_EQ(history->GetCount(), c._samples) << c._window;
        EXPECT_EQ(history->GetWindow(), c._window);
        TIMED_SAMPLE_HISTORY::Destroy(history);
    }
}

TEST(TimedSampleHistoryTest, OneSecondWindowAveragesItsValue)
{
    TIMED_SAMPLE_HISTORY* history = TIMED_SAMPLE_HISTORY::Create();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(history) % 16, 0u);
    history->Init(2.0f, 1.0f, 0.5f);
    EXPECT_EQ(history->GetCount(), 30u);
    EXPECT_EQ(history->GetSample(29)._time, 1.0000004f);
    EXPECT_FLOAT_EQ(history->GetAverage(), 2.0f);
    TIMED_SAMPLE_HISTORY::Destroy(history);
}

TEST(TimedSampleHistoryTest, NegativeWindowAndEmptyAverage)
{
    TIMED_SAMPLE_HISTORY history;
    history.Init(5.0f, -1.0f, 0.5f);
    EXPECT_EQ(history.GetCount(), 0u);
    EXPECT_EQ(history.GetAverage(), 0.0f);
    history.Push(3.0f, 0.016f);
    EXPECT_EQ(history.GetAverage(), 3.0f);
    // The look control's history keeps its old window for a negative one.
    TIMED_SAMPLE_HISTORY2 two;
    two.Init(VECTOR2{1.0f, 1.0f}, 0.5f, 0.5f);
    two.Init(VECTOR2{1.0f, 1.0f}, -1.0f, 0.5f);
    EXPECT_EQ(two.GetWindow(), 0.5f);
    EXPECT_EQ(two.GetCount(), 16u);
}

TEST(TimedSampleHistoryTest, DecayIsClamped)
{
    TIMED_SAMPLE_HISTORY100 history;
    history.Init(0.0f, 1.0f, 0.0f);
    EXPECT_EQ(history.GetDecay(), 0.999999f);
    history.Init(0.0f, 1.0f, 1.0f);
    EXPECT_EQ(history.GetDecay(), 1e-6f);
}

TEST(TimedSampleHistoryTest, ZeroStepsChangeNothing)
{
    TIMED_SAMPLE_HISTORY history;
    history.Init(1.0f, 1.0f, 0.5f);
    const float total = history.GetTotalTime();
    history.Push(9.0f, 0.0f);
    history.Push(9.0f, -1.0f);
    EXPECT_EQ(history.GetTotalTime(), total);
    EXPECT_EQ(history.GetCount(), 30u);
}

TEST(TimedSampleHistoryTest, PruningKeepsOneSampleBeforeTheWindow)
{
    TIMED_SAMPLE_HISTORY history;
    history.Init(0.0f, 1.0f, 0.5f);
    for (u32 i = 0; i < 500; ++i)
        history.Push(1.0f, 0.1f);
    // Ten steps of 0.1 s lie in the window, one before its start spans it.
    const float start = history.GetTotalTime() - 1.0f;
    EXPECT_LT(history.GetSample(0)._time, start);
    EXPECT_GE(history.GetSample(1)._time, start);
    EXPECT_GE(history.GetCount(), 11u);
    EXPECT_LE(history.GetCount(), 12u);
}

TEST(TimedSampleHistoryTest, FullRingReplacesTheNewest)
{
    TIMED_SAMPLE_RING<float, 4> history;
    history.Init(0.0f, 10.0f, 0.5f);
    EXPECT_EQ(history.GetCount(), 4u);
    history.Push(7.0f, 0.01f);
    EXPECT_EQ(history.GetCount(), 4u);
    EXPECT_EQ(history.GetSample(3)._value, 7.0f);
    EXPECT_EQ(history.GetSample(2)._value, 0.0f);
}

TEST(TimedSampleHistoryTest, SmoothingChoosesWhichSamplesWeighMost)
{
    // After a jump from 0 to 1 halfway through the window: small smoothing favours the recent
    // (high) samples, large smoothing the old ones.
    TIMED_SAMPLE_HISTORY recent;
    TIMED_SAMPLE_HISTORY old;
    recent.Init(0.0f, 1.0f, 0.0f);
    old.Init(0.0f, 1.0f, 1.0f);
    for (u32 i = 0; i < 15; ++i)
    {
        recent.Push(1.0f, 1.0f / 30.0f);
        old.Push(1.0f, 1.0f / 30.0f);
    }
    EXPECT_GT(recent.GetAverage(), 0.6f);
    EXPECT_LT(old.GetAverage(), 0.4f);
    // A window of 0 does no smoothing.
    TIMED_SAMPLE_HISTORY none;
    none.Init(0.0f, 0.0f, 0.5f);
    none.Push(4.0f, 0.016f);
    EXPECT_EQ(none.GetAverage(), 4.0f);
}

TEST(TimedSampleHistoryTest, VectorHistoriesAverageEachComponent)
{
    TIMED_SAMPLE_HISTORY4* history = TIMED_SAMPLE_HISTORY4::Create();
    history->Init(VECTOR4{1.0f, 2.0f, 3.0f, 4.0f}, 1.0f, 0.5f);
    const VECTOR4 average = history->GetAverage();
    EXPECT_FLOAT_EQ(average.x, 1.0f);
    EXPECT_FLOAT_EQ(average.w, 4.0f);
    TIMED_SAMPLE_HISTORY4::Destroy(history);
}

TEST(TimedSampleHistoryTest, HugeWindowPrefillEnds)
{
    // The single-precision total stops growing at 2^20 s: the pre-fill ends there.
    TIMED_SAMPLE_HISTORY* history = TIMED_SAMPLE_HISTORY::Create();
    history->Init(1.0f, 3.0e7f, 0.5f);
    EXPECT_EQ(history->GetCount(), 300u);
    EXPECT_EQ(history->GetTotalTime(), 1048576.0f);
    EXPECT_FLOAT_EQ(history->GetAverage(), 1.0f);
    TIMED_SAMPLE_HISTORY::Destroy(history);
}
} // namespace
} // namespace KMT
