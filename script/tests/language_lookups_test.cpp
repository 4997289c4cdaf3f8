// The platform language lookups, the serialisation-metrics report and the world entry table
// (with a stress test of finding, finishing, waiting and removing from several threads).
#include "script/language_lookups.h"
#include "script/serialization_metrics.h"
#include "script/world_entry_table.h"

#include "kernel/language_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
struct LANGUAGE_LOOKUP_CASE
{
    const char* _text;
    u8 _fromCode;
    u8 _fromName;
};

TEST(LanguageLookupTest, CodesAndNamesInTheirOrder)
{
    const LANGUAGE_LOOKUP_CASE cases[] = {
        {"pt-BR", 1, LANGUAGE_UNKNOWN},
        {"pt-PT", 19, LANGUAGE_UNKNOWN},
        {"es-MX", 16, LANGUAGE_UNKNOWN},
        {"es-ES", 22, LANGUAGE_UNKNOWN},
        {"zh-CHT", 2, LANGUAGE_UNKNOWN},
        {"zh-CN", 21, LANGUAGE_UNKNOWN},
        {"de", 10, LANGUAGE_UNKNOWN},
        {"nb", 17, LANGUAGE_UNKNOWN},
        {"el", 11, LANGUAGE_UNKNOWN},
        // Codes are found anywhere in the text, "ar" first, so names read as codes mislead.
        {"xx-ar-yy", 0, LANGUAGE_UNKNOWN},
        {"hungarian", 0, 12},
        {"english", 7, 7},
        {"latam", LANGUAGE_UNKNOWN, 16},
        {"tchinese", 22, 2},
        {"schinese", 22, 21},
        {"koreana", 15, 15},
        {"greek", LANGUAGE_UNKNOWN, LANGUAGE_UNKNOWN},
        {"", LANGUAGE_UNKNOWN, LANGUAGE_UNKNOWN},
        {"hr", LANGUAGE_UNKNOWN, LANGUAGE_UNKNOWN},
    };
    for (const LANGUAGE_LOOKUP_CASE& c : cases)
    {
        EXPECT_EQ(GetLanguageIndexFromCode(STRING(c._text)), c._fromCode) << c._text;
        EXPECT_EQ(GetLanguageIndexFromName(STRING(c._text)), c._fromName) << c._text;
    }
}

TEST(LanguageLookupTest, IndexThreeIsNeverProduced)
{
    for (const char* text : {"hr", "croatian", "CRO", "hr-HR"})
    {
        EXPECT_NE(GetLanguageIndexFromCode(STRING(text)), 3) << text;
        EXPECT_NE(GetLanguageIndexFromName(STRING(text)), 3) << text;
    }
}

TEST(SerializationMetricsTest, ReportsWholeValuesAsIntegers)
{
    SERIALIZATION_METRICS* metrics = SERIALIZATION_METRICS::Get();
    EXPECT_EQ(SERIALIZATION_METRICS::Get(), metrics);
    metrics->ClearEntries();
    EXPECT_STREQ(metrics->Report().GetData(), "Serialization metrics: \n");
    metrics->AddEntry(STRING("Objects"), 3.0f);
    metrics->AddEntry(STRING("Seconds"), 2.5f);
    metrics->AddEntry(STRING("Negative"), -4.0f);
    metrics->AddEntry(STRING("Huge"), 1e20f);
    EXPECT_STREQ(metrics->Report().GetData(),
                 "Serialization metrics: \n\tObjects: 3\n\tSeconds: 2.5\n\tNegative: -4\n\tHuge: 1e+20\n");
    metrics->ClearEntries();
    EXPECT_EQ(metrics->GetEntryCount(), 0u);
    SERIALIZATION_METRICS::Destroy();
}

// ---------------------------------------------------------------------------------------------
// World entries.

struct WORLD_ENTRY_MAKER
{
    std::atomic<i32> _made{0};
    static WORLD_ENTRY* Make(void* context, const u64 key[2], u8 kind)
    {
        static_cast<WORLD_ENTRY_MAKER*>(context)->_made.fetch_add(1);
        return new WORLD_ENTRY(key, kind);
    }
    WORLD_ENTRY_FACTORY Factory() { return WORLD_ENTRY_FACTORY{Make, this}; }
};

