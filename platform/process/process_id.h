// The id of the running process.
#pragma once

#include <cstdint>

namespace KMT
{
std::int32_t GetCurrentProcessId();
} // namespace KMT
