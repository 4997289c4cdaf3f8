// Tests of BIGFILE: archives made by the archive writer are loaded, looked up, iterated and read;
// damaged and truncated index, dependency and data files are refused without reading past them.
#include "kernel/io/bigfile.h"

#include "core/endian.h"
#include "kernel/io/file_stream.h"
#include "kernel/kernel_hooks.h"
#include "kernel/provider.h"
#include "kernel/settings.h"
#include "testing/temp_folder.h"
#include "tools/archive_writer.h"
#include "testing/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using KMT::ARCHIVE_WRITER;
using KMT::ARCHIVE_WRITER_DEPENDENCY;
using KMT::ARRAY;
using KMT::BIGFILE;
using KMT::BIGFILE_CURSOR;
using KMT::BIGFILE_DEPENDENCY;
using KMT::BIGFILE_INDEX_ENTRY;
using KMT::STRING;
using KMT::u32;
using KMT::u8;
using KMT::TESTING::ReadWholeFile;
using KMT::TESTING::TEMP_FOLDER;
using KMT::TESTING::WriteWholeFile;

namespace
{
constexpr u32 CATALOG = 3;
constexpr u32 DERIVED_CATALOG = 40;
constexpr u32 TEXTURE = 2100;
constexpr u32 MESH = 2200;

using KMT::TESTING::Text;

// The class registry's answer for the dependency reader: the catalog and one class derived from it.
bool IsTestCatalogClass(u32 classId)
{
    return classId == CATALOG || classId == DERIVED_CATALOG;
}

class BigFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (KMT::PROVIDER::Get() == nullptr)
            KMT::PROVIDER::Create();
        _savedHooks = KMT::GetKernelHooks();
        KMT::KERNEL_HOOKS hooks;
        hooks._isCatalogClass = IsTestCatalogClass;
        KMT::SetKernelHooks(hooks);
    }
    void TearDown() override { KMT::SetKernelHooks(_savedHooks); }

    std::string Base(const std::string& name = "Archive") const { return _folder / name; }
    STRING Folder() const { return STRING(_folder.Path().c_str()); }

    // An archive over two types, two data files, a shared bucket (1 and 257), a second block
    // of the first type and an entry with instance id 0.
    static ARCHIVE_WRITER MakeWriter()
    {
        ARCHIVE_WRITER writer;
        writer.SetLanguageMask(0x0000000A);
        writer.AddEntry(TEXTURE, 1, "texture one", 0, 11);
        writer.AddEntry(TEXTURE, 257, "texture two hundred fifty-seven", 1, 12);
        writer.AddEntry(TEXTURE, 0, "never stored", 0, 0);
        writer.AddEntry(MESH, 5, "mesh five", 0, 13);
        writer.AddEntry(TEXTURE, 9, "texture nine, second block", 1, 14);
        writer.AddDependencies(CATALOG, 1, {{TEXTURE, 1, {7, 8, 9}}, {MESH, 5, {}}});
        writer.AddDependencies(MESH, 5, {{TEXTURE, 9, {}}});
        writer.AddDependencies(DERIVED_CATALOG, 2, {{MESH, 5, {}}});
        writer.AddDependencies(DERIVED_CATALOG, 0, {{MESH, 5, {}}});
        return writer;
    }

    void Write(const ARCHIVE_WRITER& writer, const std::string& name = "Archive")
    {
        std::string error;
        ASSERT_TRUE(writer.Write(_folder.Path(), name, &error)) << error;
    }

    TEMP_FOLDER _folder;
    KMT::KERNEL_HOOKS _savedHooks;
};

