// Small routines of the shell: the engine's version text.
#pragma once

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
constexpr const char* ENGINE_VERSION = "8.0.4";
constexpr const char* SERVICE_PACK_LABEL = "SP52";
constexpr const char* BUILD_LABEL = "52";

// "<base name> 8.0.4 SP52 (52)" for the executable at path (its file name without extension).
STRING EngineVersionTextOf(const char* path);
// The same for the running executable.
STRING GetEngineVersionText();
} // namespace KMT
