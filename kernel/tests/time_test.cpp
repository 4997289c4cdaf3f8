// Tests of the TIME clock, TIMER and the calendar operations.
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

TEST(CalendarTest, LeapYearsAndMonthLengths)
{
    const struct
    {
        i32 year, month, days;
    } cases[] = {{1900, 2, 28}, {2000, 2, 29},  {2024, 2, 29}, {2023, 2, 28},  {2023, 4, 30}, {2023, 6, 30},
                 {2023, 9, 30}, {2023, 11, 30}, {2023, 1, 31}, {2023, 12, 31}, {2023, 0, 30}, {2023, 13, 30}};
    for (const auto& c : cases)
        EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(1996));
    EXPECT_FALSE(IsLeapYear(2001));
}

bool Same(const DATE_TIME& a, const DATE_TIME& b)
{
    return a._year == b._year && a._month == b._month && a._day == b._day && a._hour == b._hour &&
           a._minute == b._minute && a._second == b._second && a._milliseconds == b._milliseconds;
}

TEST(CalendarTest, FileTimeRoundTrip)
{
    const DATE_TIME epoch{1970, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(epoch.ToFileTime(), 116444736000000000ull);
    EXPECT_EQ(DATE_TIME{}.ToFileTime(), 0ull);
    const DATE_TIME dates[] = {
        {1601, 1, 1, 0, 0, 0, 0}, {2000, 2, 29, 12, 34, 56, 789},   {2024, 12, 31, 23, 59, 59, 999},
        {1900, 3, 1, 1, 2, 3, 4}, {30827, 12, 31, 23, 59, 59, 999},
    };
    for (const DATE_TIME& d : dates)
    {
        DATE_TIME back;
        ASSERT_TRUE(DATE_TIME::FromFileTime(d.ToFileTime(), back));
        EXPECT_TRUE(Same(back, d)) << d._year;
    }
}

TEST(CalendarTest, InvalidRecordsAndFileTimesAreRefused)
{
    const DATE_TIME bad[] = {
        {2023, 2, 29, 0, 0, 0, 0},   {2023, 13, 1, 0, 0, 0, 0}, {2023, 1, 0, 0, 0, 0, 0},
        {1600, 1, 1, 0, 0, 0, 0},    {2023, 1, 1, 24, 0, 0, 0}, {2023, 1, 1, 0, 60, 0, 0},
        {2023, 1, 1, 0, 0, 0, 1000},
    };
    for (const DATE_TIME& d : bad)
    {
        EXPECT_FALSE(d.IsValid());
        EXPECT_EQ(d.ToFileTime(), 0ull);
        DATE_TIME shifted = d;
        shifted.AddDays(1);
        shifted.AddMonths(1);
        EXPECT_TRUE(Same(shifted, d));
        EXPECT_TRUE(Same(d.ToLocal(), d));
    }
    DATE_TIME out{2000, 1, 1, 0, 0, 0, 0};
    EXPECT_FALSE(DATE_TIME::FromFileTime(0xFFFFFFFFFFFFFFFFull, out));
    EXPECT_EQ(out._year, 2000);
    // Shifting past the last representable year leaves the record alone.
    DATE_TIME last{30827, 12, 31, 0, 0, 0, 0};
    last.AddDays(1);
    EXPECT_EQ(last._year, 30827);
    DATE_TIME first{1601, 1, 1, 0, 0, 0, 0};
    first.AddSeconds(-1);
    EXPECT_TRUE(Same(first, DATE_TIME{1601, 1, 1, 0, 0, 0, 0}));
}

TEST(CalendarTest, AddUnitsCarriesAcrossFields)
{
    DATE_TIME d{2023, 12, 31, 23, 59, 59, 500};
    d.AddSeconds(1);
    EXPECT_TRUE(Same(d, DATE_TIME{2024, 1, 1, 0, 0, 0, 500}));
    d.AddDays(59);
    EXPECT_TRUE(Same(d, DATE_TIME{2024, 2, 29, 0, 0, 0, 500}));
    d.AddHours(-1);
    EXPECT_TRUE(Same(d, DATE_TIME{2024, 2, 28, 23, 0, 0, 500}));
    d.AddMinutes(61);
    EXPECT_TRUE(Same(d, DATE_TIME{2024, 2, 29, 0, 1, 0, 500}));
}

TEST(CalendarTest, AddMonths)
{
    const struct
    {
        DATE_TIME from;
        i32 n;
        DATE_TIME to;
    } cases[] = {
        {{2023, 1, 31, 0, 0, 0, 0}, 1, {2023, 2, 28, 0, 0, 0, 0}},
        {{2024, 1, 31, 0, 0, 0, 0}, 1, {2024, 2, 29, 0, 0, 0, 0}},
        {{2023, 1, 15, 0, 0, 0, 0}, -1, {2022, 12, 15, 0, 0, 0, 0}},
        {{2023, 3, 15, 0, 0, 0, 0}, 12, {2024, 3, 15, 0, 0, 0, 0}},
        {{2023, 3, 15, 0, 0, 0, 0}, -15, {2021, 12, 15, 0, 0, 0, 0}},
        {{2023, 12, 15, 0, 0, 0, 0}, -12, {2022, 12, 15, 0, 0, 0, 0}},
        {{2023, 5, 31, 8, 9, 10, 11}, 25, {2025, 6, 30, 8, 9, 10, 11}},
    };
    for (const auto& c : cases)
    {
        DATE_TIME d = c.from;
        d.AddMonths(c.n);
        EXPECT_TRUE(Same(d, c.to)) << c.from._month << " " << c.n << " -> " << d._year << "-" << d._month
                                   << "-" << d._day;
    }
}

TEST(CalendarTest, LocalTimeFollowsTheActiveZone)
{
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    const DATE_TIME summerUtc{2021, 7, 1, 12, 0, 0, 250};
    const DATE_TIME winterUtc{2021, 1, 1, 23, 30, 0, 0};
    EXPECT_TRUE(Same(summerUtc.ToLocal(), DATE_TIME{2021, 7, 1, 14, 0, 0, 250}));
    EXPECT_TRUE(Same(winterUtc.ToLocal(), DATE_TIME{2021, 1, 2, 0, 30, 0, 0}));
    EXPECT_TRUE(Same(summerUtc.ToLocal().FromLocal(), summerUtc));
    EXPECT_TRUE(Same(winterUtc.ToLocal().FromLocal(), winterUtc));
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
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
