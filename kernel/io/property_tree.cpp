// PROPERTY_TREE records, blocks, name table and the PROPERTY_NODE forwarders.
#include "kernel/io/property_tree.h"

#include "core/mem.h"

#include <cstring>

namespace KMT
{
PROPERTY_TREE::PROPERTY_TREE(u8 flags) : _flags(flags) {}

PROPERTY_TREE::~PROPERTY_TREE()
{
    for (u8* allocation : _allocations)
        MEM::Free(allocation);
    _allocations.Destroy();
    _blocks.Destroy();
    _nameText.Destroy();
    for (ARRAY<PROPERTY_NAME_ENTRY>& bucket : _buckets)
        bucket.Destroy();
}

u32 PROPERTY_TREE::HashName(const char* name) const
{
    u32 hash = 0;
    const bool lower = (_flags & FLAG_CASE_INSENSITIVE) != 0;
    for (const char* c = name; *c != 0; ++c)
    {
        i32 value = static_cast<signed char>(*c);
        // The C locale's tolower; bytes above 0x7F enter as negative values and stay as they are.
        if (lower && value >= 'A' && value <= 'Z')
            value += 'a' - 'A';
        hash = (hash * 0x811C9DC5u) ^ static_cast<u32>(value);
    }
    return hash;
}

void PROPERTY_TREE::AllocateBlocks(u32 n)
{
    u8* run = static_cast<u8*>(MEM::Allocate(n * BLOCK_SIZE));
    _allocations.PushBack(run);
    for (u32 i = 0; i < n; ++i)
        _blocks.PushBack(run + i * BLOCK_SIZE);
    _cursor = run;
}

bool PROPERTY_TREE::AddBlocks(u32 n)
{
    if (n == 0)
        n = 1;
    const u32 index = _blocks.GetCount();
    if (index + n > MAX_BLOCKS)
        return false;
    _lastLink = MakePropertyLink(index, 0);
    _fill = 0;
    AllocateBlocks(n);
    if (_root == nullptr)
    {
        u8* root = AllocateRecord(PK_OBJECT, ROOT_SIZE);
        StoreU32(root + 8, END_MARK);
        StoreU32(root + 12, END_MARK);
        SetNextLink(root, END_MARK);
        _root = root;
    }
    return true;
}

u8* PROPERTY_TREE::AllocateRecord(u32 kind, u32 size)
{
    if (size > MAX_BLOCKS * BLOCK_SIZE - ROOT_SIZE)
        return nullptr;
    u32 offset = _fill & 0xFFFF;
    if (_fill + size >= BLOCK_SIZE || _blocks.IsEmpty())
    {
        // A fresh tree places its root first: the run must hold it as well, or a record whose
        // size is just below a whole number of blocks would end past its run.
        const u32 needed = size + (_root == nullptr ? ROOT_SIZE : 0);
        if (!AddBlocks((needed >> 16) + 1))
            return nullptr;
        offset = _fill;
    }
    _lastLink = MakePropertyLink(_lastLink & 0xFFFF, offset);
    _fill += size;
    u8* record = _cursor;
    _cursor += size;
    StoreU32(record, (kind << 28) | 0x0FFFFFFFu);
    StoreU32(record + 4, UNNAMED);
    return record;
}

void PROPERTY_TREE::RememberName(u32 hash, const char* name)
{
    ARRAY<PROPERTY_NAME_ENTRY>& bucket = _buckets[hash & (BUCKET_COUNT - 1)];
    for (const PROPERTY_NAME_ENTRY& entry : bucket)
    {
        if (entry._hash == hash)
            return;
    }
    const u32 offset = _nameText.GetCount();
    for (const char* c = name; *c != 0; ++c)
        _nameText.PushBack(*c);
    _nameText.PushBack(0);
    bucket.PushBack(PROPERTY_NAME_ENTRY{hash, offset});
}

const char* PROPERTY_TREE::FindNameText(u32 hash) const
{
    for (const PROPERTY_NAME_ENTRY& entry : _buckets[hash & (BUCKET_COUNT - 1)])
    {
        if (entry._hash == hash && entry._offset < _nameText.GetCount())
            return _nameText.GetData() + entry._offset;
    }
    return nullptr;
}

u8* PROPERTY_TREE::AddChild(u32 kind, const char* name, u32 size, u8* parent)
{
    u8* record = AllocateRecord(kind, size);
    if (record == nullptr)
        return nullptr;
    const u32 link = _lastLink;
    if (parent == nullptr)
        parent = _root;
    if (IsParent(parent))
    {
        const u32 last = GetLastChildLink(parent);
        if (last == END_MARK)
            StoreU32(parent + 8, link);
        else
            SetNextLink(GetRecord(last), link);
        StoreU32(parent + 12, link);
    }
    if (name != nullptr)
    {
        const u32 hash = HashName(name);
        StoreU32(record + 4, hash);
        if ((_flags & FLAG_KEEP_NAMES) != 0)
            RememberName(hash, name);
    }
    return record;
}

u8* PROPERTY_TREE::FindChild(const char* name, u8* parent) const
{
    if (parent == nullptr || !IsParent(parent))
        return nullptr;
    u32 link = GetFirstChildLink(parent);
    if (link == END_MARK)
        return nullptr;
    const u32 hash = HashName(name);
    while (link != END_MARK)
    {
        u8* record = GetRecord(link);
        if (GetNameHash(record) == hash)
            return record;
        link = GetNextLink(record);
    }
    return nullptr;
}

PROPERTY_NODE PROPERTY_TREE::Find(const char* name, u8* parent)
{
    return PROPERTY_NODE(this, FindChild(name, parent));
}

PROPERTY_NODE PROPERTY_TREE::FindObject(const char* name, u8* parent)
{
    u8* record = FindChild(name, parent);
    if (record == nullptr || GetKind(record) != PK_OBJECT)
        return PROPERTY_NODE();
    return PROPERTY_NODE(this, record);
}

static PROPERTY_NODE AddParentRecord(PROPERTY_TREE* tree, u32 kind, const char* name, u8* parent)
{
    u8* record = tree->AddChild(kind, name, 16, parent);
    if (record == nullptr)
        return PROPERTY_NODE();
    PROPERTY_TREE::StoreU32(record + 8, PROPERTY_TREE::END_MARK);
    PROPERTY_TREE::StoreU32(record + 12, PROPERTY_TREE::END_MARK);
    return PROPERTY_NODE(tree, record);
}

PROPERTY_NODE PROPERTY_TREE::AddArray(const char* name, u8* parent)
{
    return AddParentRecord(this, PK_ARRAY, name, parent);
}

PROPERTY_NODE PROPERTY_TREE::AddObject(const char* name, u8* parent)
{
    return AddParentRecord(this, PK_OBJECT, name, parent);
}

u8* PROPERTY_TREE::AddString(const char* name, const char* text, u8* parent)
{
    const u32 length = static_cast<u32>(std::strlen(text));
    u8* record = AddChild(PK_STRING, name, 12 + length, parent);
    if (record == nullptr)
        return nullptr;
    StoreU32(record + 8, length);
    std::memcpy(record + 12, text, length);
    return record;
}

u8* PROPERTY_TREE::AddStringList(const char* name, const char* const* strings, u32 count, u8* parent)
{
    u64 bytes = 0;
    for (u32 i = 0; i < count; ++i)
        bytes += (strings[i] != nullptr ? std::strlen(strings[i]) : 0) + 1;
    if (bytes > MAX_BLOCKS * static_cast<u64>(BLOCK_SIZE))
        return nullptr;
    u8* record = AddChild(PK_TYPED_ARRAY, name, 16 + static_cast<u32>(bytes), parent);
    if (record == nullptr)
        return nullptr;
    StoreU32(record + 8, static_cast<u32>(bytes));
    StoreU32(record + 12, PK_STRING);
    u8* at = record + 16;
    for (u32 i = 0; i < count; ++i)
    {
        const u32 length = strings[i] != nullptr ? static_cast<u32>(std::strlen(strings[i])) : 0;
        if (length != 0)
            std::memcpy(at, strings[i], length);
        at[length] = 0;
        at += length + 1;
    }
    return record;
}

void PROPERTY_TREE::SetString(const char* name, const char* text, u8* parent)
{
    u8* record = FindChild(name, parent);
    if (record == nullptr)
    {
        AddString(name, text, parent);
        return;
    }
    const u32 length = static_cast<u32>(std::strlen(text));
    if (GetKind(record) == PK_STRING && length <= LoadU32(record + 8))
    {
        std::memcpy(record + 12, text, length);
        StoreU32(record + 8, length);
        return;
    }
    RemoveChild(record, parent);
    AddString(name, text, parent);
}

void PROPERTY_TREE::RemoveChild(u8* child, u8* parent)
{
    if (parent == nullptr)
        parent = _root;
    if (parent == nullptr || child == nullptr || !IsParent(parent))
        return;
    u8* previous = nullptr;
    u32 previousLink = END_MARK;
    for (u32 link = GetFirstChildLink(parent); link != END_MARK;)
    {
        u8* record = GetRecord(link);
        const u32 next = GetNextLink(record);
        if (record == child)
        {
            if (previous == nullptr)
            {
                StoreU32(parent + 8, next);
                if (next == END_MARK)
                    StoreU32(parent + 12, END_MARK);
            }
            else
            {
                SetNextLink(previous, next);
                if (next == END_MARK)
                    StoreU32(parent + 12, previousLink);
            }
            return;
        }
        previous = record;
        previousLink = link;
        link = next;
    }
}

PROPERTY_NODE PROPERTY_TREE::NextSibling(u8* record)
{
    if (record == nullptr)
        return PROPERTY_NODE();
    const u32 link = GetNextLink(record);
    if (link == END_MARK)
        return PROPERTY_NODE();
    return PROPERTY_NODE(this, GetRecord(link));
}

u32 PROPERTY_TREE::GetLastBlockFill() const
{
    const u32 count = _blocks.GetCount();
    if (count == 0)
        return 0;
    const u32 current = _lastLink & 0xFFFF;
    const u32 before = count - 1 - current;
    return _fill - before * BLOCK_SIZE;
}

bool PROPERTY_TREE::LoadBlocks(u32 n, u32 lastFill, const u8* bytes)
{
    if (!_blocks.IsEmpty() || n == 0 || n > MAX_BLOCKS || lastFill > BLOCK_SIZE)
        return false;
    if (!AddBlocks(n))
        return false;
    std::memcpy(_blocks[0], bytes, static_cast<u64>(n - 1) * BLOCK_SIZE + lastFill);
    _root = _blocks[0];
    _lastLink = MakePropertyLink(n - 1, 0);
    _fill = lastFill;
    _cursor = _blocks[n - 1] + lastFill;
    return true;
}

void PROPERTY_TREE::LoadNames(const char* text, u32 length, const PROPERTY_NAME_ENTRY* entries, u32 count)
{
    _nameText.Clear();
    _nameText.Reserve(length);
    for (u32 i = 0; i < length; ++i)
        _nameText.PushBack(text[i]);
    for (ARRAY<PROPERTY_NAME_ENTRY>& bucket : _buckets)
        bucket.Clear();
    for (u32 i = 0; i < count; ++i)
        _buckets[entries[i]._hash & (BUCKET_COUNT - 1)].PushBack(entries[i]);
}

PROPERTY_NODE PROPERTY_NODE::AddArray(const char* name) const
{
    return _tree->AddArray(name, _record);
}

PROPERTY_NODE PROPERTY_NODE::AddObject(const char* name) const
{
    return _tree->AddObject(name, _record);
}

PROPERTY_NODE PROPERTY_NODE::AddArrayObject() const
{
    return _tree->AddObject(nullptr, _record);
}

PROPERTY_NODE PROPERTY_NODE::Find(const char* name) const
{
    if (_tree == nullptr)
        return PROPERTY_NODE();
    return _tree->Find(name, _record);
}

PROPERTY_NODE PROPERTY_NODE::FindObject(const char* name) const
{
    if (_tree == nullptr)
        return PROPERTY_NODE();
    return _tree->FindObject(name, _record);
}

PROPERTY_NODE PROPERTY_NODE::NextSibling() const
{
    if (_tree == nullptr)
        return PROPERTY_NODE();
    return _tree->NextSibling(_record);
}

PROPERTY_NODE PROPERTY_NODE::FirstChild() const
{
    if (!IsValid() || !PROPERTY_TREE::IsParent(_record))
        return PROPERTY_NODE();
    const u32 link = PROPERTY_TREE::GetFirstChildLink(_record);
    if (link == PROPERTY_TREE::END_MARK)
        return PROPERTY_NODE();
    return PROPERTY_NODE(_tree, _tree->GetRecord(link));
}

u32 PROPERTY_NODE::ChildCount() const
{
    if (!IsValid() || !PROPERTY_TREE::IsParent(_record))
        return 0;
    u32 count = 0;
    for (u32 link = PROPERTY_TREE::GetFirstChildLink(_record); link != PROPERTY_TREE::END_MARK;
         link = PROPERTY_TREE::GetNextLink(_tree->GetRecord(link)))
        ++count;
    return count;
}

u8* PROPERTY_NODE::AddFloat(const char* name, float value) const
{
    u8* record = _tree->AddChild(PK_FLOAT, name, 12, _record);
    if (record != nullptr)
        std::memcpy(record + 8, &value, 4);
    return record;
}

u8* PROPERTY_NODE::AddString(const char* name, const char* text) const
{
    return _tree->AddString(name, text, _record);
}

namespace
{
template <typename T> u8* AddScalar(PROPERTY_TREE* tree, u8* parent, u32 kind, const char* name, T value)
{
    if (tree == nullptr)
        return nullptr;
    constexpr u32 payload = sizeof(T) > 4 ? sizeof(T) : 4;
    u8* record = tree->AddChild(kind, name, 8 + payload, parent);
    if (record != nullptr)
    {
        // The whole payload, so no stale block bytes go into a save.
        std::memset(record + 8, 0, payload);
        std::memcpy(record + 8, &value, sizeof(T));
    }
    return record;
}

template <typename T> bool ReadScalar(PROPERTY_TREE* tree, u8* parent, u32 kind, const char* name, T& out)
{
    if (tree == nullptr)
        return false;
    const u8* record = tree->FindChild(name, parent);
    if (record == nullptr || PROPERTY_TREE::GetKind(record) != kind)
        return false;
    std::memcpy(&out, record + 8, sizeof(T));
    return true;
}
} // namespace

u8* PROPERTY_NODE::AddBool(const char* name, bool value) const
{
    return AddScalar<u8>(_tree, _record, PK_BOOL, name, value ? 1 : 0);
}

u8* PROPERTY_NODE::AddI8(const char* name, i8 value) const
{
    return AddScalar(_tree, _record, PK_I8, name, value);
}

u8* PROPERTY_NODE::AddI16(const char* name, i16 value) const
{
    return AddScalar(_tree, _record, PK_I16, name, value);
}

u8* PROPERTY_NODE::AddI32(const char* name, i32 value) const
{
    return AddScalar(_tree, _record, PK_I32, name, value);
}

u8* PROPERTY_NODE::AddI64(const char* name, i64 value) const
{
    return AddScalar(_tree, _record, PK_I64, name, value);
}

u8* PROPERTY_NODE::AddFloatArray(const char* name, const float* values, u32 count) const
{
    if (_tree == nullptr)
        return nullptr;
    u8* record = _tree->AddChild(PK_TYPED_ARRAY, name, 16 + count * 4, _record);
    if (record == nullptr)
        return nullptr;
    PROPERTY_TREE::StoreU32(record + 8, count);
    PROPERTY_TREE::StoreU32(record + 12, PK_FLOAT);
    if (count > 0) // an empty list may come without storage
        std::memcpy(record + 16, values, count * 4);
    return record;
}

u8* PROPERTY_NODE::AddI32Array(const char* name, const i32* values, u32 count) const
{
    if (_tree == nullptr)
        return nullptr;
    u8* record = _tree->AddChild(PK_TYPED_ARRAY, name, 16 + count * 4, _record);
    if (record == nullptr)
        return nullptr;
    PROPERTY_TREE::StoreU32(record + 8, count);
    PROPERTY_TREE::StoreU32(record + 12, PK_I32);
    if (count > 0)
        std::memcpy(record + 16, values, count * 4);
    return record;
}

bool PROPERTY_NODE::ReadBool(const char* name, bool& out) const
{
    u8 value = 0;
    if (!ReadScalar(_tree, _record, PK_BOOL, name, value))
        return false;
    out = value != 0;
    return true;
}

bool PROPERTY_NODE::ReadI8(const char* name, i8& out) const
{
    return ReadScalar(_tree, _record, PK_I8, name, out);
}

bool PROPERTY_NODE::ReadI16(const char* name, i16& out) const
{
    return ReadScalar(_tree, _record, PK_I16, name, out);
}

bool PROPERTY_NODE::ReadI32(const char* name, i32& out) const
{
    return ReadScalar(_tree, _record, PK_I32, name, out);
}

bool PROPERTY_NODE::ReadI64(const char* name, i64& out) const
{
    return ReadScalar(_tree, _record, PK_I64, name, out);
}

bool PROPERTY_NODE::ReadFloat(const char* name, float& out) const
{
    return ReadScalar(_tree, _record, PK_FLOAT, name, out);
}

bool PROPERTY_NODE::ReadString(const char* name, const char*& text, u32& length) const
{
    if (_tree == nullptr)
        return false;
    const u8* record = _tree->FindChild(name, _record);
    if (record == nullptr || PROPERTY_TREE::GetKind(record) != PK_STRING)
        return false;
    length = PROPERTY_TREE::LoadU32(record + 8);
    text = reinterpret_cast<const char*>(record + 12);
    return true;
}

bool PROPERTY_NODE::ReadFloatArray(const char* name, float* out, u32 count) const
{
    if (_tree == nullptr)
        return false;
    const u8* record = _tree->FindChild(name, _record);
    if (record == nullptr || PROPERTY_TREE::GetKind(record) != PK_TYPED_ARRAY ||
        PROPERTY_TREE::LoadU32(record + 8) != count || record[12] != PK_FLOAT)
        return false;
    if (count > 0)
        std::memcpy(out, record + 16, count * 4);
    return true;
}

bool PROPERTY_NODE::ReadI32Array(const char* name, ARRAY<i32>& out) const
{
    if (_tree == nullptr)
        return false;
    const u8* record = _tree->FindChild(name, _record);
    if (record == nullptr || PROPERTY_TREE::GetKind(record) != PK_TYPED_ARRAY || record[12] != PK_I32)
        return false;
    const u32 count = PROPERTY_TREE::LoadU32(record + 8);
    // A stored count is believed only as far as the tree's blocks could hold its elements.
    if (static_cast<u64>(count) * 4 > static_cast<u64>(_tree->GetBlockCount()) * PROPERTY_TREE::BLOCK_SIZE)
        return false;
    out.Resize(count);
    if (count > 0)
        std::memcpy(out.GetData(), record + 16, count * 4);
    return true;
}
} // namespace KMT
