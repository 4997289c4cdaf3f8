// Property tree of 100,000 records: build, binary save and load, JSON save; beside RapidJSON
// building, writing and parsing the same content as a document.
#include "kernel/io/memory_stream.h"
#include "kernel/io/property_tree.h"
#include "kernel/io/property_tree_file.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>
#include <string>
#include <vector>

using namespace KMT;

namespace
{
// 10,000 entities of 10 records each (the object and nine values): 100,000 records.
constexpr u32 ENTITIES = 10000;

const char* const NAMES[] = {"crate", "door", "lamp", "guard", "chest", "lever", "rope", "torch"};

void AddValue(PROPERTY_TREE& tree, u32 kind, const char* name, const void* value, u32 width, u8* parent)
{
    u8* record = tree.AddChild(kind, name, 8 + (width < 4 ? 4 : width), parent);
    PROPERTY_TREE::StoreU32(record + 8, 0);
    std::memcpy(record + 8, value, width);
}

void BuildTree(PROPERTY_TREE& tree)
{
    PROPERTY_NODE entities = tree.AddArray("entities", nullptr);
    for (u32 i = 0; i < ENTITIES; ++i)
    {
        PROPERTY_NODE entity = entities.AddArrayObject();
        u8* parent = entity.GetRecord();
        const i32 id = static_cast<i32>(i);
        const float x = static_cast<float>(i) * 0.5f;
        const float y = static_cast<float>(i % 100);
        const float z = -static_cast<float>(i) * 0.25f;
        const i32 health = static_cast<i32>(i % 250);
        const u8 alive = (i & 1) != 0;
        const double score = static_cast<double>(i) * 1.125;
        AddValue(tree, PK_I32, "id", &id, 4, parent);
        tree.AddString("name", NAMES[i % 8], parent);
        AddValue(tree, PK_FLOAT, "x", &x, 4, parent);
        AddValue(tree, PK_FLOAT, "y", &y, 4, parent);
        AddValue(tree, PK_FLOAT, "z", &z, 4, parent);
        AddValue(tree, PK_I32, "health", &health, 4, parent);
        AddValue(tree, PK_BOOL, "alive", &alive, 1, parent);
        tree.AddString("tag", "level_01", parent);
        AddValue(tree, PK_DOUBLE, "score", &score, 8, parent);
    }
}

void BuildDocument(rapidjson::Document& document)
{
    document.SetObject();
    auto& allocator = document.GetAllocator();
    rapidjson::Value entities(rapidjson::kArrayType);
    entities.Reserve(ENTITIES, allocator);
    for (u32 i = 0; i < ENTITIES; ++i)
    {
        rapidjson::Value entity(rapidjson::kObjectType);
        entity.AddMember("id", static_cast<i32>(i), allocator);
        entity.AddMember("name", rapidjson::StringRef(NAMES[i % 8]), allocator);
        entity.AddMember("x", static_cast<double>(static_cast<float>(i) * 0.5f), allocator);
        entity.AddMember("y", static_cast<double>(static_cast<float>(i % 100)), allocator);
        entity.AddMember("z", static_cast<double>(-static_cast<float>(i) * 0.25f), allocator);
        entity.AddMember("health", static_cast<i32>(i % 250), allocator);
        entity.AddMember("alive", (i & 1) != 0, allocator);
        entity.AddMember("tag", rapidjson::StringRef("level_01"), allocator);
        entity.AddMember("score", static_cast<double>(i) * 1.125, allocator);
        entities.PushBack(entity, allocator);
    }
    document.AddMember("entities", entities, allocator);
}

u8* FirstRecord(PROPERTY_TREE& tree)
{
    return tree.GetRecord(PROPERTY_TREE::GetFirstChildLink(tree.GetRoot()));
}

std::vector<u8> SavedImage()
{
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    BuildTree(tree);
    MEMORY_STREAM stream;
    PROPERTY_TREE_BINARY_WRITER writer;
    writer._tree = &tree;
    writer.Write(nullptr, stream);
    return std::vector<u8>(stream.GetBlock(), stream.GetBlock() + stream.GetSize());
}

std::string DocumentText()
{
    rapidjson::Document document;
    BuildDocument(document);
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}
} // namespace

static void BM_PropertyTreeBuild(benchmark::State& state)
{
    for (auto _ : state)
    {
        PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
        BuildTree(tree);
        benchmark::DoNotOptimize(tree.GetRoot());
    }
    state.SetItemsProcessed(state.iterations() * ENTITIES * 10);
}
BENCHMARK(BM_PropertyTreeBuild)->Unit(benchmark::kMillisecond);

static void BM_RapidJsonBuild(benchmark::State& state)
{
    for (auto _ : state)
    {
        rapidjson::Document document;
        BuildDocument(document);
        benchmark::DoNotOptimize(document.MemberCount());
    }
    state.SetItemsProcessed(state.iterations() * ENTITIES * 10);
}
BENCHMARK(BM_RapidJsonBuild)->Unit(benchmark::kMillisecond);

static void BM_PropertyTreeSaveBinary(benchmark::State& state)
{
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    BuildTree(tree);
    u32 bytes = 0;
    for (auto _ : state)
    {
        MEMORY_STREAM stream;
        stream.SetGrowthStep(1u << 20);
        PROPERTY_TREE_BINARY_WRITER writer;
        writer._tree = &tree;
        writer.Write(nullptr, stream);
        bytes = stream.GetSize();
    }
    state.counters["bytes"] = bytes;
}
BENCHMARK(BM_PropertyTreeSaveBinary)->Unit(benchmark::kMillisecond);

static void BM_PropertyTreeSaveJson(benchmark::State& state)
{
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    BuildTree(tree);
    u32 bytes = 0;
    for (auto _ : state)
    {
        MEMORY_STREAM stream;
        // The stream grows by whole steps: a step near the output size, as a caller would pick.
        stream.SetGrowthStep(1u << 20);
        PROPERTY_TREE_JSON_WRITER writer;
        writer._tree = &tree;
        writer.Write(FirstRecord(tree), stream);
        bytes = stream.GetSize();
    }
    state.counters["bytes"] = bytes;
}
BENCHMARK(BM_PropertyTreeSaveJson)->Unit(benchmark::kMillisecond);

static void BM_RapidJsonWrite(benchmark::State& state)
{
    rapidjson::Document document;
    BuildDocument(document);
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        bytes = buffer.GetSize();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RapidJsonWrite)->Unit(benchmark::kMillisecond);

static void BM_PropertyTreeLoadBinary(benchmark::State& state)
{
    std::vector<u8> image = SavedImage();
    for (auto _ : state)
    {
        PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
        MEMORY_STREAM stream(image.data(), static_cast<u32>(image.size()));
        PROPERTY_TREE_BINARY_READER reader;
        reader._tree = &tree;
        if (!reader.Read(nullptr, stream))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(tree.GetRoot());
    }
}
BENCHMARK(BM_PropertyTreeLoadBinary)->Unit(benchmark::kMillisecond);

static void BM_RapidJsonParse(benchmark::State& state)
{
    const std::string text = DocumentText();
    for (auto _ : state)
    {
        rapidjson::Document document;
        document.Parse(text.c_str(), text.size());
        if (document.HasParseError())
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(document.MemberCount());
    }
}
BENCHMARK(BM_RapidJsonParse)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
