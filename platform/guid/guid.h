// Fresh globally unique identifiers from the system's random source.
#pragma once

#include <cstdint>

namespace KMT
{
// Fills 16 bytes with a version-4 identifier; false when the system gave no randomness.
bool SystemCreateGuid(std::uint8_t out[16]);
} // namespace KMT
