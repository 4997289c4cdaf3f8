// Thread wrapper: names, seeds, priorities, listing and joining.
#include "kernel/thread.h"

#include "core/maths/vector_primitives.h"
#include "core/mem.h"
#include "core/thread_cache_table.h"
#include "platform/threads/thread.h"
#include "platform/threads/thread_id.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace KMT
{
namespace
{
struct PROBE
{
    std::atomic<bool> _started{false};
    std::atomic<bool> _release{false};
    std::string _wrapperName;
    std::string _systemName;
    u32 _seed = 0;
    u32 _threadId = 0;
    i32 _row = -1;
};

u32 ProbeEntry(void* argument)
{
    PROBE* probe = static_cast<PROBE*>(argument);
    const char* name = GetCurrentThreadName();
    probe->_wrapperName = name != nullptr ? name : "<null>";
    char systemName[32] = {};
    PlatformGetCurrentThreadName(systemName, sizeof(systemName));
    probe->_systemName = systemName;
    probe->_seed = GetRandomSeed();
    probe->_threadId = GetCurrentThreadId();
    probe->_row = t_threadCacheRow;
    probe->_started.store(true);
    while (!probe->_release.load())
        YieldThread();
    return 7;
}

u32 Step(u32 seed)
{
    return seed * 1664525u + 1013904223u;
}
} // namespace

TEST(ThreadWrapper, NamesAreKeptWholeUpTo31AndCutOnlyForTheSystem)
{
    struct CASE
    {
        const char* _given;
        const char* _kept;
        const char* _system;
    };
    const CASE cases[] = {
        {"JobWorkerThread3", "JobWorkerThread3", "JobWorkerThread"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", "ABCDEFGHIJKLMNO"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", "ABCDEFGHIJKLMNO"},
        {"short", "short", "short"},
        {"", "", ""},
    };
    for (const CASE& c : cases)
    {
        PROBE probe;
        const u32 id = CreateNamedThread(ProbeEntry, &probe, c._given, 2);
        ASSERT_NE(id, 0u);
        while (!probe._started.load())
            YieldThread();
        char listed[THREAD_NAME_SIZE] = {};
        EXPECT_TRUE(CopyThreadName(id, listed, sizeof(listed)));
        EXPECT_STREQ(listed, c._kept);
        probe._release.store(true);
        WaitForThread(id);
        EXPECT_EQ(probe._threadId, id);
        EXPECT_EQ(probe._wrapperName, c._kept);
        EXPECT_EQ(probe._systemName.substr(0, 15), std::string(c._system).substr(0, 15));
        EXPECT_LE(probe._systemName.size(), 15u);
        // Unlisted once ended.
        EXPECT_FALSE(CopyThreadName(id, listed, sizeof(listed)));
    }
}

TEST(ThreadWrapper, ThreadHoldsACacheRowWhileItRuns)
{
    THREAD_CACHE_TABLE* table = MEM::Get()->ThreadCacheTable();
    if (table == nullptr)
        GTEST_SKIP() << "no per-thread cache table in this build";
    PROBE probe;
    const u32 id = CreateNamedThread(ProbeEntry, &probe, "CacheRow", 2);
    while (!probe._started.load())
        YieldThread();
    ASSERT_NE(probe._row, THREAD_CACHE_TABLE::NO_ROW);
    EXPECT_TRUE(table->IsRowInUse(static_cast<u32>(probe._row)));
    probe._release.store(true);
    WaitForThread(id);
    EXPECT_FALSE(table->IsRowInUse(static_cast<u32>(probe._row)));
}

TEST(ThreadWrapper, MainThreadHasNoName)
{
    EXPECT_EQ(GetCurrentThreadName(), nullptr);
}

TEST(ThreadWrapper, SeedsComeFromTheCreatorsGenerator)
{
    SetRandomSeed(12345);
    PROBE first;
    PROBE second;
    first._release.store(true);
    second._release.store(true);
    const u32 a = CreateNamedThread(ProbeEntry, &first, "SeedA", 2);
    const u32 b = CreateNamedThread(ProbeEntry, &second, "SeedB", 2);
    WaitForThread(a);
    WaitForThread(b);
    const u32 s1 = Step(12345);
    const u32 s2 = Step(s1);
    EXPECT_EQ(first._seed, __builtin_bswap32(s1));
    EXPECT_EQ(second._seed, __builtin_bswap32(s2));
    EXPECT_NE(first._seed, second._seed);
    EXPECT_EQ(GetRandomSeed(), s2);
}

TEST(ThreadWrapper, PriorityTableAndOutOfRangeIndex)
{
    const i32 expected[] = {-2, -1, 0, 1, 2, 15};
    for (i32 i = 0; i < 6; ++i)
        EXPECT_EQ(GetThreadPriorityValue(i), expected[i]);
    EXPECT_EQ(GetThreadPriorityValue(-1), 0);
    EXPECT_EQ(GetThreadPriorityValue(6), 0);
    // Every index starts a thread, whether or not the system grants the raise.
    for (i32 i = -1; i <= 6; ++i)
    {
        PROBE probe;
        probe._release.store(true);
        const u32 id = CreateNamedThread(ProbeEntry, &probe, "Prio", i);
        ASSERT_NE(id, 0u);
        WaitForThread(id);
        EXPECT_TRUE(probe._started.load());
    }
}

TEST(ThreadWrapper, WaitingTwiceOrForUnknownIdsReturns)
{
    PROBE probe;
    probe._release.store(true);
    const u32 id = CreateNamedThread(ProbeEntry, &probe, "Twice", 2);
    WaitForThread(id);
    WaitForThread(id);
    WaitForThread(0);
    EXPECT_FALSE(PlatformIsThreadJoinable(id));
}

u32 SpawnerEntry(void* argument)
{
    std::atomic<u32>* ran = static_cast<std::atomic<u32>*>(argument);
    for (u32 i = 0; i < 25; ++i)
    {
        PROBE probe;
        probe._release.store(true);
        const u32 id = CreateNamedThread(ProbeEntry, &probe, "Nested", 2);
        if (id == 0)
            continue;
        WaitForThread(id);
        if (probe._wrapperName == "Nested")
            ran->fetch_add(1);
    }
    return 0;
}

TEST(ThreadWrapper, StressManyCreatorsListAndJoin)
{
    std::atomic<u32> ran{0};
    std::vector<u32> spawners;
    for (u32 i = 0; i < 8; ++i)
        spawners.push_back(CreateNamedThread(SpawnerEntry, &ran, "Spawner", 2));
    for (u32 id : spawners)
        WaitForThread(id);
    EXPECT_EQ(ran.load(), 8u * 25u);
}
} // namespace KMT
