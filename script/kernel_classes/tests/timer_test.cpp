// TIMER from Lua: the five methods reach the instance's virtual operations, which a plain
// timer leaves without effect.
#include "script/kernel_classes/timer.h"

#include "script/kernel_classes/tests/clock_and_data_rows.h"

#include "object_model/com_instance.h"
#include "testing/vm_scope.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace KMT
{
namespace
{
// A timer class derived from TIMER that counts the operations it is asked for.
class COUNTING_TIMER : public KERNEL_TIMER
{
public:
    static constexpr i32 CLASS_ID = 19000;

    using KERNEL_TIMER::KERNEL_TIMER;
    bool Start(i32 a, i32 b) override
    {
        _log += "start:" + std::to_string(a) + "," + std::to_string(b) + " ";
        return true;
    }
    bool Pause() override { return Note("pause"); }
    bool Resume() override { return Note("resume"); }
    bool Stop() override { return Note("stop"); }
    bool OnEvent() override { return Note("event"); }

    std::string _log;

private:
    bool Note(const char* what)
    {
        _log += std::string(what) + " ";
        return true;
    }
};

void DeclareCountingTimer(COM_CLASS_DESCRIPTOR* d)
{
    DeclareObjectNatives<COUNTING_TIMER>(d);
}

struct COUNTING_TIMER_BANK : COM_CLASS_MODULE
{
    COUNTING_TIMER_BANK() : COM_CLASS_MODULE(COUNTING_TIMER::CLASS_ID) { AttachBank(_slots, 1); }
    COM_CLASS_DESCRIPTOR* _slots[1];
};

void EnsureCountingTimerClass()
{
    TESTING::EnsureClockAndDataClasses();
    MODULE_ABC* registry = MODULE_ABC::Get();
    if (registry->GetClassDescriptor(COUNTING_TIMER::CLASS_ID) != nullptr)
        return;
    new COUNTING_TIMER_BANK(); // kept for the process, as banks are
    const COM_CLASS_ROW row{COUNTING_TIMER::CLASS_ID, "COUNTING_TIMER",       FORM_INSTANTIABLE,
                            KERNEL_TIMER::CLASS_ID,   sizeof(COUNTING_TIMER), DeclareCountingTimer};
    RegisterClassRows(registry, &row, 1);
    COM_CLASS_DESCRIPTOR* descriptor = registry->GetClassDescriptor(COUNTING_TIMER::CLASS_ID);
    descriptor->InheritFromParent();
    registry->IndexClassName(descriptor);
}

class TimerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureCountingTimerClass();
        _vm = std::make_unique<TESTING::VM_SCOPE>(TESTING::VM_SCOPE::SERVICES::OBJECT_MODEL);
        _state = _vm->GetState();
    }
    void TearDown() override
    {
        Run("t = nil collectgarbage()");
        _vm.reset();
    }

    i32 Run(const std::string& text) { return TESTING::RunScript(_state, text); }
    COMMUNICATOR* Make(const char* name, i32 classId)
    {
        Run(std::string("t = NewOS('") + name + "', " + std::to_string(classId) + ", 0)");
        COM_HANDLE handle(GetInstantiableClassDescriptor(classId)->FindInstanceByName(STRING(name)));
        _handles.push_back(handle);
        return handle.GetObject();
    }

    std::unique_ptr<TESTING::VM_SCOPE> _vm;
    lua_State* _state = nullptr;
    std::vector<COM_HANDLE> _handles;
};

TEST_F(TimerTest, MethodsReachTheInstancesVirtualOperations)
{
    COUNTING_TIMER* timer = static_cast<COUNTING_TIMER*>(Make("counting", COUNTING_TIMER::CLASS_ID));
    ASSERT_NE(ComCast<KERNEL_TIMER>(timer), nullptr);
    Run("t:Start(3, -4) t:Pause() t:Resume() t:OnEvent() t:Stop()");
    EXPECT_EQ(timer->_log, "start:3,-4 pause resume event stop ");
    // Without a timer as self nothing is called.
    Run("other = NewOS('other', 2, 0) t.Pause(other) t.Stop(nil)");
    EXPECT_EQ(timer->_log, "start:3,-4 pause resume event stop ");
}

TEST_F(TimerTest, APlainTimerTakesEveryCallWithoutEffect)
{
    KERNEL_TIMER* timer = ComCast<KERNEL_TIMER>(Make("plain", KERNEL_TIMER::CLASS_ID));
    ASSERT_NE(timer, nullptr);
    Run("t:Start(1, 2) t:Pause() t:Resume() t:Stop() t:OnEvent() result = select('#', t:Stop())");
    EXPECT_EQ(TESTING::GlobalText(_state, "result"), "0");
    EXPECT_TRUE(timer->Start(0, 0));
    EXPECT_TRUE(timer->Pause());
    EXPECT_TRUE(timer->Resume());
    EXPECT_TRUE(timer->Stop());
    EXPECT_TRUE(timer->OnEvent());
}
} // namespace
} // namespace KMT
