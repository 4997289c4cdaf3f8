// Tests of PROPERTY_TREE records, blocks, links, names and the PROPERTY_NODE forwarders.
#include "kernel/io/property_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace KMT;

namespace
{
u32 OffsetOf(PROPERTY_TREE& tree, const u8* record, u32* block = nullptr)
{
    for (u32 b = 0; b < tree.GetBlockCount(); ++b)
    {
        const u8* start = tree.GetBlock(b);
        if (record >= start && record < start + PROPERTY_TREE::BLOCK_SIZE)
        {
            if (block != nullptr)
                *block = b;
            return static_cast<u32>(record - start);
        }
    }
    return 0xFFFFFFFF;
}

std::string StringValue(const u8* record)
{
    return std::string(reinterpret_cast<const char*>(record + 12), PROPERTY_TREE::LoadU32(record + 8));
}

u8* AddI32(PROPERTY_TREE& tree, const char* name, i32 value, u8* parent)
{
    u8* record = tree.AddChild(PK_I32, name, 12, parent);
    PROPERTY_TREE::StoreU32(record + 8, static_cast<u32>(value));
    return record;
}
} // namespace

TEST(PropertyTree, NameHashes)
{
    PROPERTY_TREE sensitive(0);
    PROPERTY_TREE insensitive(PROPERTY_TREE::FLAG_CASE_INSENSITIVE);
    EXPECT_EQ(sensitive.HashName(""), 0u);
    EXPECT_EQ(sensitive.HashName("a"), 0x61u);
    EXPECT_EQ(sensitive.HashName("abc"), 0xF355C740u);
    EXPECT_EQ(sensitive.HashName("ABC"), 0x4C824CE0u);
    EXPECT_EQ(insensitive.HashName("ABC"), 0xF355C740u);
    // Bytes above 0x7F enter sign-extended and are not lowered.
    EXPECT_EQ(sensitive.HashName("\xC9"), 0xFFFFFFC9u);
    EXPECT_EQ(insensitive.HashName("\xC9"), 0xFFFFFFC9u);
}

TEST(PropertyTree, FreshTreeAndFirstChild)
{
    PROPERTY_TREE tree(0);
    EXPECT_EQ(tree.GetBlockCount(), 0u);
    EXPECT_EQ(tree.GetRoot(), nullptr);
    EXPECT_EQ(tree.GetFill(), 0x10000u);
    u8* child = AddI32(tree, "x", 5, nullptr);
    ASSERT_EQ(tree.GetBlockCount(), 1u);
    EXPECT_EQ(tree.GetRoot(), tree.GetBlock(0));
    EXPECT_EQ(OffsetOf(tree, child), 16u);
    EXPECT_EQ(PROPERTY_TREE::GetKind(tree.GetRoot()), PK_OBJECT);
    EXPECT_EQ(PROPERTY_TREE::GetNameHash(tree.GetRoot()), PROPERTY_TREE::UNNAMED);
    EXPECT_EQ(PROPERTY_TREE::GetFirstChildLink(tree.GetRoot()), MakePropertyLink(0, 16));
    EXPECT_EQ(PROPERTY_TREE::GetNextLink(child), PROPERTY_TREE::END_MARK);
    EXPECT_EQ(PROPERTY_TREE::LoadU32(child) & 0x0FFFFFFF, 0x0FFFFFFFu);
    EXPECT_EQ(tree.GetFill(), 28u);
}

TEST(PropertyTree, NullParentFindsNothing)
{
    PROPERTY_TREE tree(0);
    tree.AddString("name", "one", nullptr);
    EXPECT_EQ(tree.FindChild("name", nullptr), nullptr);
    EXPECT_FALSE(tree.Find("name", nullptr).GetRecord());
    EXPECT_FALSE(tree.FindObject("name", nullptr).IsValid());
    ASSERT_NE(tree.FindChild("name", tree.GetRoot()), nullptr);
    // SetString with a null parent always adds.
    tree.SetString("name", "two", nullptr);
    EXPECT_EQ(PROPERTY_NODE(&tree, tree.GetRoot()).ChildCount(), 2u);
    EXPECT_EQ(StringValue(tree.FindChild("name", tree.GetRoot())), "one");
}

