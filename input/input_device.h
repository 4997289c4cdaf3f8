// INPUT_API, INPUT_DEVICE and INPUT_OBJECT: one module per input library, its devices, and each
// control of a device published as a numbered input object with a raw and a published value.
#pragma once

#include "core/array.h"
#include "core/listener_list.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class INPUT_DEVICE;
class INPUT_USER;

// The numbers scripts use: "Device type (ANY=-1, PAD=0, KEYBOARD=1, MOUSE=2, CAMERA=3,
// VIRTUALCAM=4, WAND=5, HMD=6, VIRTUAL=7)".
enum INPUT_DEVICE_TYPE : i32
{
    DEVICE_TYPE_ANY = -1,
    DEVICE_TYPE_PAD = 0,
    DEVICE_TYPE_KEYBOARD = 1,
    DEVICE_TYPE_MOUSE = 2,
    DEVICE_TYPE_CAMERA = 3,
    DEVICE_TYPE_VIRTUALCAM = 4,
    DEVICE_TYPE_WAND = 5,
    DEVICE_TYPE_HMD = 6,
    DEVICE_TYPE_VIRTUAL = 7,
};

// "Device product (UNKNOWN=-1, XBOX=0, CELL=1, ORBIS=2)".
enum INPUT_DEVICE_PRODUCT : i32
{
    DEVICE_PRODUCT_UNKNOWN = -1,
    DEVICE_PRODUCT_XBOX = 0,
    DEVICE_PRODUCT_CELL = 1,
    DEVICE_PRODUCT_ORBIS = 2,
};

enum INPUT_API_KIND : i32
{
    INPUT_API_KIND_DX = 0,
    INPUT_API_KIND_LIBPAD = 1,
    INPUT_API_KIND_ORBIS = 2,
    INPUT_API_KIND_XINPUT = 3,
};

// Requests of INPUT_DEVICE::Command.
enum INPUT_DEVICE_COMMAND : i32
{
    // data: float[2] {small motor, big motor}, each 0..1.
    IDC_VIBRATION = 0,
    // out: the device's orientation and motion record.
    IDC_READ_MOTION = 1,
    IDC_RESET_ORIENTATION = 2,
    // data: u8[3] {r, g, b}, or null for the default colour.
    IDC_LIGHT_BAR = 3,
    // data: INPUT_OBJECT_LABEL_REQUEST, its label filled on success.
    IDC_OBJECT_LABEL = 8,
};

struct INPUT_OBJECT_LABEL_REQUEST
{
    i32 _id = 0;
    STRING _label;
    u32 _work = 0;
};

// One control of a device. Its listeners hear every change of the published value through the
// value-change notification (object, new, old), last added first.
class INPUT_OBJECT : public LISTENER_LIST
{
public:
    explicit INPUT_OBJECT(i32 id) : _id(id) {}

    // The device's write: blocked device kinds publish 0; an alias target keeps its value for
    // the alias pass. A NaN always counts as a change.
    void SetRawValue(float x);
    // Publishes x without the blocking test.
    void SetValue(float x);
    // Publishes a candidate and notifies when it differs (a NaN counts as different).
    void Publish(float candidate);

    i32 GetId() const { return _id; }
    float GetRawValue() const { return _rawValue; }
    float GetValue() const { return _value; }
    INPUT_DEVICE* GetDevice() const { return _device; }
    bool IsAliasTarget() const { return _aliasTarget != 0; }
    bool IsCreatedForAlias() const { return _createdForAlias != 0; }

private:
    friend class INPUT_DEVICE;

    u8 _aliasTarget = 0;
    u8 _createdForAlias = 0;
    INPUT_DEVICE* _device = nullptr;
    i32 _id = 0;
    float _rawValue = 0.0f;
    float _value = 0.0f;
};

struct INPUT_ALIAS_PAIR
{
    INPUT_OBJECT* _source;
    INPUT_OBJECT* _target;
};

// Tells devices apart and survives reconnection where the library allows.
struct INPUT_DEVICE_IDENTITY
{
    u64 _words[2] = {0, 0};

    bool operator==(const INPUT_DEVICE_IDENTITY& other) const
    {
        return _words[0] == other._words[0] && _words[1] == other._words[1];
    }
};

