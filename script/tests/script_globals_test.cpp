// Tests of the engine's global script functions: instance creation and lookup, handle release,
// value objects, files, breakpoints, interface calls, bounded event sends and math.random.
#include "script/script_globals.h"

#include "script/script_call.h"
#include "script/script_interface.h"
#include "script/script_services.h"
#include "script/value_array.h"
#include "script/vm_service.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_database.h"
#include "object_model/com_destroyer.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"
#include "object_model/com_service.h"
#include "object_model/kernel_class_bank.h"
#include "testing/temp_folder.h"
#include "testing/vm_scope.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace KMT
{
namespace
{
constexpr i32 CONTAINER_CLASS = 2;

class SUM_INTERFACE : public SCRIPT_INTERFACE
{
public:
    SUM_INTERFACE() { _description._functions.PushBack({static_cast<i32>(HashName("Sum")), Sum}); }
    const SCRIPT_INTERFACE_DESCRIPTION* GetDescription() const override { return &_description; }

private:
    static bool Sum(SCRIPT_INTERFACE*, VALUE_ARRAY& arguments, VALUE_ARRAY& results)
    {
        float total = 0.0f;
        for (u32 i = 0; i < arguments.GetCount(); ++i)
            total += arguments[i]._values[0];
        results.PushFloat(total);
        return true;
    }
    SCRIPT_INTERFACE_DESCRIPTION _description;
};

class ScriptGlobalsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _container = MODULE_ABC::Get()->GetClassDescriptor(CONTAINER_CLASS);
        ASSERT_NE(_container, nullptr);
    }

    i32 Run(const std::string& text, std::string* error = nullptr)
    {
        STRING message;
        const i32 status =
            SCRIPT_CALL(_state).RunBuffer(text.c_str(), static_cast<i32>(text.size()), &message);
        if (error != nullptr)
            *error = message.GetData();
        return status;
    }
    // Runs "result = <expression>" and answers the result as text.
    std::string Eval(const std::string& expression)
    {
        std::string error;
        EXPECT_EQ(Run("result = tostring(" + expression + ")", &error), 0) << error;
        lua_getglobal(_state, "result");
        std::string text = lua_isstring(_state, -1) ? lua_tostring(_state, -1) : "";
        lua_pop(_state, 1);
        return text;
    }

    TESTING::VM_SCOPE _vm{TESTING::VM_SCOPE::SERVICES::INTERFACES};
    VM_SERVICE* _service = _vm.GetService();
    lua_State* _state = _vm.GetState();
    COM_CLASS_DESCRIPTOR* _container = nullptr;
};

TEST_F(ScriptGlobalsTest, SmallAnswers)
{
    EXPECT_EQ(Eval("bitmask(6, 3)"), "2");
    EXPECT_EQ(Eval("GetLuaMem()"), "0");
    EXPECT_EQ(Eval("getgccount() > 0"), "true");
    EXPECT_EQ(Eval("IsCompatible(2, 2)"), "true");
    EXPECT_EQ(Eval("IsCompatible(2, 1)"), "true");
    EXPECT_EQ(Eval("IsCompatible(1, 2)"), "false");
    EXPECT_EQ(Eval("GetDbTypeFromName('COMMUNICATOR_CONTAINER')"), "2");
    EXPECT_EQ(Eval("GetDbTypeFromName('NO_SUCH_CLASS')"), "0");
    // assert and its aliases never stop a script
    EXPECT_EQ(Eval("(function() assert(false, 'x') KMT_Error(nil) KMT_Warning(1) return 'went on' end)()"),
              "went on");
}

