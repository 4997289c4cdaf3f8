// VARIANT and VARIANT_DICTIONARY: setters, copies and the kind decision of text values.
#include "core/variant.h"

#include "core/string.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace KMT
{
namespace
{

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(const STRING& text, const char* word)
{
    const char* chars = text.GetData();
    i32 i = 0;
    for (; word[i]; ++i)
    {
        if (i >= text.GetLength() || LowerAscii(chars[i]) != word[i])
            return false;
    }
    return i == text.GetLength();
}
} // namespace

VARIANT::~VARIANT()
{
    _wideText.Release();
    _text.Release();
}

void VARIANT::Assign(const VARIANT& other)
{
    _kind = other._kind;
    _scalar = other._scalar;
    _text = other._text;
    _wideText.Release();
    _wideText.Append(other._wideText.GetData(), other._wideText.GetLength());
}

VARIANT VARIANT::FromBool(bool value)
{
    VARIANT v;
    v._kind = VK_BOOL;
    v._scalar._bool = value ? 1 : 0;
    return v;
}

VARIANT VARIANT::FromInt(i32 value)
{
    VARIANT v;
    v._kind = VK_INT;
    v._scalar._int = value;
    return v;
}

VARIANT VARIANT::FromUInt(u32 value)
{
    VARIANT v;
    v._kind = VK_UINT;
    v._scalar._uint = value;
    return v;
}

VARIANT VARIANT::FromFloat(float value)
{
    VARIANT v;
    v._kind = VK_FLOAT;
    v._scalar._float = value;
    return v;
}

VARIANT VARIANT::FromString(const STRING& value)
{
    VARIANT v;
    v._kind = VK_STRING;
    v._text = value;
    return v;
}

VARIANT VARIANT::FromWString(const WSTRING& value)
{
    VARIANT v;
    v._kind = VK_WSTRING;
    v._wideText.Append(value.GetData(), value.GetLength());
    return v;
}

VARIANT VARIANT_DICTIONARY::ParseText(const STRING& text)
{
    const i32 length = text.GetLength();
    if (length == 0)
        return VARIANT();
    const char* chars = text.GetData();
    const bool negative = chars[0] == '-';
    i32 i = negative ? 1 : 0;
    while (i < length && IsAsciiDigit(chars[i]))
        ++i;
    if (i == length)
    {
        // Out-of-range numbers saturate rather than wrap.
        errno = 0;
        if (negative)
        {
            const long long value = std::strtoll(chars, nullptr, 10);
            return VARIANT::FromInt(
                static_cast<i32>(value < INT_MIN ? INT_MIN : (value > INT_MAX ? INT_MAX : value)));
        }
        const unsigned long long value = std::strtoull(chars, nullptr, 10);
        return VARIANT::FromUInt(static_cast<u32>(value > UINT_MAX ? UINT_MAX : value));
    }
    if (chars[i] == '.' && i > 0)
    {
        i32 j = i + 1;
        while (j < length && IsAsciiDigit(chars[j]))
            ++j;
        if (j == length)
            return VARIANT::FromFloat(static_cast<float>(std::strtod(chars, nullptr)));
    }
    if (EqualsIgnoringCase(text, "true"))
        return VARIANT::FromBool(true);
    if (EqualsIgnoringCase(text, "false"))
        return VARIANT::FromBool(false);
    return VARIANT::FromString(text);
}

void VARIANT_DICTIONARY::SetFromText(const STRING& name, const STRING& text)
{
    Set(name, ParseText(text));
}

void VARIANT_DICTIONARY::Set(const STRING& name, const VARIANT& value)
{
    VARIANT* existing = _entries.FindValue(name);
    if (existing)
        existing->Assign(value);
    else
        _entries.PushBack(MAP::ENTRY{name, value});
}
} // namespace KMT
