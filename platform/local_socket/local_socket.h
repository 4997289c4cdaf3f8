// Local (same-machine) stream sockets named by a path: the crash channel's pipe.
#pragma once

#include <cstdint>

namespace KMT
{
// The folder for per-user sockets: $XDG_RUNTIME_DIR, else /tmp; the length copied (0 when
// it does not fit).
std::uint32_t SystemGetSocketFolder(char* out, std::uint32_t capacity);
// Connects to the socket at path; the descriptor, or -1 when nobody listens there.
std::int32_t SystemConnectLocalSocket(const char* path);
void SystemCloseLocalSocket(std::int32_t socket);
} // namespace KMT
