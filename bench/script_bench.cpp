// Script binding benchmarks, each beside a peer on a bare Lua state of the same library: running
// a small buffer, calls of an engine function from a script loop, and a value method.
#include "script/com_declarations_vm.h"
#include "script/script_call.h"
#include "script/script_value_types.h"
#include "script/vm_service.h"

#include "object_model/class_registry.h"
#include "object_model/kernel_class_bank.h"

#include <benchmark/benchmark.h>
#include <lua5.1/lua.hpp>

#include <cstring>

namespace
{
using namespace KMT;

int s_calls = 0;
int CountCall(lua_State*)
{
    ++s_calls;
    return 0;
}

lua_State* EngineState()
{
    SetComScriptHooks(GetScriptComHooks());
    KERNEL_CLASS_MODULE::Create();
    VM_SERVICE* service = VM_SERVICE::Create();
    lua_State* state = service->GetState(0);
    PushEngineFunction(state, CountCall);
    lua_setglobal(state, "Count");
    return state;
}

lua_State* PlainState()
{
    lua_State* state = luaL_newstate();
    luaL_openlibs(state);
    lua_pushcfunction(state, CountCall);
    lua_setglobal(state, "Count");
    return state;
}

const char* const SMALL_TEXT = "local x = 1 for i = 1, 10 do x = x + i end";
const char* const CALL_LOOP = "for i = 1, 1000 do Count() end";

void BM_RunBuffer(benchmark::State& state)
{
    SCRIPT_CALL call(EngineState());
    for (auto _ : state)
        benchmark::DoNotOptimize(call.RunBuffer(SMALL_TEXT, static_cast<i32>(std::strlen(SMALL_TEXT))));
}
BENCHMARK(BM_RunBuffer);

void BM_RunBufferPeerPlainLua(benchmark::State& state)
{
    lua_State* lua = PlainState();
    for (auto _ : state)
    {
        luaL_loadbuffer(lua, SMALL_TEXT, std::strlen(SMALL_TEXT), "Buffer");
        benchmark::DoNotOptimize(lua_pcall(lua, 0, LUA_MULTRET, 0));
    }
    lua_close(lua);
}
BENCHMARK(BM_RunBufferPeerPlainLua);

void BM_EngineFunctionCalls(benchmark::State& state)
{
    lua_State* lua = EngineState();
    SCRIPT_CALL call(lua);
    SCRIPT_STATE_LOCK_SCOPE lock(lua);
    luaL_loadbuffer(lua, CALL_LOOP, std::strlen(CALL_LOOP), "Loop");
    for (auto _ : state)
    {
        lua_pushvalue(lua, -1);
        lua_pcall(lua, 0, 0, 0);
    }
    lua_pop(lua, 1);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_EngineFunctionCalls);

void BM_EngineFunctionCallsPeerPlainLua(benchmark::State& state)
{
    lua_State* lua = PlainState();
    luaL_loadbuffer(lua, CALL_LOOP, std::strlen(CALL_LOOP), "Loop");
    for (auto _ : state)
    {
        lua_pushvalue(lua, -1);
        lua_pcall(lua, 0, 0, 0);
    }
    lua_close(lua);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_EngineFunctionCallsPeerPlainLua);

void BM_VectorLengthMethod(benchmark::State& state)
{
    lua_State* lua = EngineState();
    SCRIPT_STATE_LOCK_SCOPE lock(lua);
    const float value[4] = {3, 4, 0, 0};
    PushValueObject(lua, value, MODULE_ABC::Get()->GetClassDescriptor(CLASS_VECTOR));
    lua_setglobal(lua, "v");
    const char* loop = "local s = 0 for i = 1, 1000 do s = s + v:Length() end";
    luaL_loadbuffer(lua, loop, std::strlen(loop), "Loop");
    for (auto _ : state)
    {
        lua_pushvalue(lua, -1);
        lua_pcall(lua, 0, 0, 0);
    }
    lua_pop(lua, 1);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_VectorLengthMethod);

void BM_VectorLengthPeerPlainLua(benchmark::State& state)
{
    lua_State* lua = PlainState();
    const char* loop =
        "local v = {3, 4, 0} local s = 0 for i = 1, 1000 do s = s + math.sqrt(v[1] * v[1] + v[2] * v[2] "
        "+ v[3] * v[3]) end";
    luaL_loadbuffer(lua, loop, std::strlen(loop), "Loop");
    for (auto _ : state)
    {
        lua_pushvalue(lua, -1);
        lua_pcall(lua, 0, 0, 0);
    }
    lua_close(lua);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_VectorLengthPeerPlainLua);
} // namespace

BENCHMARK_MAIN();
