// The normalised mouse cursor and the cursor lock.
#include "input_test_support.h"

#include "input/input_hooks.h"
#include "input/mouse_cursor_input.h"

#include <gtest/gtest.h>

#include <vector>

namespace KMT
{
namespace
{
std::vector<bool> s_modes;

void RecordMode(bool on)
{
    s_modes.push_back(on);
}

bool Desktop1000By500(i32* width, i32* height)
{
    *width = 1000;
    *height = 500;
    return true;
}

TEST(MouseCursorInputTest, MovesByCountsOverTheDesktopAndStopsAtTheEdges)
{
    INPUT_SCOPE scope;
    TEST_DEVICE* mouse = scope.Connect(DEVICE_TYPE_MOUSE, {1, 2, 4});
    MOUSE_CURSOR_INPUT cursor;
    EXPECT_EQ(cursor.GetMouse().GetDevice(), mouse);
    EXPECT_EQ(cursor.GetX(), 0.5f);
    EXPECT_EQ(cursor.GetY(), 0.5f);
    mouse->Write(1, 10.0f);
    mouse->Write(2, -20.0f);
    cursor.Update();
    EXPECT_FLOAT_EQ(cursor.GetX(), 0.5f + 10.0f * 1.1f / 1920.0f);
    EXPECT_FLOAT_EQ(cursor.GetY(), 0.5f - 20.0f * 1.1f / 1200.0f);
    INPUT_PLATFORM_HOOKS hooks;
    hooks._getDesktopSize = &Desktop1000By500;
    SetInputPlatformHooks(hooks);
    mouse->Write(1, 100000.0f);
    mouse->Write(2, 100.0f);
    const float y = cursor.GetY();
    cursor.Update();
    EXPECT_EQ(cursor.GetX(), 1.0f);
    EXPECT_FLOAT_EQ(cursor.GetY(), y + 100.0f * 1.1f / 500.0f);
    SetInputPlatformHooks(INPUT_PLATFORM_HOOKS());
    mouse->Write(4, 1.0f);
    EXPECT_EQ(cursor.GetButton(0).ReadValue(), 1.0f);
}

TEST(MouseCursorInputTest, CursorLockSwitchesOncePerChange)
{
    INPUT_PLATFORM_HOOKS hooks;
    hooks._setRelativeMouseMode = &RecordMode;
    SetInputPlatformHooks(hooks);
    s_modes.clear();
    SetCursorLock(true);
    SetCursorLock(true);
    EXPECT_TRUE(IsCursorLocked());
    SetCursorLock(false);
    EXPECT_EQ(s_modes, std::vector<bool>({true, false}));
    SetInputPlatformHooks(INPUT_PLATFORM_HOOKS());
}
} // namespace
} // namespace KMT
