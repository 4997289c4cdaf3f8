// Tests of member tables: order, buckets, removal by deletion, metadata and class descriptions.
#include "kernel/io/member_table.h"

#include "kernel/io/data_node.h"
#include "testing/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KMT;

namespace
{
using KMT::TESTING::Text;

// Records visits and deletions; can move itself to another bucket after it was added.
class TEST_MEMBER : public NAMED_MEMBER
{
public:
    TEST_MEMBER(const char* name, std::vector<std::string>* deleted = nullptr)
        : NAMED_MEMBER(name), _deleted(deleted)
    {
    }
    ~TEST_MEMBER() override
    {
        if (_deleted)
            _deleted->push_back(Text(_name));
    }
    void Visit(void* argument) override
    {
        static_cast<std::vector<std::string>*>(argument)->push_back(Text(_name));
    }
    void Rehash(u32 hash) { _nameHash = hash; }

private:
    std::vector<std::string>* _deleted;
};

TEST_MEMBER* AddMember(MEMBER_TABLE& table, const char* name, bool append = true,
                       std::vector<std::string>* deleted = nullptr)
{
    TEST_MEMBER* member = new TEST_MEMBER(name, deleted);
    member->SetOwner(&table);
    table.Add(member, append);
    return member;
}

std::vector<std::string> VisitOrder(MEMBER_TABLE& table)
{
    std::vector<std::string> order;
    table.ForEach(&order);
    return order;
}

u32 BucketCountOf(const MEMBER_TABLE& table, const NAMED_MEMBER* member)
{
    u32 found = 0;
    for (const MEMBER_TABLE::BUCKET_NODE* node = table.GetBucket(member->GetNameHash()).GetFirst(); node;
         node = node->_next)
        found += node->_value == member;
    return found;
}
} // namespace

TEST(MemberTableTest, AddOrderAndBuckets)
{
    MEMBER_TABLE table(1024);
    TEST_MEMBER* a = AddMember(table, "a");
    AddMember(table, "b");
    AddMember(table, "first", false);
    EXPECT_EQ(VisitOrder(table), (std::vector<std::string>{"first", "a", "b"}));
    EXPECT_EQ(a->GetNameHash(), ElfHash("a"));
    EXPECT_EQ(BucketCountOf(table, a), 1u);
    EXPECT_EQ(table.GetBucket(a->GetNameHash()).GetCount(), 1);
}

TEST(MemberTableTest, SingleBucketHoldsEveryMember)
{
    MEMBER_TABLE table(1);
    AddMember(table, "x");
    AddMember(table, "y");
    AddMember(table, "z");
    const MEMBER_TABLE::BUCKET& bucket = table.GetBucket(12345);
    EXPECT_EQ(bucket.GetCount(), 3);
    std::vector<std::string> names;
    for (const MEMBER_TABLE::BUCKET_NODE* node = bucket.GetFirst(); node; node = node->_next)
        names.push_back(Text(node->_value->GetName()));
    EXPECT_EQ(names, (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(bucket.GetLastNode()->_value->GetName(), STRING("z"));

    MEMBER_TABLE zero(0); // taken as one bucket, never a division by zero
    AddMember(zero, "w");
    EXPECT_EQ(zero.GetBucketCount(), 1u);
}

TEST(MemberTableTest, DeletingAMemberLeavesTheTable)
{
    MEMBER_TABLE table(4);
    AddMember(table, "a");
    TEST_MEMBER* b = AddMember(table, "b");
    AddMember(table, "c");
    const u32 hash = b->GetNameHash();
    delete b;
    EXPECT_EQ(VisitOrder(table), (std::vector<std::string>{"a", "c"}));
    for (const MEMBER_TABLE::BUCKET_NODE* node = table.GetBucket(hash).GetFirst(); node; node = node->_next)
        EXPECT_NE(Text(node->_value->GetName()), "b");
}

TEST(MemberTableTest, RemovingAMemberMissingFromItsBucket)
{
    MEMBER_TABLE table(16);
    AddMember(table, "a");
    TEST_MEMBER* moved = AddMember(table, "b");
    const u32 oldHash = moved->GetNameHash();
    moved->Rehash(oldHash + 1);
    table.Remove(moved);
    EXPECT_EQ(VisitOrder(table), (std::vector<std::string>{"a"}));
    EXPECT_EQ(moved->GetOwner(), nullptr);
    // Its old bucket node stays until the table goes; the member is now the caller's.
    delete moved;
}

TEST(MemberTableTest, DestructorDeletesFromLastToFirst)
{
    std::vector<std::string> deleted;
    {
        MEMBER_TABLE table(8);
        AddMember(table, "a", true, &deleted);
        AddMember(table, "b", true, &deleted);
        AddMember(table, "c", true, &deleted);
    }
    EXPECT_EQ(deleted, (std::vector<std::string>{"c", "b", "a"}));
}

TEST(MemberTableTest, MetadataFindAndSet)
{
    METADATA_LIST list;
    list.Set("tip", "first", 1, true);
    list.Set("tip", "second", 2, true);
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(Text(list.GetEntry(0)._value), "second");
    EXPECT_EQ(list.GetEntry(0)._flag, 1);
    EXPECT_EQ(list.Find("tip", true), 0);
    EXPECT_EQ(list.Find("tip", false), -1);
    EXPECT_EQ(list.Find("ti", true), -1);
    EXPECT_EQ(list.Find("tips", true), -1);

    METADATA_LIST disabled;
    disabled.Set("tip", "x", 0, false);
    EXPECT_EQ(disabled.GetCount(), 0u);
    EXPECT_EQ(disabled.Find("tip", true), -1);
}

TEST(MemberTableTest, WriteAllDescribesMembersInOrder)
{
    MEMBER_TABLE table(32);
    AddMember(table, "a");
    TYPED_MEMBER* typed = new TYPED_MEMBER("b", "PARENT");
    typed->SetOwner(&table);
    table.Add(typed, true);

    DATA_NODE node;
    table.WriteAll(node, "X");
    const DATA_NODE* array = node.FindChild("X");
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->GetKind(), DNK_ARRAY);
    ASSERT_EQ(array->GetChildCount(), 2u);

    const DATA_NODE* first = array->GetChildAt(0);
    EXPECT_TRUE(first->GetName().IsEmpty());
    EXPECT_EQ(first->GetKind(), DNK_ELEMENT);
    ASSERT_EQ(first->GetChildCount(), 2u);
    EXPECT_EQ(Text(first->FindChild("Name")->GetString()), "a");
    EXPECT_EQ(first->FindChild("IdHash")->GetKind(), DNK_INTEGER);
    EXPECT_EQ(first->FindChild("IdHash")->GetInt64(), ElfHash("a"));

    const DATA_NODE* second = array->GetChildAt(1);
    const char* names[] = {"Name", "IdHash", "ParentTypeName", "ParentTypeHash"};
    ASSERT_EQ(second->GetChildCount(), 4u);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(Text(second->GetChildAt(i)->GetName()), names[i]);
    EXPECT_EQ(Text(second->GetChildAt(2)->GetString()), "PARENT");
    EXPECT_EQ(second->GetChildAt(3)->GetInt64(), ElfHash("PARENT"));

    std::string json;
    STRING out;
    node.WriteJson(out);
    json.assign(out.GetData(), out.GetLength());
    EXPECT_NE(json.find("\"ParentTypeName\": \"PARENT\""), std::string::npos) << json;
}
