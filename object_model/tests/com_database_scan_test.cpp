// Archive folder scans over hostile folders: links to "." and "..", links to folders above the
// scanned one, pipes named like archives. Every scan must end and register only real archives.
#include "object_model/com_database.h"

#include "object_model/com_service.h"
#include "object_model/tests/om_test_support.h"
#include "tools/stored_communicators.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace KMT;
using namespace KMT::TESTING;

namespace
{
bool WriteArchive(const std::string& folder, const char* name)
{
    std::filesystem::create_directories(folder);
    ARCHIVE_WRITER writer;
    const std::string text = name;
    writer.AddEntry(STORED_RAW_FILE_CLASS, 900,
                    BuildRawFileRecord("f", std::vector<u8>(text.begin(), text.end())));
    std::string error;
    return writer.Write(folder, name, &error);
}

void Link(const std::string& target, const std::string& link)
{
    std::filesystem::create_directory_symlink(target, link);
}

class ComDatabaseScanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTestClasses();
        _before = COM_SERVICE::Get()->GetArchiveList().GetCount();
    }
    void TearDown() override
    {
        COM_SERVICE* service = COM_SERVICE::Get();
        std::vector<COM_DATABASE*> added;
        const ARRAY<COM_DATABASE*>& list = service->GetArchiveList();
        for (u32 i = _before; i < list.GetCount(); ++i)
            added.push_back(list[i]);
        for (COM_DATABASE* database : added)
        {
            service->RemoveDatabase(database, true);
            delete database;
        }
    }

    // The names of the databases added since the test began, in list order.
    std::vector<std::string> Added() const
    {
        std::vector<std::string> names;
        const ARRAY<COM_DATABASE*>& list = COM_SERVICE::Get()->GetArchiveList();
        for (u32 i = _before; i < list.GetCount(); ++i)
            names.push_back(list[i]->GetName().GetData());
        return names;
    }

    std::string Sub(const char* name) const { return _folder.Path() + "/" + name; }

    // Scan/ holds links to itself, to its parent and to the temporary folder above it, which holds
    // an archive of its own; Scan/far leads sideways to a folder outside the scan.
    std::string BuildLinkedFolder()
    {
        EXPECT_TRUE(WriteArchive(_folder.Path(), "Above"));
        EXPECT_TRUE(WriteArchive(Sub("Elsewhere"), "Far"));
        const std::string root = Sub("Scan");
        EXPECT_TRUE(WriteArchive(root, "Top"));
        EXPECT_TRUE(WriteArchive(root + "/inner", "Nested"));
        // Two links to "." in each of two levels: 2^32 paths for a walk that follows them blindly.
        Link(".", root + "/self");
        Link(".", root + "/again");
        Link("..", root + "/up");
        Link(".", root + "/inner/here");
        Link(".", root + "/inner/same");
        Link("..", root + "/inner/back");
        Link("../..", root + "/inner/top");
        Link("../Elsewhere", root + "/far");
        return root;
    }

    u32 _before = 0;
    TEMP_FOLDER _folder;
};

TEST_F(ComDatabaseScanTest, ArchiveScanEntersEachFolderOnceAndNeverClimbsAboveItsRoot)
{
    DESTROYER_SCOPE destroyer(false);
    const std::string root = BuildLinkedFolder();
    EXPECT_EQ(DATABASE_SERVICE::Get()->ScanArchiveFolder(STRING(root.c_str()), true,
                                                         COM_DATABASE::MODE_ADDITIONAL, STRING()),
              3);
    // Sub-folders first in name order ("far" before "inner"), then the folder's own archives.
    EXPECT_EQ(Added(), (std::vector<std::string>{"Far", "Nested", "Top"}));
}

TEST_F(ComDatabaseScanTest, PatchScanEntersEachFolderOnceAndNeverClimbsAboveItsRoot)
{
    DESTROYER_SCOPE destroyer(false);
    const std::string root = BuildLinkedFolder();
    DATABASE_SERVICE::Get()->ScanPatchFolder(STRING(root.c_str()));
    std::vector<std::string> names = Added();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Far", "Nested", "Top"}));
    for (const COM_DATABASE* database : COM_SERVICE::Get()->GetArchiveList())
    {
        if (database->GetName().Equals(STRING("Above")))
            ADD_FAILURE() << "a folder above the patch folder was scanned";
    }
}

// Pipes under archive names would hold up any open: they are passed over, regular archives beside
// them still register, and a folder named like an index is walked into, not opened.
TEST_F(ComDatabaseScanTest, OnlyRegularFilesOpenAsArchives)
{
    DESTROYER_SCOPE destroyer(false);
    const std::string root = Sub("Pipes");
    ASSERT_TRUE(WriteArchive(root, "Real"));
    ASSERT_EQ(::mkfifo((root + "/PipeIndex.idx").c_str(), 0600), 0);
    ASSERT_TRUE(WriteArchive(root, "PipeData"));
    std::filesystem::remove(root + "/PipeData.dat");
    ASSERT_EQ(::mkfifo((root + "/PipeData.dat").c_str(), 0600), 0);
    std::filesystem::create_directories(root + "/Folder.idx");
    ASSERT_TRUE(WriteArchive(root + "/Folder.idx", "Inside"));
    ASSERT_EQ(::mkfifo((root + "/PipeIndex.dat").c_str(), 0600), 0);

    EXPECT_EQ(DATABASE_SERVICE::Get()->ScanArchiveFolder(STRING(root.c_str()), true,
                                                         COM_DATABASE::MODE_ADDITIONAL, STRING()),
              2);
    EXPECT_EQ(Added(), (std::vector<std::string>{"Inside", "Real"}));
    EXPECT_FALSE(DATABASE_SERVICE::Get()->RegisterArchive(STRING(root.c_str()), STRING("PipeData"), 3, 0));

    // Entries of the added-archive list: a pipe index is passed over, a linked folder is scanned once.
    const std::string linked = BuildLinkedFolder();
    const STRING entries = STRING::ConcatCString(STRING((root + "/PipeIndex;").c_str()), linked.c_str());
    DATABASE_SERVICE::Get()->RegisterAdditionalArchives(entries);
    EXPECT_EQ(Added(), (std::vector<std::string>{"Inside", "Real", "Far", "Nested", "Top"}));
}
} // namespace
