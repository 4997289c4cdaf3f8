// Programs started and left running: the caller does not read their output.
#pragma once

#include <cstdint>

namespace KMT
{
// Starts the program named by argv[0] (searched for in PATH when it has no '/') with the
// null-terminated argument vector; no shell reads the arguments. The child's id, or -1 when it
// could not be started. A child nobody waits for stays a zombie until this process ends.
std::int64_t SystemStartDetached(const char* const* argv);
} // namespace KMT
