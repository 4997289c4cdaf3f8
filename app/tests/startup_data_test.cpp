// The start-up data helpers: language lists and current languages, the archive registration
// order and the boot look-up.
#include "kernel/language_manager.h"
#include "app/startup_data.h"
#include "object_model/com_database.h"
#include "object_model/com_service.h"
#include "testing/object_model_scope.h"
#include "testing/temp_folder.h"
#include "tools/archive_writer.h"
#include "kernel/io/file.h"
#include "kernel/provider.h"
#include "kernel/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using namespace KMT;

std::vector<u8> ListOf(const char* text)
{
    ARRAY<u8> list;
    AppendLanguageList(STRING(text), list);
    return std::vector<u8>(list.begin(), list.end());
}

TEST(StartupDataTest, LanguageListsMapEachPieceToItsIndex)
{
    struct CASE
    {
        const char* _text;
        std::vector<u8> _expected;
    };
    const CASE cases[] = {
        {"ENG;XYZ", {7, 25}}, {"", {7}},         {"ENG;FRE", {7, 9}}, {"ARA", {0}},   {"TUR", {24}},
        {"eng", {25}},        {"ENG;", {7, 25}}, {"XXX", {25}},       {"ENGL", {25}}, {";ENG", {25, 7}},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(ListOf(c._text), c._expected) << '"' << c._text << '"';
}

class COUNTING_LISTENER : public LISTENER
{
public:
    void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify2(LISTENER_ARG kind, LISTENER_ARG previous, LISTENER_ARG current) override
    {
        _calls.push_back({static_cast<u32>(kind), static_cast<u32>(previous), static_cast<u32>(current)});
    }
    void Notify3(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify4(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}

    std::vector<std::vector<u32>> _calls;
};

class LanguageSetUpTest : public ::testing::Test
{
protected:
    void Load(const std::string& sku)
    {
        _path = _folder / "runtime.ini";
        std::ofstream(_path) << "[SKU]\n" << sku;
        LoadSettings(_path.c_str(), 0);
    }
    void TearDown() override
    {
        LANGUAGE_MANAGER::Destroy();
        UnloadSettings();
        g_platformLanguage = LANGUAGE_ENG;
    }
    TESTING::TEMP_FOLDER _folder{"languages"};
    std::string _path;
};

TEST_F(LanguageSetUpTest, PlatformLanguageBecomesCurrentWhereAvailable)
{
    Load("SkuAvailableLanguages=ENG\nSkuAvailableTextLanguages=ENG;FRE\n");
    g_platformLanguage = 9;
    SetUpLanguages();
    LANGUAGE_MANAGER* manager = LANGUAGE_MANAGER::Get();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(std::vector<u8>(manager->_available[LK_SPOKEN].begin(), manager->_available[LK_SPOKEN].end()),
              std::vector<u8>({7}));
    EXPECT_EQ(manager->_available[LK_TEXT].GetCount(), 2u);
    EXPECT_EQ(manager->_available[LK_TEXT_SECOND].GetCount(), 2u);
    // Text: FRE is there. Spoken: it is not, so ENG, and ENG from then on.
    EXPECT_EQ(manager->_current[LK_TEXT], 9);
    EXPECT_EQ(manager->_current[LK_SPOKEN], 7);
    EXPECT_EQ(manager->_current[LK_TEXT_SECOND], 7);
}

TEST_F(LanguageSetUpTest, PlatformLanguageMissingFromTextListGivesEnglishEverywhere)
{
    Load("SkuAvailableLanguages=FRE\nSkuAvailableTextLanguages=FRE\n");
    COUNTING_LISTENER listener;
    LANGUAGE_MANAGER::Create()->_listeners.AddListener(&listener);
    g_platformLanguage = 10;
    SetUpLanguages();
    LANGUAGE_MANAGER* manager = LANGUAGE_MANAGER::Get();
    // ENG even though no list holds it; nothing changed, so nobody was told.
    for (u32 kind = 0; kind < LK_COUNT; ++kind)
        EXPECT_EQ(manager->_current[kind], 7);
    EXPECT_TRUE(listener._calls.empty());
    manager->_listeners.RemoveListener(&listener);
}

TEST_F(LanguageSetUpTest, ListenersHearEachChangeWithKindAndBothIndices)
{
    Load("SkuAvailableLanguages=GER\nSkuAvailableTextLanguages=GER\n");
    COUNTING_LISTENER listener;
    LANGUAGE_MANAGER::Create()->_listeners.AddListener(&listener);
    g_platformLanguage = 10;
    SetUpLanguages();
    const std::vector<std::vector<u32>> expected = {{0, 7, 10}, {1, 7, 10}, {2, 7, 10}};
    EXPECT_EQ(listener._calls, expected);
    LANGUAGE_MANAGER::Get()->_listeners.RemoveListener(&listener);
}

// Archives in a temporary folder, opened through the object services.
class ArchiveStartupTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        PROVIDER::Create();
        FILES_MANAGER_ABC::Create();
        DATABASE_SERVICE::Create();
        COM_SERVICE::Create();
    }
    void TearDown() override { UnloadSettings(); }
    void WriteArchive(const std::string& name, u32 typeId, u32 instanceId)
    {
        ARCHIVE_WRITER writer;
        writer.AddEntry(typeId, instanceId, std::string("payload"));
        std::string error;
        ASSERT_TRUE(writer.Write(_folder, name, &error)) << error;
    }
    std::vector<std::string> ArchiveNamesSince(u32 first)
    {
        std::vector<std::string> names;
        const ARRAY<COM_DATABASE*>& list = COM_SERVICE::Get()->GetArchiveList();
        for (u32 i = first; i < list.GetCount(); ++i)
            names.push_back(list[i]->GetName().GetData());
        return names;
    }
    // Archives stay registered (the service lives for the process): the files go with the folder.
    TESTING::TEMP_FOLDER _temp{"archives"};
    std::string _folder = _temp.Path();
};

