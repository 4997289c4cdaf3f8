// DATE_TIME's conversions and arithmetic.
#include "kernel/date_time.h"

#include "platform/time/calendar.h"

namespace KMT
{
namespace
{
constexpr i64 UNITS_PER_MILLISECOND = TICKS_PER_MILLISECOND;
constexpr i64 UNITS_PER_SECOND = TICKS_PER_SECOND;
constexpr i64 UNITS_PER_DAY = TICKS_PER_DAY;
constexpr i32 FIRST_YEAR = 1601;
constexpr i32 LAST_YEAR = 30827;
// Days from 1601-01-01 to 1970-01-01.
constexpr i64 DAYS_1601_TO_1970 = 134774;

// Days since 1970-01-01 of a proleptic Gregorian date.
i64 DaysFromCivil(i64 y, i64 m, i64 d)
{
    y -= m <= 2 ? 1 : 0;
    const i64 era = (y >= 0 ? y : y - 399) / 400;
    const i64 yoe = y - era * 400;
    const i64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const i64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(i64 z, i32& year, i32& month, i32& day)
{
    z += 719468;
    const i64 era = (z >= 0 ? z : z - 146096) / 146097;
    const i64 doe = z - era * 146097;
    const i64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const i64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const i64 mp = (5 * doy + 2) / 153;
    const i64 d = doy - (153 * mp + 2) / 5 + 1;
    const i64 m = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<i32>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    month = static_cast<i32>(m);
    day = static_cast<i32>(d);
}

constexpr u64 MaxFileTime()
{
    // The first instant of the year after the last one.
    return 0x7FFFFFFFFFFFFFFFull;
}
} // namespace

bool IsLeapYear(i32 year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

i32 DaysInMonth(i32 year, i32 month)
{
    switch (month)
    {
    case 2:
        return IsLeapYear(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
        return 31;
    default:
        return 30;
    }
}

bool DATE_TIME::IsValid() const
{
    return _year >= FIRST_YEAR && _year <= LAST_YEAR && _month >= 1 && _month <= 12 && _day >= 1 &&
           _day <= DaysInMonth(_year, _month) && _hour >= 0 && _hour < 24 && _minute >= 0 && _minute < 60 &&
           _second >= 0 && _second < 60 && _milliseconds >= 0 && _milliseconds < 1000;
}

u64 DATE_TIME::ToFileTime() const
{
    if (!IsValid())
        return 0;
    const i64 days = DaysFromCivil(_year, _month, _day) + DAYS_1601_TO_1970;
    const i64 seconds = days * 86400 + _hour * 3600 + _minute * 60 + _second;
    return static_cast<u64>(seconds * UNITS_PER_SECOND + _milliseconds * UNITS_PER_MILLISECOND);
}

bool DATE_TIME::GetFileTime(u64& out) const
{
    if (!IsValid())
        return false;
    out = ToFileTime();
    return true;
}

DATE_TIME DATE_TIME::NowUtc()
{
    const i64 milliseconds = ReadUtcMilliseconds() + DAYS_1601_TO_1970 * 86400000;
    DATE_TIME now;
    if (milliseconds >= 0)
        FromFileTime(static_cast<u64>(milliseconds) * UNITS_PER_MILLISECOND, now);
    return now;
}

DATE_TIME DATE_TIME::NowLocal()
{
    return NowUtc().ToLocal();
}

i32 DATE_TIME::DayOfWeek() const
{
    // The date at midnight: the time fields play no part.
    if (!DATE_TIME{_year, _month, _day, 0, 0, 0, 0}.IsValid())
        return -1;
    // 1 January 1601 was a Monday.
    const i64 days = DaysFromCivil(_year, _month, _day) + DAYS_1601_TO_1970;
    return static_cast<i32>((days + 1) % 7);
}

bool DATE_TIME::FromFileTime(u64 fileTime, DATE_TIME& out)
{
    if (fileTime > MaxFileTime())
        return false;
    const i64 units = static_cast<i64>(fileTime);
    const i64 days = units / UNITS_PER_DAY;
    const i64 inDay = units % UNITS_PER_DAY;
    DATE_TIME result;
    CivilFromDays(days - DAYS_1601_TO_1970, result._year, result._month, result._day);
    if (result._year > LAST_YEAR)
        return false;
    const i64 seconds = inDay / UNITS_PER_SECOND;
    result._hour = static_cast<i32>(seconds / 3600);
    result._minute = static_cast<i32>(seconds / 60 % 60);
    result._second = static_cast<i32>(seconds % 60);
    result._milliseconds = static_cast<i32>(inDay % UNITS_PER_SECOND / UNITS_PER_MILLISECOND);
    out = result;
    return true;
}

DATE_TIME DATE_TIME::ToLocal() const
{
    if (!IsValid())
        return *this;
    const i64 units = static_cast<i64>(ToFileTime());
    const i64 utcSeconds = units / UNITS_PER_SECOND - DAYS_1601_TO_1970 * 86400;
    i64 localSeconds;
    if (!ConvertUtcToLocalSeconds(utcSeconds, localSeconds))
        return *this;
    DATE_TIME result = *this;
    if (!FromFileTime(static_cast<u64>(units + (localSeconds - utcSeconds) * UNITS_PER_SECOND), result))
        return *this;
    return result;
}

DATE_TIME DATE_TIME::FromLocal() const
{
    if (!IsValid())
        return *this;
    const i64 units = static_cast<i64>(ToFileTime());
    const i64 localSeconds = units / UNITS_PER_SECOND - DAYS_1601_TO_1970 * 86400;
    i64 utcSeconds;
    if (!ConvertLocalToUtcSeconds(localSeconds, utcSeconds))
        return *this;
    DATE_TIME result = *this;
    const i64 shifted = units + (utcSeconds - localSeconds) * UNITS_PER_SECOND;
    if (shifted < 0 || !FromFileTime(static_cast<u64>(shifted), result))
        return *this;
    return result;
}

void DATE_TIME::AddUnits(i64 n, i64 unit)
{
    if (!IsValid())
        return;
    const i64 units = static_cast<i64>(ToFileTime());
    // Beyond about 29,000 years either way the sum could not be a file time.
    const i64 limit = static_cast<i64>(MaxFileTime()) / unit;
    if (n > limit || n < -limit)
        return;
    const i64 shifted = units + n * unit;
    if (shifted < 0)
        return;
    FromFileTime(static_cast<u64>(shifted), *this);
}

void DATE_TIME::AddDays(i32 n)
{
    AddUnits(n, UNITS_PER_DAY);
}
void DATE_TIME::AddHours(i32 n)
{
    AddUnits(n, TICKS_PER_HOUR);
}
void DATE_TIME::AddMinutes(i32 n)
{
    AddUnits(n, TICKS_PER_MINUTE);
}
void DATE_TIME::AddSeconds(i32 n)
{
    AddUnits(n, UNITS_PER_SECOND);
}

void DATE_TIME::AddYears(i32 n)
{
    if (!IsValid())
        return;
    const i64 year = static_cast<i64>(_year) + n;
    if (year < FIRST_YEAR || year > LAST_YEAR)
        return;
    _year = static_cast<i32>(year);
    if (_month == 2 && _day == 29 && !IsLeapYear(_year))
        _day = 28;
}

void DATE_TIME::AddMonths(i32 n)
{
    if (!IsValid())
        return;
    const i64 m = static_cast<i64>(_month) - 1 + n;
    const i64 yearShift = m >= 0 ? m / 12 : -((-m + 11) / 12);
    const i64 year = _year + yearShift;
    if (year < FIRST_YEAR || year > LAST_YEAR)
        return;
    _year = static_cast<i32>(year);
    _month = static_cast<i32>(m - yearShift * 12) + 1;
    const i32 length = DaysInMonth(_year, _month);
    if (_day > length)
        _day = length;
}
} // namespace KMT
