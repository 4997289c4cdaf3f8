// The engine's global script functions: instance creation and lookup, value objects, controllers,
// run-time classes, files, breakpoints, interface calls, events, and math.random.
#include "script/script_globals.h"

#include "script/com_event_queue.h"
#include "script/dynamic_class_module.h"
#include "script/lua_class_wrappers.h"
#include "script/script_call.h"
#include "script/script_interface.h"
#include "script/script_jobs.h"
#include "script/value_array.h"
#include "script/vm_service.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"
#include "object_model/com_service.h"

#include "kernel/io/file.h"

#include "core/maths/lcg_random.h"
#include "core/mem.h"

#include <lua5.1/lua.hpp>

#include <cmath>
#include <cstring>
#include <new>

namespace KMT
{
namespace
{
constexpr i32 RETIRED_ROOT_CONTROLLER_ID = CLASS_UNUSED_00;
constexpr i32 ROOT_CONTROLLER_ID = 19005;
constexpr const char* BAD_STRING = "Bad string parameter";

COM_CLASS_DESCRIPTOR* FindClassByName(const char* name)
{
    MODULE_ABC* registry = MODULE_ABC::Get();
    return registry != nullptr && name != nullptr ? registry->GetClassDescriptorByName(name) : nullptr;
}

const char* StringOrBad(lua_State* state, int index)
{
    return lua_isstring(state, index) ? lua_tostring(state, index) : BAD_STRING;
}

i32 CheckInt(lua_State* state, int index)
{
    return static_cast<i32>(luaL_checkinteger(state, index));
}

// A new handle userdata holding its own reference, with its class metatable (none when empty).
COM_HANDLE* PushNewHandle(lua_State* state)
{
    void* payload = lua_newuserdata(state, sizeof(COM_HANDLE));
    return new (payload) COM_HANDLE();
}

void SetHandleMetatable(lua_State* state, int index, i32 classId)
{
    const COM_CLASS_DESCRIPTOR* descriptor = FindClass(classId);
    lua_getfield(state, LUA_REGISTRYINDEX, descriptor != nullptr ? descriptor->GetName() : "");
    if (lua_isnil(state, -1))
    {
        lua_pop(state, 1);
        lua_getfield(state, LUA_REGISTRYINDEX, "MINIMTCOM");
    }
    lua_setmetatable(state, index < 0 ? index - 1 : index);
}

void RemovePendingByName(const char* name)
{
    COM_EVENT_QUEUE* queue = COM_EVENT_QUEUE::Get();
    if (queue == nullptr)
        return;
    const STRING text(name);
    for (i32 bucket = 0; bucket < COM_EVENT_QUEUE::BUCKET_COUNT; ++bucket)
        queue->RemovePendingEventsByName(bucket, text);
}

int GetGcCount(lua_State* state)
{
    SCRIPT_STATE_LOCK_SCOPE lock(state);
    lua_pushinteger(state, lua_gc(state, LUA_GCCOUNT, 0));
    return 1;
}

int BitMask(lua_State* state)
{
    SCRIPT_CALL call(state);
    const i32 a = CheckInt(state, 1);
    const i32 b = CheckInt(state, 2);
    lua_pushinteger(state, a & b);
    return 1;
}

int DescribeAndDrop(lua_State* state)
{
    SCRIPT_CALL call(state);
    STRING text;
    call.DescribeStack(text, false);
    return 0;
}

int CollectGarbage(lua_State* state)
{
    SCRIPT_STATE_LOCK_SCOPE lock(state);
    lua_gc(state, LUA_GCCOLLECT, 0);
    return 0;
}

int GetLuaMem(lua_State* state)
{
    SCRIPT_CALL call(state);
    lua_pushinteger(state, 0);
    return 1;
}

// Pushes a handle on the instance of a class with instances: an id below 1 finds the resident
// record of a negative id or makes a new instance, a positive one finds the stored record.
// Pushes an empty handle for any other class.
COM_HANDLE* PushInstanceHandle(lua_State* state, i32 classId, i32 instanceId)
{
    COM_HANDLE* handle = PushNewHandle(state);
    COM_CLASS_DESCRIPTOR* descriptor = FindClass(classId);
    if (descriptor != nullptr && descriptor->HasInstances())
    {
        if (instanceId < 1)
        {
            COM_INSTANCE* record = instanceId < 0 ? descriptor->FindInstance(instanceId) : nullptr;
            handle->Assign(record != nullptr ? record : descriptor->NewInstance(nullptr, true));
        }
        else
        {
            FindComInstanceById(*handle, classId, instanceId);
            if (handle->IsEmpty() && COM_SERVICE::Get() != nullptr)
                handle->Assign(COM_SERVICE::Get()->GetInstance(classId, instanceId));
        }
    }
    SetHandleMetatable(state, -1, classId);
    return handle;
}

int NewOS(lua_State* state)
{
    const char* name = luaL_checkstring(state, 1);
    i32 classId = CheckInt(state, 2);
    const i32 instanceId = CheckInt(state, 3);
    RemovePendingByName(name);
    if (classId == RETIRED_ROOT_CONTROLLER_ID)
        classId = ROOT_CONTROLLER_ID;
    COM_HANDLE* handle = PushInstanceHandle(state, classId, instanceId);
    if (!handle->IsEmpty() && name[0] != 0)
        handle->Get()->SetName(name);
    return 1;
}

int TryNewOS(lua_State* state)
{
    const char* name = luaL_checkstring(state, 1);
    const i32 classId = CheckInt(state, 2);
    const i32 instanceId = CheckInt(state, 3);
    RemovePendingByName(name);
    COM_CLASS_DESCRIPTOR* descriptor = FindClass(classId);
    COM_INSTANCE* record = nullptr;
    if (descriptor != nullptr && descriptor->HasInstances() && instanceId > 0 &&
        COM_SERVICE::Get() != nullptr)
        record = COM_SERVICE::Get()->GetInstance(classId, instanceId);
    if (record == nullptr)
    {
        lua_pushnil(state);
        return 1;
    }
    COM_HANDLE* handle = PushNewHandle(state);
    handle->Assign(record);
    if (handle->IsEmpty())
    {
        lua_pop(state, 1);
        lua_pushnil(state);
        return 1;
    }
    record->SetName(name);
    SetHandleMetatable(state, -1, classId);
    return 1;
}

int HasHandle(lua_State* state)
{
    const int type = lua_type(state, 1);
    if (type != LUA_TUSERDATA && type != LUA_TLIGHTUSERDATA)
        luaL_argerror(state, 1, "COM_INSTANCE expected");
    const COM_HANDLE* handle = type == LUA_TUSERDATA ? GetHandleFromStack(state, 1) : nullptr;
    lua_pushboolean(state, handle != nullptr && !handle->IsEmpty());
    return 1;
}

int Retrieve(lua_State* state)
{
    const i32 classId = CheckInt(state, 1);
    const i32 instanceId = CheckInt(state, 2);
    PushInstanceHandle(state, classId, instanceId);
    return 1;
}

int RetrieveByName(lua_State* state)
{
    const i32 classId = CheckInt(state, 1);
    const STRING name(luaL_checkstring(state, 2));
    COM_HANDLE* handle = PushNewHandle(state);
    COM_CLASS_DESCRIPTOR* descriptor = FindClass(classId);
    if (descriptor != nullptr && descriptor->HasInstances())
    {
        FindComInstanceByName(*handle, classId, name);
        if (handle->IsEmpty() && COM_SERVICE::Get() != nullptr)
            handle->Assign(COM_SERVICE::Get()->FindInstanceByName(classId, name));
    }
    if (handle->IsEmpty())
    {
        lua_pop(state, 1);
        lua_pushnil(state);
        return 1;
    }
    SetHandleMetatable(state, -1, classId);
    return 1;
}

int GetDbTypeFromName(lua_State* state)
{
    SCRIPT_CALL call(state);
    const COM_CLASS_DESCRIPTOR* descriptor = FindClassByName(luaL_checkstring(state, 1));
    lua_pushinteger(state, descriptor != nullptr ? descriptor->GetClassId() : 0);
    return 1;
}

int GetDbIdFromTypeAndName(lua_State* state)
{
    SCRIPT_CALL call(state);
    i32 classId = 0;
    if (lua_isnumber(state, 1))
        classId = static_cast<i32>(lua_tointeger(state, 1));
    else
    {
        const COM_CLASS_DESCRIPTOR* descriptor = FindClassByName(luaL_checkstring(state, 1));
        classId = descriptor != nullptr ? descriptor->GetClassId() : 0;
    }
    const STRING name(luaL_checkstring(state, 2));
    i32 id = 0;
    if (classId != 0 && COM_SERVICE::Get() != nullptr)
        id = COM_SERVICE::Get()->GetInstanceIdByName(classId, name);
    lua_pushinteger(state, id);
    return 1;
}

int IsCompatible(lua_State* state)
{
    const i32 a = CheckInt(state, 1);
    const i32 b = CheckInt(state, 2);
    const COM_CLASS_DESCRIPTOR* descriptor = FindClass(a);
    lua_pushboolean(state, descriptor != nullptr && descriptor->IsA(b));
    return 1;
}

// A value userdata of the class holding at least its instance size (zero-filled first).
void* PushValueUserdata(lua_State* state, COM_CLASS_DESCRIPTOR* descriptor, size_t length)
{
    const size_t size = static_cast<size_t>(descriptor->GetInstanceSize());
    void* value = lua_newuserdata(state, length > size ? length : size);
    std::memset(value, 0, length > size ? length : size);
    lua_getfield(state, LUA_REGISTRYINDEX, descriptor->GetName());
    lua_setmetatable(state, -2);
    return value;
}

int NewSimpleType(lua_State* state)
{
    luaL_checkstring(state, 1);
    COM_CLASS_DESCRIPTOR* descriptor = FindClass(CheckInt(state, 2));
    if (descriptor == nullptr || descriptor->GetInstanceSize() <= 0 || descriptor->HasInstances())
    {
        lua_pushnil(state);
        return 1;
    }
    void* value = PushValueUserdata(state, descriptor, 0);
    descriptor->CallMethod(0, value, nullptr, nullptr);
    return 1;
}

int GetRegMetatable(lua_State* state)
{
    SCRIPT_CALL call(state);
    lua_getfield(state, LUA_REGISTRYINDEX, luaL_checkstring(state, 1));
    return 1;
}

const char* CheckBuffer(lua_State* state, int index, size_t& length)
{
    if (lua_type(state, index) != LUA_TSTRING)
    {
        const char* message =
            lua_pushfstring(state, "%s expected, got %s", "string", luaL_typename(state, index));
        luaL_argerror(state, index, message);
    }
    return lua_tolstring(state, index, &length);
}

int WriteBufferToFile(lua_State* state)
{
    SCRIPT_CALL call(state);
    size_t length = 0;
    const char* buffer = CheckBuffer(state, 1, length);
    const char* path = luaL_checkstring(state, 2);
    if (length > 0xFFFFFFF0u)
        return luaL_error(state, "buffer too large");
    i32 error = 0;
    FILE* file = OpenFile(path, FM_CREATE_WRITE, &error, OPEN_FILE_WAIT, FILE_ROOT_AS_GIVEN);
    if (file == nullptr)
        return 0;
    if (length > 0)
        file->WriteAt(buffer, 0, static_cast<u32>(length), true);
    CloseFile(file);
    return 0;
}

int ReadBufferFromFile(lua_State* state)
{
    SCRIPT_CALL call(state);
    const char* path = luaL_checkstring(state, 1);
    i32 error = 0;
    FILE* file = OpenFile(path, FM_READ, &error, OPEN_FILE_WAIT, FILE_ROOT_AS_GIVEN);
    if (file == nullptr)
    {
        lua_pushstring(state, "");
        return 1;
    }
    const u32 size = file->GetSize();
    char* bytes = size > 0 ? static_cast<char*>(MEM::Allocate(size)) : nullptr;
    u32 count = 0;
    if (bytes != nullptr && !file->ReadAtOnce(bytes, 0, size, &count, true))
        count = 0;
    CloseFile(file);
    lua_pushlstring(state, bytes != nullptr ? bytes : "", count <= size ? count : 0);
    MEM::Free(bytes);
    return 1;
}

int SetUserDataMetatable(lua_State* state)
{
    lua_settop(state, 2);
    lua_setmetatable(state, 1);
    return 0;
}

int NewSimpleTypeFromBuffer(lua_State* state)
{
    size_t length = 0;
    const char* buffer = CheckBuffer(state, 1, length);
    COM_CLASS_DESCRIPTOR* descriptor = FindClass(CheckInt(state, 2));
    if (descriptor == nullptr || descriptor->HasInstances() || descriptor->GetInstanceSize() <= 0)
    {
        lua_pushnil(state);
        return 1;
    }
    // Never smaller than the class: its methods read the value at the class's size.
    void* value = PushValueUserdata(state, descriptor, length);
    std::memcpy(value, buffer, length);
    return 1;
}

int GetSimpleTypeBuffer(lua_State* state)
{
    SCRIPT_CALL call(state);
    const STRING type = GetValueTypeName(state, 1);
    const COM_CLASS_DESCRIPTOR* descriptor = FindClassByName(type.GetData());
    if (descriptor == nullptr || descriptor->HasInstances() || lua_type(state, 1) != LUA_TUSERDATA ||
        lua_objlen(state, 1) < static_cast<size_t>(descriptor->GetInstanceSize()))
    {
        lua_pushnil(state);
        return 1;
    }
    lua_pushlstring(state, static_cast<const char*>(lua_touserdata(state, 1)),
                    static_cast<size_t>(descriptor->GetInstanceSize()));
    return 1;
}

int DoNothing(lua_State*)
{
    return 0;
}

bool PushNamedTable(lua_State* state, const char* name)
{
    STRING path("KMR.");
    path.AppendCString(name);
    if (!ResolveScriptPath(state, path))
        return false;
    if (lua_type(state, -1) == LUA_TTABLE)
        return true;
    lua_pop(state, 1);
    return false;
}

int CreateControllerGlobal(lua_State* state)
{
    const char* name = luaL_checkstring(state, 1);
    const i32 classId = CheckInt(state, 2);
    if (name[0] == 0 || !PushNamedTable(state, name))
        return 0;
    const int table = lua_gettop(state);
    COM_CLASS_DESCRIPTOR* descriptor = FindClass(classId);
    if (descriptor != nullptr && descriptor->HasInstances() && descriptor->IsA(CLASS_SCRIPT_EVENT_CONTROLLER))
    {
        COM_HANDLE* handle = PushNewHandle(state);
        COM_INSTANCE* record = descriptor->FindInstanceByName(STRING(name));
        if (record != nullptr)
            handle->Assign(record);
        else
        {
            handle->Assign(descriptor->NewInstance(nullptr, true));
            if (!handle->IsEmpty())
                handle->Get()->SetName(name);
        }
        SetHandleMetatable(state, -1, classId);
        lua_setfield(state, table, "_Instance");
        lua_getglobal(state, "controllerMT");
        lua_setmetatable(state, table);
    }
    lua_settop(state, table - 1);
    return 0;
}

int DestroyControllerGlobal(lua_State* state)
{
    const char* name = luaL_checkstring(state, 1);
    if (name[0] == 0 || !PushNamedTable(state, name))
        return 0;
    lua_pushnil(state);
    lua_setfield(state, -2, "_Instance");
    lua_pushnil(state);
    lua_setmetatable(state, -2);
    lua_pop(state, 1);
    return 0;
}

int AddBreakpoint(lua_State* state)
{
    SCRIPT_CALL call(state);
    SCRIPT_BREAKPOINT breakpoint;
    breakpoint._fileName = StringOrBad(state, 1);
    breakpoint._line = CheckInt(state, 2);
    if (VM_SERVICE* service = VM_SERVICE::Get(); service != nullptr)
        service->GetBreakpoints().PushBack(breakpoint);
    return 0;
}

int GetBreakpointCount(lua_State* state)
{
    SCRIPT_CALL call(state);
    VM_SERVICE* service = VM_SERVICE::Get();
    lua_pushinteger(state,
                    service != nullptr ? static_cast<lua_Integer>(service->GetBreakpoints().GetCount()) : 0);
    return 1;
}

int RemoveBreakpoint(lua_State* state)
{
    SCRIPT_CALL call(state);
    const i32 index = CheckInt(state, 1);
    VM_SERVICE* service = VM_SERVICE::Get();
    if (service == nullptr || index < 0 || static_cast<u32>(index) >= service->GetBreakpoints().GetCount())
        return 0;
    service->GetBreakpoints().EraseUnorderedAt(static_cast<u32>(index));
    return 0;
}

int GetBreakpointInfo(lua_State* state)
{
    SCRIPT_CALL call(state);
    const i32 index = CheckInt(state, 1);
    VM_SERVICE* service = VM_SERVICE::Get();
    if (service == nullptr || index < 0 || static_cast<u32>(index) >= service->GetBreakpoints().GetCount())
    {
        lua_pushstring(state, "No Breakpoint here.");
        return 1;
    }
    const SCRIPT_BREAKPOINT& breakpoint = service->GetBreakpoints()[static_cast<u32>(index)];
    STRING text;
    text.Format("Id:%d - %s Line:%d", index, breakpoint._fileName.GetData(), breakpoint._line);
    lua_pushstring(state, text.GetData());
    return 1;
}

int SendEvent(lua_State* state)
{
    SCRIPT_CALL call(state);
    const i32 top = lua_gettop(state);
    const i32 n = CheckInt(state, top < 1 ? 1 : top);
    // The count comes from the script: the instance must lie inside this call's arguments.
    if (n < 0 || n > MAX_SEND_EVENT_VALUES || top - n - 1 < 1)
        return luaL_argerror(state, top, "event value count out of range");
    const COM_HANDLE* held = GetHandleFromValue(state, top - n - 1);
    if (held == nullptr || held->IsEmpty())
        return 0;
    COM_HANDLE handle(*held);
    if (handle.IsEmpty())
        return 0;
    COMMUNICATOR* object = handle.GetObject();
    COM_CLASS_DESCRIPTOR* descriptor = handle->GetClassDescriptor();
    if (object != nullptr && descriptor != nullptr && descriptor->IsControllerClass())
        CallControllerScriptEventHook(object, state);
    return 0;
}

int CppCall(lua_State* state)
{
    VALUE_ARRAY arguments;
    const i32 count = lua_gettop(state);
    // More values than an array holds fail the conversion.
    const bool converted = count <= static_cast<i32>(VALUE_ARRAY::CAPACITY) &&
                           VM_SERVICE::StackToValueArray(state, arguments, 1, count);
    lua_settop(state, 0);
    if (!converted || arguments.GetCount() < 2 || arguments[0]._kind != BOX_INTERFACE ||
        arguments[1]._kind != BOX_STRING)
        return 0;
    const i32 functionId = static_cast<i32>(SCRIPT_INTERFACE::HashName(arguments[1]._text.GetData()));
    SCRIPT_INTERFACE* target = arguments[0]._interface;
    arguments.RemoveFront(2);
    if (target == nullptr)
        return 0;
    VALUE_ARRAY results;
    SCRIPT_INTERFACE_REGISTRATION& registration = target->GetRegistration();
    const bool watched = registration._afterCall.GetListenerCount() > 0;
    registration._beforeCall.ForEachListener(
        [&](LISTENER* listener)
        {
            listener->Notify1(static_cast<LISTENER_ARG>(static_cast<u32>(functionId)),
                              reinterpret_cast<LISTENER_ARG>(&arguments), 0);
        });
    i32 result = target->Dispatch(functionId, arguments, results);
    if (watched)
        registration._afterCall.ForEachListener(
            [&](LISTENER* listener)
            {
                listener->Notify2(static_cast<LISTENER_ARG>(static_cast<u32>(functionId)),
                                  reinterpret_cast<LISTENER_ARG>(&results),
                                  reinterpret_cast<LISTENER_ARG>(&result));
            });
    if (result != SCRIPT_INTERFACE::DISPATCH_HANDLED)
        return 0;
    const i32 pushed = VM_SERVICE::PushValueArray(state, results, -1);
    VM_SERVICE* service = VM_SERVICE::Get();
    return service != nullptr ? service->GetJobList().YieldIfOverBudget(state, pushed) : pushed;
}

int MathRandom(lua_State* state)
{
    VM_SERVICE* service = VM_SERVICE::Get();
    u32 scratch = 0;
    u32& seed = service != nullptr ? service->GetRandomState() : scratch;
    const float r = NextScriptRandom(seed);
    switch (lua_gettop(state))
    {
    case 0:
        lua_pushnumber(state, static_cast<lua_Number>(r));
        return 1;
    case 1:
    {
        const i32 m = CheckInt(state, 1);
        luaL_argcheck(state, m >= 1, 1, "interval is empty");
        lua_pushnumber(
            state, static_cast<lua_Number>(std::floor(static_cast<double>(static_cast<float>(m) * r)) + 1));
        return 1;
    }
    case 2:
    {
        const i32 m = CheckInt(state, 1);
        const i32 n = CheckInt(state, 2);
        luaL_argcheck(state, m <= n, 2, "interval is empty");
        const float span = static_cast<float>(static_cast<double>(n) - m + 1);
        lua_pushnumber(state, static_cast<lua_Number>(std::floor(static_cast<double>(span * r)) + m));
        return 1;
    }
    default:
        return luaL_error(state, "wrong number of arguments");
    }
}

int MathRandomSeed(lua_State* state)
{
    const u32 seed = static_cast<u32>(luaL_checkinteger(state, 1));
    if (VM_SERVICE* service = VM_SERVICE::Get(); service != nullptr)
        service->GetRandomState() = seed;
    return 0;
}

struct GLOBAL_FUNCTION
{
    const char* _name;
    int (*_function)(lua_State*);
};

const GLOBAL_FUNCTION GLOBALS[] = {
    {"getgccount", GetGcCount},
    {"bitmask", BitMask},
    {"assert", DescribeAndDrop},
    {"KMT_Error", DescribeAndDrop},
    {"KMT_Warning", DescribeAndDrop},
    {"collectgarbage", CollectGarbage},
    {"GetLuaMem", GetLuaMem},
    {"NewOS", NewOS},
    {"CreateController", CreateControllerGlobal},
    {"DestroyController", DestroyControllerGlobal},
    {"TryNewOS", TryNewOS},
    {"HasHandle", HasHandle},
    {"Retrieve", Retrieve},
    {"RetrieveByName", RetrieveByName},
    {"GetDbTypeFromName", GetDbTypeFromName},
    {"GetDbIdFromTypeAndName", GetDbIdFromTypeAndName},
    {"IsCompatible", IsCompatible},
    {"NewSimpleType", NewSimpleType},
    {"GetRegMetatable", GetRegMetatable},
    {"WriteBufferToFile", WriteBufferToFile},
    {"ReadBufferFromFile", ReadBufferFromFile},
    {"SetUserDataMetatable", SetUserDataMetatable},
    {"NewSimpleTypeFromBuffer", NewSimpleTypeFromBuffer},
    {"GetSimpleTypeBuffer", GetSimpleTypeBuffer},
    {"GetFunc", GetFunc},
    {"CreateDynCommunicator", CreateDynCommunicatorGlobal},
    {"AddDynAttribute", AddDynAttributeGlobal},
    {"AddDynAction", AddDynActionGlobal},
    {"AddDynEvent", AddDynEventGlobal},
    {"AddDynEventParam", AddDynEventParamGlobal},
    {"RegisterDynCommunicator", RegisterDynCommunicatorGlobal},
    {"UnRegisterDynCommunicator", UnRegisterDynCommunicatorGlobal},
    {"SendEvent", SendEvent},
    {"ForceBreak", DoNothing},
    {"SetForceBreakOnAssert", DoNothing},
    {"AddBreakpoint", AddBreakpoint},
    {"GetBreakpointCount", GetBreakpointCount},
    {"RemoveBreakpoint", RemoveBreakpoint},
    {"GetBreakpointInfo", GetBreakpointInfo},
    {"CppCall", CppCall},
};
} // namespace

float NextScriptRandom(u32& state)
{
    return LCG_RANDOM::NextUnitFloat(&state);
}

void InstallEngineGlobalFunctions(lua_State* state)
{
    for (const GLOBAL_FUNCTION& global : GLOBALS)
    {
        PushEngineFunction(state, global._function);
        lua_setglobal(state, global._name);
    }
    lua_getglobal(state, LUA_MATHLIBNAME);
    if (lua_type(state, -1) == LUA_TTABLE)
    {
        PushEngineFunction(state, MathRandom);
        lua_setfield(state, -2, "random");
        PushEngineFunction(state, MathRandomSeed);
        lua_setfield(state, -2, "randomseed");
    }
    lua_pop(state, 1);
}
} // namespace KMT
