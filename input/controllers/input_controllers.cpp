// The input script controllers: the threshold machine, both evaluations, the save chunk and the
// class declarations.
#include "input/controllers/input_controllers.h"

#include "input/controllers/player_pad.h"

#include "input/input_client.h"
#include "input/input_device.h"
#include "input/input_hooks.h"
#include "input/input_ids.h"
#include "input/input_singleton.h"

#include "script/com_event_queue.h"
#include "script/script_call.h"

#include "object_model/class_declaration.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"

#include "core/byte_buffer.h"
#include "core/stream.h"

#include <cstddef>
#include <cstring>

namespace KMT
{
namespace
{
INPUT_CONTROLLER_EVENTS s_events;

// The longest name a save chunk may give; a longer length is a corrupt chunk.
constexpr u32 MAX_SAVED_NAME = 4096;

constexpr const char* ALWAYS_ACTIVE_CONTEXT = "AlwaysActive";

void PostEvents(GAME_CONTROLLER& controller, const INPUT_THRESHOLD::RESULT& result, float value)
{
    if (!result._newState)
        return;
    if (COM_ARGUMENT_PACK* pack = controller.PostEvent(s_events._onNewState, 0))
        pack->PushFloat(value);
    if (result._pressed)
        controller.PostEvent(s_events._onPressed, 0);
    if (result._released)
        controller.PostEvent(s_events._onReleased, 0);
}

// The pad input object id of a name, searched among the pad ids only.
i32 PadObjectId(const STRING& name)
{
    for (i32 id = IOI_PAD_FIRST; id <= IOI_PAD_LAST; ++id)
    {
        if (std::strcmp(GetInputObjectName(id), name.GetData()) == 0)
            return id;
    }
    return -1;
}
} // namespace

INPUT_THRESHOLD::RESULT INPUT_THRESHOLD::Evaluate(float value, bool notifyAtStart, float pressedThreshold,
                                                  float releasedThreshold)
{
    RESULT result;
    const float middle = (pressedThreshold + releasedThreshold) * 0.5f;
    if (_state == STATE_UNEVALUATED && !notifyAtStart)
    {
        _lastValue = value;
        _state = value > middle ? STATE_PRESSED : STATE_RELEASED;
    }
    // A NaN never equals, so it is told at every evaluation.
    if (_lastValue == value)
        return result;
    _lastValue = value;
    bool notify = false;
    if (_state == STATE_UNEVALUATED)
    {
        _state = value > middle ? STATE_PRESSED : STATE_RELEASED;
        notify = true;
    }
    else if (_state == STATE_PRESSED && releasedThreshold > value)
    {
        _state = STATE_RELEASED;
        notify = true;
    }
    else if (_state == STATE_RELEASED && value > pressedThreshold)
    {
        _state = STATE_PRESSED;
        notify = true;
    }
    result._newState = true;
    result._pressed = notify && _state == STATE_PRESSED;
    result._released = notify && _state == STATE_RELEASED;
    return result;
}

void INPUT_THRESHOLD::Reset()
{
    _state = STATE_UNEVALUATED;
    _lastValue = NO_VALUE;
}

bool IsGamePausedForInput()
{
    const INPUT_GAME_HOOKS& hooks = GetInputGameHooks();
    LISTENER_LIST* pauseList = nullptr;
    LISTENER_LIST* resumeList = nullptr;
    i32 count = 0;
    return hooks._getActivePause != nullptr && hooks._getActivePause(&pauseList, &resumeList, &count) &&
           count > 0;
}

const INPUT_CONTROLLER_EVENTS& GetInputControllerEvents()
{
    return s_events;
}

// ---------------------------------------------------------------------------------------------

INPUT_CONTROLLER::INPUT_CONTROLLER(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls)
    : GAME_CONTROLLER(instance, cls), _deviceRef(new INPUT_DEVICE_REF(DEVICE_TYPE_PAD, 0, 0))
{
}

INPUT_CONTROLLER::~INPUT_CONTROLLER()
{
    delete _deviceRef;
}

void INPUT_CONTROLLER::StartHook(void*)
{
    // The reference is made anew for the user and rank: a held device is forgotten.
    delete _deviceRef;
    _deviceRef = new INPUT_DEVICE_REF(DEVICE_TYPE_PAD, _properties._userIndex, _properties._deviceIndex);
    _deviceRef->Resolve();
    _objectId = PadObjectId(_properties._objectVariableName);
    _deviceCache = nullptr;
    _objectCache = nullptr;
    _threshold.Reset();
    Evaluate();
}

void INPUT_CONTROLLER::Update(float)
{
    if (!_properties._allowEventsDuringPause && IsGamePausedForInput())
        return;
    Evaluate();
}

void INPUT_CONTROLLER::Evaluate()
{
    if (_deviceRef->GetDevice() == nullptr)
        _deviceRef->Resolve();
    INPUT_DEVICE* device = _deviceRef->GetDevice();
    if (device != _deviceCache)
    {
        _deviceCache = device;
        _objectCache = device != nullptr ? device->FindObject(_objectId) : nullptr;
    }
    if (device == nullptr || !device->IsConnected())
        return;
    const float value = _objectCache != nullptr ? _objectCache->GetValue() : 0.0f;
    const INPUT_THRESHOLD::RESULT result = _threshold.Evaluate(
        value, _properties._notifyAtStart, _properties._thresholdPressed, _properties._thresholdReleased);
    PostEvents(*this, result, value);
}

// ---------------------------------------------------------------------------------------------

PLAYER_INPUT_CONTROLLER::PLAYER_INPUT_CONTROLLER(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls)
    : GAME_CONTROLLER(instance, cls)
{
}

PLAYER_INPUT_CONTROLLER::~PLAYER_INPUT_CONTROLLER() = default;

void PLAYER_INPUT_CONTROLLER::StartHook(void*)
{
    _input.SetPlayerIndex(_properties._playerIndex);
    INPUT_OBJECT_BINDING& binding = _input.GetBinding();
    binding.Unregister();
    binding.SetContext(ALWAYS_ACTIVE_CONTEXT);
    binding.Register();
    binding.SetObjectId(GetInputObjectId(_properties._objectVariableName.GetData()));
    _input._freezeDuringPause = _properties._disableDuringPause;
    _threshold.Reset();
    Evaluate();
}

void PLAYER_INPUT_CONTROLLER::Update(float)
{
    if (!_properties._allowEventsDuringPause && IsGamePausedForInput())
        return;
    Evaluate();
}

void PLAYER_INPUT_CONTROLLER::Evaluate()
{
    // A frozen input keeps the value read before the pause.
    if (!(_input._freezeDuringPause && _input.IsPaused()))
        _currentValue = _input.ReadValue();
    const INPUT_THRESHOLD::RESULT result =
        _threshold.Evaluate(_currentValue, _properties._notifyAtStart, _properties._thresholdPressed,
                            _properties._thresholdReleased);
    PostEvents(*this, result, _currentValue);
}

void PLAYER_INPUT_CONTROLLER::OnDestroy()
{
    _input.Detach();
    GAME_CONTROLLER::OnDestroy();
}

void PLAYER_INPUT_CONTROLLER::WriteSaveChunk(BYTE_BUFFER& buffer, COMMUNICATOR* object)
{
    PLAYER_INPUT_CONTROLLER* self = ComCast<PLAYER_INPUT_CONTROLLER>(object);
    if (self == nullptr)
        return;
    const PROPERTIES& p = self->_properties;
    buffer.AppendU32(static_cast<u32>(p._playerIndex));
    buffer.AppendU32(p._objectVariableName.GetLength());
    buffer.Append(p._objectVariableName.GetData(), p._objectVariableName.GetLength());
    buffer.AppendByte(p._notifyAtStart ? 1 : 0);
    buffer.AppendByte(p._allowEventsDuringPause ? 1 : 0);
}

bool PLAYER_INPUT_CONTROLLER::ReadSaveChunk(STREAM& stream, COMMUNICATOR* object)
{
    PLAYER_INPUT_CONTROLLER* self = ComCast<PLAYER_INPUT_CONTROLLER>(object);
    if (self == nullptr)
        return false;
    // The player index and the length, then the name and the two flags must be there.
    const u32 available = stream.GetSize() - stream.GetPosition();
    if (available < 8)
        return false;
    i32 playerIndex = 0;
    u32 length = 0;
    stream.ReadI32(playerIndex).ReadU32(length);
    if (length > MAX_SAVED_NAME || length + 2 > available - 8)
        return false;
    char name[MAX_SAVED_NAME + 1];
    u8 notify = 0;
    u8 allow = 0;
    if (stream.ReadAvailable(name, length) != length)
        return false;
    name[length] = 0;
    stream.ReadU8(notify).ReadU8(allow);
    PROPERTIES& p = self->_properties;
    p._playerIndex = playerIndex;
    p._objectVariableName = name;
    p._notifyAtStart = notify != 0;
    p._allowEventsDuringPause = allow != 0;
    return true;
}

// ---------------------------------------------------------------------------------------------

namespace
{
template <typename T> int StartMethod(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, T::CLASS_ID, s_events._start);
    if (T* self = frame.HasSelf() ? ComCast<T>(frame.GetObject()) : nullptr)
        self->Start(nullptr, true);
    return 0;
}

#pragma GCC diagnostic push
// The controllers are single-inheritance classes: their members' offsets are fixed.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
template <typename T> constexpr i32 PropertyOffset(std::size_t member)
{
    return static_cast<i32>(offsetof(T, _properties) + member);
}

constexpr i32 STORAGE_KIND = 0;
constexpr i32 NO_CONSTRAINT = 0;
constexpr i32 RANGE_CONSTRAINT = 1;

// The events and the script method Start, after what the game controller declares.
template <typename T> void DeclareControllerMethods(COM_CLASS_DESCRIPTOR* d)
{
    const u32 event = COM_METHOD_DESCRIPTOR::FLAG_EVENT | COM_METHOD_DESCRIPTOR::FLAG_EVENT_NO_RESULT;
    const i32 first = static_cast<i32>(d->GetMethodCount());
    const COM_METHOD_ROW methods[] = {
        {"OnPressed", 3, nullptr, nullptr, {}, CLASS_RESERVED, event},
        {"OnReleased", 3, nullptr, nullptr, {}, CLASS_RESERVED, event},
        {"OnNewState", 3, nullptr, nullptr, {CLASS_FLOAT}, CLASS_RESERVED, event},
        {"Start", 2, StartMethod<T>, nullptr, {}, CLASS_RESERVED},
    };
    AddMethodRows(d, methods);
    s_events = INPUT_CONTROLLER_EVENTS{first, first + 1, first + 2, first + 3};
}

void DeclareInputController(COM_CLASS_DESCRIPTOR* d)
{
    using T = INPUT_CONTROLLER;
    using P = T::PROPERTIES;
    DeclareObjectNatives<T>(d);
    d->AddIntProperty("Mode", "Main", PropertyOffset<T>(offsetof(P, _mode)), STORAGE_KIND, NO_CONSTRAINT);
    d->AddIntProperty("UserIndex", "Main", PropertyOffset<T>(offsetof(P, _userIndex)), STORAGE_KIND,
                      NO_CONSTRAINT);
    d->AddIntProperty("DeviceIndex", "Main", PropertyOffset<T>(offsetof(P, _deviceIndex)), STORAGE_KIND,
                      NO_CONSTRAINT);
    d->AddStringProperty("ObjectVariableName", "Main", PropertyOffset<T>(offsetof(P, _objectVariableName)),
                         STORAGE_KIND);
    d->AddBoolProperty("NotifyAtStart", "Main", PropertyOffset<T>(offsetof(P, _notifyAtStart)), STORAGE_KIND);
    d->AddBoolProperty("AllowEventsDuringPause", "Main",
                       PropertyOffset<T>(offsetof(P, _allowEventsDuringPause)), STORAGE_KIND);
    d->AddFloatProperty("ThresholdReleased", "Main", PropertyOffset<T>(offsetof(P, _thresholdReleased)),
                        STORAGE_KIND, 0, RANGE_CONSTRAINT, 0.0f, 1.0f);
    d->AddFloatProperty("ThresholdPressed", "Main", PropertyOffset<T>(offsetof(P, _thresholdPressed)),
                        STORAGE_KIND, 0, RANGE_CONSTRAINT, 0.0f, 1.0f);
    DeclareControllerMethods<T>(d);
}

void DeclarePlayerInputController(COM_CLASS_DESCRIPTOR* d)
{
    using T = PLAYER_INPUT_CONTROLLER;
    using P = T::PROPERTIES;
    DeclareObjectNatives<T>(d);
    d->AddIntProperty("PlayerIndex", "Main", PropertyOffset<T>(offsetof(P, _playerIndex)), STORAGE_KIND,
                      NO_CONSTRAINT);
    d->AddStringProperty("ObjectVariableName", "Main", PropertyOffset<T>(offsetof(P, _objectVariableName)),
                         STORAGE_KIND);
    d->AddBoolProperty("NotifyAtStart", "Main", PropertyOffset<T>(offsetof(P, _notifyAtStart)), STORAGE_KIND);
    d->AddBoolProperty("AllowEventsDuringPause", "Main",
                       PropertyOffset<T>(offsetof(P, _allowEventsDuringPause)), STORAGE_KIND);
    d->AddBoolProperty("DisableDuringPause", "Main", PropertyOffset<T>(offsetof(P, _disableDuringPause)),
                       STORAGE_KIND);
    d->AddFloatProperty("ThresholdReleased", "Main", PropertyOffset<T>(offsetof(P, _thresholdReleased)),
                        STORAGE_KIND, 0, RANGE_CONSTRAINT, 0.0f, 1.0f);
    d->AddFloatProperty("ThresholdPressed", "Main", PropertyOffset<T>(offsetof(P, _thresholdPressed)),
                        STORAGE_KIND, 0, RANGE_CONSTRAINT, 0.0f, 1.0f);
    DeclareControllerMethods<T>(d);
    d->AddSaveChunkReader(T::SAVE_CHUNK_TAG, 0, T::ReadSaveChunk);
    COM_CHUNK_HANDLER* writer = new COM_CHUNK_HANDLER(T::SAVE_CHUNK_TAG, 0);
    writer->_saveWriter = T::WriteSaveChunk;
    d->AddSaveChunkWriter(writer);
}
#pragma GCC diagnostic pop
} // namespace

void RegisterInputControllerClasses()
{
    GAME_CLASS_MODULE* bank = GAME_CLASS_MODULE::Create();
    MODULE_ABC* registry = bank->GetRegistry();
    if (registry->GetClassDescriptor(CLASS_INPUT_CONTROLLER) != nullptr)
        return;
    const COM_CLASS_ROW rows[] = {
        {CLASS_INPUT_CONTROLLER, "INPUT_CONTROLLER", FORM_CONTROLLER, CLASS_GAME_CONTROLLER,
         sizeof(INPUT_CONTROLLER), DeclareInputController},
        {CLASS_PLAYER_INPUT_CONTROLLER, "PLAYER_INPUT_CONTROLLER", FORM_CONTROLLER, CLASS_GAME_CONTROLLER,
         sizeof(PLAYER_INPUT_CONTROLLER), DeclarePlayerInputController},
    };
    RegisterClassRows(registry, rows);
}

void RegisterInputGameClasses()
{
    RegisterInputControllerClasses();
    RegisterPlayerDeviceClasses();
    GAME_CLASS_MODULE::Get()->Finalise();
}
} // namespace KMT
