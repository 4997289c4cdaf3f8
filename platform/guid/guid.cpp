// Version-4 identifiers drawn from getrandom.
#include "platform/guid/guid.h"

#include <cerrno>
#include <sys/random.h>

namespace KMT
{
bool SystemCreateGuid(std::uint8_t out[16])
{
    std::uint32_t filled = 0;
    // Bounded: getrandom only falls short when interrupted.
    for (int attempt = 0; attempt < 8 && filled < 16; ++attempt)
    {
        const ssize_t n = getrandom(out + filled, 16 - filled, 0);
        if (n > 0)
            filled += static_cast<std::uint32_t>(n);
        else if (n < 0 && errno != EINTR)
            return false;
    }
    if (filled < 16)
        return false;
    out[6] = static_cast<std::uint8_t>((out[6] & 0x0F) | 0x40);
    out[8] = static_cast<std::uint8_t>((out[8] & 0x3F) | 0x80);
    return true;
}
} // namespace KMT
