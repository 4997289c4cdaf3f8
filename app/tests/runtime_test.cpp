// Runs the built kmt_runtime in a temporary working folder (settings file and archive written
// here), stops it with a signal and checks its exit code and what it wrote.
#include "tools/archive_writer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
std::string MakeTempFolder(const char* tag)
{
    std::string pattern = std::string("/tmp/kmt_runtime_") + tag + "_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    const char* made = mkdtemp(buffer.data());
    return made != nullptr ? std::string(made) : std::string();
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A working folder with a settings file (unless empty) and an archive holding the boot
// collection's stored instance.
struct WORK_FOLDER
{
    std::string _folder;
    std::string _userData;

    explicit WORK_FOLDER(const std::string& settings, bool withBootEntry = true)
    {
        _folder = MakeTempFolder("work");
        _userData = MakeTempFolder("user");
        if (!settings.empty())
            WriteText(_folder + "/runtime.ini", settings);
        KMT::ARCHIVE_WRITER writer;
        writer.AddEntry(900, 1, std::string("a text block"));
        if (withBootEntry)
            writer.AddEntry(19001, 1001, std::string("collection placeholder"));
        std::string error;
        EXPECT_TRUE(writer.Write(_folder, "BigFile_PC", &error)) << error;
    }
    ~WORK_FOLDER()
    {
        const std::string command = "rm -rf '" + _folder + "' '" + _userData + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
};

struct CHILD
{
    pid_t _pid = -1;
    int _output = -1;
    int _errors = -1;
    std::string _out;
    std::string _err;

    // Reads both streams until the text appears in standard output or both end.
    bool ReadUntil(const char* text)
    {
        while (_out.find(text) == std::string::npos)
        {
            pollfd fds[2] = {{_output, POLLIN, 0}, {_errors, POLLIN, 0}};
            if (_output < 0 && _errors < 0)
                return false;
            if (poll(fds, 2, -1) < 0)
                return false;
            if (!Drain(fds[0], _output, _out) && !Drain(fds[1], _errors, _err) && _output < 0 && _errors < 0)
                return false;
        }
        return true;
    }
    // Waits for the end; the exit code, or -1 when it did not exit normally.
    int Wait()
    {
        ReadUntil("\x01never\x01");
        int status = 0;
        if (waitpid(_pid, &status, 0) != _pid)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    static bool Drain(const pollfd& fd, int& handle, std::string& into)
    {
        if (handle < 0 || (fd.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            return false;
        char buffer[512];
        const ssize_t n = read(handle, buffer, sizeof(buffer));
        if (n <= 0)
        {
            close(handle);
            handle = -1;
            return true;
        }
        into.append(buffer, static_cast<size_t>(n));
        return true;
    }
};

// Starts the program in the folder; headless unless keepDisplay.
CHILD Start(const WORK_FOLDER& work, bool keepDisplay = false)
{
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        close(err[0]);
        close(err[1]);
        if (chdir(work._folder.c_str()) != 0)
            _exit(126);
        setenv("KMT_USER_DATA_DIR", work._userData.c_str(), 1);
        if (!keepDisplay)
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
        }
        execl(KMT_RUNTIME_PATH, KMT_RUNTIME_PATH, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    CHILD child;
    child._pid = pid;
    child._output = out[0];
    child._errors = err[0];
    return child;
}

unsigned FramesReported(const std::string& output)
{
    const size_t at = output.find("quit after ");
    if (at == std::string::npos)
        return 0;
    return static_cast<unsigned>(std::strtoul(output.c_str() + at + 11, nullptr, 10));
}

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

const char* const SAMPLE_SETTINGS = "[INI]\n\n[INI]\nBigfile=BigFile_PC\nGameObjectCollectionBoot=1001\n"
                                    "EnableSingleRuntime=1\n";

class RuntimeTest : public ::testing::TestWithParam<int>
{
};

TEST_P(RuntimeTest, StartsOnTheDataRunsFramesAndQuitsCleanlyOnSignal)
{
    WORK_FOLDER work(SAMPLE_SETTINGS);
    CHILD child = Start(work);
    ASSERT_GT(child._pid, 0);
    ASSERT_TRUE(child.ReadUntil("kmt_runtime: started\n")) << child._out << child._err;
    // The boot waits for the warm-up thread and then runs from the idle handler.
    ASSERT_TRUE(child.ReadUntil("boot collection")) << child._out;
    usleep(200000);
    ASSERT_EQ(kill(child._pid, GetParam()), 0);
    EXPECT_EQ(child.Wait(), 0) << child._out << child._err;
    EXPECT_TRUE(Contains(child._out, "kmt_runtime: settings read from runtime.ini")) << child._out;
    EXPECT_TRUE(Contains(child._out, "kmt_runtime: archive BigFile_PC opened")) << child._out;
    EXPECT_TRUE(Contains(child._out, "kmt_runtime: boot collection 1001 found in BigFile_PC")) << child._out;
    EXPECT_GT(FramesReported(child._out), 0u) << child._out;
}

INSTANTIATE_TEST_SUITE_P(Signals, RuntimeTest, ::testing::Values(SIGTERM, SIGINT));

TEST(RuntimeStartTest, WithoutSettingsFileUsesDefaultsAndBootsNothing)
{
    WORK_FOLDER work("");
    CHILD child = Start(work);
    ASSERT_TRUE(child.ReadUntil("kmt_runtime: started\n")) << child._out << child._err;
    ASSERT_TRUE(child.ReadUntil("no boot collection")) << child._out;
    ASSERT_EQ(kill(child._pid, SIGTERM), 0);
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_TRUE(Contains(child._out, "no settings file: built-in defaults")) << child._out;
    // No start-up delay by default: nothing is written about one.
    EXPECT_FALSE(Contains(child._out, "Delaying startup")) << child._out;
    // The built-in archive name is the sample's.
    EXPECT_TRUE(Contains(child._out, "archive BigFile_PC opened")) << child._out;
}

TEST(RuntimeStartTest, StartupDelayIsAnnouncedAndWithoutWarmUpTheBootRunsInStartUp)
{
    WORK_FOLDER work("[INI]\n\n[INI]\nStartupDelay=30\nShaderWarmingOptimizationfiles=0\n"
                     "GameObjectCollectionBoot=1001\n");
    CHILD child = Start(work);
    ASSERT_TRUE(child.ReadUntil("kmt_runtime: started\n")) << child._out << child._err;
    ASSERT_EQ(kill(child._pid, SIGTERM), 0);
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_TRUE(Contains(child._out, "kmt_runtime: Delaying startup for 30ms...")) << child._out;
    // Without a warm-up the collection is booted inside the start-up, before it ends.
    const size_t boot = child._out.find("boot collection 1001 found");
    ASSERT_NE(boot, std::string::npos) << child._out;
    EXPECT_LT(boot, child._out.find("kmt_runtime: started")) << child._out;
}

TEST(RuntimeStartTest, MissingBootEntryIsReported)
{
    WORK_FOLDER work(SAMPLE_SETTINGS, false);
    CHILD child = Start(work);
    ASSERT_TRUE(child.ReadUntil("boot collection 1001 not found")) << child._out << child._err;
    ASSERT_EQ(kill(child._pid, SIGTERM), 0);
    EXPECT_EQ(child.Wait(), 0);
}

TEST(RuntimeStartTest, SecondCopyWithSingleRuntimeExitsWithMessage)
{
    WORK_FOLDER work(SAMPLE_SETTINGS);
    CHILD first = Start(work);
    ASSERT_TRUE(first.ReadUntil("kmt_runtime: started\n")) << first._out << first._err;
    CHILD second = Start(work);
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_TRUE(Contains(second._err, "Error: The game is already running.")) << second._err;
    EXPECT_TRUE(Contains(second._out, "kmt_runtime: start-up stopped at single instance")) << second._out;
    // A failed start ends before the engine: no window, no archive, no frame.
    EXPECT_FALSE(Contains(second._out, "started")) << second._out;
    EXPECT_FALSE(Contains(second._out, "archive")) << second._out;
    EXPECT_FALSE(Contains(second._out, "quit after")) << second._out;
    ASSERT_EQ(kill(first._pid, SIGTERM), 0);
    EXPECT_EQ(first.Wait(), 0);
}

TEST(RuntimeStartTest, SecondCopyRunsWhenSingleRuntimeIsOff)
{
    WORK_FOLDER work("[INI]\n\n[INI]\nEnableSingleRuntime=0\n");
    CHILD first = Start(work);
    ASSERT_TRUE(first.ReadUntil("kmt_runtime: started\n")) << first._out << first._err;
    CHILD second = Start(work);
    ASSERT_TRUE(second.ReadUntil("kmt_runtime: started\n")) << second._out << second._err;
    ASSERT_EQ(kill(second._pid, SIGTERM), 0);
    ASSERT_EQ(kill(first._pid, SIGTERM), 0);
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_EQ(first.Wait(), 0);
}

// Run under a virtual display (ctest's app_window_under_xvfb): the window is a real one.
TEST(RuntimeWindowTest, OpensAWindowWhereThereIsADisplay)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == 0)
        GTEST_SKIP() << "no display";
    WORK_FOLDER work(SAMPLE_SETTINGS);
    CHILD child = Start(work, true);
    ASSERT_TRUE(child.ReadUntil("kmt_runtime: started\n")) << child._out << child._err;
    usleep(200000);
    ASSERT_EQ(kill(child._pid, SIGTERM), 0);
    EXPECT_EQ(child.Wait(), 0) << child._err;
    EXPECT_TRUE(Contains(child._out, "window 1024x576 opened (x11)")) << child._out;
    EXPECT_GT(FramesReported(child._out), 0u) << child._out;
}
} // namespace
