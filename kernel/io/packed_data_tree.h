// PACKED_DATA_TREE: the read-only packed form of a DATA_NODE tree in one MEM block, and
// PACKED_NODE, the readers of one packed node's bytes.
#pragma once

#include "core/types.h"
#include "kernel/io/data_node.h"

namespace KMT
{
class VALUE_SERIALIZER;

// Field readers of a packed node: flags at 0, name hash at 1, payload at 5. They trust the bytes,
// so they are only used on blocks that PACKED_DATA_TREE built or validated.
struct PACKED_NODE
{
    static u32 Kind(const u8* node) { return node[0] & DATA_NODE::KIND_MASK; }
    static u32 WidthClass(const u8* node)
    {
        return (node[0] & DATA_NODE::WIDTH_MASK) >> DATA_NODE::WIDTH_SHIFT;
    }
    static u32 LoadU32(const u8* p)
    {
        return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24);
    }
    static u16 LoadU16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
    static u32 NameHash(const u8* node) { return LoadU32(node + 1); }
    static bool HasChildren(const u8* node)
    {
        const u32 kind = Kind(node);
        return kind == DNK_ELEMENT || kind == DNK_ARRAY;
    }
    static u32 ChildCount(const u8* node) { return HasChildren(node) ? LoadU16(node + 5) : 0; }
    static u32 ChildOffset(const u8* node, u32 index);
    static const u8* ChildAt(const u8* node, u32 index) { return node + ChildOffset(node, index); }
    static i64 Integer(const u8* node);
    static double Double(const u8* node);
    // Strings and typed arrays: the u32 length or count, then the bytes.
    static u32 PayloadCount(const u8* node) { return LoadU32(node + 5); }
    static const u8* PayloadData(const u8* node) { return node + 9; }
};

class PACKED_DATA_TREE
{
public:
    PACKED_DATA_TREE() = default;
    PACKED_DATA_TREE(const PACKED_DATA_TREE&) = delete;
    PACKED_DATA_TREE& operator=(const PACKED_DATA_TREE&) = delete;
    ~PACKED_DATA_TREE() { Clear(); }

    // Packs an expanded tree; false (tree empty) when it cannot be packed: an element with more
    // than 65535 children, a tree deeper than DATA_NODE::MAX_DEPTH or larger than 4 GiB.
    // Trees above 16 MiB use 4-byte child offsets.
    bool Build(const DATA_NODE& root);
    // Reads the stored form {unused byte; u32 size; size bytes}; false (tree empty) when the data
    // are truncated or the bytes are not a well-formed packed tree.
    bool Read(VALUE_SERIALIZER& reader);
    void Clear();

    // Checks every node of a packed block: sizes and counts inside the block, child offsets
    // forward and in range, typed arrays of a known width, depth within DATA_NODE::MAX_DEPTH.
    static bool Validate(const u8* data, u32 size);

    // The root node, or null for an empty tree.
    DATA_NODE_REF GetRoot() const { return _size != 0 ? DATA_NODE_REF::FromPacked(_data) : DATA_NODE_REF(); }
    const u8* GetData() const { return _data; }
    u32 GetSize() const { return _size; }

    // Width classes chosen for numbers.
    static u32 IntegerWidthClass(i64 value);
    static u32 DoubleWidthClass(double value);

private:
    u8* _data = nullptr;
    u32 _size = 0;
};
} // namespace KMT