TEST(PropertyTree, NamesAndCase)
{
    PROPERTY_TREE insensitive(PROPERTY_TREE::FLAG_CASE_INSENSITIVE);
    PROPERTY_NODE window = insensitive.AddObject("Window", nullptr);
    EXPECT_EQ(insensitive.FindObject("WINDOW", insensitive.GetRoot()).GetRecord(), window.GetRecord());
    PROPERTY_TREE sensitive(0);
    sensitive.AddObject("Window", nullptr);
    EXPECT_FALSE(sensitive.FindObject("WINDOW", sensitive.GetRoot()).IsValid());
    // FindObject ignores a child of that name that is not an object.
    AddI32(sensitive, "value", 1, nullptr);
    EXPECT_FALSE(sensitive.FindObject("value", sensitive.GetRoot()).IsValid());
    EXPECT_TRUE(sensitive.Find("value", sensitive.GetRoot()).IsValid());

    // The empty name (hash 0) differs from an unnamed record; a name hashing to 0xFFFFFFFF is
    // found among unnamed records.
    PROPERTY_TREE tree(0);
    tree.AddObject(nullptr, nullptr);
    u8* empty = AddI32(tree, "", 3, nullptr);
    EXPECT_EQ(tree.FindChild("", tree.GetRoot()), empty);

    // Texts are kept once per hash, only with the flag.
    PROPERTY_TREE named(PROPERTY_TREE::FLAG_KEEP_NAMES);
    named.AddObject("alpha", nullptr);
    named.AddObject("alpha", nullptr);
    named.AddObject("beta", nullptr);
    EXPECT_EQ(named.GetNameText().GetCount(), 11u);
    EXPECT_STREQ(named.FindNameText(named.HashName("beta")), "beta");
    EXPECT_EQ(named.FindNameText(named.HashName("gamma")), nullptr);
    EXPECT_EQ(tree.GetNameText().GetCount(), 0u);
}

TEST(PropertyTree, ExactFitOpensANewBlock)
{
    PROPERTY_TREE tree(0);
    AddI32(tree, "a", 1, nullptr); // fill 28
    // A string whose record ends exactly at 65536 does not fit.
    const std::string text(65536 - 28 - 12, 'x');
    u8* record = tree.AddString("s", text.c_str(), nullptr);
    u32 block = 99;
    EXPECT_EQ(OffsetOf(tree, record, &block), 0u);
    EXPECT_EQ(block, 1u);
    // One byte less fits behind the first record.
    PROPERTY_TREE other(0);
    AddI32(other, "a", 1, nullptr);
    const std::string shorter(65536 - 28 - 13, 'x');
    record = other.AddString("s", shorter.c_str(), nullptr);
    EXPECT_EQ(OffsetOf(other, record, &block), 28u);
    EXPECT_EQ(block, 0u);
}

TEST(PropertyTree, LargeRecordsTakeRunsOfBlocks)
{
    const std::string text(100000, 'q');
    // A tree that already has its root: the string starts a two-block run at offset 0.
    PROPERTY_TREE tree(0);
    tree.AddBlocks(1);
    u8* record = tree.AddString("big", text.c_str(), nullptr);
    u32 block = 99;
    EXPECT_EQ(OffsetOf(tree, record, &block), 0u);
    EXPECT_EQ(block, 1u);
    EXPECT_EQ(tree.GetBlockCount(), 3u);
    EXPECT_EQ(tree.GetBlock(2), tree.GetBlock(1) + PROPERTY_TREE::BLOCK_SIZE);
    EXPECT_EQ(StringValue(record), text);
    AddI32(tree, "next", 1, nullptr);
    EXPECT_EQ(tree.GetBlockCount(), 4u);

    // A fresh tree: the run also holds the root, so the string starts at 16 of block 0.
    PROPERTY_TREE fresh(0);
    record = fresh.AddString("big", text.c_str(), nullptr);
    EXPECT_EQ(OffsetOf(fresh, record, &block), 16u);
    EXPECT_EQ(block, 0u);
    EXPECT_EQ(fresh.GetBlockCount(), 2u);
    EXPECT_EQ(fresh.GetLastBlockFill(), 34492u);
    EXPECT_EQ(StringValue(fresh.FindChild("big", fresh.GetRoot())), text);
}

