// Tests of the packed document tree: layout and widths, reading in place, the stored form with
// truncated, corrupt and hostile data, and the two stream forms.
#include "kernel/io/packed_data_tree.h"

#include "core/chunk_stream.h"
#include "kernel/io/data_node.h"
#include "kernel/io/value_serializer.h"
#include "testing/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace KMT;

namespace
{
using KMT::TESTING::Text;

// The stored form of a packed tree: an unused byte, the u32 size, the bytes.
std::vector<u8> StoredForm(const u8* data, u32 size)
{
    std::vector<u8> out;
    out.push_back(0);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<u8>(size >> (8 * i)));
    out.insert(out.end(), data, data + size);
    return out;
}

bool ReadPacked(PACKED_DATA_TREE& tree, const std::vector<u8>& bytes)
{
    CHUNK_STREAM stream(bytes.data(), static_cast<u32>(bytes.size()));
    CHUNK_VALUE_READER reader(&stream);
    return tree.Read(reader);
}

// Reads every value of every node, so that the sanitizers see any read past the block.
u64 WalkAll(DATA_NODE_REF node, u32 depth = 0)
{
    u64 sum = node.GetNameHash() + static_cast<u64>(node.GetInt64()) + node.GetText(STRING()).GetLength();
    sum += static_cast<u64>(node.GetFloat(0.f));
    EXPECT_LT(depth, DATA_NODE::MAX_DEPTH);
    for (u32 i = 0; i < node.GetChildCount(); ++i)
        sum += WalkAll(node.GetChildAt(i), depth + 1);
    return sum;
}

// Writer of the stream forms.
class STREAM_WRITER
{
public:
    void Byte(u8 v) { _bytes.push_back(v); }
    void I32(i32 v) { Raw(&v, 4); }
    void U32(u32 v) { Raw(&v, 4); }
    void I64(i64 v) { Raw(&v, 8); }
    void F64(double v) { Raw(&v, 8); }
    void Raw(const void* p, size_t n)
    {
        const u8* b = static_cast<const u8*>(p);
        _bytes.insert(_bytes.end(), b, b + n);
    }
    void Text(const std::string& s)
    {
        I32(static_cast<i32>(s.size()));
        Raw(s.data(), s.size());
    }
    void Head(u8 kind, const std::string& name)
    {
        Byte(kind);
        Text(name);
    }
    std::vector<u8> _bytes;
};

bool ReadStream(DATA_NODE& node, const std::vector<u8>& bytes, bool v0)
{
    CHUNK_STREAM stream(bytes.data(), static_cast<u32>(bytes.size()));
    CHUNK_VALUE_READER reader(&stream);
    return v0 ? DATA_NODE::ReadStreamV0(node, reader) : DATA_NODE::ReadStreamV1(node, reader);
}

// A V1 tree using every kind.
std::vector<u8> SampleV1()
{
    STREAM_WRITER w;
    w.Head(8, "root");
    w.U32(6);
    w.Head(0, "b");
    w.Byte(1);
    w.U32(0);
    w.Head(1, "i");
    w.I64(-40000);
    w.U32(0);
    w.Head(2, "d");
    w.F64(0.25);
    w.U32(0);
    w.Head(3, "s");
    w.Text("hello");
    w.U32(0);
    w.Head(5, "ints");
    w.Byte(0x20);
    w.U32(2);
    w.U32(7);
    w.U32(0xFFFFFFFF);
    w.U32(0);
    w.Head(9, "arr");
    w.U32(1);
    w.Head(1, "");
    w.I64(3);
    w.U32(0);
    return w._bytes;
}
} // namespace

TEST(PackedDataTreeTest, EmptyElementIsSevenBytes)
{
    DATA_NODE root;
    PACKED_DATA_TREE tree;
    ASSERT_TRUE(tree.Build(root));
    ASSERT_EQ(tree.GetSize(), 7u);
    const u8 expected[7] = {0x88, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(tree.GetData(), expected, 7), 0);
    EXPECT_TRUE(tree.GetRoot().IsPacked());
    EXPECT_EQ(root.PackedSize(false), 7u);
}

