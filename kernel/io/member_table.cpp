// MEMBER_TABLE, NAMED_MEMBER, TYPED_MEMBER and METADATA_LIST.
#include "kernel/io/member_table.h"

#include "core/mem.h"
#include "kernel/io/data_node.h"

#include <cstring>
#include <new>

namespace KMT
{
namespace
{
bool SameText(const STRING& a, const char* b)
{
    const i32 length = static_cast<i32>(std::strlen(b));
    return a.GetLength() == length && std::memcmp(a.GetData(), b, length) == 0;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// METADATA_LIST

i32 METADATA_LIST::Find(const char* name, bool enabled) const
{
    if (!enabled)
        return -1;
    const char* text = name ? name : "";
    for (u32 i = 0; i < _entries.GetCount(); ++i)
    {
        if (SameText(_entries[i]._name, text))
            return static_cast<i32>(i);
    }
    return -1;
}

void METADATA_LIST::Set(const char* name, const char* value, u8 flag, bool enabled)
{
    if (!enabled)
        return;
    const i32 index = Find(name, true);
    if (index >= 0)
    {
        _entries[static_cast<u32>(index)]._value = value ? value : "";
        return;
    }
    METADATA_ENTRY entry;
    entry._name = name ? name : "";
    entry._value = value ? value : "";
    entry._flag = flag;
    _entries.PushBack(static_cast<METADATA_ENTRY&&>(entry));
}

// ---------------------------------------------------------------------------------------------
// Members

NAMED_MEMBER::NAMED_MEMBER(const char* name) : _name(name ? name : ""), _nameHash(ElfHash(name)) {}

NAMED_MEMBER::~NAMED_MEMBER()
{
    if (_owner)
        _owner->Remove(this);
}

void NAMED_MEMBER::Visit(void*) {}

void NAMED_MEMBER::Describe(DATA_NODE& node) const
{
    node.AddString("Name", _name.GetData());
    node.AddInt("IdHash", _nameHash);
}

TYPED_MEMBER::TYPED_MEMBER(const char* name, const char* parentTypeName)
    : NAMED_MEMBER(name), _parentTypeName(parentTypeName ? parentTypeName : ""),
      _parentTypeHash(ElfHash(parentTypeName))
{
}

TYPED_MEMBER::~TYPED_MEMBER()
{
    _parentTypeName.Release();
}

void TYPED_MEMBER::Describe(DATA_NODE& node) const
{
    WriteClassDescription(*this, node);
}

void WriteClassDescription(const TYPED_MEMBER& member, DATA_NODE& node)
{
    node.AddString("Name", member.GetName().GetData());
    node.AddInt("IdHash", member.GetNameHash());
    node.AddString("ParentTypeName", member.GetParentTypeName().GetData());
    node.AddInt("ParentTypeHash", member.GetParentTypeHash());
}

// ---------------------------------------------------------------------------------------------
// MEMBER_TABLE

MEMBER_TABLE::MEMBER_TABLE(u32 bucketCount) : _bucketCount(bucketCount ? bucketCount : 1)
{
    _buckets = static_cast<BUCKET*>(MEM::Allocate(_bucketCount * static_cast<u32>(sizeof(BUCKET))));
    for (u32 i = 0; i < _bucketCount; ++i)
        new (_buckets + i) BUCKET();
}

MEMBER_TABLE::~MEMBER_TABLE()
{
    // Each member's destructor removes it from this table, so deleting from the end keeps the
    // remaining indexes valid.
    while (_members.GetCount() != 0)
    {
        NAMED_MEMBER* member = _members.GetLastElement();
        if (member->GetOwner() != this)
            Remove(member);
        delete member;
    }
    for (u32 i = 0; i < _bucketCount; ++i)
        _buckets[i].~BUCKET();
    MEM::Free(_buckets);
    _members.Destroy();
}

void MEMBER_TABLE::Add(NAMED_MEMBER* member, bool append)
{
    if (append)
        _members.PushBack(member);
    else
        _members.Insert(_members.Begin(), member);
    _buckets[member->GetNameHash() % _bucketCount].PushBack(member);
}

void MEMBER_TABLE::Remove(NAMED_MEMBER* member)
{
    _buckets[member->GetNameHash() % _bucketCount].Remove(member);
    _members.RemoveValue(member);
    if (member->GetOwner() == this)
        member->SetOwner(nullptr);
}

void MEMBER_TABLE::ForEach(void* argument)
{
    for (u32 i = 0; i < _members.GetCount(); ++i)
        _members[i]->Visit(argument);
}

void MEMBER_TABLE::WriteAll(DATA_NODE& node, const char* name) const
{
    DATA_NODE* array = node.AddArray(name);
    for (u32 i = 0; i < _members.GetCount(); ++i)
        _members[i]->Describe(*array->AddChild(nullptr));
}
} // namespace KMT
