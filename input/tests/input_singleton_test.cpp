// The input manager, devices, input objects and users: creation, focus and its delay, contexts,
// blocked device kinds, the value path, the alias pass and device assignment.
#include "input_test_support.h"

#include "input/input_device.h"
#include "input/input_singleton.h"
#include "input/input_user.h"

#include "core/manager_registry.h"
#include "kernel/frame_phases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace KMT
{
namespace
{
u32 Id(const char* name)
{
    return INPUT_SINGLETON::GetContextId(name);
}

TEST(InputSingletonTest, ContextIdsAreElfHashesOfSignedBytes)
{
    EXPECT_EQ(Id(""), 0u);
    EXPECT_EQ(Id("Game"), ((((u32('G') << 4) + 'a') << 4) + 'm') * 16 + 'e');
    // A byte above 127 counts as negative.
    EXPECT_EQ(Id("\xE9"), 0x0FFFFF19u);
}

TEST(InputSingletonTest, ConstructionState)
{
    INPUT_SCOPE scope(false);
    INPUT_SINGLETON* manager = scope._manager;
    EXPECT_EQ(INPUT_SINGLETON::Get(), manager);
    EXPECT_EQ(FindManager("INPUT_SINGLETON"), manager);
    ASSERT_EQ(manager->GetUsers().GetCount(), 1u);
    EXPECT_STREQ(manager->GetUsers()[0]->GetName().GetData(), "Not logged");
    EXPECT_EQ(manager->GetUsers()[0]->GetLoggedInId(), 0);
    const u32 expected[] = {Id("AlwaysActive"), Id("Game"), Id("UI"), Id("Focus")};
    ASSERT_EQ(manager->GetActiveContexts().GetCount(), 4u);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(manager->GetActiveContexts()[i], expected[i]);
    ASSERT_EQ(manager->GetFocusContexts().GetCount(), 1u);
    EXPECT_EQ(manager->GetFocusContexts()[0], Id("Focus"));
    EXPECT_TRUE(manager->IsWindowFocused());
    EXPECT_EQ(manager->GetFocusDelay(), 1000.0);
    EXPECT_TRUE(manager->IsApiReady(INPUT_API_KIND_XINPUT));
    EXPECT_FALSE(manager->IsApiReady(INPUT_API_KIND_DX));
    manager->SetVrMode(4);
    EXPECT_EQ(manager->GetFlags() & 0x140u, 0x140u);
    manager->SetVrMode(3);
    EXPECT_EQ(manager->GetFlags() & 0x140u, 0x40u);
    manager->SetVrMode(0);
    EXPECT_EQ(manager->GetFlags() & 0x140u, 0u);
    // Resetting keeps exactly one user.
    manager->ResetUsers();
    EXPECT_EQ(manager->GetUsers().GetCount(), 1u);
}

TEST(InputSingletonTest, DestroyingTheManagerClearsTheGlobal)
{
    {
        INPUT_SCOPE scope;
        scope.Connect(DEVICE_TYPE_PAD, {1005});
    }
    EXPECT_EQ(INPUT_SINGLETON::Get(), nullptr);
}

// One frame at a time: whether the API was polled and what the pad's Cross reads.
struct FOCUS_STEP
{
    enum ACTION
    {
        FRAME,
        LOSE,
        GAIN
    } _action;
    double _milliseconds;
    bool _polled;
    float _cross;
};

struct FOCUS_CASE
{
    const char* _name;
    bool _disableWhenUnfocused;
    std::vector<FOCUS_STEP> _steps;
};

TEST(InputSingletonTest, FocusDelayAndFocusLossZeroInput)
{
    using S = FOCUS_STEP;
    const FOCUS_CASE cases[] = {
        {"start-up delay",
         true,
         {{S::FRAME, 600.0, false, 0.0f}, {S::FRAME, 400.0, false, 0.0f}, {S::FRAME, 16.0, true, 1.0f}}},
        {"refocus restarts the delay",
         true,
         {{S::FRAME, 1000.0, false, 0.0f},
          {S::FRAME, 16.0, true, 1.0f},
          {S::LOSE, 0.0, false, 0.0f},
          {S::FRAME, 16.0, false, 0.0f},
          {S::GAIN, 0.0, false, 0.0f},
          {S::FRAME, 999.0, false, 0.0f},
          {S::FRAME, 1.0, false, 0.0f},
          {S::FRAME, 16.0, true, 1.0f}}},
        {"setting 0 keeps input flowing",
         false,
         {{S::FRAME, 1000.0, false, 0.0f}, {S::LOSE, 0.0, false, 0.0f}, {S::FRAME, 16.0, true, 1.0f}}},
    };
    for (const FOCUS_CASE& c : cases)
    {
        INPUT_SCOPE scope(false);
        scope._manager->SetDisabledWhenUnfocused(c._disableWhenUnfocused);
        TEST_DEVICE* pad = scope.Connect(DEVICE_TYPE_PAD, {1005});
        for (const FOCUS_STEP& step : c._steps)
        {
            if (step._action == S::LOSE)
            {
                scope._manager->OnWindowFocusLost();
                continue;
            }
            if (step._action == S::GAIN)
            {
                scope._manager->OnWindowFocusGained();
                continue;
            }
            const u32 before = scope._api->_updates;
            // The device holds its button down; an API update would write it again.
            pad->Write(1005, 1.0f);
            scope._manager->Update(step._milliseconds);
            EXPECT_EQ(scope._api->_updates != before, step._polled) << c._name;
            EXPECT_EQ(pad->Read(1005), step._cross) << c._name;
        }
    }
}

TEST(InputSingletonTest, FocusEntryPointsNotifyOnlyOnChange)
{
    INPUT_SCOPE scope;
    VALUE_LOG gained;
    VALUE_LOG lost;
    scope._manager->GetFocusGainedList().AddListener(&gained);
    scope._manager->GetFocusLostList().AddListener(&lost);
    scope._manager->OnWindowFocusGained();
    EXPECT_EQ(gained._others, 0u);
    scope._manager->OnWindowFocusLost();
    scope._manager->OnWindowFocusLost();
    EXPECT_EQ(lost._others, 1u);
    EXPECT_FALSE(scope._manager->IsWindowFocused());
    scope._manager->OnWindowFocusGained();
    EXPECT_EQ(gained._others, 1u);
    EXPECT_EQ(scope._manager->GetFocusDelay(), 1000.0);
}

TEST(InputSingletonTest, ContextChangesNotifyOnlyOnChange)
{
    INPUT_SCOPE scope;
    VALUE_LOG activated;
    VALUE_LOG deactivated;
    scope._manager->GetContextActivatedList().AddListener(&activated);
    scope._manager->GetContextDeactivatedList().AddListener(&deactivated);
    scope._manager->SetContextActive(Id("Game"), true);
    scope._manager->SetContextActive(Id("Menu"), false);
    EXPECT_EQ(activated._others + deactivated._others, 0u);
    scope._manager->SetContextActive(Id("Game"), false);
    scope._manager->SetContextActive(Id("Menu"), true);
    EXPECT_EQ(activated._others, 1u);
    EXPECT_EQ(deactivated._others, 1u);
    EXPECT_FALSE(scope._manager->IsContextActive(Id("Game")));
    const ARRAY<u32>& active = scope._manager->GetActiveContexts();
    EXPECT_EQ(active[active.GetCount() - 1], Id("Menu"));
}

struct BLOCK_CASE
{
    i32 _type;
    i32 _product;
    bool _padZeroed;
    bool _xboxZeroed;
};

TEST(InputSingletonTest, BlockedDeviceKindsPublishZero)
{
    const BLOCK_CASE cases[] = {
        {DEVICE_TYPE_PAD, DEVICE_PRODUCT_UNKNOWN, true, false},
        {DEVICE_TYPE_ANY, DEVICE_PRODUCT_UNKNOWN, false, false},
        {DEVICE_TYPE_PAD, DEVICE_PRODUCT_XBOX, false, true},
    };
    for (const BLOCK_CASE& c : cases)
    {
        INPUT_SCOPE scope;
        TEST_DEVICE* generic = scope.Connect(DEVICE_TYPE_PAD, {1005});
        TEST_DEVICE* xbox = scope.Connect(DEVICE_TYPE_PAD, {1005}, DEVICE_PRODUCT_XBOX);
        scope._manager->AddBlockedDeviceKind(c._type, c._product);
        scope._manager->AddBlockedDeviceKind(c._type, c._product);
        EXPECT_EQ(scope._manager->GetBlockedDeviceKinds().GetCount(), 1u);
        generic->Write(1005, 0.5f);
        xbox->Write(1005, 0.5f);
        EXPECT_EQ(generic->Read(1005), c._padZeroed ? 0.0f : 0.5f);
        EXPECT_EQ(xbox->Read(1005), c._xboxZeroed ? 0.0f : 0.5f);
        // The raw value stays; unblocking and writing again publishes it.
        EXPECT_EQ(generic->FindObject(1005)->GetRawValue(), 0.5f);
        scope._manager->RemoveBlockedDeviceKind(c._type, c._product);
        generic->Write(1005, 0.5f);
        xbox->Write(1005, 0.5f);
        EXPECT_EQ(generic->Read(1005), 0.5f);
        EXPECT_EQ(xbox->Read(1005), 0.5f);
    }
}

TEST(InputSingletonTest, RawValuesNotifyChangesOnlyAndNanAlways)
{
    INPUT_SCOPE scope;
    TEST_DEVICE* pad = scope.Connect(DEVICE_TYPE_PAD, {1005});
    VALUE_LOG log;
    pad->FindObject(1005)->AddListener(&log);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float writes[] = {0.5f, 0.5f, nan, nan, 0.0f, -0.0f};
    for (float value : writes)
        pad->Write(1005, value);
    // 0.5, NaN, NaN, 0 (-0 equals 0).
    ASSERT_EQ(log._entries.size(), 4u);
    EXPECT_EQ(log._entries[0]._sender, pad->FindObject(1005));
    EXPECT_EQ(log._entries[0]._new, 0.5f);
    EXPECT_EQ(log._entries[0]._old, 0.0f);
    EXPECT_TRUE(std::isnan(log._entries[1]._new));
    EXPECT_TRUE(std::isnan(log._entries[2]._old));
    EXPECT_EQ(log._entries[3]._new, 0.0f);
}

struct ALIAS_CASE
{
    const char* _name;
    float _source;
    float _target;
    float _published;
};

TEST(InputSingletonTest, AliasPass)
{
    const ALIAS_CASE cases[] = {
        {"source larger", 0.8f, 0.3f, 0.8f},
        {"equal magnitude keeps the target", -0.5f, 0.5f, 0.5f},
        {"negative source beyond the value", -0.8f, 0.3f, -0.8f},
        {"target alone", 0.0f, 0.6f, 0.6f},
        {"compared with the value, not its magnitude", 0.2f, -0.6f, 0.2f},
    };
    for (const ALIAS_CASE& c : cases)
    {
        INPUT_SCOPE scope;
        TEST_DEVICE* pad = scope.Connect(DEVICE_TYPE_PAD, {1044, 1005});
        pad->AddAlias(1044, 1005);
        pad->Write(1044, c._source);
        pad->Write(1005, c._target);
        // The device's write never moves an alias target's published value.
        EXPECT_EQ(pad->Read(1005), 0.0f) << c._name;
        scope._manager->Update(16.0);
        EXPECT_EQ(pad->Read(1005), c._published) << c._name;
    }
}

TEST(InputSingletonTest, RemovingAliasesLeavesTheDevicesOwnObjects)
{
    INPUT_SCOPE scope;
    TEST_DEVICE* pad = scope.Connect(DEVICE_TYPE_PAD, {1005, 1006});
    pad->AddAlias(1044, 1005);
    pad->AddAlias(1045, 1100);
    EXPECT_EQ(pad->GetObjectCount(), 5u);
    EXPECT_TRUE(pad->FindObject(1005)->IsAliasTarget());
    // A target the device has no input for mirrors its source.
    pad->Write(1045, 1.0f);
    scope._manager->Update(16.0);
    EXPECT_EQ(pad->Read(1100), 1.0f);
    EXPECT_TRUE(pad->RemoveAliases());
    ASSERT_EQ(pad->GetObjectCount(), 2u);
    EXPECT_EQ(pad->GetObjectAt(0)->GetId(), 1005);
    EXPECT_EQ(pad->GetObjectAt(1)->GetId(), 1006);
    EXPECT_FALSE(pad->FindObject(1005)->IsAliasTarget());
    EXPECT_TRUE(pad->GetAliases().IsEmpty());
}

TEST(InputSingletonTest, FirstDeviceLogsTheUserIn)
{
    INPUT_SCOPE scope;
    INPUT_USER* user = scope._manager->GetUsers()[0];
    VALUE_LOG changes;
    user->GetDevicesChangedList().AddListener(&changes);
    TEST_DEVICE* pad = scope.Connect(DEVICE_TYPE_PAD, {1005});
    EXPECT_STREQ(user->GetName().GetData(), "DefaultWinUser");
    EXPECT_EQ(user->GetLoggedInId(), 0);
    EXPECT_TRUE(user->IsLoggedIn());
    // Login, then the device.
    EXPECT_EQ(changes._others, 2u);
    EXPECT_EQ(pad->GetOwner(), user);
    // Disconnection removes the device from its user, which keeps the owner pointer.
    scope._api->Disconnect(pad);
    EXPECT_TRUE(user->GetDevices().IsEmpty());
    EXPECT_EQ(pad->GetOwner(), user);
    EXPECT_EQ(changes._others, 3u);
    scope._api->Connect(pad);
    EXPECT_EQ(user->GetDevices().GetCount(), 1u);
    EXPECT_EQ(changes._others, 4u);
}

TEST(InputSingletonTest, GetDeviceClaimsFreeConnectedDevices)
{
    INPUT_SCOPE scope;
    INPUT_USER* user = scope._manager->GetUsers()[0];
    TEST_DEVICE* pad = scope.Connect(DEVICE_TYPE_PAD, {1005});
    // A free mouse: connected without being assigned.
    TEST_DEVICE* mouse = new TEST_DEVICE(DEVICE_TYPE_MOUSE, {1});
    scope._api->_devices.push_back(mouse);
    mouse->SetConnected(true);
    scope._manager->AddDevice(mouse);
    EXPECT_EQ(mouse->GetOwner(), nullptr);
    EXPECT_EQ(user->GetDevice(DEVICE_TYPE_MOUSE, 0), mouse);
    EXPECT_EQ(mouse->GetOwner(), user);
    EXPECT_EQ(user->GetDevice(DEVICE_TYPE_ANY, 0), pad);
    EXPECT_EQ(user->GetDevice(DEVICE_TYPE_ANY, 1), mouse);
    EXPECT_EQ(user->GetDevice(DEVICE_TYPE_ANY, 3), nullptr);
    EXPECT_EQ(user->GetDevice(DEVICE_TYPE_KEYBOARD, 0), nullptr);
}

TEST(InputSingletonTest, ConnectionChangesAreTold)
{
    INPUT_SCOPE scope;
    TEST_DEVICE* pad = new TEST_DEVICE(DEVICE_TYPE_PAD, {1005});
    VALUE_LOG connection;
    pad->GetConnectionList().AddListener(&connection);
    scope._api->Connect(pad);
    pad->SetConnected(true);
    scope._api->Disconnect(pad);
    EXPECT_EQ(connection._others, 2u);
    EXPECT_TRUE(scope._manager->GetDevices().IsEmpty());
}
} // namespace
} // namespace KMT
