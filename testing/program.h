// Starts a built program as a child with both output streams collected, for tests that run the
// real executable: read until a text appears, send it a signal, wait for its exit code.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace KMT::TESTING
{
struct PROGRAM_START
{
    std::string _path;
    // The arguments after the program's name.
    std::vector<std::string> _arguments;
    // The child's working folder; empty keeps this process's.
    std::string _folder;
    // Values set in the child's environment.
    std::vector<std::pair<std::string, std::string>> _environment;
    // Names removed from the child's environment.
    std::vector<std::string> _unset;
    // Without a display the child runs headless whatever this process's environment says.
    bool _headless = true;
};

class PROGRAM
{
public:
    explicit PROGRAM(const PROGRAM_START& start);
    // A child still running is killed and reaped, so a failed test leaves no process behind.
    ~PROGRAM();
    PROGRAM(const PROGRAM&) = delete;
    PROGRAM& operator=(const PROGRAM&) = delete;

    bool IsStarted() const { return _pid > 0; }
    // Reads both streams until standard output holds the text (true) or both end (false).
    bool ReadUntil(const char* text) { return ReadUntilCount(text, 1); }
    // Reads both streams until standard output holds the text count times (true) or both end.
    bool ReadUntilCount(const char* text, std::size_t count);
    // How many times standard output holds the text so far.
    std::size_t Count(const char* text) const;
    // Sends the signal (SIGTERM, SIGINT...); false when there is no child or it is gone.
    bool Signal(int signal);
    // Reads both streams to their end and reaps the child: its exit code, or -1 when it did not
    // exit normally.
    int Wait();
    // SIGTERM, then Wait; -1 when the signal could not be sent.
    int StopAndWait();

    const std::string& Output() const { return _text[0]; }
    const std::string& Errors() const { return _text[1]; }

private:
    // Waits for either stream and reads what it has; false once both have ended.
    bool ReadOnce();

    long _pid = -1;
    int _streams[2] = {-1, -1};
    std::string _text[2];
};
} // namespace KMT::TESTING
