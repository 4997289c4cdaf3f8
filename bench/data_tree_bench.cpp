// Document tree benchmarks: JSON parsing into DATA_NODE beside a bare RapidJSON document, and
// path lookups on the expanded tree beside the same lookups on its packed form.
#include "kernel/io/data_node.h"
#include "kernel/io/packed_data_tree.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <string>

using namespace KMT;

namespace
{
std::string SampleJson()
{
    std::string json = "{\"items\": [";
    for (int i = 0; i < 200; ++i)
    {
        if (i)
            json += ",";
        json += "{\"name\": \"item" + std::to_string(i) + "\", \"value\": " + std::to_string(i * 3) +
                ", \"scale\": " + std::to_string(i * 0.25) + ", \"on\": true}";
    }
    json += "], \"options\": {\"width\": 1280, \"height\": 720}}";
    return json;
}

void BM_ParseJsonIntoDataNode(benchmark::State& state)
{
    const std::string json = SampleJson();
    for (auto _ : state)
    {
        DATA_NODE root;
        benchmark::DoNotOptimize(root.ParseJson(json.data(), static_cast<u32>(json.size())));
    }
}
BENCHMARK(BM_ParseJsonIntoDataNode);

// Peer: the parser alone, without building nodes.
void BM_ParseJsonRapidJsonOnly(benchmark::State& state)
{
    const std::string json = SampleJson();
    for (auto _ : state)
    {
        rapidjson::Document document;
        document.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
        benchmark::DoNotOptimize(document.HasParseError());
    }
}
BENCHMARK(BM_ParseJsonRapidJsonOnly);

void SelectOn(benchmark::State& state, bool packed)
{
    const std::string json = SampleJson();
    DATA_NODE root;
    root.ParseJson(json.data(), static_cast<u32>(json.size()));
    PACKED_DATA_TREE tree;
    tree.Build(root);
    const DATA_NODE_REF start = packed ? tree.GetRoot() : DATA_NODE_REF(&root);
    for (auto _ : state)
        benchmark::DoNotOptimize(DATA_NODE::Select(start, "items/*[name=item150]/value").GetInt(0));
}

void BM_SelectExpanded(benchmark::State& state)
{
    SelectOn(state, false);
}
BENCHMARK(BM_SelectExpanded);

void BM_SelectPacked(benchmark::State& state)
{
    SelectOn(state, true);
}
BENCHMARK(BM_SelectPacked);
} // namespace

BENCHMARK_MAIN();
