// Time-zone conversions through the C library's zone data.
#include "platform/time/calendar.h"

#include <cerrno>
#include <ctime>

namespace KMT
{
std::int64_t ReadUtcMilliseconds()
{
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool ConvertUtcToLocalSeconds(std::int64_t utcSeconds, std::int64_t& localSeconds)
{
    const time_t t = static_cast<time_t>(utcSeconds);
    tm local;
    if (::localtime_r(&t, &local) == nullptr)
        return false;
    localSeconds = utcSeconds + local.tm_gmtoff;
    return true;
}

bool ConvertLocalToUtcSeconds(std::int64_t localSeconds, std::int64_t& utcSeconds)
{
    // Split the local reading into fields, then let the zone rules find the instant.
    const time_t t = static_cast<time_t>(localSeconds);
    tm fields;
    if (::gmtime_r(&t, &fields) == nullptr)
        return false;
    fields.tm_isdst = -1;
    errno = 0;
    const time_t utc = ::mktime(&fields);
    // -1 is also a valid instant; only errno tells a failure apart.
    if (utc == static_cast<time_t>(-1) && errno != 0)
        return false;
    utcSeconds = static_cast<std::int64_t>(utc);
    return true;
}
} // namespace KMT
