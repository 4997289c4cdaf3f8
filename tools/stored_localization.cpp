// Stored localization containers written byte by byte.
#include "tools/stored_localization.h"

#include "tools/archive_writer.h"
#include "tools/stored_communicators.h"

namespace KMT
{
namespace
{
void PutKey(std::vector<u8>& out, const std::string& text)
{
    PutLittle32(out, static_cast<u32>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}
} // namespace

const FIXTURE_LOCALIZED_TEXT FIXTURE_LOCALIZED_TEXTS[4] = {
    {"ENG", "TITLE", u"The Fixture"},
    {"ENG", "GREETING", u"Hello"},
    {"FRE", "TITLE", u"La fixture"},
    {"FRE", "GREETING", u"Bonjour \u00e0 vous"},
};

std::vector<u8> BuildLanguageRecord(const STORED_LANGUAGE& language)
{
    std::vector<u8> out;
    out.push_back(language._version);
    PutKey(out, language._name);
    PutLittle32(out, static_cast<u32>(language._texts.size()));
    for (const STORED_LOCALIZED_TEXT& text : language._texts)
    {
        PutKey(out, text._key);
        PutLittle32(out, static_cast<u32>(text._text.size() * 2 + text._extraBytes.size()));
        for (const char16_t unit : text._text)
        {
            out.push_back(static_cast<u8>(unit));
            out.push_back(static_cast<u8>(unit >> 8));
        }
        out.insert(out.end(), text._extraBytes.begin(), text._extraBytes.end());
        PutLittle32(out, text._flags);
    }
    PutLittle32(out, static_cast<u32>(language._sounds.size()));
    for (const STORED_LOCALIZED_SOUND& sound : language._sounds)
    {
        PutKey(out, sound._key);
        out.push_back(sound._hasObject ? 1 : 0);
        if (!sound._hasObject)
            continue;
        out.push_back(sound._storedReference ? 1 : 0);
        PutLittle32(out, sound._classId);
        if (sound._storedReference)
        {
            PutLittle32(out, sound._instanceId);
            continue;
        }
        PutLittle32(out, static_cast<u32>(sound._embeddedChunks.size()));
        out.insert(out.end(), sound._embeddedChunks.begin(), sound._embeddedChunks.end());
    }
    return out;
}

std::vector<u8> BuildLocalizationPayload(u32 version, const std::vector<STORED_LANGUAGE>& languages)
{
    std::vector<u8> out;
    if (version == 5)
        out.push_back(0);
    PutLittle32(out, static_cast<u32>(languages.size()));
    for (const STORED_LANGUAGE& language : languages)
    {
        const std::vector<u8> record = BuildLanguageRecord(language);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

std::vector<u8> BuildLocalizationRecord(u32 version, const std::vector<STORED_LANGUAGE>& languages)
{
    return BuildStoredChunk("LOCALIZ", version, BuildLocalizationPayload(version, languages));
}

std::vector<STORED_LANGUAGE> FixtureLanguages()
{
    std::vector<STORED_LANGUAGE> languages;
    for (const FIXTURE_LOCALIZED_TEXT& text : FIXTURE_LOCALIZED_TEXTS)
    {
        if (languages.empty() || languages.back()._name != text._language)
            languages.push_back(STORED_LANGUAGE{text._language, {}, {}});
        languages.back()._texts.push_back(STORED_LOCALIZED_TEXT{text._key, text._text, 1, {}});
    }
    return languages;
}

void AddLocalizationFixture(ARCHIVE_WRITER& writer)
{
    writer.AddEntry(STORED_LOCALIZATION_CLASS, FIXTURE_LOCALIZATION_INSTANCE,
                    BuildLocalizationRecord(6, FixtureLanguages()));
}
} // namespace KMT
