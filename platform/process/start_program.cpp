// posix_spawnp with the signal mask cleared.
#include "platform/process/start_program.h"

#include "platform/process/spawn_attributes.h"

extern char** environ;

namespace KMT
{
std::int64_t SystemStartDetached(const char* const* argv)
{
    if (argv == nullptr || argv[0] == nullptr || argv[0][0] == 0)
        return -1;
    posix_spawnattr_t attributes;
    InitUnblockedSpawnAttributes(attributes);
    pid_t pid = -1;
    const int error =
        posix_spawnp(&pid, argv[0], nullptr, &attributes, const_cast<char* const*>(argv), environ);
    posix_spawnattr_destroy(&attributes);
    return error == 0 ? static_cast<std::int64_t>(pid) : -1;
}
} // namespace KMT
