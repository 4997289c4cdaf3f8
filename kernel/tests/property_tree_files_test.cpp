// Tests of the PROPERTY_TREE file forms: binary image round trips and hostile images, JSON text,
// INI text, and saving and loading through files.
#include "kernel/io/property_tree_file.h"

#include "kernel/io/file.h"
#include "kernel/io/memory_stream.h"
#include "kernel/io/property_tree.h"
#include "testing/scoped_environment.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <algorithm>
#include <vector>

using namespace KMT;

namespace
{
std::vector<u8> StreamBytes(MEMORY_STREAM& stream)
{
    return std::vector<u8>(stream.GetBlock(), stream.GetBlock() + stream.GetSize());
}

std::vector<u8> SaveBinary(PROPERTY_TREE& tree)
{
    MEMORY_STREAM stream;
    PROPERTY_TREE_BINARY_WRITER writer;
    writer._tree = &tree;
    EXPECT_TRUE(writer.Write(nullptr, stream));
    return StreamBytes(stream);
}

// The image inside a saved file.
std::vector<u8> Unpack(const std::vector<u8>& file)
{
    u32 size = 0;
    std::memcpy(&size, file.data(), 4);
    std::vector<u8> image(size);
    uLongf length = size;
    EXPECT_EQ(uncompress(image.data(), &length, file.data() + 4, static_cast<uLong>(file.size() - 4)), Z_OK);
    EXPECT_EQ(length, size);
    return image;
}

// A file around an image, optionally with a stated size that differs from the real one.
std::vector<u8> Pack(const std::vector<u8>& image, i64 statedDelta = 0)
{
    uLongf length = compressBound(static_cast<uLong>(image.size()));
    std::vector<u8> file(4 + length);
    const u32 stated = static_cast<u32>(static_cast<i64>(image.size()) + statedDelta);
    std::memcpy(file.data(), &stated, 4);
    EXPECT_EQ(compress2(file.data() + 4, &length, image.data(), static_cast<uLong>(image.size()), -1), Z_OK);
    file.resize(4 + length);
    return file;
}

bool LoadBinary(PROPERTY_TREE& tree, const std::vector<u8>& file)
{
    MEMORY_STREAM stream(const_cast<u8*>(file.data()), static_cast<u32>(file.size()));
    PROPERTY_TREE_BINARY_READER reader;
    reader._tree = &tree;
    return reader.Read(nullptr, stream);
}

std::string WriteJson(PROPERTY_TREE& tree, u8* first, bool* result = nullptr)
{
    MEMORY_STREAM stream;
    PROPERTY_TREE_JSON_WRITER writer;
    writer._tree = &tree;
    const bool ok = writer.Write(first, stream);
    if (result != nullptr)
        *result = ok;
    return std::string(reinterpret_cast<const char*>(stream.GetBlock()), stream.GetSize());
}

u8* FirstChild(PROPERTY_TREE& tree)
{
    const u32 link = PROPERTY_TREE::GetFirstChildLink(tree.GetRoot());
    return link == PROPERTY_TREE::END_MARK ? nullptr : tree.GetRecord(link);
}

void AddI32(PROPERTY_TREE& tree, const char* name, i32 value, u8* parent)
{
    u8* record = tree.AddChild(PK_I32, name, 12, parent);
    PROPERTY_TREE::StoreU32(record + 8, static_cast<u32>(value));
}

void AddF32(PROPERTY_TREE& tree, const char* name, float value, u8* parent)
{
    u8* record = tree.AddChild(PK_FLOAT, name, 12, parent);
    std::memcpy(record + 8, &value, 4);
}

void BuildSample(PROPERTY_TREE& tree)
{
    PROPERTY_NODE player = tree.AddObject("player", nullptr);
    player.AddString("name", "Ada");
    AddI32(tree, "level", 12, player.GetRecord());
    AddF32(tree, "speed", 1.5f, player.GetRecord());
    PROPERTY_NODE items = player.AddArray("items");
    for (i32 i = 0; i < 3; ++i)
    {
        PROPERTY_NODE item = items.AddArrayObject();
        AddI32(tree, "id", i, item.GetRecord());
    }
    u8* flag = tree.AddChild(PK_BOOL, "alive", 12, player.GetRecord());
    PROPERTY_TREE::StoreU32(flag + 8, 1);
}

// Visits every reachable record: a loaded tree must be safe to walk.
u32 CountRecords(PROPERTY_TREE& tree, const u8* parent, u32 depth = 0)
{
    u32 count = 0;
    for (u32 link = PROPERTY_TREE::GetFirstChildLink(parent); link != PROPERTY_TREE::END_MARK;)
    {
        const u8* child = tree.GetRecord(link);
        ++count;
        if (PROPERTY_TREE::IsParent(child) && depth < 1000)
            count += CountRecords(tree, child, depth + 1);
        link = PROPERTY_TREE::GetNextLink(child);
    }
    return count;
}

// An image of n blocks (the given bytes) and the given name part.
std::vector<u8> Image(u32 n, u32 f, const std::vector<u8>& blocks, const std::vector<u8>& names = {})
{
    std::vector<u8> image(4);
    std::memcpy(image.data(), &n, 4);
    if (n > 0)
    {
        image.resize(8);
        std::memcpy(image.data() + 4, &f, 4);
        image.insert(image.end(), blocks.begin(), blocks.end());
    }
    if (names.empty())
        image.insert(image.end(), {0, 0, 0, 0});
    else
        image.insert(image.end(), names.begin(), names.end());
    return image;
}

void Put32(std::vector<u8>& bytes, std::size_t at, u32 value)
{
    if (bytes.size() < at + 4)
        bytes.resize(at + 4, 0);
    std::memcpy(bytes.data() + at, &value, 4);
}

// A root (offset 0) whose single child is the record at offset 16.
std::vector<u8> RootWithChild(u32 childWord, u32 childHash, const std::vector<u32>& payload)
{
    std::vector<u8> bytes;
    Put32(bytes, 0, (1u << 28) | 0x0FFFFFFF);
    Put32(bytes, 4, 0xFFFFFFFF);
    Put32(bytes, 8, MakePropertyLink(0, 16));
    Put32(bytes, 12, MakePropertyLink(0, 16));
    Put32(bytes, 16, childWord);
    Put32(bytes, 20, childHash);
    for (std::size_t i = 0; i < payload.size(); ++i)
        Put32(bytes, 24 + 4 * i, payload[i]);
    return bytes;
}
} // namespace

