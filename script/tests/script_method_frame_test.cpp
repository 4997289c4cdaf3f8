// Tests of the script-to-engine road: a method function built on SCRIPT_METHOD_FRAME, found
// through the wrapper table, get_event and the class metatable, with its self and argument checks.
#include "script/script_call.h"

#include "script/script_value_types.h"
#include "script/vm_service.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_database.h"
#include "object_model/com_declarations.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"
#include "object_model/com_service.h"
#include "object_model/communicator.h"
#include "object_model/kernel_class_bank.h"
#include "testing/object_model_scope.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <cstring>

namespace KMT
{
namespace
{
constexpr i32 TEST_CLASS = 39;
i32 s_probeIndex = -1;
i32 s_selfIndex = -1;

// Probe(float a, string s, VECTOR v) -> a + #s + v.x + 1000 * the object's class id.
int ProbeScript(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, TEST_CLASS, s_probeIndex);
    if (!frame.HasSelf())
        return frame.PushDefault();
    const float a = frame.ReadFloat(0);
    const STRING s = frame.ReadString(1);
    float v[4];
    frame.ReadValue(2, v, MODULE_ABC::Get()->GetClassDescriptor(CLASS_VECTOR));
    const COMMUNICATOR* object = frame.GetObject();
    const float classPart = object && object->GetClass() ? 1000.0f * object->GetClass()->GetClassId() : 0.0f;
    return frame.PushFloat(a + static_cast<float>(s.GetLength()) + v[0] + classPart);
}

int SelfScript(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, TEST_CLASS, s_selfIndex);
    if (!frame.HasSelf())
        return frame.PushDefault();
    return frame.PushHandle(frame.GetSelf());
}

class ScriptMethodFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TESTING::EnsureObjectModel();
        COM_CLASS_DESCRIPTOR* d = MODULE_ABC::Get()->GetClassDescriptor(TEST_CLASS);
        ASSERT_NE(d, nullptr);
        if (d->FindMethod("Probe") < 0)
        {
            MODULE_ABC* registry = MODULE_ABC::Get();
            COM_METHOD_DESCRIPTOR* probe =
                COM_METHOD_DESCRIPTOR::Create("Probe", 2, COM_METHOD_DESCRIPTOR::FLAG_DECLARED);
            probe->AddParameter(registry->GetClassDescriptor(13));
            probe->AddParameter(registry->GetClassDescriptor(16));
            probe->AddParameter(registry->GetClassDescriptor(CLASS_VECTOR));
            probe->SetResult(registry->GetClassDescriptor(13));
            d->AddMethod(probe, ProbeScript, nullptr, 0);
            d->IndexMethodName("Probe", static_cast<u16>(d->GetMethodCount() - 1));
            COM_METHOD_DESCRIPTOR* self =
                COM_METHOD_DESCRIPTOR::Create("Self", 2, COM_METHOD_DESCRIPTOR::FLAG_DECLARED);
            self->SetResult(d);
            d->AddMethod(self, SelfScript, nullptr, 0);
            d->IndexMethodName("Self", static_cast<u16>(d->GetMethodCount() - 1));
        }
        s_probeIndex = d->FindMethod("Probe");
        s_selfIndex = d->FindMethod("Self");
        _service = VM_SERVICE::Create();
        _state = _service->GetState(0);
        _handle.CreateNamed(TEST_CLASS, "vec");
        ASSERT_FALSE(_handle.IsEmpty());
        SCRIPT_CALL call(_state);
        ASSERT_TRUE(PushComHandle(call, _handle));
        lua_setglobal(_state, "ud");
        const float v[4] = {0.5f, 0, 0, 0};
        ASSERT_TRUE(PushValueObject(_state, v, MODULE_ABC::Get()->GetClassDescriptor(CLASS_VECTOR)));
        lua_setglobal(_state, "v");
        ASSERT_TRUE(PushValueObject(_state, v, MODULE_ABC::Get()->GetClassDescriptor(CLASS_QUATERNION)));
        lua_setglobal(_state, "q");
        Run("KMR.vec = {_Instance = ud} setmetatable(KMR.vec, {__index = function(t, k) return "
            "t._Instance[k] end})");
    }
    void TearDown() override
    {
        VM_SERVICE::Destroy();
        _handle.Release();
    }

    i32 Run(const char* text, STRING* error = nullptr)
    {
        return SCRIPT_CALL(_state).RunBuffer(text, static_cast<i32>(std::strlen(text)), error);
    }
    float Evaluate(const char* expression) { return SCRIPT_CALL(_state).EvaluateFloat(expression); }

    VM_SERVICE* _service = nullptr;
    lua_State* _state = nullptr;
    COM_HANDLE _handle;
};

