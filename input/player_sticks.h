// A player's pad as a 2D direction: PLAYER_STICKS (left, right or whichever is pushed, gated by
// an optional hold button), PAD_MOTION_STICK (motion sensors as a virtual stick) and
// GetStickAngle.
#pragma once

#include "input/player_input_client.h"

#include "core/maths/vector.h"
#include "core/types.h"

namespace KMT
{
struct PLAYER_STICKS_CONFIG
{
    // 0 right stick, 1 left stick, 2 or more: whichever is pushed.
    i32 _stickSelection = 0;
    i32 _playerIndex = PLAYER_INPUT_CLIENT::CURRENT_PLAYER;
    // Automatic selection locks onto the first stick pushed.
    bool _lockStick = false;
    bool _negateY = true;
    // Clear: X is negated.
    bool _keepX = true;
    // Read through the camera director's orientation input (the player's camera sensitivity).
    bool _useCameraDirector = false;
    // -1: no hold button.
    i32 _holdButtonId = -1;
};

class PLAYER_STICKS
{
public:
    static constexpr i32 RIGHT = 0;
    static constexpr i32 LEFT = 1;
    static constexpr i32 AUTOMATIC = 2;
    static constexpr float PRESS_LEVEL = 0.75f;
    // Squared lengths: a stick pushed this far locks the choice; the right one is read from this on.
    static constexpr float LOCK_LEVEL = 0.1f;
    static constexpr float RIGHT_STICK_LEVEL = 0.01f;

    PLAYER_STICKS();
    PLAYER_STICKS(const PLAYER_STICKS&) = delete;
    PLAYER_STICKS& operator=(const PLAYER_STICKS&) = delete;
    ~PLAYER_STICKS();

    void Configure(const PLAYER_STICKS_CONFIG& config);
    // Axes back to player 0 and unbound; the hold button deleted.
    void Release();
    void SetContext(u32 contextId);
    void Detach();
    VECTOR2 ReadStickDirection();

    const PLAYER_STICKS_CONFIG& GetConfig() const { return _config; }
    i32 GetSelectionInUse() const { return _selectionInUse; }
    bool WasCameraDirectorUsed() const { return _cameraDirectorUsed; }
    PLAYER_INPUT_OBJECT& GetAxisX(i32 stick) { return _x[stick]; }
    PLAYER_INPUT_OBJECT& GetAxisY(i32 stick) { return _y[stick]; }

private:
    void DeleteHoldButton();

    PLAYER_STICKS_CONFIG _config;
    i32 _selectionInUse = RIGHT;
    // Indexed by RIGHT and LEFT.
    PLAYER_INPUT_OBJECT _x[2];
    PLAYER_INPUT_OBJECT _y[2];
    bool _cameraDirectorUsed = false;
    PLAYER_INPUT_OBJECT* _holdButton = nullptr;
    float _holdLatch = -1.0f;
};

// The pad's motion sensors as a virtual stick; owned, bound and reset by the player pad.
class PAD_MOTION_STICK
{
public:
    enum MODE : i32
    {
        MODE_NONE = -1,
        MODE_ORIENTATION = 0,
        MODE_ACCELERATION = 1,
    };

    // Once per frame with the real seconds since the previous one.
    void Update(float dt);
    // Output, references, last acceleration and state back to 0.
    void Reset();

    bool _resetRequest = false;
    VECTOR3 _output = {0.0f, 0.0f, 0.0f};
    float _sensitivityX = 1.0f;
    float _sensitivityY = 1.0f;
    // Pitch, yaw, roll.
    VECTOR3 _reference = {0.0f, 0.0f, 0.0f};
    VECTOR3 _lastAcceleration = {0.0f, 0.0f, 0.0f};
    VECTOR3 _state = {0.0f, 0.0f, 0.0f};
    bool _rollSteering = false;
    float _smoothing = 0.0f;
    i32 _mode = MODE_NONE;
    // Orientation X, Y, Z or acceleration X, Y, Z, by mode.
    PLAYER_INPUT_OBJECT* _objects[3] = {nullptr, nullptr, nullptr};

private:
    float Read(u32 index) const;
    void UpdateOrientation(float& x, float& y, float& t);
    void UpdateAcceleration(float dt, float& x, float& y, float& t);
};

// Radians: 0 for (0, 1), +pi/2 for (-1, 0), -pi/2 for (1, 0), -pi for (0, -1); 0 for a direction
// of squared length 1e-6 or less.
float GetStickAngle(float x, float y);
} // namespace KMT
