// The system's calendar clock and the conversions between UTC and the active time zone's local
// time, in seconds since 1970.
#pragma once

#include <cstdint>

namespace KMT
{
// Milliseconds since 1970-01-01 00:00 UTC by the system's real-time clock.
std::int64_t ReadUtcMilliseconds();

// False when the system cannot represent the time.
bool ConvertUtcToLocalSeconds(std::int64_t utcSeconds, std::int64_t& localSeconds);
bool ConvertLocalToUtcSeconds(std::int64_t localSeconds, std::int64_t& utcSeconds);
} // namespace KMT
