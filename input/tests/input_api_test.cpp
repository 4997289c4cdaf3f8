// The SDL-backed input APIs on the platform's virtual devices: the keyboard, the mouse, generic
// pads and the virtual camera pair, the XInput and DualShock families, identification and the
// device-product telemetry.
#include "input/input_api_dx.h"
#include "input/input_api_orbis.h"
#include "input/input_api_xinput.h"
#include "input/input_dx_devices.h"
#include "input/input_identification.h"
#include "input/input_ids.h"
#include "input/input_platform.h"
#include "input/input_singleton.h"

#include "platform/input/input.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace KMT
{
namespace
{
std::vector<std::string> g_log;
void Log(const char* line)
{
    g_log.emplace_back(line);
}

std::vector<std::string> g_telemetry;
void Telemetry(const char* type, const char* payload)
{
    g_telemetry.push_back(std::string(type) + " " + payload);
}

// The manager with the real APIs over the platform layer, headless.
class InputApiTest : public ::testing::Test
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
        ConnectInputPlatform(Log);
        ASSERT_TRUE(WindowSystemStart());
        InstallInputApis();
        _manager = INPUT_SINGLETON::Create();
        // Past the focus delay.
        _manager->Update(INPUT_SINGLETON::FOCUS_DELAY);
        Frame();
    }
    void TearDown() override
    {
        INPUT_SINGLETON::Destroy();
        INPUT_SINGLETON::SetApiCreators(nullptr, 0);
        WindowSystemStop();
        for (const std::string& path : _paths)
            std::remove(path.c_str());
    }

    void Frame()
    {
        WINDOW_EVENT event;
        for (int pass = 0; pass < 2; ++pass)
        {
            int guard = 0;
            while (WindowPollEvent(event) && guard++ < 1000)
            {
            }
        }
        _manager->Update(16.0);
    }

    void Play(const std::string& text)
    {
        char path[] = "/tmp/kmt_input_api_XXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        close(fd);
        std::ofstream(path) << text;
        _paths.emplace_back(path);
        ASSERT_TRUE(InputScriptLoad(path));
        Frame();
    }

    template <typename T> T* Api(i32 kind) const
    {
        for (INPUT_API* api : _manager->GetApis())
        {
            if (api->GetApiKind() == kind)
                return static_cast<T*>(api);
        }
        return nullptr;
    }

    INPUT_DEVICE* Device(const char* typeName, u32 rank = 0) const
    {
        for (INPUT_DEVICE* device : _manager->GetDevices())
        {
            if (std::string(device->GetTypeName()) == typeName && rank-- == 0)
                return device;
        }
        return nullptr;
    }

    static float Value(const INPUT_DEVICE* device, i32 id)
    {
        const INPUT_OBJECT* object = device != nullptr ? device->FindObject(id) : nullptr;
        return object != nullptr ? object->GetValue() : NAN;
    }

    INPUT_SINGLETON* _manager = nullptr;
    std::vector<std::string> _paths;
};

constexpr i32 ID_SPACE = 2057;
constexpr i32 ID_LEFT_MENU = 2056;
constexpr i32 ID_RETURN = 2028;

TEST_F(InputApiTest, ApisAreCreatedInOrderAndReady)
{
    ASSERT_EQ(_manager->GetApis().GetCount(), 3u);
    EXPECT_EQ(_manager->GetApis()[0]->GetApiKind(), INPUT_API_KIND_ORBIS);
    EXPECT_EQ(_manager->GetApis()[1]->GetApiKind(), INPUT_API_KIND_DX);
    EXPECT_EQ(_manager->GetApis()[2]->GetApiKind(), INPUT_API_KIND_XINPUT);
    for (i32 kind : {INPUT_API_KIND_ORBIS, INPUT_API_KIND_DX, INPUT_API_KIND_XINPUT})
        EXPECT_TRUE(_manager->IsApiReady(kind)) << kind;
    EXPECT_FALSE(_manager->IsApiReady(INPUT_API_KIND_LIBPAD));
    // One keyboard and one mouse from the first update.
    EXPECT_NE(Device("DX_Keyboard"), nullptr);
    EXPECT_NE(Device("DX_Mouse"), nullptr);
    EXPECT_EQ(Device("DX_Keyboard")->GetObjectCount(), 144u);
    EXPECT_EQ(Device("DX_Mouse")->GetObjectCount(), 12u);
}

