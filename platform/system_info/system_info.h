// Facts about the machine and the user session: the logged-in user's name, the processor's
// brand text and the (absent) system registry.
#pragma once

#include <cstdint>

namespace KMT
{
// The name of the user of the session, from the login record or else $USER; the length
// copied (0, empty text, when none is known or it does not fit).
std::uint32_t SystemGetSessionUserName(char* out, std::uint32_t capacity);
// The 48 bytes of the processor's brand text up to its first zero; 0 when there is none.
std::uint32_t SystemGetCpuBrand(char* out, std::uint32_t capacity);
// This system keeps no registry: every value is absent (false, out untouched).
bool SystemReadRegistryValue(std::uint32_t root, const char* subKey, const char* name, char* out,
                             std::uint32_t capacity, std::uint32_t* length);
} // namespace KMT