TEST(PropertyTreeBinary, EmptyAndRootOnlyImages)
{
    PROPERTY_TREE empty(0);
    const std::vector<u8> file = SaveBinary(empty);
    EXPECT_EQ(Unpack(file), (std::vector<u8>{0, 0, 0, 0, 0, 0, 0, 0}));
    PROPERTY_TREE back(0);
    EXPECT_TRUE(LoadBinary(back, file));
    EXPECT_EQ(back.GetBlockCount(), 0u);

    PROPERTY_TREE rooted(0);
    rooted.AddBlocks(1);
    const std::vector<u8> image = Unpack(SaveBinary(rooted));
    ASSERT_EQ(image.size(), 4u + 4u + 16u + 4u);
    u32 n = 0;
    u32 f = 0;
    std::memcpy(&n, image.data(), 4);
    std::memcpy(&f, image.data() + 4, 4);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(f, 16u);
}

TEST(PropertyTreeBinary, LargeStringImageAndRoundTrip)
{
    PROPERTY_TREE tree(0);
    const std::string text(100000, 's');
    tree.AddString("big", text.c_str(), nullptr);
    const std::vector<u8> file = SaveBinary(tree);
    const std::vector<u8> image = Unpack(file);
    u32 n = 0;
    u32 f = 0;
    std::memcpy(&n, image.data(), 4);
    std::memcpy(&f, image.data() + 4, 4);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(f, 34492u);
    EXPECT_EQ(image.size(), 8u + 65536u + 34492u + 4u);

    PROPERTY_TREE back(0);
    ASSERT_TRUE(LoadBinary(back, file));
    const u8* record = back.FindChild("big", back.GetRoot());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(PROPERTY_TREE::LoadU32(record + 8), 100000u);
    // The loaded tree goes on allocating after the loaded data, and saves the same way.
    back.AddString("more", "tail", nullptr);
    EXPECT_NE(back.FindChild("more", back.GetRoot()), nullptr);
    EXPECT_EQ(back.FindChild("big", back.GetRoot()), record);
}

