// KERNEL through scripts: the singleton with its job manager and sound hook, the constant
// answers, settings by section and key, archives added and removed by base path, the main
// archive's languages, cursor, time scale, plug-in names and the panning hook.
#include "script/kernel.h"

#include "script/big_file_database.h"
#include "script/kernel_classes/kernel_class_bank.h"
#include "script/kernel_classes/kernel_dynamic_library.h"
#include "script/kernel_classes/kernel_services.h"
#include "script/script_hooks.h"
#include "object_model/com_database.h"
#include "object_model/com_service.h"
#include "object_model/instance_loading.h"
#include "core/manager_registry.h"
#include "kernel/engine_time.h"
#include "kernel/io/property_tree.h"
#include "kernel/settings.h"
#include "kernel/job.h"
#include "testing/scoped_settings.h"
#include "testing/temp_folder.h"
#include "testing/vm_scope.h"
#include "tools/archive_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace KMT
{
namespace
{
using TESTING::GlobalText;
using TESTING::RunScript;

i32 s_silentSoundRequests = 0;
i32 s_panningRule = -100;

void CountSilentSoundRequest()
{
    ++s_silentSoundRequests;
}

void RecordPanningRule(int rule)
{
    s_panningRule = rule;
}

// Bank 1000 on the object model, a VM whose class tables include it, fake sound hooks.
class KernelScriptTest : public ::testing::Test
{
protected:
    KernelScriptTest()
    {
        TESTING::EnsureObjectModel();
        RegisterKernelScriptClasses();
        _savedHooks = GetScriptHooks();
        SCRIPT_HOOKS hooks = _savedHooks;
        hooks._createSilentSoundManager = CountSilentSoundRequest;
        hooks._setPanningRule = RecordPanningRule;
        SetScriptHooks(hooks);
        _vm = new TESTING::VM_SCOPE(TESTING::VM_SCOPE::SERVICES::OBJECT_MODEL);
    }
    ~KernelScriptTest() override
    {
        delete _vm;
        KERNEL::Destroy();
        SetScriptHooks(_savedHooks);
    }

    lua_State* State() const { return _vm->GetState(); }
    // Runs "result = <expression>" and answers the result's text.
    std::string Eval(const std::string& expression)
    {
        RunScript(State(), "result = tostring(" + expression + ")");
        return GlobalText(State(), "result");
    }

    SCRIPT_HOOKS _savedHooks;
    TESTING::VM_SCOPE* _vm = nullptr;
};

TEST_F(KernelScriptTest, SingletonStartsTheJobManagerAndAsksForTheSilentSoundManager)
{
    KERNEL::Destroy();
    ASSERT_EQ(JOB_MANAGER::Peek(), nullptr);
    const i32 requests = s_silentSoundRequests;
    KERNEL* kernel = KERNEL::GetSingleton();
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(KERNEL::GetSingleton(), kernel);
    EXPECT_EQ(KERNEL::Peek(), kernel);
    EXPECT_NE(JOB_MANAGER::Peek(), nullptr);
    EXPECT_EQ(FindManager("JOB_MANAGER"), JOB_MANAGER::Peek());
    EXPECT_GT(JOB_MANAGER::Peek()->GetHighWorkerCount(), 0u);
    EXPECT_EQ(s_silentSoundRequests, requests + 1);
    // The service "KERNEL" names the class and, once made, its instance.
    const COM_SERVICE_ENTRY* service = MODULE_ABC::Get()->FindService(KERNEL::CLASS_ID);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(std::string(service->_name.GetData()), "KERNEL");
    EXPECT_EQ(service->_instance, kernel);
    KERNEL::Destroy();
    EXPECT_EQ(JOB_MANAGER::Peek(), nullptr);
    EXPECT_EQ(FindManager("JOB_MANAGER"), nullptr);
    EXPECT_EQ(service->_instance, nullptr);
}

TEST_F(KernelScriptTest, FixedAndInitialAnswers)
{
    struct CASE
    {
        const char* _expression;
        const char* _expected;
    };
    const CASE cases[] = {
        {"KMT.KERNEL.GetMenuLangSet()", "-1"},
        {"KMT.KERNEL.GetNeedInvertCrossAndCircle()", "false"},
        {"KMT.KERNEL.IsUSMode()", "true"},
        {"KMT.KERNEL.GetNbrSupportedLanguages()", "25"},
        {"KMT.KERNEL.GetSupportedLanguage(25)", "<!>"},
        {"KMT.KERNEL.GetSupportedLanguage(-1)", "<!>"},
        {"KMT.KERNEL.GetSupportedLanguage(1)", "ENG"},
        {"KMT.KERNEL.GetBoundFPS()", "0"},
        {"KMT.KERNEL.GetDemoInactivityTimeout()", "60"},
        {"KMT.KERNEL.GetDemoGameplayTimeout()", "240"},
        {"KMT.KERNEL.GetDemoLanguage()", "1"},
        {"KMT.KERNEL.GetDemoMode()", "false"},
        {"KMT.KERNEL.GetRatingLevel()", "0"},
        {"KMT.KERNEL.GetServiceID()", ""},
        {"KMT.KERNEL.GetJapanBuild()", "false"},
        {"KMT.KERNEL.IsIniKeyExists('NoSuchSection', 'NoSuchKey')", "true"},
        {"select('#', KMT.KERNEL.ParseCommand('x'))", "0"},
        {"select('#', KMT.KERNEL.GetDatabankFormat())", "0"},
        // Called with the class in front, the parameters are still read from the top.
        {"KMT.KERNEL:GetSupportedLanguage(0)", "FRE"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(Eval(c._expression), c._expected) << c._expression;
}

TEST_F(KernelScriptTest, SettersKeepTheirValues)
{
    RunScript(State(), "KMT.KERNEL.SetBoundFPS(30) KMT.KERNEL.SetRatingLevel(3) KMT.KERNEL.SetJapanBuild(1) "
                       "KMT.KERNEL.SetDefaultRenderAPI(2) KMT.KERNEL.SetCursorMode(1)");
    EXPECT_EQ(Eval("KMT.KERNEL.GetBoundFPS()"), "30");
    EXPECT_EQ(Eval("KMT.KERNEL.GetRatingLevel()"), "3");
    EXPECT_EQ(Eval("KMT.KERNEL.GetJapanBuild()"), "true");
    EXPECT_EQ(Eval("KMT.KERNEL.GetCursorMode()"), "1");
    EXPECT_EQ(KERNEL::GetSingleton()->_defaultRenderApi, 2);
    RunScript(State(), "KMT.KERNEL.SetJapanBuild(nil) KMT.KERNEL.SetCursorMode(0) KMT.KERNEL.SetBoundFPS(0)");
    EXPECT_EQ(Eval("KMT.KERNEL.GetJapanBuild()"), "false");
}

TEST_F(KernelScriptTest, StringStartWith)
{
    struct CASE
    {
        const char* _text;
        const char* _prefix;
        const char* _expected;
    };
    const CASE cases[] = {
        {"", "", "false"},     {"abc", "", "false"},   {"", "a", "false"},    {"ab", "abc", "false"},
        {"abc", "ab", "true"}, {"abc", "abc", "true"}, {"abc", "B", "false"}, {"abc", "b", "false"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(Eval(std::string("KMT.KERNEL.StringStartWith('") + c._text + "', '" + c._prefix + "')"),
                  c._expected)
            << c._text << " / " << c._prefix;
}

TEST_F(KernelScriptTest, SettingsBySectionAndKey)
{
    TESTING::SCOPED_SETTINGS settings("[INI]\n[Game]\nName=Wren\nCount=12\nRate=1.5\nOn=true\nText=-42\n"
                                      "Words=12abc\nBig=99999999999\n");
    struct CASE
    {
        const char* _expression;
        const char* _expected;
    };
    const CASE cases[] = {
        {"KMT.KERNEL.GetIniKeyAsString('Game', 'Name', 'd')", "Wren"},
        {"KMT.KERNEL.GetIniKeyAsString('game', 'name', 'd')", "Wren"},
        {"KMT.KERNEL.GetIniKeyAsString('Game', 'Count', 'd')", "12"},
        {"KMT.KERNEL.GetIniKeyAsString('Game', 'Rate', 'd')", "1.5"},
        {"KMT.KERNEL.GetIniKeyAsString('Game', 'On', 'd')", "true"},
        {"KMT.KERNEL.GetIniKeyAsString('Game', 'Missing', 'd')", "d"},
        {"KMT.KERNEL.GetIniKeyAsString('Nowhere', 'Name', 'd')", "d"},
        {"KMT.KERNEL.GetIniKeyAsInt('Game', 'Count', 7)", "12"},
        {"KMT.KERNEL.GetIniKeyAsInt('Game', 'Text', 7)", "-42"},
        {"KMT.KERNEL.GetIniKeyAsInt('Game', 'Words', 7)", "7"},
        {"KMT.KERNEL.GetIniKeyAsInt('Game', 'Rate', 7)", "7"},
        {"KMT.KERNEL.GetIniKeyAsInt('Game', 'On', 7)", "7"},
        {"KMT.KERNEL.GetIniKeyAsInt('Game', 'Name', 7)", "7"},
        {"KMT.KERNEL.GetIniKeyAsInt('Game', 'Missing', 7)", "7"},
        {"KMT.KERNEL.GetIniKeyAsInt('Nowhere', 'Count', 7)", "7"},
        // Not a string: "Bad string parameter" flows through the lookup and finds nothing.
        {"KMT.KERNEL.GetIniKeyAsString({}, 'Name', 'd')", "d"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(Eval(c._expression), c._expected) << c._expression;
}

// Keys whose stored value is a text (built-in defaults of text keys, or texts added to the tree).
TEST_F(KernelScriptTest, IntSettingsReadDecimalTexts)
{
    TESTING::SCOPED_SETTINGS settings("[INI]\n[Game]\nName=Wren\n");
    PROPERTY_TREE* tree = GetSettingsTree();
    ASSERT_NE(tree, nullptr);
    const PROPERTY_NODE section = tree->FindTopObject("Game");
    ASSERT_TRUE(section.IsValid());
    const char* texts[][2] = {{"A", "-42"}, {"B", "2147483647"}, {"C", "2147483648"}, {"D", "12x"},
                              {"E", ""},    {"F", "-"},          {"G", "+3"},         {"H", "00017"}};
    for (const auto& text : texts)
        section.AddString(text[0], text[1]);
    struct CASE
    {
        const char* _key;
        const char* _expected;
    };
    const CASE cases[] = {{"A", "-42"}, {"B", "2147483647"}, {"C", "7"}, {"D", "7"},
                          {"E", "7"},   {"F", "7"},          {"G", "7"}, {"H", "17"}};
    for (const CASE& c : cases)
        EXPECT_EQ(Eval(std::string("KMT.KERNEL.GetIniKeyAsInt('Game', '") + c._key + "', 7)"), c._expected)
            << c._key;
}

TEST_F(KernelScriptTest, TitleIdAndDemoModeComeFromTheSettings)
{
    struct CASE
    {
        const char* _settings;
        const char* _titleId;
        u8 _demoMode;
    };
    const CASE cases[] = {
        // The built-in default title id.
        {"", "WRF001", 0},
        {"[SKU]\nTitleID=ab-cd-12\n[INI]\n[INI]\nDemoMode=1\n", "ABCD12", 1},
        {"[SKU]\nTitleID=---\n[INI]\n[INI]\nDemoMode=2\n", "kept", 0},
    };
    for (const CASE& c : cases)
    {
        TESTING::SCOPED_SETTINGS settings(c._settings);
        KERNEL* kernel = KERNEL::GetSingleton();
        kernel->_titleId = "kept";
        kernel->_demoMode = 0;
        kernel->ReadTitleIdSetting();
        kernel->ReadDemoModeSetting();
        EXPECT_EQ(std::string(kernel->_titleId.GetData()), c._titleId) << c._settings;
        EXPECT_EQ(kernel->_demoMode, c._demoMode) << c._settings;
        EXPECT_EQ(Eval("KMT.KERNEL.GetTitleID()"), c._titleId);
    }
}

TEST_F(KernelScriptTest, ShowCursorHonoursNeverHide)
{
    g_neverHideCursor = 0;
    RunScript(State(), "KMT.KERNEL.ShowCursor(false)");
    EXPECT_EQ(Eval("KMT.KERNEL.IsCursorShowed()"), "false");
    RunScript(State(), "KMT.KERNEL.ShowCursor(0)");
    EXPECT_EQ(Eval("KMT.KERNEL.IsCursorShowed()"), "true");
    g_neverHideCursor = 1;
    RunScript(State(), "KMT.KERNEL.ShowCursor(nil)");
    EXPECT_EQ(Eval("KMT.KERNEL.IsCursorShowed()"), "true");
    g_neverHideCursor = 0;
    g_showCursor = 1;
}

TEST_F(KernelScriptTest, TimeScaleIsSetAtOnceAndDeltaTimeIsTheGameTimersStep)
{
    TIME* time = TIME::Create();
    const float before = time->GetTimeScale();
    RunScript(State(), "KMT.KERNEL.SetTimeScale(0.5)");
    EXPECT_FLOAT_EQ(time->GetTimeScale(), 0.5f);
    time->GetGameTimer()._stepMilliseconds = 16.0f;
    EXPECT_EQ(Eval("KMT.KERNEL.GetDeltaTime()"), "16");
    time->SetTimeScaleNow(before);
}

TEST_F(KernelScriptTest, PanningRuleReachesTheSoundHook)
{
    RunScript(State(), "KMT.KERNEL.SetPanningRule(1)");
    EXPECT_EQ(s_panningRule, 1);
}

TEST_F(KernelScriptTest, AreDataLoadingIsFalseWithNothingQueued)
{
    LOADING_STACK* stack = LOADING_STACK::Get();
    // Work other tests left queued runs first.
    stack->PumpAll();
    EXPECT_FALSE(stack->HasWorkNow());
    EXPECT_EQ(Eval("KMT.KERNEL.AreDataLoading()"), "false");
}

// Archives written by the tools' writer into a temporary folder.
class KernelArchiveTest : public KernelScriptTest
{
protected:
    KernelArchiveTest()
    {
        DATABASE_SERVICE::Create();
        WriteArchive("Second", (1u << 0) | (1u << 1) | (1u << 5));
    }
    ~KernelArchiveTest() override
    {
        RemoveBigFileDatabase(Base("Second"));
        RemoveBigFileDatabase(Base("Third"));
    }
    void WriteArchive(const char* name, u32 mask)
    {
        ARCHIVE_WRITER writer;
        writer.SetLanguageMask(mask);
        writer.AddEntry(900, 1, std::string("text"));
        std::string error;
        ASSERT_TRUE(writer.Write(_folder.Path(), name, &error)) << error;
    }
    STRING Base(const char* name) const { return STRING((_folder / name).c_str()); }
    u32 CountNamed(const STRING& name) const
    {
        u32 count = 0;
        for (const COM_DATABASE* database : COM_SERVICE::Get()->GetArchiveList())
            count += database->GetName().Equals(name) ? 1 : 0;
        return count;
    }
    COM_DATABASE* Find(const STRING& name) const
    {
        for (COM_DATABASE* database : COM_SERVICE::Get()->GetArchiveList())
            if (database->GetName().Equals(name))
                return database;
        return nullptr;
    }

    TESTING::TEMP_FOLDER _folder{"kernel_archives"};
};

TEST_F(KernelArchiveTest, BasePathRemovesEveryArchiveExtension)
{
    struct CASE
    {
        const char* _path;
        const char* _base;
    };
    const CASE cases[] = {
        {"a/Big.idx", "a/Big"}, {"a/Big", "a/Big"},         {"a/Big.dat", "a/Big"},
        {"a.idx/B.dep", "a/B"}, {"a/Big.IDX", "a/Big.IDX"}, {"x.dbg.idx", "x"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(std::string(BigFileBasePath(STRING(c._path)).GetData()), c._base) << c._path;
}

TEST_F(KernelArchiveTest, AddIdxWithAndWithoutExtensionLeavesOneDatabaseNamedByTheBasePath)
{
    const STRING base = Base("Second");
    RunScript(State(), std::string("KMT.KERNEL.AddIdx('") + base.GetData() + ".idx')");
    EXPECT_EQ(CountNamed(base), 1u);
    RunScript(State(), std::string("KMT.KERNEL.AddIdx('") + base.GetData() + "')");
    EXPECT_EQ(CountNamed(base), 1u);
    EXPECT_NE(Eval("KMT.KERNEL.ListUsedBigfiles()").find("Second"), std::string::npos);
    EXPECT_TRUE(RemoveBigFileDatabase(STRING::ConcatCString(base, ".idx")));
    EXPECT_EQ(CountNamed(base), 0u);
    EXPECT_FALSE(RemoveBigFileDatabase(base));
}

TEST_F(KernelArchiveTest, AMissingIndexIsRefusedAndCreatesNothing)
{
    const STRING base = Base("Missing");
    STRING error;
    EXPECT_FALSE(AddBigFileDatabase(base, &error));
    EXPECT_NE(std::string(error.GetData()).find("Missing.idx"), std::string::npos);
    EXPECT_EQ(CountNamed(base), 0u);
    EXPECT_TRUE(TESTING::ReadWholeFile(_folder / "Missing.idx").empty());
}

TEST_F(KernelArchiveTest, LanguagesComeFromTheMainArchivesMask)
{
    EXPECT_EQ(Eval("KMT.KERNEL.GetNbrLanguages()"), "0");
    EXPECT_EQ(Eval("KMT.KERNEL.GetLanguage(0)"), "");
    const STRING base = Base("Second");
    ASSERT_TRUE(AddBigFileDatabase(base));
    COM_SERVICE* service = COM_SERVICE::Get();
    COM_DATABASE* saved = service->GetMainDatabase();
    service->SetMainDatabase(Find(base));
    struct CASE
    {
        const char* _expression;
        const char* _expected;
    };
    const CASE cases[] = {
        {"KMT.KERNEL.GetNbrLanguages()", "3"}, {"KMT.KERNEL.GetLanguage(0)", "FRE"},
        {"KMT.KERNEL.GetLanguage(1)", "ENG"},  {"KMT.KERNEL.GetLanguage(2)", "DUT"},
        {"KMT.KERNEL.GetLanguage(3)", ""},     {"KMT.KERNEL.GetLanguage(-1)", ""},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(Eval(c._expression), c._expected) << c._expression;
    service->SetMainDatabase(saved);
}

TEST(DynamicLibraryTest, FileNameGetsTheExtensionUnlessItEndsWithIt)
{
    struct CASE
    {
        const char* _name;
        const char* _file;
    };
    const CASE cases[] = {
        {"plugin", "plugin.so"},
        {"plugin.so", "plugin.so"},
        {"plugin.SO", "plugin.SO.so"},
        {"a.so", "a.so"},
        {".so", ".so"},
        {"", ".so"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(std::string(DYNAMIC_LIBRARY::LibraryFileName(STRING(c._name)).GetData()), c._file)
            << c._name;
}

TEST(KernelPluginKeyTest, KeyIsTheFileNameWithEveryExtensionRemoved)
{
    struct CASE
    {
        const char* _name;
        const char* _key;
    };
    const CASE cases[] = {
        {"dir/sub/plug.so", "plug"},
        {"dir\\plug.so", "plug"},
        {"plug", "plug"},
        {"a.so.so", "a"},
        {"x.sox", "xx"},
        {"dir/", ""},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(std::string(GetPluginKey(STRING(c._name)).GetData()), c._key) << c._name;
}

TEST(DynamicLibraryTest, ALibraryThatCannotBeLoadedLeavesItEmpty)
{
    DYNAMIC_LIBRARY library;
    EXPECT_FALSE(library.Load("kmt_no_such_library"));
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_FALSE(library.Load(static_cast<const char*>(nullptr)));
    EXPECT_EQ(library.FindSymbol("GetInterface"), nullptr);
}

TEST_F(KernelScriptTest, LoadPluginOfAMissingLibraryAnswersFalseAndKeepsNoKey)
{
    EXPECT_EQ(Eval("KMT.KERNEL.LoadPlugin('dir\\\\kmt_no_such_plugin.so')"), "false");
    EXPECT_FALSE(KERNEL::GetSingleton()->HasPlugin(STRING("kmt_no_such_plugin")));
}
TEST_F(KernelScriptTest, LoadPluginLoadsOnceByKeyAndHandsTheRegistryOver)
{
    std::string path = KMT_TEST_PLUGIN_PATH;
    // Backslashes read as separators; the key is the file name without ".so".
    std::string backslashed = path;
    for (char& c : backslashed)
        c = c == '/' ? '\\' : c;
    RunScript(State(), "first = KMT.KERNEL.LoadPlugin([[" + backslashed + "]])");
    EXPECT_EQ(Eval("first"), "true");
    EXPECT_TRUE(KERNEL::GetSingleton()->HasPlugin(STRING("kmt_test_plugin")));
    EXPECT_NE(FindManager("TEST_PLUGIN_ATTACHED"), nullptr);
    EXPECT_NE(FindManager("TEST_PLUGIN_STARTED"), nullptr);
    const std::string bare = path.substr(0, path.size() - 3);
    EXPECT_EQ(Eval("KMT.KERNEL.LoadPlugin([[" + bare + "]])"), "false");
    EXPECT_EQ(KERNEL::GetSingleton()->_plugins.GetCount(), 1u);
}

// A stand-in opener first in PATH records the one argument it is given: the text, unsplit and
// unread by any shell.
TEST_F(KernelScriptTest, OpenUrlHandsTheTextToTheOpenerAsOneArgument)
{
    TESTING::TEMP_FOLDER folder("kernel_open");
    const std::string marker = folder / "opened";
    TESTING::WriteWholeFile(folder / "xdg-open", "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > " + marker +
                                                     ".part && mv " + marker + ".part " + marker + "\n");
    std::filesystem::permissions(folder / "xdg-open", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    const std::string savedPath = path != nullptr ? path : "";
    setenv("PATH", (folder.Path() + ":" + savedPath).c_str(), 1);
    RunScript(State(), "KMT.KERNEL.OpenURL('https://example.org/a b;$(x)')");
    setenv("PATH", savedPath.c_str(), 1);
    for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(TESTING::ReadWholeText(marker), "1|https://example.org/a b;$(x)");
}

TEST_F(KernelScriptTest, SpawnBinaryStartsTheProgramThenEndsThisOneWithCodeZero)
{
    // Forked without re-running the test, so the child names the parent's folder.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");
    TESTING::TEMP_FOLDER folder("kernel_spawn");
    const std::string marker = folder / "spawned";
    EXPECT_EXIT(RunScript(State(), "KMT.KERNEL.SpawnBinary('touch " + marker + "')"),
                ::testing::ExitedWithCode(0), "");
    // The started program runs on its own: wait (bounded) for its file.
    for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(marker));
    GTEST_FLAG_SET(death_test_style, style);
}
} // namespace
} // namespace KMT
