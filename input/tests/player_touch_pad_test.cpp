// The player touch pad and its axes: finger records, drags, single-touch drags, rotation, the
// lift delay and the axis names.
#include "input_test_support.h"

#include "input/player_touch_pad.h"

#include <gtest/gtest.h>

namespace KMT
{
namespace
{
struct TOUCH_FIXTURE
{
    INPUT_SCOPE _input;
    TEST_DEVICE* _device;
    PLAYER_TOUCH_PAD _pad;
    double _now = 0.0;

    TOUCH_FIXTURE()
    {
        _device = _input.Connect(DEVICE_TYPE_PAD, {1025, 1026, 1028, 1029, 1031, 1032});
        for (i32 id = TPA_X; id <= TPA_ROTATION_DUAL_TOUCH; ++id)
            EXPECT_TRUE(_pad.AddAxis(id));
        _pad.Start();
    }
    // One frame of 16 ms with the touches at positions in 0..1 (the device reports -1..1).
    void Frame(i32 count, float x1 = 0.5f, float y1 = 0.5f, float x2 = 0.5f, float y2 = 0.5f)
    {
        _device->Write(1026, static_cast<float>(count));
        _device->Write(1028, x1 * 2.0f - 1.0f);
        _device->Write(1029, y1 * 2.0f - 1.0f);
        _device->Write(1031, x2 * 2.0f - 1.0f);
        _device->Write(1032, y2 * 2.0f - 1.0f);
        _now += 16.0;
        _pad.Update(16.0, _now);
    }
    float Axis(i32 id) const { return _pad.GetAxisValue(id); }
};

TEST(PlayerTouchPadTest, OneFingerInTheMiddle)
{
    TOUCH_FIXTURE f;
    EXPECT_TRUE(f._pad.HasTask());
    f.Frame(1, 0.5f, 0.5f);
    const TOUCH_RECORD& record = f._pad.GetRecord(0);
    EXPECT_TRUE(record._active);
    EXPECT_EQ(record._x, 0.5f);
    EXPECT_EQ(record._y, 0.5f);
    EXPECT_EQ(record._downTime, 16.0);
    EXPECT_EQ(f.Axis(TPA_X), 0.5f);
    EXPECT_EQ(f.Axis(TPA_Y), 0.5f);
    f.Frame(0);
    EXPECT_FALSE(f._pad.GetRecord(0)._active);
    EXPECT_EQ(f._pad.GetRecord(0)._downTime, 0.0);
    EXPECT_EQ(f.Axis(TPA_X), 0.0f);
}

TEST(PlayerTouchPadTest, DragsAddUpAndClamp)
{
    TOUCH_FIXTURE f;
    const float steps[][2] = {{0.5f, 0.0f},  {0.75f, 0.5f}, {-1.0f, 0.5f}, {0.5f, 0.5f},
                              {0.75f, 1.0f}, {-1.0f, 1.0f}, {0.5f, 1.0f},  {0.75f, 1.0f}};
    for (const auto& step : steps)
    {
        if (step[0] < 0.0f)
            f.Frame(0);
        else
            f.Frame(1, step[0], 0.5f);
        EXPECT_FLOAT_EQ(f.Axis(TPA_POS_X), step[1]) << step[0];
    }
    EXPECT_FLOAT_EQ(f.Axis(TPA_POS_Y), 0.0f);
}

TEST(PlayerTouchPadTest, SingleTouchAxesIgnoreTwoFingerDrags)
{
    TOUCH_FIXTURE f;
    f.Frame(2, 0.5f, 0.5f, 0.9f, 0.9f);
    f.Frame(2, 0.75f, 0.5f, 0.9f, 0.9f);
    EXPECT_FLOAT_EQ(f.Axis(TPA_POS_X), 0.5f);
    EXPECT_FLOAT_EQ(f.Axis(TPA_POS_X_SINGLE_TOUCH), 0.0f);
    f.Frame(0);
    f.Frame(1, 0.5f, 0.5f);
    f.Frame(1, 0.6f, 0.5f);
    EXPECT_FLOAT_EQ(f.Axis(TPA_POS_X_SINGLE_TOUCH), 0.2f);
}

TEST(PlayerTouchPadTest, QuarterTurnCounterClockwiseMovesTheRotationByHalf)
{
    TOUCH_FIXTURE f;
    f.Frame(2, 0.5f, 0.5f, 0.75f, 0.5f);
    f.Frame(2, 0.5f, 0.5f, 0.5f, 0.25f);
    EXPECT_FLOAT_EQ(f.Axis(TPA_ROTATION_DUAL_TOUCH), 0.5f);
    // Lifting keeps the value; the next gesture adds to it.
    f.Frame(0);
    EXPECT_FLOAT_EQ(f.Axis(TPA_ROTATION_DUAL_TOUCH), 0.5f);
    f.Frame(2, 0.5f, 0.5f, 0.75f, 0.5f);
    f.Frame(2, 0.5f, 0.5f, 0.5f, 0.75f);
    EXPECT_FLOAT_EQ(f.Axis(TPA_ROTATION_DUAL_TOUCH), 0.0f);
}

TEST(PlayerTouchPadTest, TheNearestFingerKeepsItsRecord)
{
    TOUCH_FIXTURE f;
    f.Frame(2, 0.2f, 0.2f, 0.8f, 0.8f);
    const double secondDown = f._pad.GetRecord(1)._downTime;
    // The first finger lifts; the device now reports the remaining one as its first touch.
    f.Frame(1, 0.8f, 0.8f);
    EXPECT_FALSE(f._pad.GetRecord(0)._active);
    EXPECT_TRUE(f._pad.GetRecord(1)._active);
    EXPECT_EQ(f._pad.GetRecord(1)._downTime, secondDown);
    // A finger lands elsewhere: it takes the free record.
    f.Frame(2, 0.8f, 0.8f, 0.3f, 0.6f);
    EXPECT_TRUE(f._pad.GetRecord(0)._active);
    EXPECT_EQ(f._pad.GetRecord(0)._x, 0.3f);
    EXPECT_EQ(f._pad.GetRecord(0)._startX, 0.3f);
    EXPECT_EQ(f._pad.GetRecord(1)._x, 0.8f);
}

TEST(PlayerTouchPadTest, LiftDelayHoldsALostContact)
{
    TOUCH_FIXTURE f;
    f._pad._liftDelay = 100.0f;
    f.Frame(1, 0.3f, 0.4f);
    f.Frame(1, 0.3f, 0.4f);
    f.Frame(0);
    f.Frame(0);
    EXPECT_TRUE(f._pad.GetRecord(0)._active);
    EXPECT_EQ(f._pad.GetRecord(0)._x, 0.3f);
    EXPECT_EQ(f._pad.GetTouchCount(), 1);
    for (u32 i = 0; i < 6; ++i)
        f.Frame(0);
    EXPECT_FALSE(f._pad.GetRecord(0)._active);
}

TEST(PlayerTouchPadTest, AxesAndNames)
{
    TOUCH_FIXTURE f;
    EXPECT_FALSE(f._pad.AddAxis(100008));
    EXPECT_FALSE(f._pad.AddAxis(100001));
    EXPECT_EQ(f._pad.FindAxis(TPA_ROTATION_DUAL_TOUCH)->GetMode(), TOUCH_PAD_AXIS::MODE_ROTATION);
    EXPECT_EQ(f._pad.GetAxisValue(100000), 0.0f);
    f._pad.SetAxisValue(TPA_POS_X, 0.25f, -0.5f);
    EXPECT_EQ(f.Axis(TPA_POS_X), 0.25f);
    EXPECT_EQ(f._pad.FindAxis(TPA_POS_X)->_output.y, -0.5f);
    EXPECT_STREQ(GetTouchPadAxisName(100005), "TouchPad_PosX_SingleTouch");
    EXPECT_STREQ(GetTouchPadAxisName(100008), "UNKNOWN");
    EXPECT_EQ(GetTouchPadAxisId("TouchPad_Rotation_DualTouch"), 100007);
    EXPECT_EQ(GetTouchPadAxisId("touchpad_x"), 100000);
    f._pad.DeleteAxes();
    EXPECT_FALSE(f._pad.HasTask());
    EXPECT_EQ(f._pad.FindAxis(TPA_X), nullptr);
    EXPECT_EQ(f._pad.GetAxisListeners().GetListenerCount(), 0u);
}
} // namespace
} // namespace KMT
