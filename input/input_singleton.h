// INPUT_SINGLETON: the one input manager. It owns the input APIs, the connected devices, the
// users, the active and focus contexts and the window's focus state, and runs the per-frame
// input update in FP_INPUT.
#pragma once

#include "input/large_listener_list.h"

#include "core/array.h"
#include "core/listener_list.h"
#include "core/types.h"
#include "kernel/task.h"

namespace KMT
{
class INPUT_API;
class INPUT_DEVICE;
class INPUT_USER;

// Makes one API; the manager creates them in the installed order.
using INPUT_API_CREATOR = INPUT_API* (*)();

struct INPUT_DEVICE_KIND
{
    i32 _type;
    i32 _product;

    bool operator==(const INPUT_DEVICE_KIND& other) const
    {
        return _type == other._type && _product == other._product;
    }
};

class INPUT_SINGLETON
{
public:
    // Flags word bits.
    static constexpr u32 FLAG_WINDOW_FOCUSED = 1u << 2;
    static constexpr u32 FLAG_DISABLE_WHEN_UNFOCUSED = 1u << 3;
    // The display's VR mode, read by display code: above 2, and exactly 4.
    static constexpr u32 FLAG_VR_MODE_ABOVE_2 = 1u << 6;
    static constexpr u32 FLAG_VR_MODE_4 = 1u << 8;
    // Milliseconds during which input reads zero after the window regained focus.
    static constexpr double FOCUS_DELAY = 1000.0;
    static constexpr u32 MAX_API_CREATORS = 8;

    // The APIs the manager creates, in order: the pad libraries', DirectInput's, XInput's. Set
    // before the manager is created; none installed leaves the manager without devices.
    static void SetApiCreators(const INPUT_API_CREATOR* creators, u32 count);

    // Creates the manager once and enters it as "INPUT_SINGLETON".
    static INPUT_SINGLETON* Create();
    static INPUT_SINGLETON* Get() { return s_instance; }
    static void Destroy();

    // The id of a context: the ELF hash of its name, characters taken as signed bytes.
    static u32 GetContextId(const char* name);

    INPUT_SINGLETON(const INPUT_SINGLETON&) = delete;
    INPUT_SINGLETON& operator=(const INPUT_SINGLETON&) = delete;

    // Start-up: the manager is running.
    void Start() { _started = 1; }
    bool IsStarted() const { return _started != 0; }

    // Window focus entry points, on the main thread.
    void OnWindowFocusGained();
    void OnWindowFocusLost();
    bool IsWindowFocused() const { return (_flags & FLAG_WINDOW_FOCUSED) != 0; }
    void SetDisabledWhenUnfocused(bool on);
    // Written by the display's script method.
    void SetVrMode(i32 mode);
    u32 GetFlags() const { return _flags; }
    double GetFocusDelay() const { return _focusDelay; }

    // Appends and notifies the context-activated list when absent; removes and notifies the
    // context-deactivated list when present; nothing when the state already matches.
    void SetContextActive(u32 contextId, bool active);
    bool IsContextActive(u32 contextId) const { return _activeContexts.Contains(contextId); }
    bool IsFocusContext(u32 contextId) const { return _focusContexts.Contains(contextId); }
    void AddFocusContext(u32 contextId) { _focusContexts.AddUnique(contextId); }
    // Active, and not switched off by the lack of focus.
    bool IsContextEnabled(u32 contextId) const
    {
        return IsContextActive(contextId) && (IsWindowFocused() || !IsFocusContext(contextId));
    }

    // Exact pairs; -1 is an ordinary value here.
    const INPUT_DEVICE_KIND& AddBlockedDeviceKind(i32 type, i32 product);
    void RemoveBlockedDeviceKind(i32 type, i32 product);
    bool IsDeviceKindBlocked(i32 type, i32 product) const;

    // The initialised flag of the first API of that kind; false when there is none.
    bool IsApiReady(i32 apiKind) const;

    // An API's device joins: its attach hook runs, it is appended, the device-added list hears it.
    void AddDevice(INPUT_DEVICE* device);
    // An API's device leaves: removed (first equal entry, order kept), then the device-removed
    // list hears it. Nothing when it is not connected.
    void RemoveDevice(INPUT_DEVICE* device);
    // The first connected, ownerless device of exactly that type, now the user's.
    INPUT_DEVICE* ClaimFreeDevice(INPUT_USER* user, i32 type);

    // Deletes every user after the first, creating user 0 when there is none; then the
    // users-changed list hears it.
    void ResetUsers();

    // The FP_INPUT task's body: the focus delay, the APIs' polling, the alias pass and zeroing.
    void Update(double realFrameMilliseconds);

    const ARRAY<INPUT_API*>& GetApis() const { return _apis; }
    const ARRAY<INPUT_DEVICE*>& GetDevices() const { return _devices; }
    const ARRAY<INPUT_USER*>& GetUsers() const { return _users; }
    INPUT_USER* GetUser(i32 index) const
    {
        return index >= 0 && static_cast<u32>(index) < _users.GetCount() ? _users[static_cast<u32>(index)]
                                                                         : nullptr;
    }
    const ARRAY<u32>& GetActiveContexts() const { return _activeContexts; }
    const ARRAY<u32>& GetFocusContexts() const { return _focusContexts; }
    const ARRAY<INPUT_DEVICE_KIND>& GetBlockedDeviceKinds() const { return _blockedKinds; }

    LOCKED_LISTENER_LIST& GetDeviceAddedList() { return _deviceAddedList; }
    LOCKED_LISTENER_LIST& GetDeviceRemovedList() { return _deviceRemovedList; }
    LOCKED_LISTENER_LIST& GetUsersChangedList() { return _usersChangedList; }
    LOCKED_LARGE_LISTENER_LIST& GetContextActivatedList() { return _contextActivatedList; }
    LOCKED_LARGE_LISTENER_LIST& GetContextDeactivatedList() { return _contextDeactivatedList; }
    LOCKED_LARGE_LISTENER_LIST& GetFocusGainedList() { return _focusGainedList; }
    LOCKED_LARGE_LISTENER_LIST& GetFocusLostList() { return _focusLostList; }

private:
    INPUT_SINGLETON();
    ~INPUT_SINGLETON();

    static void* UpdateCallback(void* owner, void*, void*, void*);

    LOCKED_LISTENER_LIST _deviceAddedList;
    LOCKED_LISTENER_LIST _deviceRemovedList;
    LOCKED_LISTENER_LIST _usersChangedList;
    LOCKED_LARGE_LISTENER_LIST _contextActivatedList;
    LOCKED_LARGE_LISTENER_LIST _contextDeactivatedList;
    LOCKED_LARGE_LISTENER_LIST _focusGainedList;
    LOCKED_LARGE_LISTENER_LIST _focusLostList;
    ARRAY<INPUT_DEVICE_KIND> _blockedKinds;
    ARRAY<INPUT_API*> _apis;
    ARRAY<INPUT_DEVICE*> _devices;
    ARRAY<INPUT_USER*> _users;
    u32 _flags = 0;
    ARRAY<u32> _activeContexts;
    double _focusDelay = 0.0;
    ARRAY<u32> _focusContexts;
    CALLBACK_TASK _task;
    u8 _started = 0;

    static INPUT_SINGLETON* s_instance;
};
} // namespace KMT
