// Player devices, the player pad's variables and sensor stick, and the input service.
#include "input/controllers/player_pad.h"

#include "input/input_device.h"
#include "input/input_ids.h"
#include "input/input_singleton.h"
#include "input/input_task.h"
#include "input/input_user.h"

#include "GameEngine/Sources/Variables/variable_store.h"
#include "GameEngine/Sources/Variables/variable_type.h"

#include "script/framework/game_class_bank.h"
#include "script/script_call.h"

#include "object_model/class_declaration.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"

#include "kernel/engine_time.h"
#include "kernel/frame_phases.h"
#include "kernel/task.h"

#include <cmath>

namespace KMT
{
namespace
{
struct METHOD_INDEXES
{
    i32 _setActive = -1;
    i32 _setPlayerIndex = -1;
    i32 _disabledDuringPause = -1;
    i32 _getId = -1;
    i32 _resetDeviceOrientation = -1;
};
METHOD_INDEXES s_methods;

constexpr i32 SENSOR_ORIENTATION_IDS[3] = {IOI_ORIENTATION_X, IOI_ORIENTATION_Y, IOI_ORIENTATION_Z};
constexpr i32 SENSOR_ACCELERATION_IDS[3] = {IOI_ACCELERATION_X, IOI_ACCELERATION_Y, IOI_ACCELERATION_Z};

VARIABLE_STORE* StoreOf(COMMUNICATOR* object)
{
    return object->GetVariableContainer();
}

void Register(VARIABLE_STORE* store, const char* name, u8 type, void* value)
{
    if (store != nullptr)
        store->RegisterVariableNoText(name, type, value);
}
} // namespace

// ---------------------------------------------------------------------------------------------

PLAYER_DEVICE_ABC::PLAYER_DEVICE_ABC(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls)
    : COMMUNICATOR(instance, cls)
{
    GetVariableContainer();
}

PLAYER_DEVICE_ABC::~PLAYER_DEVICE_ABC()
{
    Deactivate();
    DestroyInputList();
}

void PLAYER_DEVICE_ABC::DestroyInputList()
{
    if (_inputs == nullptr)
        return;
    for (INPUT_ENTRY* entry : *_inputs)
        delete entry;
    delete _inputs;
    _inputs = nullptr;
}

void PLAYER_DEVICE_ABC::CreateInputList()
{
    DestroyInputList();
    _inputs = new ARRAY<INPUT_ENTRY*>();
    _inputs->Reserve(INPUT_CAPACITY);
}

void PLAYER_DEVICE_ABC::AddInput(i32 id)
{
    if (_inputs == nullptr || _inputs->GetCount() >= _inputs->GetCapacity())
        return;
    INPUT_ENTRY* entry = new INPUT_ENTRY();
    _inputs->PushBack(entry);
    entry->_input.SetObjectId(id);
    entry->_input.SetPlayerIndex(_playerIndex);
    entry->_input._freezeDuringPause = _disabledDuringPause;
    entry->_value = entry->_input.ReadValue();
    Register(StoreOf(this), GetInputObjectName(id), VT_FLOAT, &entry->_value);
}

PLAYER_INPUT_OBJECT* PLAYER_DEVICE_ABC::FindInput(i32 id) const
{
    if (_inputs == nullptr)
        return nullptr;
    for (INPUT_ENTRY* entry : *_inputs)
    {
        if (entry->_input.GetBinding().GetObjectId() == id)
            return &entry->_input;
    }
    return nullptr;
}

void PLAYER_DEVICE_ABC::SetPlayerIndex(i32 index)
{
    _playerIndex = index;
    if (_inputs != nullptr)
    {
        for (INPUT_ENTRY* entry : *_inputs)
            entry->_input.SetPlayerIndex(index);
    }
    OnPlayerIndexSet(index);
}

void PLAYER_DEVICE_ABC::SetDisabledDuringPause(bool on)
{
    if (on == _disabledDuringPause)
        return;
    _disabledDuringPause = on;
    if (_inputs != nullptr)
    {
        for (INPUT_ENTRY* entry : *_inputs)
            entry->_input._freezeDuringPause = on;
    }
}

void PLAYER_DEVICE_ABC::Activate()
{
    if (_task != nullptr)
        return;
    _task = new CALLBACK_TASK(this, TaskCallback);
    AddInputTask(_task, FP_PLAYERDEVICE);
    OnActivated();
}

void PLAYER_DEVICE_ABC::Deactivate()
{
    if (_task == nullptr)
        return;
    OnDeactivated();
    RemoveInputTask(_task);
    delete _task;
    _task = nullptr;
}

void* PLAYER_DEVICE_ABC::TaskCallback(void* owner, void*, void*, void*)
{
    static_cast<PLAYER_DEVICE_ABC*>(owner)->RefreshInputs();
    return nullptr;
}

void PLAYER_DEVICE_ABC::RefreshInputs()
{
    if (_inputs != nullptr)
    {
        // A frozen input keeps its cached value; ReadValue answers it then.
        for (INPUT_ENTRY* entry : *_inputs)
            entry->_value = entry->_input.ReadValue();
    }
    Update();
}

// ---------------------------------------------------------------------------------------------

PLAYER_PAD::PLAYER_PAD(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls) : PLAYER_DEVICE_ABC(instance, cls)
{
    CreateInputList();
    for (i32 id = IOI_PAD_FIRST; id <= IOI_PAD_LAST; ++id)
        AddInput(id);
    for (i32 i = 0; i < 4; ++i)
        _sticks[i] = FindInput(IOI_LAXIS_HOR + i);
    _touchPad.SetPlayerIndex(PLAYER_INPUT_CLIENT::CURRENT_PLAYER);
    _touchPad.Start();
    _touchAxis.SetListening(&_touchPad, true);
    RegisterNamedVariables();
    Activate();
}

PLAYER_PAD::~PLAYER_PAD()
{
    Deactivate();
    _touchAxis.SetListening(&_touchPad, false);
}

void PLAYER_PAD::RegisterNamedVariables()
{
    VARIABLE_STORE* store = StoreOf(this);
    TOUCH_PAD_AXIS& axis = _touchAxis;
    Register(store, "LAxis_Length", VT_FLOAT, &_lAxisLength);
    Register(store, "RAxis_Length", VT_FLOAT, &_rAxisLength);
    Register(store, "Touch_Axis1_Hor", VT_FLOAT, &_touchAxis1Hor);
    Register(store, "Touch_Axis1_Ver", VT_FLOAT, &_touchAxis1Ver);
    Register(store, "Touch_Axis2_Hor", VT_FLOAT, &_touchAxis2Hor);
    Register(store, "Touch_Axis2_Ver", VT_FLOAT, &_touchAxis2Ver);
    Register(store, "Touch_Axis1_Length", VT_FLOAT, &_touchAxis1Length);
    Register(store, "Touch_Axis2_Length", VT_FLOAT, &_touchAxis2Length);
    Register(store, "Touch_RPos_Reset", VT_BOOL, &axis._resetRequest);
    Register(store, "Touch_RPos_Hor", VT_FLOAT, &axis._output.x);
    Register(store, "Touch_RPos_Ver", VT_FLOAT, &axis._output.y);
    Register(store, "Touch_RPos_AmpH", VT_FLOAT, &axis._dragFactor.x);
    Register(store, "Touch_RPos_AmpV", VT_FLOAT, &axis._dragFactor.y);
    Register(store, "Touch_RPos_Min_Hor", VT_FLOAT, &axis._limits[0]);
    Register(store, "Touch_RPos_Max_Hor", VT_FLOAT, &axis._limits[1]);
    Register(store, "Touch_RPos_Min_Ver", VT_FLOAT, &axis._limits[2]);
    Register(store, "Touch_RPos_Max_Ver", VT_FLOAT, &axis._limits[3]);
    Register(store, "Touch_Relative_Mode", VT_INT, &_touchRelativeMode);
    Register(store, "Touch_RRot_Reset", VT_BOOL, &axis._rotationResetRequest);
    Register(store, "Touch_RRot", VT_FLOAT, &axis._rotationOutput);
    Register(store, "Touch_RRot_Amp", VT_FLOAT, &axis._rotationFactor);
    // The rotation is limited by the axis's x limits: the same two values.
    Register(store, "Touch_RRot_Min", VT_FLOAT, &axis._limits[0]);
    Register(store, "Touch_RRot_Max", VT_FLOAT, &axis._limits[1]);
    Register(store, "Sensor_Mode", VT_INT, &_sensorMode);
    Register(store, "Sensor_RPos_Reset", VT_BOOL, &_motionStick._resetRequest);
    Register(store, "Sensor_RPos_Hor", VT_FLOAT, &_motionStick._output.x);
    Register(store, "Sensor_RPos_Ver", VT_FLOAT, &_motionStick._output.y);
    Register(store, "Sensor_RPos_AmpH", VT_FLOAT, &_motionStick._sensitivityX);
    Register(store, "Sensor_RPos_AmpV", VT_FLOAT, &_motionStick._sensitivityY);
}

void PLAYER_PAD::ResetMotionStick()
{
    _motionStick._mode = PAD_MOTION_STICK::MODE_NONE;
    for (PLAYER_INPUT_OBJECT*& object : _motionStick._objects)
        object = nullptr;
    _motionStick.Reset();
    _motionStick._resetRequest = false;
}

void PLAYER_PAD::OnActivated()
{
    _touchPad.Start();
    UpdateSensor();
}

void PLAYER_PAD::OnDeactivated()
{
    _touchPad.Stop();
    ResetMotionStick();
}

void PLAYER_PAD::OnPlayerIndexSet(i32 index)
{
    _touchPad.SetPlayerIndex(index);
}

float PLAYER_PAD::ReadOf(PLAYER_INPUT_OBJECT* input)
{
    return input != nullptr ? input->ReadValue() : 0.0f;
}

void PLAYER_PAD::Update()
{
    const float lh = ReadOf(_sticks[0]);
    const float lv = ReadOf(_sticks[1]);
    const float rh = ReadOf(_sticks[2]);
    const float rv = ReadOf(_sticks[3]);
    _lAxisLength = std::sqrt(lh * lh + lv * lv);
    _rAxisLength = std::sqrt(rh * rh + rv * rv);
    if (_touchAxis.GetMode() != _touchRelativeMode)
        _touchAxis.SetMode(_touchRelativeMode);
    _touchAxis1Hor = _touchAxis._firstDrag.x;
    _touchAxis1Ver = _touchAxis._firstDrag.y;
    _touchAxis2Hor = _touchAxis._secondDrag.x;
    _touchAxis2Ver = _touchAxis._secondDrag.y;
    _touchAxis1Length = _touchAxis._firstDragLength;
    _touchAxis2Length = _touchAxis._secondDragLength;
    UpdateSensor();
}

void PLAYER_PAD::UpdateSensor()
{
    if (_sensorMode != _motionStick._mode)
    {
        const i32* ids = nullptr;
        if (_sensorMode == PAD_MOTION_STICK::MODE_ORIENTATION)
            ids = SENSOR_ORIENTATION_IDS;
        else if (_sensorMode == PAD_MOTION_STICK::MODE_ACCELERATION)
            ids = SENSOR_ACCELERATION_IDS;
        if (ids == nullptr)
        {
            _sensorMode = PAD_MOTION_STICK::MODE_NONE;
            ResetMotionStick();
            return;
        }
        for (u32 i = 0; i < 3; ++i)
            _motionStick._objects[i] = FindInput(ids[i]);
        _motionStick._mode = _sensorMode;
        _motionStick.Reset();
        _motionStick._resetRequest = false;
    }
    if (_motionStick._mode == PAD_MOTION_STICK::MODE_NONE)
        return;
    if (!_motionStick._resetRequest)
    {
        const TIME* time = TIME::Get();
        _motionStick.Update(time != nullptr ? static_cast<float>(time->GetStep() * 0.001) : 0.0f);
        return;
    }
    _motionStick._resetRequest = false;
    _motionStick.Reset();
}

// ---------------------------------------------------------------------------------------------

void ResetDeviceOrientation(i32 userIndex)
{
    INPUT_SINGLETON* input = INPUT_SINGLETON::Get();
    if (userIndex < 0 || input == nullptr)
        return;
    INPUT_USER* user = input->GetUser(userIndex);
    if (user == nullptr)
        return;
    if (INPUT_DEVICE* pad = user->GetDevice(DEVICE_TYPE_PAD, 0))
        pad->Command(IDC_RESET_ORIENTATION, nullptr, nullptr);
}

namespace
{
PLAYER_DEVICE_ABC* DeviceOf(SCRIPT_METHOD_FRAME& frame)
{
    return frame.HasSelf() ? ComCast<PLAYER_DEVICE_ABC>(frame.GetObject()) : nullptr;
}

int SetActiveMethod(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, CLASS_PLAYER_DEVICE_ABC, s_methods._setActive);
    if (PLAYER_DEVICE_ABC* self = DeviceOf(frame))
    {
        if (frame.ReadBool(0))
            self->Activate();
        else
            self->Deactivate();
    }
    return 0;
}

int SetPlayerIndexMethod(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, CLASS_PLAYER_DEVICE_ABC, s_methods._setPlayerIndex);
    if (PLAYER_DEVICE_ABC* self = DeviceOf(frame))
        self->SetPlayerIndex(frame.ReadInt(0));
    return 0;
}

