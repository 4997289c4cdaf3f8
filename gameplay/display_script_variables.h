// ReadDisplayScriptVariables: the list of script variables a debug display shows, read from a
// text file of one name a line.
#pragma once

#include "core/array.h"
#include "core/string.h"

namespace KMT
{
// Replaces the list with the file's non-empty lines (line ends and surrounding blanks cut);
// false, list emptied, when the file cannot be read.
bool ReadDisplayScriptVariables(ARRAY<STRING>& variables, const char* fileName);
} // namespace KMT