TEST_F(BigFileTest, LoadsLooksUpAndReadsWhatTheWriterWrote)
{
    const ARCHIVE_WRITER writer = MakeWriter();
    Write(writer);
    BIGFILE archive(STRING("Archive"), Folder(), false, 0);
    EXPECT_EQ(archive.GetDataFileCount(), 2u);
    ASSERT_TRUE(archive.Load()) << Text(archive.GetLastError());
    EXPECT_EQ(archive.GetIndexVersion(), 18u);
    EXPECT_EQ(archive.GetLanguageMask(), 0x0000000Au);
    EXPECT_FALSE(archive.HasLooseFiles());
    // Both blocks of TEXTURE end up in one table; instance 0 is not stored.
    EXPECT_EQ(archive.GetIndexTableCount(), 2u);
    EXPECT_EQ(archive.FindIndexTable(TEXTURE), 0);
    EXPECT_EQ(archive.FindIndexTable(MESH), 1);
    EXPECT_EQ(archive.CountEntries(), 4u);
    EXPECT_EQ(archive.GetIndexStream(), nullptr);

    struct CASE
    {
        u32 type;
        int instance;
        const char* bytes;
        u32 fourth;
        u32 dataFile;
    };
    const CASE cases[] = {
        {TEXTURE, 1, "texture one", 11, 0},
        {TEXTURE, 257, "texture two hundred fifty-seven", 12, 1},
        {MESH, 5, "mesh five", 13, 0},
        {TEXTURE, 9, "texture nine, second block", 14, 1},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.instance);
        BIGFILE_CURSOR cursor;
        ASSERT_TRUE(archive.Lookup(c.type, c.instance, cursor));
        EXPECT_EQ(cursor._bucket, c.instance & 255);
        const BIGFILE_INDEX_ENTRY* entry = archive.GetEntry(cursor);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->_instanceId, static_cast<u32>(c.instance));
        EXPECT_EQ(entry->_fourth, c.fourth);
        EXPECT_EQ(entry->_dataFile, c.dataFile);
        ARRAY<u8> data;
        ASSERT_TRUE(archive.ReadEntryData(*entry, data)) << Text(archive.GetLastError());
        EXPECT_EQ(std::string(data.begin(), data.end()), c.bytes);
    }
    // 1 and 257 share bucket 1, in the order read.
    BIGFILE_CURSOR second;
    ASSERT_TRUE(archive.Lookup(TEXTURE, 257, second));
    EXPECT_EQ(second._index, 1);

    BIGFILE_CURSOR none;
    EXPECT_FALSE(archive.Lookup(MESH, 1, none));
    EXPECT_FALSE(archive.Lookup(999, 1, none));
    EXPECT_FALSE(archive.Lookup(TEXTURE, 0, none));
    EXPECT_FALSE(archive.Lookup(TEXTURE, -5, none));
    EXPECT_FALSE(none.IsValid());
}

TEST_F(BigFileTest, NextEntryWalksTablesBucketsThenEntries)
{
    Write(MakeWriter());
    BIGFILE archive(STRING("Archive"), Folder(), false, 0);
    ASSERT_TRUE(archive.Load());
    std::vector<u32> order;
    BIGFILE_CURSOR cursor;
    for (int guard = 0; guard < 100; ++guard)
    {
        archive.NextEntry(cursor);
        if (!cursor.IsValid())
            break;
        order.push_back(archive.GetEntry(cursor)->_instanceId);
    }
    EXPECT_EQ(order, (std::vector<u32>{1, 257, 9, 5}));
    EXPECT_EQ(cursor._table, -1);
    EXPECT_EQ(cursor._index, -1);
    EXPECT_EQ(cursor._bucket, -1);

    BIGFILE empty(STRING("Nothing"), Folder(), false, 0);
    BIGFILE_CURSOR invalid;
    empty.NextEntry(invalid);
    EXPECT_FALSE(invalid.IsValid());
    EXPECT_EQ(invalid._table, -1);
}

TEST_F(BigFileTest, DependenciesOfCatalogTypesOnly)
{
    Write(MakeWriter());
    BIGFILE archive(STRING("Archive"), Folder(), false, 0);
    ASSERT_TRUE(archive.Load());
    EXPECT_EQ(archive.GetDependencyVersion(), 18u);
    EXPECT_EQ(archive.FindDependencyTable(MESH), -1);
    const int catalog = archive.FindDependencyTable(CATALOG);
    ASSERT_GE(catalog, 0);
    ARRAY<BIGFILE_DEPENDENCY> list;
    ASSERT_TRUE(archive.GetDependencyTable(static_cast<u32>(catalog)).GetDependencies(1, list));
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list[0]._classId, TEXTURE);
    EXPECT_EQ(list[0]._instanceId, 1u);
    EXPECT_EQ(list[0]._values[2], 9u);
    EXPECT_EQ(list[1]._classId, MESH);
    // An instance without a list leaves the output as it was.
    EXPECT_FALSE(archive.GetDependencyTable(static_cast<u32>(catalog)).GetDependencies(2, list));
    EXPECT_EQ(list.GetCount(), 2u);
    const int derived = archive.FindDependencyTable(DERIVED_CATALOG);
    ASSERT_GE(derived, 0);
    EXPECT_TRUE(archive.GetDependencyTable(static_cast<u32>(derived)).GetDependencies(2, list));
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_FALSE(archive.GetDependencyTable(static_cast<u32>(derived)).GetDependencies(0, list));
}

