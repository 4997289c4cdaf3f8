// The test program launcher: fork and exec with an environment built before the fork, both
// streams on pipes read with poll.
#include "testing/program.h"

#include <cstring>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace KMT::TESTING
{
namespace
{
const char* const DISPLAY_VARIABLES[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};

bool NameIs(const char* entry, const std::string& name)
{
    return std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=';
}

// This process's environment less the display (when headless) and the values the start sets,
// then those values.
std::vector<std::string> ChildEnvironment(const PROGRAM_START& start)
{
    std::vector<std::string> out;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        bool drop = false;
        for (const auto& [name, value] : start._environment)
            drop = drop || NameIs(*entry, name);
        for (const std::string& name : start._unset)
            drop = drop || NameIs(*entry, name);
        if (start._headless)
        {
            for (const char* name : DISPLAY_VARIABLES)
                drop = drop || NameIs(*entry, name);
        }
        if (!drop)
            out.emplace_back(*entry);
    }
    for (const auto& [name, value] : start._environment)
        out.push_back(name + "=" + value);
    return out;
}

std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> out;
    for (std::string& text : texts)
        out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}
} // namespace

PROGRAM::PROGRAM(const PROGRAM_START& start)
{
    std::vector<std::string> arguments{start._path};
    arguments.insert(arguments.end(), start._arguments.begin(), start._arguments.end());
    std::vector<std::string> environment = ChildEnvironment(start);
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    int out[2];
    int err[2];
    if (::pipe(out) != 0)
        return;
    if (::pipe(err) != 0)
    {
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::close(err[0]);
        ::close(err[1]);
        if (!start._folder.empty() && ::chdir(start._folder.c_str()) != 0)
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0)
    {
        ::close(out[0]);
        ::close(err[0]);
        return;
    }
    _pid = pid;
    _streams[0] = out[0];
    _streams[1] = err[0];
}

PROGRAM::~PROGRAM()
{
    if (_pid > 0)
    {
        ::kill(static_cast<pid_t>(_pid), SIGKILL);
        int status = 0;
        ::waitpid(static_cast<pid_t>(_pid), &status, 0);
    }
    for (int& stream : _streams)
    {
        if (stream >= 0)
            ::close(stream);
    }
}

bool PROGRAM::ReadUntilCount(const char* text, std::size_t count)
{
    while (Count(text) < count)
    {
        if (!ReadOnce())
            return false;
    }
    return true;
}

std::size_t PROGRAM::Count(const char* text) const
{
    std::size_t found = 0;
    for (std::size_t at = _text[0].find(text); at != std::string::npos; at = _text[0].find(text, at + 1))
        ++found;
    return found;
}

bool PROGRAM::ReadOnce()
{
    if (_streams[0] < 0 && _streams[1] < 0)
        return false;
    pollfd fds[2] = {{_streams[0], POLLIN, 0}, {_streams[1], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0)
        return false;
    for (int i = 0; i < 2; ++i)
    {
        if (_streams[i] < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        char buffer[512];
        const ssize_t n = ::read(_streams[i], buffer, sizeof(buffer));
        if (n <= 0)
        {
            ::close(_streams[i]);
            _streams[i] = -1;
        }
        else
            _text[i].append(buffer, static_cast<size_t>(n));
    }
    return true;
}

bool PROGRAM::Signal(int signal)
{
    return _pid > 0 && ::kill(static_cast<pid_t>(_pid), signal) == 0;
}

int PROGRAM::Wait()
{
    if (_pid <= 0)
        return -1;
    // A text no program writes: read to the end of both streams.
    ReadUntil("\x01never\x01");
    int status = 0;
    const pid_t pid = static_cast<pid_t>(_pid);
    _pid = -1;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int PROGRAM::StopAndWait()
{
    if (!Signal(SIGTERM))
        return -1;
    return Wait();
}
} // namespace KMT::TESTING
