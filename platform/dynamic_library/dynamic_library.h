// Shared libraries loaded by path and their exported symbols; a library stays loaded once
// loaded (nothing here unloads it).
#pragma once

namespace KMT
{
// The library's handle, null when it cannot be loaded. A name without '/' is searched for as
// the system's loader searches.
void* SystemLoadLibrary(const char* path);
// The exported symbol's address, null when the library has none of that name.
void* SystemFindSymbol(void* library, const char* name);
} // namespace KMT
