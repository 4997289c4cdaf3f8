// Child processes started from an argument vector (never a shell command line), with their
// standard error optionally sent to a pipe the parent reads.
#pragma once

#include <cstdint>

namespace KMT
{
struct SYSTEM_CHILD
{
    std::int64_t _pid = -1;
    // The parent's end of the standard-error pipe, -1 when not capturing.
    std::int32_t _readEnd = -1;
};

// Starts program with the null-terminated vector argv (argv[0] is the name the child sees).
// folder, when not null, becomes the child's working folder. With capture, the child's
// standard error goes to a pipe and its input and output stay this process's own.
// False when the program could not be started (nothing is left open then).
bool SystemStartChild(const char* program, const char* const* argv, const char* folder, bool capture,
                      SYSTEM_CHILD& out);
// Reads up to size bytes of the pipe; 0 at its end, -1 on an error.
std::int32_t SystemReadChildPipe(std::int32_t readEnd, void* buffer, std::uint32_t size);
void SystemClosePipe(std::int32_t end);
// Waits for the child to end and reaps it: its exit code, or -1 when it did not end normally.
std::int32_t SystemWaitChild(std::int64_t pid);
} // namespace KMT
