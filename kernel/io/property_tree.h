// PROPERTY_TREE: named, typed values carved out of 64 KiB blocks and linked by packed 32-bit
// links, so the whole tree copies to a file as it is; PROPERTY_NODE is the cursor {tree, record}.
#pragma once

#include "core/array.h"
#include "core/types.h"

#include <cstring>

namespace KMT
{
class PROPERTY_TREE;
class PROPERTY_TREE_READER;
class PROPERTY_TREE_WRITER;
class STREAM;

// Record kinds (the top 4 bits of a record's first word).
enum PROPERTY_KIND : u32
{
    PK_ARRAY = 0,
    PK_OBJECT = 1,
    PK_BOOL = 2,
    PK_I8 = 3,
    PK_I16 = 4,
    PK_I32 = 5,
    PK_I64 = 6,
    PK_FLOAT = 7,
    PK_DOUBLE = 8,
    PK_STRING = 9,
    PK_TYPED_ARRAY = 10,
};

class PROPERTY_NODE
{
public:
    PROPERTY_NODE() = default;
    PROPERTY_NODE(PROPERTY_TREE* tree, u8* record) : _tree(tree), _record(record) {}

    bool IsValid() const { return _tree != nullptr && _record != nullptr; }
    PROPERTY_TREE* GetTree() const { return _tree; }
    u8* GetRecord() const { return _record; }

    PROPERTY_NODE AddArray(const char* name) const;
    PROPERTY_NODE AddObject(const char* name) const;
    // An unnamed object: the element of an array.
    PROPERTY_NODE AddArrayObject() const;
    PROPERTY_NODE Find(const char* name) const;
    PROPERTY_NODE FindObject(const char* name) const;
    PROPERTY_NODE NextSibling() const;
    PROPERTY_NODE FirstChild() const;
    u32 ChildCount() const;
    u8* AddFloat(const char* name, float value) const;
    u8* AddString(const char* name, const char* text) const;
    // Typed values; null when the tree is full. Integers and floats sit at offset 8 in machine
    // order, a float array as a typed array of float elements.
    u8* AddBool(const char* name, bool value) const;
    u8* AddI8(const char* name, i8 value) const;
    u8* AddI16(const char* name, i16 value) const;
    u8* AddI32(const char* name, i32 value) const;
    u8* AddI64(const char* name, i64 value) const;
    u8* AddFloatArray(const char* name, const float* values, u32 count) const;
    u8* AddI32Array(const char* name, const i32* values, u32 count) const;
    // The named child's value when it exists with that kind; false (out unchanged) otherwise.
    bool ReadBool(const char* name, bool& out) const;
    bool ReadI8(const char* name, i8& out) const;
    bool ReadI16(const char* name, i16& out) const;
    bool ReadI32(const char* name, i32& out) const;
    bool ReadI64(const char* name, i64& out) const;
    bool ReadFloat(const char* name, float& out) const;
    // The text and its length; false for a missing child or one that is not a string.
    bool ReadString(const char* name, const char*& text, u32& length) const;
    // Exactly count floats of a float typed array.
    bool ReadFloatArray(const char* name, float* out, u32 count) const;
    // All elements of a typed array of 32-bit integers; false (out unchanged) for a missing
    // child, another kind, or a count the tree's storage cannot hold.
    bool ReadI32Array(const char* name, ARRAY<i32>& out) const;

    PROPERTY_TREE* _tree = nullptr;
    u8* _record = nullptr;
};

struct PROPERTY_NAME_ENTRY
{
    u32 _hash;
    u32 _offset; // of the text in the name text
};

class PROPERTY_TREE
{
public:
    static constexpr u32 BLOCK_SIZE = 0x10000;
    static constexpr u32 MAX_BLOCKS = 4096;
    static constexpr u32 END_MARK = 0xFFFF0FFF;
    static constexpr u32 UNNAMED = 0xFFFFFFFF;
    static constexpr u32 BUCKET_COUNT = 64;
    static constexpr u32 HEADER_SIZE = 8;
    static constexpr u32 ROOT_SIZE = 16;

    // Constructor flags.
    static constexpr u8 FLAG_KEEP_NAMES = 1;
    static constexpr u8 FLAG_CASE_INSENSITIVE = 2;

    explicit PROPERTY_TREE(u8 flags);
    ~PROPERTY_TREE();
    PROPERTY_TREE(const PROPERTY_TREE&) = delete;
    PROPERTY_TREE& operator=(const PROPERTY_TREE&) = delete;

    u32 HashName(const char* name) const;

    // Carves a record; null when the tree would need more than MAX_BLOCKS blocks.
    u8* AllocateRecord(u32 kind, u32 size);
    // Opens a new current run of n blocks (creating the root when missing); false when the
    // block limit would be passed.
    bool AddBlocks(u32 n);
    void AllocateBlocks(u32 n);

