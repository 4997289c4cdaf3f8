// The platform's language as a language-table index: the launcher's locale code or the store
// platform's language name, each looked up in a fixed order.
#pragma once

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
// The launcher's locale ("pt-BR", "zh-CHT", "de" ...): the first code of the table found
// anywhere in the text; 25 when none is (callers then keep their language).
u8 GetLanguageIndexFromCode(const STRING& code);
// The store platform's language name ("english", "latam" ...), by the same rule on the names.
u8 GetLanguageIndexFromName(const STRING& name);
} // namespace KMT
