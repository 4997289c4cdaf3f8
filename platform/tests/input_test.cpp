// The input layer without a display: key tables, event intake through the window pump, and the
// replay of scripted input onto SDL virtual pads.
#include "platform/input/input.h"
#include "platform/window/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using namespace KMT;

struct NAMED_ID
{
    const char* _name;
    int _id;
    std::uint32_t _keyCode;
};
// The few names the tests play; the engine installs its full tables.
constexpr NAMED_ID NAMES[] = {
    {"MouseX", 1, 0},
    {"MouseY", 2, 0},
    {"Wheel", 3, 0},
    {"Button0", 4, 0},
    {"Button1", 5, 0},
    {"Button8", 12, 0},
    {"LAxis_Hor", 1001, 0},
    {"LAxis_Ver", 1002, 0},
    {"Cross", 1005, 0},
    {"Triangle", 1006, 0},
    {"L2", 1014, 0},
    {"R2", 1017, 0},
    {"R3", 1018, 0},
    {"Select", 1020, 0},
    {"TouchButton", 1025, 0},
    {"TouchCount", 1026, 0},
    {"Touch1X", 1028, 0},
    {"Touch1Y", 1029, 0},
    {"AccelerationY", 1037, 0},
    {"AngularVelocityZ", 1041, 0},
    {"OrientationX", 1033, 0},
    {"Space", 2057, 57},
    {"Left menu", 2056, 56},
    {"Return", 2028, 28},
    {"Abnt c2", 2095, 126},
};

int ObjectId(const char* name)
{
    for (const NAMED_ID& entry : NAMES)
    {
        if (std::strcmp(entry._name, name) == 0)
            return entry._id;
    }
    return -1;
}

bool KeyCode(int id, std::uint32_t& code)
{
    for (const NAMED_ID& entry : NAMES)
    {
        if (entry._id == id && entry._keyCode != 0)
        {
            code = entry._keyCode;
            return true;
        }
    }
    return false;
}

std::vector<std::string> g_log;
void Log(const char* line)
{
    g_log.emplace_back(line);
}

bool LogHas(const std::string& text)
{
    for (const std::string& line : g_log)
    {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

class InputLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WindowSystemStop();
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("KMT_INPUT_SCRIPT");
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        g_log.clear();
        INPUT_SYSTEM_HOOKS hooks;
        hooks._objectId = ObjectId;
        hooks._keyCode = KeyCode;
        hooks._log = Log;
        InputSetSystemHooks(hooks);
        ASSERT_TRUE(WindowSystemStart());
        ASSERT_TRUE(InputSystemStart());
        Pump();
        // Nothing left over from an earlier test.
        INPUT_MOUSE_STATE mouse;
        InputReadMouse(mouse);
    }
    void TearDown() override
    {
        WindowSystemStop();
        EXPECT_FALSE(InputSystemIsStarted());
        InputSetSystemHooks(INPUT_SYSTEM_HOOKS());
    }

    static void Pump()
    {
        WINDOW_EVENT event;
        int guard = 0;
        while (WindowPollEvent(event) && guard < 1000)
            ++guard;
        // A second pass takes what the first one's replay pushed.
        while (WindowPollEvent(event) && guard < 2000)
            ++guard;
    }

    std::string WriteScript(const std::string& text)
    {
        char path[] = "/tmp/kmt_input_script_XXXXXX";
        const int fd = mkstemp(path);
        EXPECT_GE(fd, 0);
        close(fd);
        std::ofstream(path) << text;
        _paths.emplace_back(path);
        return path;
    }

    // The instance of the attached device whose name holds the text; -1 when none.
    static std::int32_t FindJoystick(const char* name, INPUT_JOYSTICK_INFO& info)
    {
        for (std::uint32_t i = 0; i < InputCountJoysticks(); ++i)
        {
            if (InputGetJoystickInfo(i, info) && std::strstr(info._name, name) != nullptr)
                return info._instance;
        }
        return -1;
    }

    std::vector<std::string> _paths;
    ~InputLayerTest() override
    {
        for (const std::string& path : _paths)
            std::remove(path.c_str());
    }
};

