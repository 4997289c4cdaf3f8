// Runs the built kmt_runtime with "--call" texts on an archive holding stored communicators: the
// script retrieves them, calls their methods and writes what it saw to a file; errors go through
// the script error path.
#include "tools/archive_writer.h"
#include "tools/stored_communicators.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
struct CALL_FOLDER
{
    std::string _folder;
    std::string _userData;

    CALL_FOLDER()
    {
        _folder = Make("call_work");
        _userData = Make("call_user");
        std::ofstream(_folder + "/runtime.ini") << "[INI]\n\n[INI]\nBigfile=BigFile_PC\n";
        KMT::ARCHIVE_WRITER writer;
        KMT::AddStoredCommunicatorSample(writer);
        std::string error;
        EXPECT_TRUE(writer.Write(_folder, "BigFile_PC", &error)) << error;
    }
    ~CALL_FOLDER()
    {
        const std::string command = "rm -rf '" + _folder + "' '" + _userData + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    static std::string Make(const char* tag)
    {
        std::string pattern = std::string("/tmp/kmt_runtime_") + tag + "_XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        const char* made = mkdtemp(buffer.data());
        return made != nullptr ? std::string(made) : std::string();
    }
    std::string Read(const char* name) const
    {
        std::ifstream in(_folder + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// The program, headless, in the folder with "--call" and the text; both streams collected.
struct PROGRAM
{
    pid_t _pid = -1;
    int _streams[2] = {-1, -1};
    std::string _text[2];

    // inputScript: a file of scripted input in the working folder, or empty for none.
    PROGRAM(const CALL_FOLDER& work, const std::string& call, const char* inputScript = "")
    {
        int out[2];
        int err[2];
        if (pipe(out) != 0 || pipe(err) != 0)
            return;
        _pid = fork();
        if (_pid == 0)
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
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            if (inputScript[0] != 0)
                setenv("KMT_INPUT_SCRIPT", inputScript, 1);
            else
                unsetenv("KMT_INPUT_SCRIPT");
            execl(KMT_RUNTIME_PATH, KMT_RUNTIME_PATH, "--call", call.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        _streams[0] = out[0];
        _streams[1] = err[0];
    }
    // Reads until standard output holds the text or both streams end.
    bool ReadUntil(const char* text) { return ReadUntilCount(text, 1); }
    // Reads until standard output holds the text count times or both streams end.
    bool ReadUntilCount(const char* text, size_t count)
    {
        while (Count(text) < count)
        {
            if (!ReadOnce())
                return false;
        }
        return true;
    }
    size_t Count(const char* text) const
    {
        size_t found = 0;
        for (size_t at = _text[0].find(text); at != std::string::npos; at = _text[0].find(text, at + 1))
            ++found;
        return found;
    }
    // Waits for either stream and reads what it has; false once both have ended.
    bool ReadOnce()
    {
        if (_streams[0] < 0 && _streams[1] < 0)
            return false;
        pollfd fds[2] = {{_streams[0], POLLIN, 0}, {_streams[1], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            return false;
        for (int i = 0; i < 2; ++i)
        {
            if (_streams[i] < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            char buffer[512];
            const ssize_t n = read(_streams[i], buffer, sizeof(buffer));
            if (n <= 0)
            {
                close(_streams[i]);
                _streams[i] = -1;
            }
            else
                _text[i].append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
    int StopAndWait()
    {
        if (_pid <= 0 || kill(_pid, SIGTERM) != 0)
            return -1;
        ReadUntil("\x01never\x01");
        int status = 0;
        if (waitpid(_pid, &status, 0) != _pid)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST(ScriptCallRuntimeTest, CallRetrievesStoredCommunicatorsAndWritesWhatItSaw)
{
    CALL_FOLDER work;
    const std::string call =
        "local c = Retrieve(2, 100) c:Load() local r = Retrieve(65, 101) "
        "WriteBufferToFile('container=' .. c:GetType() .. ':' .. c:GetID() .. ' loaded=' .. "
        "tostring(c:IsLoaded()) "
        ".. ' raw=' .. r:GetType() .. ':' .. r:GetID() .. ' has=' .. tostring(HasHandle(r)) "
        ".. ' missing=' .. tostring(TryNewOS('', 2, 999)), 'seen.txt')";
    PROGRAM program(work, call);
    ASSERT_TRUE(program.ReadUntil("boot collection")) << program._text[0] << program._text[1];
    EXPECT_EQ(program.StopAndWait(), 0);
    EXPECT_EQ(work.Read("seen.txt"), "container=2:100 loaded=true raw=65:101 has=true missing=nil")
        << program._text[0] << program._text[1];
    EXPECT_EQ(program._text[1].find("Script Error"), std::string::npos) << program._text[1];
}

// A scripted pad presses its right-stick button twice: "Immediate.lua" runs once per press.
TEST(ScriptCallRuntimeTest, ScriptedRightStickPressesRunTheImmediateScript)
{
    CALL_FOLDER work;
    std::ofstream(work._folder + "/Immediate.lua")
        << "presses = (presses or 0) + 1 "
           "WriteBufferToFile('presses=' .. presses, 'immediate.txt')";
    // Past the input manager's first second, during which input reads zero.
    std::ofstream(work._folder + "/input.txt") << "1500 pad0 R3 1\n1600 pad0 R3 0\n"
                                                  "1800 pad0 R3 1\n1900 pad0 R3 0\n";
    PROGRAM program(work, "started = true", "input.txt");
    ASSERT_TRUE(program.ReadUntil("input: script input.txt loaded, 4 lines"))
        << program._text[0] << program._text[1];
    ASSERT_TRUE(program.ReadUntilCount("immediate script Immediate.lua ran: 0", 2))
        << program._text[0] << program._text[1];
    EXPECT_EQ(program.StopAndWait(), 0);
    EXPECT_EQ(program.Count("immediate script Immediate.lua ran"), 2u) << program._text[0];
    EXPECT_EQ(work.Read("immediate.txt"), "presses=2") << program._text[0] << program._text[1];
}

// A call starts two player input controllers: "Cross" hears a scripted pad, "Space" a scripted key.
TEST(ScriptCallRuntimeTest, PlayerInputControllersHearScriptedPadsAndKeys)
{
    CALL_FOLDER work;
    std::ofstream(work._folder + "/input.txt") << "1500 pad0 Cross 1\n1600 pad0 Cross 0\n"
                                                  "1700 key Space 1\n1800 key Space 0\n";
    const std::string call =
        "pad = NewOS('pad', 4673, 0) KMR.pad = {} function KMR.pad:OnPressed() "
        "WriteBufferToFile('cross', 'cross.txt') end pad:SetObjectVariableName('Cross') pad:Start() "
        "key = NewOS('key', 4673, 0) KMR.key = {} function KMR.key:OnPressed() "
        "WriteBufferToFile('space', 'space.txt') end "
        "key:SetObjectVariableName('Space') key:Start()";
    PROGRAM program(work, call, "input.txt");
    ASSERT_TRUE(program.ReadUntil("input: script input.txt loaded, 4 lines"))
        << program._text[0] << program._text[1];
    ASSERT_TRUE(program.ReadUntil("running script call")) << program._text[0] << program._text[1];
    // The last scripted line is due 1.8 s into the main loop; its press is delivered a frame later.
    for (int i = 0; i < 400 && work.Read("space.txt").empty(); ++i)
        usleep(10000);
    EXPECT_EQ(program.StopAndWait(), 0);
    EXPECT_EQ(work.Read("cross.txt"), "cross") << program._text[0] << program._text[1];
    EXPECT_EQ(work.Read("space.txt"), "space") << program._text[0] << program._text[1];
    EXPECT_EQ(program._text[1].find("Script Error"), std::string::npos) << program._text[1];
}

TEST(ScriptCallRuntimeTest, FailingCallIsReportedAndTheProgramGoesOn)
{
    CALL_FOLDER work;
    PROGRAM program(work, "WriteBufferToFile(42, 'never.txt')");
    ASSERT_TRUE(program.ReadUntil("boot collection")) << program._text[0] << program._text[1];
    EXPECT_EQ(program.StopAndWait(), 0);
    EXPECT_NE(program._text[1].find("Script Error : "), std::string::npos) << program._text[1];
    EXPECT_NE(program._text[1].find("string expected, got number"), std::string::npos) << program._text[1];
    EXPECT_EQ(work.Read("never.txt"), "");
}

// The variable store reaches scripts through the hooks start-up installs.
TEST(ScriptCallRuntimeTest, CallUsesCommunicatorVariables)
{
    CALL_FOLDER work;
    const std::string call =
        "local r = Retrieve(65, 101) local before = r:HasVariable('ThisCommunicator') "
        "r:AddLocalVariableInt('n', 5) r:AddLocalVariableInt('n', 9) r:SetVariableInt('ThisCommunicator', 3) "
        "r:AddLocalVariableString('s', 'text') "
        "WriteBufferToFile('before=' .. before .. ' n=' .. r:GetVariableInt('n') .. ' self=' .. "
        "r:HasVariable('ThisCommunicator') .. ' absent=' .. r:GetVariableInt('absent') .. ' s=' .. "
        "r:GetVariableString('s') .. ' type=' .. r:GetType(), 'vars.txt')";
    PROGRAM program(work, call);
    ASSERT_TRUE(program.ReadUntil("boot collection")) << program._text[0] << program._text[1];
    EXPECT_EQ(program.StopAndWait(), 0);
    EXPECT_EQ(work.Read("vars.txt"), "before=-1 n=5 self=6 absent=7777 s=text type=65")
        << program._text[0] << program._text[1];
    EXPECT_EQ(program._text[1].find("Script Error"), std::string::npos) << program._text[1];
}
} // namespace
