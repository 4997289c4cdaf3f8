// Object model measures: resolving a handle to a resident instance, finding an instance by
// (class id, instance id) among 100,000 (and in its class's table alone), and loading 10,000 small stored
// instances from an archive in the page cache, each beside a peer (shared_ptr, unordered_map, pread and a
// parse loop).
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_database.h"
#include "object_model/com_destroyer.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"
#include "object_model/com_service.h"
#include "object_model/communicator.h"
#include "object_model/kernel_class_bank.h"
#include "object_model/raw_file.h"
#include "tools/archive_writer.h"
#include "tools/stored_communicators.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
using namespace KMT;

constexpr i32 LOOKUP_CLASS_ID = 66950;
constexpr u32 LOOKUP_COUNT = 100000;
constexpr u32 LOAD_COUNT = 10000;
// Raw files stored under a class of their own whose instance table is sized for the count (the
// kernel bank's RAW_FILE keeps 64 buckets, which measures its chains rather than the loading).
constexpr i32 LOAD_CLASS_ID = 66951;

void EnsureServices()
{
    KERNEL_CLASS_MODULE::Create();
    COM_SERVICE::Create();
    DATABASE_SERVICE::Create();
    COM_SERVICE::Get()->GetDynamicDatabaseOrCreate();
    if (COM_DESTROYER::Get() == nullptr)
    {
        // Destruction runs in the benchmark's own passes, outside the timed regions.
        COM_SERVICE::Get()->SetSwitch(COM_SERVICE::SWITCH_DESTROYER_THREAD_OFF, 1);
        COM_DESTROYER::Create();
    }
}

void DrainDestroyer()
{
    COM_DESTROYER* destroyer = COM_DESTROYER::Get();
    for (u32 pass = 0; pass < 8 && destroyer->HasQueuedRecords(); ++pass)
        destroyer->ProcessWaitingObjects();
}

// ---------------------------------------------------------------------------------------------

void BM_HandleResolveResident(benchmark::State& state)
{
    EnsureServices();
    COM_HANDLE owner(GetInstantiableClassDescriptor(RAW_FILE::CLASS_ID)->NewInstance(nullptr, true));
    for (auto _ : state)
    {
        COM_HANDLE copy = owner;
        benchmark::DoNotOptimize(copy.GetObject());
    }
    owner.Release();
    DrainDestroyer();
}
BENCHMARK(BM_HandleResolveResident);

struct PEER_OBJECT
{
    u32 _value = 0;
};

