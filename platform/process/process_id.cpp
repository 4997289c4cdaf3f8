// The process id from the system.
#include "platform/process/process_id.h"

#include <unistd.h>

namespace KMT
{
std::int32_t GetCurrentProcessId()
{
    return static_cast<std::int32_t>(::getpid());
}
} // namespace KMT
