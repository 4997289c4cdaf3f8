// The option rows are tested in a fixed order and the first match wins.
#include "app/command_line.h"

#include "script/language_lookups.h"

#include "kernel/language_manager.h"

#include <cstring>

namespace KMT
{
namespace
{
const char* ArgumentAt(i32 argc, const char* const* argv, i32 index)
{
    if (argv == nullptr || index >= argc || argv[index] == nullptr)
        return "";
    return argv[index];
}

bool ContainsText(const STRING& argument, const char* text)
{
    return std::strstr(argument.GetData(), text) != nullptr;
}
} // namespace

i32 ReadDecimalInt(const char* text)
{
    if (text == nullptr)
        return 0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = (*text++ == '-');
    i64 value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
    {
        value = value * 10 + (*text - '0');
        if (value > 0x80000000ll)
            return 0;
    }
    if (negative)
        value = -value;
    if (value > 0x7FFFFFFFll)
        return 0;
    return static_cast<i32>(value);
}

void ParseCommandLine(i32 argc, const char* const* argv, u32 pass, COMMAND_LINE_STATE& state)
{
    if (argc <= 1 || argv == nullptr)
        return;
    for (i32 i = 1; i < argc; ++i)
    {
        const STRING argument(ArgumentAt(argc, argv, i));
        const STRING lower = argument.ToLowerCopy();
        if (std::strcmp(lower.GetData(), "--call") == 0)
        {
            ++i;
            // Script text runs only once every system exists.
            if (pass == 1)
                state._pendingCalls.PushBack(STRING(ArgumentAt(argc, argv, i)));
        }
        else if (std::strcmp(lower.GetData(), "--nolog") == 0)
        {
        }
        else if (std::strcmp(lower.GetData(), "--hwnd") == 0)
        {
            ++i;
            state._hostWindow = ReadDecimalInt(ArgumentAt(argc, argv, i));
            state._hostMode = 1;
            state._keepForegroundExempt = 1;
        }
        else if (argument.GetLength() >= 15 && ContainsText(argument, "-AUTH_PASSWORD="))
        {
            // A launcher's login token: consumed and dropped, never kept, shown or logged.
        }
        else if (std::strcmp(argument.GetData(), "--ShaderWarmingFilesOnly") == 0)
        {
            if (state._warmUpMode == 0)
                state._warmUpMode = 3;
        }
        else if (argument.GetLength() >= 11 && ContainsText(argument, "-epiclocale"))
        {
            STRING locale(argument);
            locale.ReplaceAll(STRING("-epiclocale="), STRING(""));
            const u8 language = GetLanguageIndexFromCode(locale);
            if (language != LANGUAGE_UNKNOWN)
                state._platformLanguage = language;
        }
    }
}
} // namespace KMT
