// Character-set conversions, size texts, 128-bit id texts, buffer printf and path splitting.
#include "core/text_conversion.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace KMT
{
u32 WidenLatin1(char16_t* destination, const char* bytes, u32 n)
{
    for (u32 i = 0; i < n; ++i)
        destination[i] = static_cast<char16_t>(static_cast<u8>(bytes[i]));
    return n;
}

u32 Utf8ToUtf16(char16_t* destination, const char* bytes, u32 n)
{
    const u8* p = reinterpret_cast<const u8*>(bytes);
    u32 i = 0;
    u32 written = 0;
    while (i < n)
    {
        const u8 lead = p[i];
        const u8 top = lead >> 4;
        if (top == 0xC || top == 0xD)
        {
            if (n - i < 2)
                break;
            destination[written++] = static_cast<char16_t>(((lead & 0x1F) << 6) | (p[i + 1] & 0x3F));
            i += 2;
        }
        else if (top == 0xE)
        {
            if (n - i < 3)
                break;
            destination[written++] =
                static_cast<char16_t>(((lead & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
            i += 3;
        }
        else
        {
            // Stray continuation bytes and 4-byte leads keep their value, sign-extended.
            destination[written++] = static_cast<char16_t>(static_cast<i16>(static_cast<i8>(lead)));
            ++i;
        }
    }
    return written;
}

u32 Utf16ToUtf8(char* destination, const char16_t* units, u32 n)
{
    u8* out = reinterpret_cast<u8*>(destination);
    u32 written = 0;
    for (u32 i = 0; i < n; ++i)
    {
        const u32 unit = units[i];
        if (unit < 0x80)
        {
            out[written++] = static_cast<u8>(unit);
        }
        else if (unit < 0x800)
        {
            out[written++] = static_cast<u8>(0xC0 | (unit >> 6));
            out[written++] = static_cast<u8>(0x80 | (unit & 0x3F));
        }
        else
        {
            out[written++] = static_cast<u8>(0xE0 | (unit >> 12));
            out[written++] = static_cast<u8>(0x80 | ((unit >> 6) & 0x3F));
            out[written++] = static_cast<u8>(0x80 | (unit & 0x3F));
        }
    }
    return written;
}

UTF8_STRING WSTRING::ToUtf8() const
{
    UTF8_STRING result;
    if (_length <= 0)
        return result;
    result.Resize(_length * 4, 0);
    const u32 n = Utf16ToUtf8(result.RawData(), _data, static_cast<u32>(_length));
    result.Resize(static_cast<i32>(n), 0);
    return result;
}

WSTRING UTF8_STRING::ToWide() const
{
    WSTRING result;
    if (_length <= 0)
        return result;
    result.Resize(_length, 0);
    const u32 n = Utf8ToUtf16(result.RawData(), _data, static_cast<u32>(_length));
    result.Resize(static_cast<i32>(n), 0);
    return result;
}

STRING FormatMemorySize(u64 bytes)
{
    STRING text;
    if (bytes == 0)
    {
        text.AssignCString("0b", true);
        return text;
    }
    if (bytes < 1024)
    {
        text.Format("%db", static_cast<int>(bytes));
        return text;
    }
    const float size = static_cast<float>(bytes);
    if (bytes < 1048576)
        text.Format("%.2fKb", static_cast<double>(size / 1024.0f));
    else if (bytes < 1073741824)
        text.Format("%.2fMb", static_cast<double>(size / 1048576.0f));
    else
        text.Format("%.2fGb", static_cast<double>(size / 1073741824.0f));
    return text;
}

void FormatFileSize(i32 bytes, STRING& out)
{
    if (bytes < 0)
    {
        out.AssignCString("error : negative file size", true);
        return;
    }
    const i32 mb = bytes / 1048576;
    const i32 kb = (bytes / 1024) % 1024;
    const i32 rest = bytes % 1024;
    if (mb > 0)
        out.Format("%d.%02d MB", mb, kb * 100 / 1024);
    else if (kb > 0)
        out.Format("%d.%02d kB", kb, rest * 100 / 1024);
    else
        out.Format("%d bytes", bytes);
}

STRING GuidToString(const GUID& id)
{
    STRING text;
    text.Reserve(36);
    const u32 field1 = static_cast<u32>(id._words[0] >> 32);
    const u32 field2 = static_cast<u32>((id._words[0] >> 16) & 0xFFFF);
    const u32 field3 = static_cast<u32>(id._words[0] & 0xFFFF);
    const u32 field4 = static_cast<u32>(id._words[1] >> 48);
    const unsigned long long field5 = id._words[1] & 0xFFFFFFFFFFFFull;
    text.Format("%08" PRIx32 "-%04" PRIx32 "-%04" PRIx32 "-%04" PRIx32 "-%012llx", field1, field2, field3,
                field4, field5);
    return text;
}

GUID GuidFromString(const STRING& text)
{
    GUID id;
    const char* chars = text.GetData();
    if (text.GetLength() < 24 || chars[8] != '-' || chars[13] != '-' || chars[18] != '-' || chars[23] != '-')
        return id;
    unsigned long long fields[5] = {};
    if (std::sscanf(chars, "%8llx-%4llx-%4llx-%4llx-%12llx", &fields[0], &fields[1], &fields[2], &fields[3],
                    &fields[4]) != 5)
        return id;
    id._words[0] = (static_cast<u64>(fields[0]) << 32) | (static_cast<u64>(fields[1]) << 16) | fields[2];
    id._words[1] = (static_cast<u64>(fields[3]) << 48) | fields[4];
    return id;
}

i32 FormatToBuffer(char* buffer, u32 size, const char* format, ...)
{
    if (!buffer || size == 0 || !format)
        return -1;
    va_list arguments;
    va_start(arguments, format);
    const int n = std::vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    if (n < 0 || static_cast<u32>(n) >= size)
    {
        // Like the checked printf: a failed format leaves an empty text, never a cut one.
        buffer[0] = 0;
        return -1;
    }
    return n;
}

bool SplitPath(const STRING& path, STRING& folder, STRING& file)
{
    i32 separator = path.FindLast(STRING("\\"));
    if (separator < 0)
        separator = path.FindLast(STRING("/"));
    if (separator < 0)
    {
        folder.Assign(nullptr, 0);
        file = path;
        return false;
    }
    folder = path.Left(separator);
    file = path.From(separator + 1);
    return true;
}
} // namespace KMT
