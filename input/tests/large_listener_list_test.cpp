// LARGE_LISTENER_LIST: one entry per listener, bucket order of the walk, removal during a
// notification and forgetting on destruction.
#include "input_test_support.h"

#include "input/large_listener_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace KMT
{
namespace
{
// Logs its order of notification and may leave its list when told.
class ORDER_LISTENER : public VALUE_LOG
{
public:
    ORDER_LISTENER(std::vector<const LISTENER*>* order, LISTENER_LIST* leave) : _order(order), _leave(leave)
    {
    }
    void Notify4(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { Seen(); }
    void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { Seen(); }

private:
    void Seen()
    {
        _order->push_back(this);
        if (_leave != nullptr)
            _leave->RemoveListener(this);
    }
    std::vector<const LISTENER*>* _order;
    LISTENER_LIST* _leave;
};

TEST(LargeListenerListTest, AddsOnceAndWalksHighBucketsFirst)
{
    std::vector<const LISTENER*> order;
    LOCKED_LARGE_LISTENER_LIST list;
    std::vector<std::unique_ptr<ORDER_LISTENER>> listeners;
    for (u32 i = 0; i < 40; ++i)
    {
        listeners.push_back(std::make_unique<ORDER_LISTENER>(&order, nullptr));
        list.AddListener(listeners.back().get());
        list.AddListener(listeners.back().get());
    }
    EXPECT_EQ(list.GetListenerCount(), 40u);
    EXPECT_EQ(listeners[0]->GetOwnerListCount(), 1u);
    list.NotifyEach0();
    ASSERT_EQ(order.size(), 40u);
    for (u32 i = 1; i < order.size(); ++i)
    {
        const u32 previous = LARGE_LISTENER_LIST::BucketOf(order[i - 1]);
        EXPECT_GE(previous, LARGE_LISTENER_LIST::BucketOf(order[i]));
    }
    EXPECT_EQ(list.GetLock().GetOwner(), 0u);
}

TEST(LargeListenerListTest, ListenersLeavingDuringANotificationAreEachToldOnce)
{
    std::vector<const LISTENER*> order;
    LOCKED_LARGE_LISTENER_LIST list;
    std::vector<std::unique_ptr<ORDER_LISTENER>> listeners;
    for (u32 i = 0; i < 300; ++i)
    {
        listeners.push_back(std::make_unique<ORDER_LISTENER>(&order, &list));
        list.AddListener(listeners.back().get());
    }
    list.NotifyEach1(7);
    EXPECT_EQ(order.size(), 300u);
    EXPECT_EQ(list.GetListenerCount(), 0u);
    for (const auto& listener : listeners)
        EXPECT_EQ(listener->GetOwnerListCount(), 0u);
}

TEST(LargeListenerListTest, DestroyedListOrListenerIsForgotten)
{
    VALUE_LOG a;
    {
        LOCKED_LARGE_LISTENER_LIST list;
        list.AddListener(&a);
        EXPECT_TRUE(list.Contains(&a));
    }
    EXPECT_EQ(a.GetOwnerListCount(), 0u);
    LOCKED_LARGE_LISTENER_LIST list;
    {
        VALUE_LOG b;
        list.AppendListener(&b);
        EXPECT_EQ(list.GetListenerCount(), 1u);
    }
    EXPECT_EQ(list.GetListenerCount(), 0u);
}
} // namespace
} // namespace KMT
