// Tests of FILE, the free file functions and the path texts.
#include "kernel/io/file.h"
#include "kernel/io/file_path.h"

#include "core/array.h"
#include "core/chunk_stream.h"
#include "core/manager_registry.h"
#include "testing/scoped_environment.h"
#include "testing/temp_folder.h"
#include "testing/text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using KMT::ARRAY;
using KMT::STRING;
using KMT::u32;
using KMT::u8;
using KMT::TESTING::TEMP_FOLDER;

namespace
{
using KMT::TESTING::Text;

std::vector<u8> Pattern(std::size_t size)
{
    std::vector<u8> data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<u8>((i * 131 + i / 4096) & 0xFF);
    return data;
}
} // namespace

TEST(FilePath, TextRules)
{
    struct CASE
    {
        const char* path;
        const char* drive;
        const char* directory;
        const char* name;
        const char* base;
        const char* extension;
    };
    const CASE cases[] = {
        {"dir\\archive.tar.gz", "", "dir\\", "archive.tar.gz", "archive.tar", "gz"},
        {"dir/archive.tar.gz", "", "dir/", "archive.tar.gz", "archive.tar", "gz"},
        {"C:\\a\\b\\c.txt", "C:\\", "C:\\a\\b\\", "c.txt", "c", "txt"},
        {"C:/a/b.txt", "", "C:/a/", "b.txt", "b", "txt"},
        {"folder\\", "", "folder\\", "", "", ""},
        {"plain", "", "", "plain", "plain", ""},
        {"x\\.hidden", "", "x\\", ".hidden", "", "hidden"},
        {"", "", "", "", "", ""},
        {"C:", "", "", "C:", "C:", ""},
    };
    for (const CASE& c : cases)
    {
        const STRING path(c.path);
        EXPECT_EQ(Text(KMT::GetDriveRoot(path)), c.drive) << c.path;
        EXPECT_EQ(Text(KMT::GetDirectoryPart(path)), c.directory) << c.path;
        EXPECT_EQ(Text(KMT::GetFileName(path)), c.name) << c.path;
        EXPECT_EQ(Text(KMT::GetFileBaseName(path)), c.base) << c.path;
        EXPECT_EQ(Text(KMT::GetExtension(path)), c.extension) << c.path;
    }
}

TEST(FilePath, ReplaceExtensionAndCombine)
{
    EXPECT_EQ(Text(KMT::ReplaceExtension(STRING("a\\b.txt"), STRING("ini"))), "a\\b.ini");
    EXPECT_EQ(Text(KMT::ReplaceExtension(STRING("a\\b.txt"), STRING(""))), "a\\b");
    EXPECT_EQ(Text(KMT::ReplaceExtension(STRING("a\\b"), STRING("ini"))), "a\\b.ini");
    EXPECT_EQ(Text(KMT::ReplaceExtension(STRING("a\\b"), STRING(""))), "a\\b");
    EXPECT_EQ(Text(KMT::ReplaceExtension(STRING("a\\"), STRING("ini"))), "");

    EXPECT_EQ(Text(KMT::CombinePath(STRING("a"), STRING("b"), true)), "a\\b\\");
    EXPECT_EQ(Text(KMT::CombinePath(STRING("a\\"), STRING("\\b"), false)), "a\\\\b");
    EXPECT_EQ(Text(KMT::CombinePath(STRING(""), STRING(""), true)), "");
    EXPECT_EQ(Text(KMT::CombinePath(STRING(""), STRING("b"), false)), "b");
    EXPECT_EQ(Text(KMT::CombinePath(STRING("a"), STRING(""), true)), "a\\");
    EXPECT_EQ(Text(KMT::CombinePath(STRING("a/"), STRING("b"), false)), "a/b");
}

TEST(FilePath, SplitDirectories)
{
    ARRAY<STRING> parts;
    parts.PushBack(STRING("stale"));
    KMT::SplitDirectories(STRING("C:\\a\\b\\c.txt"), parts);
    ASSERT_EQ(parts.GetCount(), 2u);
    EXPECT_EQ(Text(parts[0]), "a");
    EXPECT_EQ(Text(parts[1]), "b");
    KMT::SplitDirectories(STRING("/x//y/z/"), parts);
    ASSERT_EQ(parts.GetCount(), 3u);
    EXPECT_EQ(Text(parts[2]), "z");
    parts.Destroy();
}

