// Stored instance lists written by hand (little-endian, as stored).
#include "tools/stored_instance_lists.h"

#include "tools/archive_writer.h"
#include "tools/stored_communicators.h"

#include <string>

namespace KMT
{
std::vector<u8> BuildInstanceListRecord(u32 elementClass, const std::vector<STORED_LIST_ELEMENT>& elements)
{
    std::vector<u8> payload;
    PutLittle32(payload, elementClass);
    PutLittle32(payload, static_cast<u32>(elements.size()));
    for (const STORED_LIST_ELEMENT& element : elements)
    {
        payload.push_back(element._embedded);
        PutLittle32(payload, element._classId);
        if (element._embedded != 1)
        {
            PutLittle32(payload, element._instanceId);
            continue;
        }
        PutLittle32(payload, static_cast<u32>(element._chunks.size()));
        payload.insert(payload.end(), element._chunks.begin(), element._chunks.end());
    }
    return BuildStoredChunk("CIL_CHL", 0, payload);
}

void AddInstanceListSample(ARCHIVE_WRITER& writer)
{
    const std::string text = SAMPLE_LIST_EMBEDDED_TEXT;
    std::vector<STORED_LIST_ELEMENT> elements(3);
    elements[0] = {1, STORED_RAW_FILE_CLASS, 0,
                   BuildRawFileRecord("embedded.txt", std::vector<u8>(text.begin(), text.end()))};
    elements[1] = {0, STORED_RAW_FILE_CLASS, 100, {}};
    elements[2] = {0, STORED_RAW_FILE_CLASS, 101, {}};
    writer.AddEntry(STORED_INSTANCE_LIST_CLASS, SAMPLE_LIST_INSTANCE,
                    BuildInstanceListRecord(STORED_RAW_FILE_CLASS, elements));
}
} // namespace KMT