TEST_F(InputApiTest, AltEnterNeverReportsReturn)
{
    Play("0 key Left menu 1\n0 key Return 1\n0 key Space 1\n");
    const INPUT_DEVICE* keyboard = Device("DX_Keyboard");
    EXPECT_EQ(Value(keyboard, ID_LEFT_MENU), 1.0f);
    EXPECT_EQ(Value(keyboard, ID_RETURN), 0.0f);
    EXPECT_EQ(Value(keyboard, ID_SPACE), 1.0f);
    Play("0 key Left menu 0\n");
    Frame();
    EXPECT_EQ(Value(keyboard, ID_RETURN), 1.0f);
}

TEST_F(InputApiTest, KeyboardAnswersTheLabelRequest)
{
    INPUT_DEVICE* keyboard = Device("DX_Keyboard");
    INPUT_OBJECT_LABEL_REQUEST request;
    request._id = ID_RETURN;
    ASSERT_TRUE(keyboard->Command(IDC_OBJECT_LABEL, &request, nullptr));
    EXPECT_STREQ(request._label.GetData(), "Enter");
    EXPECT_EQ(request._work, 28u);
    request._id = 2002;
    ASSERT_TRUE(keyboard->Command(IDC_OBJECT_LABEL, &request, nullptr));
    EXPECT_STREQ(request._label.GetData(), "0");
    request._id = IOI_CROSS;
    EXPECT_FALSE(keyboard->Command(IDC_OBJECT_LABEL, &request, nullptr));
    EXPECT_FALSE(keyboard->Command(IDC_VIBRATION, nullptr, nullptr));
}

TEST_F(InputApiTest, MouseReportsMotionAndButtonsWhileFocused)
{
    _manager->SetDisabledWhenUnfocused(false);
    Play("0 mouse MouseX 15\n0 mouse Wheel -1\n0 mouse Button0 1\n0 mouse Button2 1\n");
    const INPUT_DEVICE* mouse = Device("DX_Mouse");
    EXPECT_EQ(Value(mouse, IOI_MOUSE_X), 15.0f);
    EXPECT_EQ(Value(mouse, IOI_WHEEL), -120.0f);
    EXPECT_EQ(Value(mouse, IOI_BUTTON0), 1.0f);
    EXPECT_EQ(Value(mouse, IOI_BUTTON0 + 2), 1.0f);
    // Motion is relative to the previous poll.
    Frame();
    EXPECT_EQ(Value(mouse, IOI_MOUSE_X), 0.0f);
    // Unfocused with zeroing off: the buttons read 0 while the axes keep reporting.
    _manager->OnWindowFocusLost();
    EXPECT_EQ(Value(mouse, IOI_BUTTON0), 0.0f);
    Play("0 mouse MouseY 4\n");
    EXPECT_EQ(Value(mouse, IOI_MOUSE_Y), 4.0f);
    EXPECT_EQ(Value(mouse, IOI_BUTTON0), 0.0f);
    _manager->OnWindowFocusGained();
}