TEST(WorldEntryTableTest, EntriesAreMadeOnceAndFinishedOnesAreReleased)
{
    WORLD_ENTRY_TABLE table;
    WORLD_ENTRY_MAKER maker;
    const u64 key[2] = {0x1234567890ABCDC1ull, 42};
    WORLD_ENTRY* first = table.FindOrCreate(maker.Factory(), key);
    WORLD_ENTRY* second = table.FindOrCreate(maker.Factory(), key);
    ASSERT_EQ(first, second);
    EXPECT_EQ(maker._made.load(), 1);
    EXPECT_EQ(first->GetReferenceCount(), 2);
    EXPECT_EQ(first->_kind, WORLD_ENTRY::KIND_OBJECT);
    EXPECT_EQ(table.GetBucketSize(1), 1u); // the low 6 bits of word 0
    const u64 other[2] = {key[0], 43};
    WORLD_ENTRY* third = table.FindOrCreate(maker.Factory(), other);
    EXPECT_NE(third, first);

    // Not finished: out of the table, not released.
    third->ReleaseReference();
    table.Remove(third);
    ARRAY<WORLD_ENTRY*> released;
    table.TakeReleased(released);
    EXPECT_EQ(released.GetCount(), 0u);
    delete third;

    first->Finish();
    first->WaitFinished(); // returns at once
    EXPECT_FALSE(first->HasEvent());
    first->ReleaseReference();
    EXPECT_EQ(first->ReleaseReference(), 0);
    table.Remove(first);
    table.WaitForWork(0); // the wake was asked for before: no wait
    table.TakeReleased(released);
    ASSERT_EQ(released.GetCount(), 1u);
    EXPECT_EQ(released[0], first);
    EXPECT_EQ(table.GetBucketSize(1), 0u);
    delete first;
}

TEST(WorldEntryTableTest, WaitersAreWokenByTheWorkerAndTheEventGoesWithTheLast)
{
    constexpr i32 ROUNDS = 200;
    constexpr i32 WAITERS = 4;
    WORLD_ENTRY_TABLE table;
    WORLD_ENTRY_MAKER maker;
    for (i32 round = 0; round < ROUNDS; ++round)
    {
        const u64 key[2] = {static_cast<u64>(round), 7};
        WORLD_ENTRY* entry = table.FindOrCreate(maker.Factory(), key);
        std::atomic<i32> finished{0};
        std::vector<std::thread> waiters;
        for (i32 w = 0; w < WAITERS; ++w)
            waiters.emplace_back(
                [&]
                {
                    WORLD_ENTRY* own = table.FindOrCreate(maker.Factory(), key);
                    own->WaitFinished();
                    EXPECT_EQ(own->GetState(), WORLD_ENTRY::STATE_FINISHED);
                    finished.fetch_add(1);
                    own->ReleaseReference(); // the test's own reference outlives these
                });
        std::thread worker(
            [&]
            {
                entry->SetState(WORLD_ENTRY::STATE_QUEUED);
                entry->Finish();
            });
        worker.join();
        for (std::thread& waiter : waiters)
            waiter.join();
        EXPECT_EQ(finished.load(), WAITERS);
        EXPECT_FALSE(entry->HasEvent());
        ASSERT_EQ(entry->ReleaseReference(), 0);
        table.Remove(entry);
        ARRAY<WORLD_ENTRY*> released;
        table.TakeReleased(released);
        ASSERT_EQ(released.GetCount(), 1u);
        delete released[0];
    }
    EXPECT_EQ(maker._made.load(), ROUNDS);
}

TEST(WorldEntryTableTest, TheWorkerWakesForEveryRelease)
{
    constexpr i32 ENTRIES = 500;
    WORLD_ENTRY_TABLE table;
    WORLD_ENTRY_MAKER maker;
    std::atomic<i32> collected{0};
    std::thread worker(
        [&]
        {
            ARRAY<WORLD_ENTRY*> released;
            while (collected.load() < ENTRIES)
            {
                table.WaitForWork(0);
                released.Clear();
                table.TakeReleased(released);
                for (WORLD_ENTRY* entry : released)
                    delete entry;
                collected.fetch_add(static_cast<i32>(released.GetCount()));
            }
        });
    std::vector<std::thread> producers;
    for (i32 p = 0; p < 4; ++p)
        producers.emplace_back(
            [&, p]
            {
                for (i32 i = p; i < ENTRIES; i += 4)
                {
                    const u64 key[2] = {static_cast<u64>(i), 1};
                    WORLD_ENTRY* entry = table.FindOrCreate(maker.Factory(), key);
                    entry->Finish();
                    if (entry->ReleaseReference() == 0)
                        table.Remove(entry);
                }
            });
    for (std::thread& producer : producers)
        producer.join();
    worker.join();
    EXPECT_EQ(collected.load(), ENTRIES);
}
} // namespace
} // namespace KMT
