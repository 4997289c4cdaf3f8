// Stored communicators for archives made by tools and tests: the chunk frames of the object
// model written by hand (little-endian, as stored), a container with content references and
// raw files.
#pragma once

#include "core/types.h"

#include <string>
#include <vector>

namespace KMT
{
class ARCHIVE_WRITER;

// Class ids of the stored forms written here.
constexpr u32 STORED_CONTAINER_CLASS = 2;
constexpr u32 STORED_CATALOG_CLASS = 3;
constexpr u32 STORED_PARTITION_CLASS = 4;
constexpr u32 STORED_OFFSET_PARTITION_CLASS = 5;
constexpr u32 STORED_RAW_FILE_CLASS = 65;

// Partition layout: parts start 2048 bytes into the partition's record, each block (16-byte
// header {index, word A, word B, 0} and the part) on a 2048-byte boundary.
constexpr u32 STORED_PART_ALIGNMENT = 2048;
constexpr u32 STORED_PART_BLOCK_HEADER = 16;

struct STORED_CONTENT_REFERENCE
{
    u32 _classId;
    u32 _instanceId;
    u8 _flag;
};

// Appends the word in little-endian order, as records are stored.
void PutLittle32(std::vector<u8>& out, u32 value);
// One block-form chunk: 8-byte tag padded with '_', version, payload length, payload.
std::vector<u8> BuildStoredChunk(const char* tag, u32 version, const std::vector<u8>& payload);
// A raw file's record: chunk "RAW_FILE" version 2 {name; size; bytes}.
std::vector<u8> BuildRawFileRecord(const std::string& name, const std::vector<u8>& bytes);
// A container's record: "COM_CONT" version 6 {count; class id, instance id, flag byte ...} then
// the empty "LOADCONT" version 2.
std::vector<u8> BuildContainerRecord(const std::vector<STORED_CONTENT_REFERENCE>& contents);

struct STORED_PART
{
    u32 _wordA;
    u32 _wordB;
    std::vector<u8> _bytes;
};

// "TBOFFSET" 4 of the parts' blocks: count, count + 1 offsets, count block sizes.
std::vector<u8> BuildOffsetPartitionRecord(const std::vector<STORED_PART>& parts);
// A partition's record: the 16-byte record header (its last word the length of the skipped block
// that follows it), the leading chunks, "PARTOFFS" 2 naming the offsets instance, then "PARTITIO"
// 2 whose payload pads to byte 2048 of the record and holds the part blocks. Empty when the
// chunks do not end before byte 2048.
std::vector<u8> BuildPartitionRecord(u32 offsetsInstance, const std::vector<STORED_PART>& parts,
                                     const std::vector<u8>& leadingChunks = {}, u32 skippedBlock = 0);
// "STREAMAB" 1 of a root stored in an archive (no offsets reference) with childCount children of
// childClassId; the children are run-time instances, so each carries an empty offsets reference.
std::vector<u8> BuildStreamableChunk(float duration, float segmentLength, u32 childClassId, u32 childCount);

// Partition 4:10 with its offsets 5:10 and two parts, and catalog 3:10 holding raw file 65:1
// and the partition.
constexpr u32 FIXTURE_PARTITION_INSTANCE = 10;
constexpr u32 FIXTURE_CATALOG_INSTANCE = 10;
std::vector<STORED_PART> FixtureParts();
void AddPartitionFixture(ARCHIVE_WRITER& writer);

// The fixture the object model's tests load: container 2:1 holding raw files 65:1 and 65:2
// (65:2 in data file 1), and a raw file 65:3 referenced by nobody.
constexpr u32 FIXTURE_CONTAINER_INSTANCE = 1;
constexpr u32 FIXTURE_RAW_FILE_COUNT = 3;
struct FIXTURE_RAW_FILE
{
    u32 _instanceId;
    u32 _dataFile;
    const char* _name;
    const char* _contents;
};
extern const FIXTURE_RAW_FILE FIXTURE_RAW_FILES[FIXTURE_RAW_FILE_COUNT];
void AddStoredCommunicatorFixture(ARCHIVE_WRITER& writer);

// Containers whose contents lead back to themselves: container 2:40 names itself and raw file
// 65:1; containers 2:41 and 2:42 name each other. Added beside AddStoredCommunicatorFixture.
constexpr u32 FIXTURE_SELF_CONTAINER_INSTANCE = 40;
constexpr u32 FIXTURE_CYCLE_CONTAINER_INSTANCES[2] = {41, 42};
void AddLoopingContainerFixture(ARCHIVE_WRITER& writer);

// Attribute containers: class ids, and a value element or a handle element of the chunk "CAC"
// version 2 (reference word 0xFFFFFFFF, kind, record).
constexpr u32 STORED_ATTRIBUTE_VECTOR_CLASS = 39;
constexpr u32 STORED_ATTRIBUTE_LIST_CLASS = 40;
std::vector<u8> BuildIntValueElement(i32 value);
// A handle element whose inner record stores the instance by id.
std::vector<u8> BuildStoredHandleElement(u32 classId, u32 instanceId);
// A handle element whose inner record embeds an unnamed instance with these chunks.
std::vector<u8> BuildEmbeddedHandleElement(u32 classId, const std::vector<u8>& chunks);
// "CAC" version 2: managed class, serial flags 0, string mode 0, count, then elements, each
// either written out or a back-reference (index of an earlier element).
struct STORED_CONTAINER_ELEMENT
{
    std::vector<u8> _record; // empty: a back-reference
    u32 _backReference = 0;
};
std::vector<u8> BuildAttributeContainerRecord(u32 managedClassId,
                                              const std::vector<STORED_CONTAINER_ELEMENT>& elements);

// Beside AddStoredCommunicatorFixture: vector 39:10 of ints 5, 7, 5, 5 (the last two
// back-references) and list 40:11 of raw files: 65:1 by id, an embedded raw file, 65:2 by id.
constexpr u32 FIXTURE_VECTOR_INSTANCE = 10;
constexpr u32 FIXTURE_LIST_INSTANCE = 11;
constexpr const char* FIXTURE_EMBEDDED_FILE_NAME = "embedded.txt";
constexpr const char* FIXTURE_EMBEDDED_FILE_TEXT = "Carried inside the list.";
void AddAttributeContainerFixture(ARCHIVE_WRITER& writer);

// The sample archive's stored communicators: container 2:100 with raw files 65:100 and 65:101,
// partition 4:100 with offsets 5:100 and two parts, catalog 3:100 holding 65:100 and 4:100.
constexpr u32 SAMPLE_CONTAINER_INSTANCE = 100;
void AddStoredCommunicatorSample(ARCHIVE_WRITER& writer);
} // namespace KMT
