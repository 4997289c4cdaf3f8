// The window layer without a display: dummy video, windows that exist but are never seen,
// message boxes on standard error.
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
using namespace KMT;

class HeadlessWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WindowSystemStop();
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        ASSERT_TRUE(WindowSystemStart());
    }
    void TearDown() override { WindowSystemStop(); }
};

TEST_F(HeadlessWindowTest, RunsOnTheDummyDriver)
{
    EXPECT_TRUE(WindowSystemIsStarted());
    EXPECT_TRUE(WindowSystemIsHeadless());
    EXPECT_STREQ(WindowSystemDriverName(), "dummy");
    EXPECT_GE(WindowSystemCountDisplays(), 1u);
    // A second start changes nothing.
    EXPECT_TRUE(WindowSystemStart());
}

TEST_F(HeadlessWindowTest, WindowIsCreatedAndEventsDoNotBlock)
{
    WINDOW_DESC desc;
    desc._title = "Renderer";
    desc._x = 20;
    desc._y = 20;
    desc._width = 1024;
    desc._height = 576;
    WINDOW_HANDLE window = WindowCreate(desc);
    ASSERT_NE(window, nullptr);
    EXPECT_NE(WindowGetId(window), 0u);
    int width = 0;
    int height = 0;
    WindowGetClientSize(window, width, height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 576);
    WindowSetTitle(window, "Wrenfall");
    WindowShow(window);
    WINDOW_EVENT event;
    int drained = 0;
    while (WindowPollEvent(event) && drained < 1000)
        ++drained;
    EXPECT_LT(drained, 1000);
    WindowDestroy(window);
}

TEST_F(HeadlessWindowTest, MessageBoxesGoToStandardError)
{
    struct CASE
    {
        int _kind;
        int _answer;
    };
    const CASE cases[] = {{MBK_OK_WARNING, MBR_OK}, {MBK_YES_NO_WARNING, MBR_YES}};
    for (const CASE& c : cases)
    {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ShowMessageBox(nullptr, "Error", "The game is already running.", c._kind), c._answer);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  std::string("Error: The game is already running.\n"));
    }
}

TEST_F(HeadlessWindowTest, DisplayIsKeptAwake)
{
    ASSERT_TRUE(WindowKeepDisplayAwake());
    EXPECT_TRUE(WindowIsDisplayKeptAwake());
    // Asking twice is harmless.
    EXPECT_TRUE(WindowKeepDisplayAwake());
    EXPECT_TRUE(WindowIsDisplayKeptAwake());
}

TEST(WindowSystemTest, NothingWorksBeforeStartAndNothingBreaks)
{
    WindowSystemStop();
    EXPECT_FALSE(WindowSystemIsStarted());
    EXPECT_EQ(WindowSystemCountDisplays(), 0u);
    EXPECT_FALSE(WindowKeepDisplayAwake());
    EXPECT_FALSE(WindowIsDisplayKeptAwake());
    EXPECT_EQ(WindowCreate(WINDOW_DESC()), nullptr);
    WINDOW_EVENT event;
    EXPECT_FALSE(WindowPollEvent(event));
    EXPECT_FALSE(WindowHasInputFocus(nullptr));
}
} // namespace
