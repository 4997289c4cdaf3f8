// The shell's log lines: "kmt_runtime: " and the text on standard output, flushed at once so a
// watching process sees them even when the program ends abruptly.
#pragma once

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
void AppLog(const char* format, ...) KMT_PRINTF_FORMAT(1, 2);
} // namespace KMT
