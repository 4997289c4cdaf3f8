// Tests of the settings store: file choice, detached sections, defaults, readers; the SETTINGS
// manager's language list.
#include "kernel/settings.h"

#include "core/manager_registry.h"
#include "kernel/io/file.h"
#include "testing/temp_folder.h"
#include "testing/text.h"

#include <gtest/gtest.h>

#include <string>

using namespace KMT;
using KMT::TESTING::TEMP_FOLDER;

namespace
{
using KMT::TESTING::Text;

class SettingsTest : public ::testing::Test
{
protected:
    void Load(const std::string& text)
    {
        KMT::TESTING::WriteWholeFile(_folder / "runtime.ini", text);
        LoadSettings((_folder / "runtime.ini").c_str(), FILE_ROOT_AS_GIVEN);
    }
    void TearDown() override { UnloadSettings(); }

    TEMP_FOLDER _folder;
};
} // namespace

TEST_F(SettingsTest, NoFileGivesTheFiveSectionsWithDefaults)
{
    LoadSettings(nullptr, FILE_ROOT_AS_GIVEN);
    PROPERTY_TREE* tree = GetSettingsTree();
    ASSERT_NE(tree, nullptr);
    for (const char* name : {"INI", "SKU", "GAUGEON", "STEAM", "SCRIPT"})
        EXPECT_TRUE(tree->FindObject(name, tree->GetRoot()).IsValid()) << name;
    EXPECT_EQ(PROPERTY_NODE(tree, tree->GetRoot()).ChildCount(), 5u);
    EXPECT_EQ(GetSettingInt("EnableSingleRuntime", 0), 1);
    EXPECT_EQ(Text(GetBigfile()), "BigFile_PC");
    EXPECT_EQ(Text(GetDataVersion()), "PC");
    EXPECT_EQ(Text(GetAddBigfile()), "");
    EXPECT_EQ(Text(GetSkuAvailableLanguages()), "ENG;POL;RUS;FRE;ITA;GER;SPA;POR;ARA;BRA;MEX");
    EXPECT_EQ(GetSettingInt("RatingLevel", 0, SS_SKU), 9);
    EXPECT_EQ(GetGaugeonTitleId().GetLength(), 8);
    for (u32 i = 0; i < 10; ++i)
        EXPECT_EQ(GetGaugeonGroupId(i).GetLength(), 16) << i;
    EXPECT_EQ(GetGaugeonGroupId(10).GetLength(), 0);
    EXPECT_EQ(GetSettingInt("StartupDelay", 0), 0);
    EXPECT_EQ(GetSettingInt("TargetFPS", -1), -1);
    EXPECT_TRUE(GetSettingFlag("ShowCursor", true));
    EXPECT_FALSE(IsFullscreen());
    EXPECT_FALSE(IsFrameRendererMode());
    EXPECT_FALSE(ReadWindowResolution());
    EXPECT_EQ(ReadTitleId().GetLength(), 6); // the built-in id without its "-"
    const u8* version = FindSetting("ApplicationVersion", SS_SKU);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(PROPERTY_TREE::GetKind(version), PK_FLOAT);
    // A missing file behaves as none.
    LoadSettings((_folder / "missing.ini").c_str(), FILE_ROOT_AS_GIVEN);
    EXPECT_EQ(PROPERTY_NODE(GetSettingsTree(), GetSettingsTree()->GetRoot()).ChildCount(), 5u);
}

TEST_F(SettingsTest, SkuSectionIsKeptAndOtherKeysKeepDefaults)
{
    Load("[SKU]\nSkuAvailableLanguages=ENG;FRE\n");
    EXPECT_EQ(Text(GetSkuAvailableLanguages()), "ENG;FRE");
    EXPECT_EQ(GetSettingInt("RatingLevel", 0, SS_SKU), 9);
    EXPECT_EQ(Text(GetBigfile()), "BigFile_PC");
}

TEST_F(SettingsTest, FirstDetachedSectionsHaveNoEffect)
{
    Load("[INI]\nStartupDelay=500\nBigfile=Mine\n[GAUGEON]\nGaugeonTitleID=XXXXXXXX\n[SCRIPT]\nBUILDSONY=NO\n"
         "[EOS]\nKey=1\n[STEAM]\nSteamProductionID=777\n[Custom]\nValue=3\n");
    EXPECT_EQ(GetSettingInt("StartupDelay", 0), 0);
    EXPECT_EQ(Text(GetBigfile()), "BigFile_PC");
    EXPECT_NE(Text(GetGaugeonTitleId()), "XXXXXXXX");
    EXPECT_EQ(Text(GetSteamProductionId()), "777"); // an integer record given as its text
    PROPERTY_TREE* tree = GetSettingsTree();
    EXPECT_FALSE(tree->FindObject("EOS", tree->GetRoot()).IsValid());
    EXPECT_TRUE(tree->FindObject("Custom", tree->GetRoot()).IsValid());
    const u8* script = tree->FindObject("SCRIPT", tree->GetRoot()).GetRecord();
    ASSERT_NE(script, nullptr);
    const u8* build = tree->FindChild("BUILDSONY", const_cast<u8*>(script));
    ASSERT_NE(build, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(build + 12), 5), "CHUNK");
}

