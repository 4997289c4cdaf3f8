// The display record's start-up steps: the reflection setting and the first render-queue frame
// with the cinema-ratio setting.
#include "engine3d/display_manager.h"

#include "testing/scoped_settings.h"

#include <gtest/gtest.h>

using namespace KMT;

namespace
{
TEST(DisplayManagerStartTest, FrameTimeTargetAndRenderQueueMode)
{
    EXPECT_NEAR(DISPLAY_MANAGER::ComputeFrameTimeTarget(30), 33.333f, 0.001f);
    EXPECT_NEAR(DISPLAY_MANAGER::ComputeFrameTimeTarget(60), 16.667f, 0.001f);
    EXPECT_EQ(DISPLAY_MANAGER::ComputeFrameTimeTarget(0), -1000.0f);
    EXPECT_EQ(DISPLAY_MANAGER::ComputeFrameTimeTarget(-7), -1000.0f);
    const i32 modes[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {7, 2}, {-1, 2}};
    for (const auto& mode : modes)
        EXPECT_EQ(DISPLAY_MANAGER::ClampRenderQueueMode(mode[0]), static_cast<u32>(mode[1])) << mode[0];
}

TEST(DisplayManagerStartTest, EngineStartSettings)
{
    struct CASE
    {
        const char* _settings;
        u8 _lowQualityTextures;
        u8 _driverCheck;
        u32 _renderQueueMode;
        i32 _renderWidth;
        i32 _renderHeight;
        float _frameTimeTarget;
        u8 _guiEnabled;
    };
    const CASE cases[] = {
        {"", 0, 1, 2, 0, 0, -1000.0f, 1},
        {"[INI]\n[INI]\nUseLowQualityTexture=1\nEnableDriverCheck=0\nRenderQueueMode=1\nResolutionX=800\n"
         "ResolutionY=600\nTargetFPS=50\nEnableGUI=0\n",
         1, 0, 1, 800, 600, 20.0f, 0},
        // One render size alone counts as none; modes above 2 are 2.
        {"[INI]\n[INI]\nResolutionX=800\nRenderQueueMode=9\n", 0, 1, 2, 0, 0, -1000.0f, 1},
    };
    int window = 0;
    for (const CASE& c : cases)
    {
        KMT::TESTING::SCOPED_SETTINGS settings(c._settings);
        DISPLAY_MANAGER display;
        display._offlineRenderFlags[0] = 1;
        display._offlineRenderFlags[1] = 1;
        display.ReadTextureSetting();
        display.MarkWindowCreated();
        display.ReadRenderSettings(&window);
        display.ReadFrameRendererSetting();
        display.ReadGuiSetting();
        EXPECT_EQ(display._lowQualityTextures, c._lowQualityTextures) << c._settings;
        EXPECT_EQ(display._state, DISPLAY_MANAGER::STATE_WINDOW_CREATED);
        EXPECT_EQ(display._driverCheck, c._driverCheck) << c._settings;
        EXPECT_EQ(display._renderQueueMode, c._renderQueueMode) << c._settings;
        EXPECT_EQ(display._renderWidth, c._renderWidth) << c._settings;
        EXPECT_EQ(display._renderHeight, c._renderHeight) << c._settings;
        EXPECT_EQ(display._window, &window);
        EXPECT_NEAR(display._frameTimeTarget, c._frameTimeTarget, 0.001f) << c._settings;
        EXPECT_EQ(display._offlineRenderFlags[0], 0);
        EXPECT_EQ(display._offlineRenderFlags[1], 0);
        EXPECT_EQ(display._guiEnabled, c._guiEnabled) << c._settings;
    }
}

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
        KMT::TESTING::SCOPED_SETTINGS settings(c._settings);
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
        KMT::TESTING::SCOPED_SETTINGS settings(c._settings);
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
