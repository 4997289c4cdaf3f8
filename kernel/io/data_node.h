// DATA_NODE: the engine's document tree (named, typed nodes with ordered children), its path
// queries and its JSON and XML file forms; DATA_NODE_REF reads a node of either form.
#pragma once

#include "core/array.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class DATA_NODE;
class VALUE_SERIALIZER;

// ELF hash of the bytes taken as signed 8-bit values: names, path segments and member names.
u32 ElfHash(const char* chars, i32 n);
u32 ElfHash(const char* text);

enum DATA_NODE_KIND : u8
{
    DNK_BOOL = 0,
    DNK_INTEGER = 1,
    DNK_DOUBLE = 2,
    DNK_STRING = 3,
    DNK_BOOL_ARRAY = 4,
    DNK_INTEGER_ARRAY = 5,
    DNK_FLOAT_ARRAY = 6,
    DNK_ELEMENT = 8,
    DNK_ARRAY = 9,
};

// A node of either form: an expanded DATA_NODE or a packed node inside a PACKED_DATA_TREE.
// Both start with the flags byte, whose bit 7 tells them apart. Null is allowed.
class DATA_NODE_REF
{
public:
    DATA_NODE_REF() = default;
    DATA_NODE_REF(const DATA_NODE* node) : _node(node) {}
    // The packed bytes must come from a validated tree (Build or Read).
    static DATA_NODE_REF FromPacked(const u8* bytes)
    {
        DATA_NODE_REF ref;
        ref._node = bytes;
        return ref;
    }

    bool IsNull() const { return _node == nullptr; }
    explicit operator bool() const { return _node != nullptr; }
    bool operator==(const DATA_NODE_REF& other) const { return _node == other._node; }
    bool IsPacked() const;
    // The expanded node, or null for a packed or null reference.
    DATA_NODE* GetExpanded() const;
    const u8* GetPacked() const { return IsPacked() ? static_cast<const u8*>(_node) : nullptr; }

    // Null reads as kind 15 (no value), hash 0 and no children.
    u32 GetKind() const;
    u32 GetNameHash() const;
    u32 GetChildCount() const;
    DATA_NODE_REF GetChildAt(u32 index) const;
    // A packed node keeps no parent link: null.
    DATA_NODE_REF GetParent() const;

    DATA_NODE_REF GetChild(const char* name) const;
    DATA_NODE_REF GetChildByHash(u32 hash) const;
    i32 GetInt(i32 defaultValue) const;
    i64 GetInt64() const;
    float GetFloat(float defaultValue) const;
    double GetDouble() const;
    bool GetBool() const;
    // Null gives a copy of the default.
    STRING GetText(const STRING& defaultValue) const;
    STRING GetString() const;
    STRING ToText() const { return GetString(); }
    // Text of a string node compared without copying; false for every other kind.
    bool StringEquals(const char* chars, i32 n) const;

private:
    const void* _node = nullptr;
};

// Up to eight parsed path segments; the value texts of bracket tests point into the path text,
// which must outlive the parsed form.
class DATA_PATH
{
public:
    static constexpr u32 MAX_SEGMENTS = 8;

    struct SEGMENT
    {
        u32 _hash = 0;
        u8 _parentStep = 0;
        u8 _wildcard = 0;
        u8 _hasTest = 0;
        u32 _keyHash = 0;
        const char* _value = nullptr;
        i32 _valueLength = 0;
    };

    // False (nothing usable) for a path of more than eight segments.
    bool Parse(const char* path);
    u32 GetCount() const { return _count; }
    const SEGMENT& GetSegment(u32 index) const { return _segments[index]; }

private:
    SEGMENT _segments[MAX_SEGMENTS];
    u32 _count = 0;
};

class DATA_NODE
{
public:
    static constexpr u8 KIND_MASK = 0x0F;
    static constexpr u8 WIDTH_MASK = 0x30;
    static constexpr u32 WIDTH_SHIFT = 4;
    static constexpr u8 FLAG_WIDE_OFFSETS = 0x40;
    static constexpr u8 FLAG_PACKED = 0x80;
    // Deeper documents are refused by the readers, so no walk runs out of stack.
    static constexpr u32 MAX_DEPTH = 256;

    DATA_NODE();
    explicit DATA_NODE(const char* name);
    DATA_NODE(const char* name, bool value);
    DATA_NODE(const char* name, i32 value);
    DATA_NODE(const char* name, i64 value);
    DATA_NODE(const char* name, double value);
    DATA_NODE(const char* name, const char* text);
    DATA_NODE(const DATA_NODE&) = delete;
    DATA_NODE& operator=(const DATA_NODE&) = delete;
    ~DATA_NODE();

    // Element width of a typed array by flags & 0x3F; 0 for anything that is not one.
    static u32 ElementWidth(u32 flags);