int DisabledDuringPauseMethod(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, CLASS_PLAYER_DEVICE_ABC, s_methods._disabledDuringPause);
    if (PLAYER_DEVICE_ABC* self = DeviceOf(frame))
        self->SetDisabledDuringPause(frame.ReadBool(0));
    return 0;
}

int DoNothingMethod(lua_State*)
{
    return 0;
}

// Declared without meaning; answers 0.
int GetIdMethod(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, CLASS_PLAYER_PAD, s_methods._getId);
    return frame.PushInt(0);
}

int ResetDeviceOrientationMethod(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, CLASS_INPUT_SERVICE, s_methods._resetDeviceOrientation);
    ResetDeviceOrientation(frame.ReadInt(0));
    return 0;
}

bool ReadFakeChunk(CHUNK_STREAM&, COMMUNICATOR*)
{
    return true;
}

void DeclarePlayerDevice(COM_CLASS_DESCRIPTOR* d)
{
    const i32 first = static_cast<i32>(d->GetMethodCount());
    const COM_METHOD_ROW methods[] = {
        {"SetActive", 2, SetActiveMethod, nullptr, {CLASS_BOOL}, CLASS_RESERVED},
        {"SetPlayerIndex", 2, SetPlayerIndexMethod, nullptr, {CLASS_INT}, CLASS_RESERVED},
        {"DisabledDuringPause", 2, DisabledDuringPauseMethod, nullptr, {CLASS_BOOL}, CLASS_RESERVED},
    };
    AddMethodRows(d, methods);
    s_methods._setActive = first;
    s_methods._setPlayerIndex = first + 1;
    s_methods._disabledDuringPause = first + 2;
}

