// The communicator service and the archive databases: precedence of main, patch and additional
// archives, the list order, lookups, detaching, revisions, dependency lists, folder scans.
#include "object_model/com_service.h"

#include "object_model/raw_file.h"
#include "object_model/tests/om_test_support.h"
#include "tools/stored_communicators.h"

#include "kernel/io/bigfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace KMT;
using namespace KMT::TESTING;

namespace
{
constexpr i32 RAW = static_cast<i32>(STORED_RAW_FILE_CLASS);

std::string RawText(const COM_HANDLE& handle)
{
    const RAW_FILE* file = static_cast<const RAW_FILE*>(handle.GetObject());
    if (file == nullptr || file->GetData() == nullptr)
        return std::string();
    return std::string(reinterpret_cast<const char*>(file->GetData()), static_cast<size_t>(file->GetSize()));
}

bool WriteInto(const ARCHIVE_WRITER& writer, const std::string& folder, const char* name)
{
    std::filesystem::create_directories(folder);
    std::string error;
    return writer.Write(folder, name, &error);
}

ARCHIVE_WRITER OneRawFile(u32 instanceId, const std::string& text)
{
    ARCHIVE_WRITER writer;
    writer.AddEntry(STORED_RAW_FILE_CLASS, instanceId,
                    BuildRawFileRecord("f", std::vector<u8>(text.begin(), text.end())));
    return writer;
}

class ComServiceTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureTestClasses(); }
    std::string Sub(const char* name) const { return _folder.Path() + "/" + name; }
    TEMP_FOLDER _folder;
};

TEST_F(ComServiceTest, ArchivePrecedence)
{
    DESTROYER_SCOPE destroyer(false);
    struct CASE
    {
        const char* _name;
        std::vector<std::pair<i32, i32>> _archives; // mode, sequence, in registration order
        u32 _winner;                                // index of the archive that must answer
    };
    const std::vector<CASE> cases = {
        {"additional over main", {{COM_DATABASE::MODE_MAIN, 0}, {COM_DATABASE::MODE_ADDITIONAL, 0}}, 1},
        {"main added after additional still loses",
         {{COM_DATABASE::MODE_ADDITIONAL, 0}, {COM_DATABASE::MODE_MAIN, 0}},
         0},
        {"higher patch sequence", {{COM_DATABASE::MODE_PATCH, 0}, {COM_DATABASE::MODE_PATCH, 1}}, 1},
        {"additional over patch", {{COM_DATABASE::MODE_ADDITIONAL, 0}, {COM_DATABASE::MODE_PATCH, 0}}, 0},
        {"patch over main", {{COM_DATABASE::MODE_PATCH, 0}, {COM_DATABASE::MODE_MAIN, 0}}, 0},
        {"later additional", {{COM_DATABASE::MODE_ADDITIONAL, 0}, {COM_DATABASE::MODE_ADDITIONAL, 0}}, 1},
    };
    u32 round = 0;
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c._name);
        std::vector<std::unique_ptr<ARCHIVE_SCOPE>> archives;
        for (u32 i = 0; i < c._archives.size(); ++i)
        {
            const std::string name = "P" + std::to_string(round) + "_" + std::to_string(i);
            archives.push_back(std::make_unique<ARCHIVE_SCOPE>(OneRawFile(500, "from " + std::to_string(i)),
                                                               Sub(name.c_str()), name, c._archives[i].first,
                                                               c._archives[i].second));
        }
        COM_LOCATION location;
        ASSERT_TRUE(COM_SERVICE::Get()->FindLocation(RAW, 500, location));
        EXPECT_EQ(location._database, archives[c._winner]->Get());
        COM_HANDLE handle;
        ASSERT_TRUE(handle.SetFromIds(RAW, 500));
        EXPECT_EQ(RawText(handle), "from " + std::to_string(c._winner));
        handle.Release();
        destroyer.Drain();
        ++round;
    }
}

