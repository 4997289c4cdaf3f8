// LOCALIZATION_CONTAINER registered from its own row: its declaration, the "LOCALIZ" chunks (from
// memory and from an archive), its script methods and its container hooks.
#include "script/kernel_classes/localization_container.h"

#include "script/kernel_classes/tests/clock_and_data_rows.h"
#include "script/script_call.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_instance.h"
#include "object_model/instance_loading.h"
#include "object_model/kernel_class_bank.h"
#include "object_model/streamable.h"
#include "object_model/tests/om_test_support.h"

#include "core/chunk_stream.h"
#include "kernel/language_manager.h"

#include "testing/vm_scope.h"
#include "tools/stored_communicators.h"
#include "tools/stored_localization.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <string>
#include <vector>

namespace KMT
{
namespace
{
COM_CLASS_ROW LocalizationRow()
{
    return COM_CLASS_ROW{LOCALIZATION_CONTAINER::CLASS_ID,
                         "LOCALIZATION_CONTAINER",
                         FORM_CONTAINER,
                         COMMUNICATOR_CONTAINER::CLASS_ID,
                         LOCALIZATION_CONTAINER::INSTANCE_SIZE,
                         LOCALIZATION_CONTAINER::Declare,
                         0,
                         0,
                         0,
                         LOCALIZATION_CONTAINER::ACCESS_LEVEL};
}

COM_CLASS_DESCRIPTOR* EnsureLocalizationClass()
{
    TESTING::EnsureObjectModel();
    return TESTING::RegisterKernelBankRow(LocalizationRow());
}

TEST(LocalizationRowTest, TheRowRegistersOnARegistryOfItsOwn)
{
    TESTING::EnsureObjectModel();
    const COM_CLASS_ROW row = LocalizationRow();
    TESTING::OWN_KERNEL_BANK_REGISTRY own(
        &row, 1,
        {CLASS_COMMUNICATOR, CLASS_COMMUNICATOR_CONTAINER, CLASS_INT, CLASS_BOOL, CLASS_STRING, CLASS_FLOAT});
    MODULE_ABC& registry = own.Get();
    COM_CLASS_DESCRIPTOR* descriptor = registry.GetClassDescriptor(LOCALIZATION_CONTAINER::CLASS_ID);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(registry.GetClassDescriptorByName("LOCALIZATION_CONTAINER"), descriptor);
    EXPECT_EQ(descriptor->GetParent(), registry.GetClassDescriptor(CLASS_COMMUNICATOR_CONTAINER));
    EXPECT_TRUE(descriptor->IsContainerClass());
    EXPECT_TRUE(descriptor->HasInstances());
    EXPECT_EQ(descriptor->GetDeclaredFlag(), 1);
    EXPECT_GE(descriptor->FindMethod("GetStringUTF8"), 0);
    EXPECT_NE(descriptor->FindChunkReader(MakeChunkTag("LOCALIZ"), 6), nullptr);
    EXPECT_EQ(descriptor->FindChunkReader(MakeChunkTag("LOCALIZ"), 7), nullptr);
}

class LocalizationContainerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _class = EnsureLocalizationClass();
        _handle.CreateNamed(LOCALIZATION_CONTAINER::CLASS_ID, "loc");
        _container = ComCast<LOCALIZATION_CONTAINER>(_handle.GetObject());
        ASSERT_NE(_container, nullptr);
    }

    bool ReadChunk(COM_HANDLE& handle, const std::vector<u8>& record)
    {
        return handle->ReadChunksFromBuffer(record.data(), static_cast<u32>(record.size()));
    }
    std::u16string Text(const LOCALIZATION_CONTAINER* container, u8 language, const char* key)
    {
        const LOCALIZED_LANGUAGE* entry = container->FindLanguageEntry(language);
        if (entry == nullptr)
            return u"<none>";
        WSTRING text;
        entry->GetText(STRING(key), text);
        return std::u16string(text.GetData(), static_cast<size_t>(text.GetLength()));
    }

    COM_CLASS_DESCRIPTOR* _class = nullptr;
    COM_HANDLE _handle;
    LOCALIZATION_CONTAINER* _container = nullptr;
};

constexpr u8 LANGUAGE_INDEX_FRE = 9;
constexpr u8 LANGUAGE_INDEX_GER = 10;

