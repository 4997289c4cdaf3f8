// The stored-data language table: 25 three-letter codes by index (FRE, ENG, GER ...), "<!>" for
// any other index.
#pragma once

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
constexpr u32 LANGUAGE_CODE_COUNT = 25;

// The code of index 0 to 24, else "<!>" (negative indexes included).
const STRING& GetLanguageCode(i32 index);
// The first index whose code equals the text byte for byte (case-sensitive); -1 when none.
i32 GetLanguageIndex(const STRING& code);
} // namespace KMT
