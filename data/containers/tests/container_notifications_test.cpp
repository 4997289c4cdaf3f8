// Container load notifications: one per holder and container, requests counted per data
// container of the content, load and unload passes with their callbacks, cancelling, and a
// pass that finds its list taken returning at once.
#include "data/containers/container_notifications.h"

#include "data/containers/tests/container_test_support.h"

#include "object_model/catalog.h"

#include "core/chunk_stream.h"
#include "tools/stored_data_containers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
std::vector<int> g_calls;
u32 g_wakes = 0;

void Record(void* user)
{
    g_calls.push_back(static_cast<int>(reinterpret_cast<intptr_t>(user)));
}

void* User(int value)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(value));
}

void CountWake()
{
    ++g_wakes;
}

i32 FixedStamp()
{
    return 77;
}

class ContainerNotificationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TESTING::EnsureContainerClasses();
        ClearContainerNotifications();
        g_calls.clear();
        g_wakes = 0;
        CONTAINER_NOTIFICATION_HOOKS hooks;
        hooks._frameStamp = FixedStamp;
        hooks._wakeLoadingThread = CountWake;
        SetContainerNotificationHooks(hooks);
        _holder = TESTING::NewObject(CLASS_CATALOG);
    }
    void TearDown() override
    {
        ClearContainerNotifications();
        SetContainerNotificationHooks(CONTAINER_NOTIFICATION_HOOKS());
    }

    // A data container of the holder's content, its record ready or not.
    COM_HANDLE AddContainer(bool ready, i32 classId = CLASS_DATA_CONTAINER)
    {
        COM_HANDLE container = TESTING::NewObject(classId);
        if (ready)
            container->SetFlags(COM_INSTANCE::FLAG_READY);
        CATALOG::FromObject(_holder->GetObject())->AddContent(container.Get(), 0);
        return container;
    }

    static DATA_CONTAINER* Object(const COM_HANDLE& handle) { return AsDataContainer(handle->PeekObject()); }

    COM_HANDLE _holder;
};

TEST_F(ContainerNotificationsTest, RequestsCountTheDataContainersOfTheContent)
{
    const COM_HANDLE a = AddContainer(true);
    const COM_HANDLE b = AddContainer(true, CLASS_DATA_CONTAINER_PATCH);
    CATALOG::FromObject(_holder->GetObject())->AddContent(TESTING::NewObject(CLASS_RAW_FILE).Get(), 0);
    EXPECT_EQ(RequestContainerLoads(_holder, Record, User(1)), 2u);
    EXPECT_EQ(CountContainerNotifications(false), 2u);
    EXPECT_EQ(g_wakes, 2u);
    EXPECT_EQ(RequestContainerLoads(COM_HANDLE(), Record, User(1)), 0u);
    // The same holder and containers again: nothing new listed.
    EXPECT_EQ(RequestContainerLoads(_holder, Record, User(1)), 2u);
    EXPECT_EQ(CountContainerNotifications(false), 2u);
}

TEST_F(ContainerNotificationsTest, ALoadPassStepsReadyContainersAndCallsEachHolderOnce)
{
    const COM_HANDLE ready = AddContainer(true);
    const COM_HANDLE notReady = AddContainer(false);
    ASSERT_EQ(RequestContainerLoads(_holder, Record, User(5)), 2u);
    EXPECT_FALSE(Object(ready)->IsReady());
    ProcessLoadedContainerCallbacks(nullptr);
    EXPECT_EQ(g_calls, (std::vector<int>{5, 5}));
    EXPECT_TRUE(Object(ready)->IsReady());
    EXPECT_FALSE(Object(notReady)->IsReady());
    EXPECT_FALSE(HasPendingContainerNotifications());
    ProcessLoadedContainerCallbacks(nullptr);
    EXPECT_EQ(g_calls.size(), 2u);
}

