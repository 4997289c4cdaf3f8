// Reading of the script-variable display list.
#include "gameplay/display_script_variables.h"
#include "core/string.h"

#include <cstdio>

namespace KMT
{
namespace
{

void AddLine(ARRAY<STRING>& variables, const char* line, i32 length)
{
    i32 first = 0;
    while (first < length && IsAsciiBlank(line[first]))
        ++first;
    while (length > first && IsAsciiBlank(line[length - 1]))
        --length;
    if (length > first)
        variables.PushBack(STRING(line + first, length - first));
}
} // namespace

bool ReadDisplayScriptVariables(ARRAY<STRING>& variables, const char* fileName)
{
    variables.Destroy();
    std::FILE* file = std::fopen(fileName, "rb");
    if (file == nullptr)
        return false;
    STRING line;
    char buffer[512];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
    {
        for (size_t i = 0; i < read; ++i)
        {
            if (buffer[i] == '\n')
            {
                AddLine(variables, line.GetData(), line.GetLength());
                line = "";
            }
            else
                line.AppendBuffer(&buffer[i], 1);
        }
    }
    AddLine(variables, line.GetData(), line.GetLength());
    std::fclose(file);
    return true;
}
} // namespace KMT
