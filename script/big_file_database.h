// AddBigFileDatabase: opens an archive (its ".idx" and companions) as an additional database of
// the object services.
#pragma once

#include "core/string.h"

namespace KMT
{
// Opens "<base path>.idx" as an additional database, replacing one opened from the same path.
// False when the index does not exist (nothing is then created or registered), when the object
// services do not exist, or when the index cannot be read; the reason goes to error.
bool AddBigFileDatabase(const STRING& basePath, STRING* error = nullptr);
} // namespace KMT
