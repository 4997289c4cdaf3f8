// The input script controllers: the threshold machine's cases, both controllers run from a
// script with their events delivered to the script's handlers, pause rules and the save chunk.
#include "input_test_support.h"

#include "input/controllers/input_controllers.h"
#include "input/controllers/player_pad.h"
#include "input/input_hooks.h"
#include "input/input_ids.h"

#include "script/com_event_queue.h"
#include "script/script_call.h"
#include "script/vm_service.h"

#include "object_model/class_declaration.h"
#include "object_model/com_database.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"
#include "object_model/com_service.h"
#include "object_model/kernel_class_bank.h"

#include "core/byte_buffer.h"
#include "kernel/io/memory_stream.h"
#include "kernel/frame_phases.h"
#include "kernel/task_manager.h"

#include "testing/vm_scope.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace KMT
{
namespace
{
struct STEP
{
    float _value;
    bool _newState;
    bool _pressed;
    bool _released;
};

struct MACHINE_CASE
{
    const char* _name;
    bool _notifyAtStart;
    float _pressed;
    float _released;
    std::vector<STEP> _steps;
};

TEST(InputThreshold, CasesOfTheStateMachine)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const MACHINE_CASE cases[] = {
        {"quiet start, then a drop within the state, then a release",
         false,
         0.75f,
         0.25f,
         {{0.6f, false, false, false}, {0.3f, true, false, false}, {0.2f, true, false, true}}},
        {"notify at start from rest", true, 0.75f, 0.25f, {{0.0f, true, false, true}}},
        {"exactly the press threshold does not press",
         false,
         0.75f,
         0.25f,
         {{0.0f, false, false, false}, {0.75f, true, false, false}, {0.7500001f, true, true, false}}},
        {"exactly the release threshold does not release",
         false,
         0.75f,
         0.25f,
         {{1.0f, false, false, false}, {0.25f, true, false, false}, {0.2499f, true, false, true}}},
        {"a steady value posts nothing",
         false,
         0.75f,
         0.25f,
         {{0.4f, false, false, false}, {0.4f, false, false, false}}},
        {"NaN is told every time and classified released",
         false,
         0.75f,
         0.25f,
         {{nan, true, false, false}, {nan, true, false, false}, {1.0f, true, true, false}}},
        {"crossed thresholds apply as written",
         false,
         0.2f,
         0.8f,
         {{1.0f, false, false, false}, {0.7f, true, false, true}, {0.3f, true, true, false}}},
    };
    for (const MACHINE_CASE& c : cases)
    {
        INPUT_THRESHOLD machine;
        for (size_t i = 0; i < c._steps.size(); ++i)
        {
            const STEP& step = c._steps[i];
            const INPUT_THRESHOLD::RESULT result =
                machine.Evaluate(step._value, c._notifyAtStart, c._pressed, c._released);
            EXPECT_EQ(result._newState, step._newState) << c._name << " step " << i;
            EXPECT_EQ(result._pressed, step._pressed) << c._name << " step " << i;
            EXPECT_EQ(result._released, step._released) << c._name << " step " << i;
        }
    }
}

i32 g_pauseCount = 0;
bool ActivePause(LISTENER_LIST** pause, LISTENER_LIST** resume, i32* count)
{
    *pause = nullptr;
    *resume = nullptr;
    *count = g_pauseCount;
    return true;
}

class InputControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KERNEL_CLASS_MODULE::Create();
        COM_SERVICE::Create();
        DATABASE_SERVICE::Create();
        COM_SERVICE::Get()->GetDynamicDatabaseOrCreate();
        RegisterInputGameClasses();
        BindScriptEventController();
        _service = VM_SERVICE::Create();
        _state = _service->GetState(0);
        _queue = COM_EVENT_QUEUE::Create();
        SCRIPT_EVENT_CONTROLLER::StartControllerTasks();
        g_pauseCount = 0;
        INPUT_GAME_HOOKS hooks;
        hooks._getActivePause = ActivePause;
        SetInputGameHooks(hooks);
        _input = std::make_unique<INPUT_SCOPE>();
        _pad = _input->Connect(DEVICE_TYPE_PAD, {IOI_CROSS, IOI_R3});
        _second = nullptr;
        Run("log = {} function Log(text) log[#log + 1] = text end");
    }
    void TearDown() override
    {
        _handles.clear();
        _input.reset();
        SetInputGameHooks(INPUT_GAME_HOOKS());
        SCRIPT_EVENT_CONTROLLER::StopControllerTasks();
        COM_EVENT_QUEUE::Destroy();
        VM_SERVICE::Destroy();
    }

    i32 Run(const std::string& text) { return TESTING::RunScript(_state, text); }
    std::string Log()
    {
        Run("logText = table.concat(log, ' ') log = {}");
        return TESTING::GlobalText(_state, "logText");
    }
    // A named controller whose handlers log "<name>:pressed", ":released" and ":<value>"; the
    // handle is the script global of that name.
    template <typename T> T* Make(i32 classId, const char* name)
    {
        const std::string n = name;
        Run(n + " = NewOS('" + n + "', " + std::to_string(classId) + ", 0) KMR." + n +
            " = {} local t = KMR." + n + " function t:OnPressed() Log('" + n +
            ":pressed') end function t:OnReleased() Log('" + n +
            ":released') end function t:OnNewState(v) Log('" + n + ":' .. v) end");
        COM_HANDLE handle(GetInstantiableClassDescriptor(classId)->FindInstanceByName(STRING(name)));
        _handles.push_back(handle);
        return ComCast<T>(handle.GetObject());
    }
    // One frame's controller updates and event delivery.
    void Frame()
    {
        SCRIPT_EVENT_CONTROLLER::UpdateActiveControllers(0.016f);
        _queue->Drain();
    }

    VM_SERVICE* _service = nullptr;
    lua_State* _state = nullptr;
    COM_EVENT_QUEUE* _queue = nullptr;
    std::unique_ptr<INPUT_SCOPE> _input;
    TEST_DEVICE* _pad = nullptr;
    TEST_DEVICE* _second = nullptr;
    std::vector<COM_HANDLE> _handles;
};

