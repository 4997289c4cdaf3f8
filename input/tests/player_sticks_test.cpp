// Player sticks, the hold gate, the pad motion stick and the stick angle.
#include "input_test_support.h"

#include "input/input_hooks.h"
#include "input/player_sticks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace KMT
{
namespace
{
constexpr float PI = std::numbers::pi_v<float>;

struct STICKS_FIXTURE
{
    INPUT_SCOPE _input;
    TEST_DEVICE* _pad;
    PLAYER_STICKS _sticks;

    STICKS_FIXTURE() { _pad = _input.Connect(DEVICE_TYPE_PAD, {1001, 1002, 1003, 1004, 1005}); }
    void Set(float lx, float ly, float rx, float ry)
    {
        _pad->Write(1001, lx);
        _pad->Write(1002, ly);
        _pad->Write(1003, rx);
        _pad->Write(1004, ry);
    }
};

struct DIRECTION_CASE
{
    const char* _name;
    PLAYER_STICKS_CONFIG _config;
    float _sticks[4]; // left x, left y, right x, right y
    float _x;
    float _y;
};

PLAYER_STICKS_CONFIG Config(i32 selection, bool negateY = true, bool keepX = true)
{
    PLAYER_STICKS_CONFIG config;
    config._stickSelection = selection;
    config._negateY = negateY;
    config._keepX = keepX;
    return config;
}

TEST(PlayerSticksTest, ReadsTheChosenStickWithItsSigns)
{
    const DIRECTION_CASE cases[] = {
        {"default: right, Y negated, X kept",
         PLAYER_STICKS_CONFIG(),
         {0.9f, 0.9f, 0.5f, 0.25f},
         0.5f,
         -0.25f},
        {"left", Config(1), {0.9f, 0.8f, 0.5f, 0.25f}, 0.9f, -0.8f},
        {"signs flipped", Config(0, false, false), {0.0f, 0.0f, 0.5f, 0.25f}, -0.5f, 0.25f},
        {"automatic: right too small", Config(2), {0.5f, 0.0f, 0.05f, 0.05f}, 0.5f, -0.0f},
        {"automatic: right pushed", Config(2), {0.5f, 0.0f, 0.2f, 0.0f}, 0.2f, -0.0f},
    };
    for (const DIRECTION_CASE& c : cases)
    {
        STICKS_FIXTURE f;
        f._sticks.Configure(c._config);
        f.Set(c._sticks[0], c._sticks[1], c._sticks[2], c._sticks[3]);
        const VECTOR2 direction = f._sticks.ReadStickDirection();
        EXPECT_EQ(direction.x, c._x) << c._name;
        EXPECT_EQ(direction.y, c._y) << c._name;
        EXPECT_FALSE(f._sticks.WasCameraDirectorUsed());
    }
}

TEST(PlayerSticksTest, LockStickKeepsTheFirstStickPushed)
{
    STICKS_FIXTURE f;
    PLAYER_STICKS_CONFIG config = Config(2);
    config._lockStick = true;
    f._sticks.Configure(config);
    f.Set(0.4f, 0.0f, 0.0f, 0.0f);
    f._sticks.ReadStickDirection();
    EXPECT_EQ(f._sticks.GetSelectionInUse(), PLAYER_STICKS::LEFT);
    f.Set(0.0f, 0.0f, 0.9f, 0.0f);
    EXPECT_EQ(f._sticks.ReadStickDirection().x, 0.0f);
}

TEST(PlayerSticksTest, HoldButtonMustBeLetGoOnceBeforeItGates)
{
    STICKS_FIXTURE f;
    f._pad->Write(1005, 1.0f);
    PLAYER_STICKS_CONFIG config;
    config._holdButtonId = 1005;
    f._sticks.Configure(config);
    f.Set(0.0f, 0.0f, 0.5f, 0.0f);
    EXPECT_EQ(f._sticks.ReadStickDirection().x, 0.0f);
    f._pad->Write(1005, 0.0f);
    EXPECT_EQ(f._sticks.ReadStickDirection().x, 0.0f);
    f._pad->Write(1005, 1.0f);
    EXPECT_EQ(f._sticks.ReadStickDirection().x, 0.5f);
    f._pad->Write(1005, -0.8f);
    EXPECT_EQ(f._sticks.ReadStickDirection().x, 0.5f);
    f._pad->Write(1005, 0.5f);
    EXPECT_EQ(f._sticks.ReadStickDirection().x, 0.0f);
}

bool CameraDoubles(u32, float x, float y, float, float, float* outX, float* outY, bool* cameraInput)
{
    *outX = 2.0f * x;
    *outY = 2.0f * y;
    *cameraInput = true;
    return true;
}

TEST(PlayerSticksTest, CameraDirectorReadsWhenAsked)
{
    STICKS_FIXTURE f;
    INPUT_GAME_HOOKS hooks;
    hooks._readCameraOrientation = &CameraDoubles;
    SetInputGameHooks(hooks);
    PLAYER_STICKS_CONFIG config;
    config._useCameraDirector = true;
    f._sticks.Configure(config);
    f.Set(0.0f, 0.0f, 0.25f, 0.5f);
    const VECTOR2 direction = f._sticks.ReadStickDirection();
    EXPECT_EQ(direction.x, 0.5f);
    EXPECT_EQ(direction.y, -1.0f);
    EXPECT_TRUE(f._sticks.WasCameraDirectorUsed());
    SetInputGameHooks(INPUT_GAME_HOOKS());
}

TEST(PlayerSticksTest, ReleaseUnbinds)
{
    STICKS_FIXTURE f;
    f._sticks.Configure(PLAYER_STICKS_CONFIG());
    EXPECT_TRUE(f._sticks.GetAxisX(PLAYER_STICKS::RIGHT).GetBinding().IsBound());
    f._sticks.SetContext(INPUT_SINGLETON::GetContextId("UI"));
    EXPECT_EQ(f._sticks.GetAxisY(PLAYER_STICKS::LEFT).GetBinding().GetContextId(),
              INPUT_SINGLETON::GetContextId("UI"));
    f._sticks.Release();
    EXPECT_FALSE(f._sticks.GetAxisX(PLAYER_STICKS::RIGHT).GetBinding().IsBound());
    EXPECT_EQ(f._sticks.GetAxisX(PLAYER_STICKS::RIGHT).GetBinding().GetObjectId(), -1);
}

struct ANGLE_CASE
{
    float _x;
    float _y;
    float _angle;
};

TEST(PlayerSticksTest, StickAngles)
{
    const ANGLE_CASE cases[] = {
        {0.0f, 1.0f, 0.0f},    {-1.0f, 0.0f, PI / 2},      {1.0f, 0.0f, -PI / 2},
        {0.0f, -1.0f, -PI},    {0.0f, 0.0f, 0.0f},         {0.0001f, 0.0001f, 0.0f},
        {-1.0f, 1.0f, PI / 4}, {1.0f, -1.0f, -3 * PI / 4}, {-0.0f, -1.0f, -PI},
    };
    for (const ANGLE_CASE& c : cases)
        EXPECT_FLOAT_EQ(GetStickAngle(c._x, c._y), c._angle) << c._x << "," << c._y;
}

struct MOTION_FIXTURE
{
    INPUT_SCOPE _input;
    TEST_DEVICE* _pad;
    PLAYER_INPUT_OBJECT _objects[3];
    PAD_MOTION_STICK _stick;

    explicit MOTION_FIXTURE(i32 mode)
    {
        _pad = _input.Connect(DEVICE_TYPE_PAD, {1033, 1034, 1035, 1036, 1037, 1038});
        const i32 first = mode == PAD_MOTION_STICK::MODE_ORIENTATION ? 1033 : 1036;
        for (i32 i = 0; i < 3; ++i)
        {
            _objects[i].SetObjectId(first + i);
            _stick._objects[i] = &_objects[i];
        }
        _stick._mode = mode;
    }
};

TEST(PadMotionStickTest, OrientationMovesAgainstYawAndWithPitch)
{
    MOTION_FIXTURE f(PAD_MOTION_STICK::MODE_ORIENTATION);
    f._stick.Update(0.016f);
    f._pad->Write(1034, 0.3f);
    f._stick.Update(0.016f);
    EXPECT_FLOAT_EQ(f._stick._state.x, -1.0f);
    EXPECT_FLOAT_EQ(f._stick._output.x, -1.0f);
    f._pad->Write(1034, 0.0f);
    f._stick.Update(0.016f);
    EXPECT_NEAR(f._stick._state.x, 0.2f, 1e-6f);
    f._pad->Write(1033, 0.1f);
    f._stick.Update(0.016f);
    EXPECT_NEAR(f._stick._state.y, 0.4f, 1e-6f);
    EXPECT_EQ(f._stick._output.z, 0.0f);
    f._stick.Reset();
    EXPECT_EQ(f._stick._state.x, 0.0f);
    EXPECT_EQ(f._stick._reference.x, 0.0f);
}

TEST(PadMotionStickTest, AccelerationHasADeadBand)
{
    MOTION_FIXTURE f(PAD_MOTION_STICK::MODE_ACCELERATION);
    f._pad->Write(1036, 0.019f);
    f._pad->Write(1038, -0.04f);
    f._stick.Update(0.5f);
    EXPECT_EQ(f._stick._state.x, 0.0f);
    EXPECT_EQ(f._stick._state.y, 0.0f);
    f._pad->Write(1036, -0.2f);
    f._stick.Update(0.1f);
    EXPECT_FLOAT_EQ(f._stick._state.x, 0.2f / 0.4f * 2.75f * 0.1f);
    EXPECT_FLOAT_EQ(f._stick._lastAcceleration.x, -0.2f);
}

TEST(PadMotionStickTest, RollSteeringAndSmoothing)
{
    MOTION_FIXTURE f(PAD_MOTION_STICK::MODE_ORIENTATION);
    f._stick._rollSteering = true;
    f._pad->Write(1035, 0.5f);
    f._stick.Update(0.016f);
    // Full steering past 0.5 rad of roll, against the roll.
    EXPECT_FLOAT_EQ(f._stick._output.x, -1.0f);
    f._stick._smoothing = 0.5f;
    f._stick.Update(1.0f);
    const float state = f._stick._state.x;
    EXPECT_FLOAT_EQ(f._stick._output.x, state + 0.5f * (-1.0f - state));
    // No mode, no update.
    f._stick._mode = PAD_MOTION_STICK::MODE_NONE;
    f._stick._output = VECTOR3{0.3f, 0.0f, 0.0f};
    f._stick.Update(0.016f);
    EXPECT_EQ(f._stick._output.x, 0.3f);
}
} // namespace
} // namespace KMT
