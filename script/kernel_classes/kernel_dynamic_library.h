// DYNAMIC_LIBRARY: a shared library loaded by name for KERNEL's plug-ins, with the system's
// extension ".so" added when the name lacks it. A library stays loaded for the life of the
// process.
#pragma once

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class DYNAMIC_LIBRARY
{
public:
    static constexpr const char* EXTENSION = ".so";

    // The name the loader is given: the name itself when it ends with ".so" (case-sensitive),
    // else the name followed by ".so".
    static STRING LibraryFileName(const STRING& name);

    // False (nothing kept) when the library cannot be loaded. A name without '/' is looked for in
    // the working folder first, then as the system's loader searches.
    bool Load(const STRING& name);
    // Null and empty give the empty name (which loads nothing).
    bool Load(const char* name);

    bool IsLoaded() const { return _handle != nullptr; }
    // The exported symbol, null when not loaded or not exported.
    void* FindSymbol(const char* name) const;

private:
    // The loaded library; never unloaded.
    void* _handle = nullptr;
};
} // namespace KMT
