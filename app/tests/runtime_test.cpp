// Runs the built kmt_runtime, stops it with a signal and checks its exit code and output.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
struct CHILD
{
    pid_t pid = -1;
    int output = -1;
};

CHILD Start(const char* path)
{
    int pipes[2];
    if (pipe(pipes) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(pipes[1], STDOUT_FILENO);
        close(pipes[0]);
        close(pipes[1]);
        execl(path, path, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipes[1]);
    return {pid, pipes[0]};
}

// Reads until the text has appeared or the stream ends.
bool ReadUntil(int fd, std::string& output, const char* text)
{
    char buffer[256];
    while (output.find(text) == std::string::npos)
    {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n <= 0)
            return false;
        output.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

unsigned FramesReported(const std::string& output)
{
    const size_t at = output.find("quit after ");
    if (at == std::string::npos)
        return 0;
    return static_cast<unsigned>(std::strtoul(output.c_str() + at + 11, nullptr, 10));
}

class RuntimeTest : public ::testing::TestWithParam<int>
{
};

TEST_P(RuntimeTest, RunsFramesUntilSignalledThenExitsCleanly)
{
    const CHILD child = Start(KMT_RUNTIME_PATH);
    ASSERT_GT(child.pid, 0);
    std::string output;
    ASSERT_TRUE(ReadUntil(child.output, output, "started\n")) << output;
    // Let it run some frames (at 60 a second, a quarter second is about fifteen).
    usleep(250000);
    ASSERT_EQ(kill(child.pid, GetParam()), 0);
    EXPECT_TRUE(ReadUntil(child.output, output, "frames\n")) << output;
    int status = 0;
    ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
    close(child.output);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(output.find("kmt_runtime: started"), std::string::npos) << output;
    EXPECT_GT(FramesReported(output), 0u) << output;
}

INSTANTIATE_TEST_SUITE_P(Signals, RuntimeTest, ::testing::Values(SIGTERM, SIGINT));
} // namespace