TEST_F(BigFileTest, HeaderVersions)
{
    {
        // Version 17: no flag byte, tables from offset 100, loose-file flag taken as 0.
        ARCHIVE_WRITER writer = MakeWriter();
        writer.SetIndexVersion(17);
        writer.SetLooseFiles(true);
        Write(writer, "V17");
        BIGFILE archive(STRING("V17"), Folder(), true, 0);
        ASSERT_TRUE(archive.Load()) << Text(archive.GetLastError());
        EXPECT_EQ(archive.GetIndexVersion(), 17u);
        EXPECT_FALSE(archive.HasLooseFiles());
        EXPECT_EQ(archive.CountEntries(), 4u);
    }
    {
        // Version 14 opens, but its tables are not read.
        ARCHIVE_WRITER writer = MakeWriter();
        writer.SetIndexVersion(14);
        Write(writer, "V14");
        BIGFILE archive(STRING("V14"), Folder(), false, 0);
        ASSERT_TRUE(archive.Load());
        BIGFILE_CURSOR cursor;
        EXPECT_FALSE(archive.Lookup(TEXTURE, 1, cursor));
        EXPECT_EQ(archive.CountEntries(), 0u);
    }
    {
        // The loose-file flag of a version 18 header replaces the constructor's.
        ARCHIVE_WRITER writer = MakeWriter();
        writer.SetLooseFiles(true);
        Write(writer, "Loose");
        BIGFILE archive(STRING("Loose"), Folder(), false, 0);
        ASSERT_TRUE(archive.Load());
        EXPECT_TRUE(archive.HasLooseFiles());
        BIGFILE_CURSOR cursor;
        ASSERT_TRUE(archive.Lookup(TEXTURE, 1, cursor));
        ARRAY<u8> data;
        EXPECT_FALSE(archive.ReadEntryData(*archive.GetEntry(cursor), data));
    }
}

TEST_F(BigFileTest, MissingFilesAreCreatedWithTheirHeader)
{
    // The mask of a new index comes from the settings' language list (none in a bare test run).
    const u32 mask = KMT::SETTINGS::Get() != nullptr ? KMT::SETTINGS::Get()->GetLanguageMask() : 0;
    {
        BIGFILE archive(STRING("Fresh"), Folder(), false, 0);
        EXPECT_EQ(archive.GetLanguageMask(), mask);
        ASSERT_TRUE(archive.Load());
        EXPECT_EQ(archive.CountEntries(), 0u);
    }
    const std::vector<u8> index = ReadWholeFile(Base("Fresh") + ".idx");
    ASSERT_EQ(index.size(), 101u);
    EXPECT_EQ(std::string(index.begin(), index.begin() + 20), "KELMOORWORKSTABINDEX");
    EXPECT_EQ(index[23], 18);
    EXPECT_EQ(index[27], static_cast<u8>(mask));
    EXPECT_EQ(index[100], 0);
    const std::vector<u8> dependencies = ReadWholeFile(Base("Fresh") + ".dep");
    ASSERT_EQ(dependencies.size(), 24u);
    EXPECT_EQ(dependencies[23], 18);
    // The data files are not touched by a load.
    EXPECT_FALSE(std::filesystem::exists(Base("Fresh") + ".dat"));
}

TEST_F(BigFileTest, SwapFlagIsRestored)
{
    Write(MakeWriter());
    for (u8 before : {u8(0), u8(1)})
    {
        KMT::ENDIAN::SetSwapping(before);
        BIGFILE archive(STRING("Archive"), Folder(), false, 0);
        EXPECT_TRUE(archive.Load());
        EXPECT_EQ(KMT::ENDIAN::IsSwapping(), before);
    }
    KMT::ENDIAN::SetSwapping(0);
}

