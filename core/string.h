// STRING, WSTRING and UTF8_STRING: 8-bit, UTF-16 and UTF-8 texts with a 64-unit inline buffer,
// fixed growth rules, per-thread formatting scratch and one stored binary form.
#pragma once

#include "core/types.h"

#include <cstdarg>

namespace KMT
{
class CHUNK_STREAM;
class BYTE_BUFFER;
class WSTRING;
class UTF8_STRING;
template <typename T> class ARRAY;

#if defined(__GNUC__)
#define KMT_PRINTF_FORMAT(formatIndex, firstArgument)                                                        \
    __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define KMT_PRINTF_FORMAT(formatIndex, firstArgument)
#endif

class STRING
{
public:
    static constexpr u32 INLINE_SIZE = 64;
    static constexpr u32 NOT_OWNED = 0x80000000u;
    static constexpr u32 CAPACITY_MASK = 0x7FFFFFFFu;
    static constexpr u32 FORMAT_SCRATCH_SIZE = 65536;

    STRING() = default;
    STRING(const STRING& other);
    STRING(STRING&& other) noexcept;
    STRING(const char* text) { ConstructFromCString(text); }
    STRING(const char* chars, i32 n) { ConstructFromBuffer(chars, n); }
    ~STRING() { Release(); }

    STRING& operator=(const STRING& other);
    STRING& operator=(STRING&& other) noexcept;
    STRING& operator=(const char* text)
    {
        AssignCString(text, true);
        return *this;
    }

    // Puts the string on a caller's buffer of size bytes that it never frees (bit 31 set).
    void UseForeignBuffer(char* buffer, u32 size);

    // Readers: a string without a buffer reads as the shared empty text.
    const char* GetData() const { return _data ? _data : EmptyText(); }
    char* RawData() const { return _data; }
    i32 GetLength() const { return _length; }
    bool IsEmpty() const { return _length == 0; }
    u32 GetCapacity() const { return _capacity & CAPACITY_MASK; }
    u32 GetCapacityWord() const { return _capacity; }
    bool OwnsBuffer() const { return (_capacity & NOT_OWNED) == 0; }
    bool UsesInlineBuffer() const { return _data == _inline; }
    char operator[](i32 index) const { return _data[index]; }
    static const char* EmptyText();

    // Storage. Reserve answers whether the buffer now holds n bytes. A string on a foreign
    // buffer that must grow past it and past 64 bytes takes an owned heap block (mark cleared).
    bool Reserve(i32 n);
    void Release();
    void SetLength(i32 n);

    // Construction helpers, each from the fresh state.
    void ConstructFromBuffer(const char* chars, i32 n);
    void ConstructFromCString(const char* text);
    static STRING FromInt(i32 value);
    static STRING FromUInt(u32 value);
    static STRING FromFloat(float value);
    static STRING FromBool(bool value);

    // Assignment.
    void AssignCString(const char* text, bool keepBuffer);
    void Assign(const char* chars, i32 n);
    void AssignBool(bool value);

    // Appending: the receiver grows by the growth rule.
    STRING& Append(const STRING& other);
    STRING& AppendCString(const char* text);
    template <typename T> STRING& AppendCStringOf(const T& object) { return AppendCString(object.RawData()); }
    STRING& AppendBuffer(const char* chars, i32 n);
    STRING& AppendInt(i32 value);
    STRING& AppendUInt(u32 value);
    STRING& AppendFloat(float value);
    STRING& AppendDouble(double value);
    STRING& AppendBool(bool value);
    STRING& AppendFormat(const char* format, ...) KMT_PRINTF_FORMAT(2, 3);
    STRING& operator+=(const STRING& other) { return Append(other); }
    STRING& operator+=(const char* text) { return AppendCString(text); }

    // A new string from a printf-style format, formatted as Format does; empty when that fails.
    static STRING FromFormat(const char* format, ...) KMT_PRINTF_FORMAT(1, 2);

    // Concatenation.
    static STRING Concat(const STRING& a, const STRING& b);
    static STRING ConcatCString(const STRING& a, const char* b);
    static STRING ConcatToCString(const char* a, const STRING& b);
    static STRING ConcatInt(const STRING& a, i32 value);
    static STRING ConcatChar(const STRING& a, char c);
    template <typename T> static STRING ConcatCStringOf(const STRING& a, const T& object)
    {
        return ConcatCString(a, object.RawData());
    }

    // Substrings; positions and counts inside the text are the caller's duty.
    STRING Mid(i32 position, i32 n) const;
    STRING Left(i32 n) const { return Mid(0, n); }
    STRING Right(i32 n) const { return Mid(_length - n, n); }
    STRING From(i32 position) const { return Mid(position, _length - position); }
    STRING Remove(i32 position, i32 n) const;
    STRING RemoveLeft(i32 n) const { return Remove(0, n); }
    STRING RemoveRight(i32 n) const { return Remove(_length - n, n); }
    STRING RemoveFrom(i32 position) const { return Remove(position, _length - position); }
    STRING AfterLast(const STRING& separator) const;

    // Searching, comparing, testing.
    i32 FindLast(const STRING& pattern) const;
    bool Equals(const STRING& other) const;
    bool NotEquals(const STRING& other) const { return !Equals(other); }
    bool operator==(const STRING& other) const { return Equals(other); }
    bool DiffersFromParameterTag() const;
    bool EndsWith(const char* suffix) const;
    bool IsNumeric() const;

