// Stored chunks of data containers and their content classes written by hand (older catalogue
// versions and chunks the engine reads but never writes), little-endian as records are stored.
#pragma once

#include "core/types.h"

#include <vector>

namespace KMT
{
constexpr u32 STORED_FLOW_DIALOG_CLASS = 4091;

struct STORED_CATALOGUE_ENTRY
{
    u32 _classId;
    u32 _instanceId;
    u8 _language = 255; // written only for class 4091
};

// "DC_INFO " payload: [info word, version 3 only], count, then the entries.
std::vector<u8> BuildCatalogueInfoPayload(u32 version, u32 infoWord,
                                          const std::vector<STORED_CATALOGUE_ENTRY>& entries);
// A container record holding only its "DC_INFO " chunk of that version.
std::vector<u8> BuildCatalogueInfoRecord(u32 version, u32 infoWord,
                                         const std::vector<STORED_CATALOGUE_ENTRY>& entries);

struct STORED_ID_PAIR
{
    u32 _classId;
    u32 _instanceId;
};

// "DCCATALO" version 1: count, then the pairs.
std::vector<u8> BuildCatalogListChunk(const std::vector<STORED_ID_PAIR>& pairs);

struct STORED_LOD_ENTRY
{
    u32 _classId;
    u32 _instanceId;
    u8 _level;
};

// "LOD_GLOB" version 1: count, then {class id, instance id, level}.
std::vector<u8> BuildLodGlobalsChunk(const std::vector<STORED_LOD_ENTRY>& entries);
} // namespace KMT
