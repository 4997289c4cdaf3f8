// The program's command line, read twice during start-up: pass 0 before the settings are
// loaded, pass 1 once every system exists (the only pass that takes script text).
#pragma once

#include "core/array.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
// What the options set; the application object keeps one and reads it after each pass.
struct COMMAND_LINE_STATE
{
    // "--hwnd": the host window handle, 0 when the value was missing or not a number.
    i64 _hostWindow = 0;
    u8 _hostMode = 0;
    // The window then always counts as focused.
    u8 _keepForegroundExempt = 0;
    u32 _warmUpMode = 0;
    // Index in the language table; 7 (ENG) until a launcher locale says otherwise.
    u8 _platformLanguage = 7;
    // "--call" texts of pass 1, in order, kept for the script runner to run once it exists.
    ARRAY<STRING> _pendingCalls;
};

// One pass over the narrow argument vector; argv[0] (the program path) is never looked at.
// Arguments past argc read as empty, whether or not the vector ends with a null entry.
void ParseCommandLine(i32 argc, const char* const* argv, u32 pass, COMMAND_LINE_STATE& state);

// The decimal value the way atoi reads it (blanks, sign, digits up to the first other
// character), but 0 when it does not fit in 32 bits rather than undefined.
i32 ReadDecimalInt(const char* text);
} // namespace KMT