TEST(BigFileNames, DataFileNames)
{
    EXPECT_EQ(Text(BIGFILE::GetDataFileName(STRING("base"), 0)), "base.dat");
    EXPECT_EQ(Text(BIGFILE::GetDataFileName(STRING("base"), 3)), "base.d03");
    EXPECT_EQ(Text(BIGFILE::GetDataFileName(STRING("base"), 120)), "base.d120");
    ARRAY<STRING> extensions;
    extensions.PushBack(STRING("old"));
    BIGFILE::GetIndexExtensions(extensions);
    ASSERT_EQ(extensions.GetCount(), 4u);
    EXPECT_EQ(Text(extensions[0]), ".idm");
    EXPECT_EQ(Text(extensions[1]), ".sdat");
    EXPECT_EQ(Text(extensions[2]), ".idx");
    EXPECT_EQ(Text(extensions[3]), ".edat");
}

TEST_F(BigFileTest, PathsWithEitherSeparator)
{
    std::filesystem::create_directories(_folder / "Big/Files");
    Write(MakeWriter(), "Big/Files/Archive");
    std::string backslashed = _folder.Path() + "\\Big\\Files";
    BIGFILE archive(STRING("Archive"), STRING(backslashed.c_str()), false, 0);
    EXPECT_EQ(Text(archive.GetFolder()), backslashed + "\\");
    EXPECT_EQ(Text(archive.GetIndexPath()), backslashed + "\\Archive.idx");
    EXPECT_EQ(Text(archive.GetDependencyPath()), backslashed + "\\Archive.dep");
    EXPECT_EQ(archive.GetDataFileCount(), 2u);
    ASSERT_TRUE(archive.Load()) << Text(archive.GetLastError());
    EXPECT_EQ(archive.CountEntries(), 4u);

    {
        // The start-up's relative form, ".\\BigFiles", from the working folder.
        std::filesystem::create_directories(_folder / "BigFiles");
        Write(MakeWriter(), "BigFiles/Patch");
        KMT::TESTING::SCOPED_WORKING_FOLDER working(_folder.Path());
        BIGFILE relative(STRING("Patch"), STRING(".\\BigFiles"), false, 0);
        EXPECT_EQ(Text(relative.GetIndexPath()), ".\\BigFiles\\Patch.idx");
        EXPECT_EQ(relative.GetDataFileCount(), 2u);
        ASSERT_TRUE(relative.Load()) << Text(relative.GetLastError());
        BIGFILE_CURSOR cursor;
        ASSERT_TRUE(relative.Lookup(MESH, 5, cursor));
        ARRAY<u8> data;
        ASSERT_TRUE(relative.ReadEntryData(*relative.GetEntry(cursor), data));
        EXPECT_EQ(std::string(data.begin(), data.end()), "mesh five");
    }

    const std::string slashed = _folder.Path() + "/Big/Files/";
    BIGFILE other(STRING("Archive"), STRING(slashed.c_str()), false, 0);
    EXPECT_EQ(Text(other.GetFolder()), slashed);
    ASSERT_TRUE(other.Load());
    BIGFILE_CURSOR cursor;
    ASSERT_TRUE(other.Lookup(TEXTURE, 257, cursor));
    ARRAY<u8> data;
    EXPECT_TRUE(other.ReadEntryData(*other.GetEntry(cursor), data));
}

TEST_F(BigFileTest, ScanStopsAtTheFirstGap)
{
    const ARCHIVE_WRITER writer;
    WriteWholeFile(Base() + ".dat", writer.BuildDataFile(0).data(), 24);
    WriteWholeFile(Base() + ".d02", writer.BuildDataFile(0).data(), 24);
    BIGFILE archive(STRING("Archive"), Folder(), false, 0);
    EXPECT_EQ(archive.GetDataFileCount(), 1u);
    EXPECT_EQ(archive.GetDataFile(0)._value, 60u);

    BIGFILE missing(STRING("NoData"), Folder(), false, 0);
    EXPECT_EQ(missing.GetDataFileCount(), 1u);
}