TEST_F(LocalizationContainerTest, TheRowDeclaresAContainerClassWithItsMethodsAndReaders)
{
    EXPECT_EQ(_class->GetParent()->GetClassId(), CLASS_COMMUNICATOR_CONTAINER);
    EXPECT_TRUE(_class->IsContainerClass());
    EXPECT_EQ(_class->GetAccessLevel(), LOCALIZATION_CONTAINER::ACCESS_LEVEL);
    EXPECT_EQ(_class->GetDeclaredFlag(), 1);
    for (const char* name :
         {"InitWithAllLanguages", "AddStringAnsi", "GetStringAnsi", "SetStringAnsi", "AddSoundData",
          "GetSoundData", "SetSoundData", "GetFlowDialog", "GetStringUTF8", "SetStringUTF8"})
        EXPECT_GE(_class->FindMethod(name), 0) << name;
    for (const u32 version : {5u, 6u})
        EXPECT_NE(_class->FindChunkReader(MakeChunkTag("LOCALIZ"), version), nullptr) << version;
    EXPECT_TRUE(_container->SavesStateAsContent());
}

TEST_F(LocalizationContainerTest, AllLanguagesComeInTheArchiveOrder)
{
    _container->AddAllLanguages();
    ASSERT_EQ(_container->GetLanguageCount(), 25u);
    EXPECT_TRUE(_container->GetLanguageAt(0).GetName().Equals(STRING("FRE")));
    EXPECT_TRUE(_container->GetLanguageAt(1).GetName().Equals(STRING("ENG")));
    EXPECT_EQ(_container->FindLanguageEntry(LANGUAGE_UNKNOWN), nullptr);
    EXPECT_EQ(_container->FindLanguageEntry(LANGUAGE_INDEX_FRE), &_container->GetLanguageAt(0));
    // Twice: the copies come after and are never found.
    _container->AddAllLanguages();
    EXPECT_EQ(_container->GetLanguageCount(), 50u);
    EXPECT_EQ(_container->FindLanguageEntry(LANGUAGE_INDEX_FRE), &_container->GetLanguageAt(0));
}

TEST_F(LocalizationContainerTest, OnlyTheTablesCodesAreAdded)
{
    for (const char* code : {"XXX", "eng", "", "ENGLISH", "EN"})
        _container->AddLanguage(STRING(code));
    EXPECT_EQ(_container->GetLanguageCount(), 0u);
    _container->AddLanguage(STRING("GER"));
    _container->AddTextToAll(STRING("KEY"), 1);
    _container->AddSoundToAll(STRING("LINE"));
    EXPECT_TRUE(_container->HasText(STRING("KEY")));
    EXPECT_FALSE(_container->HasText(STRING("LINE")));
    EXPECT_EQ(_container->GetLanguageAt(0).GetSoundCount(), 1u);
}

// ---------------------------------------------------------------------------------------------
// The "LOCALIZ" chunk.

TEST_F(LocalizationContainerTest, VersionsFiveAndSixGiveTheSameContainer)
{
    COM_HANDLE other;
    other.CreateNamed(LOCALIZATION_CONTAINER::CLASS_ID, "loc6");
    ASSERT_TRUE(ReadChunk(_handle, BuildLocalizationRecord(5, FixtureLanguages())));
    ASSERT_TRUE(ReadChunk(other, BuildLocalizationRecord(6, FixtureLanguages())));
    const LOCALIZATION_CONTAINER* six = ComCast<LOCALIZATION_CONTAINER>(other.GetObject());
    ASSERT_EQ(_container->GetLanguageCount(), 2u);
    ASSERT_EQ(six->GetLanguageCount(), 2u);
    for (const FIXTURE_LOCALIZED_TEXT& text : FIXTURE_LOCALIZED_TEXTS)
    {
        const u8 language = GetLanguageTableIndex(text._language);
        EXPECT_EQ(Text(_container, language, text._key), text._text);
        EXPECT_EQ(Text(six, language, text._key), text._text);
    }
}

