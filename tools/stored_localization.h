// Stored localization containers (class 1016) for fixture and sample archives: language records
// and the "LOCALIZ" chunk written by hand, little-endian as records are stored.
#pragma once

#include "core/types.h"

#include <string>
#include <vector>

namespace KMT
{
class ARCHIVE_WRITER;

constexpr u32 STORED_LOCALIZATION_CLASS = 1016;

struct STORED_LOCALIZED_TEXT
{
    std::string _key;
    std::u16string _text;
    u32 _flags = 0;
    // Bytes appended after the units and counted in the stored length (an odd byte, say).
    std::vector<u8> _extraBytes;
};

// has object 0: nothing more; stored reference: the ids; else the class and its chunk bytes.
struct STORED_LOCALIZED_SOUND
{
    std::string _key;
    bool _hasObject = false;
    bool _storedReference = true;
    u32 _classId = 0;
    u32 _instanceId = 0;
    std::vector<u8> _embeddedChunks;
};

struct STORED_LANGUAGE
{
    std::string _name;
    std::vector<STORED_LOCALIZED_TEXT> _texts;
    std::vector<STORED_LOCALIZED_SOUND> _sounds;
    u8 _version = 1;
};

// One language record: version, name, texts (key, byte length, UTF-16LE units, flags), sounds.
std::vector<u8> BuildLanguageRecord(const STORED_LANGUAGE& language);
// The chunk's payload: for version 5 a leading byte, then the count and the records.
std::vector<u8> BuildLocalizationPayload(u32 version, const std::vector<STORED_LANGUAGE>& languages);
// A container's record: the one chunk "LOCALIZ" of that version.
std::vector<u8> BuildLocalizationRecord(u32 version, const std::vector<STORED_LANGUAGE>& languages);

// Container 1016:1 ("LOCALIZ" 6): "ENG" and "FRE", each with the texts "TITLE" and "GREETING"
// (FIXTURE_LOCALIZED_TEXTS) and no sounds.
constexpr u32 FIXTURE_LOCALIZATION_INSTANCE = 1;
struct FIXTURE_LOCALIZED_TEXT
{
    const char* _language;
    const char* _key;
    const char16_t* _text;
};
extern const FIXTURE_LOCALIZED_TEXT FIXTURE_LOCALIZED_TEXTS[4];
std::vector<STORED_LANGUAGE> FixtureLanguages();
void AddLocalizationFixture(ARCHIVE_WRITER& writer);
} // namespace KMT