TEST(PackedDataTreeTest, IntegerWidths)
{
    const struct
    {
        i64 value;
        u32 widthClass;
        u32 size;
    } cases[] = {{0, 0, 6},     {-128, 0, 6},      {127, 0, 6},        {200, 1, 7},       {-32768, 1, 7},
                 {40000, 2, 9}, {INT32_MIN, 2, 9}, {1ll << 40, 3, 13}, {INT64_MIN, 3, 13}};
    for (const auto& c : cases)
    {
        DATA_NODE node("v", c.value);
        PACKED_DATA_TREE tree;
        ASSERT_TRUE(tree.Build(node));
        EXPECT_EQ(tree.GetSize(), c.size) << c.value;
        EXPECT_EQ(tree.GetData()[0], 0x81 | (c.widthClass << 4)) << c.value;
        EXPECT_EQ(tree.GetRoot().GetInt64(), c.value);
        EXPECT_EQ(tree.GetRoot().GetNameHash(), ElfHash("v"));
    }
}

TEST(PackedDataTreeTest, DoubleWidths)
{
    const struct
    {
        double value;
        u32 widthClass;
    } cases[] = {{3.0, 0}, {-128.0, 0}, {0.25, 1}, {200.0, 1}, {-1.5, 1}, {1000.0, 2}, {0.1, 3}, {1e300, 3}};
    for (const auto& c : cases)
    {
        DATA_NODE node("d", c.value);
        PACKED_DATA_TREE tree;
        ASSERT_TRUE(tree.Build(node));
        EXPECT_EQ(PACKED_DATA_TREE::DoubleWidthClass(c.value), c.widthClass) << c.value;
        EXPECT_EQ(tree.GetSize(), 5u + (1u << c.widthClass)) << c.value;
        EXPECT_EQ(tree.GetData()[0], 0x82 | (c.widthClass << 4));
        EXPECT_EQ(tree.GetRoot().GetDouble(), c.value);
    }
}

TEST(PackedDataTreeTest, StringAndChildOffsets)
{
    DATA_NODE root;
    root.AddString("s", "abc");
    root.AddInt("i", 1);
    PACKED_DATA_TREE tree;
    ASSERT_TRUE(tree.Build(root));
    const u8* data = tree.GetData();
    ASSERT_EQ(tree.GetSize(), 13u + 12u + 6u);
    EXPECT_EQ(PACKED_NODE::ChildCount(data), 2u);
    EXPECT_EQ(PACKED_NODE::ChildOffset(data, 0), 13u);
    EXPECT_EQ(PACKED_NODE::ChildOffset(data, 1), 25u);
    const u8* s = data + 13;
    EXPECT_EQ(s[0], 0x83);
    EXPECT_EQ(PACKED_NODE::NameHash(s), ElfHash("s"));
    EXPECT_EQ(PACKED_NODE::PayloadCount(s), 3u);
    EXPECT_EQ(std::memcmp(s + 9, "abc", 3), 0);
    // Three-byte offsets are stored high byte first.
    EXPECT_EQ(data[7], 0);
    EXPECT_EQ(data[8], 0);
    EXPECT_EQ(data[9], 13);
}

TEST(PackedDataTreeTest, PackedNodesReadLikeExpandedOnes)
{
    DATA_NODE root;
    DATA_NODE* a = root.AddChild("a");
    a->AddString("name", "first");
    a->AddInt("value", 5);
    DATA_NODE* b = root.AddChild("a");
    b->AddString("name", "second");
    b->AddDouble("value", 2.5);
    root.AddBool("flag", true);
    const float floats[3] = {1.f, 2.f, 3.f};
    root.AddChild("fa")->SetTypedArray(DNK_FLOAT_ARRAY, 2, 3, floats);

    PACKED_DATA_TREE tree;
    ASSERT_TRUE(tree.Build(root));
    const DATA_NODE_REF packed = tree.GetRoot();
    EXPECT_EQ(DATA_NODE::Select(packed, "a[name=second]/value").GetFloat(0.f), 2.5f);
    EXPECT_EQ(DATA_NODE::Select(packed, "a/value").GetInt(0), 5);
    EXPECT_EQ(DATA_NODE::SelectAll(packed, "*/name").GetCount(), 2u);
    EXPECT_TRUE(DATA_NODE::Select(packed, "a/..").IsNull());
    EXPECT_TRUE(packed.GetChild("flag").GetBool());
    EXPECT_EQ(Text(packed.GetChild("a").GetChild("name").GetString()), "first");
    EXPECT_EQ(packed.GetChild("a").GetExpanded(), nullptr);
    const u8* fa = packed.GetChild("fa").GetPacked();
    ASSERT_NE(fa, nullptr);
    EXPECT_EQ(fa[0], 0x86 | 0x20);
    EXPECT_EQ(PACKED_NODE::PayloadCount(fa), 3u);
    EXPECT_EQ(std::memcmp(PACKED_NODE::PayloadData(fa), floats, sizeof(floats)), 0);
    EXPECT_TRUE(PACKED_DATA_TREE::Validate(tree.GetData(), tree.GetSize()));
}