    // Editing.
    void Clear();
    void ClearValue();
    void SetName(const char* name);
    void SetName(const char* chars, i32 n);
    void SetString(const char* text);
    void SetString(const char* chars, i32 n);
    void SetBool(bool value);
    void SetInt64(i64 value);
    void SetDouble(double value);
    // Kind 4, 5 or 6 with a width class whose element width is not 0; elements copied (null: zeros).
    bool SetTypedArray(u32 kind, u32 widthClass, u32 count, const void* elements);
    // Drops the value and makes the node kind 8 or 9 (or any kind without a value).
    void SetKind(u32 kind);
    DATA_NODE* AddChild(const char* name);
    DATA_NODE* AddInt(const char* name, i64 value);
    DATA_NODE* AddDouble(const char* name, double value);
    DATA_NODE* AddBool(const char* name, bool value);
    DATA_NODE* AddString(const char* name, const char* text);
    DATA_NODE* AddArray(const char* name);
    void AppendChild(DATA_NODE* node);
    // Deep copy of an expanded source; copying a node into itself or into its own subtree does
    // nothing, since the copy would never end.
    void CopyFrom(const DATA_NODE& source);
    // In an array of {name, value} items: sets the value of the first unnamed item whose "name"
    // text equals the text, appending {name = text, value = 0} first when there is none.
    DATA_NODE* AddNameValueItem(const char* text, i64 value);

    // Fields.
    u32 GetFlags() const { return _flags; }
    u32 GetKind() const { return _flags & KIND_MASK; }
    u32 GetWidthClass() const { return (_flags & WIDTH_MASK) >> WIDTH_SHIFT; }
    const STRING& GetName() const { return _name; }
    u32 GetNameHash() const { return _nameHash; }
    DATA_NODE* GetParent() const { return _parent; }
    u32 GetChildCount() const { return _children.GetCount(); }
    DATA_NODE* GetChildAt(u32 index) const { return _children[index]; }
    // Typed arrays: the element count and the elements; 0 and null for other kinds.
    u32 GetTypedArrayCount() const;
    const u8* GetTypedArrayData() const;

    // Reading.
    DATA_NODE* FindChild(const char* name) const;
    DATA_NODE_REF GetChild(const char* name) const { return DATA_NODE_REF(this).GetChild(name); }
    DATA_NODE* FindElementChild(const char* elementName, const char* nameText) const;
    i32 GetInt(i32 defaultValue) const { return DATA_NODE_REF(this).GetInt(defaultValue); }
    i64 GetInt64() const { return DATA_NODE_REF(this).GetInt64(); }
    float GetFloat(float defaultValue) const { return DATA_NODE_REF(this).GetFloat(defaultValue); }
    bool GetBool() const { return DATA_NODE_REF(this).GetBool(); }
    STRING GetText(const STRING& defaultValue) const { return DATA_NODE_REF(this).GetText(defaultValue); }
    STRING ValueToText(const STRING& defaultValue) const;
    i64 ValueToInt64() const;
    STRING GetString() const { return DATA_NODE_REF(this).GetString(); }

    // Path queries from a start node of either form.
    static DATA_NODE_REF Select(DATA_NODE_REF start, const char* path);
    static ARRAY<DATA_NODE_REF> SelectAll(DATA_NODE_REF start, const char* path);

    // JSON text into this node; false (node unchanged) on a parse error, a document deeper than
    // MAX_DEPTH or a top value that is neither an object nor an array.
    bool ParseJson(const char* text, u32 length);
    bool ParseJson(const STRING& text)
    {
        return ParseJson(text.GetData(), static_cast<u32>(text.GetLength()));
    }
    // The node as pretty JSON (four-space indent); NaN and infinities are written as null.
    bool WriteJson(STRING& out) const;
    // The first top-level element of an XML text into this node; false (node unchanged) on a
    // parse error or a document deeper than MAX_DEPTH.
    bool ParseXml(const char* text, u32 length);

    // The stored stream forms; false on truncated or malformed data (the node then has no value
    // and no children).
    static bool ReadStreamV0(DATA_NODE& node, VALUE_SERIALIZER& reader);
    static bool ReadStreamV1(DATA_NODE& node, VALUE_SERIALIZER& reader);

    // Size of the node's packed form (its own bytes, not its children's).
    u32 PackedSize(bool wideOffsets) const;

private:
    friend class DATA_NODE_REF;

    union VALUE
    {
        u8 _bool;
        i64 _integer;
        double _double;
        STRING* _string;
        u8* _block;
    };

    DATA_NODE* NewChild(const char* name);
    void RemoveChild(DATA_NODE* child);
    void DeleteChildren();
    void CopyRecursive(const DATA_NODE& source);
    static bool ReadStream(DATA_NODE& node, VALUE_SERIALIZER& reader, bool letters);

    u8 _flags = DNK_ELEMENT;
    STRING _name;
    u32 _nameHash = 0;
    VALUE _value{};
    DATA_NODE* _parent = nullptr;
    ARRAY<DATA_NODE*> _children;
};

// Whole-file forms. JSON is read with file root 2 and written with root 7; XML is read with root 7.
bool LoadDataTreeFile(DATA_NODE& node, const char* path);
// False when the file does not open or a write fails.
bool SaveDataTreeFile(const DATA_NODE& node, const char* path);
bool LoadXmlTreeFile(DATA_NODE& node, const char* path);
} // namespace KMT
