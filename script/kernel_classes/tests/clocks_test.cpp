// The effect clocks: the manager's frame task in FP_FX_CLOCK_MANAGER, the clocks handed to
// scripts, Reset and the ElapsedTime property from Lua, and the manager's destruction.
#include "script/kernel_classes/clocks.h"

#include "script/kernel_classes/tests/clock_and_data_rows.h"

#include "object_model/com_instance.h"
#include "kernel/engine_time.h"
#include "kernel/task_manager.h"
#include "testing/vm_scope.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace KMT
{
namespace
{
constexpr float FRAME_MILLISECONDS = 16.0f;

class ClocksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TESTING::EnsureClockAndDataClasses();
        _vm = std::make_unique<TESTING::VM_SCOPE>(TESTING::VM_SCOPE::SERVICES::OBJECT_MODEL);
        _state = _vm->GetState();
        _time = TIME::Create();
        _savedTarget = _time->GetTargetStep();
        // A fixed step: each update measures one 16 ms frame.
        _time->SetTargetStep(FRAME_MILLISECONDS);
        FX_CLOCK_MANAGER::DestroySingleton();
        _manager = FX_CLOCK_MANAGER::GetSingleton();
        ASSERT_NE(_manager, nullptr);
        _table = _vm->GetService()->GetClassTableName().GetData();
    }
    void TearDown() override
    {
        Run("c = nil collectgarbage()");
        FX_CLOCK_MANAGER::DestroySingleton();
        _time->SetTargetStep(_savedTarget);
        _vm.reset();
    }

    i32 Run(const std::string& text) { return TESTING::RunScript(_state, text); }
    std::string Value(const std::string& expression)
    {
        Run("value = tostring(" + expression + ")");
        return TESTING::GlobalText(_state, "value");
    }
    // One frame: TIME measures it (FP_TIME), the clocks take it the next frame.
    void Frame()
    {
        _time->Update();
        TASK_MANAGER::Get()->RunPhase(FP_FX_CLOCK_MANAGER);
    }
    double Elapsed(i32 index) const { return _manager->GetClock(index)->GetElapsedTime(); }

    std::unique_ptr<TESTING::VM_SCOPE> _vm;
    lua_State* _state = nullptr;
    TIME* _time = nullptr;
    float _savedTarget = 0.0f;
    FX_CLOCK_MANAGER* _manager = nullptr;
    std::string _table;
};

TEST_F(ClocksTest, TheManagerMakesFourClocksAndRegistersItsTaskInItsPhase)
{
    for (u32 i = 0; i < FX_CLOCK_MANAGER::CLOCK_COUNT; ++i)
    {
        ASSERT_NE(_manager->GetClock(static_cast<i32>(i)), nullptr) << i;
        EXPECT_EQ(Elapsed(static_cast<i32>(i)), 0.0);
    }
    EXPECT_EQ(_manager->GetClock(4), nullptr);
    EXPECT_EQ(_manager->GetClock(-1), nullptr);
    EXPECT_EQ(_manager->GetTask()._phase, static_cast<u32>(FP_FX_CLOCK_MANAGER));
    EXPECT_EQ(_manager->GetTask()._registered, 1);
    EXPECT_EQ(FX_CLOCK_MANAGER::Peek(), _manager);
    EXPECT_EQ(FX_CLOCK_MANAGER::GetSingleton(), _manager);
}

TEST_F(ClocksTest, TenFramesOfSixteenMillisecondsMakeAboutPointSixteen)
{
    for (i32 frame = 0; frame < 10; ++frame)
        Frame();
    for (i32 i = 0; i < 4; ++i)
        EXPECT_NEAR(Elapsed(i), 0.16, 1e-6) << i;
    // The step is the real duration: the time scale does not touch it.
    _time->SetTimeScale(0.5f);
    Frame();
    EXPECT_NEAR(Elapsed(0), 0.176, 1e-6);
    _time->SetTimeScale(1.0f);
    Frame();
}

TEST_F(ClocksTest, ScriptsGetClocksOneToThreeAndResetOne)
{
    const struct
    {
        i32 _index;
        i32 _clock; // -1: nil
    } cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, -1}, {-1, -1}, {100, -1}};
    for (const auto& c : cases)
    {
        const std::string call = _table + ".FX_CLOCK_MANAGER.GetGameClock(" + std::to_string(c._index) + ")";
        if (c._clock < 0)
        {
            EXPECT_EQ(Value(call), "nil") << c._index;
            continue;
        }
        const std::string id =
            std::to_string(_manager->GetClockHandle(static_cast<u32>(c._clock))->GetInstanceId());
        EXPECT_EQ(Value(call + ":GetID()"), id) << c._index;
    }
    for (i32 frame = 0; frame < 3; ++frame)
        Frame();
    Run("c = " + _table + ".FX_CLOCK_MANAGER.GetGameClock(1) c:Reset()");
    EXPECT_EQ(Elapsed(2), 0.0);
    Frame();
    EXPECT_NEAR(Elapsed(2), 0.016, 1e-6);
    EXPECT_NEAR(Elapsed(1), 0.064, 1e-6);
    EXPECT_NEAR(Elapsed(0), 0.064, 1e-6);
}

TEST_F(ClocksTest, ElapsedTimeReadsAsFloatAndWritesTheSeconds)
{
    Run("c = " + _table + ".FX_CLOCK_MANAGER.GetGameClock(2) c:SetElapsedTime(2.5)");
    EXPECT_EQ(Elapsed(3), 2.5);
    Frame();
    EXPECT_EQ(Value("c:GetElapsedTime()"), "2.5160000324249");
    // Engine-side reads of the property go through the same accessor.
    const COM_HANDLE& clock = _manager->GetClockHandle(3);
    COM_CLASS_DESCRIPTOR* descriptor = clock.GetClassDescriptor();
    const COM_PROPERTY* property = descriptor->FindProperty("ElapsedTime");
    ASSERT_NE(property, nullptr);
    float read = 0.0f;
    EXPECT_TRUE(property->GetViaScript(&clock, descriptor, &read, _state));
    EXPECT_FLOAT_EQ(read, 2.516f);
    const float written = 7.0f;
    EXPECT_TRUE(property->SetViaScript(&clock, descriptor, &written, _state));
    EXPECT_EQ(Elapsed(3), 7.0);
}

TEST_F(ClocksTest, CallsWithoutALiveClockDoNothing)
{
    Run("c = " + _table + ".FX_CLOCK_MANAGER.GetGameClock(0) other = NewOS('other', 2, 0)");
    Frame();
    Run("c.Reset(other) c.Reset(nil) c.SetElapsedTime(other, 4)");
    EXPECT_NEAR(Elapsed(1), 0.016, 1e-6);
    EXPECT_EQ(Value("c.GetElapsedTime(other)"), "0");
}

TEST_F(ClocksTest, DestroyingTheManagerTakesItsTaskOutOfThePhase)
{
    const COM_HANDLE clock = _manager->GetClockHandle(1);
    FX_CLOCK_MANAGER::DestroySingleton();
    EXPECT_EQ(FX_CLOCK_MANAGER::Peek(), nullptr);
    // The phase runs without it; the clock kept by this handle no longer moves.
    Frame();
    EXPECT_EQ(ComCast<FX_CLOCK>(clock.GetObject())->GetElapsedTime(), 0.0);
    _manager = FX_CLOCK_MANAGER::GetSingleton();
    EXPECT_NE(_manager, nullptr);
}
} // namespace
} // namespace KMT
