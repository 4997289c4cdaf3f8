// Spawn attributes that start a child with no signal blocked: the quit signals this process
// keeps pending for its frame loop are the child's own to act on. The caller destroys them.
#pragma once

#include <csignal>
#include <spawn.h>

namespace KMT
{
inline void InitUnblockedSpawnAttributes(posix_spawnattr_t& attributes)
{
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
}
} // namespace KMT
