// The settings store: "sku.ini" (else "runtime.ini") read into a case-insensitive PROPERTY_TREE,
// with the built-in defaults, the section handles and the readers; and the SETTINGS manager
// with its language list.
#pragma once

#include "core/array.h"
#include "core/string.h"
#include "core/types.h"
#include "kernel/io/property_tree.h"

namespace KMT
{
// Section handles kept by the store (SCRIPT has none).
enum SETTINGS_SECTION : u32
{
    SS_INI = 0,
    SS_SKU = 1,
    SS_GAUGEON = 2,
    SS_STEAM = 3,
    SS_COUNT = 4,
};

// "sku.ini" when it exists under the file root, otherwise "runtime.ini".
const char* SelectSettingsFile(u32 fileRoot);

// Builds the settings tree: parses the named file when it opens (null: none), detaches the
// first INI, GAUGEON, EOS and SCRIPT sections, makes the five sections exist, adds the built-in
// defaults that are missing and stores the section handles. Calling it again rebuilds the tree.
void LoadSettings(const char* name, u32 fileRoot);
// Start-up's load: "sku.ini", else "runtime.ini", looked for under existenceRoot and read under
// the files manager's default root; neither existing, the built-in defaults alone. Answers the
// name read, or null.
const char* LoadStartupSettings(u32 existenceRoot);
// Frees the settings tree and clears the handles.
void UnloadSettings();
PROPERTY_TREE* GetSettingsTree();
PROPERTY_NODE GetSettingsSection(u32 section);

// The key's record in a section, null when the section or the key is missing.
u8* FindSetting(const char* key, u32 section);
// The record's 32-bit payload word whatever its kind; absent when missing.
i32 GetSettingInt(const char* key, i32 absent, u32 section = SS_INI);
// On only when the payload word is exactly 1; absentOn when missing.
bool GetSettingFlag(const char* key, bool absentOn, u32 section = SS_INI);
// The key's text; a number or bool is given as its text; the default when missing.
STRING& GetSettingString(STRING& result, const char* key, const STRING& fallback, u32 section);

// Any section and key by name (scripts name them): the key's record, null when the settings,
// the section or the key are missing.
u8* FindSettingByName(const char* section, const char* key);
// The key's text (a number or bool as its text); false, result untouched, when missing.
bool GetSettingTextByName(STRING& result, const char* section, const char* key);
// The key's integer, or the value of a decimal text that fits 32 bits; false, result
// untouched, when missing or of another kind.
bool GetSettingIntByName(i32& result, const char* section, const char* key);

i32 GetGameObjectCollectionBoot();
bool IsFullscreen();
bool IsFrameRendererMode();
// Both sizes (0 when absent) into the window-size globals; true when both are above 0.
bool ReadWindowResolution();
extern i32 g_windowResolutionX;
extern i32 g_windowResolutionY;

STRING GetBigfile();
STRING GetAddBigfile();
STRING GetDataVersion();
STRING GetCrashHandlerUrl();
STRING GetSkuAvailableLanguages();
STRING GetSkuAvailableTextLanguages();
STRING GetGaugeonTitleId();
STRING GetSteamProductionId();
STRING GetGaugeonGroupId(u32 index);
// TitleID in upper case with every "-" removed.
STRING ReadTitleId();

// The language list that SETTINGS owns: archive language indices.
class SETTINGS_LANGUAGE_LIST
{
public:
    virtual ~SETTINGS_LANGUAGE_LIST() { _languages.Destroy(); }
    ARRAY<u32> _languages;
};

// The second member object: two lists that start and stay empty.
class SETTINGS_LISTS
{
public:
    virtual ~SETTINGS_LISTS()
    {
        _first.Destroy();
        _second.Destroy();
    }
    ARRAY<u32> _first;
    ARRAY<u32> _second;
};

class SETTINGS
{
public:
    // Creates and registers the manager; returns the existing one at once.
    static SETTINGS* Create();
    static SETTINGS* Get() { return s_instance; }
    // Deletes the manager (tests and shutdown).
    static void Destroy();

    // The language list with the single index 1 ("ENG"), and the two empty lists.
    void CreateMembers();
    const ARRAY<u32>* GetLanguages() const;
    // OR of 1 << (index & 31) over the language list: the mask new archives write.
    u32 GetLanguageMask() const;

    ~SETTINGS();

private:
    SETTINGS() = default;

    SETTINGS_LANGUAGE_LIST* _languageList = nullptr;
    SETTINGS_LISTS* _lists = nullptr;
    static SETTINGS* s_instance;
};
} // namespace KMT
