// COM_DATE_TIME's comparisons and its script methods: self below the parameters, a date argument
// as a handle or a script table, the declared default when self cannot be read.
#include "script/kernel_classes/date_time_class.h"

#include "script/script_call.h"

#include "object_model/class_declaration.h"
#include "object_model/class_ids.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_handle.h"

#include <lua5.1/lua.hpp>

namespace KMT
{
COM_DATE_TIME::COM_DATE_TIME(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls) : COMMUNICATOR(instance, cls)
{
}

bool COM_DATE_TIME::IsSameAs(const DATE_TIME& a, const DATE_TIME& b)
{
    u64 x, y;
    return a.GetFileTime(x) && b.GetFileTime(y) && x == y;
}

bool COM_DATE_TIME::IsEarlierThan(const DATE_TIME& a, const DATE_TIME& b)
{
    u64 x, y;
    return a.GetFileTime(x) && b.GetFileTime(y) && x < y;
}

bool COM_DATE_TIME::IsLaterThan(const DATE_TIME& a, const DATE_TIME& b)
{
    u64 x, y;
    return a.GetFileTime(x) && b.GetFileTime(y) && x > y;
}

bool COM_DATE_TIME::IsSameDayAs(const DATE_TIME& a, const DATE_TIME& b)
{
    return a.IsValid() && b.IsValid() && a._month == b._month && a._day == b._day;
}

i32 COM_DATE_TIME::Elapsed(const DATE_TIME& from, const DATE_TIME& to, i64 unitTicks)
{
    u64 x, y;
    if (!from.GetFileTime(x) || !to.GetFileTime(y))
        return 0;
    // File times stay below 2^63 and their difference in hours within an int.
    return static_cast<i32>((static_cast<i64>(y) - static_cast<i64>(x)) / unitTicks);
}

namespace
{
enum DATE_METHOD : i32
{
    DATE_NOW,
    DATE_TODAY,
    DATE_SET_DATE,
    DATE_SET_TIME,
    DATE_GET_YEAR,
    DATE_GET_MONTH,
    DATE_GET_DAY,
    DATE_GET_HOUR,
    DATE_GET_MINUTE,
    DATE_GET_SECOND,
    DATE_GET_MILLISECOND,
    DATE_DAY_OF_WEEK,
    DATE_TO_LOCAL_TIME,
    DATE_TO_UTC,
    DATE_ELAPSED_DAYS,
    DATE_ELAPSED_HOURS,
    DATE_IS_SAME_AS,
    DATE_IS_EARLIER_THAN,
    DATE_IS_LATER_TO,
    DATE_IS_LATER_THAN,
    DATE_IS_SAME_DAY_AS,
    DATE_ADD_YEARS,
    DATE_ADD_MONTHS,
    DATE_ADD_DAYS,
    DATE_ADD_HOURS,
    DATE_ADD_MINUTES,
    DATE_ADD_SECONDS,
};

constexpr i16 DATE_METHOD_LEVEL = 2;
// The method flag of the second name of IsLaterThan.
constexpr u32 DATE_SECOND_NAME_FLAG = 0x2;

// Index of the first method entry of the class, set by its declaration.
i32 s_firstDateMethod = -1;

// The frame of method M and its instance; null when self cannot be read.
struct DATE_CALL
{
    DATE_CALL(lua_State* state, DATE_METHOD method)
        : _frame(state, COM_DATE_TIME::CLASS_ID, s_firstDateMethod + method)
    {
        _self = _frame.HasSelf() ? ComCast<COM_DATE_TIME>(_frame.GetObject()) : nullptr;
    }

    // The date argument's record; null when it is not a date.
    const DATE_TIME* ReadDate(i32 k)
    {
        if (!_frame.ReadHandle(k, _argument))
            return nullptr;
        const COM_DATE_TIME* other = ComCast<COM_DATE_TIME>(_argument.GetObject());
        return other != nullptr ? &other->GetDate() : nullptr;
    }