TEST(PropertyTreeBinary, RoundTripKeepsRecordsNamesAndLinks)
{
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    BuildSample(tree);
    for (i32 i = 0; i < 5000; ++i)
        AddI32(tree, ("k" + std::to_string(i)).c_str(), i, nullptr);
    const std::vector<u8> file = SaveBinary(tree);
    PROPERTY_TREE back(PROPERTY_TREE::FLAG_KEEP_NAMES);
    ASSERT_TRUE(LoadBinary(back, file));
    EXPECT_EQ(back.GetBlockCount(), tree.GetBlockCount());
    EXPECT_EQ(CountRecords(back, back.GetRoot()), CountRecords(tree, tree.GetRoot()));
    EXPECT_EQ(WriteJson(back, FirstChild(back)), WriteJson(tree, FirstChild(tree)));
    EXPECT_EQ(SaveBinary(back), file);
    // A second load into a tree that is not empty is refused.
    EXPECT_FALSE(LoadBinary(back, file));
    const u8* level = back.FindChild("level", back.FindObject("player", back.GetRoot()).GetRecord());
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(PROPERTY_TREE::LoadU32(level + 8), 12u);
}

TEST(PropertyTreeBinary, TruncatedFilesAreRefused)
{
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    BuildSample(tree);
    const std::vector<u8> file = SaveBinary(tree);
    for (std::size_t length = 0; length < file.size(); ++length)
    {
        PROPERTY_TREE back(0);
        const std::vector<u8> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_FALSE(LoadBinary(back, cut)) << length;
        EXPECT_EQ(back.GetBlockCount(), 0u);
    }
}

TEST(PropertyTreeBinary, LyingSizesAreRefused)
{
    PROPERTY_TREE tree(0);
    BuildSample(tree);
    const std::vector<u8> image = Unpack(SaveBinary(tree));
    for (i64 delta : {i64(-1), i64(1), i64(1000), i64(0x7FFFFFF0)})
    {
        PROPERTY_TREE back(0);
        EXPECT_FALSE(LoadBinary(back, Pack(image, delta))) << delta;
        EXPECT_EQ(back.GetBlockCount(), 0u);
    }
    // A huge stated size over a tiny stream is refused before anything is allocated for it.
    std::vector<u8> file = Pack(image);
    Put32(file, 0, 0xFFFFFFF0u);
    PROPERTY_TREE back(0);
    EXPECT_FALSE(LoadBinary(back, file));
}

// Stated sizes up to the top of the 32-bit range pass the ratio check when enough packed bytes
// follow; the reader then inflates only what the stream really holds and refuses the image.
TEST(PropertyTreeBinary, StatedSizesNearTwoToThe32AreRefusedWithoutWrapping)
{
    const std::vector<u8> zeros(8u << 20, 0);
    uLongf length = compressBound(static_cast<uLong>(zeros.size()));
    std::vector<u8> packed(length);
    ASSERT_EQ(compress2(packed.data(), &length, zeros.data(), static_cast<uLong>(zeros.size()), 9), Z_OK);
    packed.resize(length);
    for (u32 stated : {0xFFFFFFFFu, 0xFFFFFFF0u, 0x80000001u, 0x80000000u, 0x7FFFFFFFu})
    {
        SCOPED_TRACE(stated);
        std::vector<u8> file(4);
        std::memcpy(file.data(), &stated, 4);
        file.insert(file.end(), packed.begin(), packed.end());
        // Padding after the stream makes the packed part long enough to claim the stated size.
        file.resize(4 + static_cast<size_t>(stated / 1000) + 1, 0x5A);
        PROPERTY_TREE back(0);
        EXPECT_FALSE(LoadBinary(back, file));
        EXPECT_EQ(back.GetBlockCount(), 0u);
    }
    // More output than stated is refused at the stated size: the stream is cut off there.
    for (u32 stated : {4u, 65536u, (8u << 20) - 1})
    {
        SCOPED_TRACE(stated);
        std::vector<u8> file(4);
        std::memcpy(file.data(), &stated, 4);
        file.insert(file.end(), packed.begin(), packed.end());
        PROPERTY_TREE back(0);
        EXPECT_FALSE(LoadBinary(back, file));
    }
}

