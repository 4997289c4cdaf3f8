// Version text.
#include "app/shell_utilities.h"

#include "app/system_queries.h"

#include <cstring>

namespace KMT
{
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
