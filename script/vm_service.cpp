// VM_SERVICE: creation and preparation of the Lua states, their locks, the protected-call
// helpers, garbage collection, interface binding and the handle sweep of script tables.
#include "script/vm_service.h"

#include "script/attribute_container_methods.h"
#include "script/com_declarations_vm.h"
#include "script/communicator_script_methods.h"
#include "script/lua_class_wrappers.h"
#include "script/rozo/rozo.h"
#include "script/script_globals.h"
#include "script/script_call.h"
#include "script/script_collection.h"
#include "script/script_event_controller.h"
#include "script/script_jobs.h"
#include "script/script_value_types.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_handle.h"

#include "kernel/io/file.h"

#include "core/manager_registry.h"
#include "core/mem.h"

#include <lua5.1/lua.hpp>

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

namespace KMT
{
VM_SERVICE* VM_SERVICE::s_instance = nullptr;

namespace
{
// The registry key of each state's dispatcher of protected sequences.
char s_dispatcherKey;

struct PROTECTED_CALL
{
    SCRIPT_PROTECTED_BODY _body;
    void* _context;
};

void* AllocateForLua(void*, void* pointer, size_t, size_t newSize)
{
    if (newSize == 0)
    {
        MEM::Free(pointer);
        return nullptr;
    }
    if (newSize > 0xFFFFFFF0u)
        return nullptr;
    return MEM::Reallocate(pointer, static_cast<u32>(newSize));
}

// Reached only by an error outside every protected call; Lua then ends the program.
int ScriptPanic(lua_State* state)
{
    const char* message = lua_tostring(state, -1);
    std::fprintf(stderr, "Script Error : %s\n", message ? message : "?");
    std::fflush(stderr);
    return 0;
}

// Runs an engine body, turning a C++ exception into a Lua error (the C++ build of Lua would
// otherwise swallow it without a message).
int RunGuarded(lua_State* state, SCRIPT_PROTECTED_BODY body, void* context)
{
    char message[256];
    message[0] = 0;
    bool failed = false;
    int results = 0;
    try
    {
        results = body(state, context);
    }
    catch (const std::exception& exception)
    {
        std::snprintf(message, sizeof(message), "%s", exception.what());
        failed = true;
    }
    if (failed)
        return luaL_error(state, "%s", message);
    return results;
}

int ProtectedDispatcher(lua_State* state)
{
    auto* call = static_cast<PROTECTED_CALL*>(lua_touserdata(state, 1));
    lua_remove(state, 1);
    if (call == nullptr)
        return 0;
    return RunGuarded(state, call->_body, call->_context);
}

int CallFunctionBody(lua_State* state, void* context)
{
    return reinterpret_cast<int (*)(lua_State*)>(context)(state);
}

// Gives up one level of the state's lock for a scope when the calling thread holds it.
class SCRIPT_LOCK_LEVEL_RELEASE
{
public:
    explicit SCRIPT_LOCK_LEVEL_RELEASE(lua_State* state)
    {
        VM_SERVICE* service = VM_SERVICE::Get();
        _lock = service ? service->FindStateLock(state) : nullptr;
        if (_lock != nullptr && _lock->IsOwnedByCurrentThread())
            _lock->Unlock();
        else
            _lock = nullptr;
    }
    ~SCRIPT_LOCK_LEVEL_RELEASE()
    {
        if (_lock != nullptr)
            _lock->Lock();
    }
    SCRIPT_LOCK_LEVEL_RELEASE(const SCRIPT_LOCK_LEVEL_RELEASE&) = delete;
    SCRIPT_LOCK_LEVEL_RELEASE& operator=(const SCRIPT_LOCK_LEVEL_RELEASE&) = delete;

private:
    SCRIPT_STATE_LOCK* _lock;
};

// The handle metamethods of the default metatable.
COM_HANDLE* CheckHandleArgument(lua_State* state, int index)
{
    if (lua_type(state, index) != LUA_TUSERDATA || lua_objlen(state, index) < sizeof(COM_HANDLE))
        luaL_argerror(state, index, "COM_INSTANCE expected");
    return static_cast<COM_HANDLE*>(lua_touserdata(state, index));
}

int DoNothing(lua_State*)
{
    return 0;
}

const char* const PRELUDE[] = {
    "print = function (txt) end",
    "ShowTable = function (Table) for i, v in pairs(Table) do print (i) print (v) print (\"-------\") end "
    "end",
    "TableSize = function (Table) local x = 0 for i, v in pairs(Table) do x=x+1 end return x end",
    "function try(what) status, result = pcall(what[1]) if not status then if what[2] ~= nil then "
    "what[2](result) else print('LUA ERROR caught: ' .. result) end end return result end",
    "function catch(what) return what[1] end",
    "NilVariableAndGarbage = function (Variable) Variable = nil collectgarbage() end",
    "EndVarFreedom = function () collectgarbage() end",
    "CompareCI = function (op1, op2) local A = op1 local B = op2 if (type(A) == \"table\") and (A._Instance "
    "~= nil) then A = op1._Instance end if (type(B) == \"table\") and (B._Instance ~= nil) then B = "
    "op2._Instance end return A == B end",
    "get_event = function (table, key) local h h = getmetatable(table) local v = rawget(h, key) if v ~= nil "
    "then return v else return (GetFunc(table, key)) end end",
};

const char* const CLOSING_TEXTS[] = {
    "NewVector = function (x, y, z) local v = NewSimpleType(\"v\", 25) v:SetXYZ(x, y, z) return v end",
    "controllerMT={__index=function(table,key) local tableInst=rawget(table, \"_instance\") local "
    "prototypeName=rawget(table,\"_prototypeName\") local tableNodes=tableInst[\"nodes\"] return "
    "tableNodes[prototypeName][key] or table._Instance[key] end}",
};

struct PREPARE_CONTEXT
{
    VM_SERVICE* _service;
    i32 _stateIndex;
    i32 _threshold;
    bool _bare;
};

void OpenLibrary(lua_State* state, lua_CFunction open, const char* name)
{
    lua_pushcfunction(state, open);
    lua_pushstring(state, name);
    lua_call(state, 1, 0);
}

void SetNewTable(lua_State* state, int tableIndex, const char* key)
{
    lua_newtable(state);
    lua_setfield(state, tableIndex, key);
}

void InitStateTables(lua_State* state, VM_SERVICE* service, const PREPARE_CONTEXT& prepare)
{
    lua_newtable(state);
    lua_setglobal(state, service->GetClassTableName().GetData());
    lua_newtable(state);
    const int named = lua_gettop(state);
    SetNewTable(state, named, "FX");
    SetNewTable(state, named, "__goCpt");
    lua_setglobal(state, service->GetNamedInstanceTableName().GetData());
    lua_newtable(state);
    lua_setglobal(state, service->GetInterfaceTableName().GetData());
    lua_newtable(state);
    lua_setglobal(state, service->GetTemporaryTableName().GetData());

    lua_getglobal(state, service->GetClassTableName().GetData());
    void* null = lua_newuserdata(state, sizeof(COM_HANDLE));
    std::memset(null, 0, sizeof(COM_HANDLE));
    lua_setfield(state, -2, "NULL_CI");
    lua_pop(state, 1);

    const luaL_Reg handleMethods[] = {
        {"__eq", VM_SERVICE::HandleEquals}, {"__gc", VM_SERVICE::HandleCollect}, {nullptr, nullptr}};
    VM_SERVICE::RegisterClassTables(state, service->GetDefaultMetatableName().GetData(), -1, handleMethods);

    RunScriptText(state, "_ALERT = function(message) assert (message) end");
    STRING empty = service->GetEmptyFunctionName();
    empty.AppendCString(" = function() end");
    RunScriptText(state, empty.GetData());

    GenerateAllClassWrappers(prepare._stateIndex, state, prepare._threshold, !prepare._bare);
}

int PrepareBody(lua_State* state)
{
    const PREPARE_CONTEXT& prepare = *static_cast<PREPARE_CONTEXT*>(lua_touserdata(state, 1));
    lua_settop(state, 0);
    lua_pushlightuserdata(state, &s_dispatcherKey);
    lua_pushcfunction(state, ProtectedDispatcher);
    lua_rawset(state, LUA_REGISTRYINDEX);

    if (!prepare._bare)
    {
        OpenLibrary(state, luaopen_base, "");
        InstallScriptLoaders(state);
        OpenLibrary(state, luaopen_table, LUA_TABLIBNAME);
        OpenLibrary(state, luaopen_string, LUA_STRLIBNAME);
        OpenLibrary(state, luaopen_math, LUA_MATHLIBNAME);
        OpenLibrary(state, luaopen_debug, LUA_DBLIBNAME);
        lua_getglobal(state, LUA_STRLIBNAME);
        lua_getfield(state, -1, "gmatch");
        lua_setfield(state, -2, "gfind");
        lua_settop(state, 0);
    }
    return 0;
}

int PrepareGlobalsBody(lua_State* state, void* context)
{
    const PREPARE_CONTEXT& prepare = *static_cast<PREPARE_CONTEXT*>(context);
    VM_SERVICE* service = prepare._service;
    InstallEngineGlobalFunctions(state);
    PushEngineFunction(state, DoNothing);
    lua_setglobal(state, "ErrorHandler");
    lua_getglobal(state, "GetFunc");
    if (lua_isnil(state, -1))
    {
        PushEngineFunction(state, GetFunc);
        lua_setglobal(state, "GetFunc");
    }
    lua_pop(state, 1);
    lua_atpanic(state, ScriptPanic);

    for (const char* text : PRELUDE)
        RunScriptText(state, text);
    InitStateTables(state, service, prepare);

    STRING contextText = service->GetContextVariableName();
    contextText.AppendCString(" = \"default_ctx\"");
    RunScriptText(state, contextText.GetData());
    for (const char* text : CLOSING_TEXTS)
        RunScriptText(state, text);
    // The template library comes last: it captures the tables the texts above made.
    RunNamedScriptText(state, GetRozoSource(), GetRozoSourceLength(), ROZO_CHUNK_NAME);
    return 0;
}

// One level of a table walk of ReleaseHandlesInGlobalTable; answers whether the handle held
// under "_Instance" was released.
bool ReleaseHandlesInTable(lua_State* state, int table, i32 keptClassId, i32 depth)
{
    constexpr i32 MAX_DEPTH = 32;
    bool releasedInstance = false;
    bool restart = true;
    while (restart)
    {
        restart = false;
        if (!ScriptCheckStack(state, 4))
            return releasedInstance;
        lua_pushnil(state);
        while (lua_next(state, table) != 0)
        {
            const int value = lua_gettop(state);
            if (lua_type(state, value) == LUA_TTABLE && depth < MAX_DEPTH)
            {
                if (ReleaseHandlesInTable(state, value, keptClassId, depth + 1))
                {
                    lua_pop(state, 1);
                    lua_pushnil(state);
                    lua_rawset(state, table);
                    restart = true;
                    break;
                }
            }
            else if (lua_type(state, value) == LUA_TUSERDATA &&
                     lua_objlen(state, value) >= sizeof(COM_HANDLE))
            {
                const i32 classId = GetValueClassId(state, value);
                MODULE_ABC* registry = MODULE_ABC::Get();
                const COM_CLASS_DESCRIPTOR* descriptor =
                    registry ? registry->GetClassDescriptor(classId) : nullptr;
                if (descriptor != nullptr && classId != keptClassId && descriptor->IsA(CLASS_COMMUNICATOR))
                {
                    if (lua_type(state, value - 1) == LUA_TSTRING &&
                        std::strcmp(lua_tostring(state, value - 1), "_Instance") == 0)
                        releasedInstance = true;
                    static_cast<COM_HANDLE*>(lua_touserdata(state, value))->Release();
                }
            }
            lua_pop(state, 1);
        }
    }
    return releasedInstance;
}

struct RELEASE_CONTEXT
{
    const char* _name;
    i32 _keptClassId;
};

int ReleaseHandlesBody(lua_State* state, void* context)
{
    const RELEASE_CONTEXT& release = *static_cast<RELEASE_CONTEXT*>(context);
    if (release._name == nullptr)
        return 0;
    lua_getglobal(state, release._name);
    if (lua_type(state, -1) == LUA_TTABLE)
        ReleaseHandlesInTable(state, lua_gettop(state), release._keptClassId, 0);
    return 0;
}

struct INTERFACE_CONTEXT
{
    VM_SERVICE* _service;
    const char* _table;
    const char* _entry;
    void* _interface;
};

int BindInterfaceBody(lua_State* state, void* context)
{
    const INTERFACE_CONTEXT& bind = *static_cast<INTERFACE_CONTEXT*>(context);
    lua_getglobal(state, bind._service->GetInterfaceTableName().GetData());
    if (lua_type(state, -1) != LUA_TTABLE)
        return 0;
    const int interfaces = lua_gettop(state);
    lua_getfield(state, interfaces, bind._table);
    if (lua_type(state, -1) != LUA_TTABLE)
    {
        lua_pop(state, 1);
        lua_newtable(state);
        lua_pushinteger(state, 0);
        lua_setfield(state, -2, "__count__");
        lua_pushvalue(state, -1);
        lua_setfield(state, interfaces, bind._table);
    }
    lua_pushlightuserdata(state, bind._interface);
    lua_setfield(state, -2, bind._entry);
    lua_getfield(state, -1, "__count__");
    const lua_Integer count = lua_tointeger(state, -1);
    lua_pop(state, 1);
    lua_pushinteger(state, count + 1);
    lua_setfield(state, -2, "__count__");
    return 0;
}

int UnbindInterfaceBody(lua_State* state, void* context)
{
    const INTERFACE_CONTEXT& bind = *static_cast<INTERFACE_CONTEXT*>(context);
    lua_getglobal(state, bind._service->GetInterfaceTableName().GetData());
    if (lua_type(state, -1) != LUA_TTABLE)
        return 0;
    const int interfaces = lua_gettop(state);
    lua_getfield(state, interfaces, bind._table);
    if (lua_type(state, -1) != LUA_TTABLE)
        return 0;
    lua_pushnil(state);
    lua_setfield(state, -2, bind._entry);
    lua_getfield(state, -1, "__count__");
    const lua_Integer count = lua_tointeger(state, -1);
    lua_pop(state, 1);
    lua_pushinteger(state, count - 1);
    lua_setfield(state, -2, "__count__");
    if (count <= 1)
    {
        lua_pushnil(state);
        lua_setfield(state, interfaces, bind._table);
    }
    return 0;
}

int CollectBody(lua_State* state, void* context)
{
    const i32 kilobytes = *static_cast<i32*>(context);
    if (kilobytes == 0)
        lua_gc(state, LUA_GCCOLLECT, 0);
    else if (kilobytes > 0)
        lua_gc(state, LUA_GCSTEP, kilobytes);
    return 0;
}

struct REMOVE_CONTEXT
{
    const char* _classTable;
    const char* _className;
};

int RemoveClassTablesBody(lua_State* state, void* context)
{
    const REMOVE_CONTEXT& remove = *static_cast<REMOVE_CONTEXT*>(context);
    lua_getglobal(state, remove._classTable);
    if (lua_type(state, -1) == LUA_TTABLE)
    {
        lua_pushnil(state);
        lua_setfield(state, -2, remove._className);
    }
    lua_pushnil(state);
    lua_setfield(state, LUA_REGISTRYINDEX, remove._className);
    return 0;
}
// The registry has no removal: a service made again (tests) takes over the entry of the old one.
bool ReplaceRegisteredManager(VM_SERVICE* service)
{
    for (u32 i = 0; i < g_managerRegistry._count && i < MANAGER_REGISTRY::CAPACITY; ++i)
    {
        if (std::strcmp(g_managerRegistry._entries[i]._name, "VM_SERVICE") == 0)
        {
            g_managerRegistry._entries[i]._manager = service;
            return true;
        }
    }
    return false;
}
} // namespace

// ---------------------------------------------------------------------------------------------

SCRIPT_STATE_LOCK_SCOPE::SCRIPT_STATE_LOCK_SCOPE(lua_State* state)
{
    VM_SERVICE* service = VM_SERVICE::Get();
    _lock = service ? service->FindStateLock(state) : nullptr;
    // Two levels: the engine's hold for the whole sequence and the level the Lua API would take
    // per call. Engine functions give up the second one only, so the state is never entered by
    // another thread while frames of this sequence are on its stack (interleaved frames of two
    // threads on one state corrupt its call chain).
    if (_lock != nullptr)
    {
        _lock->Lock();
        _lock->Lock();
    }
}

SCRIPT_STATE_LOCK_SCOPE::~SCRIPT_STATE_LOCK_SCOPE()
{
    if (_lock != nullptr)
    {
        _lock->Unlock();
        _lock->Unlock();
    }
}

i32 RunProtected(lua_State* state, SCRIPT_PROTECTED_BODY body, void* context, i32 argumentCount,
                 i32 resultCount, STRING* error)
{
    if (state == nullptr || body == nullptr)
        return LUA_ERRRUN;
    SCRIPT_STATE_LOCK_SCOPE lock(state);
    const i32 top = lua_gettop(state);
    if (argumentCount < 0)
        argumentCount = 0;
    if (argumentCount > top)
        argumentCount = top;
    PROTECTED_CALL call = {body, context};
    // Two slots, as lua_cpcall takes: Lua keeps LUA_MINSTACK free slots for the caller.
    lua_pushlightuserdata(state, &s_dispatcherKey);
    lua_rawget(state, LUA_REGISTRYINDEX);
    if (lua_type(state, -1) != LUA_TFUNCTION)
    {
        lua_pop(state, 1);
        return LUA_ERRRUN;
    }
    lua_pushlightuserdata(state, &call);
    lua_insert(state, -2 - argumentCount);
    lua_insert(state, -2 - argumentCount);
    const i32 status = lua_pcall(state, argumentCount + 1, resultCount < 0 ? LUA_MULTRET : resultCount, 0);
    if (status != 0)
    {
        if (error != nullptr)
        {
            size_t length = 0;
            const char* message =
                lua_type(state, -1) == LUA_TSTRING ? lua_tolstring(state, -1, &length) : nullptr;
            if (message != nullptr)
                error->Assign(message, static_cast<i32>(length));
            else
                *error = "";
        }
        lua_pop(state, 1);
    }
    return status;
}

int CallEngineFunction(lua_State* state, int (*function)(lua_State*))
{
    SCRIPT_LOCK_LEVEL_RELEASE released(state);
    SCRIPT_STATE_LOCK_SCOPE lock(state);
    return RunGuarded(state, CallFunctionBody, reinterpret_cast<void*>(function));
}

namespace
{
int EngineFunctionTrampoline(lua_State* state)
{
    auto function = reinterpret_cast<int (*)(lua_State*)>(lua_touserdata(state, lua_upvalueindex(1)));
    const int results = function ? CallEngineFunction(state, function) : 0;
    VM_SERVICE* service = VM_SERVICE::Get();
    if (service == nullptr || service->GetJobList()._jobs.IsEmpty())
        return results;
    return service->GetJobList().YieldIfOverBudget(state, results);
}
} // namespace

void PushEngineFunction(lua_State* state, int (*function)(lua_State*))
{
    lua_pushlightuserdata(state, reinterpret_cast<void*>(function));
    lua_pushcclosure(state, EngineFunctionTrampoline, 1);
}

bool ScriptCheckStack(lua_State* state, i32 slots)
{
    if (slots < 0 || slots > VM_SERVICE::MAX_C_STACK || lua_gettop(state) + slots > VM_SERVICE::MAX_C_STACK)
        return false;
    return lua_checkstack(state, slots) != 0;
}

bool PushGlobalPath(lua_State* state, const STRING& path)
{
    const char* text = path.GetData();
    const char* dot = std::strchr(text, '.');
    if (dot == nullptr)
    {
        if (lua_isnil(state, -1))
        {
            lua_pop(state, 1);
            lua_pushvalue(state, LUA_GLOBALSINDEX);
        }
        lua_pushstring(state, text);
        return true;
    }
    if (lua_isnil(state, -1))
    {
        lua_pop(state, 1);
        lua_pushlstring(state, text, static_cast<size_t>(dot - text));
        lua_gettable(state, LUA_GLOBALSINDEX);
        text = dot + 1;
        if (lua_type(state, -1) != LUA_TTABLE)
        {
            lua_pushstring(state, text);
            return false;
        }
        dot = std::strchr(text, '.');
    }
    while (dot != nullptr)
    {
        if (lua_type(state, -1) != LUA_TTABLE)
        {
            lua_pushstring(state, text);
            return false;
        }
        lua_pushlstring(state, text, static_cast<size_t>(dot - text));
        lua_gettable(state, -2);
        lua_remove(state, -2);
        text = dot + 1;
        dot = std::strchr(text, '.');
    }
    lua_pushstring(state, text);
    return lua_type(state, -2) == LUA_TTABLE;
}

bool RunScriptText(lua_State* state, const char* text)
{
    return RunNamedScriptText(state, text, std::strlen(text), text);
}

bool RunNamedScriptText(lua_State* state, const char* text, size_t length, const char* chunkName)
{
    const int top = lua_gettop(state);
    bool done = false;
    if (LoadScriptBuffer(state, text, length, chunkName) == 0)
        done = lua_pcall(state, 0, LUA_MULTRET, 0) == 0;
    lua_settop(state, top);
    return done;
}

// ---------------------------------------------------------------------------------------------

VM_SERVICE::VM_SERVICE()
    : _classTableName("KMT"), _namedInstanceTableName("KMR"), _temporaryTableName("KMTmp"),
      _contextVariableName("_sCtx"), _emptyFunctionName("_EmptyFunc"), _defaultMetatableName("MINIMTCOM"),
      _interfaceTableName("KMScript")
{
    _pathScratch.Reserve(128);
    _textScratch.Reserve(256);
    COM_SAVE_CONTEXT::SetCurrent(&_saveContext);
}

VM_SERVICE::~VM_SERVICE()
{
    if (COM_SAVE_CONTEXT::GetCurrent() == &_saveContext)
        COM_SAVE_CONTEXT::SetCurrent(nullptr);
}

bool VM_SERVICE::GetSavedComHandle(COM_HANDLE& out, u32 classId, i32 savedId)
{
    out.Release();
    _saveContext.FindMapped(out, classId, savedId);
    return !out.IsEmpty();
}

VM_SERVICE* VM_SERVICE::Create()
{
    // Script functions and controller objects are bound before any state builds its class tables.
    BindScriptEventController();
    BindScriptCollectionClass();
    DeclareCommunicatorScriptMethods();
    DeclareAttributeContainerScriptMethods();
    InstallComDeclarationsVm();
    if (s_instance != nullptr)
        return s_instance;
    DeclareScriptValueTypes();
    s_instance = new VM_SERVICE();
    if (!ReplaceRegisteredManager(s_instance))
        RegisterManager("VM_SERVICE", s_instance);
    s_instance->CreateState(2, false);
    s_instance->CreateState(2, true);
    return s_instance;
}

void VM_SERVICE::Destroy()
{
    VM_SERVICE* service = s_instance;
    if (service == nullptr)
        return;
    for (SCRIPT_JOB* job : service->_jobs._jobs)
        job->Stop();
    for (i32 i = 0; i < service->_stateCount; ++i)
    {
        if (service->_states[i] == nullptr)
            continue;
        {
            SCRIPT_STATE_LOCK_SCOPE lock(service->_states[i]);
            lua_close(service->_states[i]);
        }
        service->_states[i] = nullptr;
        service->_stateLocks[i]->~SPIN_LOCK();
        MEM::Free(service->_stateLocks[i]);
        service->_stateLocks[i] = nullptr;
    }
    s_instance = nullptr;
    ReplaceRegisteredManager(nullptr);
    delete service;
}

i32 VM_SERVICE::CreateState(i32 threshold, bool bare)
{
    i32 slot = -1;
    for (i32 i = 0; i < _stateCount; ++i)
    {
        if (_states[i] == nullptr)
        {
            slot = i;
            break;
        }
    }
    if (slot < 0 && _stateCount >= MAX_STATES)
        return -1;
    lua_State* state = lua_newstate(AllocateForLua, nullptr);
    if (state == nullptr)
        return -1;
    lua_atpanic(state, ScriptPanic);
    void* lockMemory = MEM::Allocate(sizeof(SCRIPT_STATE_LOCK));
    if (lockMemory == nullptr)
    {
        lua_close(state);
        return -1;
    }
    if (slot < 0)
        slot = _stateCount++;
    _stateLocks[slot] = new (lockMemory) SCRIPT_STATE_LOCK();
    _states[slot] = state;
    if (!PrepareState(state, threshold, bare))
    {
        // Without its dispatcher no engine code can enter the state.
        lua_close(state);
        _states[slot] = nullptr;
        _stateLocks[slot]->~SPIN_LOCK();
        MEM::Free(_stateLocks[slot]);
        _stateLocks[slot] = nullptr;
        if (slot == _stateCount - 1)
            --_stateCount;
        return -1;
    }
    return slot;
}

bool VM_SERVICE::PrepareState(lua_State* state, i32 threshold, bool bare)
{
    i32 index = 0;
    for (; index < _stateCount; ++index)
        if (_states[index] == state)
            break;
    PREPARE_CONTEXT prepare = {this, index, threshold, bare};
    SCRIPT_STATE_LOCK_SCOPE lock(state);
    if (lua_cpcall(state, PrepareBody, &prepare) != 0)
    {
        lua_pop(state, 1);
        return false;
    }
    RunProtected(state, PrepareGlobalsBody, &prepare, 0, 0);
    lua_settop(state, 0);
    return true;
}

SCRIPT_STATE_LOCK* VM_SERVICE::FindStateLock(lua_State* state) const
{
    for (i32 i = 0; i < _stateCount; ++i)
        if (_states[i] == state)
            return _stateLocks[i];
    return nullptr;
}

lua_State* VM_SERVICE::GetCurrentState() const
{
    if (_jobs._current != nullptr && _jobs._current->GetThread() != nullptr)
        return _jobs._current->GetThread();
    return _states[0];
}

void VM_SERVICE::CollectGarbage(i32 kilobytes)
{
    for (i32 i = 0; i < _stateCount; ++i)
        if (_states[i] != nullptr)
            RunProtected(_states[i], CollectBody, &kilobytes, 0, 0);
}

bool VM_SERVICE::BindScriptInterface(const char* tableName, const char* entryName, void* scriptInterface)
{
    lua_State* state = GetCurrentState();
    if (state == nullptr || tableName == nullptr || entryName == nullptr)
        return false;
    INTERFACE_CONTEXT bind = {this, tableName, entryName, scriptInterface};
    return RunProtected(state, BindInterfaceBody, &bind, 0, 0) == 0;
}

bool VM_SERVICE::UnbindScriptInterface(const char* tableName, const char* entryName)
{
    lua_State* state = GetCurrentState();
    if (state == nullptr || tableName == nullptr || entryName == nullptr)
        return false;
    INTERFACE_CONTEXT bind = {this, tableName, entryName, nullptr};
    return RunProtected(state, UnbindInterfaceBody, &bind, 0, 0) == 0;
}

void VM_SERVICE::RemoveClassTables(i32 stateIndex, const COM_CLASS_DESCRIPTOR* descriptor)
{
    lua_State* state = GetState(stateIndex);
    if (state == nullptr || descriptor == nullptr)
        return;
    REMOVE_CONTEXT remove = {_classTableName.GetData(), descriptor->GetName()};
    RunProtected(state, RemoveClassTablesBody, &remove, 0, 0);
}

void VM_SERVICE::ReleaseHandlesInGlobalTable(lua_State* state, const char* globalName, i32 keptClassId)
{
    if (state == nullptr)
        return;
    RELEASE_CONTEXT release = {globalName, keptClassId};
    RunProtected(state, ReleaseHandlesBody, &release, 0, 0);
}

int VM_SERVICE::HandleCollect(lua_State* state)
{
    if (lua_type(state, 1) == LUA_TUSERDATA && lua_objlen(state, 1) >= sizeof(COM_HANDLE))
        static_cast<COM_HANDLE*>(lua_touserdata(state, 1))->Release();
    return 0;
}

int VM_SERVICE::HandleEquals(lua_State* state)
{
    const COM_HANDLE* a = CheckHandleArgument(state, 1);
    const COM_HANDLE* b = CheckHandleArgument(state, 2);
    lua_pushboolean(state, a->Get() == b->Get());
    return 1;
}

int VM_SERVICE::ValueCollect(lua_State* state)
{
    // Values such as strings own memory of their own; the class's destructor gives it back.
    const i32 classId = GetValueClassId(state, 1);
    const MODULE_ABC* registry = MODULE_ABC::Get();
    COM_CLASS_DESCRIPTOR* descriptor =
        classId > 0 && registry != nullptr ? registry->GetClassDescriptor(classId) : nullptr;
    if (descriptor == nullptr || descriptor->HasInstances() || descriptor->GetInstanceSize() <= 0 ||
        lua_objlen(state, 1) < static_cast<size_t>(descriptor->GetInstanceSize()))
        return 0;
    descriptor->CallMethod(1, lua_touserdata(state, 1), nullptr, nullptr);
    return 0;
}

void VM_SERVICE::RegisterClassTables(lua_State* state, const char* className, i32 classId,
                                     const luaL_Reg* methods)
{
    if (!ScriptCheckStack(state, 8))
        return;
    luaL_newmetatable(state, className);
    const int metatable = lua_gettop(state);
    lua_pushinteger(state, classId);
    lua_setfield(state, metatable, "_nType");
    lua_getglobal(state, "get_event");
    if (lua_isnil(state, -1))
    {
        lua_pop(state, 1);
        lua_pushvalue(state, metatable);
    }
    lua_setfield(state, metatable, "__index");
    for (const luaL_Reg* method = methods; method != nullptr && method->name != nullptr; ++method)
    {
        PushEngineFunction(state, method->func);
        lua_setfield(state, metatable, method->name);
    }
    VM_SERVICE* service = VM_SERVICE::Get();
    lua_getglobal(state, service ? service->GetClassTableName().GetData() : "KMT");
    if (lua_type(state, -1) == LUA_TTABLE)
    {
        lua_newtable(state);
        lua_pushvalue(state, metatable);
        lua_setfield(state, -2, "_MT");
        lua_setfield(state, -2, className);
    }
    lua_settop(state, metatable - 1);
}

void VM_SERVICE::DumpScriptSource(const char* name, const char* folder, const char* text, u32 length,
                                  bool append)
{
    if (_dumpFolder.IsEmpty() || text == nullptr || length == 0 || name == nullptr || folder == nullptr)
        return;
    STRING directory = _dumpFolder;
    if (!directory.EndsWith("\\") && !directory.EndsWith("/"))
        directory.AppendCString("\\");
    directory.AppendCString(folder);
    directory.AppendCString("\\");
    if (!DirectoryExists(directory.GetData(), FILE_ROOT_AS_GIVEN) &&
        !CreateDirectoryPath(directory.GetData(), FILE_ROOT_AS_GIVEN))
        return;
    STRING path = directory;
    path.AppendCString(name);
    path.AppendCString(".lua");
    const bool appending = append && FileExists(path.GetData(), FILE_ROOT_AS_GIVEN);
    i32 error = 0;
    FILE* file = OpenFile(path.GetData(), appending ? FM_UPDATE : FM_CREATE_WRITE, &error, OPEN_FILE_WAIT,
                          FILE_ROOT_AS_GIVEN);
    if (file == nullptr)
        return;
    u32 offset = appending ? file->GetSize() : 0;
    if (appending)
    {
        static const char SEPARATOR[] = "\n-- ############################################\n\n";
        file->WriteAt(SEPARATOR, offset, sizeof(SEPARATOR) - 1, true);
        offset += sizeof(SEPARATOR) - 1;
    }
    file->WriteAt(text, offset, length, true);
    CloseFile(file);
}

int VM_SERVICE::CheckGenericCallArguments(lua_State*, int (*)(lua_State*))
{
    return 0;
}
} // namespace KMT
