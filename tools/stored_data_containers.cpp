// Hand-written data-container chunks for tests and fixture archives.
#include "tools/stored_data_containers.h"

#include "tools/stored_communicators.h"

namespace KMT
{
std::vector<u8> BuildCatalogueInfoPayload(u32 version, u32 infoWord,
                                          const std::vector<STORED_CATALOGUE_ENTRY>& entries)
{
    std::vector<u8> payload;
    if (version >= 3)
        PutLittle32(payload, infoWord);
    PutLittle32(payload, static_cast<u32>(entries.size()));
    for (const STORED_CATALOGUE_ENTRY& entry : entries)
    {
        PutLittle32(payload, entry._classId);
        PutLittle32(payload, entry._instanceId);
        if (entry._classId == STORED_FLOW_DIALOG_CLASS)
            payload.push_back(entry._language);
    }
    return payload;
}

std::vector<u8> BuildCatalogueInfoRecord(u32 version, u32 infoWord,
                                         const std::vector<STORED_CATALOGUE_ENTRY>& entries)
{
    return BuildStoredChunk("DC_INFO ", version, BuildCatalogueInfoPayload(version, infoWord, entries));
}

std::vector<u8> BuildCatalogListChunk(const std::vector<STORED_ID_PAIR>& pairs)
{
    std::vector<u8> payload;
    PutLittle32(payload, static_cast<u32>(pairs.size()));
    for (const STORED_ID_PAIR& pair : pairs)
    {
        PutLittle32(payload, pair._classId);
        PutLittle32(payload, pair._instanceId);
    }
    return BuildStoredChunk("DCCATALO", 1, payload);
}

std::vector<u8> BuildLodGlobalsChunk(const std::vector<STORED_LOD_ENTRY>& entries)
{
    std::vector<u8> payload;
    PutLittle32(payload, static_cast<u32>(entries.size()));
    for (const STORED_LOD_ENTRY& entry : entries)
    {
        PutLittle32(payload, entry._classId);
        PutLittle32(payload, entry._instanceId);
        payload.push_back(entry._level);
    }
    return BuildStoredChunk("LOD_GLOB", 1, payload);
}
} // namespace KMT