void DeclarePlayerPad(COM_CLASS_DESCRIPTOR* d)
{
    DeclareObjectNatives<PLAYER_PAD>(d);
    const i32 first = static_cast<i32>(d->GetMethodCount());
    const COM_METHOD_ROW methods[] = {
        {"Activate", 2, DoNothingMethod, nullptr, {CLASS_COMMUNICATOR}, CLASS_RESERVED},
        {"Unactivate", 2, DoNothingMethod, nullptr, {}, CLASS_RESERVED},
        {"SetID", 2, DoNothingMethod, nullptr, {CLASS_INT}, CLASS_RESERVED},
        {"GetID", 2, GetIdMethod, nullptr, {}, CLASS_INT},
    };
    AddMethodRows(d, methods);
    s_methods._getId = first + 3;
    d->AddChunkReader("FAKE", 0, ReadFakeChunk);
}

struct INPUT_SERVICE_OBJECT
{
};

i64 ConstructService(void* memory, void*, void*)
{
    new (memory) INPUT_SERVICE_OBJECT();
    return 0;
}

i64 DestroyService(void*, void*, void*)
{
    return 0;
}

void DeclareInputService(COM_CLASS_DESCRIPTOR* d)
{
    d->SetMethodNative(METHOD_CONSTRUCTOR, ConstructService);
    d->SetMethodNative(METHOD_DESTRUCTOR, DestroyService);
    const i32 first = static_cast<i32>(d->GetMethodCount());
    const COM_METHOD_ROW methods[] = {
        {"ResetDeviceOrientation", 2, ResetDeviceOrientationMethod, nullptr, {CLASS_INT}, CLASS_RESERVED},
    };
    AddMethodRows(d, methods);
    s_methods._resetDeviceOrientation = first;
}
} // namespace