class INPUT_DEVICE
{
public:
    INPUT_DEVICE(i32 type, i32 product, const char* typeName);
    INPUT_DEVICE(const INPUT_DEVICE&) = delete;
    INPUT_DEVICE& operator=(const INPUT_DEVICE&) = delete;
    // Tells the destruction list, then deletes the objects and the aliases.
    virtual ~INPUT_DEVICE();

    // Each time the device joins the manager's connected list.
    virtual void OnAttached() {}
    // A device-specific request; false for every op the device does not handle.
    virtual bool Command(i32 op, void* data, void* out);

    // Appends the object, owned from now on; its raw value becomes 0.
    void AddObject(INPUT_OBJECT* object, bool createdForAlias = false);
    INPUT_OBJECT* FindObject(i32 id) const;
    // The source drives the target whenever its magnitude exceeds the target's value; objects
    // the device lacks are created for the alias.
    void AddAlias(i32 sourceId, i32 targetId);
    // Deletes the objects created for aliases and every pair; true when the device had objects.
    bool RemoveAliases();
    // The alias pass, once per frame for every connected device.
    void UpdateAliases();

    // Notifies the connection list (device, connected) when the flag changes.
    void SetConnected(bool connected);
    bool IsConnected() const { return _connected != 0; }

    i32 GetType() const { return _type; }
    i32 GetProduct() const { return _product; }
    const char* GetTypeName() const { return _typeName; }
    const INPUT_DEVICE_IDENTITY& GetIdentity() const { return _identity; }
    void SetIdentity(const INPUT_DEVICE_IDENTITY& identity) { _identity = identity; }
    INPUT_USER* GetOwner() const { return _owner; }
    void SetOwner(INPUT_USER* owner) { _owner = owner; }
    const ARRAY<INPUT_OBJECT*>& GetObjects() const { return _objects; }
    INPUT_OBJECT* GetObjectAt(u32 index) const { return _objects[index]; }
    u32 GetObjectCount() const { return _objects.GetCount(); }
    const ARRAY<INPUT_ALIAS_PAIR*>& GetAliases() const { return _aliases; }
    // True when the manager blocks this device's (type, product) pair.
    bool IsKindBlocked() const;

    LOCKED_LISTENER_LIST& GetConnectionList() { return _connectionList; }
    LOCKED_LISTENER_LIST& GetDestructionList() { return _destructionList; }

private:
    LOCKED_LISTENER_LIST _connectionList;
    LOCKED_LISTENER_LIST _destructionList;
    i32 _type;
    i32 _product;
    INPUT_DEVICE_IDENTITY _identity;
    const char* _typeName;
    ARRAY<INPUT_OBJECT*> _objects;
    u8 _connected = 0;
    INPUT_USER* _owner = nullptr;
    ARRAY<INPUT_ALIAS_PAIR*> _aliases;
};

// One module per input library.
class INPUT_API
{
public:
    INPUT_API() = default;
    INPUT_API(const INPUT_API&) = delete;
    INPUT_API& operator=(const INPUT_API&) = delete;
    virtual ~INPUT_API() = default;

    // Opens the library, creates the devices kept for the API's life, sets the initialised flag.
    virtual void Init() = 0;
    // Removes and deletes the devices, closes the library, clears the flag.
    virtual void Shutdown() = 0;
    // Every frame while input is not zeroed: polls, publishes, connects and disconnects devices.
    virtual void Update() = 0;
    virtual i32 GetApiKind() const = 0;

    // The user with the fewest devices of the device's type takes it (logging in when needed);
    // null without users.
    INPUT_USER* AssignDeviceToUser(INPUT_DEVICE* device);

    bool IsInitialised() const { return _initialised != 0; }

protected:
    void SetInitialised(bool on) { _initialised = on ? 1 : 0; }
    // A device that came: given to a user and added to the manager; one that went: removed.
    void PublishConnection(INPUT_DEVICE* device, bool connected);
    // Removes the device from the manager and deletes it; null is ignored.
    static void RemoveAndDelete(INPUT_DEVICE* device);

private:
    u8 _initialised = 0;
};
} // namespace KMT
