// The settings store over the INI reader, its built-in defaults and readers; the SETTINGS manager.
#include "kernel/settings.h"

#include "core/manager_registry.h"
#include "kernel/io/file.h"
#include "kernel/io/file_stream.h"
#include "kernel/io/property_tree_file.h"

#include <climits>
#include <cstring>

// Deployment values: a build may override them with compile definitions.
#ifndef KMT_SETTINGS_COLLECTION_BOOT
#define KMT_SETTINGS_COLLECTION_BOOT 0
#endif
#ifndef KMT_SETTINGS_CRASH_URL
#define KMT_SETTINGS_CRASH_URL "https://crash-upload.invalid/submit?key=00000000000000000000000000000000"
#endif
#ifndef KMT_SETTINGS_GAUGEON_TITLE_ID
#define KMT_SETTINGS_GAUGEON_TITLE_ID "WRENF001"
#endif
#ifndef KMT_SETTINGS_STEAM_PRODUCTION_ID
#define KMT_SETTINGS_STEAM_PRODUCTION_ID "000000"
#endif
#ifndef KMT_SETTINGS_TITLE_ID
#define KMT_SETTINGS_TITLE_ID "WRF-001"
#endif

namespace KMT
{
i32 g_windowResolutionX = 0;
i32 g_windowResolutionY = 0;

namespace
{
PROPERTY_TREE* s_settingsTree = nullptr;
PROPERTY_NODE s_sections[SS_COUNT];

const char* const SECTION_NAMES[SS_COUNT] = {"INI", "SKU", "GAUGEON", "STEAM"};
const char* const DETACHED_SECTIONS[] = {"INI", "GAUGEON", "EOS", "SCRIPT"};
const char* const REQUIRED_SECTIONS[] = {"INI", "SKU", "GAUGEON", "STEAM", "SCRIPT"};

const char* const GAUGEON_GROUP_IDS[10] = {
    "0000000000000000", "0000000000000001", "0000000000000002", "0000000000000003", "0000000000000004",
    "0000000000000005", "0000000000000006", "0000000000000007", "0000000000000008", "0000000000000009",
};

enum DEFAULT_KIND : u8
{
    DK_INT,
    DK_FLOAT,
    DK_STRING,
};

struct SETTING_DEFAULT
{
    const char* _section;
    const char* _key;
    DEFAULT_KIND _kind;
    i32 _int;
    float _float;
    const char* _text;
};

// In the order they are added.
const SETTING_DEFAULT DEFAULTS[] = {
    {"INI", "GameObjectCollectionBoot", DK_INT, KMT_SETTINGS_COLLECTION_BOOT, 0.0f, nullptr},
    {"INI", "EnableSingleRuntime", DK_INT, 1, 0.0f, nullptr},
    {"INI", "ShaderWarmingOptimizationfiles", DK_INT, 1, 0.0f, nullptr},
    {"INI", "DatabaseConnect", DK_INT, 0, 0.0f, nullptr},
    {"INI", "Bigfile", DK_STRING, 0, 0.0f, "BigFile_PC"},
    {"INI", "Debug_GameInputEnableAtStart", DK_INT, 0, 0.0f, nullptr},
    {"INI", "Debug_DHudInputEnableAtStart", DK_INT, 0, 0.0f, nullptr},
    {"INI", "CrashHandlerUrl", DK_STRING, 0, 0.0f, KMT_SETTINGS_CRASH_URL},
    {"SCRIPT", "BUILDSONY", DK_STRING, 0, 0.0f, "CHUNK"},
    {"SCRIPT", "EnableOptionsSaves", DK_INT, 1, 0.0f, nullptr},
    {"SCRIPT", "EnableChapterSaves", DK_INT, 1, 0.0f, nullptr},
    {"SCRIPT", "EnableCheckpointSaves", DK_INT, 1, 0.0f, nullptr},
    {"GAUGEON", "GaugeonTitleID", DK_STRING, 0, 0.0f, KMT_SETTINGS_GAUGEON_TITLE_ID},
    {"GAUGEON", "GaugeonGroupID0", DK_STRING, 0, 0.0f, GAUGEON_GROUP_IDS[0]},
    {"GAUGEON", "GaugeonGroupID1", DK_STRING, 0, 0.0f, GAUGEON_GROUP_IDS[1]},
    {"GAUGEON", "GaugeonGroupID2", DK_STRING, 0, 0.0f, GAUGEON_GROUP_IDS[2]},
    {"GAUGEON", "GaugeonGroupID3", DK_STRING, 0, 0.0f, GAUGEON_GROUP_IDS[3]},
    {"GAUGEON", "GaugeonGroupID4", DK_STRING, 0, 0.0f, GAUGEON_GROUP_IDS[4]},
    {"GAUGEON", "GaugeonGroupID5", DK_STRING, 0, 0.0f, GAUGEON_GROUP_IDS[5]},
    {"GAUGEON", "GaugeonGroupID6", DK_STRING, 0, 0.0f, GAUGEON_GROUP_IDS[6]},
    {"GAUGEON", "GaugeonGroupID7", DK_STRING, 0, 0.0f, GAUGEON_GROUP_IDS[7]},
    {"GAUGEON", "GaugeonGroupID8", DK_STRING, 0, 0.0f, GAUGEON_GROUP_IDS[8]},
    {"GAUGEON", "GaugeonGroupID9", DK_STRING, 0, 0.0f, GAUGEON_GROUP_IDS[9]},
    {"STEAM", "SteamProductionID", DK_STRING, 0, 0.0f, KMT_SETTINGS_STEAM_PRODUCTION_ID},
    {"SKU", "ApplicationVersion", DK_FLOAT, 0, 1.0f, nullptr},
    {"SKU", "TitleID", DK_STRING, 0, 0.0f, KMT_SETTINGS_TITLE_ID},
    {"SKU", "GameTitle", DK_STRING, 0, 0.0f, "Wrenfall"},
    {"SKU", "RatingLevel", DK_INT, 9, 0.0f, nullptr},
    {"SKU", "SkuAvailableLanguages", DK_STRING, 0, 0.0f, "ENG;POL;RUS;FRE;ITA;GER;SPA;POR;ARA;BRA;MEX"},
    {"SKU", "SkuAvailableTextLanguages", DK_STRING, 0, 0.0f,
     "ENG;POL;RUS;FRE;ITA;GER;DUT;DAN;FIN;NOR;SWE;SPA;POR;ARA;GRE;CZE;HUN;TUR;CRO;BRA;MEX;CHI;KOR"},
};

// The first top-level object of that name: a value of the same name at the top level (a key
// line before any section header) is not a section.
u8* FindTopSection(PROPERTY_TREE& tree, const char* name)
{
    u8* root = tree.GetRoot();
    if (root == nullptr)
        return nullptr;
    const u32 hash = tree.HashName(name);
    for (u32 link = PROPERTY_TREE::GetFirstChildLink(root); link != PROPERTY_TREE::END_MARK;)
    {
        u8* record = tree.GetRecord(link);
        if (PROPERTY_TREE::GetNameHash(record) == hash && PROPERTY_TREE::GetKind(record) == PK_OBJECT)
            return record;
        link = PROPERTY_TREE::GetNextLink(record);
    }
    return nullptr;
}

void AddDefault(PROPERTY_TREE& tree, const SETTING_DEFAULT& setting)
{
    u8* section = FindTopSection(tree, setting._section);
    if (section == nullptr || tree.FindChild(setting._key, section) != nullptr)
        return;
    if (setting._kind == DK_STRING)
    {
        tree.AddString(setting._key, setting._text, section);
        return;
    }
    u8* record = tree.AddChild(setting._kind == DK_INT ? PK_I32 : PK_FLOAT, setting._key, 12, section);
    if (record == nullptr)
        return;
    if (setting._kind == DK_INT)
        PROPERTY_TREE::StoreU32(record + 8, static_cast<u32>(setting._int));
    else
        std::memcpy(record + 8, &setting._float, 4);
}

STRING ReadString(const char* key, const char* fallback, u32 section)
{
    STRING result;
    GetSettingString(result, key, STRING(fallback), section);
    return result;
}
} // namespace

const char* SelectSettingsFile(u32 fileRoot)
{
    return FileExists("sku.ini", fileRoot) ? "sku.ini" : "runtime.ini";
}

const char* LoadStartupSettings(u32 existenceRoot)
{
    const char* name = SelectSettingsFile(existenceRoot);
    if (!FileExists(name, existenceRoot))
        name = nullptr;
    const FILES_MANAGER_ABC* files = FILES_MANAGER_ABC::Get();
    LoadSettings(name, files != nullptr ? files->_defaultFileRoot : FILE_ROOT_AS_GIVEN);
    return name;
}

void UnloadSettings()
{
    delete s_settingsTree;
    s_settingsTree = nullptr;
    for (PROPERTY_NODE& section : s_sections)
        section = PROPERTY_NODE();
}

void LoadSettings(const char* name, u32 fileRoot)
{
    UnloadSettings();
    s_settingsTree = new PROPERTY_TREE(PROPERTY_TREE::FLAG_CASE_INSENSITIVE);
    PROPERTY_TREE& tree = *s_settingsTree;
    if (name != nullptr)
    {
        FILE_STREAM stream;
        if (stream.Open(name, FSM_READ, 0, fileRoot))
        {
            if (tree.GetBlockCount() == 0)
                tree.AddBlocks(1);
            PROPERTY_TREE_INI_READER reader;
            reader._tree = &tree;
            // A bad line stops the reader; what came before it stays, and loading goes on.
            reader.Read(tree.GetRoot(), stream);
            for (const char* detached : DETACHED_SECTIONS)
            {
                if (u8* section = FindTopSection(tree, detached))
                    tree.RemoveChild(section, tree.GetRoot());
            }
            stream.Close(false);
        }
    }
    for (const char* required : REQUIRED_SECTIONS)
    {
        if (FindTopSection(tree, required) == nullptr)
            tree.AddObject(required, nullptr);
    }
    for (const SETTING_DEFAULT& setting : DEFAULTS)
        AddDefault(tree, setting);
    for (u32 i = 0; i < SS_COUNT; ++i)
        s_sections[i] = PROPERTY_NODE(&tree, FindTopSection(tree, SECTION_NAMES[i]));
}

PROPERTY_TREE* GetSettingsTree()
{
    return s_settingsTree;
}

PROPERTY_NODE GetSettingsSection(u32 section)
{
    return section < SS_COUNT ? s_sections[section] : PROPERTY_NODE();
}

u8* FindSetting(const char* key, u32 section)
{
    const PROPERTY_NODE node = GetSettingsSection(section);
    if (!node.IsValid())
        return nullptr;
    return node.GetTree()->FindChild(key, node.GetRecord());
}

i32 GetSettingInt(const char* key, i32 absent, u32 section)
{
    const u8* record = FindSetting(key, section);
    if (record == nullptr)
        return absent;
    return static_cast<i32>(PROPERTY_TREE::LoadU32(record + 8));
}

bool GetSettingFlag(const char* key, bool absentOn, u32 section)
{
    const u8* record = FindSetting(key, section);
    if (record == nullptr)
        return absentOn;
    return PROPERTY_TREE::LoadU32(record + 8) == 1;
}

namespace
{
// A value record as text: only a string record holds text; other kinds are given as their
// value's text, and nothing is read beyond the record.
bool RecordText(const u8* record, STRING& result)
{
    switch (PROPERTY_TREE::GetKind(record))
    {
    case PK_STRING:
        result.Assign(reinterpret_cast<const char*>(record + 12),
                      static_cast<i32>(PROPERTY_TREE::LoadU32(record + 8)));
        return true;
    case PK_I32:
        result = STRING::FromInt(static_cast<i32>(PROPERTY_TREE::LoadU32(record + 8)));
        return true;
    case PK_BOOL:
        result = STRING::FromBool(record[8] != 0);
        return true;
    case PK_FLOAT:
    {
        float value;
        std::memcpy(&value, record + 8, 4);
        result = STRING::FromFloat(value);
        return true;
    }
    default:
        return false;
    }
}

// An optional '-' and 1 to 10 digits whose value fits 32 bits.
bool ParseDecimal(const char* text, u32 length, i32& result)
{
    u32 i = 0;
    const bool negative = length > 0 && text[0] == '-';
    if (negative)
        ++i;
    if (i == length || length - i > 10)
        return false;
    i64 value = 0;
    for (; i < length; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    value = negative ? -value : value;
    if (value < INT_MIN || value > INT_MAX)
        return false;
    result = static_cast<i32>(value);
    return true;
}
} // namespace

STRING& GetSettingString(STRING& result, const char* key, const STRING& fallback, u32 section)
{
    const u8* record = FindSetting(key, section);
    if (record == nullptr || !RecordText(record, result))
        result = fallback;
    return result;
}

u8* FindSettingByName(const char* section, const char* key)
{
    if (s_settingsTree == nullptr || section == nullptr || key == nullptr)
        return nullptr;
    u8* sectionRecord = FindTopSection(*s_settingsTree, section);
    return sectionRecord != nullptr ? s_settingsTree->FindChild(key, sectionRecord) : nullptr;
}

bool GetSettingTextByName(STRING& result, const char* section, const char* key)
{
    const u8* record = FindSettingByName(section, key);
    return record != nullptr && RecordText(record, result);
}

bool GetSettingIntByName(i32& result, const char* section, const char* key)
{
    const u8* record = FindSettingByName(section, key);
    if (record == nullptr)
        return false;
    if (PROPERTY_TREE::GetKind(record) == PK_I32)
    {
        result = static_cast<i32>(PROPERTY_TREE::LoadU32(record + 8));
        return true;
    }
    if (PROPERTY_TREE::GetKind(record) == PK_STRING)
        return ParseDecimal(reinterpret_cast<const char*>(record + 12), PROPERTY_TREE::LoadU32(record + 8),
                            result);
    return false;
}

i32 GetGameObjectCollectionBoot()
{
    return GetSettingInt("GameObjectCollectionBoot", 0, SS_INI);
}

bool IsFullscreen()
{
    return GetSettingFlag("Fullscreen", false, SS_INI);
}

bool IsFrameRendererMode()
{
    return GetSettingFlag("FrameRendererMode", false, SS_INI);
}

bool ReadWindowResolution()
{
    g_windowResolutionX = GetSettingInt("WindowResolutionX", 0, SS_INI);
    g_windowResolutionY = GetSettingInt("WindowResolutionY", 0, SS_INI);
    return g_windowResolutionX > 0 && g_windowResolutionY > 0;
}

STRING GetBigfile()
{
    return ReadString("Bigfile", "BigFile", SS_INI);
}

STRING GetAddBigfile()
{
    return ReadString("AddBigfile", "", SS_INI);
}

STRING GetDataVersion()
{
    return ReadString("DataVersion", "PC", SS_INI);
}

STRING GetCrashHandlerUrl()
{
    return ReadString("CrashHandlerUrl", "", SS_INI);
}

STRING GetSkuAvailableLanguages()
{
    return ReadString("SkuAvailableLanguages", "", SS_SKU);
}

STRING GetSkuAvailableTextLanguages()
{
    return ReadString("SkuAvailableTextLanguages", "", SS_SKU);
}

STRING GetGaugeonTitleId()
{
    return ReadString("GaugeonTitleID", "", SS_GAUGEON);
}

STRING GetSteamProductionId()
{
    return ReadString("SteamProductionID", "", SS_STEAM);
}

STRING GetGaugeonGroupId(u32 index)
{
    char key[32];
    std::strcpy(key, "GaugeonGroupID");
    const u32 length = static_cast<u32>(std::strlen(key));
    // The decimal index, any u32.
    char digits[11];
    u32 count = 0;
    do
    {
        digits[count++] = static_cast<char>('0' + index % 10);
        index /= 10;
    } while (index != 0);
    for (u32 i = 0; i < count; ++i)
        key[length + i] = digits[count - 1 - i];
    key[length + count] = 0;
    return ReadString(key, "", SS_GAUGEON);
}

STRING ReadTitleId()
{
    const STRING title = ReadString("TitleID", "", SS_SKU).ToUpperCopy();
    STRING result;
    const char* text = title.GetData();
    for (i32 i = 0; i < title.GetLength(); ++i)
    {
        if (text[i] != '-')
            result.AppendBuffer(text + i, 1);
    }
    return result;
}

SETTINGS* SETTINGS::s_instance = nullptr;

SETTINGS* SETTINGS::Create()
{
    if (s_instance != nullptr)
        return s_instance;
    s_instance = new SETTINGS();
    RegisterManager("SETTINGS", s_instance);
    return s_instance;
}

void SETTINGS::Destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

void SETTINGS::CreateMembers()
{
    if (_languageList == nullptr)
    {
        _languageList = new SETTINGS_LANGUAGE_LIST();
        _languageList->_languages.PushBack(1); // ENG
    }
    if (_lists == nullptr)
        _lists = new SETTINGS_LISTS();
}

const ARRAY<u32>* SETTINGS::GetLanguages() const
{
    return _languageList != nullptr ? &_languageList->_languages : nullptr;
}

u32 SETTINGS::GetLanguageMask() const
{
    u32 mask = 0;
    if (_languageList != nullptr)
    {
        for (u32 index : _languageList->_languages)
            mask |= 1u << (index & 31);
    }
    return mask;
}

SETTINGS::~SETTINGS()
{
    delete _languageList;
    delete _lists;
}
} // namespace KMT
