// Instance records and handles: forms and flags, reference counting (with the refused overflow),
// the id lookups and providers, names and class tests.
#include "object_model/com_instance.h"

#include "object_model/tests/om_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <thread>
#include <vector>

using namespace KMT;
using namespace KMT::TESTING;

namespace
{
// Records whose references are never counted down (ids 0) live as long as the process.
void KeepForever(COM_INSTANCE* record)
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_ignore_object(record);
#else
    (void)record;
#endif
}

class ComInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureTestClasses(); }
};

TEST_F(ComInstanceTest, FormsCarryTheirFlagsStorageBitsAndMemory)
{
    COM_SERVICE* service = COM_SERVICE::Get();
    COM_DATABASE* memory = service->GetDynamicDatabaseOrCreate();
    COM_DATABASE archive(STRING("Archive"), COM_DATABASE::MODE_PATCH, nullptr, 0);
    const COM_INSTANCE_MEMORY before = GetComInstanceMemory();

    COM_INSTANCE* resident = CreateResidentInstance(memory, TEST_OBJECT::CLASS_ID, 77);
    COM_INSTANCE* stored = CreateStoredInstance(&archive, TEST_OBJECT::CLASS_ID, 78);
    COM_INSTANCE* bare = CreateResidentInstance(nullptr, TEST_OBJECT::CLASS_ID, 79);
    EXPECT_EQ(resident->GetFlags(),
              0x100010u | COM_INSTANCE::FLAG_RESIDENT | COM_INSTANCE::FLAG_MEMORY_DATABASE);
    EXPECT_EQ(stored->GetFlags(), 0x100010u | COM_INSTANCE::FLAG_STORED | COM_INSTANCE::FLAG_ARCHIVE_BACKED);
    EXPECT_EQ(bare->GetFlags(), 0x100010u | COM_INSTANCE::FLAG_RESIDENT);
    EXPECT_EQ(stored->AsStored()->GetLocation(), COM_INSTANCE::NO_LOCATION);
    EXPECT_EQ(resident->AsStored(), nullptr);

    bare->SetDatabase(&archive);
    EXPECT_TRUE(bare->HasFlags(COM_INSTANCE::FLAG_ARCHIVE_BACKED));
    bare->SetDatabase(memory);
    EXPECT_FALSE(bare->HasAnyFlag(COM_INSTANCE::FLAG_ARCHIVE_BACKED));
    EXPECT_TRUE(bare->HasFlags(COM_INSTANCE::FLAG_MEMORY_DATABASE));

    const COM_INSTANCE_MEMORY during = GetComInstanceMemory();
    EXPECT_GT(during._resident, before._resident);
    EXPECT_GT(during._stored, before._stored);
    EXPECT_EQ(during._total - before._total,
              (during._resident - before._resident) + (during._stored - before._stored));
    for (COM_INSTANCE* record : {resident, stored, bare})
        EXPECT_TRUE(record->FreeRecord());
    const COM_INSTANCE_MEMORY after = GetComInstanceMemory();
    EXPECT_EQ(after._total, before._total);
}

TEST_F(ComInstanceTest, HandlesCountReferencesAndSelfAssignKeepsTheCount)
{
    DESTROYER_SCOPE destroyer(false);
    COM_INSTANCE* record = GetInstantiableClassDescriptor(TEST_OBJECT::CLASS_ID)->NewInstance(nullptr, false);
    const i32 id = record->GetInstanceId();
    {
        COM_HANDLE a(record);
        EXPECT_EQ(record->GetReferenceCount(), 1);
        COM_HANDLE b = a;
        COM_HANDLE c;
        c.Copy(b);
        EXPECT_EQ(record->GetReferenceCount(), 3);
        a.Assign(record);
        a = a;
        EXPECT_EQ(record->GetReferenceCount(), 3);
        COM_HANDLE moved = static_cast<COM_HANDLE&&>(c);
        EXPECT_TRUE(c.IsEmpty());
        EXPECT_EQ(record->GetReferenceCount(), 3);
        b.Release();
        EXPECT_TRUE(b.IsEmpty());
        EXPECT_EQ(record->GetReferenceCount(), 2);
        EXPECT_FALSE(destroyer->HasQueuedRecords());
    }
    // The last handle went: the record had no object and was freed on the spot.
    EXPECT_EQ(COM_SERVICE::Get()->FindLiveInstance(TEST_OBJECT::CLASS_ID, id), nullptr);
    EXPECT_FALSE(destroyer->HasQueuedRecords());
}

