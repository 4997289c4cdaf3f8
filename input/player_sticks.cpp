// PLAYER_STICKS, PAD_MOTION_STICK and GetStickAngle.
#include "input/player_sticks.h"

#include "input/input_hooks.h"
#include "input/input_ids.h"

#include <cmath>
#include <numbers>

namespace KMT
{
namespace
{
constexpr float PI = std::numbers::pi_v<float>;
constexpr float TWO_PI = 2.0f * PI;
// Orientation mode: a full unit of virtual stick per this many radians (over the sensitivity),
// and the angles taken into account.
constexpr float ORIENTATION_RANGE = 0.25f;
constexpr float PITCH_LIMIT = 0.6f;
constexpr float YAW_LIMIT = 0.9f;
constexpr float ROLL_LIMIT = 0.6f;
// Acceleration mode: the range of acceleration, the dead band and the stick speed per second.
constexpr float ACCELERATION_RANGE = 0.4f;
constexpr float ACCELERATION_DEAD_BAND = 0.05f;
constexpr float ACCELERATION_SPEED = 2.75f;
// Roll steering starts past this roll and is full this much further.
constexpr float ROLL_STEERING_START = 0.15f;
constexpr float ROLL_STEERING_SPAN = 0.35f;

float Clamp(float v, float limit)
{
    return v < -limit ? -limit : (v > limit ? limit : v);
}

// Into [-pi, pi).
float WrapAngle(float d)
{
    return d - std::floor((d + PI) / TWO_PI) * TWO_PI;
}

float Range(float base, float sensitivity)
{
    return sensitivity > 0.0f ? base / sensitivity : base;
}
} // namespace

// ---------------------------------------------------------------------------------------
// PLAYER_STICKS

PLAYER_STICKS::PLAYER_STICKS() = default;

PLAYER_STICKS::~PLAYER_STICKS()
{
    Release();
}

void PLAYER_STICKS::DeleteHoldButton()
{
    delete _holdButton;
    _holdButton = nullptr;
}

void PLAYER_STICKS::Configure(const PLAYER_STICKS_CONFIG& config)
{
    Release();
    _config = config;
    _selectionInUse = config._stickSelection;
    const i32 xIds[2] = {IOI_RAXIS_HOR, IOI_LAXIS_HOR};
    const i32 yIds[2] = {IOI_RAXIS_VER, IOI_LAXIS_VER};
    for (i32 stick = RIGHT; stick <= LEFT; ++stick)
    {
        _x[stick].SetPlayerIndex(config._playerIndex);
        _x[stick].SetObjectId(xIds[stick]);
        _y[stick].SetPlayerIndex(config._playerIndex);
        _y[stick].SetObjectId(yIds[stick]);
    }
    if (config._holdButtonId != -1)
    {
        DeleteHoldButton();
        _holdButton = new PLAYER_INPUT_OBJECT();
        _holdButton->SetPlayerIndex(config._playerIndex);
        _holdButton->SetObjectId(config._holdButtonId);
    }
    _holdLatch = -1.0f;
}

void PLAYER_STICKS::Release()
{
    for (i32 stick = RIGHT; stick <= LEFT; ++stick)
    {
        _x[stick].SetPlayerIndex(0);
        _x[stick].SetObjectId(-1);
        _y[stick].SetPlayerIndex(0);
        _y[stick].SetObjectId(-1);
    }
    DeleteHoldButton();
    _holdLatch = -1.0f;
}

void PLAYER_STICKS::SetContext(u32 contextId)
{
    for (i32 stick = RIGHT; stick <= LEFT; ++stick)
    {
        _x[stick].GetBinding().SetContext(contextId);
        _y[stick].GetBinding().SetContext(contextId);
    }
    if (_holdButton != nullptr)
        _holdButton->GetBinding().SetContext(contextId);
}

void PLAYER_STICKS::Detach()
{
    for (i32 stick = RIGHT; stick <= LEFT; ++stick)
    {
        _x[stick].Detach();
        _y[stick].Detach();
    }
    if (_holdButton != nullptr)
        _holdButton->Detach();
}

VECTOR2 PLAYER_STICKS::ReadStickDirection()
{
    const float sx = _config._keepX ? 1.0f : -1.0f;
    const float sy = _config._negateY ? -1.0f : 1.0f;
    if (_holdButton != nullptr)
    {
        // A button already held when configured must be let go once before it gates.
        const float v = _holdButton->ReadValue();
        if (!(v >= PRESS_LEVEL && _holdLatch == -1.0f))
            _holdLatch = std::fabs(v);
        if (_holdLatch < PRESS_LEVEL)
            return VECTOR2{0.0f, 0.0f};
    }
    float x = 0.0f;
    float y = 0.0f;
    if (_selectionInUse == RIGHT || _selectionInUse == LEFT)
    {
        x = _x[_selectionInUse].ReadValue();
        y = _y[_selectionInUse].ReadValue();
    }
    else
    {
        const float rx = _x[RIGHT].ReadValue();
        const float ry = _y[RIGHT].ReadValue();
        const float lx = _x[LEFT].ReadValue();
        const float ly = _y[LEFT].ReadValue();
        const float r = rx * rx + ry * ry;
        const float l = lx * lx + ly * ly;
        if (_config._lockStick && (r > LOCK_LEVEL || l > LOCK_LEVEL))
            _selectionInUse = r < l ? LEFT : RIGHT;
        const bool right = r >= RIGHT_STICK_LEVEL;
        x = right ? rx : lx;
        y = right ? ry : ly;
    }
    _cameraDirectorUsed = false;
    const auto readCamera = GetInputGameHooks()._readCameraOrientation;
    float cameraX = 0.0f;
    float cameraY = 0.0f;
    bool cameraInput = false;
    if (_config._useCameraDirector && readCamera != nullptr &&
        readCamera(_x[RIGHT].GetBinding().GetContextId(), sx * x, sy * y, sx, sy, &cameraX, &cameraY,
                   &cameraInput))
    {
        _cameraDirectorUsed = cameraInput;
        return VECTOR2{cameraX, cameraY};
    }
    return VECTOR2{sx * x, sy * y};
}

// ---------------------------------------------------------------------------------------
// PAD_MOTION_STICK

float PAD_MOTION_STICK::Read(u32 index) const
{
    return _objects[index] != nullptr ? _objects[index]->ReadValue() : 0.0f;
}

void PAD_MOTION_STICK::Reset()
{
    _output = VECTOR3{0.0f, 0.0f, 0.0f};
    _reference = VECTOR3{0.0f, 0.0f, 0.0f};
    _lastAcceleration = VECTOR3{0.0f, 0.0f, 0.0f};
    _state = VECTOR3{0.0f, 0.0f, 0.0f};
}

void PAD_MOTION_STICK::UpdateOrientation(float& x, float& y, float& t)
{
    const float hx = Range(ORIENTATION_RANGE, _sensitivityX);
    const float hy = Range(ORIENTATION_RANGE, _sensitivityY);
    const float p = Clamp(Read(0), PITCH_LIMIT);
    const float w = Clamp(Read(1), YAW_LIMIT);
    const float r = Clamp(Read(2), ROLL_LIMIT);
    const float dp = WrapAngle(p - _reference.x);
    const float dw = WrapAngle(w - _reference.y);
    const float dr = WrapAngle(r - _reference.z);
    _reference = VECTOR3{p, w, r};
    x = Clamp(hx * _state.x - dw, hx) / hx;
    y = Clamp(hy * _state.y + dp, hy) / hy;
    t = Clamp(hx * _state.z - dr, hx) / hx;
}

void PAD_MOTION_STICK::UpdateAcceleration(float dt, float& x, float& y, float& t)
{
    const float hx = Range(ACCELERATION_RANGE, _sensitivityX);
    const float hy = Range(ACCELERATION_RANGE, _sensitivityY);
    _lastAcceleration = VECTOR3{Read(0), Read(1), Read(2)};
    float cx = Clamp(-_lastAcceleration.x, hx);
    if (std::fabs(cx) < ACCELERATION_DEAD_BAND)
        cx = 0.0f;
    float cz = Clamp(_lastAcceleration.z, hy);
    if (std::fabs(cz) < ACCELERATION_DEAD_BAND)
        cz = 0.0f;
    x = _state.x + cx / hx * ACCELERATION_SPEED * dt;
    y = _state.y + cz / hy * ACCELERATION_SPEED * dt;
    t = 0.0f;
}

void PAD_MOTION_STICK::Update(float dt)
{
    float x = 0.0f;
    float y = 0.0f;
    float t = 0.0f;
    if (_mode == MODE_ORIENTATION)
        UpdateOrientation(x, y, t);
    else if (_mode == MODE_ACCELERATION)
        UpdateAcceleration(dt, x, y, t);
    else
        return;
    _state = VECTOR3{Clamp(x, 1.0f), Clamp(y, 1.0f), Clamp(t, 1.0f)};
    float outX = _state.x;
    float outY = _state.y;
    const float roll = std::fabs(_reference.z);
    if (_rollSteering && roll > ROLL_STEERING_START)
    {
        float k = (roll - ROLL_STEERING_START) / ROLL_STEERING_SPAN;
        k = k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k);
        const float target = _reference.z >= 0.0f ? -1.0f : 1.0f;
        outX = Clamp(_state.x + (target - _state.x) * k, 1.0f);
    }
    if (_smoothing > 0.0f)
    {
        const float q = std::pow(_smoothing, dt);
        outX = _state.x + (1.0f - q) * (outX - _state.x);
        outY = _state.y + (1.0f - q) * (outY - _state.y);
    }
    _output = VECTOR3{outX, outY, 0.0f};
}

float GetStickAngle(float x, float y)
{
    if (!(x * x + y * y > 1e-6f))
        return 0.0f;
    // The angle from +Y, positive towards -X: atan2 keeps full precision near the axis where
    // the arc cosine of the normalised y loses it. Straight down gives -pi.
    return std::atan2(x == 0.0f ? -0.0f : -x, y);
}
} // namespace KMT
