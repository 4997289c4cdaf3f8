// dlopen with symbols resolved at once, so a library with missing dependencies fails here
// rather than at its first call.
#include "platform/dynamic_library/dynamic_library.h"

#include <dlfcn.h>

namespace KMT
{
void* SystemLoadLibrary(const char* path)
{
    if (path == nullptr || path[0] == 0)
        return nullptr;
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

void* SystemFindSymbol(void* library, const char* name)
{
    if (library == nullptr || name == nullptr)
        return nullptr;
    return dlsym(library, name);
}
} // namespace KMT