TEST(PackedDataTreeTest, LargeTreesUseWideOffsets)
{
    DATA_NODE root;
    const std::string big(17u << 20, 'x');
    root.AddString("big", big.c_str());
    root.AddInt("after", 77);
    PACKED_DATA_TREE tree;
    ASSERT_TRUE(tree.Build(root));
    EXPECT_NE(tree.GetData()[0] & DATA_NODE::FLAG_WIDE_OFFSETS, 0);
    EXPECT_EQ(tree.GetRoot().GetChild("after").GetInt64(), 77);
    EXPECT_EQ(tree.GetRoot().GetChild("big").GetString().GetLength(), static_cast<i32>(big.size()));
    EXPECT_TRUE(PACKED_DATA_TREE::Validate(tree.GetData(), tree.GetSize()));
}

TEST(PackedDataTreeTest, UnpackableTreesAreRefused)
{
    DATA_NODE wide;
    for (u32 i = 0; i < 65536; ++i)
        wide.AddBool(nullptr, true);
    PACKED_DATA_TREE tree;
    EXPECT_FALSE(tree.Build(wide));
    EXPECT_EQ(tree.GetSize(), 0u);
    EXPECT_TRUE(tree.GetRoot().IsNull());

    DATA_NODE deep;
    DATA_NODE* node = &deep;
    for (u32 i = 0; i < DATA_NODE::MAX_DEPTH; ++i)
        node = node->AddChild("n");
    EXPECT_FALSE(tree.Build(deep));
}

TEST(PackedDataTreeTest, StoredFormRoundTrip)
{
    DATA_NODE root;
    root.AddString("s", "text");
    root.AddArray("arr")->AddInt(nullptr, -3);
    PACKED_DATA_TREE built;
    ASSERT_TRUE(built.Build(root));
    const std::vector<u8> stored = StoredForm(built.GetData(), built.GetSize());
    PACKED_DATA_TREE read;
    ASSERT_TRUE(ReadPacked(read, stored));
    ASSERT_EQ(read.GetSize(), built.GetSize());
    EXPECT_EQ(std::memcmp(read.GetData(), built.GetData(), built.GetSize()), 0);
    EXPECT_EQ(DATA_NODE::Select(read.GetRoot(), "arr/*").GetInt64(), -3);

    // An empty stored tree reads as an empty tree.
    EXPECT_TRUE(ReadPacked(read, StoredForm(nullptr, 0)));
    EXPECT_TRUE(read.GetRoot().IsNull());
}

TEST(PackedDataTreeTest, TruncatedStoredFormIsRefused)
{
    DATA_NODE root;
    root.AddChild("a")->AddString("b", "value");
    PACKED_DATA_TREE built;
    ASSERT_TRUE(built.Build(root));
    const std::vector<u8> stored = StoredForm(built.GetData(), built.GetSize());
    for (size_t n = 0; n < stored.size(); ++n)
    {
        PACKED_DATA_TREE tree;
        EXPECT_FALSE(ReadPacked(tree, std::vector<u8>(stored.begin(), stored.begin() + n))) << n;
        EXPECT_EQ(tree.GetSize(), 0u);
    }
    // A stored size that claims more than the block, with the block cut to match it.
    std::vector<u8> lying = stored;
    lying[1] = static_cast<u8>(built.GetSize() - 1);
    lying.pop_back();
    PACKED_DATA_TREE tree;
    EXPECT_FALSE(ReadPacked(tree, lying));
}