TEST_F(ComServiceTest, MainDatabasesGoBeforeAdditionalAndPatchesButAfterEarlierMains)
{
    COM_SERVICE* service = COM_SERVICE::Get();
    const u32 before = service->GetArchiveList().GetCount();
    COM_DATABASE* extra =
        service->AddArchiveDatabase(STRING("ListExtra"), nullptr, COM_DATABASE::MODE_ADDITIONAL, 0);
    COM_DATABASE* patch =
        service->AddArchiveDatabase(STRING("ListPatch"), nullptr, COM_DATABASE::MODE_PATCH, 3);
    COM_DATABASE* mainA =
        service->AddArchiveDatabase(STRING("ListMainA"), nullptr, COM_DATABASE::MODE_MAIN, 0);
    COM_DATABASE* mainB =
        service->AddArchiveDatabase(STRING("ListMainB"), nullptr, COM_DATABASE::MODE_MAIN, 0);
    COM_DATABASE* ignored = service->AddArchiveDatabase(STRING("ListOdd"), nullptr, 9, 0);
    const ARRAY<COM_DATABASE*>& list = service->GetArchiveList();
    ASSERT_EQ(list.GetCount(), before + 4);
    auto indexOf = [&](COM_DATABASE* database) { return list.IndexOf(0, database); };
    EXPECT_LT(indexOf(mainA), indexOf(mainB));
    EXPECT_LT(indexOf(mainB), indexOf(patch));
    EXPECT_LT(indexOf(patch), indexOf(extra));
    EXPECT_EQ(indexOf(ignored), list.GetCount());
    for (COM_DATABASE* database : {extra, patch, mainA, mainB})
    {
        EXPECT_TRUE(service->RemoveDatabase(database, false));
        delete database;
    }
    EXPECT_FALSE(service->RemoveDatabase(ignored, false));
    delete ignored;
    EXPECT_EQ(list.GetCount(), before);
}