TEST(PropertyTreeBinary, HostileImagesAreRefused)
{
    const u32 objectWord = (1u << 28) | 0x0FFFFFFF;
    const u32 intWord = (5u << 28) | 0x0FFFFFFF;
    std::vector<u8> rootOnly;
    Put32(rootOnly, 0, objectWord);
    Put32(rootOnly, 4, 0xFFFFFFFF);
    Put32(rootOnly, 8, PROPERTY_TREE::END_MARK);
    Put32(rootOnly, 12, PROPERTY_TREE::END_MARK);

    struct CASE
    {
        const char* what;
        std::vector<u8> image;
    };
    std::vector<u8> selfLoop = RootWithChild((1u << 28) | 0x0FFFFFFF, 1, {0, 0});
    // The child object's first child is itself: a cycle.
    Put32(selfLoop, 24, MakePropertyLink(0, 16));
    Put32(selfLoop, 28, MakePropertyLink(0, 16));
    std::vector<u8> siblingLoop = RootWithChild(intWord & 0xF0000000u, 1, {0}); // next = (0, 16) itself
    std::vector<u8> badLast = RootWithChild(intWord, 1, {0});
    Put32(badLast, 12, 0); // last child names the root
    std::vector<u8> deep;
    {
        // 300 nested objects, each 16 bytes: beyond the depth bound.
        const u32 levels = 300;
        for (u32 i = 0; i <= levels; ++i)
        {
            const u32 at = i * 16;
            Put32(deep, at, objectWord);
            Put32(deep, at + 4, i == 0 ? 0xFFFFFFFF : i);
            const u32 child = i < levels ? MakePropertyLink(0, at + 16) : PROPERTY_TREE::END_MARK;
            Put32(deep, at + 8, child);
            Put32(deep, at + 12, child);
        }
    }
    std::vector<u8> names = {4, 0, 0, 0, 'a', 'b', 'c', 'd', 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    std::vector<u8> namesBadOffset = {4, 0, 0, 0, 'a', 'b', 'c', 0, 1, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0};
    std::vector<u8> namesBadCount = {4, 0, 0, 0, 'a', 'b', 'c', 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};

    const std::vector<CASE> cases = {
        {"too many blocks", Image(5000, 16, rootOnly)},
        {"fill past a block", Image(1, 70000, rootOnly)},
        {"fill below the root", Image(1, 8, rootOnly)},
        {"blocks past the data", Image(2, 16, rootOnly)},
        {"root not an object", Image(1, 16, RootWithChild(intWord, 1, {0}))},
        {"child link past the data", Image(1, 28,
                                           []
                                           {
                                               std::vector<u8> b = RootWithChild(intWord, 1, {0});
                                               Put32(b, 8, MakePropertyLink(0, 40));
                                               Put32(b, 12, MakePropertyLink(0, 40));
                                               return b;
                                           }())},
        {"child link to another block", Image(1, 28,
                                              []
                                              {
                                                  std::vector<u8> b = RootWithChild(intWord, 1, {0});
                                                  Put32(b, 8, MakePropertyLink(3, 16));
                                                  return b;
                                              }())},
        {"record cut by the end", Image(1, 26, RootWithChild(intWord, 1, {0}))},
        {"string longer than the data",
         Image(1, 28 + 4, RootWithChild((9u << 28) | 0x0FFFFFFF, 1, {1000, 0}))},
        {"typed array longer than the data",
         Image(1, 36, RootWithChild((10u << 28) | 0x0FFFFFFF, 1, {0x10000000, 8, 0}))},
        {"unknown kind", Image(1, 28, RootWithChild((12u << 28) | 0x0FFFFFFF, 1, {0}))},
        {"self-containing object", Image(1, 32, selfLoop)},
        {"sibling cycle", Image(1, 28, siblingLoop)},
        {"last child not the chain's end", Image(1, 28, badLast)},
        {"nesting too deep", Image(1, static_cast<u32>(deep.size()), deep)},
        {"name text without terminator", Image(1, 16, rootOnly, names)},
        {"name offset past the text", Image(1, 16, rootOnly, namesBadOffset)},
        {"entry count past the data", Image(1, 16, rootOnly, namesBadCount)},
        {"name length past the data", Image(0, 0, {}, {200, 0, 0, 0, 'a', 0})},
        {"trailing bytes",
         [&]
         {
             std::vector<u8> image = Image(1, 16, rootOnly);
             image.push_back(0);
             return image;
         }()},
    };
    for (const CASE& c : cases)
    {
        PROPERTY_TREE tree(0);
        EXPECT_FALSE(LoadBinary(tree, Pack(c.image))) << c.what;
        EXPECT_EQ(tree.GetBlockCount(), 0u) << c.what;
    }
    // The well-formed neighbours of these cases load.
    PROPERTY_TREE good(0);
    EXPECT_TRUE(LoadBinary(good, Pack(Image(1, 28, RootWithChild(intWord, 1, {7})))));
    EXPECT_EQ(CountRecords(good, good.GetRoot()), 1u);
    PROPERTY_TREE named(0);
    std::vector<u8> goodNames = {4, 0, 0, 0, 'a', 'b', 'c', 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(LoadBinary(named, Pack(Image(1, 16, rootOnly, goodNames))));
    EXPECT_STREQ(named.FindNameText(1), "abc");
}

TEST(PropertyTreeBinary, CorruptImagesNeverBreakTheReader)
{
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    BuildSample(tree);
    PROPERTY_NODE list = tree.AddArray("list", nullptr);
    for (i32 i = 0; i < 20; ++i)
        AddI32(tree, nullptr, i, list.GetRecord());
    const std::vector<u8> image = Unpack(SaveBinary(tree));
    std::mt19937 random(1234);
    u32 accepted = 0;
    for (u32 round = 0; round < 3000; ++round)
    {
        std::vector<u8> bad = image;
        const u32 flips = 1 + random() % 4;
        for (u32 i = 0; i < flips; ++i)
            bad[random() % bad.size()] ^= static_cast<u8>(1u << (random() % 8));
        PROPERTY_TREE back(PROPERTY_TREE::FLAG_KEEP_NAMES);
        if (LoadBinary(back, Pack(bad)))
        {
            // Whatever was accepted can be walked, extended and written out.
            ++accepted;
            CountRecords(back, back.GetRoot());
            WriteJson(back, FirstChild(back));
            back.AddString("extra", "value", nullptr);
            SaveBinary(back);
        }
        else
            EXPECT_EQ(back.GetBlockCount(), 0u);
    }
    EXPECT_GT(accepted, 0u); // flips inside values are harmless
    // Flipped compressed bytes: refused by zlib or by the checks.
    const std::vector<u8> file = Pack(image);
    for (u32 round = 0; round < 500; ++round)
    {
        std::vector<u8> bad = file;
        bad[4 + random() % (bad.size() - 4)] ^= static_cast<u8>(1u << (random() % 8));
        PROPERTY_TREE back(0);
        if (LoadBinary(back, bad))
            CountRecords(back, back.GetRoot());
    }
}

TEST(PropertyTreeJson, WritesPrettyJson)
{
    PROPERTY_TREE empty(0);
    EXPECT_EQ(WriteJson(empty, nullptr), "{}");

    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    BuildSample(tree);
    const std::string json = WriteJson(tree, FirstChild(tree));
    const std::string expected = "{\n"
                                 "    \"player\": {\n"
                                 "        \"name\": \"Ada\",\n"
                                 "        \"level\": 12,\n"
                                 "        \"speed\": 1.5,\n"
                                 "        \"items\": [\n"
                                 "            {\n"
                                 "                \"id\": 0\n"
                                 "            },\n"
                                 "            {\n"
                                 "                \"id\": 1\n"
                                 "            },\n"
                                 "            {\n"
                                 "                \"id\": 2\n"
                                 "            }\n"
                                 "        ],\n"
                                 "        \"alive\": true\n"
                                 "    }\n"
                                 "}";
    EXPECT_EQ(json, expected);
}

TEST(PropertyTreeJson, ValuesAndTypedArrays)
{
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    AddF32(tree, "f", 0.1f, nullptr);
    u8* wide = tree.AddChild(PK_I64, "big", 16, nullptr);
    const i64 big = -5000000000ll;
    std::memcpy(wide + 8, &big, 8);
    u8* small = tree.AddChild(PK_I8, "small", 12, nullptr);
    small[8] = 0xFE;
    u8* floats = tree.AddChild(PK_TYPED_ARRAY, "vec", 16 + 4, nullptr);
    PROPERTY_TREE::StoreU32(floats + 8, 1);
    PROPERTY_TREE::StoreU32(floats + 12, PK_FLOAT);
    const float one = 1.0f;
    std::memcpy(floats + 16, &one, 4);
    const char* strings[] = {"x", "yz"};
    tree.AddStringList("names", strings, 2, nullptr);
    u8* bools = tree.AddChild(PK_TYPED_ARRAY, "bits", 16 + 2, nullptr);
    PROPERTY_TREE::StoreU32(bools + 8, 2);
    PROPERTY_TREE::StoreU32(bools + 12, PK_BOOL);
    bools[16] = 0;
    bools[17] = 3;
    tree.AddChild(11, "ghost", 12, nullptr);

    bool ok = false;
    const std::string json = WriteJson(tree, FirstChild(tree), &ok);
    EXPECT_TRUE(ok);
    rapidjson::Document document;
    ASSERT_FALSE(document.Parse(json.c_str()).HasParseError()) << json;
    EXPECT_EQ(document["f"].GetDouble(), static_cast<double>(0.1f));
    EXPECT_NE(json.find("0.10000000149011612"), std::string::npos);
    EXPECT_EQ(document["big"].GetInt64(), big);
    EXPECT_EQ(document["small"].GetInt(), -2);
    const rapidjson::Value& vec = document["vec"];
    ASSERT_EQ(vec.Size(), 4u);
    EXPECT_EQ(vec[0].GetInt(), 0);
    EXPECT_EQ(vec[2].GetInt(), -128);
    EXPECT_EQ(vec[3].GetInt(), 63);
    ASSERT_EQ(document["names"].Size(), 2u);
    EXPECT_STREQ(document["names"][1].GetString(), "yz");
    EXPECT_FALSE(document["bits"][0].GetBool());
    EXPECT_TRUE(document["bits"][1].GetBool());
    EXPECT_FALSE(document.HasMember("ghost"));
}

TEST(PropertyTreeJson, NonFiniteAndUnnamedStayWellFormed)
{
    PROPERTY_TREE tree(0); // no name texts: every key is empty
    AddF32(tree, "nan", std::numeric_limits<float>::quiet_NaN(), nullptr);
    u8* inf = tree.AddChild(PK_DOUBLE, "inf", 16, nullptr);
    const double infinity = std::numeric_limits<double>::infinity();
    std::memcpy(inf + 8, &infinity, 8);
    PROPERTY_NODE array = tree.AddArray("arr", nullptr);
    AddI32(tree, nullptr, 4, array.GetRecord());
    array.AddArrayObject();
    const std::string json = WriteJson(tree, FirstChild(tree));
    rapidjson::Document document;
    ASSERT_FALSE(document.Parse(json.c_str()).HasParseError()) << json;
    ASSERT_TRUE(document.IsObject());
    auto member = document.MemberBegin();
    EXPECT_TRUE(member->value.IsNull());
    ++member;
    EXPECT_TRUE(member->value.IsNull());
    ++member;
    ASSERT_TRUE(member->value.IsArray());
    EXPECT_EQ(member->value.Size(), 2u);

    // Nesting beyond the bound is written as null and reported.
    PROPERTY_TREE deep(0);
    PROPERTY_NODE node = deep.AddObject("o", nullptr);
    for (u32 i = 0; i < PROPERTY_TREE_JSON_WRITER::MAX_DEPTH + 10; ++i)
        node = node.AddObject("o");
    bool ok = true;
    const std::string deepJson = WriteJson(deep, FirstChild(deep), &ok);
    EXPECT_FALSE(ok);
    rapidjson::Document parsed;
    EXPECT_FALSE(parsed.Parse(deepJson.c_str()).HasParseError());
}

namespace
{
struct INI_RESULT
{
    bool ok;
    PROPERTY_TREE* tree;
};

bool ParseText(PROPERTY_TREE& tree, const std::string& text)
{
    tree.AddBlocks(1);
    MEMORY_STREAM stream(const_cast<char*>(text.data()), static_cast<u32>(text.size()));
    PROPERTY_TREE_INI_READER reader;
    reader._tree = &tree;
    return reader.Read(tree.GetRoot(), stream);
}
} // namespace

TEST(PropertyTreeIni, ValueTypes)
{
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_CASE_INSENSITIVE);
    ASSERT_TRUE(ParseText(tree, "top = 1\n[S]\n"
                                "a = b = c\nx=\ni = 007\nneg=-12\nbig=99999999999\nlow=-99999999999\n"
                                "f1 = -.5\nf2 = 5.\ns1 = .5\ns2 = +1\ns3 = 1e3\nb1 = TRUE\nb2 = False\n"
                                "dash = -\ndots = 1.2.3\nsemi = v ; not a comment\n"));
    u8* root = tree.GetRoot();
    u8* top = tree.FindChild("top", root);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(PROPERTY_TREE::GetKind(top), PK_I32);
    u8* section = tree.FindObject("s", root).GetRecord();
    ASSERT_NE(section, nullptr);
    struct CASE
    {
        const char* key;
        u32 kind;
        const char* text;
        i32 integer;
        float real;
    };
    const CASE cases[] = {
        {"a", PK_STRING, "b = c", 0, 0},
        {"x", PK_STRING, "", 0, 0},
        {"i", PK_I32, nullptr, 7, 0},
        {"neg", PK_I32, nullptr, -12, 0},
        {"big", PK_I32, nullptr, 2147483647, 0},
        {"low", PK_I32, nullptr, -2147483647 - 1, 0},
        {"f1", PK_FLOAT, nullptr, 0, -0.5f},
        {"f2", PK_FLOAT, nullptr, 0, 5.0f},
        {"s1", PK_STRING, ".5", 0, 0},
        {"s2", PK_STRING, "+1", 0, 0},
        {"s3", PK_STRING, "1e3", 0, 0},
        {"b1", PK_BOOL, nullptr, 1, 0},
        {"b2", PK_BOOL, nullptr, 0, 0},
        {"dash", PK_I32, nullptr, 0, 0},
        {"dots", PK_STRING, "1.2.3", 0, 0},
        {"semi", PK_STRING, "v ; not a comment", 0, 0},
    };
    for (const CASE& c : cases)
    {
        const u8* record = tree.FindChild(c.key, section);
        ASSERT_NE(record, nullptr) << c.key;
        EXPECT_EQ(PROPERTY_TREE::GetKind(record), c.kind) << c.key;
        if (c.kind == PK_STRING)
            EXPECT_EQ(
                std::string(reinterpret_cast<const char*>(record + 12), PROPERTY_TREE::LoadU32(record + 8)),
                c.text)
                << c.key;
        else if (c.kind == PK_FLOAT)
        {
            float value;
            std::memcpy(&value, record + 8, 4);
            EXPECT_EQ(value, c.real) << c.key;
        }
        else
            EXPECT_EQ(static_cast<i32>(PROPERTY_TREE::LoadU32(record + 8)), c.integer) << c.key;
    }
}

TEST(PropertyTreeIni, LinesSectionsAndErrors)
{
    {
        PROPERTY_TREE tree(0);
        EXPECT_TRUE(ParseText(tree, "; comment\r\n\r\n[Video\r\nw = 1\r\n[A]\r\nk=1\r\n[A]\r\nk=2"));
        EXPECT_TRUE(tree.FindObject("Vide", tree.GetRoot()).IsValid());
        EXPECT_EQ(PROPERTY_NODE(&tree, tree.GetRoot()).ChildCount(), 3u);
        const u8* k = tree.FindChild("k", tree.FindObject("A", tree.GetRoot()).GetRecord());
        EXPECT_EQ(PROPERTY_TREE::LoadU32(k + 8), 1u);
    }
    {
        PROPERTY_TREE tree(0);
        EXPECT_FALSE(ParseText(tree, "[S]\na=1\nFullscreen\nb=2\n"));
        u8* section = tree.FindObject("S", tree.GetRoot()).GetRecord();
        EXPECT_NE(tree.FindChild("a", section), nullptr);
        EXPECT_EQ(tree.FindChild("b", section), nullptr);
    }
    {
        // A byte-order mark makes the first line a key line without "=".
        PROPERTY_TREE tree(0);
        EXPECT_FALSE(ParseText(tree, "\xEF\xBB\xBF[S]\na=1\n"));
        EXPECT_EQ(PROPERTY_NODE(&tree, tree.GetRoot()).ChildCount(), 0u);
    }
    {
        PROPERTY_TREE tree(0);
        EXPECT_FALSE(ParseText(tree, ""));
    }
    {
        // "[" alone and stray bytes parse without harm.
        PROPERTY_TREE tree(0);
        EXPECT_TRUE(ParseText(tree, "[\n\x80=\xFF\n=v\nk\x01=1\n"));
        EXPECT_NE(tree.FindObject("", tree.GetRoot()).GetRecord(), nullptr);
    }
    {
        // Zero bytes inside the text end the C text of that line only.
        PROPERTY_TREE tree(0);
        const std::string text("a=1\0junk\nb=2\n", 13);
        EXPECT_TRUE(ParseText(tree, text));
        EXPECT_NE(tree.FindChild("b", tree.GetRoot()), nullptr);
    }
}

TEST(PropertyTreeIni, RandomTextNeverBreaksTheParser)
{
    std::mt19937 random(77);
    const char alphabet[] = "[]=; \t\r\nab1.-\x80\xFF";
    for (u32 round = 0; round < 2000; ++round)
    {
        std::string text(random() % 200, ' ');
        for (char& c : text)
            c = random() % 4 == 0 ? static_cast<char>(random()) : alphabet[random() % (sizeof(alphabet) - 1)];
        PROPERTY_TREE tree(PROPERTY_TREE::FLAG_CASE_INSENSITIVE);
        ParseText(tree, text);
        // Each line adds at most one record (a section or a key).
        const u32 lines = static_cast<u32>(std::count(text.begin(), text.end(), '\n') +
                                           std::count(text.begin(), text.end(), '\r')) +
                          1;
        const u32 records = CountRecords(tree, tree.GetRoot());
        EXPECT_LE(records, lines) << round;
        // Whatever was read is a sound tree: well-formed JSON, and a binary image that loads
        // back to the same records and saves to the same bytes.
        bool written = false;
        const std::string json = WriteJson(tree, FirstChild(tree), &written);
        EXPECT_TRUE(written) << round;
        rapidjson::Document parsed;
        EXPECT_FALSE(parsed.Parse(json.c_str()).HasParseError()) << round;
        const std::vector<u8> image = SaveBinary(tree);
        PROPERTY_TREE back(PROPERTY_TREE::FLAG_CASE_INSENSITIVE);
        ASSERT_TRUE(LoadBinary(back, image)) << round;
        EXPECT_EQ(CountRecords(back, back.GetRoot()), records) << round;
        EXPECT_EQ(SaveBinary(back), image) << round;
        EXPECT_EQ(WriteJson(back, FirstChild(back)), json) << round;
    }
}

TEST(PropertyTreeFiles, SaveAndLoadThroughFiles)
{
    KMT::TESTING::TEMP_FOLDER folder;
    KMT::TESTING::SCOPED_ENVIRONMENT data("XDG_DATA_HOME", folder.Path());
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    BuildSample(tree);
    PROPERTY_TREE_BINARY_WRITER binary;
    ASSERT_TRUE(PROPERTY_TREE::SaveToFile(binary, tree, "saves\\slot1/game.sav", FILE_ROOT_SAVED_GAMES));
    EXPECT_TRUE(DirectoryExists("saves/slot1", FILE_ROOT_SAVED_GAMES));

    PROPERTY_TREE back(PROPERTY_TREE::FLAG_KEEP_NAMES);
    PROPERTY_TREE_BINARY_READER reader;
    ASSERT_TRUE(PROPERTY_TREE::LoadFromFile(reader, back, "saves\\slot1\\game.sav"));
    EXPECT_EQ(WriteJson(back, FirstChild(back)), WriteJson(tree, FirstChild(tree)));
    PROPERTY_TREE missing(0);
    EXPECT_FALSE(PROPERTY_TREE::LoadFromFile(reader, missing, "saves\\none.sav"));

    PROPERTY_TREE_JSON_WRITER json;
    ASSERT_TRUE(PROPERTY_TREE::SaveToFile(json, tree, (folder / "meta.json").c_str(), FILE_ROOT_AS_GIVEN));
    const std::vector<u8> text = KMT::TESTING::ReadWholeFile(folder / "meta.json");
    EXPECT_EQ(std::string(text.begin(), text.end()), WriteJson(tree, FirstChild(tree)));

    KMT::TESTING::WriteWholeFile(folder / "settings.ini", "[A]\nkey = 5\n");
    PROPERTY_TREE ini(PROPERTY_TREE::FLAG_CASE_INSENSITIVE);
    PROPERTY_TREE_INI_READER iniReader;
    ASSERT_TRUE(PROPERTY_TREE::LoadFromFile(iniReader, ini, "settings.ini"));
    EXPECT_NE(ini.FindChild("KEY", ini.FindObject("a", ini.GetRoot()).GetRecord()), nullptr);

    // A folder that cannot be made: the open fails and the save reports it.
    KMT::TESTING::WriteWholeFile(folder / "blocker", "x");
    EXPECT_FALSE(
        PROPERTY_TREE::SaveToFile(binary, tree, (folder / "blocker/f.sav").c_str(), FILE_ROOT_AS_GIVEN));
}
