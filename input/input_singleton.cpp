// INPUT_SINGLETON: creation, contexts, focus, devices, users and the per-frame input update.
#include "input/input_singleton.h"

#include "input/input_device.h"
#include "input/input_user.h"
#include "input/input_task.h"

#include "core/manager_registry.h"
#include "kernel/engine_time.h"
#include "kernel/frame_phases.h"
#include "kernel/io/data_node.h"

namespace KMT
{
INPUT_SINGLETON* INPUT_SINGLETON::s_instance = nullptr;

namespace
{
INPUT_API_CREATOR s_apiCreators[INPUT_SINGLETON::MAX_API_CREATORS] = {};
u32 s_apiCreatorCount = 0;

const char* const DEFAULT_CONTEXTS[] = {"AlwaysActive", "Game", "UI", "Focus"};
const char* const FOCUS_CONTEXT = "Focus";
} // namespace

void INPUT_SINGLETON::SetApiCreators(const INPUT_API_CREATOR* creators, u32 count)
{
    s_apiCreatorCount = count < MAX_API_CREATORS ? count : MAX_API_CREATORS;
    for (u32 i = 0; i < s_apiCreatorCount; ++i)
        s_apiCreators[i] = creators[i];
}

INPUT_SINGLETON* INPUT_SINGLETON::Create()
{
    if (s_instance == nullptr)
    {
        new INPUT_SINGLETON();
        // A full registry leaves the manager unregistered; the global pointer still works. A
        // manager made again keeps its one entry.
        ReplaceManager("INPUT_SINGLETON", s_instance);
    }
    return s_instance;
}

void INPUT_SINGLETON::Destroy()
{
    delete s_instance;
}

u32 INPUT_SINGLETON::GetContextId(const char* name)
{
    return ElfHash(name);
}

INPUT_SINGLETON::INPUT_SINGLETON() : _task(this, UpdateCallback)
{
    s_instance = this;
    ResetUsers();
    _flags |= FLAG_WINDOW_FOCUSED;
    _focusDelay = FOCUS_DELAY;
    _focusGainedList.NotifyEach0();
    for (const char* context : DEFAULT_CONTEXTS)
        SetContextActive(GetContextId(context), true);
    _focusContexts.PushBack(GetContextId(FOCUS_CONTEXT));
    for (u32 i = 0; i < s_apiCreatorCount; ++i)
    {
        if (INPUT_API* api = s_apiCreators[i]())
            _apis.PushBack(api);
    }
    for (INPUT_API* api : _apis)
        api->Init();
    AddInputTask(&_task, FP_INPUT);
}

INPUT_SINGLETON::~INPUT_SINGLETON()
{
    RemoveInputTask(&_task);
    for (INPUT_API* api : _apis)
    {
        api->Shutdown();
        delete api;
    }
    _apis.Destroy();
    for (INPUT_USER* user : _users)
    {
        _deviceRemovedList.RemoveListener(&user->GetDeviceRemovedListener());
        delete user;
    }
    _users.Destroy();
    ReplaceManager("INPUT_SINGLETON", nullptr);
    s_instance = nullptr;
    _devices.Destroy();
    _blockedKinds.Destroy();
    _activeContexts.Destroy();
    _focusContexts.Destroy();
}

void* INPUT_SINGLETON::UpdateCallback(void* owner, void*, void*, void*)
{
    const TIME* time = TIME::Get();
    static_cast<INPUT_SINGLETON*>(owner)->Update(time != nullptr ? time->GetRawStep() : 0.0);
    return nullptr;
}

void INPUT_SINGLETON::OnWindowFocusGained()
{
    if (IsWindowFocused())
        return;
    _flags |= FLAG_WINDOW_FOCUSED;
    _focusDelay = FOCUS_DELAY;
    _focusGainedList.NotifyEach0();
}

void INPUT_SINGLETON::OnWindowFocusLost()
{
    if (!IsWindowFocused())
        return;
    _flags &= ~FLAG_WINDOW_FOCUSED;
    _focusLostList.NotifyEach0();
}

void INPUT_SINGLETON::SetDisabledWhenUnfocused(bool on)
{
    if (on)
        _flags |= FLAG_DISABLE_WHEN_UNFOCUSED;
    else
        _flags &= ~FLAG_DISABLE_WHEN_UNFOCUSED;
}

void INPUT_SINGLETON::SetVrMode(i32 mode)
{
    _flags &= ~(FLAG_VR_MODE_ABOVE_2 | FLAG_VR_MODE_4);
    if (mode > 2)
        _flags |= FLAG_VR_MODE_ABOVE_2;
    if (mode == 4)
        _flags |= FLAG_VR_MODE_4;
}

void INPUT_SINGLETON::SetContextActive(u32 contextId, bool active)
{
    if (active)
    {
        if (_activeContexts.Contains(contextId))
            return;
        _activeContexts.PushBack(contextId);
        _contextActivatedList.NotifyEach1(reinterpret_cast<LISTENER_ARG>(&contextId));
        return;
    }
    if (_activeContexts.RemoveValue(contextId) == 0)
        return;
    _contextDeactivatedList.NotifyEach1(reinterpret_cast<LISTENER_ARG>(&contextId));
}

const INPUT_DEVICE_KIND& INPUT_SINGLETON::AddBlockedDeviceKind(i32 type, i32 product)
{
    const INPUT_DEVICE_KIND kind{type, product};
    const u32 index = _blockedKinds.IndexOf(0, kind);
    if (index != _blockedKinds.GetCount())
        return _blockedKinds[index];
    return _blockedKinds.PushBack(kind);
}

void INPUT_SINGLETON::RemoveBlockedDeviceKind(i32 type, i32 product)
{
    _blockedKinds.RemoveValue(INPUT_DEVICE_KIND{type, product});
}

bool INPUT_SINGLETON::IsDeviceKindBlocked(i32 type, i32 product) const
{
    return _blockedKinds.Contains(INPUT_DEVICE_KIND{type, product});
}

bool INPUT_SINGLETON::IsApiReady(i32 apiKind) const
{
    for (const INPUT_API* api : _apis)
    {
        if (api->GetApiKind() == apiKind)
            return api->IsInitialised();
    }
    return false;
}

void INPUT_SINGLETON::AddDevice(INPUT_DEVICE* device)
{
    device->OnAttached();
    _devices.PushBack(device);
    _deviceAddedList.NotifyEach1(reinterpret_cast<LISTENER_ARG>(device));
}

void INPUT_SINGLETON::RemoveDevice(INPUT_DEVICE* device)
{
    if (_devices.RemoveValue(device) == 0)
        return;
    _deviceRemovedList.NotifyEach1(reinterpret_cast<LISTENER_ARG>(device));
}

INPUT_DEVICE* INPUT_SINGLETON::ClaimFreeDevice(INPUT_USER* user, i32 type)
{
    for (INPUT_DEVICE* device : _devices)
    {
        if (device->GetType() != type || !device->IsConnected() || device->GetOwner() != nullptr)
            continue;
        device->SetOwner(user);
        user->AddDevice(device);
        return device;
    }
    return nullptr;
}

void INPUT_SINGLETON::ResetUsers()
{
    while (_users.GetCount() > 1)
    {
        INPUT_USER* user = _users.GetLastElement();
        _users.PopBack();
        _deviceRemovedList.RemoveListener(&user->GetDeviceRemovedListener());
        delete user;
    }
    if (_users.IsEmpty())
    {
        INPUT_USER* user = new INPUT_USER(0);
        _users.PushBack(user);
        _deviceRemovedList.AddListener(&user->GetDeviceRemovedListener());
    }
    _usersChangedList.NotifyEach0();
}

void INPUT_SINGLETON::Update(double realFrameMilliseconds)
{
    bool zeroing = !IsWindowFocused() && (_flags & FLAG_DISABLE_WHEN_UNFOCUSED) != 0;
    if (_focusDelay > 0.0)
    {
        _focusDelay -= realFrameMilliseconds;
        zeroing = true;
    }
    if (!zeroing)
    {
        for (INPUT_API* api : _apis)
            api->Update();
    }
    for (INPUT_DEVICE* device : _devices)
    {
        device->UpdateAliases();
        if (!zeroing)
            continue;
        for (INPUT_OBJECT* object : device->GetObjects())
            object->SetRawValue(0.0f);
    }
}
} // namespace KMT
