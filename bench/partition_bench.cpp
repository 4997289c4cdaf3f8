// Partition measures: a 64 KiB part through COMMUNICATOR_PARTITION::LoadPart (waiting mode, the
// waiting thread running the read) and unloaded again, beside pread of the same bytes into a fresh
// buffer, from an archive in the page cache.
#include "object_model/class_declaration.h"
#include "object_model/com_database.h"
#include "object_model/com_destroyer.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"
#include "object_model/com_service.h"
#include "object_model/communicator_partition.h"
#include "object_model/instance_loading.h"
#include "object_model/kernel_class_bank.h"
#include "tools/archive_writer.h"
#include "tools/stored_communicators.h"

#include "core/mem.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
using namespace KMT;

constexpr u32 PART_BYTES = 64 * 1024;
constexpr u32 PARTITION_INSTANCE = 1;

struct PART_ARCHIVE
{
    std::string _folder;
    COM_HANDLE _partition;
    // Where the part's block lies in the data file, for the peer.
    u32 _offset = 0;
    u32 _length = 0;
};

PART_ARCHIVE& PartArchive()
{
    static PART_ARCHIVE archive;
    if (!archive._partition.IsEmpty())
        return archive;
    KERNEL_CLASS_MODULE::Create();
    COM_SERVICE::Create();
    DATABASE_SERVICE::Create();
    COM_SERVICE::Get()->GetDynamicDatabaseOrCreate();
    if (COM_DESTROYER::Get() == nullptr)
    {
        COM_SERVICE::Get()->SetSwitch(COM_SERVICE::SWITCH_DESTROYER_THREAD_OFF, 1);
        COM_DESTROYER::Create();
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "kmt_part_bench_XXXXXX").string();
    archive._folder = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string("/tmp");
    std::vector<STORED_PART> parts(1);
    parts[0] = {0, 1, std::vector<u8>(PART_BYTES, 0x5A)};
    const std::vector<u8> record = BuildPartitionRecord(PARTITION_INSTANCE, parts);
    ARCHIVE_WRITER writer;
    writer.AddEntry(STORED_PARTITION_CLASS, PARTITION_INSTANCE, record);
    writer.AddEntry(STORED_OFFSET_PARTITION_CLASS, PARTITION_INSTANCE, BuildOffsetPartitionRecord(parts));
    std::string error;
    writer.Write(archive._folder, "BenchParts", &error);
    DATABASE_SERVICE::Get()->RegisterArchive(STRING(archive._folder.c_str()), STRING("BenchParts"),
                                             COM_DATABASE::MODE_ADDITIONAL, 0);
    archive._partition.SetFromIds(STORED_PARTITION_CLASS, PARTITION_INSTANCE);
    archive._partition.GetObject();
    const COM_STORED_INSTANCE* stored = archive._partition->AsStored();
    archive._offset = stored->GetLocation() + STORED_PART_ALIGNMENT;
    archive._length = static_cast<u32>(record.size()) - STORED_PART_ALIGNMENT;
    return archive;
}

void BM_LoadPart64KiB(benchmark::State& state)
{
    PART_ARCHIVE& archive = PartArchive();
    COMMUNICATOR_PARTITION* partition = ComCast<COMMUNICATOR_PARTITION>(archive._partition.GetObject());
    if (partition == nullptr || partition->GetPartCount() != 1)
    {
        state.SkipWithError("no partition");
        return;
    }
    for (auto _ : state)
    {
        partition->LoadPart(0, COMMUNICATOR_PARTITION::LOAD_WAIT, 0, 0);
        if (!partition->IsPartLoaded(0))
            state.SkipWithError("part not loaded");
        partition->UnloadPart(0);
    }
    state.SetBytesProcessed(static_cast<i64>(state.iterations()) * archive._length);
}
BENCHMARK(BM_LoadPart64KiB);

void BM_Pread64KiBPeer(benchmark::State& state)
{
    PART_ARCHIVE& archive = PartArchive();
    const std::string path = archive._folder + "/BenchParts.dat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    for (auto _ : state)
    {
        u8* buffer = static_cast<u8*>(MEM::Allocate(archive._length + PARTITION_BUFFER_ALIGNMENT));
        if (::pread(fd, buffer, archive._length, archive._offset) != static_cast<ssize_t>(archive._length))
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer[PART_BYTES]);
        MEM::Free(buffer);
    }
    ::close(fd);
    state.SetBytesProcessed(static_cast<i64>(state.iterations()) * archive._length);
}
BENCHMARK(BM_Pread64KiBPeer);
} // namespace

BENCHMARK_MAIN();
