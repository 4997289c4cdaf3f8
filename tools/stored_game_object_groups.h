// Stored game-object groups and group collections for fixture and sample archives: the chunks
// "NOCHK" (the group's description, as a stored tree or packed from JSON text) and "GOGCCHK" (the
// collection's group ids).
#pragma once

#include "core/types.h"

#include <string>
#include <vector>

namespace KMT
{
class ARCHIVE_WRITER;
class DATA_NODE;

constexpr u32 STORED_GROUP_CLASS = 19000;
constexpr u32 STORED_GROUP_COLLECTION_CLASS = 19001;

// A tree in the stored stream form: kind (a letter when letters is set, else its number), name
// length and name, the value, the child count, the children.
std::vector<u8> BuildStoredTree(const DATA_NODE& root, bool letters);
// "NOCHK" 0 payload: the form selector, then the tree in that form (selector 1: numbers, any other
// value: letters).
std::vector<u8> BuildGroupTreePayload(const DATA_NODE& root, u8 selector);
// "NOCHK" 1 payload: one byte, then the packed description {byte; u32 size; bytes} of the JSON
// text; empty when the text does not parse.
std::vector<u8> BuildGroupPackedPayload(const std::string& json);
// A stored template named by identifier: the "NOCHK" 1 payload after its first byte.
std::vector<u8> BuildStoredTemplate(const std::string& json);
// A group's record: the "NOCHK" 1 chunk of the JSON text.
std::vector<u8> BuildGroupRecord(const std::string& json);

struct STORED_GROUP_ID
{
    u32 _classId;
    u32 _instanceId;
};
// "GOGCCHK" 0 payload: count, then the ids.
std::vector<u8> BuildCollectionPayload(const std::vector<STORED_GROUP_ID>& groups);
// A collection's record: its "GOGCCHK" 0 chunk.
std::vector<u8> BuildCollectionRecord(const std::vector<STORED_GROUP_ID>& groups);

// The sample's boot collection 19001:1001 with two groups: 19000:1001, a parent object made from
// an abstract base, and 19000:1002, its child.
constexpr u32 SAMPLE_PARENT_GROUP_INSTANCE = 1001;
constexpr u32 SAMPLE_CHILD_GROUP_INSTANCE = 1002;
extern const char* const SAMPLE_PARENT_GROUP_JSON;
extern const char* const SAMPLE_CHILD_GROUP_JSON;
void AddGameObjectGroupSample(ARCHIVE_WRITER& writer);
} // namespace KMT
