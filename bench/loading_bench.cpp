// Loading measures: neighbouring 4 KiB reads through the asynchronous reader (merged into reads of
// up to 2 MiB) beside one pread each, from a file in the page cache.
#include "data/loading/aio_manager.h"

#include "kernel/io/file.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace KMT;

constexpr u32 READ_SIZE = 4096;

// 64 MiB of neighbouring reads: a larger file would crowd the disks of shared build machines.
struct READ_FILE
{
    ~READ_FILE()
    {
        if (!_path.empty())
            std::filesystem::remove(_path);
    }
    std::string _path;
    u32 _size = 0;
};

const READ_FILE& ReadFile(u32 reads)
{
    static READ_FILE file;
    if (file._size < reads * READ_SIZE)
    {
        file._path = (std::filesystem::temp_directory_path() / "kmt_loading_bench.bin").string();
        std::FILE* out = std::fopen(file._path.c_str(), "wb");
        std::vector<u8> block(1 << 20);
        for (u32 i = 0; i < block.size(); ++i)
            block[i] = static_cast<u8>(i * 31);
        for (u32 written = 0; written < reads * READ_SIZE; written += static_cast<u32>(block.size()))
            std::fwrite(block.data(), 1, block.size(), out);
        std::fclose(out);
        file._size = reads * READ_SIZE;
    }
    return file;
}

std::atomic<u32> g_done{0};

void CountDone(void*, LOADING::AIO_REQUEST*)
{
    g_done.fetch_add(1, std::memory_order_relaxed);
}

void MergedAioReads(benchmark::State& state)
{
    const u32 reads = static_cast<u32>(state.range(0));
    const READ_FILE& data = ReadFile(reads);
    i32 error = 0;
    KMT::FILE* file = OpenFile(data._path.c_str(), FM_READ, &error, OPEN_FILE_WAIT, FILE_ROOT_AS_GIVEN);
    LOADING::AIO_COMPLETION completion;
    completion._callback = &CountDone;
    completion._priority.store(2);
    std::vector<LOADING::AIO_REQUEST*> requests(reads);
    for (auto _ : state)
    {
        LOADING::AIO_MANAGER aio;
        g_done.store(0);
        for (u32 i = 0; i < reads; ++i)
            requests[i] =
                aio.CreateRequest(file, nullptr, i * READ_SIZE, READ_SIZE, 0.0f, false, &completion, 1);
        aio.StartThreads();
        while (g_done.load(std::memory_order_relaxed) < reads)
            std::this_thread::yield();
        benchmark::DoNotOptimize(requests[reads - 1]->_destination[0]);
        for (LOADING::AIO_REQUEST* request : requests)
        {
            request->_completion = nullptr;
            request->_pending.store(0);
        }
        state.counters["reads"] = static_cast<double>(aio.GetReadCount());
        aio.StopThreads();
    }
    CloseFile(file);
    state.SetItemsProcessed(state.iterations() * reads);
}
BENCHMARK(MergedAioReads)->Arg(16384)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: one pread per request into a fresh buffer.
void PreadEach(benchmark::State& state)
{
    const u32 reads = static_cast<u32>(state.range(0));
    const READ_FILE& data = ReadFile(reads);
    const int fd = open(data._path.c_str(), O_RDONLY);
    std::vector<std::vector<u8>> buffers(reads);
    for (auto _ : state)
    {
        for (u32 i = 0; i < reads; ++i)
        {
            buffers[i].resize(READ_SIZE);
            benchmark::DoNotOptimize(
                pread(fd, buffers[i].data(), READ_SIZE, static_cast<off_t>(i) * READ_SIZE));
        }
        for (std::vector<u8>& buffer : buffers)
            std::vector<u8>().swap(buffer);
    }
    close(fd);
    state.SetItemsProcessed(state.iterations() * reads);
}
BENCHMARK(PreadEach)->Arg(16384)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
