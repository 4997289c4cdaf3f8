// MEMBER_TABLE: the ordered, hash-indexed table of a class type's named members, with the
// members' editor metadata and their class descriptions as DATA_NODE trees.
#pragma once

#include "core/array.h"
#include "core/list.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class DATA_NODE;
class MEMBER_TABLE;

struct METADATA_ENTRY
{
    STRING _name;
    STRING _value;
    u8 _flag = 0;
};

class METADATA_LIST
{
public:
    // -1 when not enabled or when no entry has exactly that name.
    i32 Find(const char* name, bool enabled) const;
    // Overwrites the value of the named entry (its flag kept) or appends one; nothing when not enabled.
    void Set(const char* name, const char* value, u8 flag, bool enabled);

    u32 GetCount() const { return _entries.GetCount(); }
    const METADATA_ENTRY& GetEntry(u32 index) const { return _entries[index]; }

private:
    ARRAY<METADATA_ENTRY> _entries;
};

class NAMED_MEMBER
{
public:
    explicit NAMED_MEMBER(const char* name);
    NAMED_MEMBER(const NAMED_MEMBER&) = delete;
    NAMED_MEMBER& operator=(const NAMED_MEMBER&) = delete;
    // Leaves its table first, so the table never holds a dangling member.
    virtual ~NAMED_MEMBER();
    // Called for each member by MEMBER_TABLE::ForEach.
    virtual void Visit(void* argument);
    // Writes "Name" and "IdHash".
    virtual void Describe(DATA_NODE& node) const;

    const STRING& GetName() const { return _name; }
    u32 GetNameHash() const { return _nameHash; }
    MEMBER_TABLE* GetOwner() const { return _owner; }
    // The creator sets the owner before MEMBER_TABLE::Add.
    void SetOwner(MEMBER_TABLE* owner) { _owner = owner; }
    METADATA_LIST& GetMetadata() { return _metadata; }
    const METADATA_LIST& GetMetadata() const { return _metadata; }

protected:
    STRING _name;
    u32 _nameHash = 0;
    MEMBER_TABLE* _owner = nullptr;
    METADATA_LIST _metadata;
};

class TYPED_MEMBER : public NAMED_MEMBER
{
public:
    TYPED_MEMBER(const char* name, const char* parentTypeName);
    ~TYPED_MEMBER() override;
    void Describe(DATA_NODE& node) const override;

    const STRING& GetParentTypeName() const { return _parentTypeName; }
    u32 GetParentTypeHash() const { return _parentTypeHash; }

private:
    STRING _parentTypeName;
    u32 _parentTypeHash = 0;
};

// "Name", "IdHash", "ParentTypeName", "ParentTypeHash", in that order.
void WriteClassDescription(const TYPED_MEMBER& member, DATA_NODE& node);

class MEMBER_TABLE
{
public:
    // The members whose name hashes select one bucket, in the order they were added.
    using BUCKET = LIST<NAMED_MEMBER*>;
    using BUCKET_NODE = BUCKET::NODE;

    // A bucket count of 0 is taken as 1.
    explicit MEMBER_TABLE(u32 bucketCount);
    MEMBER_TABLE(const MEMBER_TABLE&) = delete;
    MEMBER_TABLE& operator=(const MEMBER_TABLE&) = delete;
    // Deletes the members from the last to the first.
    virtual ~MEMBER_TABLE();

    void Add(NAMED_MEMBER* member, bool append);
    // Unlinks the member from its bucket (when there) and from the member array; it is no longer
    // owned by this table.
    void Remove(NAMED_MEMBER* member);
    void ForEach(void* argument);
    void WriteAll(DATA_NODE& node, const char* name) const;

    u32 GetCount() const { return _members.GetCount(); }
    NAMED_MEMBER* GetMember(u32 index) const { return _members[index]; }
    u32 GetBucketCount() const { return _bucketCount; }
    const BUCKET& GetBucket(u32 nameHash) const { return _buckets[nameHash % _bucketCount]; }

private:
    ARRAY<NAMED_MEMBER*> _members;
    BUCKET* _buckets = nullptr;
    u32 _bucketCount = 1;
};
} // namespace KMT