TEST(InputDxGenericPad, AxisReadingsScale)
{
    const struct
    {
        i32 _reading;
        float _value;
    } cases[] = {{-1050, -1.0f}, {-50, 0.0f},  {49, 0.0f},    {50, 0.0f},
                 {51, 0.001f},   {1050, 1.0f}, {-51, -0.001f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(DX_GENERIC_PAD::AxisValue(c._reading), c._value) << c._reading;
}

TEST_F(InputApiTest, GenericPadObjectsHatAliasesAndForce)
{
    const i32 joystick = InputAttachVirtualJoystick("Test stick", 5, 130, 1);
    ASSERT_GE(joystick, 0);
    Frame();
    auto* pad = static_cast<DX_GENERIC_PAD*>(Device("DX_GenericPad"));
    ASSERT_NE(pad, nullptr);
    // Four axes, four hat directions, the Z pair and 128 of the 130 buttons.
    EXPECT_EQ(pad->GetButtonCount(), 128u);
    EXPECT_NE(pad->FindObject(IOI_DX_BUTTON_LAST), nullptr);
    EXPECT_EQ(pad->FindObject(IOI_DX_BUTTON_LAST + 1), nullptr);
    EXPECT_NE(pad->FindObject(IOI_L2), nullptr);
    EXPECT_NE(pad->FindObject(IOI_RAXIS_VER), nullptr);
    EXPECT_EQ(pad->GetType(), DEVICE_TYPE_PAD);
    EXPECT_EQ(pad->GetProduct(), DEVICE_PRODUCT_UNKNOWN);

    InputSetVirtualJoystickAxis(joystick, 0, 32767);
    InputSetVirtualJoystickAxis(joystick, 1, -32768);
    InputSetVirtualJoystickAxis(joystick, 2, -32768);
    InputSetVirtualJoystickHat(joystick, 0, 1 | 2);
    InputSetVirtualJoystickButton(joystick, 0, true);
    Frame();
    EXPECT_FLOAT_EQ(Value(pad, IOI_LAXIS_HOR), 1.0f);
    EXPECT_FLOAT_EQ(Value(pad, IOI_LAXIS_VER), -1.0f);
    EXPECT_FLOAT_EQ(Value(pad, IOI_R2), 1.0f);
    EXPECT_EQ(Value(pad, IOI_L2), 0.0f);
    EXPECT_EQ(Value(pad, IOI_DPAD_UP), 1.0f);
    EXPECT_EQ(Value(pad, IOI_DPAD_RIGHT), 1.0f);
    EXPECT_EQ(Value(pad, IOI_DPAD_DOWN), 0.0f);
    // "P_DX_BUTTON1" drives "Cross", which the stick itself lacks.
    EXPECT_EQ(Value(pad, IOI_DX_BUTTON_BASE + 1), 1.0f);
    EXPECT_EQ(Value(pad, IOI_CROSS), 1.0f);
    InputSetVirtualJoystickHat(joystick, 0, 0);
    Frame();
    for (i32 id = IOI_DPAD_DOWN; id <= IOI_DPAD_RIGHT; ++id)
        EXPECT_EQ(Value(pad, id), 0.0f) << id;

    float motors[2] = {1.0f, 0.0f};
    EXPECT_FALSE(pad->Command(IDC_VIBRATION, motors, nullptr));
    EXPECT_EQ(pad->GetLastForce(), 2500);
    // Unplugged: the device goes in the frame its poll fails.
    InputDetachVirtualJoystick(joystick);
    Frame();
    EXPECT_EQ(Device("DX_GenericPad"), nullptr);
}

TEST_F(InputApiTest, VirtualCameraNeedsBothHandControllers)
{
    const i32 first = InputAttachVirtualJoystick("VCS Control 1", 3, 7, 0);
    Frame();
    EXPECT_EQ(Device("DX_VirtualCam"), nullptr);
    EXPECT_EQ(Device("DX_GenericPad"), nullptr);
    const i32 second = InputAttachVirtualJoystick("vcs control 2", 3, 7, 0);
    Frame();
    const INPUT_DEVICE* camera = Device("DX_VirtualCam");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetObjectCount(), 20u);
    EXPECT_EQ(camera->GetType(), DEVICE_TYPE_VIRTUALCAM);
    InputSetVirtualJoystickButton(second, 3, true);
    Frame();
    EXPECT_EQ(Value(camera, 3013), 1.0f);
    EXPECT_EQ(Value(camera, 3003), 0.0f);
    InputDetachVirtualJoystick(first);
    InputDetachVirtualJoystick(second);
    Frame();
    EXPECT_EQ(Device("DX_VirtualCam"), nullptr);
}

TEST(InputXInputPad, StickAndMotorScales)
{
    const struct
    {
        i32 _value;
        float _expected;
    } sticks[] = {{5000, 0.0f}, {-5000, 0.0f}, {5001, 2.0f / 27768.0f}, {32767, 1.0f}, {-32768, -1.0f}};
    for (const auto& c : sticks)
        EXPECT_FLOAT_EQ(XINPUT_PAD::StickValue(c._value), c._expected) << c._value;
    EXPECT_EQ(XINPUT_PAD::MotorSpeed(1.0f, 0.0f), 16383);
    EXPECT_EQ(XINPUT_PAD::MotorSpeed(0.0f, 1.0f), 49151);
    EXPECT_EQ(XINPUT_PAD::MotorSpeed(1.0f, 1.0f), 65535);
    EXPECT_EQ(XINPUT_PAD::MotorSpeed(0.0f, 0.0f), 0);
}

TEST_F(InputApiTest, ControllersTakeXInputSlotsAndComeBackAsTheSamePad)
{
    Play("0 pad0 Cross 1\n0 pad0 LAxis_Ver -1\n0 pad0 L2 1\n0 pad0 Select 1\n");
    auto* api = Api<INPUT_API_XINPUT>(INPUT_API_KIND_XINPUT);
    XINPUT_PAD* pad = api->GetPad(0);
    ASSERT_TRUE(pad->IsConnected());
    EXPECT_EQ(Device("XInput_Pad"), pad);
    EXPECT_EQ(pad->GetIdentity(), (INPUT_DEVICE_IDENTITY{{3000, 0}}));
    EXPECT_EQ(Value(pad, IOI_CROSS), 1.0f);
    EXPECT_EQ(Value(pad, IOI_SELECT), 1.0f);
    EXPECT_FLOAT_EQ(Value(pad, IOI_LAXIS_VER), -1.0f);
    EXPECT_FLOAT_EQ(Value(pad, IOI_L2), 1.0f);
    EXPECT_EQ(Value(pad, IOI_R2), 0.0f);
    float motors[2] = {0.0f, 1.0f};
    EXPECT_FALSE(pad->Command(IDC_VIBRATION, motors, nullptr));
    bool logged = false;
    for (const std::string& line : g_log)
        logged = logged || line == "input: pad 0 rumble low 49151 high 49151";
    EXPECT_TRUE(logged);
    // Gone: out of the connected devices, not deleted; back: the same pad again.
    Play("0 key Space 0\n");
    EXPECT_FALSE(pad->IsConnected());
    EXPECT_EQ(Device("XInput_Pad"), nullptr);
    Play("0 pad0 Cross 0\n");
    EXPECT_EQ(Device("XInput_Pad"), pad);
    EXPECT_EQ(api->GetPad(1)->IsConnected(), false);
}

TEST(InputOrbisPad, StickTouchAndSensorScales)
{
    const struct
    {
        i32 _byte;
        float _expected;
    } sticks[] = {{128, 0.0f},           {144, 0.0f}, {112, 0.0f}, {145, 2.0f / 112.0f},
                  {111, -1.0f / 112.0f}, {255, 1.0f}, {0, -1.0f}};
    for (const auto& c : sticks)
        EXPECT_FLOAT_EQ(ORBIS_PAD_PS4::StickValue(c._byte), c._expected) << c._byte;
}

TEST(InputOrbisPad, OrientationAnglesHoldAtTheVertical)
{
    float pitch = 0.0f;
    float yaw = 0.0f;
    float roll = 0.0f;
    ORBIS_PAD_PS4::OrientationAngles(QUATERNION{0.0f, 0.0f, 0.0f, 1.0f}, pitch, yaw, roll);
    EXPECT_FLOAT_EQ(pitch, 0.0f);
    EXPECT_FLOAT_EQ(yaw, 0.0f);
    EXPECT_FLOAT_EQ(roll, 0.0f);
    // A quarter turn about X puts the pitch at ±90°, where dividing by cos(pitch) fails.
    const float half = std::sqrt(0.5f);
    for (float sign : {1.0f, -1.0f})
    {
        ORBIS_PAD_PS4::OrientationAngles(QUATERNION{sign * half, 0.0f, 0.0f, half}, pitch, yaw, roll);
        EXPECT_NEAR(std::fabs(pitch), 1.5707963f, 1e-5f);
        EXPECT_TRUE(std::isfinite(yaw));
        EXPECT_TRUE(std::isfinite(roll));
    }
    // Integrating 1 rad/s about Y for 0.05 s twice turns the yaw by 0.1.
    const float rate[3] = {0.0f, 1.0f, 0.0f};
    QUATERNION q{0.0f, 0.0f, 0.0f, 1.0f};
    q = ORBIS_PAD_PS4::Integrate(q, rate, 0.05f);
    q = ORBIS_PAD_PS4::Integrate(q, rate, 0.05f);
    ORBIS_PAD_PS4::OrientationAngles(q, pitch, yaw, roll);
    EXPECT_NEAR(std::fabs(yaw), 0.1f, 1e-5f);
    EXPECT_NEAR(pitch, 0.0f, 1e-5f);
    // A stall is not integrated whole.
    const QUATERNION held = ORBIS_PAD_PS4::Integrate(QUATERNION{0.0f, 0.0f, 0.0f, 1.0f}, rate, 10.0f);
    ORBIS_PAD_PS4::OrientationAngles(held, pitch, yaw, roll);
    EXPECT_NEAR(std::fabs(yaw), 0.1f, 1e-5f);
}

TEST_F(InputApiTest, PlaystationPadsGoToTheDualShockApi)
{
    Play("0 pad0 ps4 Cross 1\n"
         "0 pad0 ps4 TouchCount 1\n"
         "0 pad0 Touch1X 0\n"
         "0 pad0 Touch1Y 0\n"
         "0 pad0 AccelerationX 1\n"
         "0 pad0 AccelerationY 0\n"
         "0 pad0 TouchButton 1\n");
    auto* api = Api<INPUT_API_ORBIS>(INPUT_API_KIND_ORBIS);
    ORBIS_PAD_PS4* pad = api->GetPad(0);
    ASSERT_TRUE(pad->IsConnected());
    EXPECT_EQ(Device("XInput_Pad"), nullptr);
    EXPECT_EQ(Device("Orbis_PadPs4"), pad);
    EXPECT_EQ(pad->GetObjectCount(), 40u);
    EXPECT_EQ(pad->FindObject(IOI_SELECT), nullptr);
    EXPECT_EQ(pad->GetIdentity(), (INPUT_DEVICE_IDENTITY{{2001, 0}}));
    EXPECT_EQ(Value(pad, IOI_CROSS), 1.0f);
    EXPECT_EQ(Value(pad, IOI_TOUCH_COUNT), 1.0f);
    EXPECT_EQ(Value(pad, IOI_TOUCH_BUTTON), 1.0f);
    EXPECT_FLOAT_EQ(Value(pad, IOI_TOUCH1_X), 0.0f);
    EXPECT_FLOAT_EQ(Value(pad, IOI_TOUCH1_Y), 0.0f);
    EXPECT_FLOAT_EQ(Value(pad, IOI_SENSOR_X), -113.0f / 512.0f);
    EXPECT_FLOAT_EQ(Value(pad, IOI_SENSOR_Y), -30.0f / 512.0f);
    EXPECT_FLOAT_EQ(Value(pad, IOI_ACCELERATION_X), 1.0f);
    // A new script is a new controller: the first pad slot still free takes it.
    Play("0 pad0 ps4 TouchCount 1\n0 pad0 Touch1X 1\n0 pad0 Touch1Y 1\n0 pad0 AccelerationX 1\n");
    EXPECT_FALSE(pad->IsConnected());
    pad = api->GetPad(1);
    ASSERT_TRUE(pad->IsConnected());
    EXPECT_EQ(Device("Orbis_PadPs4"), pad);
    EXPECT_FLOAT_EQ(Value(pad, IOI_TOUCH1_X), 1.0f);
    EXPECT_FLOAT_EQ(Value(pad, IOI_TOUCH1_Y), 1.0f);

    float motors[2] = {0.2f, 1.0f};
    EXPECT_TRUE(pad->Command(IDC_VIBRATION, motors, nullptr));
    EXPECT_EQ(pad->GetLastVibration()[0], 255);
    EXPECT_EQ(pad->GetLastVibration()[1], 51);
    EXPECT_TRUE(pad->Command(IDC_LIGHT_BAR, nullptr, nullptr));
    const u8 colour[3] = {10, 20, 30};
    u8 copy[3] = {colour[0], colour[1], colour[2]};
    EXPECT_TRUE(pad->Command(IDC_LIGHT_BAR, copy, nullptr));
    EXPECT_TRUE(pad->Command(IDC_RESET_ORIENTATION, nullptr, nullptr));
    INPUT_MOTION_STATE motion;
    EXPECT_TRUE(pad->Command(IDC_READ_MOTION, nullptr, &motion));
    EXPECT_EQ(motion._orientation[3], 1.0f);
    EXPECT_EQ(motion._acceleration[0], 1.0f);
    EXPECT_FALSE(pad->Command(IDC_OBJECT_LABEL, nullptr, nullptr));
    std::vector<std::string> expected = {"input: pad 0 rumble low 65535 high 13107",
                                         "input: pad 0 led 15 15 15", "input: pad 0 led 10 20 30"};
    for (const std::string& line : expected)
    {
        bool found = false;
        for (const std::string& logged : g_log)
            found = found || logged == line;
        EXPECT_TRUE(found) << line;
    }
    // Unplugged: one notice, no commands.
    Play("0 key Space 0\n");
    EXPECT_FALSE(pad->IsConnected());
    EXPECT_FALSE(pad->Command(IDC_VIBRATION, motors, nullptr));
}

TEST_F(InputApiTest, IdentificationFollowsTheReadyApis)
{
    INPUT_JOYSTICK_INFO info;
    const struct
    {
        int _kind;
        const char* _name;
        INPUT_DRIVER _driver;
    } cases[] = {
        {IJK_PLAYSTATION, "PS4 pad", INPUT_DRIVER_PLAYSTATION4},
        {IJK_CONTROLLER, "Xbox pad", INPUT_DRIVER_XINPUT},
        {IJK_GENERIC, "Stick", INPUT_DRIVER_DIRECTINPUT},
        // No libpad API: a PS3 pad is a controller like any other.
        {IJK_CONTROLLER, "playstation(r)3 controller", INPUT_DRIVER_XINPUT},
    };
    for (const auto& c : cases)
    {
        info._kind = c._kind;
        std::snprintf(info._name, sizeof(info._name), "%s", c._name);
        EXPECT_EQ(IdentifyJoystick(info), c._driver) << c._name;
    }
    EXPECT_STREQ(GetInputDriverName(INPUT_DRIVER_PLAYSTATION4), "Playstation4");
}

TEST(InputProductReporter, SkipsTheFirstTenThenReportsEachProductOnce)
{
    g_telemetry.clear();
    SetInputTelemetry(Telemetry);
    INPUT_PRODUCT_REPORTER reporter;
    INPUT_JOYSTICK_INFO info;
    std::snprintf(info._name, sizeof(info._name), "Stick");
    info._vendor = 1;
    for (int i = 0; i < INPUT_PRODUCT_REPORTER::SKIPPED_IDENTIFICATIONS; ++i)
        reporter.Report(info, INPUT_DRIVER_DIRECTINPUT);
    EXPECT_TRUE(g_telemetry.empty());
    reporter.Report(info, INPUT_DRIVER_DIRECTINPUT);
    reporter.Report(info, INPUT_DRIVER_XINPUT);
    info._product = 2;
    reporter.Report(info, INPUT_DRIVER_XINPUT);
    SetInputTelemetry(nullptr);
    ASSERT_EQ(g_telemetry.size(), 2u);
    EXPECT_EQ(g_telemetry[0],
              "script_device_type ValueKey>WPC_DeviceProduct|Value>Product:Stick, Driver:DirectInput");
    EXPECT_EQ(g_telemetry[1],
              "script_device_type ValueKey>WPC_DeviceProduct|Value>Product:Stick, Driver:XInput");
    EXPECT_EQ(reporter.GetReportedCount(), 2u);
}
} // namespace
} // namespace KMT