    // Conversions.
    bool ToBool() const;
    i64 ParseHex() const;
    STRING ToUpperCopy() const;
    STRING ToLowerCopy() const;
    WSTRING ToWide() const;
    i32 ReplaceAll(const STRING& pattern, const STRING& replacement);
    // An enumeration name as display text: "LOAD_PLUGINS" becomes "Load Plugins".
    void ToDisplayName(STRING& out, i32 prefixLength, i32 suffixLength) const;

    // Formatting through the calling thread's 64 KiB scratch; -1 when formatting fails.
    i32 Format(const char* format, ...) KMT_PRINTF_FORMAT(2, 3);
    i32 FormatArguments(const char* format, va_list arguments);

    // Stored form: u32 length, then the characters without terminator. Read answers the
    // length, or -1 when the stream ends early or names more bytes than it holds.
    i32 Read(CHUNK_STREAM& stream);
    void Write(BYTE_BUFFER& buffer) const;

private:
    // Room for a length of n by the growth rule; answers the length that fits (n, or less on
    // a foreign buffer that cannot grow).
    i32 MakeRoom(i32 n);
    // Room for exactly n + 1 bytes, as the substring family and Read ask.
    i32 MakeExactRoom(i32 n);
    void TakeFrom(STRING& other);

    char* _data = nullptr;
    char _inline[INLINE_SIZE];
    i32 _length = 0;
    u32 _capacity = 0;
};

static_assert(sizeof(STRING) == 80, "STRING is {data; char[64]; i32 length; u32 capacity}");

// Case-sensitive match with '*' (any run) and '?' (any one character).
bool MatchWildcard(const char* text, const char* pattern);
// Space, tab, line feed or carriage return.
inline bool IsAsciiBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
// "0" to "9" only, whatever the locale.
inline bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}
// Optional '-' then digits, unchecked: every further character counts as (c - '0').
i64 TextToInteger(const char* text);
// Fills out with the non-empty pieces of text between separators; returns their number.
i32 SplitString(ARRAY<STRING>& out, const STRING& text, const STRING& separator);
// The calling thread's formatting scratch characters (64 KiB).
char* GetThreadFormatBuffer();
STRING* GetThreadFormatString();
// The stored form of a C string (null writes length 0).
void WriteCStringOf(const char* text, BYTE_BUFFER& buffer);

// The shared growth step of WSTRING and UTF8_STRING: room for n + 1 units, on the heap as
// 4 x n + 1 units; keep copies the old contents.
template <typename UNIT>
void StringBufferReserve(UNIT*& data, UNIT* inlineBuffer, u32& capacity, i32 n, bool keep);

class WSTRING
{
public:
    static constexpr u32 INLINE_SIZE = 64;

    WSTRING() = default;
    WSTRING(const WSTRING& other);
    WSTRING(WSTRING&& other) noexcept;
    WSTRING(const char16_t* units, i32 count = -1) { Append(units, count); }
    ~WSTRING() { Release(); }
    WSTRING& operator=(const WSTRING& other);
    WSTRING& operator=(WSTRING&& other) noexcept;

    const char16_t* GetData() const { return _data ? _data : EmptyText(); }
    char16_t* RawData() const { return _data; }
    i32 GetLength() const { return _length; }
    u32 GetCapacity() const { return _capacity; }
    bool UsesInlineBuffer() const { return _data == _inline; }
    char16_t operator[](i32 index) const { return _data[index]; }
    static const char16_t* EmptyText();
    bool operator==(const WSTRING& other) const;

    void Reserve(i32 n, bool keep) { StringBufferReserve(_data, _inline, _capacity, n, keep); }
    // Room for n + 1 units, length n; a nonzero fill sets the first n units byte-wise.
    void Resize(i32 n, u8 fill);
    void Release();
    WSTRING& Append(const char16_t* units, i32 count);
    WSTRING& AppendCString(const char* text);
    i32 Replace(const char16_t* pattern, const char16_t* replacement, i32 patternLength,
                i32 replacementLength);
    WSTRING Mid(i32 position, i32 n) const;
    WSTRING From(i32 position) const { return Mid(position, _length - position); }
    STRING ToString() const;
    UTF8_STRING ToUtf8() const;

private:
    char16_t* _data = nullptr;
    char16_t _inline[INLINE_SIZE];
    i32 _length = 0;
    u32 _capacity = 0;
};

class UTF8_STRING
{
public:
    static constexpr u32 INLINE_SIZE = 64;

    UTF8_STRING() = default;
    UTF8_STRING(const UTF8_STRING& other);
    UTF8_STRING(UTF8_STRING&& other) noexcept;
    UTF8_STRING(const char* bytes, i32 count = -1) { Append(bytes, count); }
    ~UTF8_STRING() { Release(); }
    UTF8_STRING& operator=(const UTF8_STRING& other);
    UTF8_STRING& operator=(UTF8_STRING&& other) noexcept;

    const char* GetData() const { return _data ? _data : STRING::EmptyText(); }
    char* RawData() const { return _data; }
    i32 GetLength() const { return _length; }
    u32 GetCapacity() const { return _capacity; }
    bool UsesInlineBuffer() const { return _data == _inline; }

    void Reserve(i32 n, bool keep) { StringBufferReserve(_data, _inline, _capacity, n, keep); }
    void Resize(i32 n, u8 fill);
    void Release();
    UTF8_STRING& Append(const char* bytes, i32 count);
    WSTRING ToWide() const;
    // The C string (null counts as empty) has this string's length and bytes.
    bool EqualsCString(const char* text) const;

private:
    char* _data = nullptr;
    char _inline[INLINE_SIZE];
    i32 _length = 0;
    u32 _capacity = 0;
};

static_assert(sizeof(UTF8_STRING) == sizeof(STRING), "UTF8_STRING shares STRING's layout");
} // namespace KMT