TEST(Files, KnownFolders)
{
    TEMP_FOLDER folder;
    KMT::TESTING::SCOPED_ENVIRONMENT data("XDG_DATA_HOME", folder.Path());
    EXPECT_TRUE(KMT::GetKnownFolderPath(KMT::FILE_ROOT_AS_GIVEN).IsEmpty());
    EXPECT_TRUE(KMT::GetKnownFolderPath(0).IsEmpty());
    EXPECT_EQ(Text(KMT::GetKnownFolderPath(KMT::FILE_ROOT_SAVED_GAMES)), folder.Path());

    // Root 13 joins its folder; root 7 uses the path as given.
    KMT::TESTING::WriteWholeFile(folder / "save.bin", "x");
    EXPECT_TRUE(KMT::FileExists("save.bin", KMT::FILE_ROOT_SAVED_GAMES));
    EXPECT_TRUE(KMT::FileExists((folder / "save.bin").c_str(), KMT::FILE_ROOT_SAVED_GAMES));
    EXPECT_TRUE(KMT::FileExists((folder / "save.bin").c_str(), KMT::FILE_ROOT_AS_GIVEN));
    KMT::FILE_STAT stat{};
    ASSERT_TRUE(KMT::GetFileStat(KMT::FILE_ROOT_SAVED_GAMES, "save.bin", stat));
    EXPECT_EQ(stat._size, 1u);
    EXPECT_EQ(stat._kind, 1);
    EXPECT_EQ(stat._writable, 1);
    ASSERT_TRUE(KMT::GetFileStat(KMT::FILE_ROOT_AS_GIVEN, folder.Path().c_str(), stat));
    EXPECT_EQ(stat._kind, 2);
    EXPECT_FALSE(KMT::GetFileStat(KMT::FILE_ROOT_AS_GIVEN, (folder / "missing").c_str(), stat));
}

TEST(Files, SystemFolders)
{
    char buffer[4096];
    const u32 length = KMT::SystemGetExecutableFolder(buffer, sizeof(buffer));
    ASSERT_GT(length, 0u);
    EXPECT_TRUE(std::filesystem::is_directory(std::string(buffer, length)));
    EXPECT_EQ(KMT::SystemGetExecutableFolder(buffer, 2), 0u); // too small: nothing
    {
        KMT::TESTING::SCOPED_ENVIRONMENT data("XDG_DATA_HOME", "/data/home/");
        ASSERT_GT(KMT::SystemGetUserDataFolder(buffer, sizeof(buffer)), 0u);
        EXPECT_STREQ(buffer, "/data/home");
    }
    {
        KMT::TESTING::SCOPED_ENVIRONMENT data("XDG_DATA_HOME", "relative");
        KMT::TESTING::SCOPED_ENVIRONMENT home("HOME", "/home/player");
        ASSERT_GT(KMT::SystemGetUserDataFolder(buffer, sizeof(buffer)), 0u);
        EXPECT_STREQ(buffer, "/home/player/.local/share");
    }
}

