// INPUT_OBJECT's value path, INPUT_DEVICE's objects and aliases, and the device assignment
// shared by every INPUT_API.
#include "input/input_device.h"

#include "input/input_singleton.h"
#include "input/input_user.h"

#include <cmath>

namespace KMT
{
namespace
{
// Floating-point inequality in which a NaN always differs.
bool Differs(float a, float b)
{
    return !(a == b);
}
} // namespace

// ---------------------------------------------------------------------------------------
// INPUT_OBJECT

void INPUT_OBJECT::Publish(float candidate)
{
    if (!Differs(candidate, _value))
        return;
    const float old = _value;
    _value = candidate;
    NotifyEachValueChange(this, candidate, old);
}

void INPUT_OBJECT::SetRawValue(float x)
{
    _rawValue = x;
    if (_aliasTarget)
        return;
    Publish(_device != nullptr && _device->IsKindBlocked() ? 0.0f : x);
}

void INPUT_OBJECT::SetValue(float x)
{
    Publish(x);
}

// ---------------------------------------------------------------------------------------
// INPUT_DEVICE

INPUT_DEVICE::INPUT_DEVICE(i32 type, i32 product, const char* typeName)
    : _type(type), _product(product), _typeName(typeName)
{
}

INPUT_DEVICE::~INPUT_DEVICE()
{
    _destructionList.NotifyEach1(reinterpret_cast<LISTENER_ARG>(this));
    RemoveAliases();
    _objects.DeleteAll();
    _objects.Destroy();
    _aliases.Destroy();
}

bool INPUT_DEVICE::Command(i32, void*, void*)
{
    return false;
}

bool INPUT_DEVICE::IsKindBlocked() const
{
    const INPUT_SINGLETON* manager = INPUT_SINGLETON::Get();
    return manager != nullptr && manager->IsDeviceKindBlocked(_type, _product);
}

void INPUT_DEVICE::AddObject(INPUT_OBJECT* object, bool createdForAlias)
{
    _objects.PushBack(object);
    object->_device = this;
    object->_createdForAlias = createdForAlias ? 1 : 0;
    object->_rawValue = 0.0f;
}

INPUT_OBJECT* INPUT_DEVICE::FindObject(i32 id) const
{
    for (INPUT_OBJECT* object : _objects)
    {
        if (object->_id == id)
            return object;
    }
    return nullptr;
}

void INPUT_DEVICE::AddAlias(i32 sourceId, i32 targetId)
{
    INPUT_OBJECT* source = FindObject(sourceId);
    if (source == nullptr)
    {
        source = new INPUT_OBJECT(sourceId);
        AddObject(source, true);
    }
    INPUT_OBJECT* target = FindObject(targetId);
    if (target == nullptr)
    {
        target = new INPUT_OBJECT(targetId);
        AddObject(target, true);
    }
    target->_aliasTarget = 1;
    _aliases.PushBack(new INPUT_ALIAS_PAIR{source, target});
}

bool INPUT_DEVICE::RemoveAliases()
{
    const bool hadObjects = !_objects.IsEmpty();
    for (u32 i = _objects.GetCount(); i > 0;)
    {
        --i;
        INPUT_OBJECT* object = _objects[i];
        if (object->_createdForAlias)
        {
            _objects.EraseAt(i);
            delete object;
        }
        else
        {
            object->_aliasTarget = 0;
        }
    }
    _aliases.DeleteAll();
    _aliases.Clear();
    return hadObjects;
}

void INPUT_DEVICE::UpdateAliases()
{
    for (INPUT_ALIAS_PAIR* pair : _aliases)
    {
        INPUT_OBJECT* target = pair->_target;
        target->Publish(target->_device->IsKindBlocked() ? 0.0f : target->_rawValue);
    }
    for (INPUT_ALIAS_PAIR* pair : _aliases)
    {
        INPUT_OBJECT* source = pair->_source;
        INPUT_OBJECT* target = pair->_target;
        const float h = source->_device->IsKindBlocked() ? 0.0f : source->_rawValue;
        // Compared with the target's value itself, not its magnitude.
        if (std::fabs(h) > target->_value)
            target->Publish(h);
    }
}

void INPUT_DEVICE::SetConnected(bool connected)
{
    if ((_connected != 0) == connected)
        return;
    _connected = connected ? 1 : 0;
    _connectionList.NotifyEachWithFlag(this, connected);
}

// ---------------------------------------------------------------------------------------
// INPUT_API

void INPUT_API::PublishConnection(INPUT_DEVICE* device, bool connected)
{
    INPUT_SINGLETON* input = INPUT_SINGLETON::Get();
    if (connected)
    {
        AssignDeviceToUser(device);
        if (input != nullptr)
            input->AddDevice(device);
    }
    else if (input != nullptr)
        input->RemoveDevice(device);
}

void INPUT_API::RemoveAndDelete(INPUT_DEVICE* device)
{
    if (device == nullptr)
        return;
    if (INPUT_SINGLETON* input = INPUT_SINGLETON::Get())
        input->RemoveDevice(device);
    delete device;
}

INPUT_USER* INPUT_API::AssignDeviceToUser(INPUT_DEVICE* device)
{
    INPUT_SINGLETON* manager = INPUT_SINGLETON::Get();
    if (manager == nullptr || manager->GetUsers().IsEmpty())
        return nullptr;
    INPUT_USER* chosen = nullptr;
    u32 fewest = 0;
    for (INPUT_USER* user : manager->GetUsers())
    {
        u32 count = 0;
        for (INPUT_DEVICE* owned : user->GetDevices())
        {
            if (device->GetType() == DEVICE_TYPE_ANY || owned->GetType() == device->GetType())
                ++count;
        }
        if (chosen == nullptr || count < fewest)
        {
            chosen = user;
            fewest = count;
        }
    }
    chosen->Login();
    if (INPUT_USER* owner = device->GetOwner())
        owner->RemoveDevice(device);
    device->SetOwner(chosen);
    chosen->AddDevice(device);
    return chosen;
}
} // namespace KMT
