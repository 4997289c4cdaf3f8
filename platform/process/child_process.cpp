// posix_spawn with file actions: the pipe's ends are close-on-exec so only the duplicated
// standard-error descriptor reaches the child.
#include "platform/process/child_process.h"

#include "platform/process/spawn_attributes.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace KMT
{
bool SystemStartChild(const char* program, const char* const* argv, const char* folder, bool capture,
                      SYSTEM_CHILD& out)
{
    out = SYSTEM_CHILD{};
    if (program == nullptr || program[0] == 0 || argv == nullptr)
        return false;
    int ends[2] = {-1, -1};
    if (capture && pipe2(ends, O_CLOEXEC) != 0)
        return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    bool ready = true;
    if (capture)
        ready = posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO) == 0;
    if (ready && folder != nullptr)
        ready = posix_spawn_file_actions_addchdir_np(&actions, folder) == 0;

    posix_spawnattr_t attributes;
    InitUnblockedSpawnAttributes(attributes);

    pid_t pid = -1;
    const int error =
        ready ? posix_spawn(&pid, program, &actions, &attributes, const_cast<char* const*>(argv), environ)
              : EINVAL;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
    {
        if (capture)
        {
            close(ends[0]);
            close(ends[1]);
        }
        return false;
    }
    if (capture)
        close(ends[1]); // the child holds its copy; the read end sees the end once the child closes it
    out._pid = pid;
    out._readEnd = capture ? ends[0] : -1;
    return true;
}

std::int32_t SystemReadChildPipe(std::int32_t readEnd, void* buffer, std::uint32_t size)
{
    if (readEnd < 0)
        return -1;
    for (;;)
    {
        const ssize_t got = read(readEnd, buffer, size);
        if (got >= 0)
            return static_cast<std::int32_t>(got);
        if (errno != EINTR)
            return -1;
    }
}

void SystemClosePipe(std::int32_t end)
{
    if (end >= 0)
        close(end);
}

std::int32_t SystemWaitChild(std::int64_t pid)
{
    if (pid <= 0)
        return -1;
    int status = 0;
    for (;;)
    {
        if (waitpid(static_cast<pid_t>(pid), &status, 0) >= 0)
            break;
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace KMT