TEST_F(SettingsTest, SecondSectionOfADetachedNameIsEffective)
{
    Load("[INI]\nStartupDelay=500\n[INI]\nStartupDelay=250\nFullscreen=TRUE\nWindowResolutionX=800\n"
         "WindowResolutionY=600\n");
    EXPECT_EQ(GetSettingInt("StartupDelay", 0), 250);
    EXPECT_TRUE(IsFullscreen());
    EXPECT_TRUE(ReadWindowResolution());
    EXPECT_EQ(g_windowResolutionX, 800);
    EXPECT_EQ(g_windowResolutionY, 600);
    // Built-in keys missing from it were added to it.
    EXPECT_EQ(GetSettingInt("EnableSingleRuntime", 0), 1);
}

TEST_F(SettingsTest, FlagsAreOnOnlyWhenExactlyOne)
{
    Load("[INI]\n[INI]\nFullscreen=2\nFrameRendererMode=1\nShowCursor=0\nEnableSubtitle=yes\n");
    EXPECT_FALSE(IsFullscreen());
    EXPECT_TRUE(IsFrameRendererMode());
    EXPECT_FALSE(GetSettingFlag("ShowCursor", true));
    EXPECT_FALSE(GetSettingFlag("EnableSubtitle", true));
    EXPECT_TRUE(GetSettingFlag("NeverSet", true));
}

TEST_F(SettingsTest, NamesIgnoreCase)
{
    Load("[sku]\nskuavailablelanguages=POL\ntitleid=ab-c-d\n");
    EXPECT_EQ(Text(GetSkuAvailableLanguages()), "POL");
    EXPECT_EQ(Text(ReadTitleId()), "ABCD");
    EXPECT_EQ(GetSettingsSection(SS_SKU).GetRecord(),
              GetSettingsTree()->FindObject("SKU", GetSettingsTree()->GetRoot()).GetRecord());
}

TEST_F(SettingsTest, MalformedTextStopsAtTheBadLine)
{
    Load("[SKU]\nGameTitle=Mine\nthis line has no equals\nRatingLevel=3\n");
    STRING title;
    GetSettingString(title, "GameTitle", STRING("none"), SS_SKU);
    EXPECT_EQ(Text(title), "Mine");
    EXPECT_EQ(GetSettingInt("RatingLevel", 0, SS_SKU), 9); // the default: the file's line was not read
    // Garbage of every kind loads into the defaults without harm.
    Load(std::string("\0\xFF\xFE[[[]]]\n=\n[\n", 14));
    EXPECT_EQ(Text(GetBigfile()), "BigFile_PC");
    Load("");
    EXPECT_EQ(Text(GetBigfile()), "BigFile_PC");
    // A top-level value named like a section is not a section.
    Load("SKU=5\n");
    EXPECT_TRUE(GetSettingsSection(SS_SKU).IsValid());
    EXPECT_EQ(GetSettingInt("RatingLevel", 0, SS_SKU), 9);
}

TEST_F(SettingsTest, SkuIniWinsOverRuntimeIni)
{
    KMT::TESTING::SCOPED_WORKING_FOLDER working(_folder.Path());
    EXPECT_STREQ(SelectSettingsFile(FILE_ROOT_AS_GIVEN), "runtime.ini");
    KMT::TESTING::WriteWholeFile(_folder / "runtime.ini", "[SKU]\nGameTitle=Runtime\n");
    KMT::TESTING::WriteWholeFile(_folder / "sku.ini", "[SKU]\nGameTitle=Sku\n");
    const char* name = SelectSettingsFile(FILE_ROOT_AS_GIVEN);
    EXPECT_STREQ(name, "sku.ini");
    LoadSettings(name, FILE_ROOT_AS_GIVEN);
    STRING title;
    EXPECT_EQ(Text(GetSettingString(title, "GameTitle", STRING(""), SS_SKU)), "Sku");
}

// The start-up load answers the file it read: sku.ini first, then runtime.ini, then none.
TEST_F(SettingsTest, StartupLoadAnswersTheFileItRead)
{
    KMT::TESTING::SCOPED_WORKING_FOLDER working(_folder.Path());
    STRING title;
    EXPECT_EQ(LoadStartupSettings(FILE_ROOT_AS_GIVEN), nullptr);
    EXPECT_EQ(GetSettingInt("RatingLevel", 0, SS_SKU), 9);
    KMT::TESTING::WriteWholeFile(_folder / "runtime.ini", "[SKU]\nGameTitle=Runtime\n");
    EXPECT_STREQ(LoadStartupSettings(FILE_ROOT_AS_GIVEN), "runtime.ini");
    EXPECT_EQ(Text(GetSettingString(title, "GameTitle", STRING(""), SS_SKU)), "Runtime");
    KMT::TESTING::WriteWholeFile(_folder / "sku.ini", "[SKU]\nGameTitle=Sku\n");
    EXPECT_STREQ(LoadStartupSettings(FILE_ROOT_AS_GIVEN), "sku.ini");
    EXPECT_EQ(Text(GetSettingString(title, "GameTitle", STRING(""), SS_SKU)), "Sku");
}

TEST(SettingsManager, LanguageListHoldsEnglish)
{
    const bool existed = SETTINGS::Get() != nullptr;
    SETTINGS* settings = SETTINGS::Create();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(SETTINGS::Create(), settings);
    EXPECT_NE(FindManager("SETTINGS"), nullptr);
    if (!existed)
    {
        EXPECT_EQ(settings->GetLanguageMask(), 0u);
    }
    settings->CreateMembers();
    settings->CreateMembers(); // members are made once
    ASSERT_NE(settings->GetLanguages(), nullptr);
    ASSERT_EQ(settings->GetLanguages()->GetCount(), 1u);
    EXPECT_EQ((*settings->GetLanguages())[0], 1u);
    EXPECT_EQ(settings->GetLanguageMask(), 2u);
    if (!existed)
        SETTINGS::Destroy();
}
