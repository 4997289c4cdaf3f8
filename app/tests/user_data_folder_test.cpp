// The repair of a misencoded user data folder, folder-tree deletion, the instance lock and
// the monitor count, each against a temporary data root.
#include "app/user_data_folder.h"

#include "platform/user_folders/user_folders.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace KMT
{
namespace
{
namespace fs = std::filesystem;

class UserDataFolderTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        ReleaseInstanceLock();
        unsetenv("KMT_USER_DATA_DIR");
    }
    void UseRoot(const fs::path& root) { setenv("KMT_USER_DATA_DIR", root.c_str(), 1); }
    static void WriteFile(const fs::path& path, const char* text)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    static std::string ReadFile(const fs::path& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TESTING::TEMP_FOLDER _temp{"user"};
    fs::path _base = _temp.Path();
};

// "José" in UTF-8, and its misencoded form.
const char* const ACCENTED = "Jos\xC3\xA9";
const char* const MISENCODED = "Jos\xC3\x83\xC2\xA9";
} // namespace

TEST_F(UserDataFolderTest, MisencodedPathDoublesEveryHighByte)
{
    EXPECT_STREQ(MisencodedPath(STRING(ACCENTED)).GetData(), MISENCODED);
    EXPECT_STREQ(MisencodedPath(STRING("/plain/path")).GetData(), "/plain/path");
    UseRoot(_base / "root");
    EXPECT_STREQ(GetUserDataFolder().GetData(), (_base / "root/Kelmoor/Wrenfall").c_str());
}

TEST_F(UserDataFolderTest, AsciiFolderIsNeverMoved)
{
    UseRoot(_base / "plain");
    WriteFile(_base / "plain/Kelmoor/Wrenfall/save.kmsav", "data");
    FixUserDataFolder();
    EXPECT_EQ(ReadFile(_base / "plain/Kelmoor/Wrenfall/save.kmsav"), "data");
    EXPECT_FALSE(fs::exists(_base / "plain/Kelmoor/temp_Wrenfall_temp"));
}

TEST_F(UserDataFolderTest, MisencodedFolderMovesToItsCorrectName)
{
    UseRoot(_base / ACCENTED);
    WriteFile(_base / MISENCODED / "Kelmoor/Wrenfall/save.kmsav", "old");
    FixUserDataFolder();
    EXPECT_EQ(ReadFile(_base / ACCENTED / "Kelmoor/Wrenfall/save.kmsav"), "old");
    EXPECT_FALSE(fs::exists(_base / MISENCODED / "Kelmoor/Wrenfall"));
    EXPECT_FALSE(fs::exists(_base / MISENCODED / "Kelmoor/temp_Wrenfall_temp"));
}

TEST_F(UserDataFolderTest, WhenBothExistTheMisencodedOneIsDeleted)
{
    UseRoot(_base / ACCENTED);
    WriteFile(_base / MISENCODED / "Kelmoor/Wrenfall/deep/save.kmsav", "old");
    WriteFile(_base / ACCENTED / "Kelmoor/Wrenfall/save.kmsav", "new");
    FixUserDataFolder();
    EXPECT_EQ(ReadFile(_base / ACCENTED / "Kelmoor/Wrenfall/save.kmsav"), "new");
    EXPECT_FALSE(fs::exists(_base / ACCENTED / "Kelmoor/Wrenfall/deep"));
    EXPECT_FALSE(fs::exists(_base / MISENCODED / "Kelmoor/Wrenfall"));
    EXPECT_FALSE(fs::exists(_base / MISENCODED / "Kelmoor/temp_Wrenfall_temp"));
}