TEST_F(InputControllerTest, ClassesAreGameControllersWithTheirEvents)
{
    COM_CLASS_DESCRIPTOR* d = GetInstantiableClassDescriptor(CLASS_PLAYER_INPUT_CONTROLLER);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->IsA(CLASS_GAME_CONTROLLER));
    EXPECT_TRUE(d->IsA(CLASS_SCRIPT_EVENT_CONTROLLER));
    EXPECT_EQ(d->FindMethod("OnPressed"), GetInputControllerEvents()._onPressed);
    EXPECT_EQ(d->FindMethod("OnNewState"), GetInputControllerEvents()._onNewState);
    ASSERT_NE(d->FindProperty("ThresholdPressed"), nullptr);
    EXPECT_NE(GetInstantiableClassDescriptor(CLASS_INPUT_CONTROLLER)->FindProperty("DeviceIndex"), nullptr);
}

TEST_F(InputControllerTest, PlayerControllerStartedFromAScriptReportsPressesAndReleases)
{
    PLAYER_INPUT_CONTROLLER* controller = Make<PLAYER_INPUT_CONTROLLER>(CLASS_PLAYER_INPUT_CONTROLLER, "pic");
    ASSERT_NE(controller, nullptr);
    Run("pic:SetObjectVariableName('Cross') pic:Start()");
    EXPECT_EQ(controller->GetObjectId(), IOI_CROSS);
    EXPECT_EQ(controller->_properties._playerIndex, -1);
    Frame();
    EXPECT_EQ(Log(), "");
    _pad->Write(IOI_CROSS, 1.0f);
    Frame();
    EXPECT_EQ(Log(), "pic:1 pic:pressed");
    Frame();
    EXPECT_EQ(Log(), "");
    _pad->Write(IOI_CROSS, 0.0f);
    Frame();
    EXPECT_EQ(Log(), "pic:0 pic:released");
    // A start with NotifyAtStart tells the value at once.
    Run("pic:SetNotifyAtStart(true) pic:Start()");
    _queue->Drain();
    EXPECT_EQ(Log(), "pic:0 pic:released");
}