// Lookups by id race the owners' last releases: a lookup either takes its reference before the
// last one drops (and then holds a live record) or finds nothing; every record ends freed.
TEST_F(ComInstanceTest, LookupsRacingLastReleasesNeverReviveARecord)
{
    DESTROYER_SCOPE destroyer(false);
    const u32 before = InstanceCount(TEST_OBJECT::CLASS_ID);
    const i64 bytesBefore = GetComInstanceMemory()._total;
    constexpr u32 OWNERS = 2;
    constexpr u32 SEEKERS = 3;
    constexpr u32 PER_OWNER = 2000;
    std::vector<std::atomic<i32>> published(OWNERS * PER_OWNER);
    std::atomic<u32> finishedOwners{0};
    std::atomic<u32> failures{0};
    std::vector<std::thread> threads;
    for (u32 o = 0; o < OWNERS; ++o)
        threads.emplace_back(
            [&, o]
            {
                for (u32 i = 0; i < PER_OWNER; ++i)
                {
                    COM_HANDLE owner(
                        GetInstantiableClassDescriptor(TEST_OBJECT::CLASS_ID)->NewInstance(nullptr, false));
                    COM_HANDLE extra = owner; // dropped first: a release that is not the last
                    published[o * PER_OWNER + i].store(owner->GetInstanceId());
                    extra.Release();
                    owner.Release();
                }
                finishedOwners.fetch_add(1);
            });
    for (u32 s = 0; s < SEEKERS; ++s)
        threads.emplace_back(
            [&, s]
            {
                u32 cursor = s;
                while (finishedOwners.load() < OWNERS)
                {
                    cursor = (cursor + 7) % static_cast<u32>(published.size());
                    const i32 id = published[cursor].load();
                    if (id == 0)
                        continue;
                    COM_HANDLE found;
                    if (!found.SetFromIds(TEST_OBJECT::CLASS_ID, id))
                        continue;
                    if (found->GetInstanceId() != id || found->GetReferenceCount() == 0)
                        failures.fetch_add(1);
                    COM_HANDLE copy = found;
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    destroyer.Drain();
    EXPECT_EQ(failures.load(), 0u);
    EXPECT_EQ(InstanceCount(TEST_OBJECT::CLASS_ID), before);
    EXPECT_EQ(GetComInstanceMemory()._total, bytesBefore);
}

TEST_F(ComInstanceTest, LastReleaseOfAnObjectlessRecordFreesItBeforeReturning)
{
    DESTROYER_SCOPE destroyer(false);
    const u32 before = InstanceCount(TEST_OBJECT::CLASS_ID);
    const i64 bytesBefore = GetComInstanceMemory()._total;
    COM_HANDLE handle(GetInstantiableClassDescriptor(TEST_OBJECT::CLASS_ID)->NewInstance(nullptr, false));
    const i32 id = handle->GetInstanceId();
    EXPECT_EQ(InstanceCount(TEST_OBJECT::CLASS_ID), before + 1);
    handle.Release();
    EXPECT_EQ(InstanceCount(TEST_OBJECT::CLASS_ID), before);
    EXPECT_EQ(COM_SERVICE::Get()->FindLiveInstance(TEST_OBJECT::CLASS_ID, id), nullptr);
    EXPECT_EQ(GetComInstanceMemory()._total, bytesBefore);
}

TEST_F(ComInstanceTest, RecordsWithEmptyIdsAreCountedButNeverQueued)
{
    DESTROYER_SCOPE destroyer(false);
    struct CASE
    {
        i32 _classId;
        i32 _instanceId;
    };
    for (const CASE& c : {CASE{TEST_OBJECT::CLASS_ID, 0}, CASE{0, 5}, CASE{-1, 5}})
    {
        COM_INSTANCE* record = CreateResidentInstance(nullptr, c._classId, c._instanceId);
        {
            COM_HANDLE a(record);
            COM_HANDLE b(record);
            EXPECT_EQ(record->GetReferenceCount(), 2);
        }
        // Not counted down: never reaches the destroyer.
        EXPECT_EQ(record->GetReferenceCount(), 2);
        EXPECT_FALSE(destroyer->HasQueuedRecords());
        EXPECT_EQ(record->GetDestroyRecord(), nullptr);
        record->Release(); // still not counted down
        EXPECT_EQ(record->GetReferenceCount(), 2);
        EXPECT_FALSE(record->FreeRecord());
        KeepForever(record);
    }
}

TEST_F(ComInstanceTest, ReleasingAtZeroChangesNothing)
{
    COM_INSTANCE* record = CreateResidentInstance(nullptr, TEST_OBJECT::CLASS_ID, 5);
    record->Release();
    EXPECT_EQ(record->GetReferenceCount(), 0);
    EXPECT_TRUE(record->FreeRecord());
}

TEST_F(ComInstanceTest, ReferenceCountThatWouldWrapIsRefused)
{
    COM_INSTANCE* record = CreateResidentInstance(nullptr, TEST_OBJECT::CLASS_ID, 0);
    std::vector<COM_HANDLE> handles(COM_INSTANCE::MAX_REFERENCES);
    for (COM_HANDLE& handle : handles)
        ASSERT_TRUE(handle.Assign(record));
    EXPECT_EQ(record->GetReferenceCount(), COM_INSTANCE::MAX_REFERENCES);
    COM_HANDLE refused;
    EXPECT_FALSE(refused.Assign(record));
    EXPECT_TRUE(refused.IsEmpty());
    EXPECT_FALSE(record->AddReference());
    EXPECT_EQ(record->GetReferenceCount(), COM_INSTANCE::MAX_REFERENCES);
    // A handle that held another record keeps nothing rather than a wrapped reference.
    COM_INSTANCE* other = CreateResidentInstance(nullptr, TEST_OBJECT::CLASS_ID, 0);
    COM_HANDLE holder(other);
    EXPECT_FALSE(holder.Assign(record));
    EXPECT_TRUE(holder.IsEmpty());
    EXPECT_FALSE(record->FreeRecord());
    handles.clear();
    EXPECT_EQ(other->GetReferenceCount(), 1); // instance id 0: not counted down
    KeepForever(record);
    KeepForever(other);
}

// Providers stay registered for the process: other tests' threads call them too.
std::atomic<u32> g_providerCalls{0};
std::atomic<COM_INSTANCE*> g_providedRecord{nullptr};

void TestIdProvider(COM_HANDLE& out, i32 classId, i32 instanceId, u32)
{
    ++g_providerCalls;
    COM_INSTANCE* record = g_providedRecord.load();
    if (record != nullptr && classId == record->GetClassId() && instanceId == record->GetInstanceId())
        out.Assign(record);
}

void TestNameProvider(COM_HANDLE& out, i32 classId, const STRING& name)
{
    ++g_providerCalls;
    COM_INSTANCE* record = g_providedRecord.load();
    if (record != nullptr && classId == record->GetClassId() && name.Equals(STRING("provided")))
        out.Assign(record);
}

TEST_F(ComInstanceTest, LookupsAskProvidersFirstAndEmptyIdsAskNobody)
{
    DESTROYER_SCOPE destroyer(false);
    static bool registered = false;
    if (!registered)
    {
        AddComIdProvider(TestIdProvider);
        AddComNameProvider(TestNameProvider);
        registered = true;
    }
    COM_HANDLE owner(GetInstantiableClassDescriptor(TEST_OBJECT::CLASS_ID)->NewInstance(nullptr, false));
    g_providedRecord = owner.Get();
    g_providerCalls = 0;

    const COM_ID empties[] = {{0xFFFFFFFFu, 5}, {TEST_OBJECT::CLASS_ID, 0}, {0, 7}};
    for (const COM_ID& id : empties)
    {
        COM_HANDLE out(owner.Get());
        MakeComHandleFromIds(out, id);
        EXPECT_TRUE(out.IsEmpty());
    }
    EXPECT_EQ(g_providerCalls.load(), 0u);

    COM_HANDLE found;
    EXPECT_TRUE(FindComInstanceById(found, TEST_OBJECT::CLASS_ID, owner->GetInstanceId()));
    EXPECT_EQ(found.Get(), owner.Get());
    const u32 calls = g_providerCalls.load();
    EXPECT_FALSE(FindComInstanceById(found, TEST_OBJECT::CLASS_ID, owner->GetInstanceId()));
    EXPECT_EQ(g_providerCalls.load(), calls); // a full handle asks nobody

    COM_HANDLE byName;
    EXPECT_TRUE(FindComInstanceByName(byName, TEST_OBJECT::CLASS_ID, STRING("provided")));
    EXPECT_EQ(byName.Get(), owner.Get());

    // Unknown everywhere: the handle stays empty.
    COM_HANDLE none;
    EXPECT_FALSE(none.SetFromIds(TEST_OBJECT::CLASS_ID, 424242));
    EXPECT_TRUE(none.IsEmpty());
    g_providedRecord = nullptr;
}

TEST_F(ComInstanceTest, NamesAndClassTests)
{
    DESTROYER_SCOPE destroyer(false);
    STRING text;
    COM_INSTANCE::GetName(COM_HANDLE(), text);
    EXPECT_STREQ(text.GetData(), "0::0(NULL)");

    COM_HANDLE handle;
    handle.CreateNamed(TEST_OBJECT::CLASS_ID, "probe");
    ASSERT_FALSE(handle.IsEmpty());
    EXPECT_TRUE(handle->IsReady());
    COM_INSTANCE::GetName(handle, text);
    STRING expected;
    expected.Format("OM_TEST_OBJECT::probe(%d::%d)", TEST_OBJECT::CLASS_ID, handle->GetInstanceId());
    EXPECT_STREQ(text.GetData(), expected.GetData());
    EXPECT_TRUE(handle.IsOfClass(TEST_OBJECT::CLASS_ID));
    EXPECT_TRUE(handle.IsOfClass(COMMUNICATOR::CLASS_ID));
    EXPECT_FALSE(handle.IsOfClass(2));
    EXPECT_FALSE(COM_HANDLE().IsOfClass(COMMUNICATOR::CLASS_ID));
    EXPECT_EQ(handle.GetClassDescriptor(), GetInstantiableClassDescriptor(TEST_OBJECT::CLASS_ID));
    EXPECT_EQ(COM_HANDLE().GetClassDescriptor(), nullptr);
    EXPECT_EQ(COM_SERVICE::Get()->FindInstanceByName(TEST_OBJECT::CLASS_ID, STRING("probe")), handle.Get());

    // Renaming reuses the record's string.
    handle->SetName(STRING("renamed"));
    EXPECT_STREQ(handle->GetName().GetData(), "renamed");
}
} // namespace
