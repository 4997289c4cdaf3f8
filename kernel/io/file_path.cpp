// Path texts: pure text rules, no system calls.
#include "kernel/io/file_path.h"

#include "core/array.h"

namespace KMT
{
namespace
{
bool EndsWithSeparator(const STRING& path)
{
    return path.GetLength() > 0 && IsPathSeparator(path.GetData()[path.GetLength() - 1]);
}

i32 LastSeparator(const STRING& path)
{
    const char* text = path.GetData();
    for (i32 i = path.GetLength() - 1; i >= 0; --i)
    {
        if (IsPathSeparator(text[i]))
            return i;
    }
    return -1;
}

i32 LastDot(const STRING& path)
{
    const char* text = path.GetData();
    for (i32 i = path.GetLength() - 1; i >= 0; --i)
    {
        if (text[i] == '.')
            return i;
    }
    return -1;
}
} // namespace

STRING GetDriveRoot(const STRING& path)
{
    const char* text = path.GetData();
    const bool letter = (text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z');
    if (path.GetLength() > 2 && letter && text[1] == ':' && text[2] == '\\')
        return STRING(text, 3);
    return STRING();
}

STRING GetDirectoryPart(const STRING& path)
{
    if (EndsWithSeparator(path))
        return path;
    const i32 last = LastSeparator(path);
    if (last < 0)
        return STRING();
    return STRING(path.GetData(), last + 1);
}

STRING GetFileName(const STRING& path)
{
    if (EndsWithSeparator(path))
        return STRING();
    const i32 last = LastSeparator(path);
    if (last < 0)
        return path;
    return STRING(path.GetData() + last + 1, path.GetLength() - last - 1);
}

STRING GetFileBaseName(const STRING& path)
{
    if (EndsWithSeparator(path))
        return STRING();
    const STRING name = GetFileName(path);
    const i32 dot = LastDot(name);
    if (dot < 0)
        return name;
    return STRING(name.GetData(), dot);
}

STRING GetExtension(const STRING& path)
{
    if (EndsWithSeparator(path))
        return STRING();
    const i32 dot = LastDot(path);
    if (dot < 0)
        return STRING();
    return STRING(path.GetData() + dot + 1, path.GetLength() - dot - 1);
}

STRING ReplaceExtension(const STRING& path, const STRING& extension)
{
    if (EndsWithSeparator(path))
        return STRING();
    const i32 dot = LastDot(path);
    if (dot >= 0)
    {
        if (extension.IsEmpty())
            return STRING(path.GetData(), dot);
        STRING result(path.GetData(), dot + 1);
        result.Append(extension);
        return result;
    }
    if (extension.IsEmpty())
        return path;
    STRING result(path);
    result.AppendCString(".");
    result.Append(extension);
    return result;
}

STRING CombinePath(const STRING& first, const STRING& second, bool trailingSeparator)
{
    STRING result;
    if (first.IsEmpty() && second.IsEmpty())
        return result;
    if (first.IsEmpty())
        result = second;
    else if (second.IsEmpty())
        result = first;
    else
    {
        result = first;
        if (!EndsWithSeparator(first) && !IsPathSeparator(second.GetData()[0]))
            result.AppendCString("\\");
        result.Append(second);
    }
    if (trailingSeparator && !EndsWithSeparator(result))
        result.AppendCString("\\");
    return result;
}

void SplitDirectories(const STRING& path, ARRAY<STRING>& out)
{
    out.Clear();
    const char* text = path.GetData();
    const i32 length = path.GetLength();
    i32 start = GetDriveRoot(path).GetLength();
    for (i32 i = start; i < length; ++i)
    {
        if (!IsPathSeparator(text[i]))
            continue;
        if (i > start)
            out.PushBack(STRING(text + start, i - start));
        start = i + 1;
    }
}
} // namespace KMT
