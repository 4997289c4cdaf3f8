// DATA_NODE: construction, editing, copying, reading of either form and path queries.
#include "kernel/io/data_node.h"

#include "core/mem.h"
#include "kernel/io/packed_data_tree.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace KMT
{
static_assert(std::is_standard_layout_v<DATA_NODE>, "the flags byte must be the node's first byte");

u32 ElfHash(const char* chars, i32 n)
{
    u32 h = 0;
    for (i32 i = 0; i < n; ++i)
    {
        h = (h << 4) + static_cast<u32>(static_cast<i32>(static_cast<i8>(chars[i])));
        const u32 g = h & 0xF0000000u;
        if (g != 0)
            h = (h ^ (g >> 24)) & ~g;
    }
    return h;
}

u32 ElfHash(const char* text)
{
    return text ? ElfHash(text, static_cast<i32>(std::strlen(text))) : 0;
}

namespace
{
// Saturating, NaN-safe conversions: a stored double never reaches an undefined cast.
i64 DoubleToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return INT64_MAX;
    if (value <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<i64>(value);
}

i32 DoubleToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<i32>(value);
}

const char* TextOrEmpty(const char* text)
{
    return text ? text : "";
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and editing

DATA_NODE::DATA_NODE() = default;

DATA_NODE::DATA_NODE(const char* name)
{
    SetName(name);
}

DATA_NODE::DATA_NODE(const char* name, bool value)
{
    SetName(name);
    SetBool(value);
}

DATA_NODE::DATA_NODE(const char* name, i32 value) : DATA_NODE(name, static_cast<i64>(value)) {}

DATA_NODE::DATA_NODE(const char* name, i64 value)
{
    SetName(name);
    SetInt64(value);
}

DATA_NODE::DATA_NODE(const char* name, double value)
{
    SetName(name);
    SetDouble(value);
}

DATA_NODE::DATA_NODE(const char* name, const char* text)
{
    SetName(name);
    SetString(text);
}

DATA_NODE::~DATA_NODE()
{
    Clear();
    _children.Destroy();
    _name.Release();
}

u32 DATA_NODE::ElementWidth(u32 flags)
{
    switch (flags & 0x3F)
    {
    case 0x04:
    case 0x05:
        return 1;
    case 0x15:
        return 2;
    case 0x25:
    case 0x26:
        return 4;
    case 0x35:
    case 0x36:
        return 8;
    default:
        return 0;
    }
}

void DATA_NODE::DeleteChildren()
{
    const u32 count = _children.GetCount();
    for (u32 i = 0; i < count; ++i)
    {
        DATA_NODE* child = _children[i];
        // Detached first, so its destructor does not search this node's array.
        child->_parent = nullptr;
        delete child;
    }
    _children.Clear();
}

void DATA_NODE::Clear()
{
    DeleteChildren();
    if (_parent)
    {
        DATA_NODE* parent = _parent;
        _parent = nullptr;
        parent->RemoveChild(this);
    }
    ClearValue();
}

void DATA_NODE::ClearValue()
{
    const u32 kind = GetKind();
    if (kind == DNK_STRING)
        delete _value._string;
    else if (kind >= DNK_BOOL_ARRAY && kind <= DNK_FLOAT_ARRAY && _value._block)
        MEM::Free(_value._block);
    _value._integer = 0;
}

void DATA_NODE::RemoveChild(DATA_NODE* child)
{
    _children.RemoveValue(child);
}

void DATA_NODE::SetName(const char* name)
{
    SetName(TextOrEmpty(name), name ? static_cast<i32>(std::strlen(name)) : 0);
}

void DATA_NODE::SetName(const char* chars, i32 n)
{
    // The text may be this node's own name.
    STRING copy(chars, n);
    _name = static_cast<STRING&&>(copy);
    _nameHash = ElfHash(_name.GetData(), _name.GetLength());
}

void DATA_NODE::SetString(const char* text)
{
    SetString(TextOrEmpty(text), text ? static_cast<i32>(std::strlen(text)) : 0);
}

void DATA_NODE::SetString(const char* chars, i32 n)
{
    STRING* copy = new STRING(chars, n);
    ClearValue();
    _flags = DNK_STRING;
    _value._string = copy;
}

void DATA_NODE::SetBool(bool value)
{
    ClearValue();
    _flags = DNK_BOOL;
    _value._bool = value ? 1 : 0;
}

void DATA_NODE::SetInt64(i64 value)
{
    ClearValue();
    _flags = DNK_INTEGER;
    _value._integer = value;
}

void DATA_NODE::SetDouble(double value)
{
    ClearValue();
    _flags = DNK_DOUBLE;
    _value._double = value;
}

void DATA_NODE::SetKind(u32 kind)
{
    ClearValue();
    _flags = static_cast<u8>(kind & KIND_MASK);
}

bool DATA_NODE::SetTypedArray(u32 kind, u32 widthClass, u32 count, const void* elements)
{
    const u32 flags = (kind & KIND_MASK) | ((widthClass & 3) << WIDTH_SHIFT);
    const u32 width = ElementWidth(flags);
    if (width == 0 || kind < DNK_BOOL_ARRAY || kind > DNK_FLOAT_ARRAY)
        return false;
    const u64 bytes = 4ull + static_cast<u64>(count) * width;
    if (bytes > 0x7FFFFFFFull)
        return false;
    u8* block = static_cast<u8*>(MEM::Allocate(static_cast<u32>(bytes)));
    std::memcpy(block, &count, 4);
    if (elements)
        std::memcpy(block + 4, elements, bytes - 4);
    else
        std::memset(block + 4, 0, bytes - 4);
    ClearValue();
    _flags = static_cast<u8>(flags);
    _value._block = block;
    return true;
}

u32 DATA_NODE::GetTypedArrayCount() const
{
    const u32 kind = GetKind();
    if (kind < DNK_BOOL_ARRAY || kind > DNK_FLOAT_ARRAY || !_value._block)
        return 0;
    u32 count;
    std::memcpy(&count, _value._block, 4);
    return count;
}

const u8* DATA_NODE::GetTypedArrayData() const
{
    const u32 kind = GetKind();
    if (kind < DNK_BOOL_ARRAY || kind > DNK_FLOAT_ARRAY || !_value._block)
        return nullptr;
    return _value._block + 4;
}

DATA_NODE* DATA_NODE::NewChild(const char* name)
{
    DATA_NODE* child = new DATA_NODE(name);
    AppendChild(child);
    return child;
}

DATA_NODE* DATA_NODE::AddChild(const char* name)
{
    return NewChild(name);
}

DATA_NODE* DATA_NODE::AddInt(const char* name, i64 value)
{
    DATA_NODE* child = NewChild(name);
    child->SetInt64(value);
    return child;
}

DATA_NODE* DATA_NODE::AddDouble(const char* name, double value)
{
    DATA_NODE* child = NewChild(name);
    child->SetDouble(value);
    return child;
}

DATA_NODE* DATA_NODE::AddBool(const char* name, bool value)
{
    DATA_NODE* child = NewChild(name);
    child->SetBool(value);
    return child;
}

DATA_NODE* DATA_NODE::AddString(const char* name, const char* text)
{
    DATA_NODE* child = NewChild(name);
    child->SetString(text);
    return child;
}

DATA_NODE* DATA_NODE::AddArray(const char* name)
{
    DATA_NODE* child = NewChild(name);
    child->_flags = DNK_ARRAY;
    return child;
}

void DATA_NODE::AppendChild(DATA_NODE* node)
{
    _children.PushBack(node);
    node->_parent = this;
}

void DATA_NODE::CopyFrom(const DATA_NODE& source)
{
    for (const DATA_NODE* node = this; node; node = node->_parent)
    {
        if (node == &source)
            return;
    }
    CopyRecursive(source);
}

void DATA_NODE::CopyRecursive(const DATA_NODE& source)
{
    SetName(source._name.GetData(), source._name.GetLength());
    switch (source.GetKind())
    {
    case DNK_BOOL:
        SetBool(source._value._bool != 0);
        break;
    case DNK_INTEGER:
        SetInt64(source._value._integer);
        break;
    case DNK_DOUBLE:
        SetDouble(source._value._double);
        break;
    case DNK_STRING:
    {
        const STRING text = source.GetString();
        SetString(text.GetData(), text.GetLength());
        break;
    }
    case DNK_BOOL_ARRAY:
    case DNK_INTEGER_ARRAY:
    case DNK_FLOAT_ARRAY:
        SetTypedArray(source.GetKind(), source.GetWidthClass(), source.GetTypedArrayCount(),
                      source.GetTypedArrayData());
        break;
    default:
        SetKind(source.GetKind());
        break;
    }
    const u32 count = source._children.GetCount();
    for (u32 i = 0; i < count; ++i)
    {
        const DATA_NODE* sourceChild = source._children[i];
        DATA_NODE* child = AddChild(nullptr);
        child->CopyRecursive(*sourceChild);
    }
}

DATA_NODE* DATA_NODE::AddNameValueItem(const char* text, i64 value)
{
    static const u32 nameHash = ElfHash("name");
    const i32 length = static_cast<i32>(std::strlen(TextOrEmpty(text)));
    DATA_NODE* item = nullptr;
    for (DATA_NODE* child : _children)
    {
        if (!child->_name.IsEmpty())
            continue;
        const DATA_NODE_REF name = DATA_NODE_REF(child).GetChildByHash(nameHash);
        if (name.StringEquals(TextOrEmpty(text), length))
        {
            item = child;
            break;
        }
    }
    if (!item)
    {
        item = AddChild(nullptr);
        item->AddString("name", text);
        item->AddInt("value", 0);
    }
    DATA_NODE* valueNode = item->FindChild("value");
    if (!valueNode)
        valueNode = item->AddChild("value");
    valueNode->SetInt64(value);
    return item;
}

// ---------------------------------------------------------------------------------------------
// Reading, expanded form

DATA_NODE* DATA_NODE::FindChild(const char* name) const
{
    const u32 hash = ElfHash(name);
    for (DATA_NODE* child : _children)
    {
        if (child->_nameHash == hash)
            return child;
    }
    return nullptr;
}

DATA_NODE* DATA_NODE::FindElementChild(const char* elementName, const char* nameText) const
{
    const char* element = TextOrEmpty(elementName);
    const char* text = TextOrEmpty(nameText);
    const i32 elementLength = static_cast<i32>(std::strlen(element));
    const i32 textLength = static_cast<i32>(std::strlen(text));
    for (DATA_NODE* child : _children)
    {
        if (child->GetKind() != DNK_ELEMENT || child->_name.GetLength() != elementLength ||
            std::memcmp(child->_name.GetData(), element, elementLength) != 0)
            continue;
        for (const DATA_NODE* grandChild : child->_children)
        {
            if (grandChild->GetKind() == DNK_STRING && grandChild->_name.GetLength() == 4 &&
                std::memcmp(grandChild->_name.GetData(), "name", 4) == 0 &&
                DATA_NODE_REF(grandChild).StringEquals(text, textLength))
                return child;
        }
    }
    return nullptr;
}

STRING DATA_NODE::ValueToText(const STRING& defaultValue) const
{
    return DATA_NODE_REF(this).GetText(defaultValue);
}

i64 DATA_NODE::ValueToInt64() const
{
    return DATA_NODE_REF(this).GetInt64();
}

u32 DATA_NODE::PackedSize(bool wideOffsets) const
{
    const u32 kind = GetKind();
    switch (kind)
    {
    case DNK_BOOL:
        return 6;
    case DNK_INTEGER:
        return 5 + (1u << PACKED_DATA_TREE::IntegerWidthClass(_value._integer));
    case DNK_DOUBLE:
        return 5 + (1u << PACKED_DATA_TREE::DoubleWidthClass(_value._double));
    case DNK_STRING:
        return 9 + (_value._string ? static_cast<u32>(_value._string->GetLength()) : 0);
    case DNK_BOOL_ARRAY:
    case DNK_INTEGER_ARRAY:
    case DNK_FLOAT_ARRAY:
        return 9 + GetTypedArrayCount() * ElementWidth(_flags);
    case DNK_ELEMENT:
    case DNK_ARRAY:
        return 7 + _children.GetCount() * (wideOffsets ? 4 : 3);
    default:
        return 5;
    }
}

// ---------------------------------------------------------------------------------------------
// Reading, either form

bool DATA_NODE_REF::IsPacked() const
{
    return _node && (*static_cast<const u8*>(_node) & DATA_NODE::FLAG_PACKED) != 0;
}

DATA_NODE* DATA_NODE_REF::GetExpanded() const
{
    if (!_node || IsPacked())
        return nullptr;
    return const_cast<DATA_NODE*>(static_cast<const DATA_NODE*>(_node));
}

u32 DATA_NODE_REF::GetKind() const
{
    // A null reference reads as a kind without a value.
    return _node ? *static_cast<const u8*>(_node) & DATA_NODE::KIND_MASK : DATA_NODE::KIND_MASK;
}

u32 DATA_NODE_REF::GetNameHash() const
{
    if (!_node)
        return 0;
    if (const u8* packed = GetPacked())
        return PACKED_NODE::NameHash(packed);
    return static_cast<const DATA_NODE*>(_node)->_nameHash;
}

u32 DATA_NODE_REF::GetChildCount() const
{
    if (!_node)
        return 0;
    if (const u8* packed = GetPacked())
        return PACKED_NODE::ChildCount(packed);
    return static_cast<const DATA_NODE*>(_node)->_children.GetCount();
}

DATA_NODE_REF DATA_NODE_REF::GetChildAt(u32 index) const
{
    if (const u8* packed = GetPacked())
        return FromPacked(PACKED_NODE::ChildAt(packed, index));
    return DATA_NODE_REF(static_cast<const DATA_NODE*>(_node)->_children[index]);
}

DATA_NODE_REF DATA_NODE_REF::GetParent() const
{
    if (!_node || IsPacked())
        return DATA_NODE_REF();
    return DATA_NODE_REF(static_cast<const DATA_NODE*>(_node)->_parent);
}

DATA_NODE_REF DATA_NODE_REF::GetChild(const char* name) const
{
    return GetChildByHash(ElfHash(name));
}

DATA_NODE_REF DATA_NODE_REF::GetChildByHash(u32 hash) const
{
    const u32 count = GetChildCount();
    for (u32 i = 0; i < count; ++i)
    {
        const DATA_NODE_REF child = GetChildAt(i);
        if (child.GetNameHash() == hash)
            return child;
    }
    return DATA_NODE_REF();
}

i64 DATA_NODE_REF::GetInt64() const
{
    if (!_node)
        return 0;
    switch (GetKind())
    {
    case DNK_BOOL:
        return IsPacked() ? GetPacked()[5] != 0 : static_cast<const DATA_NODE*>(_node)->_value._bool != 0;
    case DNK_INTEGER:
        return IsPacked() ? PACKED_NODE::Integer(GetPacked())
                          : static_cast<const DATA_NODE*>(_node)->_value._integer;
    case DNK_DOUBLE:
        return DoubleToInt64(GetDouble());
    case DNK_STRING:
        return std::strtoll(GetString().GetData(), nullptr, 10);
    default:
        return 0;
    }
}

double DATA_NODE_REF::GetDouble() const
{
    if (!_node)
        return 0.0;
    switch (GetKind())
    {
    case DNK_DOUBLE:
        return IsPacked() ? PACKED_NODE::Double(GetPacked())
                          : static_cast<const DATA_NODE*>(_node)->_value._double;
    case DNK_BOOL:
    case DNK_INTEGER:
        return static_cast<double>(GetInt64());
    case DNK_STRING:
        return std::atof(GetString().GetData());
    default:
        return 0.0;
    }
}

i32 DATA_NODE_REF::GetInt(i32 defaultValue) const
{
    if (!_node)
        return defaultValue;
    switch (GetKind())
    {
    case DNK_BOOL:
    case DNK_INTEGER:
        return static_cast<i32>(GetInt64());
    case DNK_DOUBLE:
        return DoubleToInt32(GetDouble());
    case DNK_STRING:
        return std::atoi(GetString().GetData());
    default:
        return defaultValue;
    }
}

float DATA_NODE_REF::GetFloat(float defaultValue) const
{
    if (!_node)
        return defaultValue;
    switch (GetKind())
    {
    case DNK_BOOL:
    case DNK_INTEGER:
        return static_cast<float>(GetInt64());
    case DNK_DOUBLE:
    case DNK_STRING:
        return static_cast<float>(GetDouble());
    default:
        return defaultValue;
    }
}

bool DATA_NODE_REF::GetBool() const
{
    if (!_node)
        return false;
    switch (GetKind())
    {
    case DNK_BOOL:
        return GetInt64() != 0;
    case DNK_STRING:
        return StringEquals("true", 4);
    default:
        return false;
    }
}

STRING DATA_NODE_REF::GetText(const STRING& defaultValue) const
{
    if (!_node)
        return defaultValue;
    STRING text;
    switch (GetKind())
    {
    case DNK_BOOL:
        text = GetInt64() != 0 ? "true" : "false";
        return text;
    case DNK_INTEGER:
        text.Format("%lld", static_cast<long long>(GetInt64()));
        return text;
    case DNK_DOUBLE:
        text.Format("%lf", GetDouble());
        return text;
    case DNK_STRING:
        return GetString();
    default:
        return defaultValue;
    }
}

STRING DATA_NODE_REF::GetString() const
{
    if (!_node || GetKind() != DNK_STRING)
        return STRING();
    if (const u8* packed = GetPacked())
        return STRING(reinterpret_cast<const char*>(PACKED_NODE::PayloadData(packed)),
                      static_cast<i32>(PACKED_NODE::PayloadCount(packed)));
    const STRING* text = static_cast<const DATA_NODE*>(_node)->_value._string;
    return text ? *text : STRING();
}

bool DATA_NODE_REF::StringEquals(const char* chars, i32 n) const
{
    if (!_node || GetKind() != DNK_STRING)
        return false;
    if (const u8* packed = GetPacked())
        return PACKED_NODE::PayloadCount(packed) == static_cast<u32>(n) &&
               std::memcmp(PACKED_NODE::PayloadData(packed), chars, n) == 0;
    // ClearValue leaves a string node without its text: it reads as empty.
    const STRING* text = static_cast<const DATA_NODE*>(_node)->_value._string;
    const i32 length = text ? text->GetLength() : 0;
    return length == n && (n == 0 || std::memcmp(text->GetData(), chars, n) == 0);
}

// ---------------------------------------------------------------------------------------------
// Paths

bool DATA_PATH::Parse(const char* path)
{
    _count = 0;
    const char* p = TextOrEmpty(path);
    while (*p)
    {
        while (*p == '/')
            ++p;
        if (!*p)
            break;
        const char* start = p;
        while (*p && *p != '/')
            ++p;
        const i32 length = static_cast<i32>(p - start);
        if (_count == MAX_SEGMENTS)
        {
            _count = 0;
            return false;
        }
        SEGMENT& segment = _segments[_count++];
        segment = SEGMENT();
        if (length == 2 && start[0] == '.' && start[1] == '.')
        {
            segment._parentStep = 1;
            continue;
        }
        i32 nameLength = length;
        const char* open = static_cast<const char*>(std::memchr(start, '[', length));
        if (open)
        {
            nameLength = static_cast<i32>(open - start);
            const char* testStart = open + 1;
            const char* close = static_cast<const char*>(std::memchr(testStart, ']', p - testStart));
            const char* testEnd = close ? close : p;
            // Split at '=' keeping the non-empty pieces: a test needs exactly two.
            const char* pieces[3];
            i32 pieceLengths[3];
            i32 pieceCount = 0;
            const char* q = testStart;
            while (q < testEnd && pieceCount < 3)
            {
                const char* pieceStart = q;
                while (q < testEnd && *q != '=')
                    ++q;
                if (q > pieceStart)
                {
                    pieces[pieceCount] = pieceStart;
                    pieceLengths[pieceCount] = static_cast<i32>(q - pieceStart);
                    ++pieceCount;
                }
                if (q < testEnd)
                    ++q;
            }
            if (pieceCount == 2)
            {
                segment._hasTest = 1;
                segment._keyHash = ElfHash(pieces[0], pieceLengths[0]);
                segment._value = pieces[1];
                segment._valueLength = pieceLengths[1];
            }
        }
        segment._wildcard = nameLength == 1 && start[0] == '*';
        segment._hash = ElfHash(start, nameLength);
    }
    return true;
}

namespace
{
bool PassesTest(DATA_NODE_REF node, const DATA_PATH::SEGMENT& segment)
{
    if (!segment._hasTest)
        return true;
    const u32 count = node.GetChildCount();
    for (u32 i = 0; i < count; ++i)
    {
        const DATA_NODE_REF child = node.GetChildAt(i);
        if (child.GetNameHash() == segment._keyHash &&
            child.StringEquals(segment._value, segment._valueLength))
            return true;
    }
    return false;
}

// Depth-first search; stops at the first match when out is null. Each call consumes at least
// one segment, so the recursion is at most eight deep.
bool MatchPath(DATA_NODE_REF node, const DATA_PATH& path, u32 index, DATA_NODE_REF* first,
               ARRAY<DATA_NODE_REF>* all)
{
    if (index == path.GetCount())
    {
        if (all)
        {
            all->PushBack(node);
            return false;
        }
        *first = node;
        return true;
    }
    while (path.GetSegment(index)._parentStep)
    {
        node = node.GetParent();
        if (node.IsNull())
            return false;
        if (++index == path.GetCount())
            return MatchPath(node, path, index, first, all);
    }
    const DATA_PATH::SEGMENT& segment = path.GetSegment(index);
    const u32 count = node.GetChildCount();
    for (u32 i = 0; i < count; ++i)
    {
        const DATA_NODE_REF child = node.GetChildAt(i);
        if (!segment._wildcard && child.GetNameHash() != segment._hash)
            continue;
        if (!PassesTest(child, segment))
            continue;
        if (MatchPath(child, path, index + 1, first, all))
            return true;
    }
    return false;
}
} // namespace

DATA_NODE_REF DATA_NODE::Select(DATA_NODE_REF start, const char* path)
{
    DATA_PATH parsed;
    DATA_NODE_REF found;
    if (start.IsNull() || !parsed.Parse(path))
        return found;
    MatchPath(start, parsed, 0, &found, nullptr);
    return found;
}

ARRAY<DATA_NODE_REF> DATA_NODE::SelectAll(DATA_NODE_REF start, const char* path)
{
    ARRAY<DATA_NODE_REF> all;
    DATA_PATH parsed;
    if (start.IsNull() || !parsed.Parse(path))
        return all;
    MatchPath(start, parsed, 0, nullptr, &all);
    return all;
}
} // namespace KMT
