// TIME, TIMER, DATE_TIME and the small text helpers.
#include "kernel/engine_time.h"

#include "core/manager_registry.h"
#include "core/mem.h"
#include "kernel/task_manager.h"
#include "platform/process/executable_path.h"
#include "platform/time/calendar.h"
#include "platform/time/clock.h"

#include <cfloat>
#include <cstdio>

namespace KMT
{
TIME* TIME::s_instance = nullptr;

// ---------------------------------------------------------------------------------------
// TIME

TIME* TIME::Create()
{
    if (s_instance == nullptr)
        s_instance = new TIME();
    RegisterManager("TIME", s_instance);
    return s_instance;
}

void* TIME::operator new(std::size_t size)
{
    return MEM::Allocate(static_cast<u32>(size));
}
void TIME::operator delete(void* pointer)
{
    MEM::Free(pointer);
}

TIME::TIME() : _task(this, &TIME::UpdateCallback)
{
    _task._phase = FP_TIME;
    _counterFrequency = ReadCounterFrequency();
    _startCounter = ReadPerformanceCounter();
    Start();
}

TIME::~TIME()
{
    if (s_instance == this)
        s_instance = nullptr;
    if (_task._registered)
    {
        TASK_MANAGER::Get()->RemoveTask(&_task);
        _task._registered = 0;
    }
}

void* TIME::UpdateCallback(void* owner, void*, void*, void*)
{
    static_cast<TIME*>(owner)->Update();
    return nullptr;
}

void TIME::Start()
{
    if (_started)
        return;
    _started = 1;
    _nextFramesMark = static_cast<float>(GetElapsedMilliseconds() + 1000.0);
    if (!_task._registered)
    {
        TASK_MANAGER::Get()->AddTask(&_task);
        _task._registered = 1;
    }
}

double TIME::GetElapsedMilliseconds() const
{
    const i64 ticks = ReadPerformanceCounter() - _startCounter;
    return static_cast<double>(ticks) * 1000.0 / static_cast<double>(_counterFrequency);
}

double TIME::GetElapsedMillisecondsUnsigned() const
{
    const u64 ticks = static_cast<u64>(ReadPerformanceCounter()) - static_cast<u64>(_startCounter);
    return static_cast<double>(ticks) * 1000.0 / static_cast<double>(_counterFrequency);
}

void TIME::Update()
{
    if (_pendingTimeScale >= 0.0f)
    {
        _timeScale = _pendingTimeScale;
        _pendingTimeScale = -1.0f;
    }
    if (!_running)
    {
        _step = 0.0;
        _gameTimer._stepMilliseconds = 0.0f;
        _gameTimer._stepSeconds = 0.0f;
        return;
    }
    if (_frameCap && _targetStep > 0.0f)
    {
        const double remaining = _targetStep - _step;
        if (remaining > 0.0)
        {
            const i32 sleep = static_cast<i32>(remaining + 0.5);
            if (sleep != 0)
                SleepMilliseconds(static_cast<u32>(sleep));
        }
    }
    Advance();
    _gameTimer.Update(*this);

    ++_framesCounted;
    if (static_cast<float>(GetElapsedMilliseconds()) > _nextFramesMark)
    {
        _framesPerSecond = static_cast<float>(_framesCounted);
        _framesCounted = 0;
        _nextFramesMark += 1000.0f;
    }

    const float product = _speed * _timeScale;
    _inverseFactor = product >= 0.0f ? 1.0f / product : FLT_MAX;
}

double TIME::Advance()
{
    _previousStep = _step;
    const double rememberedTotal = _total;
    const double now = GetElapsedMilliseconds();
    const float factor = _speed * _timeScale;
    _rawStep = _hasPreviousCall ? now - _previousCallTime : 0.0;
    _previousCallTime = now;
    _hasPreviousCall = 1;

    const bool fixedStep = _targetStep == 0.0f || (_targetStep > 0.0f && !_frameCap);
    const double h = fixedStep ? static_cast<double>(_targetStep) : _rawStep;
    _total += h;
    _scaledTotal += h * factor;
    _extraScaledTotal += h * factor * _extraFactor;

    double step = _total - rememberedTotal;
    if (step < 0.0)
        step = 0.0;
    else if (step > MAX_STEP)
        step = MAX_STEP;
    _step = step;
    if (_step > 0.0)
    {
        _previousFactor = _rememberedFactor;
        _rememberedFactor = factor;
    }
    return _step;
}

// ---------------------------------------------------------------------------------------
// TIMER

void TIMER::Update(const TIME& time)
{
    if (_paused)
        return;
    const double now = time.GetScaledTotal() - _offset;
    double step = 0.0;
    if (_lastReading != 0.0)
    {
        step = now - _lastReading;
        if (step < 0.0)
            step = 0.0;
    }
    _stepMilliseconds = static_cast<float>(step);
    _stepSeconds = static_cast<float>(step * 0.001);
    _lastReading = now;
    if (_stepSeconds > 0.1f)
    {
        _stepSeconds = 0.1f;
        _stepMilliseconds = 100.0f;
    }
}

// ---------------------------------------------------------------------------------------
// Calendar

namespace
{
constexpr i64 UNITS_PER_MILLISECOND = 10000;
constexpr i64 UNITS_PER_SECOND = 10000000;
constexpr i64 UNITS_PER_DAY = 864000000000;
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
    AddUnits(n, 36000000000);
}
void DATE_TIME::AddMinutes(i32 n)
{
    AddUnits(n, 600000000);
}
void DATE_TIME::AddSeconds(i32 n)
{
    AddUnits(n, UNITS_PER_SECOND);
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

// ---------------------------------------------------------------------------------------
// Text helpers

void FormatSigned(STRING& out, i32 value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%d", value);
    out = buffer;
}

void FormatUnsigned(STRING& out, u32 value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%u", value);
    out = buffer;
}

void FormatFloat(STRING& out, float value)
{
    out = STRING::FromFloat(value);
}

void GetExecutablePath(STRING& out)
{
    char path[4096];
    GetExecutablePath(path, sizeof(path));
    out = path;
}
} // namespace KMT
