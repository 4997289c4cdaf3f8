// INPUT_API_DX: records, device creation in kind order, polling and removal.
#include "input/input_api_dx.h"

#include "input/input_dx_devices.h"
#include "input/input_singleton.h"

#include "platform/input/input.h"

#include <cstring>
#include <strings.h>

namespace KMT
{
namespace
{
void ForgetDevice(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG)
{
    static_cast<DX_DEVICE_RECORD*>(owner)->_device = nullptr;
}

INPUT_DEVICE_IDENTITY IdentityOf(const INPUT_JOYSTICK_INFO& info)
{
    INPUT_DEVICE_IDENTITY identity;
    std::memcpy(identity._words, info._identity, sizeof(identity._words));
    return identity;
}

bool IsVirtualCameraName(const char* name)
{
    for (const char* known : INPUT_API_DX::VIRTUAL_CAMERA_NAMES)
    {
        if (strcasecmp(name, known) == 0)
            return true;
    }
    return false;
}

bool IsAttached(i32 instance)
{
    INPUT_JOYSTICK_INFO info;
    for (u32 i = 0; i < InputCountJoysticks(); ++i)
    {
        if (InputGetJoystickInfo(i, info) && info._instance == instance)
            return true;
    }
    return false;
}
} // namespace

DX_DEVICE_RECORD::DX_DEVICE_RECORD() : _deviceGone(this, ForgetDevice) {}

DX_DEVICE_RECORD::~DX_DEVICE_RECORD()
{
    if (_device != nullptr)
        _device->GetDestructionList().RemoveListener(&_deviceGone);
}

INPUT_API_DX::~INPUT_API_DX()
{
    Shutdown();
}

void INPUT_API_DX::Init()
{
    _recordsChanged = false;
    // The keyboard and the mouse are served even when no joystick layer exists.
    InputSystemStart();
    SetInitialised(true);
}

void INPUT_API_DX::Shutdown()
{
    while (!_records.IsEmpty())
        DeleteRecord(_records.GetCount() - 1);
    _records.Destroy();
    _identified.Destroy();
    SetInitialised(false);
}

void INPUT_API_DX::AddRecord(DX_DEVICE_RECORD* record)
{
    _records.PushBack(record);
    _recordsChanged = true;
}

void INPUT_API_DX::Enumerate()
{
    bool keyboard = false;
    bool mouse = false;
    for (const DX_DEVICE_RECORD* record : _records)
    {
        keyboard = keyboard || record->_kind == DX_RECORD_KEYBOARD;
        mouse = mouse || record->_kind == DX_RECORD_MOUSE;
    }
    if (!keyboard)
    {
        auto* record = new DX_DEVICE_RECORD();
        record->_kind = DX_RECORD_KEYBOARD;
        record->_productName = "Keyboard";
        AddRecord(record);
    }
    if (!mouse)
    {
        auto* record = new DX_DEVICE_RECORD();
        record->_kind = DX_RECORD_MOUSE;
        record->_productName = "Mouse";
        AddRecord(record);
    }
    for (u32 i = _identified.GetCount(); i-- > 0;)
    {
        if (!IsAttached(_identified[i]._instance))
            _identified.EraseAt(i);
    }
    INPUT_JOYSTICK_INFO info;
    for (u32 i = 0; i < InputCountJoysticks(); ++i)
    {
        if (!InputGetJoystickInfo(i, info))
            continue;
        const IDENTIFIED* identified = nullptr;
        for (const IDENTIFIED& entry : _identified)
        {
            if (entry._instance == info._instance)
                identified = &entry;
        }
        if (identified == nullptr)
        {
            const INPUT_DRIVER driver = IdentifyJoystick(info);
            _reporter.Report(info, driver);
            identified = &_identified.PushBack(IDENTIFIED{info._instance, driver});
        }
        if (identified->_driver != INPUT_DRIVER_DIRECTINPUT)
            continue;
        bool known = false;
        for (const DX_DEVICE_RECORD* record : _records)
            known = known || record->_instance == info._instance;
        if (known)
            continue;
        auto* record = new DX_DEVICE_RECORD();
        record->_kind = DX_RECORD_GAME_CONTROLLER;
        record->_controllerKind =
            IsVirtualCameraName(info._name) ? DX_CONTROLLER_VIRTUAL_CAMERA : DX_CONTROLLER_GENERIC_PAD;
        record->_productName = info._name;
        record->_identity = IdentityOf(info);
        record->_instance = info._instance;
        AddRecord(record);
    }
}

bool INPUT_API_DX::OpenDevice(INPUT_DEVICE_DX* device, DX_DEVICE_RECORD* first, DX_DEVICE_RECORD* second)
{
    if (first->_instance >= 0)
        device->GetInstances().PushBack(first->_instance);
    if (second != nullptr)
        device->GetInstances().PushBack(second->_instance);
    if (!device->Open())
    {
        delete device;
        return false;
    }
    for (DX_DEVICE_RECORD* record : {first, second})
    {
        if (record == nullptr)
            continue;
        record->_device = device;
        device->GetDestructionList().AddListener(&record->_deviceGone);
    }
    PublishConnection(device, true);
    return true;
}

void INPUT_API_DX::CreateDevices()
{
    // Keyboards, then mice, then generic pads, then virtual camera pairs in record order.
    static constexpr i32 ORDER[][2] = {{DX_RECORD_KEYBOARD, DX_CONTROLLER_NONE},
                                       {DX_RECORD_MOUSE, DX_CONTROLLER_NONE},
                                       {DX_RECORD_GAME_CONTROLLER, DX_CONTROLLER_GENERIC_PAD}};
    for (const auto& kind : ORDER)
    {
        for (u32 i = 0; i < _records.GetCount(); ++i)
        {
            DX_DEVICE_RECORD* record = _records[i];
            if (record->_device != nullptr || record->_kind != kind[0] || record->_controllerKind != kind[1])
                continue;
            INPUT_DEVICE_DX* device = nullptr;
            if (kind[0] == DX_RECORD_KEYBOARD)
                device = new DX_KEYBOARD();
            else if (kind[0] == DX_RECORD_MOUSE)
                device = new DX_MOUSE();
            else
                device = new DX_GENERIC_PAD(record->_identity);
            OpenDevice(device, record, nullptr);
        }
    }
    DX_DEVICE_RECORD* waiting = nullptr;
    for (DX_DEVICE_RECORD* record : _records)
    {
        if (record->_device != nullptr || record->_controllerKind != DX_CONTROLLER_VIRTUAL_CAMERA)
            continue;
        if (waiting == nullptr)
        {
            waiting = record;
            continue;
        }
        OpenDevice(new DX_VIRTUAL_CAM(waiting->_identity), waiting, record);
        waiting = nullptr;
    }
}

void INPUT_API_DX::DeleteRecord(u32 index)
{
    DX_DEVICE_RECORD* record = _records[index];
    _records.EraseAt(index);
    if (INPUT_DEVICE_DX* device = record->_device)
    {
        if (INPUT_SINGLETON* input = INPUT_SINGLETON::Get())
            input->RemoveDevice(device);
        device->Close();
        device->GetInstances().Clear();
        // Its destruction notice makes every record of the device forget it.
        delete device;
    }
    delete record;
}

void INPUT_API_DX::PollRecords()
{
    const INPUT_DEVICE_DX* polled = nullptr;
    for (u32 i = _records.GetCount(); i-- > 0;)
    {
        DX_DEVICE_RECORD* record = _records[i];
        INPUT_DEVICE_DX* device = record->_device;
        bool answered = false;
        if (device == polled && device != nullptr)
            answered = true; // The second record of a pair: its device was read this pass.
        else if (device != nullptr)
        {
            answered = device->Poll();
            polled = device;
            if (answered != device->IsConnected())
                device->SetConnected(answered);
        }
        if (!answered)
            DeleteRecord(i);
    }
}

void INPUT_API_DX::Update()
{
    if (!IsInitialised())
        return;
    Enumerate();
    if (_recordsChanged)
    {
        CreateDevices();
        _recordsChanged = false;
    }
    PollRecords();
}
} // namespace KMT
