// Stored instance lists for fixture and sample archives: the "CIL_CHL" record of a list whose
// elements are embedded whole (their chunks in block form) or named by class and instance id.
#pragma once

#include "core/types.h"

#include <vector>

namespace KMT
{
class ARCHIVE_WRITER;

constexpr u32 STORED_INSTANCE_LIST_CLASS = 35;

struct STORED_LIST_ELEMENT
{
    u8 _embedded = 0;
    u32 _classId = 0;
    u32 _instanceId = 0;
    std::vector<u8> _chunks; // embedded elements only
};

std::vector<u8> BuildInstanceListRecord(u32 elementClass, const std::vector<STORED_LIST_ELEMENT>& elements);

// The sample archive's list 35:200: an embedded raw file, then the sample's raw files 65:100 and
// 65:101 by id (AddStoredCommunicatorSample writes those).
constexpr u32 SAMPLE_LIST_INSTANCE = 200;
constexpr const char* SAMPLE_LIST_EMBEDDED_TEXT = "Raw file embedded in the sample list.";
void AddInstanceListSample(ARCHIVE_WRITER& writer);
} // namespace KMT
