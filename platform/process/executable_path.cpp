// The executable's path from the process's /proc entry.
#include "platform/process/executable_path.h"

#include <unistd.h>

namespace KMT
{
std::uint32_t GetExecutablePath(char* out, std::uint32_t size)
{
    if (out == nullptr || size == 0)
        return 0;
    const ssize_t length = ::readlink("/proc/self/exe", out, size);
    if (length <= 0 || static_cast<std::uint32_t>(length) >= size)
    {
        out[0] = '\0';
        return 0;
    }
    out[length] = '\0';
    return static_cast<std::uint32_t>(length);
}
} // namespace KMT
