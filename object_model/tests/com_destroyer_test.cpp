// The instance destroyer: staged destruction with the frame passes run by the test, deferred
// game classes, pending loads, rescues, posted calls, and a threaded stress run.
#include "object_model/com_destroyer.h"

#include "object_model/tests/om_test_support.h"
#include "tools/stored_communicators.h"

#include "kernel/task_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace KMT;
using namespace KMT::TESTING;

namespace
{
// A game class (ids 4000 to 4999) in a bank of its own, for the main-thread release.
constexpr i32 GAME_CLASS_ID = 4321;

struct GAME_BANK : COM_CLASS_MODULE
{
    GAME_BANK() : COM_CLASS_MODULE(4000)
    {
        AttachBank(_slots, 1000);
        COM_CLASS_DESCRIPTOR* base = GetRegistry()->GetClassDescriptor(COMMUNICATOR::CLASS_ID);
        COM_CLASS_DESCRIPTOR* game = COM_CLASS_DESCRIPTOR::ConstructDerived(
            "OM_TEST_GAME", GAME_CLASS_ID, nullptr, sizeof(TEST_OBJECT), DeclareBare, nullptr, base, 2, 64);
        GetRegistry()->RegisterClass(game);
        game->InheritFromParent();
    }
    COM_CLASS_DESCRIPTOR* _slots[1000];
};

void EnsureGameClass()
{
    static GAME_BANK* bank = nullptr;
    if (bank == nullptr)
        bank = new GAME_BANK();
}

class ComDestroyerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTestClasses();
        EnsureGameClass();
    }
    static COM_INSTANCE* NewLoaded(i32 classId = TEST_OBJECT::CLASS_ID)
    {
        return GetInstantiableClassDescriptor(classId)->NewInstance(nullptr, true);
    }
};

TEST_F(ComDestroyerTest, ObjectsPassTheirCleanUpHookBeforeTheyAreDestroyed)
{
    DESTROYER_SCOPE destroyer(false);
    const u32 before = InstanceCount(TEST_OBJECT::CLASS_ID);
    COM_HANDLE handle(NewLoaded());
    COMMUNICATOR* object = handle.GetObject();
    ASSERT_NE(object, nullptr);
    object->_destroyCountdown = 2;
    const i64 bytes = GetComInstanceMemory()._total;
    handle.Release();
    // Out of the table at once; the object waits for its hook.
    EXPECT_EQ(InstanceCount(TEST_OBJECT::CLASS_ID), before);
    EXPECT_TRUE(destroyer->HasQueuedRecords());
    destroyer->ProcessWaitingObjects(); // first attempt: put on the waiting list
    EXPECT_EQ(destroyer->GetWaitingCount(), 1u);
    destroyer->ProcessWaitingObjects(); // countdown 2 -> 1
    EXPECT_EQ(object->_destroyReady, 0);
    EXPECT_EQ(destroyer->GetWaitingCount(), 1u);
    EXPECT_TRUE(destroyer->HasQueuedRecords());
    // 1 -> 0: ready, and the same frame's pass destroys it and frees the record.
    destroyer->ProcessWaitingObjects();
    EXPECT_EQ(destroyer->GetWaitingCount(), 0u);
    EXPECT_FALSE(destroyer->HasQueuedRecords());
    EXPECT_LT(GetComInstanceMemory()._total, bytes);
}

TEST_F(ComDestroyerTest, GameClassesAreReleasedOnTheMainThreadOnly)
{
    DESTROYER_SCOPE destroyer(true);
    COM_HANDLE handle(NewLoaded(GAME_CLASS_ID));
    COMMUNICATOR* object = handle.GetObject();
    ASSERT_NE(object, nullptr);
    object->_destroyReady = 1;
    COM_INSTANCE* record = handle.Get();
    handle.Release();
    // The destroyer thread hands it to the release list and never releases it itself.
    for (u32 spin = 0; spin < 100000 && destroyer->GetDeferredCount() == 0; ++spin)
        std::this_thread::yield();
    destroyer->StopThread();
    ASSERT_EQ(destroyer->GetDeferredCount(), 1u);
    EXPECT_EQ(record->PeekObject(), object);
    destroyer->ReleaseDeferred();
    EXPECT_EQ(destroyer->GetDeferredCount(), 0u);
    destroyer->ProcessWaitingObjects(); // the next attempt frees the record
    EXPECT_FALSE(destroyer->HasQueuedRecords());
}

TEST_F(ComDestroyerTest, PendingLoadsKeepTheRecordQueued)
{
    DESTROYER_SCOPE destroyer(false);
    COM_HANDLE handle(NewLoaded());
    handle.GetObject()->_destroyReady = 1;
    COM_INSTANCE* record = handle.Get();
    record->SetFlags(COM_INSTANCE::FLAG_LOAD_PENDING);
    handle.Release();
    for (u32 pass = 0; pass < 3; ++pass)
        destroyer->ProcessWaitingObjects();
    EXPECT_TRUE(destroyer->HasQueuedRecords());
    EXPECT_NE(record->PeekObject(), nullptr);
    record->ClearFlags(COM_INSTANCE::FLAG_LOAD_PENDING);
    destroyer->ProcessWaitingObjects();
    EXPECT_FALSE(destroyer->HasQueuedRecords());
}