TEST_F(LocalizationContainerTest, ReadingIntoAFilledContainerAppendsTheStoredLanguages)
{
    _container->AddLanguage(STRING("GER"));
    _container->GetLanguageAt(0).AddText(STRING("TITLE"), WSTRING(u"Titel"), 0);
    ASSERT_TRUE(ReadChunk(_handle, BuildLocalizationRecord(6, FixtureLanguages())));
    ASSERT_EQ(_container->GetLanguageCount(), 3u);
    EXPECT_EQ(Text(_container, LANGUAGE_INDEX_GER, "TITLE"), u"Titel");
    EXPECT_TRUE(_container->GetLanguageAt(1).GetName().Equals(STRING("ENG")));
    EXPECT_EQ(Text(_container, LANGUAGE_INDEX_FRE, "TITLE"), u"La fixture");
}

TEST_F(LocalizationContainerTest, SpoiledChunksFailAndLeaveTheContainerAsItWas)
{
    std::vector<STORED_LANGUAGE> versionTwo = FixtureLanguages();
    versionTwo[1]._version = 2;
    std::vector<u8> hugeCount = BuildLocalizationPayload(6, FixtureLanguages());
    hugeCount[3] = 0x40;
    const std::vector<std::vector<u8>> records = {
        BuildLocalizationRecord(6, versionTwo),
        BuildStoredChunk("LOCALIZ", 6, hugeCount),
        BuildStoredChunk("LOCALIZ", 5, {}),
    };
    for (const std::vector<u8>& record : records)
    {
        EXPECT_FALSE(ReadChunk(_handle, record));
        EXPECT_EQ(_container->GetLanguageCount(), 0u);
    }
    const std::vector<u8> payload = BuildLocalizationPayload(6, FixtureLanguages());
    for (size_t n = 0; n < payload.size(); ++n)
    {
        EXPECT_FALSE(ReadChunk(
            _handle, BuildStoredChunk("LOCALIZ", 6, std::vector<u8>(payload.begin(), payload.begin() + n))))
            << n;
        ASSERT_EQ(_container->GetLanguageCount(), 0u) << n;
    }
}

TEST(LocalizationArchiveTest, AStoredContainerLoadsAndABadRecordFailsItsLoad)
{
    EnsureLocalizationClass();
    TESTING::DESTROYER_SCOPE destroyer(false);
    TESTING::TEMP_FOLDER folder("locale");
    ARCHIVE_WRITER writer;
    AddLocalizationFixture(writer);
    std::vector<STORED_LANGUAGE> bad = FixtureLanguages();
    bad[0]._version = 7;
    writer.AddEntry(STORED_LOCALIZATION_CLASS, 2, BuildLocalizationRecord(6, bad));
    {
        TESTING::ARCHIVE_SCOPE archive(writer, folder.Path() + "/Loc", "Loc");
        COM_HANDLE good;
        ASSERT_TRUE(good.SetFromIds(LOCALIZATION_CONTAINER::CLASS_ID, FIXTURE_LOCALIZATION_INSTANCE));
        const LOCALIZATION_CONTAINER* container = ComCast<LOCALIZATION_CONTAINER>(good->GetLoadedObject());
        ASSERT_NE(container, nullptr);
        EXPECT_TRUE(good->IsReady());
        ASSERT_EQ(container->GetLanguageCount(), 2u);
        WSTRING text;
        container->FindLanguageEntry(LANGUAGE_INDEX_FRE)->GetText(STRING("GREETING"), text);
        EXPECT_EQ(std::u16string(text.GetData(), static_cast<size_t>(text.GetLength())),
                  u"Bonjour \u00e0 vous");

        COM_HANDLE broken;
        ASSERT_TRUE(broken.SetFromIds(LOCALIZATION_CONTAINER::CLASS_ID, 2));
        broken->GetLoadedObject();
        EXPECT_FALSE(broken->IsReady());
        // The failure names the class, the instance and the chunk.
        const std::string error = LOADING_STACK::Get()->GetLastError().GetData();
        EXPECT_NE(error.find("LOCALIZATION_CONTAINER"), std::string::npos) << error;
        EXPECT_NE(error.find("(1016::2)"), std::string::npos) << error;
        EXPECT_NE(error.find("LOCALIZ"), std::string::npos) << error;
        good.Release();
        broken.Release();
    }
    destroyer.Drain();
}

// ---------------------------------------------------------------------------------------------
// Script methods.

