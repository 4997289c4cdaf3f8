// Runs the built kmt_runtime with "--call" texts on an archive holding stored communicators: the
// script retrieves them, calls their methods and writes what it saw to a file; errors go through
// the script error path.
#include "testing/program.h"
#include "testing/temp_folder.h"
#include "tools/archive_writer.h"
#include "tools/stored_communicators.h"
#include "tools/stored_instance_lists.h"

#include <gtest/gtest.h>

#include <fstream>
#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
using KMT::TESTING::PROGRAM;
using KMT::TESTING::PROGRAM_START;
using KMT::TESTING::TEMP_FOLDER;

struct CALL_FOLDER
{
    TEMP_FOLDER _folder{"runtime_call_work"};
    TEMP_FOLDER _userData{"runtime_call_user"};

    CALL_FOLDER()
    {
        KMT::TESTING::WriteWholeFile(_folder / "runtime.ini", "[INI]\n\n[INI]\nBigfile=BigFile_PC\n");
        KMT::ARCHIVE_WRITER writer;
        KMT::AddStoredCommunicatorSample(writer);
        KMT::AddInstanceListSample(writer);
        KMT::AddStoredCommunicatorFixture(writer);
        KMT::AddAttributeContainerFixture(writer);
        std::string error;
        EXPECT_TRUE(writer.Write(_folder.Path(), "BigFile_PC", &error)) << error;
    }
    std::string Read(const char* name) const { return KMT::TESTING::ReadWholeText(_folder / name); }
};

// The program, headless, in the folder with "--call" and the text. inputScript: a file of
// scripted input in the working folder, or empty for none.
PROGRAM_START CallStart(const CALL_FOLDER& work, const std::string& call, const char* inputScript = "")
{
    PROGRAM_START start;
    start._path = KMT_RUNTIME_PATH;
    start._arguments = {"--call", call};
    start._folder = work._folder.Path();
    start._environment = {{"KMT_USER_DATA_DIR", work._userData.Path()}};
    if (inputScript[0] != 0)
        start._environment.emplace_back("KMT_INPUT_SCRIPT", inputScript);
    else
        start._unset = {"KMT_INPUT_SCRIPT"};
    return start;
}

TEST(ScriptCallRuntimeTest, CallRetrievesStoredCommunicatorsAndWritesWhatItSaw)
{
    CALL_FOLDER work;
    const std::string call =
        "local c = Retrieve(2, 100) c:Load() local r = Retrieve(65, 101) "
        "WriteBufferToFile('container=' .. c:GetType() .. ':' .. c:GetID() .. ' loaded=' .. "
        "tostring(c:IsLoaded()) "
        ".. ' raw=' .. r:GetType() .. ':' .. r:GetID() .. ' has=' .. tostring(HasHandle(r)) "
        ".. ' missing=' .. tostring(TryNewOS('', 2, 999)), 'seen.txt')";
    PROGRAM program(CallStart(work, call));
    ASSERT_TRUE(program.ReadUntil("boot collection")) << program.Output() << program.Errors();
    EXPECT_EQ(program.StopAndWait(), 0);
    EXPECT_EQ(work.Read("seen.txt"), "container=2:100 loaded=true raw=65:101 has=true missing=nil")
        << program.Output() << program.Errors();
    EXPECT_EQ(program.Errors().find("Script Error"), std::string::npos) << program.Errors();
}

TEST(ScriptCallRuntimeTest, CallReadsAVectorFillsContainersAndIteratesAStoredList)
{
    CALL_FOLDER work;
    const std::string call =
        "local v = Retrieve(39, 10) local vector = v:GetNbrElements() .. ',' .. v:GetInt(0) .. ',' .. "
        "v:GetInt(1) .. ',' .. v:GetInt(3) "
        "local pushed = NewOS('pushed', 39, 0) pushed:PushCI(Retrieve(65, 100)) pushed:PushCI(Retrieve(65, "
        "101)) "
        "local l = Retrieve(35, 200) local n = l:GetNbrElements() "
        "local m = NewOS('made', 35, 0) m:Add(Retrieve(65, 100)) m:Add(Retrieve(65, 101)) "
        "seen = 'vector=' .. vector .. ' pushed=' .. pushed:GetNbrElements() .. ' n=' .. n .. "
        "' made=' .. m:GetNbrElements() "
        "KMR.iter = {_Instance = NewOS('iter', 58, 0)} "
        "function KMR.iter:OnItem(h) seen = seen .. ' ' .. h:GetType() .. ':' .. h:GetID() "
        "WriteBufferToFile(seen, 'items.txt') end "
        "KMR.iter._Instance:SetList(l) KMR.iter._Instance:Start()";
    PROGRAM program(CallStart(work, call));
    ASSERT_TRUE(program.ReadUntil("boot collection")) << program.Output() << program.Errors();
    // The handlers run on the frames after the call: wait (bounded) for the third element.
    const std::string tail = " 65:100 65:101";
    std::string items;
    for (int i = 0; i < 1000 && items.find(tail) == std::string::npos; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        items = work.Read("items.txt");
    }
    EXPECT_EQ(program.StopAndWait(), 0);
    EXPECT_EQ(items.rfind("vector=4,5,7,5 pushed=2 n=3 made=2 65:-", 0), 0u) << items << program.Errors();
    EXPECT_EQ(items.size() > tail.size() ? items.substr(items.size() - tail.size()) : items, tail) << items;
    EXPECT_EQ(program.Errors().find("Script Error"), std::string::npos) << program.Errors();
}