TEST_F(ComDestroyerTest, RecordsLeftInEitherBucketAreFinishedAfterTheThreadStops)
{
    // Each pass of the thread flips the buckets, so a record that cannot finish yet sits in the
    // current or in the other bucket when the thread stops; the frame passes must reach it in
    // both. The waits differ by round so that the stop meets both parities.
    for (u32 round = 0; round < 8; ++round)
    {
        SCOPED_TRACE(round);
        DESTROYER_SCOPE destroyer(true);
        COM_HANDLE handle(NewLoaded());
        handle.GetObject()->_destroyReady = 1;
        COM_INSTANCE* record = handle.Get();
        record->SetFlags(COM_INSTANCE::FLAG_LOAD_PENDING);
        handle.Release();
        std::this_thread::sleep_for(std::chrono::microseconds(round * 1500));
        destroyer->StopThread();
        EXPECT_EQ(destroyer->GetBucketCount(0) + destroyer->GetBucketCount(1), 1u);
        record->ClearFlags(COM_INSTANCE::FLAG_LOAD_PENDING);
        destroyer->ProcessWaitingObjects();
        EXPECT_FALSE(destroyer->HasQueuedRecords());
    }
}

TEST_F(ComDestroyerTest, RescueKeepsTheObjectAndQueuingTwiceChangesNothing)
{
    DESTROYER_SCOPE destroyer(false);
    COM_HANDLE handle(NewLoaded());
    COM_INSTANCE* record = handle.Get();
    COMMUNICATOR* object = handle.GetObject();
    // Held by a raw owner (as the loading code holds it) while its last handle goes.
    ASSERT_TRUE(record->AddReference());
    handle.Release();
    record->Release();
    ASSERT_NE(record->GetDestroyRecord(), nullptr);
    destroyer->ProcessWaitingObjects(); // on the waiting list, hook not run yet
    COM_DESTROY_RECORD* queued = record->GetDestroyRecord();
    u8 keep = 0;
    destroyer->QueueInstance(record, keep);
    EXPECT_EQ(keep, 1);
    EXPECT_EQ(record->GetDestroyRecord(), queued);

    EXPECT_FALSE(destroyer->Rescue(record));
    EXPECT_EQ(destroyer->GetWaitingCount(), 0u);
    destroyer->ProcessWaitingObjects(); // the cancelled record is dropped
    EXPECT_FALSE(destroyer->HasQueuedRecords());
    EXPECT_EQ(record->GetDestroyRecord(), nullptr);
    EXPECT_EQ(record->PeekObject(), object);
    EXPECT_TRUE(record->IsReady());
    // Usable again, and destroyed normally afterwards.
    COM_HANDLE again(record);
    object->_destroyReady = 1;
    again.Release();
    destroyer.Drain();
    EXPECT_FALSE(destroyer->HasQueuedRecords());
}

TEST_F(ComDestroyerTest, TheFrameTaskRunsThePassesInItsPhase)
{
    DESTROYER_SCOPE destroyer(false);
    COM_HANDLE handle(NewLoaded());
    handle.GetObject()->_destroyCountdown = 1;
    handle.Release();
    COM_DESTROYER::RegisterFrameTask();
    COM_DESTROYER::RegisterFrameTask(); // once only
    for (u32 frame = 0; frame < 3; ++frame)
        TASK_MANAGER::Get()->RunPhase(FP_LOADINGSTACK);
    COM_DESTROYER::UnregisterFrameTask();
    EXPECT_FALSE(destroyer->HasQueuedRecords());
    EXPECT_EQ(destroyer->GetWaitingCount(), 0u);
}

struct COUNTING_CALL : COM_DESTROYER_CALL
{
    void Call() override { ++_calls; }
    u32 _calls = 0;
};

TEST_F(ComDestroyerTest, PostedCallsRunAtTheNextPass)
{
    DESTROYER_SCOPE destroyer(false);
    COUNTING_CALL call;
    destroyer->PostCall(&call);
    EXPECT_EQ(call._calls, 0u);
    destroyer->ProcessWaitingObjects();
    EXPECT_EQ(call._calls, 1u);
    destroyer->ProcessWaitingObjects();
    EXPECT_EQ(call._calls, 1u);
}

TEST_F(ComDestroyerTest, ThreadedReleasesAllEndFreed)
{
    DESTROYER_SCOPE destroyer(true);
    const u32 before = InstanceCount(TEST_OBJECT::CLASS_ID);
    const i64 bytes = GetComInstanceMemory()._total;
    std::vector<std::thread> threads;
    for (u32 t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            []
            {
                for (u32 i = 0; i < 300; ++i)
                {
                    COM_HANDLE a(
                        GetInstantiableClassDescriptor(TEST_OBJECT::CLASS_ID)->NewInstance(nullptr, true));
                    COM_HANDLE b = a;
                    if ((i & 1) != 0)
                        a.GetObject()->_destroyReady = 1;
                    a.Release();
                    b.Release();
                }
            });
    }
    // The main thread runs its frame passes meanwhile.
    for (u32 frame = 0; frame < 200; ++frame)
    {
        destroyer->ProcessWaitingObjects();
        destroyer->ReleaseDeferred();
        std::this_thread::yield();
    }
    for (std::thread& thread : threads)
        thread.join();
    destroyer.Drain();
    EXPECT_FALSE(destroyer->HasQueuedRecords());
    EXPECT_EQ(InstanceCount(TEST_OBJECT::CLASS_ID), before);
    EXPECT_EQ(GetComInstanceMemory()._total, bytes);
}
} // namespace