class LocalizationScriptTest : public LocalizationContainerTest
{
protected:
    void SetUp() override
    {
        LocalizationContainerTest::SetUp();
        _vm = new TESTING::VM_SCOPE(TESTING::VM_SCOPE::SERVICES::OBJECT_MODEL);
        _state = _vm->GetState();
        SCRIPT_CALL call(_state);
        ASSERT_TRUE(PushComHandle(call, _handle));
        lua_setglobal(_state, "loc");
        LANGUAGE_MANAGER::Create();
    }
    void TearDown() override
    {
        LANGUAGE_MANAGER::Destroy();
        delete _vm;
    }
    std::string Run(const std::string& text, const char* result)
    {
        TESTING::RunScript(_state, text);
        return TESTING::GlobalText(_state, result);
    }
    // Whether the global holds an empty handle.
    bool IsEmptyHandle(const char* name)
    {
        lua_getglobal(_state, name);
        const COM_HANDLE* handle = IsHandleUserdata(_state, -1) ? GetHandleFromValue(_state, -1) : nullptr;
        lua_pop(_state, 1);
        return handle != nullptr && handle->IsEmpty();
    }

    TESTING::VM_SCOPE* _vm = nullptr;
    lua_State* _state = nullptr;
};

TEST_F(LocalizationScriptTest, TextsAreSetAndReadPerLanguage)
{
    Run("loc:InitWithAllLanguages() loc:AddStringAnsi('KEY')", "");
    EXPECT_EQ(_container->GetLanguageCount(), 25u);
    EXPECT_EQ(Run("r = loc:GetStringAnsi('GER', 'KEY')", "r"), "");
    EXPECT_EQ(Run("loc:SetStringAnsi('GER', 'KEY', 'Hallo') r = loc:GetStringAnsi('GER', 'KEY')", "r"),
              "Hallo");
    EXPECT_EQ(Run("r = loc:GetStringAnsi('ENG', 'KEY')", "r"), "");
    EXPECT_EQ(
        Run("loc:SetStringAnsi('GER', 'NEVER', 'x') r = tostring(loc:GetStringAnsi('GER', 'NEVER'))", "r"),
        "");
    EXPECT_FALSE(_container->HasText(STRING("NEVER")));
    // Unknown languages read empty and change nothing.
    EXPECT_EQ(Run("loc:SetStringAnsi('XXX', 'KEY', 'y') r = loc:GetStringAnsi('ger', 'KEY')", "r"), "");
}

TEST_F(LocalizationScriptTest, AnEmptyLanguageIsTheInterfaceLanguageForTextsOnly)
{
    Run("loc:InitWithAllLanguages() loc:AddStringAnsi('KEY') loc:AddSoundData('LINE')"
        " loc:SetStringAnsi('GER', 'KEY', 'deutsch')",
        "");
    LANGUAGE_MANAGER::Get()->_current[LK_TEXT] = LANGUAGE_INDEX_GER;
    EXPECT_EQ(Run("r = loc:GetStringAnsi('', 'KEY')", "r"), "deutsch");
    LANGUAGE_MANAGER::Get()->_current[LK_TEXT] = LANGUAGE_INDEX_FRE;
    EXPECT_EQ(Run("r = loc:GetStringAnsi('', 'KEY')", "r"), "");
    Run("r = loc:GetSoundData('', 'LINE')", "r");
    EXPECT_TRUE(IsEmptyHandle("r"));
}

TEST_F(LocalizationScriptTest, Utf8TextsComeBackWholeAndNarrowedAsAnsi)
{
    Run("loc:InitWithAllLanguages() loc:AddStringAnsi('KEY')", "");
    EXPECT_EQ(Run("loc:SetStringUTF8('FRE', 'KEY', 'caf\\195\\169 \\226\\130\\172') r = "
                  "loc:GetStringUTF8('FRE', 'KEY')",
                  "r"),
              "caf\xc3\xa9 \xe2\x82\xac");
    EXPECT_EQ(Text(_container, LANGUAGE_INDEX_FRE, "KEY"), u"caf\u00e9 \u20ac");
    EXPECT_EQ(Run("r = loc:GetStringAnsi('FRE', 'KEY')", "r"), "caf\xe9 \xac");
}