TEST(PackedDataTreeTest, HostileBlocksAreRefused)
{
    const struct
    {
        const char* what;
        std::vector<u8> bytes;
    } cases[] = {
        {"no packed mark", {0x08, 0, 0, 0, 0, 0, 0}},
        {"child count past the end", {0x88, 0, 0, 0, 0, 2, 0, 0, 0, 10}},
        {"child offset zero loops", {0x88, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
        {"child offset past the end", {0x88, 0, 0, 0, 0, 1, 0, 0, 0, 200}},
        {"wide child offset past the end", {0xC8, 0, 0, 0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"string longer than block", {0x83, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}},
        {"typed array count wraps", {0xB5, 0, 0, 0, 0, 0, 0, 0, 0x20, 1, 2}},
        {"typed array of no width", {0x96, 0, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"integer cut short", {0xB1, 0, 0, 0, 0, 1, 2, 3}},
        {"header cut short", {0x80, 0, 0}},
        {"child without packed mark", {0x88, 0, 0, 0, 0, 1, 0, 0, 0, 10, 0x00, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(PACKED_DATA_TREE::Validate(c.bytes.data(), static_cast<u32>(c.bytes.size()))) << c.what;
        PACKED_DATA_TREE tree;
        EXPECT_FALSE(ReadPacked(tree, StoredForm(c.bytes.data(), static_cast<u32>(c.bytes.size()))))
            << c.what;
    }
}

TEST(PackedDataTreeTest, DeepAndSharedChildrenAreBounded)
{
    // A chain of elements, each with one child right after it: one level too deep.
    std::vector<u8> chain;
    for (u32 i = 0; i < DATA_NODE::MAX_DEPTH + 1; ++i)
    {
        const u8 node[10] = {0x88, 0, 0, 0, 0, 1, 0, 0, 0, 10};
        chain.insert(chain.end(), node, node + 10);
    }
    const u8 leaf[5] = {0x87, 0, 0, 0, 0};
    chain.insert(chain.end(), leaf, leaf + 5);
    EXPECT_FALSE(PACKED_DATA_TREE::Validate(chain.data(), static_cast<u32>(chain.size())));

    // Every node lists the next node twice: 2^60 paths in a few hundred bytes.
    std::vector<u8> shared;
    for (u32 i = 0; i < 60; ++i)
    {
        const u8 node[13] = {0x88, 0, 0, 0, 0, 2, 0, 0, 0, 13, 0, 0, 13};
        shared.insert(shared.end(), node, node + 13);
    }
    shared.insert(shared.end(), leaf, leaf + 5);
    EXPECT_FALSE(PACKED_DATA_TREE::Validate(shared.data(), static_cast<u32>(shared.size())));
}

TEST(PackedDataTreeTest, CorruptedBytesNeverReadOutOfBounds)
{
    DATA_NODE root;
    DATA_NODE* a = root.AddChild("a");
    a->AddString("name", "x");
    a->AddDouble("d", 0.1);
    a->AddInt("i", 1 << 20);
    const i16 shorts[2] = {1, -1};
    root.AddChild("ia")->SetTypedArray(DNK_INTEGER_ARRAY, 1, 2, shorts);
    root.AddArray("arr")->AddBool(nullptr, false);
    PACKED_DATA_TREE built;
    ASSERT_TRUE(built.Build(root));
    const std::vector<u8> original(built.GetData(), built.GetData() + built.GetSize());

    std::mt19937 random(1234);
    u32 accepted = 0;
    for (u32 round = 0; round < 4000; ++round)
    {
        std::vector<u8> bytes = original;
        const u32 flips = 1 + random() % 4;
        for (u32 f = 0; f < flips; ++f)
            bytes[random() % bytes.size()] = static_cast<u8>(random());
        // An exactly-sized heap copy, so a read past the end is seen by the sanitizers.
        std::vector<u8> stored = StoredForm(bytes.data(), static_cast<u32>(bytes.size()));
        PACKED_DATA_TREE tree;
        if (ReadPacked(tree, stored))
        {
            ++accepted;
            WalkAll(tree.GetRoot());
            DATA_NODE::SelectAll(tree.GetRoot(), "*/*");
        }
    }
    EXPECT_GT(accepted, 0u);
}

// ---------------------------------------------------------------------------------------------
// Stream forms

TEST(PackedDataTreeTest, StreamV0LetterKinds)
{
    STREAM_WRITER w;
    w.Head('S', "n");
    w.Text("x");
    w.U32(0);
    DATA_NODE node;
    ASSERT_TRUE(ReadStream(node, w._bytes, true));
    EXPECT_EQ(node.GetKind(), DNK_STRING);
    EXPECT_EQ(Text(node.GetName()), "n");
    EXPECT_EQ(Text(node.GetString()), "x");

    const struct
    {
        u8 letter;
        u32 kind;
    } letters[] = {
        {'A', DNK_ARRAY}, {'O', DNK_ELEMENT}, {'B', DNK_BOOL}, {'I', DNK_INTEGER}, {'F', DNK_DOUBLE}};
    for (const auto& l : letters)
    {
        STREAM_WRITER v;
        v.Head(l.letter, "k");
        if (l.kind == DNK_BOOL)
            v.Byte(1);
        else if (l.kind == DNK_INTEGER)
            v.I64(5);
        else if (l.kind == DNK_DOUBLE)
            v.F64(5.0);
        v.U32(0);
        DATA_NODE n;
        ASSERT_TRUE(ReadStream(n, v._bytes, true)) << l.letter;
        EXPECT_EQ(n.GetKind(), l.kind) << l.letter;
    }
}

TEST(PackedDataTreeTest, StreamV1ReadsEveryKindAndPacks)
{
    DATA_NODE root;
    ASSERT_TRUE(ReadStream(root, SampleV1(), false));
    EXPECT_EQ(Text(root.GetName()), "root");
    ASSERT_EQ(root.GetChildCount(), 6u);
    EXPECT_TRUE(root.FindChild("b")->GetBool());
    EXPECT_EQ(root.FindChild("i")->GetInt64(), -40000);
    EXPECT_EQ(root.FindChild("d")->GetFloat(0.f), 0.25f);
    EXPECT_EQ(Text(root.FindChild("s")->GetString()), "hello");
    const DATA_NODE* ints = root.FindChild("ints");
    EXPECT_EQ(ints->GetFlags(), 0x25u);
    EXPECT_EQ(ints->GetTypedArrayCount(), 2u);
    EXPECT_EQ(root.FindChild("arr")->GetChildAt(0)->GetParent(), root.FindChild("arr"));

    PACKED_DATA_TREE tree;
    ASSERT_TRUE(tree.Build(root));
    EXPECT_EQ(DATA_NODE::Select(tree.GetRoot(), "i").GetInt64(), -40000);
    EXPECT_EQ(DATA_NODE::Select(tree.GetRoot(), "arr/*").GetInt64(), 3);
}

TEST(PackedDataTreeTest, TruncatedStreamsAreRefused)
{
    const std::vector<u8> full = SampleV1();
    for (size_t n = 0; n < full.size(); ++n)
    {
        DATA_NODE node;
        EXPECT_FALSE(ReadStream(node, std::vector<u8>(full.begin(), full.begin() + n), false)) << n;
        EXPECT_EQ(node.GetChildCount(), 0u);
    }
}

TEST(PackedDataTreeTest, HostileStreamCountsAreRefused)
{
    std::vector<std::vector<u8>> cases;
    {
        STREAM_WRITER w; // child count far beyond the data
        w.Head(8, "r");
        w.U32(0xFFFFFFFF);
        cases.push_back(w._bytes);
    }
    {
        STREAM_WRITER w; // negative name length
        w.Byte(8);
        w.I32(-1);
        w.U32(0);
        cases.push_back(w._bytes);
    }
    {
        STREAM_WRITER w; // string longer than the data
        w.Head(3, "s");
        w.I32(0x7FFFFFFF);
        w.U32(0);
        cases.push_back(w._bytes);
    }
    {
        STREAM_WRITER w; // typed array count times width beyond the data
        w.Head(6, "f");
        w.Byte(0x30);
        w.U32(0x40000000);
        w.U32(0);
        cases.push_back(w._bytes);
    }
    {
        STREAM_WRITER w; // typed array without a width
        w.Head(6, "f");
        w.Byte(0x00);
        w.U32(0);
        w.U32(0);
        cases.push_back(w._bytes);
    }
    {
        STREAM_WRITER w; // a kind byte that would set the packed mark
        w.Head(0x88, "k");
        w.U32(0);
        cases.push_back(w._bytes);
    }
    {
        STREAM_WRITER w; // nesting past the depth bound
        for (u32 i = 0; i <= DATA_NODE::MAX_DEPTH; ++i)
        {
            w.Head(8, "");
            w.U32(1);
        }
        w.Head(8, "");
        w.U32(0);
        cases.push_back(w._bytes);
    }
    for (size_t i = 0; i < cases.size(); ++i)
    {
        DATA_NODE node;
        EXPECT_FALSE(ReadStream(node, cases[i], false)) << i;
        EXPECT_EQ(node.GetChildCount(), 0u) << i;
    }
}