TEST(PropertyTree, FirstRecordNearAWholeBlockStaysInsideItsRun)
{
    // A first record of size mod 65536 above 65520 would end past a run sized without the root.
    for (u32 size : {65521u, 65530u, 65535u, 131071u})
    {
        PROPERTY_TREE tree(0);
        const std::string text(size - 12, 'r');
        u8* record = tree.AddString("s", text.c_str(), nullptr);
        ASSERT_NE(record, nullptr);
        const u8* runEnd = tree.GetBlock(tree.GetBlockCount() - 1) + PROPERTY_TREE::BLOCK_SIZE;
        EXPECT_LE(record + size, runEnd) << size;
        EXPECT_EQ(StringValue(record), text);
        EXPECT_LT(tree.GetLastBlockFill(), PROPERTY_TREE::BLOCK_SIZE);
    }
}

TEST(PropertyTree, BlockLimitRefusesRecords)
{
    PROPERTY_TREE tree(0);
    // 4095 blocks of large strings, then the limit.
    const std::string text(65000, 'z');
    u32 added = 0;
    while (tree.AddString("s", text.c_str(), nullptr) != nullptr)
        ++added;
    EXPECT_EQ(tree.GetBlockCount(), PROPERTY_TREE::MAX_BLOCKS);
    EXPECT_EQ(added, PROPERTY_TREE::MAX_BLOCKS); // the first shares block 0 with the root
    EXPECT_EQ(tree.AddChild(PK_I32, "x", 65000, nullptr), nullptr);
    // Small records still fit in what is left of the last block.
    EXPECT_NE(tree.AddChild(PK_I32, "x", 12, nullptr), nullptr);
    EXPECT_EQ(tree.AddChild(PK_STRING, "huge", 0x20000000, nullptr), nullptr);
}

TEST(PropertyTree, RemoveChildKeepsTheChain)
{
    PROPERTY_TREE tree(0);
    PROPERTY_NODE parent = tree.AddObject("p", nullptr);
    u8* only = AddI32(tree, "a", 1, parent.GetRecord());
    tree.RemoveChild(only, parent.GetRecord());
    EXPECT_EQ(PROPERTY_TREE::GetFirstChildLink(parent.GetRecord()), PROPERTY_TREE::END_MARK);
    EXPECT_EQ(PROPERTY_TREE::GetLastChildLink(parent.GetRecord()), PROPERTY_TREE::END_MARK);

    u8* a = AddI32(tree, "a", 1, parent.GetRecord());
    u8* b = AddI32(tree, "b", 2, parent.GetRecord());
    u8* c = AddI32(tree, "c", 3, parent.GetRecord());
    tree.RemoveChild(c, parent.GetRecord());
    EXPECT_EQ(parent.ChildCount(), 2u);
    EXPECT_EQ(tree.GetRecord(PROPERTY_TREE::GetLastChildLink(parent.GetRecord())), b);
    // Appending after the removal links behind the new last child.
    u8* d = AddI32(tree, "d", 4, parent.GetRecord());
    EXPECT_EQ(tree.NextSibling(b).GetRecord(), d);
    tree.RemoveChild(a, parent.GetRecord());
    EXPECT_EQ(parent.FirstChild().GetRecord(), b);
    // A record not in the chain changes nothing.
    tree.RemoveChild(c, parent.GetRecord());
    EXPECT_EQ(parent.ChildCount(), 2u);
}

TEST(PropertyTree, SetStringInPlaceOrMoved)
{
    PROPERTY_TREE tree(0);
    PROPERTY_NODE parent = tree.AddObject("p", nullptr);
    tree.SetString("s", "hello", parent.GetRecord());
    AddI32(tree, "after", 1, parent.GetRecord());
    tree.SetString("s", "hey", parent.GetRecord());
    EXPECT_EQ(parent.FirstChild().GetRecord(), tree.FindChild("s", parent.GetRecord()));
    EXPECT_EQ(StringValue(tree.FindChild("s", parent.GetRecord())), "hey");
    // Longer than stored (3 now): moved to the end.
    tree.SetString("s", "hello!", parent.GetRecord());
    EXPECT_EQ(StringValue(tree.FindChild("s", parent.GetRecord())), "hello!");
    EXPECT_EQ(parent.FirstChild().NextSibling().GetRecord(), tree.FindChild("s", parent.GetRecord()));
    EXPECT_EQ(parent.ChildCount(), 2u);
    // A same-named record of another kind is replaced, never overwritten as text.
    tree.SetString("after", "x", parent.GetRecord());
    EXPECT_EQ(PROPERTY_TREE::GetKind(tree.FindChild("after", parent.GetRecord())), PK_STRING);
}