    // A null parent means the root. Null when the tree is full.
    u8* AddChild(u32 kind, const char* name, u32 size, u8* parent);
    // A null parent finds nothing.
    u8* FindChild(const char* name, u8* parent) const;
    PROPERTY_NODE Find(const char* name, u8* parent);
    PROPERTY_NODE FindObject(const char* name, u8* parent);
    PROPERTY_NODE AddArray(const char* name, u8* parent);
    PROPERTY_NODE AddObject(const char* name, u8* parent);
    u8* AddString(const char* name, const char* text, u8* parent);
    u8* AddStringList(const char* name, const char* const* strings, u32 count, u8* parent);
    void SetString(const char* name, const char* text, u8* parent);
    void RemoveChild(u8* child, u8* parent);
    PROPERTY_NODE NextSibling(u8* record);
    PROPERTY_NODE AddTopObject(const char* name) { return AddObject(name, nullptr); }
    PROPERTY_NODE FindTopObject(const char* name) { return FindObject(name, _root); }

    // File forms (property_tree_file.cpp). SaveToFile writes the records from the root's first
    // child under the file root; LoadFromFile reads under the saved-games root.
    static bool SaveToFile(PROPERTY_TREE_WRITER& writer, PROPERTY_TREE& tree, const char* path, u32 fileRoot);
    static bool LoadFromFile(PROPERTY_TREE_READER& reader, PROPERTY_TREE& tree, const char* path);
    // INI text into the given root: false on an empty stream or a key line without "=".
    bool ParseIni(u8* root, STREAM& stream);
    // One typed value (bool, 32-bit integer, float or string) from its text; true.
    bool AddParsedValue(u8* parent, const char* key, const char* value);

    // Record fields.
    static u32 LoadU32(const u8* at)
    {
        u32 value;
        std::memcpy(&value, at, 4);
        return value;
    }
    static void StoreU32(u8* at, u32 value) { std::memcpy(at, &value, 4); }
    static u32 GetKind(const u8* record) { return LoadU32(record) >> 28; }
    static u32 GetNameHash(const u8* record) { return LoadU32(record + 4); }
    // The link of the next sibling, END_MARK when there is none.
    static u32 GetNextLink(const u8* record)
    {
        const u32 word = LoadU32(record);
        return (word << 16) | ((word >> 16) & 0xFFF);
    }
    static void SetNextLink(u8* record, u32 link)
    {
        const u32 word = LoadU32(record);
        StoreU32(record, (word & 0xF0000000u) | ((link & 0xFFF) << 16) | (link >> 16));
    }
    static u32 GetFirstChildLink(const u8* record) { return LoadU32(record + 8); }
    static u32 GetLastChildLink(const u8* record) { return LoadU32(record + 12); }
    static bool IsParent(const u8* record)
    {
        return GetKind(record) == PK_ARRAY || GetKind(record) == PK_OBJECT;
    }

    u8* GetRecord(u32 link) const { return _blocks[link & 0xFFFF] + (link >> 16); }
    // The stored text of a name hash, null when the tree holds none.
    const char* FindNameText(u32 hash) const;

    u8 GetFlags() const { return _flags; }
    u8* GetRoot() const { return _root; }
    u32 GetBlockCount() const { return _blocks.GetCount(); }
    u8* GetBlock(u32 index) const { return _blocks[index]; }
    u32 GetFill() const { return _fill; }
    u32 GetLastLink() const { return _lastLink; }
    // Bytes used in the last block (fill less the whole blocks of a multi-block current run).
    u32 GetLastBlockFill() const;
    const ARRAY<char>& GetNameText() const { return _nameText; }
    const ARRAY<PROPERTY_NAME_ENTRY>& GetBucket(u32 index) const { return _buckets[index]; }

    // For the binary reader: opens a run of n blocks on an empty tree, fills it with the given
    // bytes (the stored root replacing the fresh one) and continues allocating at block n-1.
    bool LoadBlocks(u32 n, u32 lastFill, const u8* bytes);
    void LoadNames(const char* text, u32 length, const PROPERTY_NAME_ENTRY* entries, u32 count);

private:
    void RememberName(u32 hash, const char* name);

    ARRAY<u8*> _allocations;
    ARRAY<u8*> _blocks;
    ARRAY<char> _nameText;
    ARRAY<PROPERTY_NAME_ENTRY> _buckets[BUCKET_COUNT];
    u8* _cursor = nullptr;
    u8* _root = nullptr;
    u32 _lastLink = 0;
    u32 _fill = BLOCK_SIZE;
    u8 _flags = 0;
};

// The link of a record at (block, offset).
inline u32 MakePropertyLink(u32 block, u32 offset)
{
    return (offset << 16) | (block & 0xFFFF);
}
} // namespace KMT
