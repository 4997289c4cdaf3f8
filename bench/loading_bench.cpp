// Loading measures: a 64 MiB "segs" record loaded through the stack with four job workers
// inflating its segments, beside one-thread uncompress of the same bytes; and neighbouring 4 KiB
// reads merged by the asynchronous reader, beside one pread each, from files in the page cache.
#include "data/loading/aio_manager.h"
#include "data/loading/loading_stack.h"
#include "data/loading/object_loading_job.h"

#include "object_model/com_database.h"
#include "object_model/com_destroyer.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"
#include "object_model/com_service.h"
#include "object_model/kernel_class_bank.h"
#include "object_model/kernel_hook_entries.h"
#include "tools/archive_writer.h"
#include "tools/stored_blocks.h"
#include "tools/stored_communicators.h"

#include "core/chunk_stream.h"
#include "core/mem.h"
#include "kernel/io/file.h"
#include "kernel/job.h"

#include <zlib.h>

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
constexpr u32 SEGS_RECORD_BYTES = 64u << 20;
constexpr u32 SEGS_INSTANCE = 1;

struct SEGS_ARCHIVE
{
    ~SEGS_ARCHIVE()
    {
        if (!_folder.empty())
            std::filesystem::remove_all(_folder);
    }
    std::string _folder;
    std::vector<u8> _kzip;
    COM_HANDLE _record;
};

SEGS_ARCHIVE& SegsArchive()
{
    static SEGS_ARCHIVE archive;
    if (!archive._record.IsEmpty())
        return archive;
    SetKernelHooks(GetObjectModelKernelHooks());
    KERNEL_CLASS_MODULE::Create();
    COM_SERVICE::Create();
    DATABASE_SERVICE::Create();
    COM_SERVICE::Get()->GetDynamicDatabaseOrCreate();
    if (COM_DESTROYER::Get() == nullptr)
    {
        COM_SERVICE::Get()->SetSwitch(COM_SERVICE::SWITCH_DESTROYER_THREAD_OFF, 1);
        COM_DESTROYER::Create();
    }
    JOB_MANAGER::CreateInstance(4, 0);
    LOADING::LOADING_STACK::Create();
    // Text with stretches of noise: both kinds of segment, as stored objects have.
    std::vector<u8> bytes(SEGS_RECORD_BYTES - 64);
    u32 state = 12345;
    for (u32 i = 0; i < bytes.size(); ++i)
    {
        state = state * 1664525u + 1013904223u;
        bytes[i] = (i / 70000) % 4 == 1 ? static_cast<u8>(state >> 24) : static_cast<u8>('a' + (i % 23));
    }
    const std::vector<u8> record = BuildRawFileRecord("big.bin", bytes);
    archive._kzip = BuildKzipBlock(record, true);
    std::string pattern = (std::filesystem::temp_directory_path() / "kmt_segs_bench_XXXXXX").string();
    archive._folder = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    ARCHIVE_WRITER writer;
    writer.AddEntry(STORED_RAW_FILE_CLASS, SEGS_INSTANCE, BuildSegsBlock(record));
    std::string error;
    writer.Write(archive._folder, "BenchSegs", &error);
    DATABASE_SERVICE::Get()->RegisterArchive(STRING(archive._folder.c_str()), STRING("BenchSegs"),
                                             COM_DATABASE::MODE_ADDITIONAL, 0);
    archive._record.SetFromIds(STORED_RAW_FILE_CLASS, SEGS_INSTANCE);
    return archive;
}