TEST_F(UserDataFolderTest, FailedStepsLeaveTheDataWhereItCanBeFound)
{
    // A leftover temporary folder: nothing moves and nothing is overwritten.
    UseRoot(_base / ACCENTED);
    WriteFile(_base / MISENCODED / "Kelmoor/Wrenfall/save.kmsav", "old");
    WriteFile(_base / MISENCODED / "Kelmoor/temp_Wrenfall_temp/other", "other");
    FixUserDataFolder();
    EXPECT_EQ(ReadFile(_base / MISENCODED / "Kelmoor/Wrenfall/save.kmsav"), "old");
    EXPECT_EQ(ReadFile(_base / MISENCODED / "Kelmoor/temp_Wrenfall_temp/other"), "other");
    fs::remove_all(_base / MISENCODED / "Kelmoor/temp_Wrenfall_temp");

    // The correct name is taken by a file: the folder goes back to its old name.
    WriteFile(_base / ACCENTED / "Kelmoor/Wrenfall", "a file");
    FixUserDataFolder();
    EXPECT_EQ(ReadFile(_base / MISENCODED / "Kelmoor/Wrenfall/save.kmsav"), "old");
    EXPECT_EQ(ReadFile(_base / ACCENTED / "Kelmoor/Wrenfall"), "a file");
    EXPECT_FALSE(fs::exists(_base / MISENCODED / "Kelmoor/temp_Wrenfall_temp"));
}

TEST_F(UserDataFolderTest, MissingRootDoesNothing)
{
    UseRoot(_base / ACCENTED / "absent");
    FixUserDataFolder();
    setenv("KMT_USER_DATA_DIR", "", 1);
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    unsetenv("HOME");
    const char* data = std::getenv("XDG_DATA_HOME");
    const std::string savedData = data ? data : "";
    unsetenv("XDG_DATA_HOME");
    EXPECT_STREQ(GetUserDataRoot().GetData(), "");
    FixUserDataFolder();
    EXPECT_FALSE(IsAnotherInstanceRunning());
    if (!savedHome.empty())
        setenv("HOME", savedHome.c_str(), 1);
    if (!savedData.empty())
        setenv("XDG_DATA_HOME", savedData.c_str(), 1);
}

TEST_F(UserDataFolderTest, DeleteFolderTreeRemovesLinksWithoutFollowingThem)
{
    WriteFile(_base / "outside/keep.txt", "keep");
    WriteFile(_base / "tree/a/b/c.txt", "c");
    WriteFile(_base / "tree/d.txt", "d");
    fs::create_directory_symlink(_base / "outside", _base / "tree/a/link");
    DeleteFolderTree(STRING((_base / "tree").c_str()));
    EXPECT_FALSE(fs::exists(_base / "tree"));
    EXPECT_EQ(ReadFile(_base / "outside/keep.txt"), "keep");

    DeleteFolderTree(STRING((_base / "missing").c_str()));
    DeleteFolderTree(STRING(""));
    // A file is not a folder tree.
    DeleteFolderTree(STRING((_base / "outside/keep.txt").c_str()));
    EXPECT_TRUE(fs::exists(_base / "outside/keep.txt"));
}

TEST_F(UserDataFolderTest, InstanceLockIsPerExecutableName)
{
    UseRoot(_base / "root");
    ASSERT_TRUE(fs::create_directories(_base / "root/Kelmoor"));
    // Another copy of this executable, standing in as a second open of its lock file.
    i32 other = -1;
    const std::string ours = (_base / "root/Kelmoor/app_tests.exe.lock").string();
    ASSERT_EQ(SystemTryLockFile(ours.c_str(), &other), SLR_ACQUIRED);
    EXPECT_TRUE(IsAnotherInstanceRunning());
    SystemUnlockFile(other);

    // A differently named program holding its own lock is not the same program.
    i32 stranger = -1;
    const std::string theirs = (_base / "root/Kelmoor/other.exe.lock").string();
    ASSERT_EQ(SystemTryLockFile(theirs.c_str(), &stranger), SLR_ACQUIRED);
    EXPECT_FALSE(IsAnotherInstanceRunning());
    // This process now holds the lock: a second copy would see it, and asking again is fine.
    EXPECT_EQ(SystemTryLockFile(ours.c_str(), &other), SLR_HELD_ELSEWHERE);
    EXPECT_FALSE(IsAnotherInstanceRunning());
    ReleaseInstanceLock();
    ASSERT_EQ(SystemTryLockFile(ours.c_str(), &other), SLR_ACQUIRED);
    SystemUnlockFile(other);
    SystemUnlockFile(stranger);
}

TEST_F(UserDataFolderTest, InstanceLockFolderCannotBeCreated)
{
    WriteFile(_base / "blocker", "not a folder");
    UseRoot(_base / "blocker");
    EXPECT_FALSE(IsAnotherInstanceRunning());
}

TEST(MonitorCountTest, OneDisplay)
{
    EXPECT_EQ(CountMonitors(), 1u);
}
} // namespace KMT