void BM_SharedPtrResolvePeer(benchmark::State& state)
{
    const std::shared_ptr<PEER_OBJECT> owner = std::make_shared<PEER_OBJECT>();
    for (auto _ : state)
    {
        std::shared_ptr<PEER_OBJECT> copy = owner;
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_SharedPtrResolvePeer);

// ---------------------------------------------------------------------------------------------

i64 ConstructLookup(void* memory, void*, void* record)
{
    new (memory)
        COMMUNICATOR(static_cast<COM_INSTANCE*>(record), GetInstantiableClassDescriptor(LOOKUP_CLASS_ID));
    return 0;
}

i64 DestroyLookup(void* object, void*, void*)
{
    static_cast<COMMUNICATOR*>(object)->~COMMUNICATOR();
    return 0;
}

void DeclareLookup(COM_CLASS_DESCRIPTOR* d)
{
    d->SetMethodNative(0, ConstructLookup);
    d->SetMethodNative(1, DestroyLookup);
}

// 100,000 resident records of one class, kept for the process.
std::vector<COM_INSTANCE*>& LookupRecords()
{
    static std::vector<COM_INSTANCE*> records;
    if (!records.empty())
        return records;
    EnsureServices();
    COM_CLASS_DESCRIPTOR* base = MODULE_ABC::Get()->GetClassDescriptor(COMMUNICATOR::CLASS_ID);
    COM_CLASS_DESCRIPTOR* d =
        COM_CLASS_DESCRIPTOR::ConstructDerived("BENCH_LOOKUP", LOOKUP_CLASS_ID, nullptr, sizeof(COMMUNICATOR),
                                               DeclareLookup, nullptr, base, 2, 131072);
    MODULE_ABC::Get()->RegisterClass(d);
    d->InheritFromParent();
    COM_DATABASE* database = COM_SERVICE::Get()->GetDynamicDatabaseOrCreate();
    for (u32 i = 1; i <= LOOKUP_COUNT; ++i)
    {
        COM_INSTANCE* record = database->CreateResidentInstance(LOOKUP_CLASS_ID, static_cast<i32>(i * 7));
        record->AddReference();
        records.push_back(record);
    }
    return records;
}

void BM_FindInstanceAmong100k(benchmark::State& state)
{
    LookupRecords();
    COM_SERVICE* service = COM_SERVICE::Get();
    u32 i = 0;
    for (auto _ : state)
    {
        i = i == LOOKUP_COUNT ? 1 : i + 1;
        benchmark::DoNotOptimize(service->GetInstance(LOOKUP_CLASS_ID, static_cast<i32>(i * 7)));
    }
}
BENCHMARK(BM_FindInstanceAmong100k);

// The class's instance table alone (its lock and bucket chain), without the service and the
// class registry in front of it: how much of the find the table's structure costs.
void BM_FindInstanceTableOnly(benchmark::State& state)
{
    LookupRecords();
    COM_CLASS_DESCRIPTOR* descriptor = GetInstantiableClassDescriptor(LOOKUP_CLASS_ID);
    u32 i = 0;
    for (auto _ : state)
    {
        i = i == LOOKUP_COUNT ? 1 : i + 1;
        benchmark::DoNotOptimize(descriptor->FindInstance(static_cast<i32>(i * 7)));
    }
}
BENCHMARK(BM_FindInstanceTableOnly);

void BM_UnorderedMapFindPeer(benchmark::State& state)
{
    std::unordered_map<u64, void*> map;
    map.reserve(LOOKUP_COUNT);
    for (u32 i = 1; i <= LOOKUP_COUNT; ++i)
        map.emplace((static_cast<u64>(LOOKUP_CLASS_ID) << 32) | (i * 7), &map);
    u32 i = 0;
    for (auto _ : state)
    {
        i = i == LOOKUP_COUNT ? 1 : i + 1;
        benchmark::DoNotOptimize(map.find((static_cast<u64>(LOOKUP_CLASS_ID) << 32) | (i * 7)));
    }
}
BENCHMARK(BM_UnorderedMapFindPeer);

// ---------------------------------------------------------------------------------------------

struct LOAD_ARCHIVE
{
    std::string _folder;
    COM_DATABASE* _database = nullptr;
    struct ENTRY
    {
        u32 _offset;
        u32 _size;
    };
    std::vector<ENTRY> _entries;
};

i64 ConstructLoaded(void* memory, void*, void* record)
{
    new (memory) RAW_FILE(static_cast<COM_INSTANCE*>(record), GetInstantiableClassDescriptor(LOAD_CLASS_ID));
    return 0;
}

i64 DestroyLoaded(void* object, void*, void*)
{
    static_cast<RAW_FILE*>(object)->~RAW_FILE();
    return 0;
}

void DeclareLoaded(COM_CLASS_DESCRIPTOR* d)
{
    d->SetMethodNative(0, ConstructLoaded);
    d->SetMethodNative(1, DestroyLoaded);
    d->AddChunkReader("RAW_FILE", 2, RAW_FILE::ReadChunkV2);
}

LOAD_ARCHIVE& LoadArchive()
{
    static LOAD_ARCHIVE archive;
    if (archive._database != nullptr)
        return archive;
    EnsureServices();
    COM_CLASS_DESCRIPTOR* base = MODULE_ABC::Get()->GetClassDescriptor(COMMUNICATOR::CLASS_ID);
    COM_CLASS_DESCRIPTOR* d = COM_CLASS_DESCRIPTOR::ConstructDerived("BENCH_RAW_FILE", LOAD_CLASS_ID, nullptr,
                                                                     RAW_FILE::INSTANCE_SIZE, DeclareLoaded,
                                                                     nullptr, base, 2, 16384);
    MODULE_ABC::Get()->RegisterClass(d);
    d->InheritFromParent();
    std::string pattern = (std::filesystem::temp_directory_path() / "kmt_om_bench_XXXXXX").string();
    archive._folder = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string("/tmp");
    ARCHIVE_WRITER writer;
    u32 offset = 24;
    for (u32 i = 1; i <= LOAD_COUNT; ++i)
    {
        const std::string text = "small stored record number " + std::to_string(i);
        const std::vector<u8> record = BuildRawFileRecord("r.txt", std::vector<u8>(text.begin(), text.end()));
        writer.AddEntry(LOAD_CLASS_ID, 2000 + i, record);
        archive._entries.push_back({offset, static_cast<u32>(record.size())});
        offset += static_cast<u32>(record.size());
    }
    std::string error;
    writer.Write(archive._folder, "BenchLoad", &error);
    DATABASE_SERVICE::Get()->RegisterArchive(STRING(archive._folder.c_str()), STRING("BenchLoad"),
                                             COM_DATABASE::MODE_ADDITIONAL, 0);
    for (COM_DATABASE* database : COM_SERVICE::Get()->GetArchiveList())
    {
        if (database->GetName().Equals(STRING("BenchLoad")))
            archive._database = database;
    }
    return archive;
}

void BM_LoadStoredInstances10k(benchmark::State& state)
{
    LoadArchive();
    std::vector<COM_HANDLE> handles(LOAD_COUNT);
    u64 bytes = 0;
    for (auto _ : state)
    {
        for (u32 i = 0; i < LOAD_COUNT; ++i)
        {
            handles[i].SetFromIds(LOAD_CLASS_ID, static_cast<i32>(2001 + i));
            const RAW_FILE* file = static_cast<const RAW_FILE*>(handles[i].GetObject());
            bytes += static_cast<u64>(file->GetSize());
        }
        state.PauseTiming();
        for (COM_HANDLE& handle : handles)
            handle.Release();
        DrainDestroyer();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(static_cast<i64>(state.iterations()) * LOAD_COUNT);
}
BENCHMARK(BM_LoadStoredInstances10k)->Unit(benchmark::kMillisecond);

// The floor: pread of each record's bytes and a minimal parse of its chunk into a name and a copy
// of the data, with the same size checks.
void BM_PreadAndParsePeer(benchmark::State& state)
{
    LOAD_ARCHIVE& archive = LoadArchive();
    const std::string path = archive._folder + "/BenchLoad.dat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<std::vector<u8>> objects(LOAD_COUNT);
    std::vector<std::string> names(LOAD_COUNT);
    u64 bytes = 0;
    for (auto _ : state)
    {
        for (u32 i = 0; i < LOAD_COUNT; ++i)
        {
            const LOAD_ARCHIVE::ENTRY& entry = archive._entries[i];
            std::vector<u8> buffer(entry._size);
            if (::pread(fd, buffer.data(), entry._size, entry._offset) != static_cast<ssize_t>(entry._size))
                state.SkipWithError("short read");
            const u8* p = buffer.data();
            const u8* end = p + buffer.size();
            if (end - p < 16 || std::memcmp(p, "RAW_FILE", 8) != 0)
                continue;
            p += 16;
            u32 length;
            std::memcpy(&length, p, 4);
            p += 4;
            if (static_cast<u64>(end - p) < length)
                continue;
            names[i].assign(reinterpret_cast<const char*>(p), length);
            p += length;
            u32 size;
            std::memcpy(&size, p, 4);
            p += 4;
            if (static_cast<u64>(end - p) < size)
                continue;
            objects[i].assign(p, p + size);
            bytes += size;
        }
        state.PauseTiming();
        for (std::vector<u8>& object : objects)
            std::vector<u8>().swap(object);
        state.ResumeTiming();
    }
    ::close(fd);
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(static_cast<i64>(state.iterations()) * LOAD_COUNT);
}
BENCHMARK(BM_PreadAndParsePeer)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
