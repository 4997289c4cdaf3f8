// Tests of the VM service: prepared states, protected sequences, locks, interfaces, the MEM
// allocator and the C++ exception bridge.
#include "script/vm_service.h"

#include "script/script_call.h"

#include "object_model/kernel_class_bank.h"

#include "core/manager_registry.h"
#include "core/mem.h"
#include "testing/temp_folder.h"
#include "testing/vm_scope.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace KMT
{
namespace
{
class VmServiceTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(_service, nullptr); }

    bool Check(const char* expression, i32 state = 0)
    {
        SCRIPT_CALL call(_service->GetState(state));
        return call.EvaluateBool(expression);
    }

    TESTING::VM_SCOPE _vm;
    VM_SERVICE* _service = _vm.GetService();
};

TEST_F(VmServiceTest, MainStateHasTheEngineEnvironment)
{
    ASSERT_NE(_service->GetState(0), nullptr);
    ASSERT_NE(_service->GetState(1), nullptr);
    EXPECT_EQ(_service->GetStateCount(), 2);
    EXPECT_EQ(FindManager("VM_SERVICE"), _service);
    const char* const truths[] = {
        "_VERSION == \"Lua 5.1\"",
        "io == nil and os == nil and package == nil",
        "type(print) == \"function\" and print(\"x\") == nil",
        "type(KMT.NULL_CI) == \"userdata\" and getmetatable(KMT.NULL_CI) == nil",
        "_sCtx == \"default_ctx\"",
        "type(KMR.FX) == \"table\" and next(KMR.FX) == nil",
        "type(KMR.__goCpt) == \"table\" and next(KMR.__goCpt) == nil",
        "type(KMScript) == \"table\" and type(KMTmp) == \"table\"",
        "type(_EmptyFunc) == \"function\" and type(ErrorHandler) == \"function\"",
        "string.gfind == string.gmatch and type(coroutine.create) == \"function\"",
        "type(debug.traceback) == \"function\" and type(table.insert) == \"function\"",
        "KMT.MINIMTCOM._MT == debug.getregistry().MINIMTCOM",
        "debug.getregistry().MINIMTCOM._nType == -1",
        "TableSize({1, 2, 3}) == 3 and CompareCI({_Instance = 1}, 1)",
        "type(KMT.VECTOR) == \"table\" and KMT.VECTOR.GetType() == 25",
    };
    for (const char* truth : truths)
        EXPECT_TRUE(Check(truth)) << truth;
}

TEST_F(VmServiceTest, BareStateHasTablesButNoLibraries)
{
    lua_State* bare = _service->GetState(1);
    SCRIPT_CALL call(bare);
    const char* first = "ok = (string == nil and table == nil and math == nil)";
    const char* second = "hasKmt = KMT ~= nil and KMR ~= nil and KMT.VECTOR ~= nil";
    EXPECT_EQ(call.RunBuffer(first, static_cast<i32>(strlen(first))), 0);
    EXPECT_EQ(call.RunBuffer(second, static_cast<i32>(strlen(second))), 0);
    SCRIPT_STATE_LOCK_SCOPE lock(bare);
    lua_getglobal(bare, "ok");
    lua_getglobal(bare, "hasKmt");
    EXPECT_TRUE(lua_toboolean(bare, -2));
    EXPECT_TRUE(lua_toboolean(bare, -1));
    lua_pop(bare, 2);
}

TEST_F(VmServiceTest, StatesAreLimitedToFifty)
{
    while (_service->GetStateCount() < VM_SERVICE::MAX_STATES)
        ASSERT_GE(_service->CreateState(2, true), 0);
    EXPECT_EQ(_service->CreateState(2, true), -1);
    EXPECT_EQ(_service->GetStateCount(), VM_SERVICE::MAX_STATES);
    EXPECT_EQ(_service->GetState(VM_SERVICE::MAX_STATES), nullptr);
}

TEST_F(VmServiceTest, FindStateLockKnowsOnlyTheServiceStates)
{
    lua_State* main = _service->GetState(0);
    EXPECT_NE(_service->FindStateLock(main), nullptr);
    EXPECT_NE(_service->FindStateLock(main), _service->FindStateLock(_service->GetState(1)));
    SCRIPT_STATE_LOCK_SCOPE lock(main);
    lua_State* thread = lua_newthread(main);
    EXPECT_EQ(_service->FindStateLock(thread), nullptr);
    lua_pop(main, 1);
}