TEST_F(LocalizationScriptTest, SoundsAreSetAndReadPerLanguage)
{
    Run("loc:AddSoundData('LINE')", "");
    _container->AddLanguage(STRING("ENG"));
    Run("loc:AddSoundData('LINE')", "");
    COM_HANDLE sound;
    sound.CreateNamed(CLASS_RAW_FILE, "line");
    SCRIPT_CALL call(_state);
    ASSERT_TRUE(PushComHandle(call, sound));
    lua_setglobal(_state, "sound");
    EXPECT_EQ(Run("loc:SetSoundData('ENG', 'LINE', sound) r = loc:GetSoundData('ENG', 'LINE'):GetID()", "r"),
              std::to_string(sound->GetInstanceId()));
    EXPECT_EQ(Run("r = loc:GetFlowDialog('ENG', 'LINE'):GetID()", "r"),
              std::to_string(sound->GetInstanceId()));
    Run("r = loc:GetSoundData('GER', 'LINE')", "r");
    EXPECT_TRUE(IsEmptyHandle("r"));
}

// ---------------------------------------------------------------------------------------------
// Container hooks.

TEST_F(LocalizationContainerTest, SoundObjectsAndTheirCompanionsBecomeContents)
{
    COM_HANDLE sound;
    sound.CreateNamed(CLASS_RAW_FILE, "voice");
    COM_HANDLE companion;
    companion.CreateNamed(CLASS_COMMUNICATOR_CONTAINER, "voice");
    COM_HANDLE plain;
    plain.CreateNamed(CLASS_COMMUNICATOR_CONTAINER, "plain");
    _container->AddLanguage(STRING("ENG"));
    _container->AddLanguage(STRING("FRE"));
    _container->GetLanguageAt(0).AddSound(STRING("A"), sound);
    _container->GetLanguageAt(0).AddSound(STRING("EMPTY"), COM_HANDLE());
    _container->GetLanguageAt(1).AddSound(STRING("A"), plain);

    COM_CLASS_DESCRIPTOR* soundClass = sound->GetClassDescriptor();
    soundClass->SetCompanion(companion->GetClassDescriptor());
    _container->AddDependencies();
    soundClass->SetCompanion(nullptr);

    const auto& contents = _container->GetContents();
    ASSERT_EQ(contents.GetCount(), 3u);
    EXPECT_EQ(contents[0]._handle.Get(), companion.Get());
    EXPECT_EQ(contents[1]._handle.Get(), sound.Get());
    EXPECT_EQ(contents[2]._handle.Get(), plain.Get());
    EXPECT_EQ(contents[1]._flag, 1);
}

// A streamable class of the tests, kept in the registry's run-time list.
constexpr i32 LOCALE_TEST_STREAMABLE = 66961;

void EnsureLocaleTestStreamable()
{
    MODULE_ABC* registry = MODULE_ABC::Get();
    if (GetInstantiableClassDescriptor(LOCALE_TEST_STREAMABLE) != nullptr)
        return;
    COM_CLASS_DESCRIPTOR* d = COM_CLASS_DESCRIPTOR::ConstructDerived(
        "LOCALE_TEST_STREAMABLE", LOCALE_TEST_STREAMABLE, nullptr, STREAMABLE::INSTANCE_SIZE,
        DeclareObjectNatives<STREAMABLE, LOCALE_TEST_STREAMABLE>, nullptr,
        registry->GetClassDescriptor(CLASS_STREAMABLE), 2, 0);
    registry->RegisterClass(d);
    d->InheritFromParent();
}

TEST_F(LocalizationContainerTest, DestructionDropsTheHandleListsOfReadyStreamableContents)
{
    TESTING::DESTROYER_SCOPE destroyer(false);
    EnsureLocaleTestStreamable();
    COM_HANDLE streamable;
    streamable.CreateNamed(LOCALE_TEST_STREAMABLE, "stream");
    STREAMABLE* object = ComCast<STREAMABLE>(streamable.GetObject());
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->AddChild(LOCALE_TEST_STREAMABLE), nullptr);
    ASSERT_TRUE(streamable->IsReady());
    COM_HANDLE dying;
    dying.CreateNamed(LOCALIZATION_CONTAINER::CLASS_ID, "dying");
    ComCast<LOCALIZATION_CONTAINER>(dying.GetObject())->AddContent(streamable.Get(), 0);
    ASSERT_FALSE(object->GetChildren()[0].IsEmpty());
    dying.Release();
    destroyer.Drain();
    EXPECT_TRUE(object->GetChildren()[0].IsEmpty());
}

