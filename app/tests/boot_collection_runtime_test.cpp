// Runs the built kmt_runtime headless on the sample archive: the boot collection's objects are
// made, registered and activated before a "--call" text runs, which finds their script tables.
#include "testing/program.h"
#include "testing/temp_folder.h"
#include "tools/archive_writer.h"
#include "tools/sample_archive.h"
#include "tools/stored_game_object_groups.h"

#include "kernel/io/data_node.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using KMT::TESTING::PROGRAM;
using KMT::TESTING::PROGRAM_START;
using KMT::TESTING::TEMP_FOLDER;

// The sample's settings; without the shader warm-up the boot runs inside the start-up, before the
// calls.
const char* const BOOT_SETTINGS = "[INI]\n\n[INI]\nBigfile=BigFile_PC\nGameObjectCollectionBoot=1001\n"
                                  "ShaderWarmingOptimizationfiles=0\n";

// Counts the KMScript tables of game objects and writes the count to a file.
const char* const COUNT_CALL =
    "local n = 0 for k, v in pairs(KMScript) do "
    "if type(v) == 'table' and string.sub(k, 1, 3) == 'GO_' then n = n + 1 end end "
    "WriteBufferToFile(tostring(n), 'objects.txt')";

struct BOOT_FOLDER
{
    TEMP_FOLDER _folder{"runtime_boot_work"};
    TEMP_FOLDER _userData{"runtime_boot_user"};

    explicit BOOT_FOLDER(const char* settings)
    {
        KMT::TESTING::WriteWholeFile(_folder / "runtime.ini", settings);
        KMT::ARCHIVE_WRITER writer;
        KMT::AddSampleArchiveContents(writer);
        KMT::AddGameObjectGroupSample(writer);
        std::string error;
        EXPECT_TRUE(writer.Write(_folder.Path(), KMT::SAMPLE_ARCHIVE_NAME, &error)) << error;
    }
    std::string Read(const char* name) const { return KMT::TESTING::ReadWholeText(_folder / name); }
};

PROGRAM_START BootStart(const BOOT_FOLDER& work, const char* call)
{
    PROGRAM_START start;
    start._path = KMT_RUNTIME_PATH;
    start._arguments = {"--call", call};
    start._folder = work._folder.Path();
    start._environment = {{"KMT_USER_DATA_DIR", work._userData.Path()}};
    start._unset = {"KMT_INPUT_SCRIPT"};
    return start;
}

// Objects of the sample's groups: abstract ones and the others.
unsigned SampleObjectCount()
{
    unsigned count = 0;
    for (const char* json : {KMT::SAMPLE_PARENT_GROUP_JSON, KMT::SAMPLE_CHILD_GROUP_JSON})
    {
        KMT::DATA_NODE root;
        EXPECT_TRUE(root.ParseJson(json, static_cast<KMT::u32>(std::string(json).size())));
        count += root.GetChild("Abstract").GetChildCount() + root.GetChild("Objects").GetChildCount();
    }
    return count;
}

TEST(BootCollectionRuntimeTest, BootedObjectsHaveScriptTablesWhenTheCallRuns)
{
    BOOT_FOLDER work(BOOT_SETTINGS);
    PROGRAM program(BootStart(work, COUNT_CALL));
    ASSERT_TRUE(program.ReadUntil("kmt_runtime: started\n")) << program.Output() << program.Errors();
    EXPECT_EQ(program.StopAndWait(), 0) << program.Errors();
    const std::string& output = program.Output();
    const size_t boot = output.find("boot collection 1001 found in BigFile_PC");
    ASSERT_NE(boot, std::string::npos) << output;
    EXPECT_LT(boot, output.find("running script call")) << output;
    EXPECT_EQ(SampleObjectCount(), 3u);
    EXPECT_EQ(work.Read("objects.txt"), std::to_string(SampleObjectCount())) << output << program.Errors();
    EXPECT_EQ(program.Errors().find("Script Error"), std::string::npos) << program.Errors();
}

TEST(BootCollectionRuntimeTest, WithoutABootCollectionNoObjectExists)
{
    BOOT_FOLDER work("[INI]\n\n[INI]\nBigfile=BigFile_PC\nShaderWarmingOptimizationfiles=0\n");
    PROGRAM program(BootStart(work, COUNT_CALL));
    ASSERT_TRUE(program.ReadUntil("kmt_runtime: started\n")) << program.Output() << program.Errors();
    EXPECT_EQ(program.StopAndWait(), 0) << program.Errors();
    EXPECT_NE(program.Output().find("no boot collection"), std::string::npos) << program.Output();
    EXPECT_EQ(work.Read("objects.txt"), "0") << program.Output() << program.Errors();
}
} // namespace