TEST(Files, OpenReadWriteAndModes)
{
    TEMP_FOLDER folder;
    const std::string path = folder / "data.bin";
    const std::vector<u8> data = Pattern(10000);
    KMT::i32 error = 1;
    KMT::FILE* file = KMT::OpenFile(path.c_str(), KMT::FM_CREATE_WRITE, &error, 0, KMT::FILE_ROOT_AS_GIVEN);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(file->IsOpen());
    EXPECT_EQ(Text(file->GetPath()), path);
    EXPECT_TRUE(file->WriteAt(data.data(), 0, 6000, true));
    u32 written = 0;
    EXPECT_TRUE(file->WriteAtSync(data.data() + 6000, 6000, 4000, &written));
    EXPECT_EQ(written, 4000u);
    EXPECT_TRUE(file->Flush());
    // Opening an open FILE again fails.
    EXPECT_FALSE(file->Open(path.c_str(), KMT::FM_READ, false));
    EXPECT_EQ(KMT::CloseFile(file), 0);
    EXPECT_EQ(KMT::TESTING::ReadWholeFile(path), data);

    file = KMT::OpenFile(path.c_str(), KMT::FM_READ, &error, KMT::OPEN_FILE_WAIT, KMT::FILE_ROOT_AS_GIVEN);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetSize(), 10000u);
    std::vector<u8> back(10000, 0);
    EXPECT_TRUE(file->ReadAt(back.data(), 0, 10000, true));
    EXPECT_EQ(back, data);
    // A read that runs past the end delivers what there is and is not an error.
    std::vector<u8> tail(100, 0xEE);
    u32 count = 0;
    EXPECT_TRUE(file->ReadAtOnce(tail.data(), 9950, 100, &count, true));
    EXPECT_EQ(count, 50u);
    EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 50, data.begin() + 9950));
    EXPECT_EQ(tail[50], 0xEE);
    EXPECT_TRUE(file->ReadAtOnce(tail.data(), 20000, 10, &count, true));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(file->ReadAt(back.data(), 0, 0, true));

    // A write to a file opened for reading is an error, never a success.
    EXPECT_FALSE(file->WriteAt(data.data(), 0, 10, true));
    EXPECT_FALSE(file->WriteAtSync(data.data(), 0, 10, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(KMT::CloseFile(file), 0);
    EXPECT_EQ(KMT::TESTING::ReadWholeFile(path), data);

    // And a read of a file opened for writing only.
    file = KMT::OpenFile(path.c_str(), KMT::FM_CREATE_WRITE, &error, 0, KMT::FILE_ROOT_AS_GIVEN);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->WriteAt(data.data(), 0, 100, true));
    EXPECT_FALSE(file->ReadAt(back.data(), 0, 100, true));
    EXPECT_FALSE(file->ReadAtOnce(back.data(), 0, 100, &count, true));
    EXPECT_EQ(KMT::CloseFile(file), 0);

    // Update mode keeps the contents; mode 7 truncates.
    file = KMT::OpenFile(path.c_str(), KMT::FM_UPDATE, &error, 0, KMT::FILE_ROOT_AS_GIVEN);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetSize(), 100u);
    EXPECT_TRUE(file->WriteAt(data.data(), 50, 100, true));
    EXPECT_EQ(file->GetSize(), 150u);
    EXPECT_TRUE(file->Reopen(KMT::FM_CREATE_READ_WRITE));
    EXPECT_EQ(file->GetSize(), 0u);
    EXPECT_EQ(KMT::CloseFile(file), 0);

    EXPECT_EQ(
        KMT::OpenFile((folder / "missing.bin").c_str(), KMT::FM_READ, &error, 0, KMT::FILE_ROOT_AS_GIVEN),
        nullptr);
    EXPECT_EQ(error, -3);
    EXPECT_EQ(
        KMT::OpenFile((folder / "missing.bin").c_str(), KMT::FM_UPDATE, &error, 0, KMT::FILE_ROOT_AS_GIVEN),
        nullptr);
    EXPECT_EQ(KMT::OpenFile(folder.Path().c_str(), KMT::FM_READ, &error, 0, KMT::FILE_ROOT_AS_GIVEN),
              nullptr);
    EXPECT_EQ(KMT::CloseFile(nullptr), -4);
}

TEST(Files, ReadAtLargeReadsInPieces)
{
    TEMP_FOLDER folder;
    const std::string path = folder / "big.bin";
    const std::vector<u8> data = Pattern(9 * 1024 * 1024 + 123);
    KMT::TESTING::WriteWholeFile(path, data.data(), data.size());
    KMT::FILE file(KMT::FILE_ROOT_AS_GIVEN);
    ASSERT_TRUE(file.Open(path.c_str(), KMT::FM_READ, true));
    std::vector<u8> back(data.size(), 0);
    EXPECT_TRUE(file.ReadAt(back.data(), 0, static_cast<u32>(back.size()), true));
    EXPECT_EQ(back, data);
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.Close());
}

