// The stored forms of game-object groups and collections, written by hand as the authoring tools
// write them (little-endian).
#include "tools/stored_game_object_groups.h"

#include "tools/archive_writer.h"
#include "tools/sample_archive.h"
#include "tools/stored_communicators.h"

#include "kernel/io/data_node.h"
#include "kernel/io/packed_data_tree.h"

#include <cstring>

namespace KMT
{
namespace
{
char KindLetter(u32 kind)
{
    switch (kind)
    {
    case DNK_ARRAY:
        return 'A';
    case DNK_BOOL:
        return 'B';
    case DNK_DOUBLE:
        return 'F';
    case DNK_INTEGER:
        return 'I';
    case DNK_ELEMENT:
        return 'O';
    case DNK_STRING:
        return 'S';
    default:
        return static_cast<char>(kind);
    }
}

void PutBytes(std::vector<u8>& out, const void* bytes, size_t n)
{
    const u8* p = static_cast<const u8*>(bytes);
    out.insert(out.end(), p, p + n);
}

void PutText(std::vector<u8>& out, const STRING& text)
{
    PutLittle32(out, static_cast<u32>(text.GetLength()));
    PutBytes(out, text.GetData(), static_cast<size_t>(text.GetLength()));
}

void PutTree(std::vector<u8>& out, const DATA_NODE& node, bool letters)
{
    const u32 kind = node.GetKind();
    out.push_back(letters ? static_cast<u8>(KindLetter(kind)) : static_cast<u8>(kind));
    PutText(out, node.GetName());
    switch (kind)
    {
    case DNK_BOOL:
        out.push_back(node.GetBool() ? 1 : 0);
        break;
    case DNK_INTEGER:
    {
        const i64 value = node.GetInt64();
        PutBytes(out, &value, 8);
        break;
    }
    case DNK_DOUBLE:
    {
        const double value = DATA_NODE_REF(&node).GetDouble();
        PutBytes(out, &value, 8);
        break;
    }
    case DNK_STRING:
        PutText(out, node.GetString());
        break;
    case DNK_BOOL_ARRAY:
    case DNK_INTEGER_ARRAY:
    case DNK_FLOAT_ARRAY:
    {
        out.push_back(static_cast<u8>(node.GetFlags() & DATA_NODE::WIDTH_MASK));
        PutLittle32(out, node.GetTypedArrayCount());
        PutBytes(out, node.GetTypedArrayData(),
                 static_cast<size_t>(node.GetTypedArrayCount()) * DATA_NODE::ElementWidth(node.GetFlags()));
        break;
    }
    default:
        break;
    }
    PutLittle32(out, node.GetChildCount());
    for (u32 i = 0; i < node.GetChildCount(); ++i)
        PutTree(out, *node.GetChildAt(i), letters);
}
} // namespace

std::vector<u8> BuildStoredTree(const DATA_NODE& root, bool letters)
{
    std::vector<u8> out;
    PutTree(out, root, letters);
    return out;
}

std::vector<u8> BuildGroupTreePayload(const DATA_NODE& root, u8 selector)
{
    std::vector<u8> out{selector};
    const std::vector<u8> tree = BuildStoredTree(root, selector != 1);
    out.insert(out.end(), tree.begin(), tree.end());
    return out;
}

std::vector<u8> BuildGroupPackedPayload(const std::string& json)
{
    DATA_NODE root;
    PACKED_DATA_TREE packed;
    if (!root.ParseJson(json.data(), static_cast<u32>(json.size())) || !packed.Build(root))
        return {};
    std::vector<u8> out{0, 0};
    PutLittle32(out, packed.GetSize());
    PutBytes(out, packed.GetData(), packed.GetSize());
    return out;
}

std::vector<u8> BuildStoredTemplate(const std::string& json)
{
    std::vector<u8> payload = BuildGroupPackedPayload(json);
    if (!payload.empty())
        payload.erase(payload.begin());
    return payload;
}

std::vector<u8> BuildGroupRecord(const std::string& json)
{
    return BuildStoredChunk("NOCHK", 1, BuildGroupPackedPayload(json));
}

std::vector<u8> BuildCollectionPayload(const std::vector<STORED_GROUP_ID>& groups)
{
    std::vector<u8> out;
    PutLittle32(out, static_cast<u32>(groups.size()));
    for (const STORED_GROUP_ID& id : groups)
    {
        PutLittle32(out, id._classId);
        PutLittle32(out, id._instanceId);
    }
    return out;
}

std::vector<u8> BuildCollectionRecord(const std::vector<STORED_GROUP_ID>& groups)
{
    return BuildStoredChunk("GOGCCHK", 0, BuildCollectionPayload(groups));
}

const char* const SAMPLE_PARENT_GROUP_JSON = R"({
    "Abstract": [
        {"Guid": 100, "Context": 0, "Label": "GO_Base", "Components": []}
    ],
    "Objects": [
        {"Guid": 1, "Context": 0, "BaseGuid": 100, "BaseContext": 0, "Label": "GO_Parent", "Components": []}
    ]
})";

const char* const SAMPLE_CHILD_GROUP_JSON = R"({
    "Abstract": [],
    "Objects": [
        {"Guid": 2, "Context": 0, "ParentGuid": 1, "ParentContext": 0, "Label": "GO_Child", "Components": []}
    ]
})";

void AddGameObjectGroupSample(ARCHIVE_WRITER& writer)
{
    writer.AddEntry(STORED_GROUP_CLASS, SAMPLE_PARENT_GROUP_INSTANCE,
                    BuildGroupRecord(SAMPLE_PARENT_GROUP_JSON));
    writer.AddEntry(STORED_GROUP_CLASS, SAMPLE_CHILD_GROUP_INSTANCE,
                    BuildGroupRecord(SAMPLE_CHILD_GROUP_JSON));
    writer.AddEntry(SAMPLE_BOOT_COLLECTION_CLASS, SAMPLE_BOOT_COLLECTION_INSTANCE,
                    BuildCollectionRecord({{STORED_GROUP_CLASS, SAMPLE_PARENT_GROUP_INSTANCE},
                                           {STORED_GROUP_CLASS, SAMPLE_CHILD_GROUP_INSTANCE}}));
}
} // namespace KMT
