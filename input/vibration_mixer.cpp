// VIBRATION_MIXER: requests, the per-user mix in FP_POSTSCRIPT and the sends to the pads.
#include "input/vibration_mixer.h"

#include "input/input_client.h"
#include "input/input_device.h"
#include "input/input_singleton.h"
#include "input/input_task.h"

#include "kernel/engine_time.h"

#include <algorithm>

namespace KMT
{
VIBRATION_MIXER* VIBRATION_MIXER::s_instance = nullptr;

namespace
{
float ClampPower(float value)
{
    // A NaN power counts as none.
    return value > 0.0f ? std::min(value, 1.0f) : 0.0f;
}

float Snap(float value)
{
    if (value > VIBRATION_MIXER::FULL_THRESHOLD)
        return 1.0f;
    if (value < VIBRATION_MIXER::ZERO_THRESHOLD)
        return 0.0f;
    return value;
}
} // namespace

VIBRATION_REQUEST::~VIBRATION_REQUEST()
{
    if (VIBRATION_MIXER* mixer = VIBRATION_MIXER::Peek())
        mixer->RemoveRequest(this);
}

VIBRATION_MIXER* VIBRATION_MIXER::Get()
{
    if (s_instance == nullptr)
        s_instance = new VIBRATION_MIXER();
    return s_instance;
}

void VIBRATION_MIXER::Destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

VIBRATION_MIXER::VIBRATION_MIXER() : _task(this, MixCallback)
{
    s_instance = this;
    const INPUT_SINGLETON* input = INPUT_SINGLETON::Get();
    const u32 users = input != nullptr ? input->GetUsers().GetCount() : 0;
    _lastSent.Resize(users, VIBRATION_PAIR());
    _mixed.Resize(users, VIBRATION_PAIR());
    for (u32 i = 0; i < users; ++i)
    {
        // The user's first pad.
        INPUT_DEVICE_REF* ref = new INPUT_DEVICE_REF(DEVICE_TYPE_PAD, 0, 0);
        ref->SetUserIndex(static_cast<i32>(i));
        _devices.PushBack(ref);
    }
    Start();
}

VIBRATION_MIXER::~VIBRATION_MIXER()
{
    if (_task._registered != 0)
        RemoveInputTask(&_task);
    for (INPUT_DEVICE_REF* ref : _devices)
        delete ref;
    _devices.Destroy();
    _requests.Clear();
    s_instance = nullptr;
}

void VIBRATION_MIXER::Start()
{
    if (_started)
        return;
    _started = true;
    StopAllDevices();
    AddInputTask(&_task, FP_POSTSCRIPT);
}

void VIBRATION_MIXER::StopAllDevices()
{
    INPUT_SINGLETON* input = INPUT_SINGLETON::Get();
    if (input == nullptr)
        return;
    float stop[2] = {0.0f, 0.0f};
    for (INPUT_DEVICE* device : input->GetDevices())
        device->Command(IDC_VIBRATION, stop, nullptr);
}

void VIBRATION_MIXER::AddRequest(VIBRATION_REQUEST* request)
{
    if (request == nullptr)
        return;
    if (_requests.Find(request).IsEnd())
        _requests.PushBack(request);
    request->_elapsed = 0.0f;
}

void VIBRATION_MIXER::RemoveRequest(VIBRATION_REQUEST* request)
{
    if (request != nullptr)
        _requests.Remove(request);
}

bool VIBRATION_MIXER::HasRequest(VIBRATION_REQUEST* request)
{
    return !_requests.Find(request).IsEnd();
}

void* VIBRATION_MIXER::MixCallback(void* owner, void*, void*, void*)
{
    const TIME* time = TIME::Get();
    const double step = time != nullptr ? time->GetStep() : 0.0;
    static_cast<VIBRATION_MIXER*>(owner)->Mix(static_cast<float>(step * 0.001));
    return nullptr;
}

void VIBRATION_MIXER::Mix(float dt)
{
    const u32 users = _mixed.GetCount();
    for (u32 i = 0; i < users; ++i)
        _mixed[i] = VIBRATION_PAIR();
    VIBRATION_PAIR global;
    if (dt != 0.0f)
    {
        for (VIBRATION_REQUEST* request : _requests)
        {
            if (request->_small > 0.0f || request->_big > 0.0f)
                request->_elapsed += dt;
            else
                request->_elapsed = 0.0f;
            if (request->_duration >= 0.0f && request->_elapsed > request->_duration)
                continue;
            const float small = ClampPower(request->_small);
            const float big = ClampPower(request->_big);
            VIBRATION_PAIR* target = nullptr;
            if (request->_userIndex == -1)
                target = &global;
            else if (request->_userIndex >= 0 && static_cast<u32>(request->_userIndex) < users)
                target = &_mixed[static_cast<u32>(request->_userIndex)];
            if (target == nullptr)
                continue;
            if (_enabled)
            {
                target->_small = std::max(target->_small, small);
                target->_big = std::max(target->_big, big);
            }
            else
                *target = VIBRATION_PAIR();
        }
    }
    for (u32 i = 0; i < users; ++i)
    {
        VIBRATION_PAIR& pair = _mixed[i];
        pair._small = _enabled ? Snap(std::max(pair._small, global._small)) : 0.0f;
        pair._big = _enabled ? Snap(std::max(pair._big, global._big)) : 0.0f;
    }
    Send();
}

void VIBRATION_MIXER::Send()
{
    for (u32 i = 0; i < _mixed.GetCount(); ++i)
    {
        const VIBRATION_PAIR& pair = _mixed[i];
        if (pair == _lastSent[i] && pair._small == 0.0f && pair._big == 0.0f)
            continue;
        _lastSent[i] = pair;
        if (i >= _devices.GetCount())
            continue;
        INPUT_DEVICE_REF* ref = _devices[i];
        if (ref->GetDevice() == nullptr)
            ref->Resolve();
        if (INPUT_DEVICE* device = ref->GetDevice())
        {
            float data[2] = {pair._small, pair._big};
            device->Command(IDC_VIBRATION, data, nullptr);
        }
    }
}
} // namespace KMT