TEST_F(ScriptGlobalsTest, RandomFollowsItsGeneratorAndChecksArguments)
{
    _service->GetRandomState() = 0;
    const std::string first = Eval("math.random()");
    EXPECT_EQ(_service->GetRandomState(), 1013904223u);
    u32 state = 0;
    const float expected = NextScriptRandom(state);
    EXPECT_FLOAT_EQ(std::stof(first), expected);
    EXPECT_GE(expected, 0.0f);
    EXPECT_LT(expected, 1.0f);
    ASSERT_EQ(Run("math.randomseed(42) a = {math.random(10), math.random(3, 5), math.random()} "
                  "math.randomseed(42) b = {math.random(10), math.random(3, 5), math.random()} "
                  "same = a[1] == b[1] and a[2] == b[2] and a[3] == b[3] "
                  "inrange = a[1] >= 1 and a[1] <= 10 and a[2] >= 3 and a[2] <= 5"),
              0);
    EXPECT_EQ(Eval("same"), "true");
    EXPECT_EQ(Eval("inrange"), "true");
    struct CASE
    {
        const char* call;
        const char* message;
    };
    const CASE errors[] = {{"math.random(0)", "interval is empty"},
                           {"math.random(5, 4)", "interval is empty"},
                           {"math.random(1, 2, 3)", "wrong number of arguments"}};
    for (const CASE& c : errors)
    {
        std::string error;
        EXPECT_NE(Run(c.call, &error), 0) << c.call;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST_F(ScriptGlobalsTest, Breakpoints)
{
    ASSERT_EQ(Run("AddBreakpoint('a.lua', 3) AddBreakpoint('b.lua', 7) AddBreakpoint({}, 9)"), 0);
    EXPECT_EQ(Eval("GetBreakpointCount()"), "3");
    EXPECT_EQ(Eval("GetBreakpointInfo(1)"), "Id:1 - b.lua Line:7");
    EXPECT_EQ(Eval("GetBreakpointInfo(2)"), "Id:2 - Bad string parameter Line:9");
    EXPECT_EQ(Eval("GetBreakpointInfo(-1)"), "No Breakpoint here.");
    ASSERT_EQ(Run("RemoveBreakpoint(7) RemoveBreakpoint(-1)"), 0);
    EXPECT_EQ(Eval("GetBreakpointCount()"), "3");
    ASSERT_EQ(Run("RemoveBreakpoint(0)"), 0);
    EXPECT_EQ(Eval("GetBreakpointInfo(0)"), "Id:0 - Bad string parameter Line:9");
    EXPECT_EQ(Eval("GetBreakpointCount()"), "2");
}

TEST_F(ScriptGlobalsTest, NewOsMakesNamedRunTimeInstancesAndLookupsFindThem)
{
    const i32 next = _container->PeekNextInstanceId();
    ASSERT_EQ(Run("a = NewOS('alpha', 2, 0) b = NewOS('beta', 2, 0)"), 0);
    EXPECT_EQ(Eval("HasHandle(a)"), "true");
    EXPECT_EQ(Eval("a == b"), "false");
    EXPECT_EQ(Eval("a == RetrieveByName(2, 'alpha')"), "true");
    EXPECT_EQ(Eval("RetrieveByName(2, 'nobody')"), "nil");
    EXPECT_EQ(Eval("TryNewOS('x', 2, 0)"), "nil");
    // Only archive-backed instances have a stored id to answer.
    EXPECT_EQ(Eval("GetDbIdFromTypeAndName('COMMUNICATOR_CONTAINER', 'beta')"), "0");
    EXPECT_EQ(Eval("GetDbIdFromTypeAndName('NO_SUCH_CLASS', 'beta')"), "0");
    EXPECT_EQ(Eval("Retrieve(2, " + std::to_string(next) + ") == a"), "true");
    EXPECT_EQ(Eval("NewOS('again', 2, " + std::to_string(next) + ") == a"), "true");
    std::string error;
    EXPECT_NE(Run("HasHandle(5)", &error), 0);
    EXPECT_NE(error.find("COM_INSTANCE expected"), std::string::npos) << error;
    EXPECT_NE(Run("NewOS({}, 2, 0)", &error), 0);
    EXPECT_NE(error.find("string expected, got table"), std::string::npos) << error;
}

TEST_F(ScriptGlobalsTest, HandlesHeldByScriptsAreReleasedWhenCollected)
{
    // Records leave their class's table when a destroyer takes them; its passes run here.
    COM_DESTROYER::Destroy();
    COM_SERVICE::Get()->SetSwitch(COM_SERVICE::SWITCH_DESTROYER_THREAD_OFF, 1);
    COM_DESTROYER::Create();
    const u32 before = _container->GetInstanceCount();
    ASSERT_EQ(Run("held = {} for i = 1, 20 do held[i] = NewOS('', 2, 0) end"), 0);
    EXPECT_EQ(_container->GetInstanceCount(), before + 20);
    ASSERT_EQ(Run("held = nil collectgarbage()"), 0);
    EXPECT_EQ(_container->GetInstanceCount(), before);
    ASSERT_EQ(Run("kept = NewOS('kept', 2, 0)"), 0);
    EXPECT_EQ(_container->GetInstanceCount(), before + 1);
    VM_SERVICE::Destroy();
    EXPECT_EQ(_container->GetInstanceCount(), before);
    _service = VM_SERVICE::Create();
    _state = _service->GetState(0);
    COM_DESTROYER::Destroy();
    COM_SERVICE::Get()->SetSwitch(COM_SERVICE::SWITCH_DESTROYER_THREAD_OFF, 0);
}

TEST_F(ScriptGlobalsTest, ControllersNeedAControllerClass)
{
    ASSERT_EQ(
        Run("KMR.plain = {} CreateController('plain', 2) DestroyController('') DestroyController('none')"),
        0);
    EXPECT_EQ(Eval("KMR.plain._Instance"), "nil");
    ASSERT_EQ(Run("KMR.gone = {_Instance = NewOS('gone', 2, 0)} setmetatable(KMR.gone, {}) "
                  "DestroyController('gone')"),
              0);
    EXPECT_EQ(Eval("KMR.gone._Instance == nil and getmetatable(KMR.gone) == nil"), "true");
}

TEST_F(ScriptGlobalsTest, ValueObjectsAndTheirBuffers)
{
    EXPECT_EQ(Eval("#GetSimpleTypeBuffer(NewSimpleType('v', 25))"), "16");
    ASSERT_EQ(Run("v = NewVector(1, 2, 3) w = NewSimpleTypeFromBuffer(GetSimpleTypeBuffer(v), 25)"), 0);
    EXPECT_EQ(Eval("GetSimpleTypeBuffer(w) == GetSimpleTypeBuffer(v)"), "true");
    // A short buffer still gives a value of the class's full size.
    ASSERT_EQ(Run("short = NewSimpleTypeFromBuffer('ab', 25)"), 0);
    EXPECT_EQ(Eval("#GetSimpleTypeBuffer(short)"), "16");
    EXPECT_EQ(Eval("NewSimpleType('x', 2)"), "nil");
    std::string error;
    EXPECT_NE(Run("NewSimpleTypeFromBuffer(5, 25)", &error), 0);
    EXPECT_NE(error.find("string expected, got number"), std::string::npos) << error;
}

TEST_F(ScriptGlobalsTest, BuffersGoToFilesAndBack)
{
    const TESTING::TEMP_FOLDER temp("globals");
    const std::filesystem::path folder = temp.Path();
    const std::string path = (folder / "out.bin").string();
    ASSERT_EQ(Run("WriteBufferToFile('one\\0two', '" + path + "')"), 0);
    EXPECT_EQ(std::filesystem::file_size(path), 7u);
    EXPECT_EQ(Eval("ReadBufferFromFile('" + path + "') == 'one\\0two'"), "true");
    ASSERT_EQ(Run("WriteBufferToFile('x', '" + path + "')"), 0);
    EXPECT_EQ(std::filesystem::file_size(path), 1u);
    EXPECT_EQ(Eval("ReadBufferFromFile('" + (folder / "missing").string() + "')"), "");
    std::string error;
    EXPECT_NE(Run("WriteBufferToFile(12, '" + path + "')", &error), 0);
    EXPECT_NE(error.find("bad argument #1 to 'WriteBufferToFile' (string expected, got number)"),
              std::string::npos)
        << error;
}

TEST_F(ScriptGlobalsTest, CppCallDispatchesToBoundInterfaces)
{
    SUM_INTERFACE sum;
    ASSERT_TRUE(sum.Bind("Maths", "Adder"));
    EXPECT_EQ(Eval("CppCall(KMScript.Maths.Adder, 'Sum', 1, 2, 3.5)"), "6.5");
    EXPECT_EQ(Eval("select('#', CppCall(KMScript.Maths.Adder, 'Missing', 1))"), "0");
    EXPECT_EQ(Eval("select('#', CppCall({}, 'Sum', 1))"), "0");
    EXPECT_EQ(Eval("select('#', CppCall(5, 'Sum', 1))"), "0");
    // More values than an argument list holds answer nothing.
    EXPECT_EQ(
        Eval("select('#', CppCall(KMScript.Maths.Adder, 'Sum', 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,"
             "19,20,21,22,23,24,25,26,27,28,29,30,31,32))"),
        "0");
    ASSERT_EQ(Run("stale = KMScript.Maths.Adder"), 0);
    sum.Unbind();
    EXPECT_EQ(Eval("select('#', CppCall(stale, 'Sum', 1))"), "1");
}

TEST_F(ScriptGlobalsTest, SendEventBoundsItsCount)
{
    ASSERT_EQ(Run("h = NewOS('target', 2, 0) SendEvent(h, 'OnThing', 1) SendEvent({_Instance = h}, 1, "
                  "'OnOther', 2)"),
              0);
    std::string error;
    EXPECT_NE(Run("SendEvent(h, 'OnThing', 5)", &error), 0);
    EXPECT_NE(error.find("out of range"), std::string::npos) << error;
    EXPECT_NE(Run("SendEvent(h, 'OnThing', -1)", &error), 0);
    EXPECT_NE(Run("SendEvent(h, 'OnThing', 100000)", &error), 0);
}
} // namespace
} // namespace KMT
