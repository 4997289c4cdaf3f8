// Compressed blocks as archive object records carry them: "KZIP" (stored or one zlib stream) and
// "segs" (independent 64 KiB segments, written by the object model's segmented writer).
#pragma once

#include "core/types.h"

#include <vector>

namespace KMT
{
// "KZIP", u8 compressed, then (compressed) u32 plain size and the zlib stream, else the bytes.
std::vector<u8> BuildKzipBlock(const std::vector<u8>& plain, bool compressed);
// A "segs" block of the bytes; empty when the writer refuses them.
std::vector<u8> BuildSegsBlock(const std::vector<u8>& plain);
// The 16-byte record header of partition classes followed by a skipped block of n bytes.
std::vector<u8> BuildRecordHeader(u32 skipped);
} // namespace KMT