TEST(InputKeyTable, KeyCodesAndScancodesConvertBothWays)
{
    struct CASE
    {
        std::uint32_t _code;
        std::uint32_t _scancode;
    };
    const CASE cases[] = {
        {1, SDL_SCANCODE_ESCAPE},
        {11, SDL_SCANCODE_0},
        {2, SDL_SCANCODE_1},
        {16, SDL_SCANCODE_Q},
        {28, SDL_SCANCODE_RETURN},
        {56, SDL_SCANCODE_LALT},
        {57, SDL_SCANCODE_SPACE},
        {156, SDL_SCANCODE_KP_ENTER},
        {200, SDL_SCANCODE_UP},
        {219, SDL_SCANCODE_LGUI},
        {237, SDL_SCANCODE_MEDIASELECT},
        // Keys SDL lacks stay 0.
        {126, 0},
        {145, 0},
        {146, 0},
        // Codes outside the keyboard's list.
        {0, 0},
        {84, 0},
        {255, 0},
        {300, 0},
    };
    for (const CASE& c : cases)
    {
        EXPECT_EQ(InputKeyCodeToScancode(c._code), c._scancode) << c._code;
        if (c._scancode != 0)
        {
            EXPECT_EQ(InputScancodeToKeyCode(c._scancode), c._code) << c._code;
        }
    }
    EXPECT_EQ(InputScancodeToKeyCode(SDL_SCANCODE_UNKNOWN), 0u);
    EXPECT_EQ(InputScancodeToKeyCode(100000), 0u);
}

TEST_F(InputLayerTest, HeadlessLayoutCountsAsQwertyAndDesktopHasASize)
{
    EXPECT_FALSE(InputIsAzertyLayout());
    int width = 0;
    int height = 0;
    InputGetDesktopSize(width, height);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
}

TEST_F(InputLayerTest, KeyAndMouseEventsFromThePumpReachTheState)
{
    const std::string path = WriteScript("0 key Space 1\n"
                                         "0 mouse MouseX 15\n"
                                         "0 mouse MouseX -4\n"
                                         "0 mouse MouseY 7\n"
                                         "0 mouse Wheel 2\n"
                                         "0 mouse Button0 1\n"
                                         "0 mouse Button1 1\n"
                                         "0 mouse Button1 0\n");
    ASSERT_TRUE(InputScriptLoad(path.c_str()));
    Pump();
    std::uint8_t keys[256] = {};
    InputReadKeyboard(keys);
    EXPECT_EQ(keys[57], 0x80);
    EXPECT_EQ(keys[28], 0);
    INPUT_MOUSE_STATE mouse;
    InputReadMouse(mouse);
    EXPECT_EQ(mouse._x, 11);
    EXPECT_EQ(mouse._y, 7);
    EXPECT_EQ(mouse._wheel, 240);
    EXPECT_EQ(mouse._buttons[0], 0x80);
    EXPECT_EQ(mouse._buttons[1], 0);
    // Motion is summed between reads and cleared by the read; buttons stay.
    InputReadMouse(mouse);
    EXPECT_EQ(mouse._x, 0);
    EXPECT_EQ(mouse._wheel, 0);
    EXPECT_EQ(mouse._buttons[0], 0x80);
    EXPECT_FALSE(InputScriptPending());
}

