// AddBigFileDatabase and RemoveBigFileDatabase: archives (an ".idx" and its companions) mounted as
// additional databases of the object services at run time, named by their base path.
#pragma once

#include "core/string.h"

namespace KMT
{
// The path with every ".idx", then ".dbg", then ".dep", then ".dat" removed wherever it occurs
// (case-sensitive): a path with and without its extension gives the same base path.
STRING BigFileBasePath(const STRING& path);

// Removes the database of the same base path, then opens "<base path>.idx" as an additional
// database named by the base path. False when the index does not exist (nothing is then created
// or registered: opening a missing index would create its files), when the object services do
// not exist, or when the index cannot be read; the reason goes to error.
bool AddBigFileDatabase(const STRING& path, STRING* error = nullptr);
// Unmounts the archive database (main, additional or patch) named by the path's base path; false
// when there is none.
bool RemoveBigFileDatabase(const STRING& path);
} // namespace KMT
