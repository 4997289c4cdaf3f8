// The pieces of the attribute records' stored forms that containers and attribute chunks share:
// checked words and texts of a chunk payload, and the keys and guards of the keyed forms.
#pragma once

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class CHUNK_STREAM;
class KEYED_VALUE_STORE;
class STREAM;

// False (nothing read) when the 4 bytes are not there.
bool ReadAttributeWord(CHUNK_STREAM& stream, u32& out);
// u32 length and that many characters; false when the length passes the bytes left.
bool ReadAttributeText(CHUNK_STREAM& stream, STRING& out);
void WriteAttributeText(STREAM& stream, const STRING& text);
// Whether a record read has data at all (a stream of size 0 has none).
bool HasAttributeData(const CHUNK_STREAM& stream);
// A key: the literal name directly followed by the suffix.
STRING KeyOf(const char* name, const STRING& suffix);
// A keyed write proceeds when the store opens the path and is writable, a read when it opens.
bool GuardedWrite(KEYED_VALUE_STORE& store, const STRING& path, const STRING& suffix);
bool GuardedRead(KEYED_VALUE_STORE& store, const STRING& path, const STRING& suffix);
} // namespace KMT
