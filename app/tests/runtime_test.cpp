// Runs the built kmt_runtime in a temporary working folder (settings file and archive written
// here), stops it with a signal and checks its exit code and what it wrote.
#include "testing/program.h"
#include "testing/temp_folder.h"
#include "tools/archive_writer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
using KMT::TESTING::PROGRAM;
using KMT::TESTING::PROGRAM_START;
using KMT::TESTING::TEMP_FOLDER;

// A working folder with a settings file (unless empty) and an archive holding the boot
// collection's stored instance, and a folder for the user data.
struct WORK_FOLDER
{
    TEMP_FOLDER _folder{"runtime_work"};
    TEMP_FOLDER _userData{"runtime_user"};

    explicit WORK_FOLDER(const std::string& settings, bool withBootEntry = true)
    {
        if (!settings.empty())
            KMT::TESTING::WriteWholeFile(_folder / "runtime.ini", settings);
        KMT::ARCHIVE_WRITER writer;
        writer.AddEntry(900, 1, std::string("a text block"));
        if (withBootEntry)
            writer.AddEntry(19001, 1001, std::string("collection placeholder"));
        std::string error;
        EXPECT_TRUE(writer.Write(_folder.Path(), "BigFile_PC", &error)) << error;
    }
};

// Starts the program in the folder; headless unless keepDisplay.
PROGRAM_START Start(const WORK_FOLDER& work, bool keepDisplay = false)
{
    PROGRAM_START start;
    start._path = KMT_RUNTIME_PATH;
    start._folder = work._folder.Path();
    start._environment = {{"KMT_USER_DATA_DIR", work._userData.Path()}};
    start._headless = !keepDisplay;
    return start;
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
    PROGRAM child(Start(work));
    ASSERT_TRUE(child.IsStarted());
    ASSERT_TRUE(child.ReadUntil("kmt_runtime: started\n")) << child.Output() << child.Errors();
    // The boot waits for the warm-up thread and then runs from the idle handler.
    ASSERT_TRUE(child.ReadUntil("boot collection")) << child.Output();
    usleep(200000);
    ASSERT_TRUE(child.Signal(GetParam()));
    EXPECT_EQ(child.Wait(), 0) << child.Output() << child.Errors();
    EXPECT_TRUE(Contains(child.Output(), "kmt_runtime: settings read from runtime.ini")) << child.Output();
    EXPECT_TRUE(Contains(child.Output(), "kmt_runtime: archive BigFile_PC opened")) << child.Output();
    EXPECT_TRUE(Contains(child.Output(), "kmt_runtime: boot collection 1001 found in BigFile_PC"))
        << child.Output();
    EXPECT_GT(FramesReported(child.Output()), 0u) << child.Output();
}

INSTANTIATE_TEST_SUITE_P(Signals, RuntimeTest, ::testing::Values(SIGTERM, SIGINT));

TEST(RuntimeStartTest, WithoutSettingsFileUsesDefaultsAndBootsNothing)
{
    WORK_FOLDER work("");
    PROGRAM child(Start(work));
    ASSERT_TRUE(child.ReadUntil("kmt_runtime: started\n")) << child.Output() << child.Errors();
    ASSERT_TRUE(child.ReadUntil("no boot collection")) << child.Output();
    ASSERT_TRUE(child.Signal(SIGTERM));
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_TRUE(Contains(child.Output(), "no settings file: built-in defaults")) << child.Output();
    // No start-up delay by default: nothing is written about one.
    EXPECT_FALSE(Contains(child.Output(), "Delaying startup")) << child.Output();
    // The built-in archive name is the sample's.
    EXPECT_TRUE(Contains(child.Output(), "archive BigFile_PC opened")) << child.Output();
}

TEST(RuntimeStartTest, StartupDelayIsAnnouncedAndWithoutWarmUpTheBootRunsInStartUp)
{
    WORK_FOLDER work("[INI]\n\n[INI]\nStartupDelay=30\nShaderWarmingOptimizationfiles=0\n"
                     "GameObjectCollectionBoot=1001\n");
    PROGRAM child(Start(work));
    ASSERT_TRUE(child.ReadUntil("kmt_runtime: started\n")) << child.Output() << child.Errors();
    ASSERT_TRUE(child.Signal(SIGTERM));
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_TRUE(Contains(child.Output(), "kmt_runtime: Delaying startup for 30ms...")) << child.Output();
    // Without a warm-up the collection is booted inside the start-up, before it ends.
    const size_t boot = child.Output().find("boot collection 1001 found");
    ASSERT_NE(boot, std::string::npos) << child.Output();
    EXPECT_LT(boot, child.Output().find("kmt_runtime: started")) << child.Output();
}

TEST(RuntimeStartTest, MissingBootEntryIsReported)
{
    WORK_FOLDER work(SAMPLE_SETTINGS, false);
    PROGRAM child(Start(work));
    ASSERT_TRUE(child.ReadUntil("boot collection 1001 not found")) << child.Output() << child.Errors();
    ASSERT_TRUE(child.Signal(SIGTERM));
    EXPECT_EQ(child.Wait(), 0);
}

TEST(RuntimeStartTest, SecondCopyWithSingleRuntimeExitsWithMessage)
{
    WORK_FOLDER work(SAMPLE_SETTINGS);
    PROGRAM first(Start(work));
    ASSERT_TRUE(first.ReadUntil("kmt_runtime: started\n")) << first.Output() << first.Errors();
    PROGRAM second(Start(work));
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_TRUE(Contains(second.Errors(), "Error: The game is already running.")) << second.Errors();
    EXPECT_TRUE(Contains(second.Output(), "kmt_runtime: start-up stopped at single instance"))
        << second.Output();
    // A failed start ends before the engine: no window, no archive, no frame.
    EXPECT_FALSE(Contains(second.Output(), "started")) << second.Output();
    EXPECT_FALSE(Contains(second.Output(), "archive")) << second.Output();
    EXPECT_FALSE(Contains(second.Output(), "quit after")) << second.Output();
    ASSERT_TRUE(first.Signal(SIGTERM));
    EXPECT_EQ(first.Wait(), 0);
}

TEST(RuntimeStartTest, SecondCopyRunsWhenSingleRuntimeIsOff)
{
    WORK_FOLDER work("[INI]\n\n[INI]\nEnableSingleRuntime=0\n");
    PROGRAM first(Start(work));
    ASSERT_TRUE(first.ReadUntil("kmt_runtime: started\n")) << first.Output() << first.Errors();
    PROGRAM second(Start(work));
    ASSERT_TRUE(second.ReadUntil("kmt_runtime: started\n")) << second.Output() << second.Errors();
    ASSERT_TRUE(second.Signal(SIGTERM));
    ASSERT_TRUE(first.Signal(SIGTERM));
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
    PROGRAM child(Start(work, true));
    ASSERT_TRUE(child.ReadUntil("kmt_runtime: started\n")) << child.Output() << child.Errors();
    usleep(200000);
    ASSERT_TRUE(child.Signal(SIGTERM));
    EXPECT_EQ(child.Wait(), 0) << child.Errors();
    EXPECT_TRUE(Contains(child.Output(), "window 1024x576 opened (x11)")) << child.Output();
    EXPECT_GT(FramesReported(child.Output()), 0u) << child.Output();
}
} // namespace
