// Test doubles of the input layer: an API whose devices the test connects by hand, a pad with
// the ids a test names, and a manager scope that installs them.
#pragma once

#include "input/input_device.h"
#include "input/input_hooks.h"
#include "input/input_singleton.h"
#include "input/input_user.h"

#include "core/listener_list.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace KMT
{
// Counts this thread's heap allocations between Start and Stop where a sanitizer runtime reports
// them (sanitizer builds turn MEM's pools off, so every MEM block comes from the C heap). In
// other builds Available() is false and the count stays 0: tests keep their structural checks.
struct ALLOCATION_COUNT
{
    static bool Available();
    static void Start();
    static u64 Stop();
};

// A device of any type whose objects carry the given ids, in order.
class TEST_DEVICE : public INPUT_DEVICE
{
public:
    TEST_DEVICE(i32 type, std::initializer_list<i32> ids, i32 product = DEVICE_PRODUCT_UNKNOWN)
        : INPUT_DEVICE(type, product, "TEST_Device")
    {
        for (i32 id : ids)
            AddObject(new INPUT_OBJECT(id));
    }
    void Write(i32 id, float value) { FindObject(id)->SetRawValue(value); }
    float Read(i32 id) const { return FindObject(id)->GetValue(); }
};

// Counts its updates; the test connects and disconnects devices through it.
class TEST_API : public INPUT_API
{
public:
    static TEST_API* s_last;
    static INPUT_API* Make() { return s_last = new TEST_API(); }

    void Init() override { SetInitialised(true); }
    void Shutdown() override
    {
        for (TEST_DEVICE* device : _devices)
        {
            Disconnect(device);
            delete device;
        }
        _devices.clear();
        SetInitialised(false);
    }
    void Update() override { ++_updates; }
    i32 GetApiKind() const override { return INPUT_API_KIND_XINPUT; }

    // The API owns the device from now on.
    TEST_DEVICE* Connect(TEST_DEVICE* device)
    {
        if (std::find(_devices.begin(), _devices.end(), device) == _devices.end())
            _devices.push_back(device);
        device->SetConnected(true);
        AssignDeviceToUser(device);
        INPUT_SINGLETON::Get()->AddDevice(device);
        return device;
    }
    void Disconnect(TEST_DEVICE* device)
    {
        device->SetConnected(false);
        INPUT_SINGLETON::Get()->RemoveDevice(device);
    }

    u32 _updates = 0;
    std::vector<TEST_DEVICE*> _devices;
};

// The manager with one TEST_API, focused, past its focus delay.
class INPUT_SCOPE
{
public:
    explicit INPUT_SCOPE(bool skipFocusDelay = true)
    {
        const INPUT_API_CREATOR creators[] = {&TEST_API::Make};
        INPUT_SINGLETON::SetApiCreators(creators, 1);
        _manager = INPUT_SINGLETON::Create();
        _api = TEST_API::s_last;
        if (skipFocusDelay)
            _manager->Update(INPUT_SINGLETON::FOCUS_DELAY);
    }
    ~INPUT_SCOPE()
    {
        INPUT_SINGLETON::Destroy();
        INPUT_SINGLETON::SetApiCreators(nullptr, 0);
    }
    INPUT_SCOPE(const INPUT_SCOPE&) = delete;
    INPUT_SCOPE& operator=(const INPUT_SCOPE&) = delete;

    TEST_DEVICE* Connect(i32 type, std::initializer_list<i32> ids, i32 product = DEVICE_PRODUCT_UNKNOWN)
    {
        return _api->Connect(new TEST_DEVICE(type, ids, product));
    }

    INPUT_SINGLETON* _manager;
    TEST_API* _api;
};

// Records every value-change notification (slot 2) and counts the others.
class VALUE_LOG : public LISTENER
{
public:
    struct ENTRY
    {
        const void* _sender;
        float _new;
        float _old;
    };
    void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { ++_others; }
    void Notify2(LISTENER_ARG a1, LISTENER_ARG a2, LISTENER_ARG a3) override
    {
        _entries.push_back(
            {reinterpret_cast<const void*>(a1), FloatFromListenerArg(a2), FloatFromListenerArg(a3)});
    }
    void Notify3(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { ++_others; }
    void Notify4(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { ++_others; }
    void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { ++_others; }

    std::vector<ENTRY> _entries;
    u32 _others = 0;
};

// A game manager's pause and a player table of four records, installed as the game hooks.
class GAME_SCOPE
{
public:
    struct PLAYER
    {
        LISTENER_LIST _listeners;
        i32 _userIndex = 0;
    };

    GAME_SCOPE()
    {
        s_current = this;
        INPUT_GAME_HOOKS hooks;
        hooks._getActivePause = &GetPause;
        hooks._getPlayer = &GetPlayer;
        SetInputGameHooks(hooks);
    }
    ~GAME_SCOPE()
    {
        SetInputGameHooks(INPUT_GAME_HOOKS());
        s_current = nullptr;
    }
    GAME_SCOPE(const GAME_SCOPE&) = delete;
    GAME_SCOPE& operator=(const GAME_SCOPE&) = delete;

    void Pause()
    {
        ++_pauseCount;
        _pauseList.NotifyEach0();
    }
    void Resume()
    {
        --_pauseCount;
        _resumeList.NotifyEach0();
    }
    void SetUser(i32 player, i32 userIndex)
    {
        _players[player]._userIndex = userIndex;
        _players[player]._listeners.NotifyEach0();
    }

    LISTENER_LIST _pauseList;
    LISTENER_LIST _resumeList;
    i32 _pauseCount = 0;
    PLAYER _players[4];
    i32 _currentPlayer = 0;

private:
    static bool GetPause(LISTENER_LIST** pauseList, LISTENER_LIST** resumeList, i32* count)
    {
        *pauseList = &s_current->_pauseList;
        *resumeList = &s_current->_resumeList;
        *count = s_current->_pauseCount;
        return true;
    }
    static bool GetPlayer(i32 index, INPUT_PLAYER_VIEW* out)
    {
        const i32 resolved = index == -1 ? s_current->_currentPlayer : index;
        if (resolved < 0 || resolved > 3)
            return false;
        out->_listeners = &s_current->_players[resolved]._listeners;
        out->_userIndex = s_current->_players[resolved]._userIndex;
        return true;
    }
    static GAME_SCOPE* s_current;
};
} // namespace KMT
