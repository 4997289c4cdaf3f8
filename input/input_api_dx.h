// INPUT_API_DX: the keyboard, the mouse, generic pads and the virtual camera pair. The platform's
// input layer reports arrivals as they happen, so device records are made on the main thread at
// each update instead of by an enumeration thread.
#pragma once

#include "input/input_device.h"
#include "input/input_identification.h"

#include "core/array.h"
#include "core/listener_list.h"
#include "core/string.h"

namespace KMT
{
class INPUT_DEVICE_DX;

enum DX_RECORD_KIND : i32
{
    DX_RECORD_GAME_CONTROLLER = 1,
    DX_RECORD_KEYBOARD = 2,
    DX_RECORD_MOUSE = 3,
};
enum DX_CONTROLLER_KIND : i32
{
    DX_CONTROLLER_NONE = 0,
    DX_CONTROLLER_VIRTUAL_CAMERA = 1,
    DX_CONTROLLER_GENERIC_PAD = 2,
};

struct DX_DEVICE_RECORD
{
    DX_DEVICE_RECORD();
    DX_DEVICE_RECORD(const DX_DEVICE_RECORD&) = delete;
    DX_DEVICE_RECORD& operator=(const DX_DEVICE_RECORD&) = delete;
    ~DX_DEVICE_RECORD();

    // Forgets the device when it is destroyed.
    CALLBACK_LISTENER _deviceGone;
    STRING _productName;
    i32 _kind = 0;
    i32 _controllerKind = DX_CONTROLLER_NONE;
    INPUT_DEVICE_IDENTITY _identity;
    // The platform joystick, -1 for the keyboard and the mouse.
    i32 _instance = -1;
    INPUT_DEVICE_DX* _device = nullptr;
};

class INPUT_API_DX : public INPUT_API
{
public:
    static constexpr const char* VIRTUAL_CAMERA_NAMES[2] = {"VCS Control 1", "VCS Control 2"};

    static INPUT_API* Make() { return new INPUT_API_DX(); }
    ~INPUT_API_DX() override;

    void Init() override;
    void Shutdown() override;
    void Update() override;
    i32 GetApiKind() const override { return INPUT_API_KIND_DX; }

    const ARRAY<DX_DEVICE_RECORD*>& GetRecords() const { return _records; }
    const INPUT_PRODUCT_REPORTER& GetReporter() const { return _reporter; }

private:
    void Enumerate();
    void AddRecord(DX_DEVICE_RECORD* record);
    void CreateDevices();
    bool OpenDevice(INPUT_DEVICE_DX* device, DX_DEVICE_RECORD* first, DX_DEVICE_RECORD* second);
    void DeleteRecord(u32 index);
    void PollRecords();

    bool _recordsChanged = false;
    ARRAY<DX_DEVICE_RECORD*> _records;
    struct IDENTIFIED
    {
        i32 _instance;
        INPUT_DRIVER _driver;
    };
    // Each attached joystick is identified once while it stays attached.
    ARRAY<IDENTIFIED> _identified;
    INPUT_PRODUCT_REPORTER _reporter;
};
} // namespace KMT
