// INPUT_USER: a slot that owns a set of devices; readers of a player's input name a user by its
// index and take that user's devices.
#pragma once

#include "input/large_listener_list.h"

#include "core/array.h"
#include "core/listener_list.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class INPUT_DEVICE;

class INPUT_USER
{
public:
    static constexpr u32 FLAG_CLAIMS_FREE_DEVICES = 1u << 0;
    static constexpr u32 FLAG_LOGGED_IN = 1u << 1;

    explicit INPUT_USER(i32 index);
    INPUT_USER(const INPUT_USER&) = delete;
    INPUT_USER& operator=(const INPUT_USER&) = delete;
    // Tells the user-gone list first.
    ~INPUT_USER();

    // Logged-in id = the index, name "DefaultWinUser"; notifies when it was logged out.
    void Login();
    void Logout();
    // Appends and notifies when absent.
    void AddDevice(INPUT_DEVICE* device);
    // Removes (order kept) and notifies when present.
    void RemoveDevice(INPUT_DEVICE* device);
    // The ordinal-th device of the type (-1: any), claiming free connected devices when too few.
    INPUT_DEVICE* GetDevice(i32 type, i32 ordinal);

    i32 GetIndex() const { return _index; }
    const STRING& GetName() const { return _name; }
    i32 GetLoggedInId() const { return _loggedInId; }
    bool IsLoggedIn() const { return (_flags & FLAG_LOGGED_IN) != 0; }
    u32 GetFlags() const { return _flags; }
    const ARRAY<INPUT_DEVICE*>& GetDevices() const { return _devices; }
    LOCKED_LARGE_LISTENER_LIST& GetGoneList() { return _goneList; }
    LOCKED_LARGE_LISTENER_LIST& GetDevicesChangedList() { return _devicesChangedList; }
    // The listener the manager's device-removed list holds.
    LISTENER& GetDeviceRemovedListener() { return _deviceRemovedListener; }

private:
    void NotifyDevicesChanged();

    LOCKED_LARGE_LISTENER_LIST _goneList;
    LOCKED_LARGE_LISTENER_LIST _devicesChangedList;
    CALLBACK_LISTENER _deviceRemovedListener;
    i32 _index;
    STRING _name;
    i32 _loggedInId = 0;
    ARRAY<INPUT_DEVICE*> _devices;
    u32 _flags = FLAG_CLAIMS_FREE_DEVICES;
};
} // namespace KMT
