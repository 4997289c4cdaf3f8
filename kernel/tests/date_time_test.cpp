// Tests of DATE_TIME: the leap and month rules, file-time conversions, the calendar shifts, the
// day of the week, the system clock and the time-zone conversions; invalid records stay unchanged.
#include "kernel/date_time.h"

#include "testing/scoped_environment.h"

#include <gtest/gtest.h>

#include <ctime>

namespace KMT
{
namespace
{
// Reads the zone data again when the zone scope ends, after TZ came back.
struct ZONE_RELOAD
{
    ~ZONE_RELOAD() { tzset(); }
};

// Central European time for a scope.
class CENTRAL_EUROPEAN_ZONE
{
public:
    CENTRAL_EUROPEAN_ZONE() { tzset(); }

private:
    ZONE_RELOAD _reload;
    TESTING::SCOPED_ENVIRONMENT _tz{"TZ", "CET-1CEST,M3.5.0,M10.5.0/3"};
};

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
    const CENTRAL_EUROPEAN_ZONE zone;
    const DATE_TIME summerUtc{2021, 7, 1, 12, 0, 0, 250};
    const DATE_TIME winterUtc{2021, 1, 1, 23, 30, 0, 0};
    EXPECT_TRUE(Same(summerUtc.ToLocal(), DATE_TIME{2021, 7, 1, 14, 0, 0, 250}));
    EXPECT_TRUE(Same(winterUtc.ToLocal(), DATE_TIME{2021, 1, 2, 0, 30, 0, 0}));
    EXPECT_TRUE(Same(summerUtc.ToLocal().FromLocal(), summerUtc));
    EXPECT_TRUE(Same(winterUtc.ToLocal().FromLocal(), winterUtc));
}
TEST(CalendarTest, AddYearsKeepsTheDayButFor29February)
{
    const struct
    {
        DATE_TIME from;
        i32 n;
        DATE_TIME to;
    } cases[] = {
        {{2020, 2, 29, 1, 2, 3, 4}, 1, {2021, 2, 28, 1, 2, 3, 4}},
        {{2020, 2, 29, 0, 0, 0, 0}, 4, {2024, 2, 29, 0, 0, 0, 0}},
        {{2020, 2, 29, 0, 0, 0, 0}, -20, {2000, 2, 29, 0, 0, 0, 0}},
        {{2020, 2, 29, 0, 0, 0, 0}, 80, {2100, 2, 28, 0, 0, 0, 0}},
        {{2020, 3, 31, 0, 0, 0, 0}, -1, {2019, 3, 31, 0, 0, 0, 0}},
        {{2020, 1, 1, 0, 0, 0, 0}, -419, {1601, 1, 1, 0, 0, 0, 0}},
        // Past the representable years, or an int's range: unchanged.
        {{2020, 1, 1, 0, 0, 0, 0}, -420, {2020, 1, 1, 0, 0, 0, 0}},
        {{2020, 1, 1, 0, 0, 0, 0}, 2147483647, {2020, 1, 1, 0, 0, 0, 0}},
        {{2020, 13, 1, 0, 0, 0, 0}, 1, {2020, 13, 1, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        DATE_TIME d = c.from;
        d.AddYears(c.n);
        EXPECT_TRUE(Same(d, c.to)) << c.from._year << " + " << c.n << " -> " << d._year << "-" << d._month
                                   << "-" << d._day;
    }
}

TEST(CalendarTest, DayOfWeekOfTheStoredDate)
{
    const struct
    {
        DATE_TIME date;
        i32 day;
    } cases[] = {
        {{2020, 6, 12, 0, 0, 0, 0}, 5},  {{2020, 6, 12, 23, 59, 59, 999}, 5}, {{1601, 1, 1, 0, 0, 0, 0}, 1},
        {{1970, 1, 1, 0, 0, 0, 0}, 4},   {{2000, 2, 29, 0, 0, 0, 0}, 2},      {{2024, 3, 3, 0, 0, 0, 0}, 0},
        {{2023, 12, 30, 0, 0, 0, 0}, 6}, {{2023, 2, 29, 0, 0, 0, 0}, -1},     {{2023, 0, 1, 0, 0, 0, 0}, -1},
        {{2023, 1, 1, 24, 0, 0, 0}, 0},  {{1600, 12, 31, 0, 0, 0, 0}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.date.DayOfWeek(), c.day) << c.date._year << "-" << c.date._month << "-" << c.date._day;
}

TEST(CalendarTest, FileTimeOfAnInvalidRecordIsRefused)
{
    u64 fileTime = 7;
    EXPECT_TRUE(DATE_TIME{}.GetFileTime(fileTime));
    EXPECT_EQ(fileTime, 0ull);
    fileTime = 7;
    EXPECT_FALSE((DATE_TIME{2020, 13, 1, 0, 0, 0, 0}.GetFileTime(fileTime)));
    EXPECT_EQ(fileTime, 7ull);
}

TEST(CalendarTest, NowReadsTheSystemClock)
{
    const std::time_t before = std::time(nullptr);
    const DATE_TIME now = DATE_TIME::NowUtc();
    const std::time_t after = std::time(nullptr);
    ASSERT_TRUE(now.IsValid());
    const u64 epoch = DATE_TIME{1970, 1, 1, 0, 0, 0, 0}.ToFileTime();
    const i64 seconds = static_cast<i64>((now.ToFileTime() - epoch) / TICKS_PER_SECOND);
    EXPECT_GE(seconds, static_cast<i64>(before));
    EXPECT_LE(seconds, static_cast<i64>(after));

    const CENTRAL_EUROPEAN_ZONE zone;
    const DATE_TIME utc = DATE_TIME::NowUtc();
    const DATE_TIME local = DATE_TIME::NowLocal();
    // An hour or two ahead of UTC, give or take the moments between the readings.
    const i64 ahead = static_cast<i64>(local.ToFileTime()) - static_cast<i64>(utc.ToFileTime());
    EXPECT_GE(ahead, TICKS_PER_HOUR - TICKS_PER_SECOND);
    EXPECT_LE(ahead, 2 * TICKS_PER_HOUR + TICKS_PER_SECOND);
}
} // namespace
} // namespace KMT
