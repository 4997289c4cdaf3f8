// DATE_TIME: a calendar record of seven fields with its own Gregorian arithmetic on file-time
// ticks, and the leap-year and month-length rules; the platform converts between UTC and local time.
#pragma once

#include "core/types.h"

namespace KMT
{
bool IsLeapYear(i32 year);
// 30 for a month outside 1..12.
i32 DaysInMonth(i32 year, i32 month);

// Ticks of 100 ns in the calendar units the date methods shift by.
constexpr i64 TICKS_PER_MILLISECOND = 10000;
constexpr i64 TICKS_PER_SECOND = 10000000;
constexpr i64 TICKS_PER_MINUTE = 600000000;
constexpr i64 TICKS_PER_HOUR = 36000000000;
constexpr i64 TICKS_PER_DAY = 864000000000;

// A calendar time. File times count 100-nanosecond ticks from 1 January 1601 UTC, in the
// proleptic Gregorian calendar. A record with a field outside its range (month 13, day 0, a year
// before 1601...) converts to nothing: operations leave it unchanged.
struct DATE_TIME
{
    i32 _year = 1601;
    i32 _month = 1;
    i32 _day = 1;
    i32 _hour = 0;
    i32 _minute = 0;
    i32 _second = 0;
    i32 _milliseconds = 0;

    // Years 1601..30827 with every field in its range.
    bool IsValid() const;
    // False (record unchanged) for a file time past the representable years.
    static bool FromFileTime(u64 fileTime, DATE_TIME& out);
    // 0 for an invalid record.
    u64 ToFileTime() const;
    // False for an invalid record (0 is also the file time of a valid one).
    bool GetFileTime(u64& out) const;
    // The current time of the system clock, in UTC and in the active time zone.
    static DATE_TIME NowUtc();
    static DATE_TIME NowLocal();
    // Of the date alone: 0 Sunday to 6 Saturday; -1 for a date outside the calendar.
    i32 DayOfWeek() const;
    // Between UTC and the active time zone; an invalid record comes back unchanged.
    DATE_TIME ToLocal() const;
    DATE_TIME FromLocal() const;

    // An invalid record, or a result outside the representable years, is left unchanged.
    // 29 February becomes 28 February in a year that is not a leap year.
    void AddYears(i32 n);
    // Years carry both ways; the day is lowered to the new month's length.
    void AddMonths(i32 n);
    void AddDays(i32 n);
    void AddHours(i32 n);
    void AddMinutes(i32 n);
    void AddSeconds(i32 n);

private:
    void AddUnits(i64 n, i64 unit);
};
} // namespace KMT