TEST_F(ArchiveStartupTest, BootFindsTheCollectionInTheMainArchive)
{
    // The collection made by the boot goes to the destroyer once its handle is released.
    TESTING::DESTROYER_SCOPE destroyer(false);
    WriteArchive("Main", GAME_OBJECT_GROUP_COLLECTION_CLASS, 1001);
    OpenMainArchive(STRING((_folder + "/Main").c_str()));
    EXPECT_EQ(BootGameObjectCollection(1001), BOOT_FOUND);
    EXPECT_EQ(BootGameObjectCollection(1002), BOOT_NOT_FOUND);
    EXPECT_EQ(BootGameObjectCollection(0), BOOT_NOTHING);
    EXPECT_EQ(BootGameObjectCollection(-3), BOOT_NOTHING);
}

TEST_F(ArchiveStartupTest, NumberedArchivesStopAtTheFirstMissingNumber)
{
    const std::string base = _folder + "/Data";
    WriteArchive("Data1", 900, 1);
    WriteArchive("Data2", 900, 2);
    WriteArchive("Data4", 900, 4);
    LoadSettings(nullptr, 0);
    GetBigFileName() = base.c_str();
    const u32 before = COM_SERVICE::Get()->GetArchiveList().GetCount();
    RegisterBigFiles();
    EXPECT_EQ(ArchiveNamesSince(before), std::vector<std::string>({base + "1", base + "2"}));
    GetBigFileName() = "";
}

TEST_F(ArchiveStartupTest, AddBigfileEntriesAreOpenedInOrderAndUnknownOnesIgnored)
{
    WriteArchive("Second", 900, 1);
    WriteArchive("First", 900, 2);
    const std::string ini = _folder + "/runtime.ini";
    std::ofstream(ini) << "[INI]\n\n[INI]\nAddBigfile=" << _folder << "/Second;" << _folder << "/Missing;"
                       << _folder << "/First\n";
    LoadSettings(ini.c_str(), 0);
    GetBigFileName() = "";
    const u32 before = COM_SERVICE::Get()->GetArchiveList().GetCount();
    RegisterBigFiles();
    EXPECT_EQ(ArchiveNamesSince(before), std::vector<std::string>({_folder + "/Second", _folder + "/First"}));
    // The missing entry was not created by the attempt.
    EXPECT_FALSE(FileExists((_folder + "/Missing.idx").c_str(), 0));
}
} // namespace