// A scripted pad presses its right-stick button twice: "Immediate.lua" runs once per press.
TEST(ScriptCallRuntimeTest, ScriptedRightStickPressesRunTheImmediateScript)
{
    CALL_FOLDER work;
    std::ofstream(work._folder / "Immediate.lua")
        << "presses = (presses or 0) + 1 "
           "WriteBufferToFile('presses=' .. presses, 'immediate.txt')";
    // Past the input manager's first second, during which input reads zero.
    std::ofstream(work._folder / "input.txt") << "1500 pad0 R3 1\n1600 pad0 R3 0\n"
                                                 "1800 pad0 R3 1\n1900 pad0 R3 0\n";
    PROGRAM program(CallStart(work, "started = true", "input.txt"));
    ASSERT_TRUE(program.ReadUntil("input: script input.txt loaded, 4 lines"))
        << program.Output() << program.Errors();
    ASSERT_TRUE(program.ReadUntilCount("immediate script Immediate.lua ran: 0", 2))
        << program.Output() << program.Errors();
    EXPECT_EQ(program.StopAndWait(), 0);
    EXPECT_EQ(program.Count("immediate script Immediate.lua ran"), 2u) << program.Output();
    EXPECT_EQ(work.Read("immediate.txt"), "presses=2") << program.Output() << program.Errors();
}

// A call starts two player input controllers: "Cross" hears a scripted pad, "Space" a scripted key.
TEST(ScriptCallRuntimeTest, PlayerInputControllersHearScriptedPadsAndKeys)
{
    CALL_FOLDER work;
    std::ofstream(work._folder / "input.txt") << "1500 pad0 Cross 1\n1600 pad0 Cross 0\n"
                                                 "1700 key Space 1\n1800 key Space 0\n";
    const std::string call =
        "pad = NewOS('pad', 4673, 0) KMR.pad = {} function KMR.pad:OnPressed() "
        "WriteBufferToFile('cross', 'cross.txt') end pad:SetObjectVariableName('Cross') pad:Start() "
        "key = NewOS('key', 4673, 0) KMR.key = {} function KMR.key:OnPressed() "
        "WriteBufferToFile('space', 'space.txt') end "
        "key:SetObjectVariableName('Space') key:Start()";
    PROGRAM program(CallStart(work, call, "input.txt"));
    ASSERT_TRUE(program.ReadUntil("input: script input.txt loaded, 4 lines"))
        << program.Output() << program.Errors();
    ASSERT_TRUE(program.ReadUntil("running script call")) << program.Output() << program.Errors();
    // The last scripted line is due 1.8 s into the main loop; its press is delivered a frame later.
    for (int i = 0; i < 400 && work.Read("space.txt").empty(); ++i)
        usleep(10000);
    EXPECT_EQ(program.StopAndWait(), 0);
    EXPECT_EQ(work.Read("cross.txt"), "cross") << program.Output() << program.Errors();
    EXPECT_EQ(work.Read("space.txt"), "space") << program.Output() << program.Errors();
    EXPECT_EQ(program.Errors().find("Script Error"), std::string::npos) << program.Errors();
}

TEST(ScriptCallRuntimeTest, FailingCallIsReportedAndTheProgramGoesOn)
{
    CALL_FOLDER work;
    PROGRAM program(CallStart(work, "WriteBufferToFile(42, 'never.txt')"));
    ASSERT_TRUE(program.ReadUntil("boot collection")) << program.Output() << program.Errors();
    EXPECT_EQ(program.StopAndWait(), 0);
    EXPECT_NE(program.Errors().find("Script Error : "), std::string::npos) << program.Errors();
    EXPECT_NE(program.Errors().find("string expected, got number"), std::string::npos) << program.Errors();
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
    PROGRAM program(CallStart(work, call));
    ASSERT_TRUE(program.ReadUntil("boot collection")) << program.Output() << program.Errors();
    EXPECT_EQ(program.StopAndWait(), 0);
    EXPECT_EQ(work.Read("vars.txt"), "before=-1 n=5 self=6 absent=7777 s=text type=65")
        << program.Output() << program.Errors();
    EXPECT_EQ(program.Errors().find("Script Error"), std::string::npos) << program.Errors();
}
} // namespace
