// Helpers shared by the archive's source files: the byte-order scope around big-endian headers
// and tables, and the decoding of stored words.
#pragma once

#include "core/endian.h"
#include "core/types.h"

#include <cstring>

namespace KMT
{
// Sets the calling thread's swap flag and restores the previous one on every way out.
class BIGFILE_SWAP_SCOPE
{
public:
    BIGFILE_SWAP_SCOPE() : _previous(ENDIAN::IsSwapping()) { ENDIAN::SetSwapping(1); }
    ~BIGFILE_SWAP_SCOPE() { ENDIAN::SetSwapping(_previous); }
    BIGFILE_SWAP_SCOPE(const BIGFILE_SWAP_SCOPE&) = delete;
    BIGFILE_SWAP_SCOPE& operator=(const BIGFILE_SWAP_SCOPE&) = delete;

private:
    u8 _previous;
};

// A stored word in the thread's current byte order, as the streams read it.
inline u32 DecodeBigfileWord(const u8* bytes, bool swap)
{
    u32 value;
    std::memcpy(&value, bytes, 4);
    return swap ? ENDIAN::Reverse32(value) : value;
}
} // namespace KMT
