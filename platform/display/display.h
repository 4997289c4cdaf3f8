// The display monitors attached to the machine.
#pragma once

#include <cstdint>

namespace KMT
{
// The number of monitors; 1 until a window layer can enumerate them.
std::uint32_t SystemCountMonitors();
} // namespace KMT