TEST_F(BigFileTest, OpenForUpdateCreatesAMissingDataFile)
{
    {
        BIGFILE archive(STRING("Update"), Folder(), false, 0);
        ASSERT_TRUE(archive.OpenForUpdate(false)) << Text(archive.GetLastError());
        EXPECT_NE(archive.GetIndexStream(), nullptr);
        EXPECT_NE(archive.GetDependencyStream(), nullptr);
        EXPECT_NE(archive.GetDataFile(0)._stream, nullptr);
        archive.CloseIndex(true);
        archive.CloseDataFiles(true);
        archive.CloseDependencyFile(true);
        EXPECT_EQ(archive.GetDataFile(0)._stream, nullptr);
    }
    const std::vector<u8> data = ReadWholeFile(Base("Update") + ".dat");
    ASSERT_EQ(data.size(), 24u);
    EXPECT_EQ(std::string(data.begin(), data.begin() + 20), "KELMOORWORKSTABINDEX");
    EXPECT_EQ(data[23], 18);
    EXPECT_EQ(ReadWholeFile(Base("Update") + ".idx").size(), 101u);

    // A loose-file archive opens no data file.
    BIGFILE loose(STRING("Loose"), Folder(), true, 0);
    ASSERT_TRUE(loose.OpenForUpdate(true));
    EXPECT_EQ(loose.GetDataFile(0)._stream, nullptr);
    loose.Close();
    EXPECT_FALSE(std::filesystem::exists(Base("Loose") + ".dat"));
}

TEST_F(BigFileTest, OpenForUpdateGivesUpOnADamagedDataFile)
{
    Write(MakeWriter());
    std::vector<u8> damaged = ReadWholeFile(Base() + ".d01");
    damaged[0] = 'X';
    WriteWholeFile(Base() + ".d01", damaged.data(), damaged.size());
    BIGFILE archive(STRING("Archive"), Folder(), false, 0);
    EXPECT_FALSE(archive.OpenForUpdate(false));
    EXPECT_NE(Text(archive.GetLastError()).find("Archive.d01"), std::string::npos);
    EXPECT_EQ(archive.GetIndexStream(), nullptr);
    EXPECT_EQ(archive.GetDependencyStream(), nullptr);
    EXPECT_EQ(archive.GetDataFile(0)._stream, nullptr);
    EXPECT_EQ(archive.GetDataFile(1)._stream, nullptr);
}

// Damaged copies of a good index or dependency file: the load refuses them and names the file.
struct CORRUPTION
{
    const char* name;
    const char* extension;
    std::function<void(std::vector<u8>&)> damage;
    bool loads;
    const char* message;
};

class BigFileCorruptionTest : public BigFileTest, public ::testing::WithParamInterface<CORRUPTION>
{
};

TEST_P(BigFileCorruptionTest, IsRefusedWithAClearError)
{
    const CORRUPTION& c = GetParam();
    Write(MakeWriter());
    const std::string path = Base() + c.extension;
    std::vector<u8> bytes = ReadWholeFile(path);
    c.damage(bytes);
    WriteWholeFile(path, bytes.data(), bytes.size());
    BIGFILE archive(STRING("Archive"), Folder(), false, 0);
    EXPECT_EQ(archive.Load(), c.loads);
    const std::string error = Text(archive.GetLastError());
    EXPECT_NE(error.find(std::string("Archive") + c.extension), std::string::npos) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    if (!c.loads)
    {
        EXPECT_EQ(archive.CountEntries(), 0u);
        EXPECT_EQ(archive.GetDependencyTableCount(), 0u);
    }
}

// Offsets into the writer's index: the tables start at 101 with the type count; the first
// block's type id, entry count and first entry follow.
constexpr std::size_t TYPE_COUNT = 101;
constexpr std::size_t FIRST_ENTRY_COUNT = TYPE_COUNT + 8;
constexpr std::size_t DEP_TYPE_COUNT = 24;
constexpr std::size_t DEP_FIRST_ENTRY_COUNT = DEP_TYPE_COUNT + 8;
constexpr std::size_t DEP_FIRST_LIST_COUNT = DEP_FIRST_ENTRY_COUNT + 8;