TEST_F(ScriptMethodFrameTest, MethodCallsReadSelfAndArguments)
{
    const float expected = 1000.0f * TEST_CLASS + 2 + 3 + 0.5f;
    EXPECT_EQ(Evaluate("KMR.vec:Probe(2, 'abc', v)"), expected);
    EXPECT_EQ(Evaluate("ud:Probe(2, 'abc', v)"), expected);
    // A number stands in for a string; a value of another class reads as zero.
    EXPECT_EQ(Evaluate("ud:Probe(2, 12, q)"), 1000.0f * TEST_CLASS + 2 + 2);
    EXPECT_EQ(Evaluate("ud:Probe(2, nil, v)"),
              1000.0f * TEST_CLASS + 2 + 20 + 0.5f); // "Bad string parameter"
    EXPECT_TRUE(SCRIPT_CALL(_state).EvaluateBool("ud:Self() == ud and KMR.vec:Self() == ud"));
}

TEST_F(ScriptMethodFrameTest, MissingSelfGivesTheDefault)
{
    EXPECT_EQ(Evaluate("KMR.vec.Probe(2, 'abc', v)"), 0.0f); // a dot for a colon
    EXPECT_EQ(Evaluate("ud.Probe(1, 2, 3)"), 0.0f);
    EXPECT_TRUE(SCRIPT_CALL(_state).EvaluateBool("ud.Self() == nil"));
    EXPECT_TRUE(SCRIPT_CALL(_state).EvaluateBool("KMT.COM_ATTRIBUTE_VECTOR._MT.Self(v) == nil"));
    EXPECT_TRUE(SCRIPT_CALL(_state).EvaluateBool(
        "KMT.COM_ATTRIBUTE_VECTOR._MT.Self({_Instance = KMT.NULL_CI}) == nil"));
}

TEST_F(ScriptMethodFrameTest, SelfOfAnotherClassIsRefused)
{
    COM_HANDLE other;
    other.CreateNamed(2, "container");
    ASSERT_FALSE(other.IsEmpty());
    SCRIPT_CALL call(_state);
    ASSERT_TRUE(PushComHandle(call, other));
    lua_setglobal(_state, "foreign");
    EXPECT_EQ(Evaluate("KMT.COM_ATTRIBUTE_VECTOR._MT.Probe(foreign, 2, 'abc', v)"), 0.0f);
    VM_SERVICE::Destroy();
    other.Release();
}

TEST_F(ScriptMethodFrameTest, BadArgumentRaisesTheFixedWords)
{
    STRING error;
    EXPECT_EQ(Run("ud:Probe(nil, 'abc', v)", &error), LUA_ERRRUN);
    EXPECT_NE(std::strstr(error.GetData(), "bad argument #1 to 'Probe' (number expected, got nil)"), nullptr)
        << error.GetData();
    const u16 references = _handle->GetReferenceCount();
    for (int i = 0; i < 100; ++i)
        Run("ud:Probe(nil, 'abc', v)");
    // The self copies made by the failing calls were released as the errors unwound.
    EXPECT_EQ(_handle->GetReferenceCount(), references);
}
} // namespace
} // namespace KMT