TEST_F(InputLayerTest, ScriptedPadsAreVirtualGameControllers)
{
    const std::string path = WriteScript("# pad 0 is a plain pad, pad 1 a PS4 pad\n"
                                         "0 pad0 Cross 1\n"
                                         "0 pad0 LAxis_Ver -1\n"
                                         "0 pad0 R2 1\n"
                                         "0 pad0 Select 1\n"
                                         "0 pad1 ps4 TouchCount 1\n"
                                         "0 pad1 Touch1X 0\n"
                                         "0 pad1 Touch1Y 1\n"
                                         "0 pad1 TouchButton 1\n"
                                         "0 pad1 AccelerationY 1\n"
                                         "0 pad1 AngularVelocityZ 0.5\n"
                                         "60000 pad0 Cross 0\n");
    ASSERT_TRUE(InputScriptLoad(path.c_str()));
    Pump();
    INPUT_JOYSTICK_INFO plain;
    INPUT_JOYSTICK_INFO ps4;
    const std::int32_t pad0 = FindJoystick("Scripted pad", plain);
    const std::int32_t pad1 = FindJoystick("Scripted PS4 pad", ps4);
    ASSERT_GE(pad0, 0);
    ASSERT_GE(pad1, 0);
    EXPECT_EQ(plain._kind, IJK_CONTROLLER);
    EXPECT_EQ(ps4._kind, IJK_PLAYSTATION);
    EXPECT_EQ(ps4._vendor, 0x054C);
    EXPECT_NE(std::memcmp(plain._identity, ps4._identity, 16), 0);

    INPUT_PAD_STATE state;
    ASSERT_TRUE(InputReadPad(pad0, state));
    EXPECT_EQ(state._buttons[IPB_A], 1);
    EXPECT_EQ(state._buttons[IPB_B], 0);
    EXPECT_EQ(state._buttons[IPB_BACK], 1);
    EXPECT_EQ(state._axes[IPA_LEFT_Y], -32768);
    EXPECT_EQ(state._axes[IPA_LEFT_X], 0);
    EXPECT_EQ(state._axes[IPA_TRIGGER_RIGHT], 32767);
    EXPECT_EQ(state._axes[IPA_TRIGGER_LEFT], 0);

    ASSERT_TRUE(InputReadPad(pad1, state));
    EXPECT_TRUE(state._touches[0]._down);
    EXPECT_FALSE(state._touches[1]._down);
    EXPECT_FLOAT_EQ(state._touches[0]._x, 0.5f);
    EXPECT_FLOAT_EQ(state._touches[0]._y, 1.0f);
    EXPECT_EQ(state._buttons[IPB_TOUCHPAD], 1);
    EXPECT_FLOAT_EQ(state._acceleration[1], 1.0f);
    EXPECT_FLOAT_EQ(state._angularVelocity[2], 0.5f);
    // The line at one minute waits.
    EXPECT_TRUE(InputScriptPending());
    EXPECT_GE(InputScriptClock(), 0);
}

TEST_F(InputLayerTest, RumbleAndLedOnAScriptedPadAreLoggedOncePerChange)
{
    const std::string path = WriteScript("0 pad0 Cross 0\n");
    ASSERT_TRUE(InputScriptLoad(path.c_str()));
    Pump();
    INPUT_JOYSTICK_INFO info;
    const std::int32_t pad = FindJoystick("Scripted pad", info);
    ASSERT_GE(pad, 0);
    EXPECT_TRUE(InputRumble(pad, 16383, 16383, 500));
    EXPECT_TRUE(InputRumble(pad, 16383, 16383, 500));
    EXPECT_TRUE(InputSetLed(pad, 15, 15, 15));
    EXPECT_TRUE(InputSetLed(pad, 15, 15, 15));
    int rumbles = 0;
    int leds = 0;
    for (const std::string& line : g_log)
    {
        rumbles += line == "input: pad 0 rumble low 16383 high 16383" ? 1 : 0;
        leds += line == "input: pad 0 led 15 15 15" ? 1 : 0;
    }
    EXPECT_EQ(rumbles, 1);
    EXPECT_EQ(leds, 1);
    EXPECT_TRUE(InputRumble(pad, 0, 0, 500));
    EXPECT_TRUE(LogHas("input: pad 0 rumble low 0 high 0"));
    EXPECT_FALSE(InputRumble(-5, 1, 1, 500));
}

