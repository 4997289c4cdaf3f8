// The main window: its size and place, the values handed to the display, the window
// procedure's effects on focus, sound and input, and the exit question.
#include "app/main_window.h"
#include "app/runtime_app.h"
#include "online/platform_services.h"
#include "engine3d/display_manager.h"
#include "sound/sound_manager.h"
#include "engine3d/moteur_3d.h"
#include "game_objects/game_engine.h"
#include "kernel/thread.h"
#include "input/input_singleton.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace
{
using namespace KMT;

TEST(MainWindowTest, LayoutFollowsResolutionFullScreenAndBorder)
{
    struct CASE
    {
        bool _haveResolution;
        i32 _resolutionX, _resolutionY;
        bool _fullscreen, _noBorder;
        MAIN_WINDOW_LAYOUT _expected;
    };
    const CASE cases[] = {
        {false, 0, 0, false, false, {20, 20, 1024, 576, false}},
        {false, 0, 0, true, false, {20, 20, 1920, 1080, false}},
        {true, 1280, 720, true, false, {20, 20, 1280, 720, false}},
        {true, 1280, 720, false, true, {320, 180, 1280, 720, true}},
        // Wider than the screen it is centred on: clamped to 0, never negative.
        {true, 2560, 1440, false, true, {0, 0, 2560, 1440, true}},
        {true, 1921, 1000, false, true, {0, 40, 1921, 1000, true}},
        {false, 0, 0, false, true, {448, 252, 1024, 576, true}},
    };
    for (const CASE& c : cases)
    {
        const MAIN_WINDOW_LAYOUT layout = ComputeMainWindowLayout(
            c._haveResolution, c._resolutionX, c._resolutionY, c._fullscreen, c._noBorder, 20, 20);
        EXPECT_EQ(layout._x, c._expected._x) << c._resolutionX;
        EXPECT_EQ(layout._y, c._expected._y) << c._resolutionX;
        EXPECT_EQ(layout._width, c._expected._width);
        EXPECT_EQ(layout._height, c._expected._height);
        EXPECT_EQ(layout._borderless, c._expected._borderless);
    }
}

TEST(MainWindowTest, WindowTitle)
{
    EXPECT_STREQ(GetWindowTitle().GetData(), "Wrenfall");
}

TEST(MainWindowTest, AltEnterSwitchesBetweenWindowedAndFullScreen)
{
    const u8 modes[][3] = {{0, 2, 1}, {1, 2, 1}, {2, 0, 1}, {3, 3, 0}, {4, 4, 0}};
    for (const auto& mode : modes)
    {
        DISPLAY_MANAGER display;
        display._mode = mode[0];
        display._temporaryMode = 1;
        display.ToggleFullscreenMode();
        EXPECT_EQ(display._mode, mode[1]) << int(mode[0]);
        EXPECT_EQ(display._changeFlags, mode[2] != 0 ? DISPLAY_MANAGER::CHANGE_MODE : 0u) << int(mode[0]);
        EXPECT_EQ(display._temporaryMode, mode[2] != 0 ? 0 : 1) << int(mode[0]);
    }
}

class RECORDING_SOUND_MANAGER : public SOUND_MANAGER_ABSTRACT
{
public:
    std::vector<bool> _calls;

protected:
    void SuspendEngine(bool suspend) override { _calls.push_back(suspend); }
};

// Counts the no-argument notifications of a focus list.
class FOCUS_COUNTER : public LISTENER
{
public:
    void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify2(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify3(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify4(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { ++_calls; }

    u32 _calls = 0;
};

class WindowProcTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _sound = new RECORDING_SOUND_MANAGER();
        INPUT_SINGLETON::Create();
        TELEMETRY_CLIENT::Create();
        DISPLAY_MANAGER::GetRecord()._mode = 1;
        g_applicationSuspended = 0;
    }
    void TearDown() override
    {
        delete _sound;
        g_soundManager = nullptr;
        INPUT_SINGLETON::Destroy();
        TELEMETRY_CLIENT::Destroy();
        DISPLAY_MANAGER::GetRecord()._changeFlags = 0;
    }
    void Send(int kind)
    {
        WINDOW_EVENT event;
        event._kind = kind;
        _app.WindowProc(event);
    }
    RUNTIME_APP _app;
    RECORDING_SOUND_MANAGER* _sound = nullptr;
};

TEST_F(WindowProcTest, MinimisingSuspendsSoundAndRegainingFocusResumesIt)
{
    Send(WE_MINIMIZED);
    EXPECT_EQ(g_applicationSuspended, 1);
    Send(WE_FOCUS_GAINED);
    EXPECT_EQ(g_applicationSuspended, 0);
    EXPECT_EQ(_sound->_calls, std::vector<bool>({true, false}));
    EXPECT_EQ(_app._hasFocus, 1);
    EXPECT_EQ(_app._ownsCursor, 1);
    EXPECT_EQ(g_applicationFocused, 1);
    // Focus without an earlier suspension leaves the sound alone.
    Send(WE_FOCUS_GAINED);
    EXPECT_EQ(_sound->_calls.size(), 2u);
}

TEST_F(WindowProcTest, FocusChangesReachInputOnceAndCountInTelemetry)
{
    INPUT_SINGLETON* input = INPUT_SINGLETON::Get();
    // The manager starts focused: its focus-lost and focus-gained lists are told once per change.
    FOCUS_COUNTER gained;
    FOCUS_COUNTER lost;
    input->GetFocusGainedList().AddListener(&gained);
    input->GetFocusLostList().AddListener(&lost);
    input->Update(INPUT_SINGLETON::FOCUS_DELAY);
    Send(WE_FOCUS_LOST);
    Send(WE_FOCUS_LOST);
    EXPECT_FALSE(input->IsWindowFocused());
    EXPECT_EQ(lost._calls, 1u);
    EXPECT_EQ(TELEMETRY_CLIENT::Get()->_focusLosses, 2u);
    EXPECT_EQ(_app._hasFocus, 0);
    EXPECT_EQ(_app._ownsCursor, 0);
    Send(WE_FOCUS_GAINED);
    Send(WE_FOCUS_GAINED);
    EXPECT_TRUE(input->IsWindowFocused());
    EXPECT_EQ(gained._calls, 1u);
    EXPECT_EQ(input->GetFocusDelay(), INPUT_SINGLETON::FOCUS_DELAY);
    // The workstation is never locked here: losing focus does not suspend the sound.
    EXPECT_TRUE(_sound->_calls.empty());
}

TEST_F(WindowProcTest, DisplayEventsRaiseTheDisplayFlags)
{
    DISPLAY_MANAGER& display = DISPLAY_MANAGER::GetRecord();
    display._changeFlags = 0;
    Send(WE_DISPLAY_CHANGED);
    EXPECT_EQ(display._changeFlags, DISPLAY_MANAGER::CHANGE_DISPLAY);
    Send(WE_ALT_ENTER);
    EXPECT_EQ(display._mode, 2);
    Send(WE_MOUSE_ENTER);
    EXPECT_EQ(g_mouseInside, 1);
    Send(WE_MOUSE_LEAVE);
    EXPECT_EQ(g_mouseInside, 0);
}

TEST_F(WindowProcTest, SecondCloseRequestWhileTheQuestionIsOpenStartsNoThread)
{
    _app._closeConfirmationRunning.store(1);
    Send(WE_CLOSE_REQUEST);
    EXPECT_EQ(_app._closeConfirmationThreadId, 0u);
    _app._closeConfirmationRunning.store(0);
}

TEST(MainWindowDeathTest, HeadlessExitQuestionIsAnsweredOnStandardErrorAndQuits)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            WindowSystemStart();
            RUNTIME_APP app;
            app.RequestClose();
            // The question's thread ends the process.
            for (int i = 0; i < 500; ++i)
                usleep(10000);
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "Exit\\?: Are you sure you want to exit\\?");
}
} // namespace

