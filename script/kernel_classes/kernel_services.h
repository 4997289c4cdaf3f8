// The services behind KERNEL's methods that reach past the kernel record: the main archive's
// languages, the loading state, plug-in libraries, starting programs and opening addresses.
#pragma once

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class KERNEL;

// The languages of the main archive's mask (bits 0 to 24, the archive's numbering); 0 and the
// empty text without a main archive, or for an index past the last language or negative.
i32 GetMainArchiveLanguageCount();
STRING GetMainArchiveLanguage(i32 index);

// Without waiting: whether the loading stack exists and a queue holds work or is held.
bool IsLoadingStackBusy();

// The plug-in key of a library name: the file name without directories, every ".so" removed.
STRING GetPluginKey(const STRING& name);
// Loads the library once per key ('\' read as '/'), hands its interface the named-manager
// registry, starts it and lists it. False for a key already listed, a library that cannot be
// loaded, or one without "GetInterface" or whose "GetInterface" answers nothing (that library
// stays loaded, unlisted).
bool LoadKernelPlugin(KERNEL& kernel, STRING name);

// Both strings non-empty, the prefix not longer, the text's first bytes equal to it.
bool StringStartsWith(const STRING& text, const STRING& prefix);

// The text split at blanks is a program and its arguments, started without a shell; then this
// process ends as Quit ends it, whether or not the program started. Does nothing while a class
// module of bank 3000 is registered.
void SpawnBinaryAndQuit(const STRING& command);
// Hands the text, as one argument, to the desktop's opener ("xdg-open"); the outcome is ignored.
void OpenUrlWithOpener(const STRING& url);
} // namespace KMT
