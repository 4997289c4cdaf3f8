// The input script controllers: INPUT_CONTROLLER watches a pad input object of an input user's
// n-th pad, PLAYER_INPUT_CONTROLLER any input object of a player; both turn the value into a
// two-state signal with hysteresis and post OnPressed, OnReleased and OnNewState.
#pragma once

#include "input/player_input_client.h"

#include "script/framework/game_class_bank.h"

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class BYTE_BUFFER;
class INPUT_DEVICE;
class INPUT_DEVICE_REF;
class INPUT_OBJECT;
class STREAM;

// The threshold state machine both controllers share.
struct INPUT_THRESHOLD
{
    enum STATE : u32
    {
        STATE_UNEVALUATED = 0,
        STATE_PRESSED = 1,
        STATE_RELEASED = 2,
    };
    // The last value before the first evaluation: the largest finite float.
    static constexpr float NO_VALUE = 3.4028235e38f;

    struct RESULT
    {
        bool _newState = false;
        bool _pressed = false;
        bool _released = false;
    };

    // The first classification uses the midpoint of the thresholds, later ones the thresholds.
    RESULT Evaluate(float value, bool notifyAtStart, float pressedThreshold, float releasedThreshold);
    void Reset();

    u32 _state = STATE_UNEVALUATED;
    float _lastValue = NO_VALUE;
};

// Indexes of the three events, after those the game controller inherits.
struct INPUT_CONTROLLER_EVENTS
{
    i32 _onPressed = -1;
    i32 _onReleased = -1;
    i32 _onNewState = -1;
    i32 _start = -1;
};

class INPUT_CONTROLLER : public GAME_CONTROLLER
{
public:
    static constexpr i32 CLASS_ID = CLASS_INPUT_CONTROLLER;

    // The script-visible properties, in declaration order.
    struct PROPERTIES
    {
        i32 _mode = 2;
        i32 _userIndex = 0;
        i32 _deviceIndex = 0;
        STRING _objectVariableName;
        bool _notifyAtStart = false;
        bool _allowEventsDuringPause = false;
        float _thresholdPressed = 0.75f;
        float _thresholdReleased = 0.25f;
    };

    INPUT_CONTROLLER(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~INPUT_CONTROLLER() override;

    void StartHook(void* parameters) override;
    // The per-frame update: skipped while the game is paused unless events are allowed then.
    void Update(float step) override;
    void Evaluate();

    i32 GetObjectId() const { return _objectId; }
    const INPUT_THRESHOLD& GetThreshold() const { return _threshold; }

    PROPERTIES _properties;

private:
    i32 _objectId = -1;
    INPUT_DEVICE_REF* _deviceRef = nullptr;
    INPUT_DEVICE* _deviceCache = nullptr;
    INPUT_OBJECT* _objectCache = nullptr;
    INPUT_THRESHOLD _threshold;
};

class PLAYER_INPUT_CONTROLLER : public GAME_CONTROLLER
{
public:
    static constexpr i32 CLASS_ID = CLASS_PLAYER_INPUT_CONTROLLER;
    static constexpr const char* SAVE_CHUNK_TAG = "PICSAV";

    struct PROPERTIES
    {
        i32 _playerIndex = -1;
        STRING _objectVariableName;
        bool _notifyAtStart = false;
        bool _allowEventsDuringPause = false;
        float _thresholdPressed = 0.75f;
        float _thresholdReleased = 0.25f;
        bool _disableDuringPause = true;
    };

    PLAYER_INPUT_CONTROLLER(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~PLAYER_INPUT_CONTROLLER() override;

    void StartHook(void* parameters) override;
    void Update(float step) override;
    // Leaves the pause lists and the player's record before the controller's own destruction.
    void OnDestroy() override;
    void Evaluate();

    // The save chunk: player index, the name (u32 length and its bytes), two flag bytes.
    static void WriteSaveChunk(BYTE_BUFFER& buffer, COMMUNICATOR* object);
    static bool ReadSaveChunk(STREAM& stream, COMMUNICATOR* object);

    i32 GetObjectId() { return _input.GetBinding().GetObjectId(); }
    float GetCurrentValue() const { return _currentValue; }
    const INPUT_THRESHOLD& GetThreshold() const { return _threshold; }
    PLAYER_INPUT_OBJECT& GetInput() { return _input; }

    PROPERTIES _properties;

private:
    PLAYER_INPUT_OBJECT _input;
    float _currentValue = 0.0f;
    INPUT_THRESHOLD _threshold;
};

// Registers both classes in the game bank (before it is finalised).
void RegisterInputControllerClasses();
// The input layer's every game class: the controllers, the player devices, the input service;
// then the bank is finalised.
void RegisterInputGameClasses();
const INPUT_CONTROLLER_EVENTS& GetInputControllerEvents();
// True while the active game manager's pause count is above 0.
bool IsGamePausedForInput();
} // namespace KMT
