// Runs the built kmt_runtime with "--call" texts on an archive holding stored communicators: the
// script retrieves them, calls their methods and writes what it saw to a file; errors go through
// the script error path.
#include "testing/program.h"
#include "testing/temp_folder.h"
#include "tools/archive_writer.h"
#include "tools/stored_communicators.h"

#include <gtest/gtest.h>

#include <string>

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
        std::string error;
        EXPECT_TRUE(writer.Write(_folder.Path(), "BigFile_PC", &error)) << error;
    }
    std::string Read(const char* name) const { return KMT::TESTING::ReadWholeText(_folder / name); }
};

// The program, headless, in the folder with "--call" and the text.
PROGRAM_START CallStart(const CALL_FOLDER& work, const std::string& call)
{
    PROGRAM_START start;
    start._path = KMT_RUNTIME_PATH;
    start._arguments = {"--call", call};
    start._folder = work._folder.Path();
    start._environment = {{"KMT_USER_DATA_DIR", work._userData.Path()}};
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
} // namespace