    SCRIPT_METHOD_FRAME _frame;
    COM_DATE_TIME* _self = nullptr;
    COM_HANDLE _argument;
};

int DateNowMethod(lua_State* state)
{
    DATE_CALL call(state, DATE_NOW);
    if (call._self != nullptr)
        call._self->GetDate() = DATE_TIME::NowLocal();
    return 0;
}

int DateTodayMethod(lua_State* state)
{
    DATE_CALL call(state, DATE_TODAY);
    if (call._self == nullptr)
        return 0;
    const DATE_TIME now = DATE_TIME::NowLocal();
    call._self->GetDate() = DATE_TIME{now._year, now._month, now._day, 0, 0, 0, 0};
    return 0;
}

int DateSetDateMethod(lua_State* state)
{
    DATE_CALL call(state, DATE_SET_DATE);
    if (call._self == nullptr)
        return 0;
    const i32 year = call._frame.ReadInt(0);
    const i32 month = call._frame.ReadInt(1);
    const i32 day = call._frame.ReadInt(2);
    call._self->GetDate() = DATE_TIME{year, month, day, 0, 0, 0, 0};
    return 0;
}

int DateSetTimeMethod(lua_State* state)
{
    DATE_CALL call(state, DATE_SET_TIME);
    if (call._self == nullptr)
        return 0;
    const i32 hour = call._frame.ReadInt(0);
    const i32 minute = call._frame.ReadInt(1);
    const i32 second = call._frame.ReadInt(2);
    const i32 millisecond = call._frame.ReadInt(3);
    call._self->GetDate() = DATE_TIME{1601, 1, 1, hour, minute, second, millisecond};
    return 0;
}

template <DATE_METHOD M, i32 DATE_TIME::*FIELD> int DateGetFieldMethod(lua_State* state)
{
    DATE_CALL call(state, M);
    if (call._self == nullptr)
        return call._frame.PushDefault();
    return call._frame.PushInt(call._self->GetDate().*FIELD);
}

int DateDayOfWeekMethod(lua_State* state)
{
    DATE_CALL call(state, DATE_DAY_OF_WEEK);
    if (call._self == nullptr)
        return call._frame.PushDefault();
    return call._frame.PushInt(call._self->GetDate().DayOfWeek());
}

int DateToLocalTimeMethod(lua_State* state)
{
    DATE_CALL call(state, DATE_TO_LOCAL_TIME);
    if (call._self != nullptr)
        call._self->GetDate() = call._self->GetDate().ToLocal();
    return 0;
}

int DateToUtcMethod(lua_State* state)
{
    DATE_CALL call(state, DATE_TO_UTC);
    if (call._self != nullptr)
        call._self->GetDate() = call._self->GetDate().FromLocal();
    return 0;
}

template <DATE_METHOD M, i64 UNIT> int DateElapsedMethod(lua_State* state)
{
    DATE_CALL call(state, M);
    if (call._self == nullptr)
        return call._frame.PushDefault();
    const DATE_TIME* other = call.ReadDate(0);
    return call._frame.PushInt(other != nullptr ? COM_DATE_TIME::Elapsed(call._self->GetDate(), *other, UNIT)
                                                : 0);
}

template <DATE_METHOD M, bool (*COMPARE)(const DATE_TIME&, const DATE_TIME&)>
int DateCompareMethod(lua_State* state)
{
    DATE_CALL call(state, M);
    if (call._self == nullptr)
        return call._frame.PushDefault();
    const DATE_TIME* other = call.ReadDate(0);
    return call._frame.PushBool(other != nullptr && COMPARE(call._self->GetDate(), *other));
}

template <DATE_METHOD M, void (DATE_TIME::*ADD)(i32)> int DateAddMethod(lua_State* state)
{
    DATE_CALL call(state, M);
    if (call._self == nullptr)
        return 0;
    (call._self->GetDate().*ADD)(call._frame.ReadInt(0));
    return 0;
}

constexpr i32 DATE_INT = CLASS_INT;
constexpr i32 DATE_BOOL = CLASS_BOOL;
constexpr i32 DATE_ARGUMENT = COM_DATE_TIME::CLASS_ID;
constexpr i32 DATE_NO_RESULT = CLASS_RESERVED;
constexpr i16 DATE_LEVEL = DATE_METHOD_LEVEL;

// In declaration order: DATE_METHOD's order.
const COM_METHOD_ROW DATE_METHODS[] = {
    {"Now", DATE_LEVEL, DateNowMethod, nullptr, {}, DATE_NO_RESULT},
    {"Today", DATE_LEVEL, DateTodayMethod, nullptr, {}, DATE_NO_RESULT},
    {"SetDate", DATE_LEVEL, DateSetDateMethod, nullptr, {DATE_INT, DATE_INT, DATE_INT}, DATE_NO_RESULT},
    {"SetTime",
     DATE_LEVEL,
     DateSetTimeMethod,
     nullptr,
     {DATE_INT, DATE_INT, DATE_INT, DATE_INT},
     DATE_NO_RESULT},
    {"GetYear", DATE_LEVEL, DateGetFieldMethod<DATE_GET_YEAR, &DATE_TIME::_year>, nullptr, {}, DATE_INT},
    {"GetMonth", DATE_LEVEL, DateGetFieldMethod<DATE_GET_MONTH, &DATE_TIME::_month>, nullptr, {}, DATE_INT},
    {"GetDay", DATE_LEVEL, DateGetFieldMethod<DATE_GET_DAY, &DATE_TIME::_day>, nullptr, {}, DATE_INT},
    {"GetHour", DATE_LEVEL, DateGetFieldMethod<DATE_GET_HOUR, &DATE_TIME::_hour>, nullptr, {}, DATE_INT},
    {"GetMinute",
     DATE_LEVEL,
     DateGetFieldMethod<DATE_GET_MINUTE, &DATE_TIME::_minute>,
     nullptr,
     {},
     DATE_INT},
    {"GetSecond",
     DATE_LEVEL,
     DateGetFieldMethod<DATE_GET_SECOND, &DATE_TIME::_second>,
     nullptr,
     {},
     DATE_INT},
    {"GetMillisecond",
     DATE_LEVEL,
     DateGetFieldMethod<DATE_GET_MILLISECOND, &DATE_TIME::_milliseconds>,
     nullptr,
     {},
     DATE_INT},
    {"DayOfWeek", DATE_LEVEL, DateDayOfWeekMethod, nullptr, {}, DATE_INT},
    {"ToLocalTime", DATE_LEVEL, DateToLocalTimeMethod, nullptr, {}, DATE_NO_RESULT},
    {"ToUTC", DATE_LEVEL, DateToUtcMethod, nullptr, {}, DATE_NO_RESULT},
    {"ElapsedTimeInDays",
     DATE_LEVEL,
     DateElapsedMethod<DATE_ELAPSED_DAYS, TICKS_PER_DAY>,
     nullptr,
     {DATE_ARGUMENT},
     DATE_INT},
    {"ElapsedTimeInHours",
     DATE_LEVEL,
     DateElapsedMethod<DATE_ELAPSED_HOURS, TICKS_PER_HOUR>,
     nullptr,
     {DATE_ARGUMENT},
     DATE_INT},
    {"IsSameAs",
     DATE_LEVEL,
     DateCompareMethod<DATE_IS_SAME_AS, COM_DATE_TIME::IsSameAs>,
     nullptr,
     {DATE_ARGUMENT},
     DATE_BOOL},
    {"IsEarlierThan",
     DATE_LEVEL,
     DateCompareMethod<DATE_IS_EARLIER_THAN, COM_DATE_TIME::IsEarlierThan>,
     nullptr,
     {DATE_ARGUMENT},
     DATE_BOOL},
    {"IsLaterTo",
     DATE_LEVEL,
     DateCompareMethod<DATE_IS_LATER_TO, COM_DATE_TIME::IsLaterThan>,
     nullptr,
     {DATE_ARGUMENT},
     DATE_BOOL,
     DATE_SECOND_NAME_FLAG},
    {"IsLaterThan",
     DATE_LEVEL,
     DateCompareMethod<DATE_IS_LATER_THAN, COM_DATE_TIME::IsLaterThan>,
     nullptr,
     {DATE_ARGUMENT},
     DATE_BOOL},
    {"IsSameDayAs",
     DATE_LEVEL,
     DateCompareMethod<DATE_IS_SAME_DAY_AS, COM_DATE_TIME::IsSameDayAs>,
     nullptr,
     {DATE_ARGUMENT},
     DATE_BOOL},
    {"AddYears",
     DATE_LEVEL,
     DateAddMethod<DATE_ADD_YEARS, &DATE_TIME::AddYears>,
     nullptr,
     {DATE_INT},
     DATE_NO_RESULT},
    {"AddMonths",
     DATE_LEVEL,
     DateAddMethod<DATE_ADD_MONTHS, &DATE_TIME::AddMonths>,
     nullptr,
     {DATE_INT},
     DATE_NO_RESULT},
    {"AddDays",
     DATE_LEVEL,
     DateAddMethod<DATE_ADD_DAYS, &DATE_TIME::AddDays>,
     nullptr,
     {DATE_INT},
     DATE_NO_RESULT},
    {"AddHours",
     DATE_LEVEL,
     DateAddMethod<DATE_ADD_HOURS, &DATE_TIME::AddHours>,
     nullptr,
     {DATE_INT},
     DATE_NO_RESULT},
    {"AddMinutes",
     DATE_LEVEL,
     DateAddMethod<DATE_ADD_MINUTES, &DATE_TIME::AddMinutes>,
     nullptr,
     {DATE_INT},
     DATE_NO_RESULT},
    {"AddSeconds",
     DATE_LEVEL,
     DateAddMethod<DATE_ADD_SECONDS, &DATE_TIME::AddSeconds>,
     nullptr,
     {DATE_INT},
     DATE_NO_RESULT},
};
} // namespace

void COM_DATE_TIME::Declare(COM_CLASS_DESCRIPTOR* descriptor)
{
    DeclareObjectNatives<COM_DATE_TIME>(descriptor);
    s_firstDateMethod = static_cast<i32>(descriptor->GetMethodCount());
    AddMethodRows(descriptor, DATE_METHODS);
}
} // namespace KMT
