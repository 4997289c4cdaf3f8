// The full path of the running executable.
#pragma once

#include <cstdint>

namespace KMT
{
// Copies the path, zero-terminated, and returns its length; 0 (empty text) when it is not
// known or does not fit.
std::uint32_t GetExecutablePath(char* out, std::uint32_t size);
} // namespace KMT