namespace
{
using namespace KMT;

u32 EndAtOnce(void*)
{
    return 0;
}

class IdleHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DISPLAY_MANAGER& display = DISPLAY_MANAGER::GetRecord();
        _savedState = display._state;
        display._debugLinesThisFrame = 0;
    }
    void TearDown() override
    {
        DISPLAY_MANAGER::GetRecord()._state = _savedState;
        g_warmUpInProgress.store(0);
        if (_app._warmUpThreadId != 0)
            WaitForThread(_app._warmUpThreadId);
    }
    RUNTIME_APP _app;
    u32 _savedState = 0;
};

TEST_F(IdleHandlerTest, WarmUpScreenUntilTheWarmUpEndsThenJoinAndBoot)
{
    DISPLAY_MANAGER& display = DISPLAY_MANAGER::GetRecord();
    display._state = DISPLAY_MANAGER::STATE_WINDOW_CREATED;
    _app._warmUpMode = 2;
    g_warmUpInProgress.store(1);
    _app._warmUpThreadId = CreateNamedThread(EndAtOnce, nullptr, "GlobalWarming", 2);
    ASSERT_NE(_app._warmUpThreadId, 0u);
    EXPECT_TRUE(_app.OnIdle(0));
    EXPECT_EQ(display._debugLinesThisFrame, 7u);
    EXPECT_NE(_app._warmUpThreadId, 0u);
    // The warm-up ended between two calls: joined, forgotten, and no more text.
    g_warmUpInProgress.store(0);
    EXPECT_TRUE(_app.OnIdle(1));
    EXPECT_EQ(_app._warmUpThreadId, 0u);
    EXPECT_TRUE(_app.OnIdle(2));
    EXPECT_EQ(display._debugLinesThisFrame, 7u);
    EXPECT_EQ(_app.GetFramesRun(), 3u);
}

TEST_F(IdleHandlerTest, NoWarmUpScreenNorBootBeforeTheWindowExists)
{
    DISPLAY_MANAGER& display = DISPLAY_MANAGER::GetRecord();
    display._state = 0;
    _app._warmUpMode = 1;
    _app._warmUpThreadId = CreateNamedThread(EndAtOnce, nullptr, "GlobalWarming", 2);
    g_warmUpInProgress.store(0);
    EXPECT_TRUE(_app.OnIdle(0));
    EXPECT_EQ(display._debugLinesThisFrame, 0u);
    EXPECT_NE(_app._warmUpThreadId, 0u);
}

TEST(ExitHandlerTest, AfterAFailedStartReturnsOneAndReleasesNothing)
{
    RUNTIME_APP app;
    GAME_ENGINE* world = GAME_ENGINE::Create();
    NULL_SOUND_MANAGER* sound = new NULL_SOUND_MANAGER();
    app._startFailed = 1;
    EXPECT_EQ(app.ExitInstance(), 1);
    EXPECT_EQ(GAME_ENGINE::Get(), world);
    EXPECT_EQ(g_soundManager, sound);
    // A start that went through releases the world and the sound manager.
    app._startFailed = 0;
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(GAME_ENGINE::Get(), nullptr);
    EXPECT_EQ(g_soundManager, nullptr);
}
} // namespace
