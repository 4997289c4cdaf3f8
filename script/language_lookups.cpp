// Both columns are tried in one order, so that a longer code comes before the code it contains
// ("pt-BR" before "pt", "zh-CHT" before "zh"). Index 3 is in neither column.
#include "script/language_lookups.h"

#include "kernel/language_manager.h"

#include <cstring>

namespace KMT
{
namespace
{
struct PLATFORM_LANGUAGE_ROW
{
    const char* _code;
    const char* _name; // null: the store platform has no name for it
    u8 _index;
};

constexpr PLATFORM_LANGUAGE_ROW PLATFORM_LANGUAGES[] = {
    {"ar", "arabic", 0},     {"pt-BR", "brazilian", 1}, {"zh-CHT", "tchinese", 2}, {"zh", "schinese", 21},
    {"cs", "czech", 4},      {"da", "danish", 5},       {"nl", "dutch", 6},        {"en", "english", 7},
    {"fi", "finnish", 8},    {"fr", "french", 9},       {"de", "german", 10},      {"el", nullptr, 11},
    {"hu", "hungarian", 12}, {"it", "italian", 13},     {"ja", "japanese", 14},    {"ko", "koreana", 15},
    {"es-MX", "latam", 16},  {"nb", "norwegian", 17},   {"pl", "polish", 18},      {"pt", "portuguese", 19},
    {"ru", "russian", 20},   {"es", "spanish", 22},     {"sv", "swedish", 23},     {"tr", "turkish", 24},
};

template <typename COLUMN> u8 FindPlatformLanguage(const STRING& text, COLUMN column)
{
    if (text.IsEmpty())
        return LANGUAGE_UNKNOWN;
    for (const PLATFORM_LANGUAGE_ROW& row : PLATFORM_LANGUAGES)
    {
        const char* entry = column(row);
        if (entry != nullptr && std::strstr(text.GetData(), entry) != nullptr)
            return row._index;
    }
    return LANGUAGE_UNKNOWN;
}
} // namespace

u8 GetLanguageIndexFromCode(const STRING& code)
{
    return FindPlatformLanguage(code, [](const PLATFORM_LANGUAGE_ROW& row) { return row._code; });
}

u8 GetLanguageIndexFromName(const STRING& name)
{
    return FindPlatformLanguage(name, [](const PLATFORM_LANGUAGE_ROW& row) { return row._name; });
}
} // namespace KMT