void SegsRecordOnFourWorkers(benchmark::State& state)
{
    SEGS_ARCHIVE& archive = SegsArchive();
    COM_INSTANCE* instance = archive._record.Get();
    if (instance == nullptr)
    {
        state.SkipWithError("no record");
        return;
    }
    const COM_STORED_INSTANCE* stored = instance->AsStored();
    for (auto _ : state)
    {
        instance->ReleaseObject();
        instance->ClearFlags(COM_INSTANCE::FLAG_READY | COM_INSTANCE::FLAG_LOADED);
        instance->GetObject();
        LOADING::OBJECT_LOADING_JOB* job = LOADING::OBJECT_LOADING_JOB::Create();
        job->SetInstance(instance);
        job->SetRange(stored->GetLocation(), instance->GetStoredSize() - stored->GetIndexWord(), false);
        LOADING::LOADING_STACK::Get()->QueueJob(2, job, false);
        constexpr u32 DONE =
            LOADING::LOADING_JOB::INSTANCE_READY | LOADING::LOADING_JOB::INSTANCE_LOAD_FAILED;
        while (!instance->HasAnyFlag(DONE))
            std::this_thread::yield();
        if (instance->HasAnyFlag(LOADING::LOADING_JOB::INSTANCE_LOAD_FAILED))
            state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(static_cast<i64>(state.iterations()) * SEGS_RECORD_BYTES);
}
BENCHMARK(SegsRecordOnFourWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the same record as one zlib stream, inflated by one thread.
void UncompressOneThread(benchmark::State& state)
{
    SEGS_ARCHIVE& archive = SegsArchive();
    std::vector<u8> output(SEGS_RECORD_BYTES);
    for (auto _ : state)
    {
        uLongf size = static_cast<uLongf>(output.size());
        if (uncompress(output.data(), &size, archive._kzip.data() + 9,
                       static_cast<uLong>(archive._kzip.size() - 9)) != Z_OK)
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(output[size - 1]);
    }
    state.SetBytesProcessed(static_cast<i64>(state.iterations()) * SEGS_RECORD_BYTES);
}
BENCHMARK(UncompressOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr u32 SMALL_RECORDS = 10000;
constexpr u32 SMALL_FIRST_INSTANCE = 1000;

struct SMALL_ARCHIVE
{
    ~SMALL_ARCHIVE()
    {
        if (!_folder.empty())
            std::filesystem::remove_all(_folder);
    }
    std::string _folder;
    std::vector<COM_HANDLE> _records;
};

SMALL_ARCHIVE& SmallArchive()
{
    static SMALL_ARCHIVE archive;
    if (!archive._records.empty())
        return archive;
    SegsArchive();
    std::string pattern = (std::filesystem::temp_directory_path() / "kmt_small_bench_XXXXXX").string();
    archive._folder = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    ARCHIVE_WRITER writer;
    for (u32 i = 0; i < SMALL_RECORDS; ++i)
    {
        std::vector<u8> bytes(600 + i % 700);
        for (u32 b = 0; b < bytes.size(); ++b)
            bytes[b] = static_cast<u8>('a' + (b * 7 + i) % 19);
        const std::vector<u8> record = BuildRawFileRecord("small.bin", bytes);
        writer.AddEntry(STORED_RAW_FILE_CLASS, SMALL_FIRST_INSTANCE + i,
                        i % 2 == 0 ? BuildKzipBlock(record, true) : record);
    }
    std::string error;
    writer.Write(archive._folder, "BenchSmall", &error);
    DATABASE_SERVICE::Get()->RegisterArchive(STRING(archive._folder.c_str()), STRING("BenchSmall"),
                                             COM_DATABASE::MODE_ADDITIONAL, 0);
    archive._records.resize(SMALL_RECORDS);
    for (u32 i = 0; i < SMALL_RECORDS; ++i)
        archive._records[i].SetFromIds(STORED_RAW_FILE_CLASS, SMALL_FIRST_INSTANCE + i);
    return archive;
}

void ResetRecord(COM_INSTANCE* instance)
{
    instance->ReleaseObject();
    instance->ClearFlags(COM_INSTANCE::FLAG_READY | COM_INSTANCE::FLAG_LOADED);
    instance->GetObject();
}

void SmallRecordsThroughStack(benchmark::State& state)
{
    SMALL_ARCHIVE& archive = SmallArchive();
    for (auto _ : state)
    {
        for (COM_HANDLE& handle : archive._records)
        {
            COM_INSTANCE* instance = handle.Get();
            ResetRecord(instance);
            const COM_STORED_INSTANCE* stored = instance->AsStored();
            LOADING::OBJECT_LOADING_JOB* job = LOADING::OBJECT_LOADING_JOB::Create();
            job->SetInstance(instance);
            job->SetRange(stored->GetLocation(), instance->GetStoredSize() - stored->GetIndexWord(), false);
            LOADING::LOADING_STACK::Get()->QueueJob(2, job, false);
        }
        constexpr u32 DONE =
            LOADING::LOADING_JOB::INSTANCE_READY | LOADING::LOADING_JOB::INSTANCE_LOAD_FAILED;
        for (COM_HANDLE& handle : archive._records)
        {
            while (!handle->HasAnyFlag(DONE))
                std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(static_cast<i64>(state.iterations()) * SMALL_RECORDS);
}
BENCHMARK(SmallRecordsThroughStack)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: pread, uncompress when "KZIP", and the same chunk parse, one record after another.
void SmallRecordsPreadLoop(benchmark::State& state)
{
    SMALL_ARCHIVE& archive = SmallArchive();
    const int fd = ::open((archive._folder + "/BenchSmall.dat").c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<u8> raw(1 << 16);
    std::vector<u8> plain(1 << 16);
    for (auto _ : state)
    {
        for (COM_HANDLE& handle : archive._records)
        {
            COM_INSTANCE* instance = handle.Get();
            ResetRecord(instance);
            const COM_STORED_INSTANCE* stored = instance->AsStored();
            const u32 size = instance->GetStoredSize() - stored->GetIndexWord();
            if (::pread(fd, raw.data(), size, stored->GetLocation()) != static_cast<ssize_t>(size))
                state.SkipWithError("short read");
            const u8* bytes = raw.data();
            u32 length = size;
            if (size >= 9 && raw[0] == 'K' && raw[1] == 'Z' && raw[2] == 'I' && raw[3] == 'P')
            {
                uLongf out = static_cast<uLongf>(plain.size());
                uncompress(plain.data(), &out, raw.data() + 9, size - 9);
                bytes = plain.data();
                length = static_cast<u32>(out);
            }
            CHUNK_STREAM stream(bytes, length);
            if (!instance->ReadChunkBlocks(stream, nullptr))
                state.SkipWithError("parse failed");
            instance->SetFlags(COM_INSTANCE::FLAG_READY | COM_INSTANCE::FLAG_LOADED);
        }
    }
    ::close(fd);
    state.SetItemsProcessed(static_cast<i64>(state.iterations()) * SMALL_RECORDS);
}
BENCHMARK(SmallRecordsPreadLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