TEST_F(VmServiceTest, ScriptInterfacesAreCountedPerTable)
{
    int a = 0, b = 0;
    EXPECT_TRUE(_service->BindScriptInterface("Cams", "One", &a));
    EXPECT_TRUE(_service->BindScriptInterface("Cams", "Two", &b));
    EXPECT_TRUE(Check("KMScript.Cams.__count__ == 2 and type(KMScript.Cams.One) == \"userdata\""));
    EXPECT_TRUE(_service->UnbindScriptInterface("Cams", "One"));
    EXPECT_TRUE(Check("KMScript.Cams.__count__ == 1 and KMScript.Cams.One == nil"));
    EXPECT_TRUE(_service->UnbindScriptInterface("Cams", "Two"));
    EXPECT_TRUE(Check("KMScript.Cams == nil"));
    EXPECT_TRUE(_service->UnbindScriptInterface("Cams", "Two"));
}

TEST_F(VmServiceTest, LuaMemoryComesFromMem)
{
    lua_State* main = _service->GetState(0);
    SCRIPT_STATE_LOCK_SCOPE lock(main);
    void* block = lua_newuserdata(main, 1000);
    if (MEM::PoolsEnabled())
    {
        EXPECT_TRUE(MEM::IsMemAddress(block));
    }
    lua_pop(main, 1);
}

TEST_F(VmServiceTest, CollectGarbageFreesUnreachableTables)
{
    SCRIPT_CALL call(_service->GetState(0));
    const char* text = "junk = {} for i = 1, 20000 do junk[i] = {i} end junk = nil";
    ASSERT_EQ(call.RunBuffer(text, static_cast<i32>(strlen(text))), 0);
    const float before = call.EvaluateFloat("collectgarbage(\"count\")");
    _service->CollectGarbage(0);
    const float after = call.EvaluateFloat("collectgarbage(\"count\")");
    EXPECT_LT(after, before / 2);
    _service->CollectGarbage(64);
}

TEST_F(VmServiceTest, RemoveClassTablesDropsTableAndMetatable)
{
    ASSERT_TRUE(Check("KMT.COLOR ~= nil and debug.getregistry().COLOR ~= nil"));
    MODULE_ABC* registry = MODULE_ABC::Get();
    _service->RemoveClassTables(0, registry->GetClassDescriptor(19));
    EXPECT_TRUE(Check("KMT.COLOR == nil and debug.getregistry().COLOR == nil"));
}

TEST_F(VmServiceTest, StackCheckStopsAtTheEngineLimit)
{
    lua_State* main = _service->GetState(0);
    SCRIPT_STATE_LOCK_SCOPE lock(main);
    EXPECT_TRUE(ScriptCheckStack(main, 10));
    EXPECT_TRUE(ScriptCheckStack(main, VM_SERVICE::MAX_C_STACK - lua_gettop(main)));
    EXPECT_FALSE(ScriptCheckStack(main, VM_SERVICE::MAX_C_STACK + 1));
    EXPECT_FALSE(ScriptCheckStack(main, -1));
}

int ThrowingFunction(lua_State*)
{
    throw std::runtime_error("engine refused");
}

int CountedCalls = 0;
int CountingFunction(lua_State* state)
{
    ++CountedCalls; // guarded by the state's lock
    lua_pushinteger(state, CountedCalls);
    return 1;
}

TEST_F(VmServiceTest, CppExceptionBecomesLuaErrorWithItsMessage)
{
    lua_State* main = _service->GetState(0);
    {
        SCRIPT_STATE_LOCK_SCOPE lock(main);
        PushEngineFunction(main, ThrowingFunction);
        lua_setglobal(main, "Thrower");
    }
    SCRIPT_CALL call(main);
    STRING error;
    EXPECT_EQ(call.RunBuffer("Thrower()", 9, &error), LUA_ERRRUN);
    EXPECT_NE(std::strstr(error.GetData(), "engine refused"), nullptr) << error.GetData();
    STRING caught;
    call.EvaluateExpression("select(2, pcall(Thrower))", caught);
    EXPECT_NE(std::strstr(caught.GetData(), "engine refused"), nullptr) << caught.GetData();
    EXPECT_EQ(lua_gettop(main), 0);
}

TEST_F(VmServiceTest, ProtectedSequenceReportsErrorsWithoutPanic)
{
    lua_State* main = _service->GetState(0);
    auto body = [](lua_State* state, void*) -> int
    {
        lua_pushnil(state);
        lua_gettable(state, -1); // indexing nil raises
        return 0;
    };
    STRING error;
    EXPECT_EQ(RunProtected(main, body, nullptr, 0, 0, &error), LUA_ERRRUN);
    EXPECT_NE(std::strstr(error.GetData(), "attempt to index"), nullptr) << error.GetData();
    EXPECT_EQ(lua_gettop(main), 0);
}

