// Version text and language codes.
#include "app/shell_utilities.h"

#include "app/system_queries.h"

#include <cstring>

namespace KMT
{
const char* const LANGUAGE_CODES[LANGUAGE_CODE_COUNT + 1] = {
    "ARA", "BRA", "CHI", "CRO", "CZE", "DAN", "DUT", "ENG", "FIN", "FRE", "GER", "GRE", "HUN",
    "ITA", "JPN", "KOR", "MEX", "NOR", "POL", "POR", "RUS", "SCH", "SPA", "SWE", "TUR", "XXX"};

i32 LanguageCodeIndex(const char* code)
{
    if (code == nullptr)
        return UNKNOWN_LANGUAGE_INDEX;
    for (i32 i = 0; i < LANGUAGE_CODE_COUNT; ++i)
    {
        if (std::strcmp(code, LANGUAGE_CODES[i]) == 0)
            return i;
    }
    return UNKNOWN_LANGUAGE_INDEX;
}

STRING EngineVersionTextOf(const char* path)
{
    if (path == nullptr)
        path = "";
    const char* name = path;
    for (const char* c = path; *c != 0; ++c)
    {
        if (*c == '\\' || *c == '/')
            name = c + 1;
    }
    const char* dot = std::strrchr(name, '.');
    const STRING base(name, dot ? static_cast<i32>(dot - name) : static_cast<i32>(std::strlen(name)));
    STRING text;
    text.Format("%s %s %s (%s)", base.GetData(), ENGINE_VERSION, SERVICE_PACK_LABEL, BUILD_LABEL);
    return text;
}

STRING GetEngineVersionText()
{
    char path[MODULE_PATH_SIZE];
    GetModulePath(path);
    return EngineVersionTextOf(path);
}
} // namespace KMT
