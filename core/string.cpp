// STRING, WSTRING and UTF8_STRING: storage, growth, editing, searching, conversions, the
// per-thread formatting scratch and the stored form.
#include "core/string.h"

#include "core/array.h"
#include "core/byte_buffer.h"
#include "core/chunk_stream.h"
#include "core/mem.h"
#include "core/thread_cache_table.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace KMT
{
namespace
{
const char g_emptyText[1] = {0};
const char16_t g_emptyWideText[1] = {0};
const char g_parameterTag[] = "PARAMETER";

bool IsUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}
bool IsLower(char c)
{
    return c >= 'a' && c <= 'z';
}
char ToLower(char c)
{
    return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}
char ToUpper(char c)
{
    return IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when p points into the block [data, data + size): such a source must be copied aside
// before the block can move.
template <typename UNIT> bool PointsInto(const UNIT* p, const UNIT* data, u32 size)
{
    return data && p >= data && p < data + size;
}

template <typename UNIT> i32 UnitLength(const UNIT* text)
{
    i32 n = 0;
    while (text[n])
        ++n;
    return n;
}

// The growth rule: room for n + 1 bytes becomes (n x 5 + 5) / 4 bytes.
i64 GrowthSize(i32 n)
{
    return (static_cast<i64>(n) * 5 + 5) / 4;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// STRING storage

const char* STRING::EmptyText()
{
    return g_emptyText;
}

STRING::STRING(const STRING& other)
{
    if (other._length > 0)
        AppendBuffer(other._data, other._length);
}

STRING::STRING(STRING&& other) noexcept
{
    TakeFrom(other);
}

STRING& STRING::operator=(const STRING& other)
{
    if (this != &other)
        Assign(other.GetData(), other._length);
    return *this;
}

STRING& STRING::operator=(STRING&& other) noexcept
{
    if (this != &other)
    {
        if (!OwnsBuffer() || !other.OwnsBuffer() || !other._data || other._data == other._inline)
        {
            Assign(other.GetData(), other._length);
            return *this;
        }
        Release();
        TakeFrom(other);
    }
    return *this;
}

// Moves an owned heap block across; anything else (inline or foreign text) is copied, so neither
// string ever points into the other.
void STRING::TakeFrom(STRING& other)
{
    if (!other._data)
        return;
    if (other._data == other._inline || !other.OwnsBuffer() || !OwnsBuffer())
    {
        AppendBuffer(other._data, other._length);
        return;
    }
    _data = other._data;
    _length = other._length;
    _capacity = other._capacity;
    other._data = nullptr;
    other._length = 0;
    other._capacity = 0;
}

void STRING::UseForeignBuffer(char* buffer, u32 size)
{
    Release();
    if (!buffer || size == 0)
        return;
    _data = buffer;
    _capacity = (size & CAPACITY_MASK) | NOT_OWNED;
    _length = 0;
    _data[0] = 0;
}

bool STRING::Reserve(i32 n)
{
    if (n < 0)
        n = 0;
    const u32 size = static_cast<u32>(n);
    if (size <= GetCapacity())
    {
        if (n < _length)
        {
            _length = n;
            _data[n] = 0;
        }
        return true;
    }
    char* block;
    u32 blockSize;
    if (size <= INLINE_SIZE)
    {
        block = _inline;
        blockSize = INLINE_SIZE;
    }
    else
    {
        block = static_cast<char*>(MEM::Allocate(size));
        blockSize = size;
    }
    i32 length = 0;
    if (_data)
    {
        length = _length;
        std::memmove(block, _data, static_cast<size_t>(length) + 1);
    }
    // A string leaving a foreign buffer for a heap block owns that block, so the mark goes:
    // the string frees it like any other.
    const u32 mark = block == _inline ? (_capacity & NOT_OWNED) : 0;
    Release();
    _data = block;
    _capacity = blockSize | mark;
    _length = length;
    _data[length] = 0;
    return true;
}

void STRING::Release()
{
    if ((_capacity & CAPACITY_MASK) == 0)
        return;
    if (_data && _data != _inline && OwnsBuffer())
        MEM::Free(_data);
    _data = nullptr;
    _length = 0;
    _capacity &= NOT_OWNED;
}

i32 STRING::MakeRoom(i32 n)
{
    if (n < 0)
        n = 0;
    if (static_cast<u64>(n) + 1 <= GetCapacity())
        return n;
    i64 size = GrowthSize(n);
    if (size > static_cast<i64>(CAPACITY_MASK))
        size = CAPACITY_MASK;
    if (size >= static_cast<i64>(n) + 1 && Reserve(static_cast<i32>(size)))
        return n;
    // The buffer cannot grow: keep what fits.
    if (GetCapacity() < INLINE_SIZE)
        Reserve(INLINE_SIZE);
    const i32 fits = static_cast<i32>(GetCapacity()) - 1;
    return n < fits ? n : fits;
}

i32 STRING::MakeExactRoom(i32 n)
{
    if (n < 0)
        n = 0;
    if (n < static_cast<i32>(CAPACITY_MASK) && Reserve(n + 1))
        return n;
    if (GetCapacity() < INLINE_SIZE)
        Reserve(INLINE_SIZE);
    const i32 fits = static_cast<i32>(GetCapacity()) - 1;
    return n < fits ? n : fits;
}

void STRING::SetLength(i32 n)
{
    if (n < 0)
        n = 0;
    n = MakeExactRoom(n);
    if (n > _length)
        std::memset(_data + _length, ' ', static_cast<size_t>(n - _length));
    _length = n;
    _data[n] = 0;
}

// ---------------------------------------------------------------------------------------------
// Construction and assignment

void STRING::ConstructFromBuffer(const char* chars, i32 n)
{
    if (chars && n > 0)
        AppendBuffer(chars, n);
}

void STRING::ConstructFromCString(const char* text)
{
    if (text && text[0])
        AppendBuffer(text, static_cast<i32>(std::strlen(text)));
}

STRING STRING::FromInt(i32 value)
{
    STRING result;
    result.AppendInt(value);
    return result;
}

STRING STRING::FromUInt(u32 value)
{
    STRING result;
    result.AppendUInt(value);
    return result;
}

STRING STRING::FromFloat(float value)
{
    STRING result;
    result.AppendFloat(value);
    return result;
}

STRING STRING::FromBool(bool value)
{
    STRING result;
    result.AppendBool(value);
    return result;
}

void STRING::Assign(const char* chars, i32 n)
{
    if (n <= 0 || !chars)
    {
        _length = 0;
        if (_data)
            _data[0] = 0;
        return;
    }
    if (PointsInto(chars, _data, GetCapacity()))
    {
        const STRING copy(chars, n);
        Assign(copy._data, copy._length);
        return;
    }
    _length = 0;
    if (_data)
        _data[0] = 0;
    n = MakeRoom(n);
    std::memcpy(_data, chars, static_cast<size_t>(n));
    _length = n;
    _data[n] = 0;
}

void STRING::AssignCString(const char* text, bool keepBuffer)
{
    if (text && text == _data)
        return;
    if (text && PointsInto(text, _data, GetCapacity()))
    {
        const STRING copy(text);
        AssignCString(copy._data, keepBuffer);
        return;
    }
    _length = 0;
    if (_data)
        _data[0] = 0;
    if (!keepBuffer)
        Release();
    if (text && text[0])
        Assign(text, static_cast<i32>(std::strlen(text)));
}

void STRING::AssignBool(bool value)
{
    Release();
    if (value)
        Assign("true", 4);
    else
        Assign("false", 5);
}

// ---------------------------------------------------------------------------------------------
// Appending and concatenation

STRING& STRING::Append(const STRING& other)
{
    return AppendBuffer(other._data, other._length);
}

STRING& STRING::AppendCString(const char* text)
{
    if (text && text[0])
        AppendBuffer(text, static_cast<i32>(std::strlen(text)));
    return *this;
}

STRING& STRING::AppendBuffer(const char* chars, i32 n)
{
    if (!chars || n <= 0)
        return *this;
    if (PointsInto(chars, _data, GetCapacity()))
    {
        const STRING copy(chars, n);
        return AppendBuffer(copy._data, copy._length);
    }
    const i64 wanted = static_cast<i64>(_length) + n;
    const i32 target = wanted > static_cast<i64>(CAPACITY_MASK) - 1 ? static_cast<i32>(CAPACITY_MASK) - 1
                                                                    : static_cast<i32>(wanted);
    const i32 length = MakeRoom(target);
    const i32 copied = length - _length;
    if (copied > 0)
        std::memcpy(_data + _length, chars, static_cast<size_t>(copied));
    _length = length;
    _data[length] = 0;
    return *this;
}

STRING& STRING::AppendInt(i32 value)
{
    char text[16];
    const int n = std::snprintf(text, sizeof(text), "%d", static_cast<int>(value));
    return AppendBuffer(text, n);
}

STRING& STRING::AppendUInt(u32 value)
{
    char text[16];
    const int n = std::snprintf(text, sizeof(text), "%" PRIu32, value);
    return AppendBuffer(text, n);
}

STRING& STRING::AppendFloat(float value)
{
    return AppendDouble(value);
}

STRING& STRING::AppendDouble(double value)
{
    char text[32];
    const int n = std::snprintf(text, sizeof(text), "%g", value);
    return AppendBuffer(text, n);
}

STRING& STRING::AppendBool(bool value)
{
    return value ? AppendBuffer("true", 4) : AppendBuffer("false", 5);
}

STRING& STRING::AppendFormat(const char* format, ...)
{
    if (!format)
        return *this;
    char* scratch = GetThreadFormatBuffer();
    va_list arguments;
    va_start(arguments, format);
    const int n = std::vsnprintf(scratch, FORMAT_SCRATCH_SIZE, format, arguments);
    va_end(arguments);
    if (n >= 0 && static_cast<u32>(n) < FORMAT_SCRATCH_SIZE)
        AppendBuffer(scratch, n);
    return *this;
}

STRING STRING::FromFormat(const char* format, ...)
{
    STRING result;
    va_list arguments;
    va_start(arguments, format);
    result.FormatArguments(format, arguments);
    va_end(arguments);
    return result;
}

STRING STRING::Concat(const STRING& a, const STRING& b)
{
    STRING result(a);
    result.Append(b);
    return result;
}

STRING STRING::ConcatCString(const STRING& a, const char* b)
{
    STRING result(a);
    result.AppendCString(b);
    return result;
}

STRING STRING::ConcatToCString(const char* a, const STRING& b)
{
    STRING result(a);
    result.Append(b);
    return result;
}

STRING STRING::ConcatInt(const STRING& a, i32 value)
{
    STRING result(a);
    result.AppendInt(value);
    return result;
}

STRING STRING::ConcatChar(const STRING& a, char c)
{
    STRING result(a);
    result.AppendBuffer(&c, 1);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Substrings

STRING STRING::Mid(i32 position, i32 n) const
{
    // Out-of-range arguments are the caller's error; clamping keeps them inside the text.
    if (position < 0)
        position = 0;
    if (position > _length)
        position = _length;
    if (n < 0)
        n = 0;
    if (n > _length - position)
        n = _length - position;
    STRING result;
    const i32 length = result.MakeExactRoom(n);
    if (length > 0)
        std::memcpy(result._data, _data + position, static_cast<size_t>(length));
    result._length = length;
    result._data[length] = 0;
    return result;
}

STRING STRING::Remove(i32 position, i32 n) const
{
    if (position < 0)
        position = 0;
    if (position > _length)
        position = _length;
    if (n < 0)
        n = 0;
    if (n > _length - position)
        n = _length - position;
    STRING result;
    const i32 wanted = _length - n;
    const i32 length = result.MakeExactRoom(wanted);
    if (length > 0)
    {
        std::memcpy(result._data, _data, static_cast<size_t>(position));
        std::memcpy(result._data + position, _data + position + n,
                    static_cast<size_t>(_length - position - n));
    }
    result._length = length;
    result._data[length] = 0;
    return result;
}

STRING STRING::AfterLast(const STRING& separator) const
{
    const i32 position = FindLast(separator);
    if (position < 0)
        return *this;
    return From(position + separator._length);
}

// ---------------------------------------------------------------------------------------------
// Searching, comparing, testing

i32 STRING::FindLast(const STRING& pattern) const
{
    if (_length == 0)
        return -1;
    if (pattern._length == 0)
        return _length - 1;
    // Each search restarts a pattern length past the previous start, not past the hit.
    const char* start = _data;
    i32 last = -1;
    for (;;)
    {
        const char* hit = std::strstr(start, pattern._data);
        if (!hit)
            return last;
        last = static_cast<i32>(hit - _data);
        start += pattern._length;
    }
}

bool STRING::Equals(const STRING& other) const
{
    return _length == other._length &&
           (_length == 0 || std::memcmp(_data, other._data, static_cast<size_t>(_length)) == 0);
}

bool STRING::DiffersFromParameterTag() const
{
    return !(_length == static_cast<i32>(sizeof(g_parameterTag) - 1) &&
             std::memcmp(_data, g_parameterTag, sizeof(g_parameterTag) - 1) == 0);
}

bool STRING::EndsWith(const char* suffix) const
{
    if (!suffix)
        return true;
    const size_t n = std::strlen(suffix);
    if (n > static_cast<size_t>(_length))
        return false;
    return std::strncmp(GetData() + _length - n, suffix, n) == 0;
}

bool STRING::IsNumeric() const
{
    bool point = false;
    for (i32 i = 0; i < _length; ++i)
    {
        const char c = _data[i];
        if (IsAsciiDigit(c))
            continue;
        if (c == '-' && i == 0)
            continue;
        if (c == '.' && !point)
        {
            point = true;
            continue;
        }
        return false;
    }
    return true;
}

bool MatchWildcard(const char* text, const char* pattern)
{
    if (!text)
        text = g_emptyText;
    if (!pattern)
        pattern = g_emptyText;
    const char* starPattern = nullptr;
    const char* starText = nullptr;
    while (*text)
    {
        if (*pattern == '*')
        {
            ++pattern;
            if (!*pattern)
                return true;
            starPattern = pattern;
            starText = text;
        }
        else if (*pattern == '?' || *pattern == *text)
        {
            ++pattern;
            ++text;
        }
        else if (starPattern)
        {
            // Only the most recent '*' is backtracked to, one text character further each time.
            pattern = starPattern;
            text = ++starText;
        }
        else
        {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}

// ---------------------------------------------------------------------------------------------
// Conversions

i64 TextToInteger(const char* text)
{
    if (!text)
        return 0;
    bool negative = false;
    if (*text == '-')
    {
        negative = true;
        ++text;
    }
    // Unsigned arithmetic: unchecked digits may overflow, and that must wrap, not trap.
    u64 value = 0;
    for (; *text; ++text)
        value = value * 10 + static_cast<u64>(static_cast<i64>(static_cast<signed char>(*text)) - '0');
    return static_cast<i64>(negative ? 0 - value : value);
}

bool STRING::ToBool() const
{
    i32 begin = 0;
    i32 end = _length;
    while (begin < end && IsAsciiBlank(_data[begin]))
        ++begin;
    while (end > begin && IsAsciiBlank(_data[end - 1]))
        --end;
    if (end - begin != 4)
        return false;
    static const char TRUE_TEXT[] = "true";
    for (i32 i = 0; i < 4; ++i)
    {
        if (ToLower(_data[begin + i]) != TRUE_TEXT[i])
            return false;
    }
    return true;
}

i64 STRING::ParseHex() const
{
    u64 value = 0;
    for (i32 i = 0; i < _length; ++i)
    {
        const char c = _data[i];
        u64 digit = 0;
        if (c >= '1' && c <= '9')
            digit = static_cast<u64>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<u64>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<u64>(c - 'A' + 10);
        value = (value << 4) + digit;
    }
    return static_cast<i64>(value);
}

STRING STRING::ToUpperCopy() const
{
    STRING result(*this);
    for (i32 i = 0; i < result._length; ++i)
        result._data[i] = ToUpper(result._data[i]);
    return result;
}

STRING STRING::ToLowerCopy() const
{
    STRING result(*this);
    for (i32 i = 0; i < result._length; ++i)
        result._data[i] = ToLower(result._data[i]);
    return result;
}

WSTRING STRING::ToWide() const
{
    WSTRING result;
    if (_length > 0)
    {
        result.Resize(_length, 0);
        char16_t* units = result.RawData();
        for (i32 i = 0; i < _length; ++i)
            units[i] = static_cast<char16_t>(static_cast<u8>(_data[i]));
    }
    return result;
}

i32 STRING::ReplaceAll(const STRING& pattern, const STRING& replacement)
{
    if (_length == 0 || pattern._length == 0)
        return 0;
    STRING result;
    i32 hits = 0;
    i32 offset = 0;
    for (;;)
    {
        const char* hit = std::strstr(_data + offset, pattern._data);
        if (!hit)
            break;
        const i32 position = static_cast<i32>(hit - _data);
        result.AppendBuffer(_data + offset, position - offset);
        result.Append(replacement);
        offset = position + pattern._length;
        ++hits;
    }
    if (hits == 0)
        return 0;
    result.AppendBuffer(_data + offset, _length - offset);
    if (result._length == 0)
        Release();
    else
        *this = result;
    return hits;
}

void STRING::ToDisplayName(STRING& out, i32 prefixLength, i32 suffixLength) const
{
    const i64 cut = static_cast<i64>(prefixLength) + suffixLength;
    if (cut >= _length)
        out.Assign(nullptr, 0);
    else if (cut <= 0)
        out = *this;
    else
    {
        const i32 first = prefixLength > 0 ? prefixLength : 0;
        const i32 last = _length - (suffixLength > 0 ? suffixLength : 0);
        out.Assign(_data + first, last - first);
    }
    bool wordStart = true;
    for (i32 i = 0; i < out._length; ++i)
    {
        char& c = out._data[i];
        if (IsUpper(c) || IsLower(c))
        {
            if (!wordStart && IsUpper(c))
                c = ToLower(c);
            wordStart = false;
        }
        else if (!IsAsciiDigit(c))
        {
            c = ' ';
            wordStart = true;
        }
    }
}

i32 SplitString(ARRAY<STRING>& out, const STRING& text, const STRING& separator)
{
    out.Clear();
    const char* rest = text.GetData();
    if (separator.IsEmpty())
    {
        // No separator splits nothing: the whole text is the one piece.
        if (*rest)
            out.PushBack(STRING(rest));
        return static_cast<i32>(out.GetCount());
    }
    while (*rest)
    {
        const char* hit = std::strstr(rest, separator.GetData());
        const i32 length = hit ? static_cast<i32>(hit - rest) : static_cast<i32>(std::strlen(rest));
        if (length > 0)
            out.PushBack(STRING(rest, length));
        if (!hit)
            break;
        rest = hit + separator.GetLength();
    }
    return static_cast<i32>(out.GetCount());
}

// ---------------------------------------------------------------------------------------------
// Formatting

namespace
{
// Used only when the cache table has no row or slot left for the calling thread.
thread_local STRING t_formatScratchFallback;

// The slot number is claimed once, by whichever thread formats first.
u32 FormatScratchSlot()
{
    static const u32* const cell = ClaimThreadCacheSlot(static_cast<u32*>(MEM::Allocate(sizeof(u32))));
    return *cell;
}
} // namespace

STRING* GetThreadFormatString()
{
    STRING* scratch = GetThreadCacheEntry<STRING>(FormatScratchSlot());
    if (!scratch)
        scratch = &t_formatScratchFallback;
    scratch->Reserve(STRING::FORMAT_SCRATCH_SIZE);
    return scratch;
}

char* GetThreadFormatBuffer()
{
    return GetThreadFormatString()->RawData();
}

i32 STRING::FormatArguments(const char* format, va_list arguments)
{
    if (!format)
        return -1;
    char* scratch = GetThreadFormatBuffer();
    const int n = std::vsnprintf(scratch, FORMAT_SCRATCH_SIZE, format, arguments);
    // A text that does not fit the scratch is a failure, as is a bad format.
    if (n < 0 || static_cast<u32>(n) >= FORMAT_SCRATCH_SIZE)
        return -1;
    if (scratch == _data)
    {
        _length = n;
        return n;
    }
    _length = 0;
    if (_data)
        _data[0] = 0;
    const i32 length = MakeRoom(n);
    std::memcpy(_data, scratch, static_cast<size_t>(length));
    _length = length;
    _data[length] = 0;
    return length;
}

i32 STRING::Format(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const i32 result = FormatArguments(format, arguments);
    va_end(arguments);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Stored form

i32 STRING::Read(CHUNK_STREAM& stream)
{
    _length = 0;
    if (_data)
        _data[0] = 0;
    if (!stream.Fits(4))
        return -1;
    u32 length = 0;
    stream.ReadU32(length);
    // A stored length past the object's end is corrupt data: nothing is reserved for it.
    if (length > stream.GetRemaining() || length >= CAPACITY_MASK)
        return -1;
    const i32 fits = MakeExactRoom(static_cast<i32>(length));
    const u32 before = stream.GetPosition();
    stream.Read(_data, static_cast<u32>(fits));
    if (stream.GetPosition() - before != static_cast<u32>(fits))
    {
        _data[0] = 0;
        return -1;
    }
    if (static_cast<u32>(fits) < length)
        stream.Skip(length - static_cast<u32>(fits));
    _length = fits;
    _data[fits] = 0;
    return fits;
}

void STRING::Write(BYTE_BUFFER& buffer) const
{
    buffer.AppendU32(static_cast<u32>(_length));
    if (_length > 0)
        buffer.Append(_data, static_cast<u32>(_length));
}

void WriteCStringOf(const char* text, BYTE_BUFFER& buffer)
{
    const u32 length = text ? static_cast<u32>(std::strlen(text)) : 0;
    buffer.AppendU32(length);
    if (length > 0)
        buffer.Append(text, length);
}

// ---------------------------------------------------------------------------------------------
// WSTRING and UTF8_STRING

template <typename UNIT>
void StringBufferReserve(UNIT*& data, UNIT* inlineBuffer, u32& capacity, i32 n, bool keep)
{
    if (n < 0)
        n = 0;
    const u64 needed = static_cast<u64>(n) + 1;
    if (capacity >= needed)
        return;
    if (needed <= STRING::INLINE_SIZE)
    {
        // Only a string without a buffer is below the inline size.
        if (!data)
            inlineBuffer[0] = 0;
        data = inlineBuffer;
        capacity = STRING::INLINE_SIZE;
        return;
    }
    const u64 units = 4 * static_cast<u64>(n) + 1;
    if (units * sizeof(UNIT) > 0xFFFFFFFFull)
        std::abort();
    UNIT* block = static_cast<UNIT*>(MEM::Allocate(static_cast<u32>(units * sizeof(UNIT))));
    if (keep && data)
        std::memcpy(block, data, capacity * sizeof(UNIT));
    else
        block[0] = 0;
    if (data && data != inlineBuffer)
        MEM::Free(data);
    data = block;
    capacity = static_cast<u32>(units);
}

template void StringBufferReserve<char>(char*&, char*, u32&, i32, bool);
template void StringBufferReserve<char16_t>(char16_t*&, char16_t*, u32&, i32, bool);

namespace
{
// The shared bodies of WSTRING and UTF8_STRING, on their common layout.
template <typename UNIT> struct UNIT_TEXT
{
    UNIT*& _data;
    UNIT* _inline;
    i32& _length;
    u32& _capacity;

    void Release()
    {
        if (_capacity == 0)
            return;
        if (_data && _data != _inline)
            MEM::Free(_data);
        _data = nullptr;
        _length = 0;
        _capacity = 0;
    }

    void Resize(i32 n, u8 fill)
    {
        if (n < 0)
            n = 0;
        StringBufferReserve(_data, _inline, _capacity, n, fill == 0);
        if (fill != 0)
            std::memset(_data, fill, static_cast<size_t>(n) * sizeof(UNIT));
        _length = n;
        _data[n] = 0;
    }

    void Append(const UNIT* units, i32 count)
    {
        if (!units)
            return;
        if (count < 0)
            count = UnitLength(units);
        if (count == 0)
            return;
        if (PointsInto(units, _data, _capacity))
        {
            UNIT* copy = static_cast<UNIT*>(MEM::Allocate(static_cast<u32>(count * sizeof(UNIT))));
            std::memcpy(copy, units, static_cast<size_t>(count) * sizeof(UNIT));
            Append(copy, count);
            MEM::Free(copy);
            return;
        }
        const i32 length = _length + count;
        StringBufferReserve(_data, _inline, _capacity, length, true);
        std::memcpy(_data + _length, units, static_cast<size_t>(count) * sizeof(UNIT));
        _length = length;
        _data[length] = 0;
    }

    // Move: a heap block changes owner; inline text is copied.
    void TakeFrom(UNIT_TEXT other)
    {
        if (other._data && other._data != other._inline)
        {
            _data = other._data;
            _length = other._length;
            _capacity = other._capacity;
            other._data = nullptr;
            other._length = 0;
            other._capacity = 0;
        }
        else
        {
            Append(other._data, other._length);
        }
    }

    // Copy assignment: the buffer is kept and refilled.
    void AssignFrom(const UNIT* units, i32 count)
    {
        _length = 0;
        if (_data)
            _data[0] = 0;
        Append(units, count);
    }
};

} // namespace

const char16_t* WSTRING::EmptyText()
{
    return g_emptyWideText;
}

WSTRING::WSTRING(const WSTRING& other)
{
    Append(other._data, other._length);
}

WSTRING::WSTRING(WSTRING&& other) noexcept
{
    UNIT_TEXT<char16_t>{_data, _inline, _length, _capacity}.TakeFrom(
        UNIT_TEXT<char16_t>{other._data, other._inline, other._length, other._capacity});
}

WSTRING& WSTRING::operator=(const WSTRING& other)
{
    if (this != &other)
        UNIT_TEXT<char16_t>{_data, _inline, _length, _capacity}.AssignFrom(other._data, other._length);
    return *this;
}

WSTRING& WSTRING::operator=(WSTRING&& other) noexcept
{
    if (this != &other)
    {
        Release();
        new (this) WSTRING(static_cast<WSTRING&&>(other));
    }
    return *this;
}

bool WSTRING::operator==(const WSTRING& other) const
{
    return _length == other._length &&
           (_length == 0 || std::memcmp(_data, other._data, static_cast<size_t>(_length) * 2) == 0);
}

void WSTRING::Release()
{
    UNIT_TEXT<char16_t>{_data, _inline, _length, _capacity}.Release();
}

void WSTRING::Resize(i32 n, u8 fill)
{
    UNIT_TEXT<char16_t>{_data, _inline, _length, _capacity}.Resize(n, fill);
}

WSTRING& WSTRING::Append(const char16_t* units, i32 count)
{
    UNIT_TEXT<char16_t>{_data, _inline, _length, _capacity}.Append(units, count);
    return *this;
}

WSTRING& WSTRING::AppendCString(const char* text)
{
    if (!text)
        return *this;
    const i32 count = static_cast<i32>(std::strlen(text));
    if (count == 0)
        return *this;
    const i32 length = _length + count;
    StringBufferReserve(_data, _inline, _capacity, length, true);
    for (i32 i = 0; i < count; ++i)
        _data[_length + i] = static_cast<char16_t>(static_cast<u8>(text[i]));
    _length = length;
    _data[length] = 0;
    return *this;
}

namespace
{
// First occurrence of pattern at or after from, within the text's length; -1 when none.
i32 FindUnits(const char16_t* text, i32 length, const char16_t* pattern, i32 patternLength, i32 from)
{
    for (i32 i = from; i + patternLength <= length; ++i)
    {
        if (std::memcmp(text + i, pattern, static_cast<size_t>(patternLength) * 2) == 0)
            return i;
    }
    return -1;
}
} // namespace

i32 WSTRING::Replace(const char16_t* pattern, const char16_t* replacement, i32 patternLength,
                     i32 replacementLength)
{
    if (!pattern || _length == 0)
        return 0;
    if (patternLength < 0)
        patternLength = UnitLength(pattern);
    if (patternLength == 0)
        return 0;
    if (!replacement)
        replacementLength = 0;
    else if (replacementLength < 0)
        replacementLength = UnitLength(replacement);
    i32 hit = FindUnits(_data, _length, pattern, patternLength, 0);
    if (hit < 0)
        return 0;
    // Pattern and replacement may live in this very text: copy everything aside first.
    const WSTRING text(*this);
    const WSTRING patternCopy(pattern, patternLength);
    const WSTRING replacementCopy(replacement ? replacement : g_emptyWideText, replacementLength);
    _length = 0;
    _data[0] = 0;
    i32 end = 0;
    i32 count = 0;
    while (hit >= 0)
    {
        Append(text._data + end, hit - end);
        Append(replacementCopy.GetData(), replacementCopy._length);
        ++count;
        end = hit + patternLength;
        // The next search starts one unit past the occurrence; never past the terminator.
        if (end + 1 > text._length)
            break;
        hit = FindUnits(text._data, text._length, patternCopy._data, patternLength, end + 1);
    }
    Append(text._data + end, text._length - end);
    return count;
}

WSTRING WSTRING::Mid(i32 position, i32 n) const
{
    WSTRING result;
    if (n <= 0 || !_data)
        return result;
    if (position < 0)
        position = 0;
    if (position > _length)
        position = _length;
    if (n > _length - position)
        n = _length - position;
    result.Append(_data + position, n);
    return result;
}

STRING WSTRING::ToString() const
{
    STRING result;
    if (_length > 0)
    {
        result.SetLength(_length);
        char* chars = result.RawData();
        for (i32 i = 0; i < result.GetLength(); ++i)
            chars[i] = static_cast<char>(_data[i] & 0xFF);
    }
    return result;
}

UTF8_STRING::UTF8_STRING(const UTF8_STRING& other)
{
    Append(other._data, other._length);
}

UTF8_STRING::UTF8_STRING(UTF8_STRING&& other) noexcept
{
    UNIT_TEXT<char>{_data, _inline, _length, _capacity}.TakeFrom(
        UNIT_TEXT<char>{other._data, other._inline, other._length, other._capacity});
}

UTF8_STRING& UTF8_STRING::operator=(const UTF8_STRING& other)
{
    if (this != &other)
        UNIT_TEXT<char>{_data, _inline, _length, _capacity}.AssignFrom(other._data, other._length);
    return *this;
}

UTF8_STRING& UTF8_STRING::operator=(UTF8_STRING&& other) noexcept
{
    if (this != &other)
    {
        Release();
        new (this) UTF8_STRING(static_cast<UTF8_STRING&&>(other));
    }
    return *this;
}

void UTF8_STRING::Release()
{
    UNIT_TEXT<char>{_data, _inline, _length, _capacity}.Release();
}

void UTF8_STRING::Resize(i32 n, u8 fill)
{
    UNIT_TEXT<char>{_data, _inline, _length, _capacity}.Resize(n, fill);
}

UTF8_STRING& UTF8_STRING::Append(const char* bytes, i32 count)
{
    UNIT_TEXT<char>{_data, _inline, _length, _capacity}.Append(bytes, count);
    return *this;
}

bool UTF8_STRING::EqualsCString(const char* text) const
{
    if (!text)
        text = g_emptyText;
    const size_t n = std::strlen(text);
    return n == static_cast<size_t>(_length) && (n == 0 || std::memcmp(_data, text, n) == 0);
}
} // namespace KMT
