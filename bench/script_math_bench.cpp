// KMT.MATH.Sin called from a script loop beside math.sin of a plain state of the same Lua library.
#include "script/kernel_classes/math_class.h"
#include "script/vm_service.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/kernel_class_bank.h"

#include <benchmark/benchmark.h>
#include <lua5.1/lua.hpp>

#include <cstring>

namespace
{
using namespace KMT;

constexpr i32 LOOP_CALLS = 1000;

// Bank 1000 holding only MATH, then the VM whose class tables include it.
lua_State* MathState()
{
    static COM_CLASS_DESCRIPTOR* s_slots[37];
    static bool s_registered = false;
    KERNEL_CLASS_MODULE::Create();
    MODULE_ABC* registry = MODULE_ABC::Get();
    if (!s_registered)
    {
        static COM_CLASS_MODULE s_module(1000, registry);
        s_module.AttachBank(s_slots, 37);
        const COM_CLASS_ROW rows[] = {{MATH::CLASS_ID, "MATH", FORM_SINGLETON, NO_PARENT, MATH::INSTANCE_SIZE,
                                       MATH::Declare, 0, 0, 0, 4}};
        RegisterClassRows(registry, rows);
        s_module.FinaliseClasses();
        s_registered = true;
    }
    VM_SERVICE::Destroy();
    return VM_SERVICE::Create()->GetState(0);
}

void RunLoop(benchmark::State& state, lua_State* lua, const char* loop)
{
    if (luaL_loadbuffer(lua, loop, std::strlen(loop), "Loop") != 0)
    {
        state.SkipWithError(lua_tostring(lua, -1));
        return;
    }
    for (auto _ : state)
    {
        lua_pushvalue(lua, -1);
        if (lua_pcall(lua, 0, 0, 0) != 0)
        {
            state.SkipWithError(lua_tostring(lua, -1));
            break;
        }
    }
    lua_pop(lua, 1);
    state.SetItemsProcessed(state.iterations() * LOOP_CALLS);
}

void BM_MathSinFromScript(benchmark::State& state)
{
    lua_State* lua = MathState();
    SCRIPT_STATE_LOCK_SCOPE lock(lua);
    RunLoop(state, lua, "local s = 0 for i = 1, 1000 do s = s + KMT.MATH.Sin(i) end");
}
BENCHMARK(BM_MathSinFromScript);

void BM_MathSinPeerPlainLua(benchmark::State& state)
{
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    RunLoop(state, lua, "local s = 0 for i = 1, 1000 do s = s + math.sin(i) end");
    lua_close(lua);
}
BENCHMARK(BM_MathSinPeerPlainLua);
} // namespace

BENCHMARK_MAIN();
