// The display record's start-up steps: the reflection setting and the first render-queue frame
// with the cinema-ratio setting.
#include "engine3d/display_manager.h"

#include "kernel/tests/settings_test_support.h"

#include <gtest/gtest.h>

using namespace KMT;

namespace
{
TEST(DisplayManagerStartTest, ReflectionSettingTurnsTheFlagOnOnly)
{
    struct CASE
    {
        const char* _settings;
        u8 _before;
        u8 _after;
    };
    const CASE cases[] = {
        {"", 0, 0},
        {"[INI]\n[INI]\nSSRFullResolution=1\n", 0, 1},
        {"[INI]\n[INI]\nSSRFullResolution=2\n", 0, 0},
        // An absent or off setting leaves a flag already on as it is.
        {"", 1, 1},
    };
    for (const CASE& c : cases)
    {
        KMT_TEST::SCOPED_SETTINGS settings(c._settings);
        DISPLAY_MANAGER display;
        display._ssrFullResolution = c._before;
        display.ReadReflectionSetting();
        EXPECT_EQ(display._ssrFullResolution, c._after) << c._settings;
    }
}

TEST(DisplayManagerStartTest, FirstFrameHandsAChangedCinemaRatioToTheQueue)
{
    struct CASE
    {
        const char* _settings;
        u8 _before;
        u8 _after;
        u32 _updates;
    };
    const CASE cases[] = {
        {"", 0, 0, 0},
        {"[INI]\n[INI]\nUseCinemaRatio=1\n", 0, 1, 1},
        {"[INI]\n[INI]\nUseCinemaRatio=1\n", 1, 1, 0},
        {"[INI]\n[INI]\nUseCinemaRatio=0\n", 1, 0, 1},
    };
    for (const CASE& c : cases)
    {
        KMT_TEST::SCOPED_SETTINGS settings(c._settings);
        DISPLAY_MANAGER display;
        display._cinemaRatio = c._before;
        display.RecordFirstFrame();
        EXPECT_EQ(display._cinemaRatio, c._after) << c._settings;
        EXPECT_EQ(display._renderQueue._cinemaRatioUpdates, c._updates) << c._settings;
        EXPECT_EQ(display._renderQueue._framesBegun, 1u);
        EXPECT_EQ(display._renderQueue._framesEnded, 1u);
        EXPECT_EQ(display._renderQueue._lastEndArgument, 1);
        EXPECT_FALSE(display._renderQueue.IsRecording());
    }
}
} // namespace