void RegisterPlayerDeviceClasses()
{
    GAME_CLASS_MODULE* bank = GAME_CLASS_MODULE::Create();
    MODULE_ABC* registry = bank->GetRegistry();
    if (registry->GetClassDescriptor(CLASS_PLAYER_PAD) != nullptr)
        return;
    const COM_CLASS_ROW rows[] = {
        {CLASS_PLAYER_DEVICE_ABC, "PLAYER_DEVICE_ABC", FORM_INSTANTIABLE, CLASS_COMMUNICATOR,
         sizeof(PLAYER_DEVICE_ABC), DeclarePlayerDevice, COM_CLASS_DESCRIPTOR::CLASS_ABSTRACT},
        {CLASS_PLAYER_PAD, "PLAYER_PAD", FORM_INSTANTIABLE, CLASS_PLAYER_DEVICE_ABC, sizeof(PLAYER_PAD),
         DeclarePlayerPad},
    };
    RegisterClassRows(registry, rows);
    // The input service: a script service with no state of its own.
    COM_CLASS_DESCRIPTOR* service = COM_CLASS_DESCRIPTOR::Construct<COM_SINGLETON_CLASS_DESCRIPTOR>(
        "INPUT_SERVICE", CLASS_INPUT_SERVICE, static_cast<i32>(sizeof(INPUT_SERVICE_OBJECT)),
        DeclareInputService, nullptr, 2);
    registry->RegisterClass(service);
    registry->RegisterService(CLASS_INPUT_SERVICE, STRING("INPUT_SERVICE"), service, nullptr);
}
} // namespace KMT
