// Strings and hashes: STRING building and formatting beside std::string and snprintf, the
// engine's CRC-32 beside zlib's.
#include "core/hash.h"
#include "core/string.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
using namespace KMT;

// A short name built in pieces: stays in the inline buffer, no allocation.
void BM_StringBuildShort(benchmark::State& state)
{
    for (auto _ : state)
    {
        STRING s;
        s.AppendCString("OBJECT_").AppendInt(42).AppendCString("_NAME");
        benchmark::DoNotOptimize(s.GetData());
    }
}
BENCHMARK(BM_StringBuildShort);

void BM_StdStringBuildShort(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::string s;
        s.append("OBJECT_").append(std::to_string(42)).append("_NAME");
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_StdStringBuildShort);

// Appending one character at a time: the quarter growth keeps it amortised constant.
void BM_StringAppendLoop(benchmark::State& state)
{
    for (auto _ : state)
    {
        STRING s;
        for (int i = 0; i < state.range(0); ++i)
            s.AppendBuffer("x", 1);
        benchmark::DoNotOptimize(s.GetData());
    }
}
BENCHMARK(BM_StringAppendLoop)->Arg(1000);

void BM_StdStringAppendLoop(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::string s;
        for (int i = 0; i < state.range(0); ++i)
            s.append("x", 1);
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_StdStringAppendLoop)->Arg(1000);

void BM_StringFormat(benchmark::State& state)
{
    STRING s;
    for (auto _ : state)
    {
        s.Format("%s_%d_%.2f", "node", 17, 3.25);
        benchmark::DoNotOptimize(s.GetData());
    }
}
BENCHMARK(BM_StringFormat);

void BM_Snprintf(benchmark::State& state)
{
    char buffer[64];
    for (auto _ : state)
    {
        std::snprintf(buffer, sizeof(buffer), "%s_%d_%.2f", "node", 17, 3.25);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_Snprintf);

std::vector<u8> HashInput(size_t n)
{
    std::vector<u8> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<u8>(i * 31 + 7);
    return bytes;
}

void BM_StringCrc32(benchmark::State& state)
{
    const std::vector<u8> bytes = HashInput(static_cast<size_t>(state.range(0)));
    const STRING text(reinterpret_cast<const char*>(bytes.data()), static_cast<i32>(bytes.size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(StringCrc32(text));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StringCrc32)->Arg(32)->Arg(4096);

void BM_ZlibCrc32(benchmark::State& state)
{
    const std::vector<u8> bytes = HashInput(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ZlibCrc32)->Arg(32)->Arg(4096);

void BM_XxHash32(benchmark::State& state)
{
    const std::vector<u8> bytes = HashInput(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(XxHash32(bytes.data(), static_cast<u32>(bytes.size())));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_XxHash32)->Arg(32)->Arg(4096);

void BM_MurmurHash3_32(benchmark::State& state)
{
    const std::vector<u8> bytes = HashInput(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(MurmurHash3_32(bytes.data(), static_cast<u32>(bytes.size())));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MurmurHash3_32)->Arg(32)->Arg(4096);
} // namespace

BENCHMARK_MAIN();
