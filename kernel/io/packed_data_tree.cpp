// PACKED_DATA_TREE: packing an expanded tree, reading and validating stored packed trees, the
// packed node readers and the two stream forms of a document tree.
#include "kernel/io/packed_data_tree.h"

#include "core/mem.h"
#include "kernel/io/value_serializer.h"

#include <cmath>
#include <cstring>

namespace KMT
{
namespace
{
constexpr u32 MAX_CHILDREN = 0xFFFF;
constexpr u32 NARROW_OFFSET_LIMIT = 0xFFFFFF;

void StoreU32(u8* p, u32 value)
{
    p[0] = static_cast<u8>(value);
    p[1] = static_cast<u8>(value >> 8);
    p[2] = static_cast<u8>(value >> 16);
    p[3] = static_cast<u8>(value >> 24);
}

// The hundredths form of a float, wrapping at 16 bits; false when f x 100 leaves the i32 range,
// where no 16-bit value could read back as f anyway.
bool Hundredths(float f, i16& out)
{
    const float scaled = f * 100.0f;
    if (!(std::fabs(scaled) < 2147483520.0f))
        return false;
    out = static_cast<i16>(static_cast<u16>(static_cast<u32>(static_cast<i32>(std::nearbyint(scaled)))));
    return true;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Packed node readers

u32 PACKED_NODE::ChildOffset(const u8* node, u32 index)
{
    if (node[0] & DATA_NODE::FLAG_WIDE_OFFSETS)
        return LoadU32(node + 7 + 4 * index);
    const u8* p = node + 7 + 3 * index;
    return (static_cast<u32>(p[0]) << 16) | (p[1] << 8) | p[2];
}

i64 PACKED_NODE::Integer(const u8* node)
{
    const u8* p = node + 5;
    switch (WidthClass(node))
    {
    case 0:
        return static_cast<i8>(p[0]);
    case 1:
        return static_cast<i16>(LoadU16(p));
    case 2:
        return static_cast<i32>(LoadU32(p));
    default:
    {
        u64 value;
        std::memcpy(&value, p, 8);
        return static_cast<i64>(value);
    }
    }
}

double PACKED_NODE::Double(const u8* node)
{
    const u8* p = node + 5;
    switch (WidthClass(node))
    {
    case 0:
        return static_cast<i8>(p[0]);
    case 1:
        return static_cast<double>(static_cast<float>(static_cast<i16>(LoadU16(p))) / 100.0f);
    case 2:
    {
        float value;
        std::memcpy(&value, p, 4);
        return value;
    }
    default:
    {
        double value;
        std::memcpy(&value, p, 8);
        return value;
    }
    }
}

// ---------------------------------------------------------------------------------------------
// Width choice

u32 PACKED_DATA_TREE::IntegerWidthClass(i64 value)
{
    if (value >= -128 && value <= 127)
        return 0;
    if (value >= -32768 && value <= 32767)
        return 1;
    if (value >= INT32_MIN && value <= INT32_MAX)
        return 2;
    return 3;
}

u32 PACKED_DATA_TREE::DoubleWidthClass(double value)
{
    const float f = static_cast<float>(value);
    if (!(static_cast<double>(f) == value))
        return 3;
    i16 stored;
    if (!Hundredths(f, stored) || static_cast<float>(stored) / 100.0f != f)
        return 2;
    // |value| <= 327.68 here, so the integer conversion is defined.
    if (static_cast<double>(static_cast<i8>(static_cast<i32>(value))) != value)
        return 1;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Build

namespace
{
struct PACK_LAYOUT
{
    u64 _total = 0;
    bool _ok = true;
};

void MeasureTree(const DATA_NODE& node, bool wide, u32 depth, PACK_LAYOUT& layout)
{
    if (!layout._ok)
        return;
    if (depth >= DATA_NODE::MAX_DEPTH || node.GetChildCount() > MAX_CHILDREN)
    {
        layout._ok = false;
        return;
    }
    layout._total += node.PackedSize(wide);
    for (u32 i = 0; i < node.GetChildCount(); ++i)
        MeasureTree(*node.GetChildAt(i), wide, depth + 1, layout);
}

// Writes the node at offset and its subtree after it; answers the offset past the subtree.
u64 WriteTree(const DATA_NODE& node, u8* data, u64 offset, bool wide)
{
    u8* out = data + offset;
    const u32 kind = node.GetKind();
    u32 flags = kind | DATA_NODE::FLAG_PACKED;
    StoreU32(out + 1, node.GetNameHash());
    u8* payload = out + 5;
    switch (kind)
    {
    case DNK_BOOL:
        payload[0] = node.GetBool() ? 1 : 0;
        break;
    case DNK_INTEGER:
    {
        const i64 value = node.GetInt64();
        const u32 width = PACKED_DATA_TREE::IntegerWidthClass(value);
        flags |= width << DATA_NODE::WIDTH_SHIFT;
        const u64 bits = static_cast<u64>(value);
        for (u32 i = 0; i < (1u << width); ++i)
            payload[i] = static_cast<u8>(bits >> (8 * i));
        break;
    }
    case DNK_DOUBLE:
    {
        const double value = DATA_NODE_REF(&node).GetDouble();
        const u32 width = PACKED_DATA_TREE::DoubleWidthClass(value);
        flags |= width << DATA_NODE::WIDTH_SHIFT;
        const float f = static_cast<float>(value);
        if (width == 0)
            payload[0] = static_cast<u8>(static_cast<i8>(static_cast<i32>(value)));
        else if (width == 1)
        {
            i16 stored = 0;
            Hundredths(f, stored);
            const u16 bits = static_cast<u16>(stored);
            payload[0] = static_cast<u8>(bits);
            payload[1] = static_cast<u8>(bits >> 8);
        }
        else if (width == 2)
            std::memcpy(payload, &f, 4);
        else
            std::memcpy(payload, &value, 8);
        break;
    }
    case DNK_STRING:
    {
        const STRING text = node.GetString();
        StoreU32(payload, static_cast<u32>(text.GetLength()));
        std::memcpy(payload + 4, text.GetData(), text.GetLength());
        break;
    }
    case DNK_BOOL_ARRAY:
    case DNK_INTEGER_ARRAY:
    case DNK_FLOAT_ARRAY:
    {
        flags |= node.GetWidthClass() << DATA_NODE::WIDTH_SHIFT;
        const u32 count = node.GetTypedArrayCount();
        StoreU32(payload, count);
        if (count)
            std::memcpy(payload + 4, node.GetTypedArrayData(),
                        static_cast<u64>(count) * DATA_NODE::ElementWidth(flags));
        break;
    }
    default:
        break;
    }
    u64 end = offset + node.PackedSize(wide);
    if (kind == DNK_ELEMENT || kind == DNK_ARRAY)
    {
        if (wide)
            flags |= DATA_NODE::FLAG_WIDE_OFFSETS;
        const u32 count = node.GetChildCount();
        payload[0] = static_cast<u8>(count);
        payload[1] = static_cast<u8>(count >> 8);
        for (u32 i = 0; i < count; ++i)
        {
            const u32 distance = static_cast<u32>(end - offset);
            if (wide)
                StoreU32(out + 7 + 4 * i, distance);
            else
            {
                u8* p = out + 7 + 3 * i;
                p[0] = static_cast<u8>(distance >> 16);
                p[1] = static_cast<u8>(distance >> 8);
                p[2] = static_cast<u8>(distance);
            }
            end = WriteTree(*node.GetChildAt(i), data, end, wide);
        }
    }
    out[0] = static_cast<u8>(flags);
    return end;
}
} // namespace

bool PACKED_DATA_TREE::Build(const DATA_NODE& root)
{
    Clear();
    PACK_LAYOUT layout;
    bool wide = false;
    MeasureTree(root, wide, 0, layout);
    // A child can lie as far from its parent as the whole tree is long.
    if (layout._ok && layout._total > NARROW_OFFSET_LIMIT)
    {
        wide = true;
        layout = PACK_LAYOUT();
        MeasureTree(root, wide, 0, layout);
    }
    if (!layout._ok || layout._total > 0x7FFFFFFFull)
        return false;
    const u32 size = static_cast<u32>(layout._total);
    _data = static_cast<u8*>(MEM::Allocate(size));
    std::memset(_data, 0, size);
    _size = size;
    WriteTree(root, _data, 0, wide);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Read and validation

void PACKED_DATA_TREE::Clear()
{
    if (_data)
        MEM::Free(_data);
    _data = nullptr;
    _size = 0;
}

namespace
{
struct VALIDATION
{
    const u8* _data;
    u32 _size;
    // Each visit reads at least 5 bytes of a proper tree; shared children would otherwise let a
    // small hostile block cost exponential time.
    u64 _budget;
};

bool ValidateNode(VALIDATION& v, u32 offset, u32 depth)
{
    if (depth >= DATA_NODE::MAX_DEPTH || v._budget == 0)
        return false;
    --v._budget;
    const u64 room = v._size - static_cast<u64>(offset);
    if (room < 5)
        return false;
    const u8* node = v._data + offset;
    if ((node[0] & DATA_NODE::FLAG_PACKED) == 0)
        return false;
    const u32 kind = PACKED_NODE::Kind(node);
    u64 nodeSize = 5;
    switch (kind)
    {
    case DNK_BOOL:
        nodeSize = 6;
        break;
    case DNK_INTEGER:
    case DNK_DOUBLE:
        nodeSize = 5 + (1u << PACKED_NODE::WidthClass(node));
        break;
    case DNK_STRING:
    case DNK_BOOL_ARRAY:
    case DNK_INTEGER_ARRAY:
    case DNK_FLOAT_ARRAY:
    {
        if (room < 9)
            return false;
        u64 width = 1;
        if (kind != DNK_STRING)
        {
            width = DATA_NODE::ElementWidth(node[0]);
            if (width == 0)
                return false;
        }
        nodeSize = 9 + PACKED_NODE::PayloadCount(node) * width;
        break;
    }
    case DNK_ELEMENT:
    case DNK_ARRAY:
        if (room < 7)
            return false;
        nodeSize = 7 + static_cast<u64>(PACKED_NODE::LoadU16(node + 5)) *
                           ((node[0] & DATA_NODE::FLAG_WIDE_OFFSETS) ? 4 : 3);
        break;
    default:
        break;
    }
    if (nodeSize > room)
        return false;
    const u32 count = PACKED_NODE::ChildCount(node);
    for (u32 i = 0; i < count; ++i)
    {
        const u32 distance = PACKED_NODE::ChildOffset(node, i);
        // Offsets point forward, so no walk can loop.
        if (distance == 0 || distance >= room)
            return false;
        if (!ValidateNode(v, offset + distance, depth + 1))
            return false;
    }
    return true;
}
} // namespace

bool PACKED_DATA_TREE::Validate(const u8* data, u32 size)
{
    if (size == 0)
        return true;
    if (!data)
        return false;
    VALIDATION v{data, size, size / 5 + 1};
    return ValidateNode(v, 0, 0);
}

namespace
{
u32 Remaining(VALUE_SERIALIZER& reader)
{
    const u32 size = reader.GetSize();
    const u32 position = reader.GetPosition();
    return position < size ? size - position : 0;
}
} // namespace

bool PACKED_DATA_TREE::Read(VALUE_SERIALIZER& reader)
{
    Clear();
    if (Remaining(reader) < 5)
        return false;
    u8 unused = 0;
    u32 size = 0;
    reader.ReadU8(unused);
    reader.ReadU32(size);
    if (size > Remaining(reader))
        return false;
    u8* data = size ? static_cast<u8*>(MEM::Allocate(size)) : nullptr;
    if (size)
        reader.Read(data, size);
    if (!Validate(data, size))
    {
        if (data)
            MEM::Free(data);
        return false;
    }
    _data = data;
    _size = size;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Stream forms

namespace
{
// Every read is checked against what the reader still holds.
class CHECKED_READER
{
public:
    explicit CHECKED_READER(VALUE_SERIALIZER& reader) : _reader(reader) {}

    u32 Remaining() { return ::KMT::Remaining(_reader); }
    bool Take(void* out, u32 n)
    {
        if (n > Remaining())
            return false;
        if (n)
            _reader.Read(out, n);
        return true;
    }

private:
    VALUE_SERIALIZER& _reader;
};

// Smallest stored node: kind byte, name length, child count.
constexpr u32 MIN_STREAM_NODE = 9;

u32 KindFromLetter(u8 letter)
{
    switch (letter)
    {
    case 'A':
        return DNK_ARRAY;
    case 'B':
        return DNK_BOOL;
    case 'F':
        return DNK_DOUBLE;
    case 'I':
        return DNK_INTEGER;
    case 'O':
        return DNK_ELEMENT;
    case 'S':
        return DNK_STRING;
    default:
        return letter;
    }
}

// Reads n bytes into a scratch block; false when they are not there.
bool TakeText(CHECKED_READER& in, i32 n, STRING& out)
{
    if (n < 0 || static_cast<u32>(n) > in.Remaining())
        return false;
    out.Release();
    if (n == 0)
        return true;
    char* bytes = static_cast<char*>(MEM::Allocate(static_cast<u32>(n)));
    in.Take(bytes, static_cast<u32>(n));
    out.Assign(bytes, n);
    MEM::Free(bytes);
    return true;
}

bool ReadStreamNode(DATA_NODE& node, CHECKED_READER& in, bool letters, u32 depth)
{
    if (depth >= DATA_NODE::MAX_DEPTH)
        return false;
    u8 kindByte = 0;
    if (!in.Take(&kindByte, 1))
        return false;
    const u32 kind = letters ? KindFromLetter(kindByte) : kindByte;
    // The kind fills four bits of the flags; a wider byte would set the packed mark.
    if (kind > DATA_NODE::KIND_MASK)
        return false;
    i32 nameLength = 0;
    STRING text;
    if (!in.Take(&nameLength, 4) || !TakeText(in, nameLength, text))
        return false;
    node.SetName(text.GetData(), text.GetLength());
    switch (kind)
    {
    case DNK_BOOL:
    {
        u8 value = 0;
        if (!in.Take(&value, 1))
            return false;
        node.SetBool(value != 0);
        break;
    }
    case DNK_INTEGER:
    {
        i64 value = 0;
        if (!in.Take(&value, 8))
            return false;
        node.SetInt64(value);
        break;
    }
    case DNK_DOUBLE:
    {
        double value = 0;
        if (!in.Take(&value, 8))
            return false;
        node.SetDouble(value);
        break;
    }
    case DNK_STRING:
    {
        i32 length = 0;
        if (!in.Take(&length, 4) || !TakeText(in, length, text))
            return false;
        node.SetString(text.GetData(), text.GetLength());
        break;
    }
    case DNK_BOOL_ARRAY:
    case DNK_INTEGER_ARRAY:
    case DNK_FLOAT_ARRAY:
    {
        u8 widthBits = 0;
        u32 count = 0;
        if (!in.Take(&widthBits, 1) || !in.Take(&count, 4))
            return false;
        const u32 widthClass = (widthBits & DATA_NODE::WIDTH_MASK) >> DATA_NODE::WIDTH_SHIFT;
        const u64 width = DATA_NODE::ElementWidth(kind | (widthBits & DATA_NODE::WIDTH_MASK));
        if (width == 0 || count * width > in.Remaining())
            return false;
        if (!node.SetTypedArray(kind, widthClass, count, nullptr))
            return false;
        if (!in.Take(const_cast<u8*>(node.GetTypedArrayData()), static_cast<u32>(count * width)))
            return false;
        break;
    }
    default:
        node.SetKind(kind);
        break;
    }
    u32 childCount = 0;
    if (!in.Take(&childCount, 4) || childCount > in.Remaining() / MIN_STREAM_NODE)
        return false;
    for (u32 i = 0; i < childCount; ++i)
    {
        DATA_NODE* child = node.AddChild(nullptr);
        if (!ReadStreamNode(*child, in, letters, depth + 1))
            return false;
    }
    return true;
}
} // namespace

bool DATA_NODE::ReadStream(DATA_NODE& node, VALUE_SERIALIZER& reader, bool letters)
{
    CHECKED_READER in(reader);
    if (ReadStreamNode(node, in, letters, 0))
        return true;
    // Drop what was read, but keep the node where it is in its tree.
    node.DeleteChildren();
    node.SetKind(DNK_ELEMENT);
    return false;
}

bool DATA_NODE::ReadStreamV0(DATA_NODE& node, VALUE_SERIALIZER& reader)
{
    return ReadStream(node, reader, true);
}

bool DATA_NODE::ReadStreamV1(DATA_NODE& node, VALUE_SERIALIZER& reader)
{
    return ReadStream(node, reader, false);
}
} // namespace KMT
