// Conversions between UTC and the active time zone's local time, in seconds since 1970.
#pragma once

#include <cstdint>

namespace KMT
{
// False when the system cannot represent the time.
bool ConvertUtcToLocalSeconds(std::int64_t utcSeconds, std::int64_t& localSeconds);
bool ConvertLocalToUtcSeconds(std::int64_t localSeconds, std::int64_t& utcSeconds);
} // namespace KMT
