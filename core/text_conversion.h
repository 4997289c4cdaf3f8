// Text conversion and formatting helpers: 8-bit, UTF-8 and UTF-16 conversions, size texts,
// the text form of 128-bit ids, printf into a caller's buffer and the split of a path.
#pragma once

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
// A 128-bit id as two words: word 0 = (field 1 << 32) | (field 2 << 16) | field 3,
// word 1 = (field 4 << 48) | field 5.
struct GUID
{
    u64 _words[2] = {0, 0};

    bool operator==(const GUID& other) const
    {
        return _words[0] == other._words[0] && _words[1] == other._words[1];
    }
};

// Each byte becomes the unit of the same value; returns n.
u32 WidenLatin1(char16_t* destination, const char* bytes, u32 n);
// Decodes 1- to 3-byte sequences (no surrogate pairs); an incomplete sequence at the end is
// dropped. The destination holds at least n units. Returns the units written.
u32 Utf8ToUtf16(char16_t* destination, const char* bytes, u32 n);
// Encodes each unit in 1 to 3 bytes; the destination holds at least 3 x n bytes.
u32 Utf16ToUtf8(char* destination, const char16_t* units, u32 n);

// "0b", "%db" below 1 KiB, else two decimals with Kb, Mb or Gb.
STRING FormatMemorySize(u64 bytes);
// "%d bytes", or truncated hundredths of kB or MB.
void FormatFileSize(i32 bytes, STRING& out);

STRING GuidToString(const GUID& id);
// The zero id when the text is not of the form "%08x-%04x-%04x-%04x-%012llx".
GUID GuidFromString(const STRING& text);

// printf into the caller's buffer; -1 when the format fails or the text does not fit.
i32 FormatToBuffer(char* buffer, u32 size, const char* format, ...) KMT_PRINTF_FORMAT(3, 4);

// Splits at the last '\' (the last '/' when there is no '\'); false, with the whole path as the
// file, when there is no separator.
bool SplitPath(const STRING& path, STRING& folder, STRING& file);
} // namespace KMT