TEST(LocalizationArchiveTest, ContainedLoadsAskForTheSoundsOfTheAudioLanguage)
{
    EnsureLocalizationClass();
    TESTING::DESTROYER_SCOPE destroyer(false);
    TESTING::TEMP_FOLDER folder("locale");
    ARCHIVE_WRITER writer;
    writer.AddEntry(STORED_RAW_FILE_CLASS, 301, BuildRawFileRecord("eng.wav", {1}));
    writer.AddEntry(STORED_RAW_FILE_CLASS, 302, BuildRawFileRecord("fre.wav", {2}));
    STORED_LANGUAGE english{"ENG", {}, {}};
    english._sounds.push_back({"LINE", true, true, STORED_RAW_FILE_CLASS, 301, {}});
    STORED_LANGUAGE french{"FRE", {}, {}};
    french._sounds.push_back({"LINE", true, true, STORED_RAW_FILE_CLASS, 302, {}});
    writer.AddEntry(STORED_LOCALIZATION_CLASS, 3, BuildLocalizationRecord(6, {english, french}));
    TESTING::ARCHIVE_SCOPE archive(writer, folder.Path() + "/Voices", "Voices");
    LANGUAGE_MANAGER::Create();
    {
        COM_HANDLE handle;
        ASSERT_TRUE(handle.SetFromIds(LOCALIZATION_CONTAINER::CLASS_ID, 3));
        LOCALIZATION_CONTAINER* container = ComCast<LOCALIZATION_CONTAINER>(handle->GetLoadedObject());
        ASSERT_NE(container, nullptr);
        ARRAY<COM_ID> ids;
        ids.PushBack(COM_ID{STORED_RAW_FILE_CLASS, 301});
        ids.PushBack(COM_ID{STORED_RAW_FILE_CLASS, 999});
        // In "ENG" the list already names the sounds.
        LOADING_GROUP english;
        container->RequestContainedLoads(&english, ids);
        EXPECT_EQ(english.GetJobCount(), 0u);
        LANGUAGE_MANAGER::Get()->_current[LK_SPOKEN] = LANGUAGE_INDEX_FRE;
        LOADING_GROUP french;
        container->RequestContainedLoads(&french, ids);
        EXPECT_EQ(french.GetJobCount(), 1u);
        french.Submit(0);
        COM_HANDLE line;
        container->FindLanguageEntry(LANGUAGE_INDEX_FRE)->GetSound(STRING("LINE"), line);
        ASSERT_FALSE(line.IsEmpty());
        EXPECT_EQ(line->GetInstanceId(), 302);
        // A language the container lacks asks for nothing.
        LANGUAGE_MANAGER::Get()->_current[LK_SPOKEN] = LANGUAGE_INDEX_GER;
        LOADING_GROUP german;
        container->RequestContainedLoads(&german, ids);
        EXPECT_EQ(german.GetJobCount(), 0u);
        line.Release();
        handle.Release();
    }
    LANGUAGE_MANAGER::Destroy();
    destroyer.Drain();
}

TEST(ContainerHookTest, APlainContainerDoesNothingInItsHooks)
{
    TESTING::EnsureObjectModel();
    COM_HANDLE handle;
    handle.CreateNamed(CLASS_COMMUNICATOR_CONTAINER, "plain");
    COMMUNICATOR_CONTAINER* container = ComCast<COMMUNICATOR_CONTAINER>(handle.GetObject());
    ASSERT_NE(container, nullptr);
    ARRAY<COM_ID> ids;
    ids.PushBack(COM_ID{STORED_RAW_FILE_CLASS, 1});
    LOADING_GROUP group;
    container->RequestContainedLoads(&group, ids);
    container->AddDependencies();
    EXPECT_EQ(group.GetJobCount(), 0u);
    EXPECT_EQ(container->GetContents().GetCount(), 0u);
}
} // namespace
} // namespace KMT