TEST(PropertyTree, ChildOfAValueIsUnreachable)
{
    PROPERTY_TREE tree(0);
    u8* flag = tree.AddChild(PK_BOOL, "flag", 12, nullptr);
    u8* orphan = AddI32(tree, "orphan", 1, flag);
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(tree.FindChild("orphan", flag), nullptr);
    EXPECT_EQ(tree.FindChild("orphan", tree.GetRoot()), nullptr);
    EXPECT_EQ(PROPERTY_NODE(&tree, tree.GetRoot()).ChildCount(), 1u);
}

TEST(PropertyTree, StringListsAndNodeForwarders)
{
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    PROPERTY_NODE top = tree.AddTopObject("top");
    EXPECT_EQ(tree.FindTopObject("top").GetRecord(), top.GetRecord());
    const char* strings[] = {"ab", nullptr, "c"};
    u8* list = tree.AddStringList("list", strings, 3, top.GetRecord());
    EXPECT_EQ(PROPERTY_TREE::LoadU32(list + 8), 6u);
    EXPECT_EQ(std::memcmp(list + 16, "ab\0\0c\0", 6), 0);

    PROPERTY_NODE array = top.AddArray("items");
    PROPERTY_NODE element = array.AddArrayObject();
    element.AddFloat("f", 2.5f);
    element.AddString("s", "text");
    EXPECT_EQ(array.ChildCount(), 1u);
    EXPECT_EQ(PROPERTY_TREE::GetNameHash(element.GetRecord()), PROPERTY_TREE::UNNAMED);
    PROPERTY_NODE found = top.Find("items").FirstChild().Find("f");
    ASSERT_TRUE(found.IsValid());
    float value = 0;
    std::memcpy(&value, found.GetRecord() + 8, 4);
    EXPECT_EQ(value, 2.5f);
    EXPECT_TRUE(top.FindObject("items").GetRecord() == nullptr); // an array, not an object
    EXPECT_FALSE(found.NextSibling().NextSibling().IsValid());
    EXPECT_FALSE(PROPERTY_NODE().FirstChild().IsValid());
    EXPECT_EQ(PROPERTY_NODE().ChildCount(), 0u);
    EXPECT_FALSE(PROPERTY_NODE().Find("x").IsValid());
}

TEST(PropertyNodeValues, TypedValuesRoundTripAndKindsAreChecked)
{
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    const PROPERTY_NODE root = tree.AddTopObject("root");
    root.AddBool("b", true);
    root.AddI8("c", -3);
    root.AddI16("s", -300);
    root.AddI32("i", -70000);
    root.AddI64("l", -5000000000ll);
    root.AddFloat("f", 2.5f);
    const float q[4] = {1, 2, 3, 4};
    root.AddFloatArray("q", q, 4);
    bool b = false;
    i8 c = 0;
    i16 s = 0;
    i32 i = 0;
    i64 l = 0;
    float f = 0;
    float back[4] = {};
    EXPECT_TRUE(root.ReadBool("b", b) && b);
    EXPECT_TRUE(root.ReadI8("c", c) && c == -3);
    EXPECT_TRUE(root.ReadI16("s", s) && s == -300);
    EXPECT_TRUE(root.ReadI32("i", i) && i == -70000);
    EXPECT_TRUE(root.ReadI64("l", l) && l == -5000000000ll);
    EXPECT_TRUE(root.ReadFloat("f", f) && f == 2.5f);
    EXPECT_TRUE(root.ReadFloatArray("q", back, 4));
    EXPECT_EQ(std::memcmp(q, back, sizeof(q)), 0);
    // Wrong kind or count, missing child: false and nothing written.
    i = 7;
    EXPECT_FALSE(root.ReadI32("f", i));
    EXPECT_FALSE(root.ReadI32("none", i));
    EXPECT_EQ(i, 7);
    EXPECT_FALSE(root.ReadFloatArray("q", back, 3));
}
