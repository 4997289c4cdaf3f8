// Tests of the archive writer's stored forms (byte for byte), of the sample archive's table read
// back through BIGFILE, and of the sample settings that name the archive.
#include "tools/archive_writer.h"
#include "tools/sample_archive.h"

#include "kernel/io/bigfile.h"
#include "kernel/io/file.h"
#include "kernel/kernel_hooks.h"
#include "kernel/provider.h"
#include "kernel/settings.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using KMT::ARCHIVE_WRITER;
using KMT::ARRAY;
using KMT::BIGFILE;
using KMT::BIGFILE_CURSOR;
using KMT::STRING;
using KMT::u32;
using KMT::u8;

namespace
{
void Append(std::vector<u8>& out, std::initializer_list<u32> words)
{
    for (u32 word : words)
        ARCHIVE_WRITER::PutU32(out, word);
}

std::vector<u8> Header(u32 version)
{
    const std::string text = "KELMOORWORKSTABINDEX";
    std::vector<u8> out(text.begin(), text.end());
    Append(out, {version});
    return out;
}

TEST(ArchiveWriter, StoredFormsByteForByte)
{
    ARCHIVE_WRITER writer;
    writer.SetLanguageMask(0x01020304);
    writer.SetLooseFiles(true);
    writer.AddEntry(7, 300, "abc", 0, 0xAABBCCDD);
    writer.AddEntry(7, 301, "de", 2);
    writer.AddEntry(8, 1, "f");
    writer.AddDependencies(3, 300, {{7, 301, {1, 2, 3}}});

    std::vector<u8> index = Header(18);
    Append(index, {0x01020304});
    index.insert(index.end(), 72, 0);
    index.push_back(1);
    Append(index, {2, 7, 2, 300, 24, 3, 0xAABBCCDD, 0, 301, 24, 2, 0, 2, 8, 1, 1, 27, 1, 0, 0});
    EXPECT_EQ(writer.BuildIndex(), index);

    std::vector<u8> dependencies = Header(18);
    Append(dependencies, {1, 3, 1, 300, 1, 7, 301, 1, 2, 3});
    EXPECT_EQ(writer.BuildDependencies(), dependencies);

    EXPECT_EQ(writer.GetDataFileCount(), 3u);
    std::vector<u8> first = Header(18);
    first.insert(first.end(), {'a', 'b', 'c', 'f'});
    EXPECT_EQ(writer.BuildDataFile(0), first);
    EXPECT_EQ(writer.BuildDataFile(1), Header(18));

    // Before version 18 the header has no loose-file byte.
    writer.SetIndexVersion(17);
    EXPECT_EQ(writer.BuildIndex().size(), index.size() - 1);
    EXPECT_EQ(ARCHIVE_WRITER::GetDataFileName("Name", 2), "Name.d02");
}

TEST(SampleArchive, EveryRowReadsBack)
{
    KMT::TESTING::TEMP_FOLDER folder;
    ARCHIVE_WRITER writer;
    KMT::AddSampleArchiveContents(writer);
    std::string error;
    ASSERT_TRUE(writer.Write(folder.Path(), KMT::SAMPLE_ARCHIVE_NAME, &error)) << error;

    if (KMT::PROVIDER::Get() == nullptr)
        KMT::PROVIDER::Create();
    const KMT::KERNEL_HOOKS saved = KMT::GetKernelHooks();
    KMT::KERNEL_HOOKS catalog;
    catalog._isCatalogClass = [](u32 classId) { return classId == KMT::SAMPLE_CATALOG_CLASS; };
    KMT::SetKernelHooks(catalog);
    BIGFILE archive(STRING(KMT::SAMPLE_ARCHIVE_NAME), STRING(folder.Path().c_str()), false, 0);
    const bool loaded = archive.Load();
    KMT::SetKernelHooks(saved);
    ASSERT_TRUE(loaded) << archive.GetLastError().GetData();
    EXPECT_EQ(archive.GetLanguageMask(), KMT::SAMPLE_ARCHIVE_LANGUAGE_MASK);
    EXPECT_EQ(archive.CountEntries(), KMT::SAMPLE_ARCHIVE_ENTRY_COUNT);
    for (u32 i = 0; i < KMT::SAMPLE_ARCHIVE_ENTRY_COUNT; ++i)
    {
        const KMT::SAMPLE_ARCHIVE_ENTRY& row = KMT::SAMPLE_ARCHIVE_ENTRIES[i];
        SCOPED_TRACE(i);
        BIGFILE_CURSOR cursor;
        ASSERT_TRUE(archive.Lookup(row._typeId, static_cast<int>(row._instanceId), cursor));
        ARRAY<u8> data;
        ASSERT_TRUE(archive.ReadEntryData(*archive.GetEntry(cursor), data))
            << archive.GetLastError().GetData();
        EXPECT_EQ(std::string(data.begin(), data.end()), row._contents);
    }
    const int table = archive.FindDependencyTable(KMT::SAMPLE_CATALOG_CLASS);
    ASSERT_GE(table, 0);
    ARRAY<KMT::BIGFILE_DEPENDENCY> list;
    ASSERT_TRUE(archive.GetDependencyTable(static_cast<u32>(table)).GetDependencies(1, list));
    EXPECT_EQ(list.GetCount(), KMT::SAMPLE_ARCHIVE_DEPENDENCY_COUNT);
}

TEST(SampleArchive, TableMatchesTheBuildsFileList)
{
    // tools/CMakeLists.txt lists the sample's data files up to BigFile_PC.d01.
    u32 highest = 0;
    for (u32 i = 0; i < KMT::SAMPLE_ARCHIVE_ENTRY_COUNT; ++i)
        highest = std::max(highest, KMT::SAMPLE_ARCHIVE_ENTRIES[i]._dataFile);
    EXPECT_EQ(highest, 1u) << "update KMT_SAMPLE_ARCHIVE_FILES in tools/CMakeLists.txt";
}

TEST(SampleArchive, SampleSettingsNameTheArchiveAndTheBootCollection)
{
    // Appended rather than concatenated: GCC 12 warns falsely on the sum for some path lengths.
    std::string path = KMT_SAMPLE_DIR;
    path += "/runtime.ini";
    ASSERT_TRUE(KMT::FileExists(path.c_str(), KMT::FILE_ROOT_AS_GIVEN));
    KMT::LoadSettings(path.c_str(), KMT::FILE_ROOT_AS_GIVEN);
    EXPECT_STREQ(KMT::GetBigfile().GetData(), KMT::SAMPLE_ARCHIVE_NAME);
    EXPECT_EQ(KMT::GetGameObjectCollectionBoot(), static_cast<int>(KMT::SAMPLE_BOOT_COLLECTION_INSTANCE));
    KMT::UnloadSettings();
}
} // namespace
