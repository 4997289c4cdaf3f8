// Path texts: drive, folder, name, base name and extension parts, joining and splitting.
// '\' and '/' both count as separators; joins insert '\'.
#pragma once

#include "core/string.h"

namespace KMT
{
template <typename T> class ARRAY;

inline bool IsPathSeparator(char c)
{
    return c == '\\' || c == '/';
}

STRING GetDriveRoot(const STRING& path);
STRING GetDirectoryPart(const STRING& path);
STRING GetFileName(const STRING& path);
STRING GetFileBaseName(const STRING& path);
STRING GetExtension(const STRING& path);
STRING ReplaceExtension(const STRING& path, const STRING& extension);
STRING CombinePath(const STRING& first, const STRING& second, bool trailingSeparator);
void SplitDirectories(const STRING& path, ARRAY<STRING>& out);
} // namespace KMT
