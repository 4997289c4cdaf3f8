// End to end: the built kmt_runtime, headless, retrieves the stored relay graph, gives container
// 2:100 the variables "In" and "Out", connects the graph's alias to it, activates it, and watches
// "Out" with a variable controller whose handler writes the value the graph copied.
#include "testing/program.h"
#include "testing/temp_folder.h"
#include "tools/archive_writer.h"
#include "tools/sample_graphs.h"
#include "tools/stored_communicators.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace
{
using KMT::TESTING::PROGRAM;
using KMT::TESTING::PROGRAM_START;
using KMT::TESTING::TEMP_FOLDER;

// The text the README shows.
const char* const GRAPH_CALL =
    "local g = Retrieve(42, 100) g:Load() local c = Retrieve(2, 100) c:Load() "
    "c:AddLocalVariableFloat('In', 2.5) c:AddLocalVariableFloat('Out', 0) "
    "g:ConnectAlias('Target', c) g:Activate() "
    "KMR.watch = {_Instance = NewOS('watch', 43, 0)} "
    "function KMR.watch:OnChanged() WriteBufferToFile(tostring(c:GetVariableFloat('Out')), 'out.txt') "
    "KMT.KERNEL.Quit() end "
    "KMR.watch._Instance:SetVariableContainer(c) KMR.watch._Instance:SetVariableName('Out') "
    "KMR.watch._Instance:Start()";

TEST(VariableGraphRuntimeTest, TheStoredGraphCopiesInToOutAndTheControllerSeesIt)
{
    TEMP_FOLDER folder("runtime_graph_work");
    TEMP_FOLDER userData("runtime_graph_user");
    KMT::TESTING::WriteWholeFile(folder / "runtime.ini", "[INI]\nBigfile=BigFile_PC\n");
    KMT::ARCHIVE_WRITER writer;
    KMT::AddStoredCommunicatorSample(writer);
    KMT::AddVariableConnectorSample(writer);
    std::string error;
    ASSERT_TRUE(writer.Write(folder.Path(), "BigFile_PC", &error)) << error;

    PROGRAM_START start;
    start._path = KMT_RUNTIME_PATH;
    start._arguments = {"--call", GRAPH_CALL};
    start._folder = folder.Path();
    start._environment = {{"KMT_USER_DATA_DIR", userData.Path()}};
    start._unset = {"KMT_INPUT_SCRIPT"};
    PROGRAM program(start);
    ASSERT_TRUE(program.ReadUntil("boot collection")) << program.Output() << program.Errors();
    // The graph runs on the frames after the call, the controller's event after that: wait
    // (bounded) for the file; the handler then ends the program.
    std::string seen;
    for (int i = 0; i < 1000 && seen.empty(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        seen = KMT::TESTING::ReadWholeText(folder / "out.txt");
    }
    EXPECT_EQ(program.StopAndWait(), 0);
    EXPECT_EQ(seen, "2.5") << program.Output() << program.Errors();
    EXPECT_EQ(program.Errors().find("Script Error"), std::string::npos) << program.Errors();
}
} // namespace
