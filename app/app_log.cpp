// The shell's log lines.
#include "app/app_log.h"

#include <cstdarg>
#include <cstdio>

namespace KMT
{
void AppLog(const char* format, ...)
{
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    std::printf("kmt_runtime: %s\n", line);
    std::fflush(stdout);
}
} // namespace KMT
