// Input clients, bindings, watchers and device references: the enabled rule, binding and the
// largest-magnitude read, value modes, the watcher queue and its flush task, re-binding on device
// changes, and device references.
#include "input_test_support.h"

#include "input/input_client.h"

#include "kernel/frame_phases.h"
#include "kernel/task_manager.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace KMT
{
namespace
{
// Counts the enabled and disabled calls.
class COUNTING_CLIENT : public INPUT_CLIENT
{
public:
    void OnEnabled() override { ++_enabledCalls; }
    void OnDisabled() override { ++_disabledCalls; }
    u32 _enabledCalls = 0;
    u32 _disabledCalls = 0;
};

TEST(InputClientTest, WithoutManagerAClientStaysDisabled)
{
    INPUT_OBJECT_BINDING binding;
    binding.SetObjectId(1005);
    EXPECT_FALSE(binding.IsEnabled());
    INPUT_READ read;
    binding.ReadValue(read);
    EXPECT_EQ(read._object, nullptr);
    EXPECT_EQ(read._value, 0.0f);
    INPUT_DEVICE_REF ref;
    EXPECT_FALSE(ref.Resolve());
}

TEST(InputClientTest, EnabledRuleFollowsContextsAndFocus)
{
    INPUT_SCOPE scope;
    COUNTING_CLIENT game;
    COUNTING_CLIENT focus;
    focus.SetContext("Focus");
    EXPECT_TRUE(game.IsEnabled());
    EXPECT_TRUE(focus.IsEnabled());
    scope._manager->OnWindowFocusLost();
    EXPECT_TRUE(game.IsEnabled());
    EXPECT_FALSE(focus.IsEnabled());
    EXPECT_EQ(focus._disabledCalls, 1u);
    scope._manager->OnWindowFocusGained();
    EXPECT_EQ(focus._enabledCalls, 1u);
    scope._manager->SetContextActive(INPUT_SINGLETON::GetContextId("Game"), false);
    EXPECT_FALSE(game.IsEnabled());
    EXPECT_EQ(game._disabledCalls, 1u);
    scope._manager->SetContextActive(INPUT_SINGLETON::GetContextId("Game"), true);
    EXPECT_EQ(game._enabledCalls, 1u);
    game.Unregister();
    EXPECT_FALSE(game.IsEnabled());
    EXPECT_EQ(scope._manager->GetFocusLostList().GetListenerCount(), 1u);
}

struct SELECT_CASE
{
    const char* _name;
    float _first;
    float _second;
    i32 _selected; // 0 first pad, 1 second, -1 none
    float _value;
};

TEST(InputClientTest, LargestMagnitudeWins)
{
    const SELECT_CASE cases[] = {
        {"second larger", 0.3f, -0.7f, 1, -0.7f},
        {"equal keeps the earlier", 0.5f, -0.5f, 0, 0.5f},
        {"both zero selects none", 0.0f, 0.0f, -1, 0.0f},
        {"first larger", 1.0f, 0.2f, 0, 1.0f},
    };
    for (const SELECT_CASE& c : cases)
    {
        INPUT_SCOPE scope;
        TEST_DEVICE* pads[2] = {scope.Connect(DEVICE_TYPE_PAD, {1005}),
                                scope.Connect(DEVICE_TYPE_PAD, {1005})};
        INPUT_OBJECT_BINDING binding;
        binding.SetObjectId(1005);
        ASSERT_EQ(binding.GetBoundObjects().GetCount(), 2u);
        pads[0]->Write(1005, c._first);
        pads[1]->Write(1005, c._second);
        INPUT_READ read;
        binding.ReadValue(read);
        EXPECT_EQ(read._object, c._selected < 0 ? nullptr : pads[c._selected]->FindObject(1005)) << c._name;
        EXPECT_EQ(read._value, c._value) << c._name;
    }
}

struct MODE_CASE
{
    i32 _mode;
    float _in;
    float _out;
    bool _negativeZero;
};

TEST(InputClientTest, ValueModes)
{
    const float inf = std::numeric_limits<float>::infinity();
    const MODE_CASE cases[] = {
        {0, -0.4f, -0.4f, false},  {1, 0.4f, -0.4f, false},  {1, 0.0f, 0.0f, true},  {2, -0.4f, 0.0f, false},
        {2, 0.4f, 0.4f, false},    {3, 0.4f, -0.4f, false},  {3, -0.4f, 0.0f, true}, {4, 0.4f, 0.0f, false},
        {4, -0.4f, -0.4f, false},  {5, -0.4f, 0.4f, false},  {5, 0.4f, 0.0f, true},  {2, inf, FLT_MAX, false},
        {5, -inf, FLT_MAX, false}, {9, -0.4f, -0.4f, false},
    };
    for (const MODE_CASE& c : cases)
    {
        INPUT_SCOPE scope;
        TEST_DEVICE* pad = scope.Connect(DEVICE_TYPE_PAD, {1001});
        INPUT_OBJECT_BINDING binding;
        binding.SetObjectId(1001);
        binding._valueMode = c._mode;
        pad->Write(1001, c._in);
        const float out = binding.ReadValue();
        EXPECT_EQ(out, c._out) << c._mode << " " << c._in;
        EXPECT_EQ(std::signbit(out), c._negativeZero || c._out < 0.0f) << c._mode << " " << c._in;
    }
}

TEST(InputClientTest, UnfilteredReadsTheRawValue)
{
    INPUT_SCOPE scope;
    TEST_DEVICE* pad = scope.Connect(DEVICE_TYPE_PAD, {1005});
    INPUT_OBJECT_BINDING binding;
    binding.SetObjectId(1005);
    scope._manager->AddBlockedDeviceKind(DEVICE_TYPE_PAD, DEVICE_PRODUCT_UNKNOWN);
    pad->Write(1005, 0.9f);
    INPUT_READ read;
    binding.ReadValue(read, true);
    EXPECT_EQ(read._value, 0.9f);
    binding.ReadValue(read, false);
    EXPECT_EQ(read._value, 0.0f);
}

TEST(InputClientTest, FocusContextReadsZeroWithoutFocus)
{
    INPUT_SCOPE scope;
    TEST_DEVICE* pad = scope.Connect(DEVICE_TYPE_PAD, {1005});
    scope._manager->SetDisabledWhenUnfocused(false);
    INPUT_OBJECT_BINDING binding;
    binding.SetContext("Focus");
    binding.SetObjectId(1005);
    pad->Write(1005, 1.0f);
    EXPECT_EQ(binding.ReadValue(), 1.0f);
    scope._manager->OnWindowFocusLost();
    EXPECT_EQ(binding.ReadValue(), 0.0f);
    EXPECT_EQ(pad->Read(1005), 1.0f);
}

TEST(InputClientTest, UnknownIdsAndUsersReadZero)
{
    INPUT_SCOPE scope;
    scope.Connect(DEVICE_TYPE_PAD, {1005});
    INPUT_OBJECT_BINDING missing;
    missing.SetObjectId(1006);
    EXPECT_FALSE(missing.IsBound());
    EXPECT_EQ(missing.ReadValue(), 0.0f);
    INPUT_OBJECT_BINDING otherUser;
    otherUser.SetUserIndex(3);
    otherUser.SetObjectId(1005);
    EXPECT_FALSE(otherUser.IsBound());
    EXPECT_EQ(otherUser.GetUser(), nullptr);
}

TEST(InputClientTest, DetachingADeviceRebindsWithinTheNotification)
{
    INPUT_SCOPE scope;
    TEST_DEVICE* first = scope.Connect(DEVICE_TYPE_PAD, {1005});
    TEST_DEVICE* second = scope.Connect(DEVICE_TYPE_PAD, {1005});
    INPUT_OBJECT_BINDING binding;
    binding.SetObjectId(1005);
    ASSERT_EQ(binding.GetBoundObjects().GetCount(), 2u);
    scope._api->Disconnect(first);
    ASSERT_EQ(binding.GetBoundObjects().GetCount(), 1u);
    EXPECT_EQ(binding.GetBoundObjects()[0], second->FindObject(1005));
    scope._api->Connect(first);
    EXPECT_EQ(binding.GetBoundObjects().GetCount(), 2u);
}

// Records the watcher's announcements.
struct WATCH
{
    INPUT_SCOPE _scope;
    TEST_DEVICE* _pad;
    INPUT_OBJECT_WATCHER _watcher;
    VALUE_LOG _log;

    WATCH()
    {
        _pad = _scope.Connect(DEVICE_TYPE_PAD, {1005});
        _watcher.GetChangeList().AddListener(&_log);
        _watcher.SetObjectId(1005);
    }
};

TEST(InputClientTest, WatcherQueuesUpToItsCapacityAndFlushesInOrder)
{
    WATCH w;
    ASSERT_TRUE(w._watcher.HasFlushTask());
    const void* before = w._watcher.GetPending().GetData();
    const u32 capacity = w._watcher.GetPending().GetCapacity();
    w._watcher.OnObjectChanged(0.5f, 0.5f);
    EXPECT_TRUE(w._watcher.GetPending().IsEmpty());
    ALLOCATION_COUNT::Start();
    for (u32 i = 1; i <= 101; ++i)
        w._pad->Write(1005, static_cast<float>(i));
    EXPECT_EQ(ALLOCATION_COUNT::Stop(), 0u);
    EXPECT_EQ(w._watcher.GetPending().GetCount(), 100u);
    // The queue never grows.
    EXPECT_EQ(static_cast<const void*>(w._watcher.GetPending().GetData()), before);
    EXPECT_EQ(w._watcher.GetPending().GetCapacity(), capacity);
    EXPECT_TRUE(w._log._entries.empty());
    TASK_MANAGER::Get()->RunPhase(FP_INPUT);
    ASSERT_EQ(w._log._entries.size(), 100u);
    EXPECT_EQ(w._log._entries[0]._sender, &w._watcher);
    EXPECT_EQ(w._log._entries[0]._new, 1.0f);
    EXPECT_EQ(w._log._entries[0]._old, 0.0f);
    EXPECT_EQ(w._log._entries[99]._new, 100.0f);
    EXPECT_EQ(w._watcher.GetLastAnnounced(), 100.0f);
    EXPECT_TRUE(w._watcher.GetPending().IsEmpty());
    // The next change carries its own old value.
    w._pad->Write(1005, 7.0f);
    w._watcher.Flush();
    EXPECT_EQ(w._log._entries.back()._new, 7.0f);
    EXPECT_EQ(w._log._entries.back()._old, 101.0f);
}

TEST(InputClientTest, WatcherRelaysEachObjectsOwnValues)
{
    WATCH w;
    w._watcher._valueMode = IVM_NEGATED;
    w._pad->Write(1005, 0.5f);
    w._watcher.Flush();
    ASSERT_EQ(w._log._entries.size(), 1u);
    EXPECT_EQ(w._log._entries[0]._new, 0.5f);
}

TEST(InputClientTest, DisablingRemovesTheFlushTaskAndEnablingAnnouncesTheCurrentValue)
{
    WATCH w;
    w._scope._manager->SetContextActive(INPUT_SINGLETON::GetContextId("Game"), false);
    EXPECT_FALSE(w._watcher.HasFlushTask());
    w._pad->Write(1005, 0.8f);
    EXPECT_TRUE(w._watcher.GetPending().IsEmpty());
    EXPECT_TRUE(w._log._entries.empty());
    w._scope._manager->SetContextActive(INPUT_SINGLETON::GetContextId("Game"), true);
    EXPECT_TRUE(w._watcher.HasFlushTask());
    ASSERT_EQ(w._log._entries.size(), 1u);
    EXPECT_EQ(w._log._entries[0]._new, 0.8f);
    EXPECT_EQ(w._log._entries[0]._old, 0.0f);
}

TEST(InputClientTest, DestroyingABoundWatcherRemovesItsFlushTask)
{
    INPUT_SCOPE scope;
    TEST_DEVICE* pad = scope.Connect(DEVICE_TYPE_PAD, {1005});
    const u32 tasks = TASK_MANAGER::Get()->GetSlot(FP_INPUT)._tasks.GetCount();
    {
        INPUT_OBJECT_WATCHER watcher;
        watcher.SetObjectId(1005);
        EXPECT_EQ(TASK_MANAGER::Get()->GetSlot(FP_INPUT)._tasks.GetCount(), tasks + 1);
    }
    EXPECT_EQ(TASK_MANAGER::Get()->GetSlot(FP_INPUT)._tasks.GetCount(), tasks);
    EXPECT_EQ(pad->FindObject(1005)->GetListenerCount(), 0u);
}

// Counts its unbind hook.
class UNBIND_COUNTER : public INPUT_OBJECT_BINDING
{
public:
    explicit UNBIND_COUNTER(u32* count) : _count(count) {}
    void OnUnbound() override { ++*_count; }
    u32* _count;
};

TEST(InputClientTest, DestroyingABindingCallsNoUnbindHook)
{
    INPUT_SCOPE scope;
    scope.Connect(DEVICE_TYPE_PAD, {1005});
    u32 unbinds = 0;
    {
        UNBIND_COUNTER binding(&unbinds);
        binding.SetObjectId(1005);
        ASSERT_TRUE(binding.IsBound());
    }
    EXPECT_EQ(unbinds, 0u);
}

TEST(InputClientTest, DeviceReferenceFollowsTheUsersDevices)
{
    INPUT_SCOPE scope;
    INPUT_DEVICE_REF ref(DEVICE_TYPE_PAD, 0, 1);
    EXPECT_FALSE(ref.Resolve());
    scope.Connect(DEVICE_TYPE_PAD, {1005});
    EXPECT_FALSE(ref.Resolve());
    TEST_DEVICE* second = scope.Connect(DEVICE_TYPE_PAD, {1005});
    EXPECT_EQ(ref.GetDevice(), second);
    scope._api->Disconnect(second);
    EXPECT_EQ(ref.GetDevice(), nullptr);
    ref.SetUserIndex(4);
    EXPECT_EQ(ref.GetUser(), nullptr);
    EXPECT_FALSE(ref.Resolve());
}

TEST(InputClientTest, CopiesJoinTheSourcesLists)
{
    INPUT_SCOPE scope;
    TEST_DEVICE* pad = scope.Connect(DEVICE_TYPE_PAD, {1005});
    INPUT_OBJECT_BINDING binding;
    binding.SetContext("UI");
    binding.SetObjectId(1005);
    binding._valueMode = IVM_NEGATED;
    INPUT_OBJECT_BINDING copy(binding);
    EXPECT_EQ(copy.GetContextId(), INPUT_SINGLETON::GetContextId("UI"));
    EXPECT_TRUE(copy.IsEnabled());
    EXPECT_EQ(copy.GetBoundObjects().GetCount(), 1u);
    pad->Write(1005, 0.5f);
    EXPECT_EQ(copy.ReadValue(), -0.5f);
    EXPECT_EQ(scope._manager->GetFocusLostList().GetListenerCount(), 2u);
    // The copy follows context and device changes on its own.
    scope._manager->SetContextActive(INPUT_SINGLETON::GetContextId("UI"), false);
    EXPECT_FALSE(copy.IsEnabled());
    scope._manager->SetContextActive(INPUT_SINGLETON::GetContextId("UI"), true);
    scope._api->Disconnect(pad);
    EXPECT_FALSE(copy.IsBound());
    INPUT_DEVICE_REF ref(DEVICE_TYPE_PAD, 0, 0);
    scope._api->Connect(pad);
    EXPECT_TRUE(ref.Resolve());
    INPUT_DEVICE_REF refCopy(ref);
    EXPECT_EQ(refCopy.GetDevice(), pad);
    scope._api->Disconnect(pad);
    EXPECT_EQ(refCopy.GetDevice(), nullptr);
}

// The allocation count the no-allocation tests rely on sees an allocation where it is available.
TEST(InputClientTest, AllocationCountSeesAnAllocation)
{
    if (!ALLOCATION_COUNT::Available())
        GTEST_SKIP() << "no sanitizer runtime reports allocations in this build";
    ALLOCATION_COUNT::Start();
    ARRAY<u32> grown;
    grown.PushBack(1);
    EXPECT_GE(ALLOCATION_COUNT::Stop(), 1u);
    grown.Destroy();
}

TEST(InputClientTest, ReadsAllocateNothing)
{
    INPUT_SCOPE scope;
    TEST_DEVICE* pads[2] = {scope.Connect(DEVICE_TYPE_PAD, {1005}), scope.Connect(DEVICE_TYPE_PAD, {1005})};
    INPUT_OBJECT_BINDING binding;
    binding.SetObjectId(1005);
    const void* objects = binding.GetBoundObjects().GetData();
    // An unbound binding retries its bind at every read, without allocating either.
    INPUT_OBJECT_BINDING missing;
    missing.SetObjectId(1006);
    ALLOCATION_COUNT::Start();
    for (u32 i = 0; i < 50; ++i)
    {
        pads[i & 1]->Write(1005, static_cast<float>(i) / 50.0f);
        binding.ReadValue();
        missing.ReadValue();
    }
    EXPECT_EQ(ALLOCATION_COUNT::Stop(), 0u);
    EXPECT_EQ(binding.GetBoundObjects().GetData(), objects);
    EXPECT_EQ(binding.GetBoundObjects().GetCount(), 2u);
}
} // namespace
} // namespace KMT