TEST_F(ContainerNotificationsTest, ALoadedContainerMakesItsProceduralTexturesAndDecalsReady)
{
    constexpr i32 PROCEDURAL_TEXTURE = 2183;
    constexpr i32 DECAL_MATERIAL = 2232;
    constexpr i32 OTHER = 2234;
    TESTING::EnsurePlainClass(PROCEDURAL_TEXTURE, "DC_TEST_PROCEDURAL_TEXTURE");
    TESTING::EnsurePlainClass(DECAL_MATERIAL, "DC_TEST_DECAL_MATERIAL");
    TESTING::EnsurePlainClass(OTHER, "DC_TEST_OTHER");
    const COM_HANDLE container = AddContainer(true);
    const std::vector<STORED_CATALOGUE_ENTRY> entries = {
        {PROCEDURAL_TEXTURE, 8101}, {DECAL_MATERIAL, 8102}, {OTHER, 8103}};
    const std::vector<u8> payload = BuildCatalogueInfoPayload(3, 0, entries);
    CHUNK_STREAM stream(payload.data(), static_cast<u32>(payload.size()));
    ASSERT_TRUE(DATA_CONTAINER::ReadInfoV3(stream, Object(container)));
    for (u32 i = 0; i < 3; ++i)
        Object(container)->GetObjectHandle(i)->SetFlags(COM_INSTANCE::FLAG_LOAD_PENDING);
    QueueContainerNotification(_holder, container.Get(), Record, User(1));
    ProcessLoadedContainerCallbacks(nullptr);
    EXPECT_EQ(g_calls, std::vector<int>{1});
    for (u32 i = 0; i < 3; ++i)
    {
        COM_INSTANCE* record = Object(container)->GetObjectHandle(i).Get();
        const bool marked = i < 2;
        EXPECT_EQ(record->IsReady(), marked) << i;
        EXPECT_EQ(record->HasAnyFlag(COM_INSTANCE::FLAG_LOAD_PENDING), !marked) << i;
    }
}

TEST_F(ContainerNotificationsTest, AnUnloadPassStartsAndStepsTheUnload)
{
    const COM_HANDLE container = AddContainer(true);
    Object(container)->SetStepPhase(3);
    ASSERT_EQ(RequestContainerUnloads(_holder, Record, User(9)), 1u);
    EXPECT_EQ(Object(container)->GetStepPhase(), 0);
    ProcessUnloadedContainerCallbacks(nullptr);
    EXPECT_EQ(g_calls, std::vector<int>{9});
    EXPECT_FALSE(HasPendingContainerNotifications());
}

TEST_F(ContainerNotificationsTest, QueueingOneKindEndsTheOtherAndCancellingIsSilent)
{
    const COM_HANDLE container = AddContainer(true);
    QueueUnloadNotification(_holder, container.Get(), Record, User(1));
    QueueContainerNotification(_holder, container.Get(), Record, User(2));
    EXPECT_EQ(CountContainerNotifications(true), 0u);
    EXPECT_EQ(CountContainerNotifications(false), 1u);
    // The superseded request is over: its caller hears so once.
    EXPECT_EQ(g_calls, std::vector<int>{1});
    QueueUnloadNotification(_holder, container.Get(), Record, User(3));
    EXPECT_EQ(CountContainerNotifications(false), 0u);
    EXPECT_EQ(CountContainerNotifications(true), 1u);
    EXPECT_EQ(g_calls, (std::vector<int>{1, 2}));
    ProcessUnloadedContainerCallbacks(container.Get());
    EXPECT_FALSE(HasPendingContainerNotifications());
    EXPECT_EQ(g_calls.size(), 2u);
}

TEST_F(ContainerNotificationsTest, TwoCallersOfTheSamePairAreEachCalledBackOnce)
{
    const COM_HANDLE container = AddContainer(true);
    QueueContainerNotification(_holder, container.Get(), Record, User(1));
    QueueContainerNotification(_holder, container.Get(), Record, User(2));
    QueueContainerNotification(_holder, container.Get(), Record, User(2));
    EXPECT_EQ(CountContainerNotifications(false), 2u);
    ProcessLoadedContainerCallbacks(nullptr);
    EXPECT_EQ(g_calls, (std::vector<int>{1, 2}));
}

TEST_F(ContainerNotificationsTest, APassFindingItsListTakenReturnsAtOnce)
{
    const COM_HANDLE container = AddContainer(true);
    QueueContainerNotification(_holder, container.Get(), Record, User(4));
    std::atomic<int> stage{0};
    std::thread owner(
        [&stage]
        {
            GetContainerLoadLock().Lock();
            stage.store(1);
            while (stage.load() != 2)
                std::this_thread::yield();
            GetContainerLoadLock().Unlock();
        });
    while (stage.load() != 1)
        std::this_thread::yield();
    ProcessLoadedContainerCallbacks(nullptr);
    EXPECT_TRUE(g_calls.empty());
    stage.store(2);
    owner.join();
    EXPECT_EQ(CountContainerNotifications(false), 1u);
    ProcessLoadedContainerCallbacks(nullptr);
    EXPECT_EQ(g_calls, std::vector<int>{4});
}
} // namespace
} // namespace KMT
