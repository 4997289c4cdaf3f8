// Player devices: the pad's variables, its stick lengths, the shared rotation limits, the sensor
// mode and reset rules, activation from a script, and the input service's orientation reset.
#include "input_test_support.h"

#include "input/controllers/input_controllers.h"
#include "input/controllers/player_pad.h"
#include "input/input_ids.h"

#include "GameEngine/Sources/Variables/communicator_variables.h"
#include "GameEngine/Sources/Variables/variable_entry.h"
#include "GameEngine/Sources/Variables/variable_store.h"

#include "script/com_event_queue.h"
#include "script/script_call.h"
#include "script/vm_service.h"

#include "object_model/class_declaration.h"
#include "object_model/com_database.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"
#include "object_model/com_service.h"
#include "object_model/kernel_class_bank.h"

#include "testing/vm_scope.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <memory>
#include <string>

namespace KMT
{
namespace
{
// A pad that counts orientation resets.
class RESETTABLE_PAD : public TEST_DEVICE
{
public:
    RESETTABLE_PAD() : TEST_DEVICE(DEVICE_TYPE_PAD, {IOI_LAXIS_HOR, IOI_LAXIS_VER, IOI_CROSS}) {}
    bool Command(i32 op, void*, void*) override
    {
        _resets += op == IDC_RESET_ORIENTATION ? 1 : 0;
        return op == IDC_RESET_ORIENTATION;
    }
    u32 _resets = 0;
};

class PlayerPadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KERNEL_CLASS_MODULE::Create();
        COM_SERVICE::Create();
        DATABASE_SERVICE::Create();
        COM_SERVICE::Get()->GetDynamicDatabaseOrCreate();
        SetComVariableHooks(GetVariableComHooks());
        RegisterInputGameClasses();
        BindScriptEventController();
        _service = VM_SERVICE::Create();
        _state = _service->GetState(0);
        _input = std::make_unique<INPUT_SCOPE>();
        _pad = static_cast<RESETTABLE_PAD*>(_input->_api->Connect(new RESETTABLE_PAD()));
    }
    void TearDown() override
    {
        _handles.clear();
        _input.reset();
        VM_SERVICE::Destroy();
        SetComVariableHooks(COM_VARIABLE_HOOKS());
    }

    i32 Run(const std::string& text) { return TESTING::RunScript(_state, text); }
    float Number(const char* expression) { return SCRIPT_CALL(_state).EvaluateFloat(expression); }
    PLAYER_PAD* MakePad(const char* name)
    {
        Run(std::string(name) + " = NewOS('" + name + "', " + std::to_string(CLASS_PLAYER_PAD) + ", 0)");
        COM_HANDLE handle(GetInstantiableClassDescriptor(CLASS_PLAYER_PAD)->FindInstanceByName(STRING(name)));
        _handles.push_back(handle);
        return ComCast<PLAYER_PAD>(handle.GetObject());
    }
    static VARIABLE_ENTRY* Variable(PLAYER_PAD* pad, const char* name)
    {
        return pad->FindVariable(STRING(name));
    }
    static float Float(PLAYER_PAD* pad, const char* name)
    {
        VARIABLE_ENTRY* entry = Variable(pad, name);
        return entry != nullptr ? *static_cast<float*>(entry->GetValue()) : -999.0f;
    }

    VM_SERVICE* _service = nullptr;
    lua_State* _state = nullptr;
    std::unique_ptr<INPUT_SCOPE> _input;
    RESETTABLE_PAD* _pad = nullptr;
    std::vector<COM_HANDLE> _handles;
};

TEST_F(PlayerPadTest, NewPadHasItsVariablesAndRunsAtOnce)
{
    PLAYER_PAD* pad = MakePad("pp");
    ASSERT_NE(pad, nullptr);
    VARIABLE_STORE* store = pad->GetVariableContainer();
    ASSERT_NE(store, nullptr);
    // The owner's own entry, the 195 pad inputs and the 29 named values.
    EXPECT_EQ(store->GetCount(), 1u + 195u + PLAYER_PAD::NAMED_VARIABLE_COUNT);
    EXPECT_TRUE(pad->IsActive());
    EXPECT_NE(Variable(pad, "P_DX_SLIDERFORCE2"), nullptr);
    EXPECT_NE(Variable(pad, "Sensor_RPos_AmpV"), nullptr);
    EXPECT_EQ(Float(pad, "Sensor_RPos_AmpH"), 1.0f);
    EXPECT_EQ(Float(pad, "Touch_RPos_AmpH"), 2.0f);
    // Both rotation limits name the horizontal limits.
    EXPECT_EQ(Variable(pad, "Touch_RRot_Min")->GetValue(), Variable(pad, "Touch_RPos_Min_Hor")->GetValue());
    EXPECT_EQ(Variable(pad, "Touch_RRot_Max")->GetValue(), Variable(pad, "Touch_RPos_Max_Hor")->GetValue());
}