INSTANTIATE_TEST_SUITE_P(
    Damage, BigFileCorruptionTest,
    ::testing::Values(
        CORRUPTION{"EmptyIndex", ".idx", [](std::vector<u8>& b) { b.clear(); }, false, "truncated header"},
        CORRUPTION{"IndexCutInSignature", ".idx", [](std::vector<u8>& b) { b.resize(7); }, false,
                   "truncated"},
        CORRUPTION{"IndexCutInFiller", ".idx", [](std::vector<u8>& b) { b.resize(60); }, false,
                   "truncated header"},
        CORRUPTION{"IndexWithoutFlagByte", ".idx", [](std::vector<u8>& b) { b.resize(100); }, false,
                   "truncated header"},
        CORRUPTION{"WrongSignature", ".idx", [](std::vector<u8>& b) { b[3] = 'x'; }, false,
                   "wrong signature"},
        CORRUPTION{"WrongTag", ".idx", [](std::vector<u8>& b) { b[19] = 'Y'; }, false,
                   "wrong signature or tag"},
        CORRUPTION{"CutInTypeCount", ".idx", [](std::vector<u8>& b) { b.resize(TYPE_COUNT + 2); }, false,
                   "truncated type count"},
        CORRUPTION{"HugeTypeCount", ".idx",
                   [](std::vector<u8>& b) { ARCHIVE_WRITER::PatchU32(b, TYPE_COUNT, 0xFFFFFFFF); }, false,
                   "type count 4294967295"},
        CORRUPTION{"HugeEntryCount", ".idx",
                   [](std::vector<u8>& b) { ARCHIVE_WRITER::PatchU32(b, FIRST_ENTRY_COUNT, 0x10000000); },
                   false, "entry count 268435456"},
        CORRUPTION{"CutInEntry", ".idx", [](std::vector<u8>& b) { b.resize(FIRST_ENTRY_COUNT + 4 + 30); },
                   false, "runs past the end"},
        CORRUPTION{"CutBeforeLastBlock", ".idx", [](std::vector<u8>& b) { b.resize(b.size() - 28); }, false,
                   "truncated at type 2 of 3"},
        CORRUPTION{"DependencyCutInTypeCount", ".dep",
                   [](std::vector<u8>& b) { b.resize(DEP_TYPE_COUNT + 1); }, false, "truncated type count"},
        CORRUPTION{"DependencyHugeEntryCount", ".dep",
                   [](std::vector<u8>& b) { ARCHIVE_WRITER::PatchU32(b, DEP_FIRST_ENTRY_COUNT, 0x7FFFFFFF); },
                   false, "entry count 2147483647"},
        CORRUPTION{"DependencyHugeListCount", ".dep",
                   [](std::vector<u8>& b) { ARCHIVE_WRITER::PatchU32(b, DEP_FIRST_LIST_COUNT, 0xFFFFFFF0); },
                   false, "dependency count 4294967280"},
        CORRUPTION{"DependencyCutInList", ".dep",
                   [](std::vector<u8>& b) { b.resize(DEP_FIRST_LIST_COUNT + 30); }, false,
                   "runs past the end"},
        // A dependency file whose header is damaged is left unread; the index still loads.
        CORRUPTION{"DependencyWrongTag", ".dep", [](std::vector<u8>& b) { b[12] = 'X'; }, true,
                   "wrong signature or tag"},
        CORRUPTION{"DependencyCutInHeader", ".dep", [](std::vector<u8>& b) { b.resize(10); }, true,
                   "truncated header"}),
    [](const ::testing::TestParamInfo<CORRUPTION>& info) { return std::string(info.param.name); });

// Every prefix of a good table file: only the header-only prefix (and the damaged-header
// prefixes of the dependency file, which the load ignores) loads; nothing is read past the end.
TEST_F(BigFileTest, EveryTruncationIsRefused)
{
    Write(MakeWriter());
    for (const char* extension : {".idx", ".dep"})
    {
        const std::string path = Base() + extension;
        const std::vector<u8> good = ReadWholeFile(path);
        const bool index = std::string(extension) == ".idx";
        const std::size_t headerSize = index ? 101 : 24;
        for (std::size_t length = 0; length < good.size(); ++length)
        {
            SCOPED_TRACE(std::string(extension) + " cut at " + std::to_string(length));
            WriteWholeFile(path, good.data(), length);
            BIGFILE archive(STRING("Archive"), Folder(), false, 0);
            const bool expected = length == headerSize || (!index && length < headerSize);
            EXPECT_EQ(archive.Load(), expected);
            if (!expected)
            {
                EXPECT_FALSE(archive.GetLastError().IsEmpty());
            }
        }
        WriteWholeFile(path, good.data(), good.size());
    }
}

