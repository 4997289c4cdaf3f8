// Without a window system the program still draws to one (possibly virtual) display.
#include "platform/display/display.h"

namespace KMT
{
std::uint32_t SystemCountMonitors()
{
    return 1;
}
} // namespace KMT