TEST(Files, WriteFromChunkStream)
{
    TEMP_FOLDER folder;
    const std::string path = folder / "chunk.bin";
    const std::vector<u8> data = Pattern(70000);
    KMT::CHUNK_STREAM chunk(data.data(), static_cast<u32>(data.size()));
    KMT::FILE file(KMT::FILE_ROOT_AS_GIVEN);
    ASSERT_TRUE(file.Open(path.c_str(), KMT::FM_CREATE_WRITE, false));
    EXPECT_TRUE(file.WriteFromChunkStream(chunk, 70000));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(KMT::TESTING::ReadWholeFile(path), data);
    // Onto a FILE that is not open: the failed writes are reported.
    KMT::CHUNK_STREAM again(data.data(), static_cast<u32>(data.size()));
    EXPECT_FALSE(file.WriteFromChunkStream(again, 100));
}

TEST(Files, SeekRecordsPosition)
{
    KMT::FILE file(KMT::FILE_ROOT_AS_GIVEN);
    EXPECT_TRUE(file.Seek(0, 100));
    EXPECT_EQ(file.GetPosition(), 100u);
    EXPECT_TRUE(file.Seek(1, -40));
    EXPECT_EQ(file.GetPosition(), 60u);
    EXPECT_TRUE(file.Seek(2, 5));
    EXPECT_EQ(file.GetPosition(), 5u);
    // Transfers on a FILE that never opened fail.
    u8 byte = 0;
    EXPECT_FALSE(file.ReadAt(&byte, 0, 1, true));
    EXPECT_FALSE(file.WriteAt(&byte, 0, 1, true));
}

TEST(Files, ExistsRemoveCopyAndFolders)
{
    TEMP_FOLDER folder;
    const std::string a = folder / "a.txt";
    KMT::TESTING::WriteWholeFile(a, "hello");
    EXPECT_TRUE(KMT::FileExists(a.c_str(), KMT::FILE_ROOT_AS_GIVEN));
    EXPECT_TRUE(KMT::FileExists((folder / "*.txt").c_str(), KMT::FILE_ROOT_AS_GIVEN));
    EXPECT_FALSE(KMT::FileExists((folder / "*.bin").c_str(), KMT::FILE_ROOT_AS_GIVEN));
    // Backslashes work as separators.
    std::string backslashed = a;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    EXPECT_TRUE(KMT::FileExists(backslashed.c_str(), KMT::FILE_ROOT_AS_GIVEN));

    const std::string b = folder / "b.txt";
    EXPECT_TRUE(KMT::CopyFileChecked(a.c_str(), b.c_str()));
    EXPECT_EQ(KMT::TESTING::ReadWholeFile(b).size(), 5u);
    EXPECT_FALSE(KMT::CopyFileChecked((folder / "none").c_str(), b.c_str()));

    EXPECT_EQ(KMT::RemoveFile(b.c_str()), 0);
    EXPECT_EQ(KMT::RemoveFile(b.c_str()), -1);
    EXPECT_FALSE(KMT::FileExists(b.c_str(), KMT::FILE_ROOT_AS_GIVEN));

    KMT::FILE probe(KMT::FILE_ROOT_AS_GIVEN);
    EXPECT_FALSE(probe.IsReadOnly(a.c_str()));
    std::filesystem::permissions(a, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    EXPECT_TRUE(probe.IsReadOnly(a.c_str()));
    EXPECT_FALSE(probe.IsReadOnly((folder / "none").c_str()));

    const std::string deep = folder / "x/y\\z/";
    EXPECT_TRUE(KMT::CreateDirectoryPath(("  " + deep + " \t").c_str(), KMT::FILE_ROOT_AS_GIVEN));
    EXPECT_TRUE(KMT::DirectoryExists((folder / "x/y/z").c_str(), KMT::FILE_ROOT_AS_GIVEN));
    EXPECT_TRUE(KMT::CreateDirectoryPath((folder / "x/y/z").c_str(), KMT::FILE_ROOT_AS_GIVEN));
    EXPECT_FALSE(KMT::DirectoryExists(a.c_str(), KMT::FILE_ROOT_AS_GIVEN));
    // A piece that is a file cannot become a folder: reported, the rest still attempted.
    EXPECT_FALSE(KMT::CreateDirectoryPath((a + "/sub").c_str(), KMT::FILE_ROOT_AS_GIVEN));

    ARRAY<STRING> names;
    EXPECT_TRUE(KMT::FindFilesInFolder(KMT::FILE_ROOT_AS_GIVEN, folder.Path().c_str(), names));
    std::vector<std::string> found;
    for (const STRING& name : names)
        found.push_back(Text(name));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{".", "..", "a.txt", "x"}));
    EXPECT_EQ(KMT::FindFiles((folder / "*.txt").c_str(), nullptr), 1u);
    EXPECT_EQ(KMT::FindFiles((folder / "nothing/*").c_str(), nullptr), 0u);
    names.Destroy();
}

