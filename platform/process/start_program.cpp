// posix_spawnp with the signal mask cleared: the quit signals this process keeps blocked for
// its frame loop are the child's own to act on.
#include "platform/process/start_program.h"

#include <csignal>
#include <spawn.h>

extern char** environ;

namespace KMT
{
std::int64_t SystemStartDetached(const char* const* argv)
{
    if (argv == nullptr || argv[0] == nullptr || argv[0][0] == 0)
        return -1;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int error =
        posix_spawnp(&pid, argv[0], nullptr, &attributes, const_cast<char* const*>(argv), environ);
    posix_spawnattr_destroy(&attributes);
    return error == 0 ? static_cast<std::int64_t>(pid) : -1;
}
} // namespace KMT