TEST_F(ComServiceTest, LookupsOfTheSameStoredPairGiveOneRecordAcrossThreads)
{
    DESTROYER_SCOPE destroyer(false);
    ARCHIVE_WRITER writer;
    for (u32 i = 1; i <= 32; ++i)
        writer.AddEntry(STORED_RAW_FILE_CLASS, 600 + i, BuildRawFileRecord("x", {1, 2, 3}));
    ARCHIVE_SCOPE archive(writer, Sub("Same"), "Same");
    std::vector<COM_HANDLE> results[4];
    std::vector<std::thread> threads;
    for (u32 t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&results, t]
            {
                for (i32 i = 1; i <= 32; ++i)
                {
                    COM_HANDLE handle;
                    handle.SetFromIds(RAW, 600 + i);
                    results[t].push_back(handle);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (u32 i = 0; i < 32; ++i)
    {
        ASSERT_FALSE(results[0][i].IsEmpty());
        for (u32 t = 1; t < 4; ++t)
            EXPECT_EQ(results[t][i].Get(), results[0][i].Get());
    }
    for (std::vector<COM_HANDLE>& list : results)
        list.clear();
}

TEST_F(ComServiceTest, RunTimeIdsAreNeverLookedUpAndLiveRecordsWinOverARestriction)
{
    DESTROYER_SCOPE destroyer(false);
    COM_SERVICE* service = COM_SERVICE::Get();
    ARCHIVE_SCOPE archive(OneRawFile(700, "a"), Sub("Ids"), "Ids");
    EXPECT_EQ(service->GetInstance(RAW, 0), nullptr);
    EXPECT_EQ(service->GetInstance(RAW, -3), nullptr);
    COM_LOCATION location;
    EXPECT_FALSE(service->FindLocation(RAW, -3, location));
    EXPECT_EQ(location._offset, 0xFFFFFFFFu);
    EXPECT_EQ(location._revision, -1);

    COM_HANDLE live(GetInstantiableClassDescriptor(RAW)->NewInstance(nullptr, true));
    EXPECT_EQ(service->GetInstance(RAW, live->GetInstanceId(), archive.Get()), live.Get());
}

TEST_F(ComServiceTest, RemovingWithDetachingHandsLiveObjectsToTheDestroyer)
{
    DESTROYER_SCOPE destroyer(false);
    COM_SERVICE* service = COM_SERVICE::Get();
    auto archive = std::make_unique<ARCHIVE_SCOPE>(OneRawFile(710, "detach me"), Sub("Detach"), "Detach");
    COM_HANDLE handle;
    ASSERT_TRUE(handle.SetFromIds(RAW, 710));
    const COMMUNICATOR* object = handle.GetObject();
    ASSERT_NE(object, nullptr);
    COM_DATABASE* database = archive->Get();
    EXPECT_TRUE(service->RemoveDatabase(database, true));
    EXPECT_EQ(handle->PeekObject(), nullptr);
    EXPECT_FALSE(handle->IsReady());
    EXPECT_NE(object->GetInstance(), handle.Get());
    EXPECT_TRUE(object->GetInstance()->HasAnyFlag(COM_INSTANCE::FLAG_DETACHED_HOLDER));
    EXPECT_FALSE(service->RemoveDatabase(database, false));
    destroyer.Drain();
    EXPECT_FALSE(destroyer->HasQueuedRecords());
    handle.Release();
    destroyer.Drain();
    delete database;
    archive->Forget();
}

TEST_F(ComServiceTest, RevisionsAndMemoryDatabaseNames)
{
    DESTROYER_SCOPE destroyer(false);
    COM_SERVICE* service = COM_SERVICE::Get();
    ARCHIVE_SCOPE archive(OneRawFile(720, "rev"), Sub("Rev"), "Rev");
    EXPECT_EQ(service->GetInstanceWithRevision(RAW, 720, 1, -1), nullptr);
    COM_HANDLE handle(service->GetInstanceWithRevision(RAW, 720, 0, 0));
    ASSERT_FALSE(handle.IsEmpty());
    EXPECT_EQ(handle->GetInstanceId(), 720);

    COM_DATABASE* memory = service->AddMemoryDatabase(STRING("  Interface Manager\r\n"));
    EXPECT_STREQ(memory->GetName().GetData(), "Interface Manager");
    EXPECT_EQ(memory->GetMode(), COM_DATABASE::MODE_MEMORY);
    EXPECT_TRUE(service->RemoveDatabase(memory, false));
    delete memory;
}

TEST_F(ComServiceTest, DependencyListsResolveStoredButNotMemoryInstances)
{
    DESTROYER_SCOPE destroyer(false);
    COM_SERVICE* service = COM_SERVICE::Get();
    ARCHIVE_SCOPE archive(OneRawFile(730, "dep"), Sub("Dep"), "Dep");
    COM_HANDLE memoryRecord(GetInstantiableClassDescriptor(RAW)->NewInstance(nullptr, true));
    DEPENDENCY_LIST list;
    list.Add(STORED_RAW_FILE_CLASS, 730, 0xFFFFFFFFu, 0xFFFFFFFFu, 1);
    list.Add(STORED_RAW_FILE_CLASS, memoryRecord->GetInstanceId(), 0xFFFFFFFFu, 0xFFFFFFFFu, 1);
    list.Add(STORED_RAW_FILE_CLASS, 731, 0xFFFFFFFFu, 0xFFFFFFFFu, 1);
    EXPECT_EQ(service->ResolveDependencyList(list), 2u);
    EXPECT_FALSE(list.GetEntry(0)->_handle.IsEmpty());
    EXPECT_TRUE(list.GetEntry(1)->_handle.IsEmpty());
    EXPECT_EQ(RawText(list.GetEntry(0)->_handle), "dep");
}

TEST_F(ComServiceTest, RegisteringArchivesByName)
{
    DESTROYER_SCOPE destroyer(false);
    DATABASE_SERVICE* databases = DATABASE_SERVICE::Get();
    COM_SERVICE* service = COM_SERVICE::Get();
    const std::string folder = Sub("Names");
    ASSERT_TRUE(WriteInto(OneRawFile(740, "n"), folder, "Named"));
    const u32 before = service->GetArchiveList().GetCount();
    // ".sdat" and ".idx" both go; the second registration of the same name adds nothing.
    EXPECT_TRUE(databases->RegisterArchive(STRING(folder.c_str()), STRING("Named.sdat.idx"), 3, 0));
    EXPECT_FALSE(databases->RegisterArchive(STRING(folder.c_str()), STRING("Named.idx"), 3, 0));
    EXPECT_EQ(service->GetArchiveList().GetCount(), before + 1);
    // No first data file: not registered.
    std::filesystem::remove(folder + "/Named.dat");
    EXPECT_FALSE(databases->RegisterArchive(STRING(folder.c_str()), STRING("Other"), 3, 0));
    EXPECT_TRUE(databases->RemoveArchiveByPath(STRING("Named")));
    EXPECT_EQ(service->GetArchiveList().GetCount(), before);
}

TEST_F(ComServiceTest, PatchFoldersRegisterInFullPathOrder)
{
    DESTROYER_SCOPE destroyer(false);
    COM_SERVICE* service = COM_SERVICE::Get();
    const std::string patches = Sub("PATCH");
    // Sub-folder "a" sorts first but holds the archive whose own name sorts last.
    ASSERT_TRUE(WriteInto(OneRawFile(750, "in a"), patches + "/a", "Zpatch"));
    ASSERT_TRUE(WriteInto(OneRawFile(750, "in b"), patches + "/b", "Apatch"));
    const u32 before = service->GetArchiveList().GetCount();
    DATABASE_SERVICE::Get()->ScanPatchFolder(STRING(patches.c_str()));
    ASSERT_EQ(service->GetArchiveList().GetCount(), before + 2);
    COM_DATABASE* zpatch = nullptr;
    COM_DATABASE* apatch = nullptr;
    for (COM_DATABASE* database : service->GetArchiveList())
    {
        if (database->GetName().Equals(STRING("Zpatch")))
            zpatch = database;
        if (database->GetName().Equals(STRING("Apatch")))
            apatch = database;
    }
    ASSERT_NE(zpatch, nullptr);
    ASSERT_NE(apatch, nullptr);
    EXPECT_EQ(zpatch->GetSequence(), 0);
    EXPECT_EQ(apatch->GetSequence(), 1);
    EXPECT_EQ(zpatch->GetMode(), COM_DATABASE::MODE_PATCH);
    COM_HANDLE handle;
    ASSERT_TRUE(handle.SetFromIds(RAW, 750));
    EXPECT_EQ(RawText(handle), "in b");
    handle.Release();
    destroyer.Drain();
    for (COM_DATABASE* database : {zpatch, apatch})
    {
        service->RemoveDatabase(database, true);
        delete database;
    }
}

TEST_F(ComServiceTest, FolderScansRegisterSubFoldersFirstAndAlwaysAsAdditional)
{
    DESTROYER_SCOPE destroyer(false);
    COM_SERVICE* service = COM_SERVICE::Get();
    const std::string root = Sub("Scan");
    ASSERT_TRUE(WriteInto(OneRawFile(760, "top"), root, "Top"));
    ASSERT_TRUE(WriteInto(OneRawFile(760, "nested"), root + "/inner", "Nested"));
    const u32 before = service->GetArchiveList().GetCount();
    EXPECT_EQ(DATABASE_SERVICE::Get()->ScanArchiveFolder(STRING(root.c_str()), true, COM_DATABASE::MODE_MAIN,
                                                         STRING()),
              2);
    const ARRAY<COM_DATABASE*>& list = service->GetArchiveList();
    ASSERT_EQ(list.GetCount(), before + 2);
    EXPECT_STREQ(list[before]->GetName().GetData(), "Nested");
    EXPECT_STREQ(list[before + 1]->GetName().GetData(), "Top");
    EXPECT_EQ(list[before]->GetMode(), COM_DATABASE::MODE_ADDITIONAL);
    EXPECT_EQ(list[before + 1]->GetMode(), COM_DATABASE::MODE_ADDITIONAL);
    EXPECT_EQ(
        DATABASE_SERVICE::Get()->ScanArchiveFolder(STRING((root + "/missing").c_str()), true, 3, STRING()),
        0);
    std::vector<COM_DATABASE*> added = {list[before], list[before + 1]};
    for (COM_DATABASE* database : added)
    {
        service->RemoveDatabase(database, true);
        delete database;
    }
}
} // namespace