TEST(Files, ManagerIsCreatedOnce)
{
    KMT::FILES_MANAGER_ABC* manager = KMT::FILES_MANAGER_ABC::Create();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->_ready, 1);
    EXPECT_EQ(manager->_defaultFileRoot, 0u);
    EXPECT_EQ(KMT::FILES_MANAGER_ABC::Create(), manager);
    EXPECT_EQ(KMT::FindManager("FILES_MANAGER_ABC"), manager);
}

namespace
{
// Only regular files open, whatever the mode; a pipe is refused at once instead of waiting for a
// writer, and a folder is refused too.
TEST(Files, OnlyRegularFilesOpen)
{
    TEMP_FOLDER folder;
    const std::string pipe = folder / "pipe.idx";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string regular = folder / "plain.bin";
    KMT::TESTING::WriteWholeFile(regular, std::string(16, 'r'));
    struct CASE
    {
        std::string path;
        u32 mode;
        bool opens;
    };
    const CASE cases[] = {
        {pipe, KMT::FM_READ, false},         {pipe, KMT::FM_UPDATE, false},
        {pipe, KMT::FM_CREATE_WRITE, false}, {folder.Path(), KMT::FM_READ, false},
        {regular, KMT::FM_READ, true},       {regular, KMT::FM_UPDATE, true},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.path + " mode " + std::to_string(c.mode));
        KMT::FILE file(KMT::FILE_ROOT_AS_GIVEN);
        EXPECT_EQ(file.Open(c.path.c_str(), c.mode, false), c.opens);
    }
    // A regular file opened for reading still reads whole (the open did not leave it non-blocking).
    KMT::FILE file(KMT::FILE_ROOT_AS_GIVEN);
    ASSERT_TRUE(file.Open(regular.c_str(), KMT::FM_READ, false));
    EXPECT_EQ(file.GetSize(), 16u);
}

TEST(Files, IdentitiesFollowLinks)
{
    TEMP_FOLDER folder;
    std::filesystem::create_directories(folder / "real");
    std::filesystem::create_directory_symlink("real", folder / "link");
    std::filesystem::create_directory_symlink(".", folder / "self");
    std::filesystem::create_directory_symlink("missing", folder / "dangling");
    const std::string pipe = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    KMT::TESTING::WriteWholeFile(folder / "plain", std::string("abcd"));

    KMT::FILE_IDENTITY real;
    KMT::FILE_IDENTITY link;
    KMT::FILE_IDENTITY self;
    KMT::FILE_IDENTITY top;
    KMT::FILE_IDENTITY other;
    const auto identity = [](const std::string& path, KMT::FILE_IDENTITY& out)
    { return KMT::GetFileIdentity(KMT::FILE_ROOT_AS_GIVEN, path.c_str(), out); };
    ASSERT_TRUE(identity(folder / "real", real));
    ASSERT_TRUE(identity(folder / "link", link));
    ASSERT_TRUE(identity(folder / "self", self));
    ASSERT_TRUE(identity(folder.Path(), top));
    EXPECT_EQ(real._kind, KMT::FEK_FOLDER);
    EXPECT_TRUE(real == link);
    EXPECT_TRUE(self == top);
    EXPECT_FALSE(real == top);
    EXPECT_FALSE(identity(folder / "dangling", other));
    ASSERT_TRUE(identity(pipe, other));
    EXPECT_EQ(other._kind, KMT::FEK_OTHER);
    ASSERT_TRUE(identity(folder / "plain", other));
    EXPECT_EQ(other._kind, KMT::FEK_REGULAR);
}
} // namespace
