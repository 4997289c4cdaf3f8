// INPUT_CLIENT, INPUT_OBJECT_BINDING, INPUT_OBJECT_WATCHER and INPUT_DEVICE_REF.
#include "input/input_client.h"

#include "input/input_device.h"
#include "input/input_singleton.h"
#include "input/input_user.h"
#include "input/input_task.h"

#include "kernel/frame_phases.h"

#include <cfloat>
#include <cmath>

namespace KMT
{
namespace
{
const char* const DEFAULT_CONTEXT = "Game";

float ClampFinite(float v)
{
    return v > FLT_MAX ? FLT_MAX : (v < -FLT_MAX ? -FLT_MAX : v);
}

float ApplyValueMode(i32 mode, float v)
{
    switch (mode)
    {
    case IVM_NEGATED:
        return -v;
    case IVM_POSITIVE_HALF:
        return ClampFinite(v >= 0.0f ? v : 0.0f);
    case IVM_POSITIVE_HALF_NEGATED:
        return ClampFinite(v >= 0.0f ? -v : -0.0f);
    case IVM_NEGATIVE_HALF:
        return ClampFinite(v <= 0.0f ? v : 0.0f);
    case IVM_NEGATIVE_HALF_POSITIVE:
        return ClampFinite(v <= 0.0f ? -v : -0.0f);
    default:
        return v;
    }
}
} // namespace

// ---------------------------------------------------------------------------------------
// INPUT_CLIENT

INPUT_CLIENT::INPUT_CLIENT() : _contextId(INPUT_SINGLETON::GetContextId(DEFAULT_CONTEXT))
{
    for (CALLBACK_LISTENER& listener : _listeners)
        listener.Bind(this, ContextChanged);
    Unregister();
    Register();
}

INPUT_CLIENT::INPUT_CLIENT(const INPUT_CLIENT& other) : _contextId(other._contextId), _enabled(other._enabled)
{
    for (u32 i = 0; i < 4; ++i)
    {
        _listeners[i].Bind(this, ContextChanged);
        _listeners[i].CopyListsFrom(other._listeners[i]);
    }
}

INPUT_CLIENT::~INPUT_CLIENT()
{
    Unregister();
}

void INPUT_CLIENT::ContextChanged(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG)
{
    static_cast<INPUT_CLIENT*>(owner)->OnContextChanged();
}

void INPUT_CLIENT::Register()
{
    INPUT_SINGLETON* manager = INPUT_SINGLETON::Get();
    if (manager == nullptr)
        return;
    manager->GetContextActivatedList().AddListener(&_listeners[0]);
    manager->GetContextDeactivatedList().AddListener(&_listeners[1]);
    manager->GetFocusGainedList().AddListener(&_listeners[2]);
    manager->GetFocusLostList().AddListener(&_listeners[3]);
    _enabled = manager->IsContextEnabled(_contextId);
}

void INPUT_CLIENT::Unregister()
{
    if (INPUT_SINGLETON* manager = INPUT_SINGLETON::Get())
    {
        manager->GetContextActivatedList().RemoveListener(&_listeners[0]);
        manager->GetContextDeactivatedList().RemoveListener(&_listeners[1]);
        manager->GetFocusGainedList().RemoveListener(&_listeners[2]);
        manager->GetFocusLostList().RemoveListener(&_listeners[3]);
    }
    _enabled = false;
}

void INPUT_CLIENT::SetContext(u32 contextId)
{
    Unregister();
    _contextId = contextId;
    Register();
}

void INPUT_CLIENT::SetContext(const char* name)
{
    SetContext(INPUT_SINGLETON::GetContextId(name));
}

bool INPUT_CLIENT::IsReadable() const
{
    const INPUT_SINGLETON* manager = INPUT_SINGLETON::Get();
    return manager != nullptr && (manager->IsWindowFocused() || !manager->IsFocusContext(_contextId));
}

void INPUT_CLIENT::OnContextChanged()
{
    const INPUT_SINGLETON* manager = INPUT_SINGLETON::Get();
    const bool enabled = manager != nullptr && manager->IsContextEnabled(_contextId);
    if (enabled == _enabled)
        return;
    _enabled = enabled;
    if (enabled)
        OnEnabled();
    else
        OnDisabled();
}

// ---------------------------------------------------------------------------------------
// INPUT_OBJECT_BINDING

INPUT_OBJECT_BINDING::INPUT_OBJECT_BINDING()
    : _userDevicesListener(this, UserDevicesChanged), _userGoneListener(this, UserGone)
{
}

INPUT_OBJECT_BINDING::INPUT_OBJECT_BINDING(const INPUT_OBJECT_BINDING& other)
    : INPUT_CLIENT(other), _userDevicesListener(this, UserDevicesChanged), _userGoneListener(this, UserGone),
      _objectId(other._objectId), _userIndex(other._userIndex), _user(other._user), _objects(other._objects)
{
    _valueMode = other._valueMode;
    _userDevicesListener.CopyListsFrom(other._userDevicesListener);
    _userGoneListener.CopyListsFrom(other._userGoneListener);
}

INPUT_OBJECT_BINDING::~INPUT_OBJECT_BINDING()
{
    if (IsBound())
    {
        _objects.Clear();
        SetEnabledFlag(false);
    }
    LeaveUser();
    _objects.Destroy();
}

void INPUT_OBJECT_BINDING::UserDevicesChanged(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG)
{
    INPUT_OBJECT_BINDING* binding = static_cast<INPUT_OBJECT_BINDING*>(owner);
    if (binding->IsBound())
        binding->Unbind();
    binding->Bind();
}

void INPUT_OBJECT_BINDING::UserGone(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG)
{
    INPUT_OBJECT_BINDING* binding = static_cast<INPUT_OBJECT_BINDING*>(owner);
    if (binding->IsBound())
        binding->Unbind();
    binding->LeaveUser();
}

void INPUT_OBJECT_BINDING::LeaveUser()
{
    if (_user == nullptr)
        return;
    _user->GetDevicesChangedList().RemoveListener(&_userDevicesListener);
    _user->GetGoneList().RemoveListener(&_userGoneListener);
    _user = nullptr;
}

void INPUT_OBJECT_BINDING::Unbind()
{
    // The storage stays for the next bind.
    _objects.Clear();
    SetEnabledFlag(false);
    OnUnbound();
}

void INPUT_OBJECT_BINDING::SetObjectId(i32 id)
{
    if (IsBound())
        Unbind();
    _objectId = id;
    Bind();
}

void INPUT_OBJECT_BINDING::SetUserIndex(i32 index)
{
    if (IsBound())
        Unbind();
    LeaveUser();
    _userIndex = index;
    Bind();
}

void INPUT_OBJECT_BINDING::Bind()
{
    if (_user != nullptr && IsBound())
        return;
    INPUT_SINGLETON* manager = INPUT_SINGLETON::Get();
    if (manager == nullptr)
        return;
    if (_user == nullptr)
    {
        _user = manager->GetUser(_userIndex);
        if (_user != nullptr)
        {
            _user->GetGoneList().AddListener(&_userGoneListener);
            _user->GetDevicesChangedList().AddListener(&_userDevicesListener);
        }
    }
    if (_user == nullptr)
        return;
    for (INPUT_DEVICE* device : _user->GetDevices())
    {
        if (INPUT_OBJECT* object = device->FindObject(_objectId))
            _objects.PushBack(object);
    }
    if (!IsBound())
        return;
    Register();
    OnBound();
}

void INPUT_OBJECT_BINDING::ReadValue(INPUT_READ& out, bool unfiltered)
{
    out = INPUT_READ();
    if (!IsBound())
        Bind();
    if (!IsBound() || !IsReadable() || !IsEnabled())
        return;
    float best = 0.0f;
    for (INPUT_OBJECT* object : _objects)
    {
        const float value = unfiltered ? object->GetRawValue() : object->GetValue();
        if (std::fabs(value) > best)
        {
            best = std::fabs(value);
            out._object = object;
            out._value = value;
        }
    }
    out._value = ApplyValueMode(_valueMode, out._value);
}

float INPUT_OBJECT_BINDING::ReadValue()
{
    INPUT_READ read;
    ReadValue(read, false);
    return read._value;
}

// ---------------------------------------------------------------------------------------
// INPUT_OBJECT_WATCHER

INPUT_OBJECT_WATCHER::INPUT_OBJECT_WATCHER() : _objectListener(this, ObjectChanged)
{
    _pending.Reserve(QUEUE_CAPACITY);
}

INPUT_OBJECT_WATCHER::~INPUT_OBJECT_WATCHER()
{
    {
        SPIN_LOCK_SCOPE scope(_taskLock);
        INPUT_OBJECT_WATCHER::OnUnbound();
    }
    _pending.Destroy();
}

void INPUT_OBJECT_WATCHER::ObjectChanged(void* owner, LISTENER_ARG, LISTENER_ARG newValue,
                                         LISTENER_ARG oldValue)
{
    static_cast<INPUT_OBJECT_WATCHER*>(owner)->OnObjectChanged(FloatFromListenerArg(newValue),
                                                               FloatFromListenerArg(oldValue));
}

void* INPUT_OBJECT_WATCHER::FlushCallback(void* owner, void*, void*, void*)
{
    static_cast<INPUT_OBJECT_WATCHER*>(owner)->Flush();
    return nullptr;
}

void INPUT_OBJECT_WATCHER::OnObjectChanged(float newValue, float oldValue)
{
    if (newValue == oldValue)
        return;
    SPIN_LOCK_SCOPE scope(_queueLock);
    // A change arriving at a full queue is dropped; the next one carries its own old value.
    if (_pending.GetCount() < QUEUE_CAPACITY)
        _pending.PushBack(CHANGE{newValue, oldValue});
}

void INPUT_OBJECT_WATCHER::Announce(float newValue, float oldValue)
{
    if (!IsReadable() || !IsEnabled())
        return;
    _changeList.NotifyEachValueChange(this, newValue, oldValue);
    _lastAnnounced = newValue;
}

void INPUT_OBJECT_WATCHER::Flush()
{
    SPIN_LOCK_SCOPE scope(_queueLock);
    for (const CHANGE& change : _pending)
        Announce(change._new, change._old);
    _pending.Clear();
}

void INPUT_OBJECT_WATCHER::OnBound()
{
    SPIN_LOCK_SCOPE scope(_taskLock);
    if (!IsBound())
        return;
    if (_flushTask == nullptr)
    {
        _flushTask = new CALLBACK_TASK(this, FlushCallback);
        AddInputTask(_flushTask, FP_INPUT);
    }
    for (INPUT_OBJECT* object : GetBoundObjects())
        object->AddListener(&_objectListener);
}

void INPUT_OBJECT_WATCHER::RemoveFlushTask()
{
    if (_flushTask == nullptr)
        return;
    RemoveInputTask(_flushTask);
    delete _flushTask;
    _flushTask = nullptr;
}

void INPUT_OBJECT_WATCHER::OnUnbound()
{
    SPIN_LOCK_SCOPE scope(_taskLock);
    RemoveFlushTask();
    _objectListener.LeaveAllLists();
}

void INPUT_OBJECT_WATCHER::OnEnabled()
{
    SPIN_LOCK_SCOPE scope(_taskLock);
    INPUT_READ read;
    ReadValue(read, false);
    if (!(read._value == _lastAnnounced))
        Announce(read._value, _lastAnnounced);
    OnBound();
}

void INPUT_OBJECT_WATCHER::OnDisabled()
{
    SPIN_LOCK_SCOPE scope(_taskLock);
    OnUnbound();
}

// ---------------------------------------------------------------------------------------
// INPUT_DEVICE_REF

INPUT_DEVICE_REF::INPUT_DEVICE_REF(i32 type, i32 userIndex, i32 ordinal)
    : _userGoneListener(this, UserGone), _devicesChangedListener(this, DevicesChanged), _type(type),
      _userIndex(userIndex), _ordinal(ordinal)
{
}

INPUT_DEVICE_REF::INPUT_DEVICE_REF(const INPUT_DEVICE_REF& other)
    : _userGoneListener(this, UserGone), _devicesChangedListener(this, DevicesChanged), _type(other._type),
      _userIndex(other._userIndex), _ordinal(other._ordinal), _user(other._user), _device(other._device)
{
    _userGoneListener.CopyListsFrom(other._userGoneListener);
    _devicesChangedListener.CopyListsFrom(other._devicesChangedListener);
}

INPUT_DEVICE_REF::~INPUT_DEVICE_REF()
{
    LeaveUser();
}

void INPUT_DEVICE_REF::DevicesChanged(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG)
{
    INPUT_DEVICE_REF* ref = static_cast<INPUT_DEVICE_REF*>(owner);
    ref->_device = nullptr;
    ref->Resolve();
}

void INPUT_DEVICE_REF::UserGone(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG)
{
    INPUT_DEVICE_REF* ref = static_cast<INPUT_DEVICE_REF*>(owner);
    ref->_device = nullptr;
    ref->LeaveUser();
}

void INPUT_DEVICE_REF::LeaveUser()
{
    if (_user == nullptr)
        return;
    _user->GetGoneList().RemoveListener(&_userGoneListener);
    _user->GetDevicesChangedList().RemoveListener(&_devicesChangedListener);
    _user = nullptr;
}

bool INPUT_DEVICE_REF::Resolve()
{
    INPUT_SINGLETON* manager = INPUT_SINGLETON::Get();
    if (_device == nullptr && manager != nullptr)
    {
        if (_user == nullptr)
        {
            _user = manager->GetUser(_userIndex);
            if (_user != nullptr)
            {
                _user->GetGoneList().AddListener(&_userGoneListener);
                _user->GetDevicesChangedList().AddListener(&_devicesChangedListener);
            }
        }
        if (_user != nullptr)
            _device = _user->GetDevice(_type, _ordinal);
    }
    return _device != nullptr;
}

void INPUT_DEVICE_REF::SetUserIndex(i32 index)
{
    _device = nullptr;
    LeaveUser();
    _userIndex = index;
    Resolve();
}
} // namespace KMT
