// Small routines of the shell: the engine's version text and the language table's codes.
#pragma once

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
constexpr const char* ENGINE_VERSION = "8.0.4";
constexpr const char* SERVICE_PACK_LABEL = "SP52";
constexpr const char* BUILD_LABEL = "52";

// The 25 three-letter language codes in the language manager's order; index 25 is unknown.
constexpr i32 LANGUAGE_CODE_COUNT = 25;
constexpr i32 UNKNOWN_LANGUAGE_INDEX = 25;
extern const char* const LANGUAGE_CODES[LANGUAGE_CODE_COUNT + 1];

// The index of the code (exact, case-sensitive comparison); 25 when it is not one of them.
i32 LanguageCodeIndex(const char* code);

// "<base name> 8.0.4 SP52 (52)" for the executable at path (its file name without extension).
STRING EngineVersionTextOf(const char* path);
// The same for the running executable.
STRING GetEngineVersionText();
} // namespace KMT