TEST_F(VmServiceTest, TwoThreadsShareStateZeroUnderItsLock)
{
    lua_State* main = _service->GetState(0);
    CountedCalls = 0;
    {
        SCRIPT_STATE_LOCK_SCOPE lock(main);
        PushEngineFunction(main, CountingFunction);
        lua_setglobal(main, "Count");
    }
    SCRIPT_CALL(main).RunBuffer("counter = 0 function CallCount() Count() end", 44);
    constexpr int ROUNDS = 2000;
    auto worker = [main]
    {
        SCRIPT_CALL call(main);
        const char* text = "counter = counter + 1 local t = {counter} Count()";
        for (int i = 0; i < ROUNDS; ++i)
            call.RunBuffer(text, static_cast<i32>(strlen(text)));
    };
    std::thread first(worker);
    std::thread second(worker);
    // One lock level only: the engine function gives it up, so the workers can enter meanwhile.
    auto callCount = [](lua_State* state, void*) -> int
    {
        lua_getglobal(state, "CallCount");
        lua_call(state, 0, 0);
        return 0;
    };
    for (int i = 0; i < ROUNDS; ++i)
    {
        _service->CollectGarbage(1);
        EXPECT_EQ(RunProtected(main, callCount, nullptr, 0, 0), 0);
    }
    first.join();
    second.join();
    EXPECT_EQ(SCRIPT_CALL(main).EvaluateFloat("counter"), 2.0f * ROUNDS);
    EXPECT_EQ(CountedCalls, 3 * ROUNDS);
    EXPECT_EQ(_service->FindStateLock(main)->GetOwner(), 0u);
}

TEST_F(VmServiceTest, DumpScriptSourceWritesAndAppends)
{
    const TESTING::TEMP_FOLDER temp("dump");
    const char* folder = temp.Path().c_str();
    _service->DumpScriptSource("Script", "Sub", "x = 1", 5, false); // no dump folder: nothing
    _service->SetDumpFolder(folder);
    _service->DumpScriptSource("Script", "Sub", "x = 1", 5, false);
    _service->DumpScriptSource("Script", "Sub", "y = 2", 5, true);
    const std::string path = std::string(folder) + "/Sub/Script.lua";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char buffer[128] = {};
    const size_t read = std::fread(buffer, 1, sizeof(buffer) - 1, file);
    std::fclose(file);
    EXPECT_EQ(read, 60u);
    EXPECT_STREQ(buffer, "x = 1\n-- ############################################\n\ny = 2");
    _service->DumpScriptSource("Script", "Sub", "z = 3", 5, false);
    file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::memset(buffer, 0, sizeof(buffer));
    EXPECT_EQ(std::fread(buffer, 1, sizeof(buffer) - 1, file), 5u);
    std::fclose(file);
}

TEST_F(VmServiceTest, PushGlobalPathLeavesContainerAndKey)
{
    lua_State* main = _service->GetState(0);
    SCRIPT_CALL(main).RunBuffer("A = {B = {C = 7}} N = 3", 23);
    struct CASE
    {
        const char* _path;
        bool _table;
        const char* _lookup; // expected value of container[key] as text, or null
    };
    const CASE cases[] = {
        {"A.B.C", true, "7"}, {"A.X.C", false, nullptr}, {"N.x", false, nullptr}, {"N", true, "3"}};
    for (const CASE& item : cases)
    {
        struct CONTEXT
        {
            const CASE* _case;
            bool _table;
            STRING _value;
        } context{&item, false, {}};
        auto body = [](lua_State* state, void* data) -> int
        {
            auto& c = *static_cast<CONTEXT*>(data);
            lua_pushnil(state);
            c._table = PushGlobalPath(state, c._case->_path);
            if (c._table)
            {
                lua_gettable(state, -2);
                SCRIPT_CALL(state).DescribeStack(c._value, true);
            }
            return 0;
        };
        ASSERT_EQ(RunProtected(main, body, &context, 0, 0), 0) << item._path;
        EXPECT_EQ(context._table, item._table) << item._path;
        if (item._lookup)
        {
            EXPECT_STREQ(context._value.GetData(), item._lookup) << item._path;
        }
    }
}
} // namespace
} // namespace KMT
