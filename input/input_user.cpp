// INPUT_USER: its devices, login state and the claiming of free devices.
#include "input/input_user.h"

#include "input/input_device.h"
#include "input/input_singleton.h"

namespace KMT
{
namespace
{
const char* const NOT_LOGGED = "Not logged";
const char* const DEFAULT_USER_NAME = "DefaultWinUser";

void OnDeviceRemoved(void* owner, LISTENER_ARG device, LISTENER_ARG, LISTENER_ARG)
{
    // The device keeps its owner pointer: the next assignment replaces it.
    static_cast<INPUT_USER*>(owner)->RemoveDevice(reinterpret_cast<INPUT_DEVICE*>(device));
}
} // namespace

INPUT_USER::INPUT_USER(i32 index) : _deviceRemovedListener(this, OnDeviceRemoved), _index(index)
{
    NotifyDevicesChanged();
    Logout();
}

INPUT_USER::~INPUT_USER()
{
    _goneList.NotifyEach1(reinterpret_cast<LISTENER_ARG>(this));
    _devices.Destroy();
}

void INPUT_USER::NotifyDevicesChanged()
{
    _devicesChangedList.NotifyEach1(reinterpret_cast<LISTENER_ARG>(this));
}

void INPUT_USER::Login()
{
    if (IsLoggedIn())
        return;
    _loggedInId = _index;
    _name = DEFAULT_USER_NAME;
    _flags |= FLAG_LOGGED_IN;
    NotifyDevicesChanged();
}

void INPUT_USER::Logout()
{
    _loggedInId = 0;
    _name = NOT_LOGGED;
    if (!IsLoggedIn())
        return;
    _flags &= ~FLAG_LOGGED_IN;
    NotifyDevicesChanged();
}

void INPUT_USER::AddDevice(INPUT_DEVICE* device)
{
    if (_devices.Contains(device))
        return;
    _devices.PushBack(device);
    NotifyDevicesChanged();
}

void INPUT_USER::RemoveDevice(INPUT_DEVICE* device)
{
    if (_devices.RemoveValue(device) == 0)
        return;
    NotifyDevicesChanged();
}

INPUT_DEVICE* INPUT_USER::GetDevice(i32 type, i32 ordinal)
{
    i32 matches = 0;
    for (INPUT_DEVICE* device : _devices)
    {
        if (type != DEVICE_TYPE_ANY && device->GetType() != type)
            continue;
        if (matches == ordinal)
            return device;
        ++matches;
    }
    INPUT_SINGLETON* manager = INPUT_SINGLETON::Get();
    if ((_flags & FLAG_CLAIMS_FREE_DEVICES) == 0 || manager == nullptr)
        return nullptr;
    INPUT_DEVICE* claimed = nullptr;
    while (matches <= ordinal)
    {
        claimed = manager->ClaimFreeDevice(this, type);
        if (claimed == nullptr)
            return nullptr;
        ++matches;
    }
    return claimed;
}
} // namespace KMT
