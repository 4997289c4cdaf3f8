// DYNAMIC_LIBRARY over the platform's shared-library loader.
#include "script/kernel_classes/kernel_dynamic_library.h"

#include "platform/dynamic_library/dynamic_library.h"

#include <cstring>

namespace KMT
{
STRING DYNAMIC_LIBRARY::LibraryFileName(const STRING& name)
{
    STRING file(name);
    const i32 extension = static_cast<i32>(std::strlen(EXTENSION));
    if (file.GetLength() < extension || std::memcmp(file.GetData() + file.GetLength() - extension, EXTENSION,
                                                    static_cast<size_t>(extension)) != 0)
        file.AppendCString(EXTENSION);
    return file;
}

bool DYNAMIC_LIBRARY::Load(const STRING& name)
{
    const STRING file = LibraryFileName(name);
    void* library = nullptr;
    if (std::strchr(file.GetData(), '/') == nullptr)
    {
        const STRING local = STRING::ConcatCString(STRING("./"), file.GetData());
        library = SystemLoadLibrary(local.GetData());
    }
    if (library == nullptr)
        library = SystemLoadLibrary(file.GetData());
    _handle = library;
    return library != nullptr;
}

bool DYNAMIC_LIBRARY::Load(const char* name)
{
    return Load(name != nullptr ? STRING(name) : STRING());
}

void* DYNAMIC_LIBRARY::FindSymbol(const char* name) const
{
    return SystemFindSymbol(_handle, name);
}
} // namespace KMT