TEST_F(InputControllerTest, PauseStopsEvaluationUnlessAllowedAndFrozenValuesPostNothing)
{
    PLAYER_INPUT_CONTROLLER* controller =
        Make<PLAYER_INPUT_CONTROLLER>(CLASS_PLAYER_INPUT_CONTROLLER, "held");
    controller->_properties._objectVariableName = "Cross";
    controller->Start(nullptr, true);
    g_pauseCount = 1;
    _pad->Write(IOI_CROSS, 1.0f);
    Frame();
    _pad->Write(IOI_CROSS, 0.0f);
    Frame();
    EXPECT_EQ(Log(), "");
    g_pauseCount = 0;
    Frame();
    // The first evaluation after the pause compares with the value from before it.
    EXPECT_EQ(Log(), "");
    _pad->Write(IOI_CROSS, 1.0f);
    Frame();
    EXPECT_EQ(Log(), "held:1 held:pressed");
}

TEST_F(InputControllerTest, PadControllerFollowsTheUsersPadAndWaitsForIt)
{
    INPUT_CONTROLLER* controller = Make<INPUT_CONTROLLER>(CLASS_INPUT_CONTROLLER, "ic");
    ASSERT_NE(controller, nullptr);
    Run("ic:SetObjectVariableName('R3') ic:SetDeviceIndex(1) ic:Start()");
    EXPECT_EQ(controller->GetObjectId(), IOI_R3);
    _pad->Write(IOI_R3, 1.0f);
    Frame();
    // No second pad: nothing.
    EXPECT_EQ(Log(), "");
    _second = _input->Connect(DEVICE_TYPE_PAD, {IOI_R3});
    Frame();
    EXPECT_EQ(Log(), "");
    _second->Write(IOI_R3, 1.0f);
    Frame();
    EXPECT_EQ(Log(), "ic:1 ic:pressed");
    // Keyboard names are not pad names.
    Run("ic:SetObjectVariableName('Space') ic:Start()");
    EXPECT_EQ(controller->GetObjectId(), -1);
}

TEST_F(InputControllerTest, SaveChunkRoundTripsAndRefusesCorruptLengths)
{
    PLAYER_INPUT_CONTROLLER* controller =
        Make<PLAYER_INPUT_CONTROLLER>(CLASS_PLAYER_INPUT_CONTROLLER, "saved");
    controller->_properties._playerIndex = 2;
    controller->_properties._objectVariableName = "Square";
    controller->_properties._notifyAtStart = true;
    BYTE_BUFFER buffer(64);
    PLAYER_INPUT_CONTROLLER::WriteSaveChunk(buffer, controller);
    ASSERT_EQ(buffer.GetLength(), 4u + 4u + 6u + 2u);
    PLAYER_INPUT_CONTROLLER* other = Make<PLAYER_INPUT_CONTROLLER>(CLASS_PLAYER_INPUT_CONTROLLER, "loaded");
    {
        MEMORY_STREAM stream(buffer.GetData(), buffer.GetLength());
        ASSERT_TRUE(PLAYER_INPUT_CONTROLLER::ReadSaveChunk(stream, other));
    }
    EXPECT_EQ(other->_properties._playerIndex, 2);
    EXPECT_STREQ(other->_properties._objectVariableName.GetData(), "Square");
    EXPECT_TRUE(other->_properties._notifyAtStart);
    EXPECT_FALSE(other->_properties._allowEventsDuringPause);
    // A length past the bytes there, and a truncated chunk, are refused without reading on.
    u8 corrupt[10] = {2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0};
    MEMORY_STREAM bad(corrupt, sizeof(corrupt));
    EXPECT_FALSE(PLAYER_INPUT_CONTROLLER::ReadSaveChunk(bad, other));
    MEMORY_STREAM truncated(buffer.GetData(), 5);
    EXPECT_FALSE(PLAYER_INPUT_CONTROLLER::ReadSaveChunk(truncated, other));
    EXPECT_STREQ(other->_properties._objectVariableName.GetData(), "Square");
}
} // namespace
} // namespace KMT