// An index naming more distinct types than any class registry holds is refused.
TEST_F(BigFileTest, TooManyTypesAreRefused)
{
    std::vector<u8> index = ARCHIVE_WRITER().BuildIndex();
    index.resize(TYPE_COUNT);
    ARCHIVE_WRITER::PutU32(index, KMT::BIGFILE_MAX_TYPES + 1);
    for (u32 type = 0; type <= KMT::BIGFILE_MAX_TYPES; ++type)
    {
        ARCHIVE_WRITER::PutU32(index, type);
        ARCHIVE_WRITER::PutU32(index, 0);
    }
    WriteWholeFile(Base() + ".idx", index.data(), index.size());
    BIGFILE archive(STRING("Archive"), Folder(), false, 0);
    EXPECT_FALSE(archive.Load());
    EXPECT_NE(Text(archive.GetLastError()).find("more than 32768 types"), std::string::npos);
    EXPECT_EQ(archive.GetIndexTableCount(), 0u);
}

// Entries whose data-file number, offset or size do not fit the data file are not read.
TEST_F(BigFileTest, EntryReadsAreCheckedAgainstTheDataFile)
{
    struct CASE
    {
        const char* name;
        u32 offset;
        u32 size;
        u32 dataFile;
        const char* message;
    };
    // Data file 0 holds 24 + 10 bytes.
    const CASE cases[] = {
        {"past the end", 30, 5, 0, "lies outside the file"},
        {"wraps", 0xFFFFFFF0, 0x20, 0, "lies outside the file"},
        {"huge size", 24, 0xFFFFFFFF, 0, "lies outside the file"},
        {"inside the header", 4, 4, 0, "lies outside the file"},
        {"missing data file", 24, 4, 7, "names data file 7 of 1"},
    };
    ARCHIVE_WRITER writer;
    writer.AddEntry(TEXTURE, 1, "0123456789");
    for (u32 i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        writer.AddRawEntry(MESH, i + 1, cases[i].offset, cases[i].size, 0, cases[i].dataFile);
    Write(writer);
    BIGFILE archive(STRING("Archive"), Folder(), false, 0);
    ASSERT_TRUE(archive.Load());
    for (u32 i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        BIGFILE_CURSOR cursor;
        ASSERT_TRUE(archive.Lookup(MESH, static_cast<int>(i + 1), cursor));
        ARRAY<u8> data;
        EXPECT_FALSE(archive.ReadEntryData(*archive.GetEntry(cursor), data));
        EXPECT_TRUE(data.IsEmpty());
        const std::string error = Text(archive.GetLastError());
        EXPECT_NE(error.find(cases[i].message), std::string::npos) << error;
        EXPECT_NE(error.find("Archive."), std::string::npos) << error;
    }

    // A data file cut inside its header, or with a damaged tag, is refused.
    BIGFILE_CURSOR good;
    ASSERT_TRUE(archive.Lookup(TEXTURE, 1, good));
    const BIGFILE_INDEX_ENTRY entry = *archive.GetEntry(good);
    const std::vector<u8> data = ReadWholeFile(Base() + ".dat");
    for (std::size_t length : {std::size_t(0), std::size_t(20), std::size_t(30)})
    {
        WriteWholeFile(Base() + ".dat", data.data(), length);
        ARRAY<u8> out;
        EXPECT_FALSE(archive.ReadEntryData(entry, out)) << length;
        EXPECT_NE(Text(archive.GetLastError()).find("Archive.dat"), std::string::npos);
    }
    std::vector<u8> badTag = data;
    badTag[15] = '?';
    WriteWholeFile(Base() + ".dat", badTag.data(), badTag.size());
    ARRAY<u8> out;
    EXPECT_FALSE(archive.ReadEntryData(entry, out));
    EXPECT_NE(Text(archive.GetLastError()).find("damaged header"), std::string::npos);
    WriteWholeFile(Base() + ".dat", data.data(), data.size());
    EXPECT_TRUE(archive.ReadEntryData(entry, out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "0123456789");
}
} // namespace
