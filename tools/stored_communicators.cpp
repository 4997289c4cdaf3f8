// Stored communicator records written by hand for fixture and sample archives.
#include "tools/stored_communicators.h"

#include "tools/archive_writer.h"

#include <cstring>

namespace KMT
{
void PutLittle32(std::vector<u8>& out, u32 value)
{
    for (u32 i = 0; i < 4; ++i)
        out.push_back(static_cast<u8>(value >> (8 * i)));
}

namespace
{
void PutFloat(std::vector<u8>& out, float value)
{
    u32 word = 0;
    std::memcpy(&word, &value, 4);
    PutLittle32(out, word);
}

u32 RoundToPart(u32 value)
{
    return (value + STORED_PART_ALIGNMENT - 1) / STORED_PART_ALIGNMENT * STORED_PART_ALIGNMENT;
}

void PutText(std::vector<u8>& out, const std::string& text)
{
    PutLittle32(out, static_cast<u32>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}
} // namespace

const FIXTURE_RAW_FILE FIXTURE_RAW_FILES[FIXTURE_RAW_FILE_COUNT] = {
    {1, 0, "first.txt", "The first raw file."},
    {2, 1, "second.bin", "Second raw file, kept in data file 1."},
    {3, 0, "loose.txt", "Nobody refers to this one."},
};

std::vector<u8> BuildStoredChunk(const char* tag, u32 version, const std::vector<u8>& payload)
{
    std::vector<u8> out;
    out.reserve(16 + payload.size());
    bool ended = false;
    for (u32 i = 0; i < 8; ++i)
    {
        ended = ended || tag[i] == 0;
        out.push_back(static_cast<u8>(ended ? '_' : tag[i]));
    }
    PutLittle32(out, version);
    PutLittle32(out, static_cast<u32>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<u8> BuildRawFileRecord(const std::string& name, const std::vector<u8>& bytes)
{
    std::vector<u8> payload;
    PutText(payload, name);
    PutLittle32(payload, static_cast<u32>(bytes.size()));
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    return BuildStoredChunk("RAW_FILE", 2, payload);
}

std::vector<u8> BuildContainerRecord(const std::vector<STORED_CONTENT_REFERENCE>& contents)
{
    std::vector<u8> payload;
    PutLittle32(payload, static_cast<u32>(contents.size()));
    for (const STORED_CONTENT_REFERENCE& reference : contents)
    {
        PutLittle32(payload, reference._classId);
        PutLittle32(payload, reference._instanceId);
        payload.push_back(reference._flag);
    }
    std::vector<u8> out = BuildStoredChunk("COM_CONT", 6, payload);
    const std::vector<u8> load = BuildStoredChunk("LOADCONT", 2, {});
    out.insert(out.end(), load.begin(), load.end());
    return out;
}

std::vector<u8> BuildOffsetPartitionRecord(const std::vector<STORED_PART>& parts)
{
    std::vector<u8> payload;
    PutLittle32(payload, static_cast<u32>(parts.size()));
    if (!parts.empty())
    {
        u32 offset = 0;
        PutLittle32(payload, offset);
        for (const STORED_PART& part : parts)
        {
            offset = RoundToPart(offset + STORED_PART_BLOCK_HEADER + static_cast<u32>(part._bytes.size()));
            PutLittle32(payload, offset);
        }
        for (const STORED_PART& part : parts)
            PutLittle32(payload, STORED_PART_BLOCK_HEADER + static_cast<u32>(part._bytes.size()));
    }
    return BuildStoredChunk("TBOFFSET", 4, payload);
}

std::vector<u8> BuildPartitionRecord(u32 offsetsInstance, const std::vector<STORED_PART>& parts,
                                     const std::vector<u8>& leadingChunks, u32 skippedBlock)
{
    std::vector<u8> record(12, 0);
    PutLittle32(record, skippedBlock);
    record.insert(record.end(), skippedBlock, 0xEE);
    record.insert(record.end(), leadingChunks.begin(), leadingChunks.end());
    std::vector<u8> reference;
    PutLittle32(reference, STORED_OFFSET_PARTITION_CLASS);
    PutLittle32(reference, offsetsInstance);
    PutLittle32(reference, 0);
    PutLittle32(reference, 0);
    const std::vector<u8> offsets = BuildStoredChunk("PARTOFFS", 2, reference);
    record.insert(record.end(), offsets.begin(), offsets.end());
    // The payload of "PARTITIO" starts after its 16-byte chunk header.
    const std::size_t payloadStart = record.size() + 16;
    if (payloadStart > STORED_PART_ALIGNMENT)
        return {};
    std::vector<u8> payload(STORED_PART_ALIGNMENT - payloadStart, 0);
    for (std::size_t i = 0; i < parts.size(); ++i)
    {
        PutLittle32(payload, static_cast<u32>(i));
        PutLittle32(payload, parts[i]._wordA);
        PutLittle32(payload, parts[i]._wordB);
        PutLittle32(payload, 0);
        payload.insert(payload.end(), parts[i]._bytes.begin(), parts[i]._bytes.end());
        const u32 end = RoundToPart(static_cast<u32>(payloadStart + payload.size()));
        payload.resize(end - payloadStart, 0);
    }
    const std::vector<u8> partition = BuildStoredChunk("PARTITIO", 2, payload);
    record.insert(record.end(), partition.begin(), partition.end());
    return record;
}

std::vector<u8> BuildStreamableChunk(float duration, float segmentLength, u32 childClassId, u32 childCount)
{
    std::vector<u8> payload;
    PutFloat(payload, duration);
    PutFloat(payload, segmentLength);
    PutLittle32(payload, childCount);
    for (u32 i = 0; i < childCount; ++i)
    {
        PutLittle32(payload, childClassId);
        PutFloat(payload, duration);
        PutFloat(payload, segmentLength);
        PutLittle32(payload, 0);
        PutLittle32(payload, 0);
        PutLittle32(payload, 0);
    }
    return BuildStoredChunk("STREAMAB", 1, payload);
}

std::vector<STORED_PART> FixtureParts()
{
    std::vector<STORED_PART> parts(2);
    parts[0] = {0x3F800000u, 0x40000000u, std::vector<u8>(100)};
    parts[1] = {0x40000000u, 0x40400000u, std::vector<u8>(3000)};
    for (std::size_t i = 0; i < parts.size(); ++i)
    {
        for (std::size_t j = 0; j < parts[i]._bytes.size(); ++j)
            parts[i]._bytes[j] = static_cast<u8>(j * 7 + i * 31);
    }
    return parts;
}

void AddPartitionFixture(ARCHIVE_WRITER& writer)
{
    const std::vector<STORED_PART> parts = FixtureParts();
    writer.AddEntry(STORED_PARTITION_CLASS, FIXTURE_PARTITION_INSTANCE,
                    BuildPartitionRecord(FIXTURE_PARTITION_INSTANCE, parts));
    writer.AddEntry(STORED_OFFSET_PARTITION_CLASS, FIXTURE_PARTITION_INSTANCE,
                    BuildOffsetPartitionRecord(parts));
    writer.AddEntry(STORED_CATALOG_CLASS, FIXTURE_CATALOG_INSTANCE,
                    BuildContainerRecord({{STORED_RAW_FILE_CLASS, FIXTURE_RAW_FILES[0]._instanceId, 0},
                                          {STORED_PARTITION_CLASS, FIXTURE_PARTITION_INSTANCE, 0}}));
}

void AddStoredCommunicatorFixture(ARCHIVE_WRITER& writer)
{
    std::vector<STORED_CONTENT_REFERENCE> contents;
    contents.push_back({STORED_RAW_FILE_CLASS, FIXTURE_RAW_FILES[0]._instanceId, 0});
    contents.push_back({STORED_RAW_FILE_CLASS, FIXTURE_RAW_FILES[1]._instanceId, 1});
    writer.AddEntry(STORED_CONTAINER_CLASS, FIXTURE_CONTAINER_INSTANCE, BuildContainerRecord(contents));
    for (const FIXTURE_RAW_FILE& file : FIXTURE_RAW_FILES)
    {
        const std::string text = file._contents;
        writer.AddEntry(STORED_RAW_FILE_CLASS, file._instanceId,
                        BuildRawFileRecord(file._name, std::vector<u8>(text.begin(), text.end())),
                        file._dataFile);
    }
}

void AddLoopingContainerFixture(ARCHIVE_WRITER& writer)
{
    writer.AddEntry(STORED_CONTAINER_CLASS, FIXTURE_SELF_CONTAINER_INSTANCE,
                    BuildContainerRecord({{STORED_CONTAINER_CLASS, FIXTURE_SELF_CONTAINER_INSTANCE, 0},
                                          {STORED_RAW_FILE_CLASS, FIXTURE_RAW_FILES[0]._instanceId, 0}}));
    for (u32 i = 0; i < 2; ++i)
    {
        const u32 other = FIXTURE_CYCLE_CONTAINER_INSTANCES[1 - i];
        writer.AddEntry(STORED_CONTAINER_CLASS, FIXTURE_CYCLE_CONTAINER_INSTANCES[i],
                        BuildContainerRecord({{STORED_CONTAINER_CLASS, other, 0}}));
    }
}

void AddStoredCommunicatorSample(ARCHIVE_WRITER& writer)
{
    std::vector<STORED_CONTENT_REFERENCE> contents;
    contents.push_back({STORED_RAW_FILE_CLASS, 100, 0});
    contents.push_back({STORED_RAW_FILE_CLASS, 101, 0});
    writer.AddEntry(STORED_CONTAINER_CLASS, SAMPLE_CONTAINER_INSTANCE, BuildContainerRecord(contents));
    const std::string readme = "Stored raw file of the sample archive.";
    writer.AddEntry(STORED_RAW_FILE_CLASS, 100,
                    BuildRawFileRecord("readme.txt", std::vector<u8>(readme.begin(), readme.end())));
    const std::vector<u8> bytes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    writer.AddEntry(STORED_RAW_FILE_CLASS, 101, BuildRawFileRecord("bytes.bin", bytes), 1);
    const std::vector<STORED_PART> parts = FixtureParts();
    writer.AddEntry(STORED_PARTITION_CLASS, 100, BuildPartitionRecord(100, parts));
    writer.AddEntry(STORED_OFFSET_PARTITION_CLASS, 100, BuildOffsetPartitionRecord(parts));
    writer.AddEntry(
        STORED_CATALOG_CLASS, 100,
        BuildContainerRecord({{STORED_RAW_FILE_CLASS, 100, 0}, {STORED_PARTITION_CLASS, 100, 0}}));
}

std::vector<u8> BuildIntValueElement(i32 value)
{
    std::vector<u8> out;
    for (const u32 word : {0xFFFFFFFFu, 0u, 1u, 14u, 4u, static_cast<u32>(value)})
        PutLittle32(out, word);
    return out;
}

std::vector<u8> BuildStoredHandleElement(u32 classId, u32 instanceId)
{
    std::vector<u8> out;
    // Reference word, kind 4; handle record {1, class, inner kind 1}; id record {2, class, id}.
    for (const u32 word : {0xFFFFFFFFu, 4u, 1u, classId, 1u, 2u, classId, instanceId})
        PutLittle32(out, word);
    return out;
}

std::vector<u8> BuildEmbeddedHandleElement(u32 classId, const std::vector<u8>& chunks)
{
    std::vector<u8> image;
    PutText(image, "NoNamedDynCI");
    PutLittle32(image, classId);
    image.insert(image.end(), chunks.begin(), chunks.end());
    std::vector<u8> out;
    // Reference word, kind 4; handle record {1, class, inner kind 2}; embedded record {1, class, n}.
    for (const u32 word : {0xFFFFFFFFu, 4u, 1u, classId, 2u, 1u, classId, static_cast<u32>(image.size())})
        PutLittle32(out, word);
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

std::vector<u8> BuildAttributeContainerRecord(u32 managedClassId,
                                              const std::vector<STORED_CONTAINER_ELEMENT>& elements)
{
    std::vector<u8> payload;
    for (const u32 word : {managedClassId, 0u, 0u, static_cast<u32>(elements.size())})
        PutLittle32(payload, word);
    for (const STORED_CONTAINER_ELEMENT& element : elements)
    {
        if (element._record.empty())
            PutLittle32(payload, element._backReference);
        else
            payload.insert(payload.end(), element._record.begin(), element._record.end());
    }
    return BuildStoredChunk("CAC", 2, payload);
}

void AddAttributeContainerFixture(ARCHIVE_WRITER& writer)
{
    writer.AddEntry(STORED_ATTRIBUTE_VECTOR_CLASS, FIXTURE_VECTOR_INSTANCE,
                    BuildAttributeContainerRecord(
                        14, {{BuildIntValueElement(5), 0}, {BuildIntValueElement(7), 0}, {{}, 0}, {{}, 0}}));
    const std::string text = FIXTURE_EMBEDDED_FILE_TEXT;
    const std::vector<u8> embedded =
        BuildRawFileRecord(FIXTURE_EMBEDDED_FILE_NAME, std::vector<u8>(text.begin(), text.end()));
    writer.AddEntry(
        STORED_ATTRIBUTE_LIST_CLASS, FIXTURE_LIST_INSTANCE,
        BuildAttributeContainerRecord(
            STORED_RAW_FILE_CLASS,
            {{BuildStoredHandleElement(STORED_RAW_FILE_CLASS, FIXTURE_RAW_FILES[0]._instanceId), 0},
             {BuildEmbeddedHandleElement(STORED_RAW_FILE_CLASS, embedded), 0},
             {BuildStoredHandleElement(STORED_RAW_FILE_CLASS, FIXTURE_RAW_FILES[1]._instanceId), 0}}));
}
} // namespace KMT