TEST_F(InputLayerTest, UnplayableLinesAreLoggedAndSkipped)
{
    const std::string path = WriteScript("0 pad0 OrientationX 1\n"
                                         "0 key Abnt_c2 1\n"
                                         "0 mouse Cross 1\n"
                                         "0 mouse Button8 1\n"
                                         "0 key Return 1\n"
                                         "0 key Left menu 1\n");
    ASSERT_TRUE(InputScriptLoad(path.c_str()));
    Pump();
    EXPECT_TRUE(LogHas("line 1: \"OrientationX\" cannot be played"));
    EXPECT_TRUE(LogHas("line 2: \"Abnt_c2\" cannot be played"));
    EXPECT_TRUE(LogHas("line 3: \"Cross\" cannot be played"));
    EXPECT_TRUE(LogHas("line 4: \"Button8\" cannot be played"));
    std::uint8_t keys[256] = {};
    InputReadKeyboard(keys);
    EXPECT_EQ(keys[28], 0x80);
    EXPECT_EQ(keys[56], 0x80);
}

TEST_F(InputLayerTest, MalformedScriptsAreRefused)
{
    const char* const cases[] = {
        "abc key Space 1\n",    "10 joystick Space 1\n", "10 key Space\n",        "10 key Space x\n",
        "10 pad99 Cross 1\n",   "-5 key Space 1\n",      "10 key Space 1 more\n", "10 padx Cross 1\n",
        "10 key ps4 Space 1\n", "10 key Space nan\n",    "10 pad0 ps4 1\n",
    };
    for (const char* text : cases)
    {
        g_log.clear();
        const std::string path = WriteScript(text);
        EXPECT_FALSE(InputScriptLoad(path.c_str())) << text;
        EXPECT_TRUE(LogHas("line 1 is malformed")) << text;
        EXPECT_FALSE(InputScriptPending());
    }
    EXPECT_FALSE(InputScriptLoad("/nonexistent/kmt_input_script"));
    EXPECT_TRUE(LogHas("cannot be read"));
    EXPECT_EQ(InputScriptClock(), -1);
}

TEST_F(InputLayerTest, GenericJoysticksAreReadRescaled)
{
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 3, 130, 1);
    ASSERT_GE(index, 0);
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
    Pump();
    INPUT_JOYSTICK_INFO info;
    std::int32_t found = -1;
    for (std::uint32_t i = 0; i < InputCountJoysticks(); ++i)
    {
        if (InputGetJoystickInfo(i, info) && info._instance == id)
            found = id;
    }
    ASSERT_EQ(found, id);
    EXPECT_EQ(info._kind, IJK_GENERIC);
    EXPECT_EQ(info._axes, 3);
    EXPECT_EQ(info._buttons, 130);
    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(id);
    ASSERT_NE(joystick, nullptr);
    SDL_JoystickSetVirtualAxis(joystick, 0, 32767);
    SDL_JoystickSetVirtualAxis(joystick, 1, -32768);
    SDL_JoystickSetVirtualAxis(joystick, 2, 16384);
    SDL_JoystickSetVirtualHat(joystick, 0, SDL_HAT_RIGHTUP);
    SDL_JoystickSetVirtualButton(joystick, 0, 1);
    SDL_JoystickSetVirtualButton(joystick, 127, 1);
    SDL_JoystickSetVirtualButton(joystick, 129, 1);
    Pump();
    INPUT_JOYSTICK_STATE state;
    ASSERT_TRUE(InputReadJoystick(id, state));
    EXPECT_EQ(state._axes[0], 1050);
    EXPECT_EQ(state._axes[1], -1050);
    EXPECT_EQ(state._axes[2], 525);
    EXPECT_EQ(state._axes[3], 0);
    EXPECT_EQ(state._unscaledAxes[0], 65535);
    EXPECT_EQ(state._unscaledAxes[1], 0);
    EXPECT_EQ(state._hat, 4500);
    EXPECT_EQ(state._buttons[0], 0x80);
    EXPECT_EQ(state._buttons[1], 0);
    EXPECT_EQ(state._buttons[127], 0x80);
    INPUT_PAD_STATE pad;
    EXPECT_FALSE(InputReadPad(id, pad));
    SDL_JoystickDetachVirtual(index);
    Pump();
    EXPECT_FALSE(InputReadJoystick(id, state));
}
} // namespace
