// COM_DATE_TIME: the script-visible calendar date of the kernel bank. Instances hold one DATE_TIME
// that scripts set from the system clock or from numbers, read, shift by calendar units, convert
// between local time and UTC, and compare.
#pragma once

#include "object_model/communicator.h"

#include "kernel/date_time.h"

#include "core/types.h"

namespace KMT
{
class COM_CLASS_DESCRIPTOR;

class COM_DATE_TIME : public COMMUNICATOR
{
public:
    static constexpr i32 CLASS_ID = 1036;
    // The size of the class's objects (COMMUNICATOR::INSTANCE_SIZE is the bare communicator's).
    static const i32 INSTANCE_SIZE;

    COM_DATE_TIME(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~COM_DATE_TIME() override = default;

    // The declaration callback: natives 0, 1 and 4, then the script methods.
    static void Declare(COM_CLASS_DESCRIPTOR* descriptor);

    DATE_TIME& GetDate() { return _date; }
    const DATE_TIME& GetDate() const { return _date; }

    // Fields outside their ranges on either side make every comparison false and every elapsed
    // time 0.
    static bool IsSameAs(const DATE_TIME& a, const DATE_TIME& b);
    static bool IsEarlierThan(const DATE_TIME& a, const DATE_TIME& b);
    static bool IsLaterThan(const DATE_TIME& a, const DATE_TIME& b);
    // Month and day alike; the years are not compared.
    static bool IsSameDayAs(const DATE_TIME& a, const DATE_TIME& b);
    // (to - from) in whole units of ticks, truncated toward zero.
    static i32 Elapsed(const DATE_TIME& from, const DATE_TIME& to, i64 unitTicks);

private:
    // 1601-01-01 00:00:00.000 when new.
    DATE_TIME _date;
};

inline const i32 COM_DATE_TIME::INSTANCE_SIZE = static_cast<i32>(sizeof(COM_DATE_TIME));
} // namespace KMT