TEST_F(PlayerPadTest, StickLengthsAndMirroredValues)
{
    PLAYER_PAD* pad = MakePad("sticks");
    _pad->Write(IOI_LAXIS_HOR, 0.6f);
    _pad->Write(IOI_LAXIS_VER, 0.8f);
    _pad->Write(IOI_CROSS, 1.0f);
    pad->RefreshInputs();
    EXPECT_FLOAT_EQ(Float(pad, "LAxis_Length"), 1.0f);
    EXPECT_EQ(Float(pad, "RAxis_Length"), 0.0f);
    EXPECT_EQ(Float(pad, "Cross"), 1.0f);
    EXPECT_FLOAT_EQ(Float(pad, "LAxis_Hor"), 0.6f);
    _pad->Write(IOI_LAXIS_HOR, 0.0f);
    _pad->Write(IOI_LAXIS_VER, 0.0f);
    pad->RefreshInputs();
    EXPECT_EQ(Float(pad, "LAxis_Length"), 0.0f);
}

TEST_F(PlayerPadTest, SensorModeAndResetRules)
{
    PLAYER_PAD* pad = MakePad("sensor");
    pad->_sensorMode = 5;
    pad->RefreshInputs();
    EXPECT_EQ(pad->_sensorMode, -1);
    EXPECT_EQ(pad->_motionStick._output.x, 0.0f);
    // With no sensor mode the reset request stays.
    pad->_motionStick._resetRequest = true;
    pad->RefreshInputs();
    EXPECT_TRUE(pad->_motionStick._resetRequest);
    pad->_sensorMode = 0;
    pad->RefreshInputs();
    EXPECT_EQ(pad->_motionStick._mode, 0);
    pad->_motionStick._output.x = 0.5f;
    pad->_motionStick._resetRequest = true;
    pad->RefreshInputs();
    EXPECT_FALSE(pad->_motionStick._resetRequest);
    EXPECT_EQ(pad->_motionStick._output.x, 0.0f);
}

TEST_F(PlayerPadTest, ScriptMethodsActivateAndConfigure)
{
    PLAYER_PAD* pad = MakePad("scripted");
    pad->_sensorMode = 1;
    pad->RefreshInputs();
    Run("scripted:SetActive(false)");
    EXPECT_FALSE(pad->IsActive());
    EXPECT_EQ(pad->_motionStick._mode, -1);
    EXPECT_EQ(pad->_sensorMode, 1);
    Run("scripted:SetActive(true)");
    EXPECT_TRUE(pad->IsActive());
    // The unchanged sensor mode selects its objects again.
    EXPECT_EQ(pad->_motionStick._mode, 1);
    Run("scripted:DisabledDuringPause(false) scripted:SetPlayerIndex(0)");
    EXPECT_FALSE(pad->IsDisabledDuringPause());
    EXPECT_EQ(pad->GetPlayerIndex(), 0);
    Run("id = scripted:GetID()");
    EXPECT_EQ(Number("id"), 0.0f);
}

TEST_F(PlayerPadTest, InputServiceResetsTheFirstPadsOrientation)
{
    const struct
    {
        i32 _user;
        u32 _resets;
    } cases[] = {{0, 1}, {-1, 0}, {1, 0}, {7, 0}};
    for (const auto& c : cases)
    {
        _pad->_resets = 0;
        ResetDeviceOrientation(c._user);
        EXPECT_EQ(_pad->_resets, c._resets) << c._user;
    }
    const std::string table = _service->GetClassTableName().GetData();
    _pad->_resets = 0;
    Run(table + ".INPUT_SERVICE.ResetDeviceOrientation(0)");
    EXPECT_EQ(_pad->_resets, 1u);
}
} // namespace
} // namespace KMT
