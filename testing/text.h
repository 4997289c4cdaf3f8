// The engine's strings as standard ones, for comparisons and messages in tests. A header: the
// test programs link the core.
#pragma once

#include "core/string.h"

#include <string>

namespace KMT::TESTING
{
inline std::string Text(const STRING& s)
{
    return std::string(s.GetData(), static_cast<std::size_t>(s.GetLength()));
}
} // namespace KMT::TESTING
