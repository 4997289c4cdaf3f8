// Moving values between a Lua stack and VALUE_ARRAYs, and calling a script function by its
// global path with boxed arguments and results.
#include "script/script_call.h"
#include "script/script_interface.h"
#include "script/script_jobs.h"
#include "script/value_array.h"
#include "script/vm_service.h"

#include "object_model/class_ids.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_instance.h"

#include <lua5.1/lua.hpp>

#include <cstring>
#include <new>

namespace KMT
{
namespace
{
struct VALUE_KIND_OF_CLASS
{
    i32 _classId;
    u32 _kind;
};
constexpr VALUE_KIND_OF_CLASS VALUE_KINDS[] = {
    {18, BOX_ANGLE_3D}, {19, BOX_COLOR},      {20, BOX_COLOR_FLOAT},
    {21, BOX_POINT_2D}, {23, BOX_QUATERNION}, {25, BOX_VECTOR},
};

bool BoxValueUserdata(lua_State* state, i32 index, i32 classId, VALUE_ARRAY& array)
{
    for (const VALUE_KIND_OF_CLASS& entry : VALUE_KINDS)
    {
        if (entry._classId != classId)
            continue;
        const COM_CLASS_DESCRIPTOR* descriptor = FindClass(classId);
        const i32 size = descriptor != nullptr ? descriptor->GetInstanceSize() : 0;
        const void* payload = GetValuePayload(state, index, classId, size);
        if (payload == nullptr)
            return false;
        float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        std::memcpy(values, payload, static_cast<size_t>(size < 16 ? size : 16));
        switch (entry._kind)
        {
        case BOX_COLOR:
        {
            u32 color = 0;
            std::memcpy(&color, payload, static_cast<size_t>(size < 4 ? size : 4));
            return array.PushColor(color);
        }
        case BOX_ANGLE_3D:
            return array.PushAngle3d(values);
        case BOX_POINT_2D:
            return array.PushPoint2d(values);
        case BOX_VECTOR:
            return array.PushVector(values);
        case BOX_QUATERNION:
            return array.PushQuaternion(values);
        default:
            return array.PushColorFloat(values);
        }
    }
    return false;
}

bool BoxStackValue(lua_State* state, i32 index, VALUE_ARRAY& array)
{
    switch (lua_type(state, index))
    {
    case LUA_TNIL:
        return array.PushNil();
    case LUA_TBOOLEAN:
        return array.PushBool(lua_toboolean(state, index) != 0);
    case LUA_TLIGHTUSERDATA:
    {
        // Only a live interface is watched; any other pointer would be misread as one.
        void* pointer = lua_touserdata(state, index);
        return array.PushInterface(SCRIPT_INTERFACE::IsLive(pointer) ? static_cast<SCRIPT_INTERFACE*>(pointer)
                                                                     : nullptr);
    }
    case LUA_TNUMBER:
        return array.PushFloat(static_cast<float>(lua_tonumber(state, index)));
    case LUA_TSTRING:
        return array.PushString(lua_tostring(state, index));
    case LUA_TTABLE:
    {
        if (!ScriptCheckStack(state, 1))
            return false;
        lua_getfield(state, index, "_Instance");
        const COM_HANDLE* handle = GetHandleFromStack(state, lua_gettop(state));
        lua_pop(state, 1);
        return handle != nullptr && array.PushHandle(*handle);
    }
    case LUA_TFUNCTION:
        array.PushString(">> Function <<");
        return false;
    case LUA_TUSERDATA:
    {
        const i32 classId = GetValueClassId(state, index);
        const COM_CLASS_DESCRIPTOR* descriptor = classId > 0 ? FindClass(classId) : nullptr;
        if (descriptor == nullptr)
            return array.PushHandle(COM_HANDLE());
        if (descriptor->HasInstances())
        {
            const COM_HANDLE* handle = GetHandleFromStack(state, index);
            return array.PushHandle(handle != nullptr ? *handle : COM_HANDLE());
        }
        return BoxValueUserdata(state, index, classId, array);
    }
    case LUA_TTHREAD:
        array.PushString(">> Thread <<");
        return false;
    case LUA_TNONE:
        array.PushString(">> None <<");
        return false;
    default:
        array.PushString(">> Unknown <<");
        return false;
    }
}

bool PushHandleValue(lua_State* state, const COM_HANDLE& handle)
{
    COM_INSTANCE* record = handle.Get();
    if (record == nullptr || record->GetClassId() == 0)
    {
        lua_pushnil(state);
        return true;
    }
    void* payload = lua_newuserdata(state, sizeof(COM_HANDLE));
    new (payload) COM_HANDLE(handle);
    const COM_CLASS_DESCRIPTOR* descriptor = FindClass(record->GetClassId());
    lua_getfield(state, LUA_REGISTRYINDEX, descriptor ? descriptor->GetName() : "");
    if (lua_isnil(state, -1))
    {
        lua_pop(state, 1);
        lua_getfield(state, LUA_REGISTRYINDEX, "MINIMTCOM");
    }
    lua_setmetatable(state, -2);
    return true;
}

bool PushBox(lua_State* state, const VALUE_BOX& box)
{
    // Value class of each value kind from BOX_ANGLE_3D to BOX_COLOR_FLOAT.
    static const i32 CLASS_OF_KIND[] = {0,
                                        0,
                                        0,
                                        0,
                                        CLASS_ANGLE_3D,
                                        CLASS_POINT_2D,
                                        CLASS_VECTOR,
                                        CLASS_QUATERNION,
                                        CLASS_COLOR,
                                        CLASS_COLOR_FLOAT};
    switch (box._kind)
    {
    case BOX_NIL:
        lua_pushnil(state);
        return true;
    case BOX_BOOL:
        lua_pushboolean(state, box._bool ? 1 : 0);
        return true;
    case BOX_FLOAT:
        lua_pushnumber(state, static_cast<lua_Number>(box._values[0]));
        return true;
    case BOX_STRING:
        lua_pushlstring(state, box._text.GetData(), box._text.GetLength());
        return true;
    case BOX_ANGLE_3D:
    case BOX_POINT_2D:
    case BOX_VECTOR:
    case BOX_QUATERNION:
    case BOX_COLOR_FLOAT:
    case BOX_COLOR:
    {
        const COM_CLASS_DESCRIPTOR* descriptor = FindClass(CLASS_OF_KIND[box._kind]);
        if (descriptor == nullptr)
            return false;
        u8 bytes[64] = {};
        if (box._kind == BOX_COLOR)
            std::memcpy(bytes, &box._color, sizeof(box._color));
        else
            std::memcpy(bytes, box._values, sizeof(box._values));
        // Values larger than a box's payload keep their constructed remainder.
        if (descriptor->GetInstanceSize() > static_cast<i32>(sizeof(bytes)))
            return false;
        return PushValueObject(state, bytes, descriptor);
    }
    case BOX_HANDLE:
        return PushHandleValue(state, box._handle);
    case BOX_INTERFACE:
        if (box._interface != nullptr)
            lua_pushlightuserdata(state, box._interface);
        else
            lua_pushnil(state);
        return true;
    case BOX_GLOBAL_PATH:
        if (!ResolveScriptPath(state, box._text))
            lua_pushnil(state);
        return true;
    default:
        return false;
    }
}
} // namespace

bool VM_SERVICE::StackToValueArray(lua_State* state, VALUE_ARRAY& array, i32 first, i32 count)
{
    bool converted = true;
    for (i32 i = 0; i < count; ++i)
        if (!BoxStackValue(state, first + i, array))
            converted = false;
    return converted;
}

i32 VM_SERVICE::PushValueArray(lua_State* state, const VALUE_ARRAY& array, i32 count)
{
    if (count < 0 || static_cast<u32>(count) > array.GetCount())
        count = static_cast<i32>(array.GetCount());
    i32 pushed = 0;
    for (i32 i = 0; i < count; ++i)
    {
        if (!ScriptCheckStack(state, 2))
            break;
        if (PushBox(state, array[static_cast<u32>(i)]))
            ++pushed;
    }
    return pushed;
}

VALUE_ARRAY& VM_SERVICE::CallScriptFunction(VALUE_ARRAY& results, const STRING& path,
                                            const VALUE_ARRAY& arguments, i32 argumentCount, i32 resultCount)
{
    return CallScriptFunctionOn(results, GetCurrentState(), path, arguments, argumentCount, resultCount);
}

namespace
{
struct CALL_BY_PATH
{
    const STRING* _path;
    const VALUE_ARRAY* _arguments;
    i32 _argumentCount;
    i32 _resultCount;
};

int CallByPathBody(lua_State* state, void* context)
{
    const CALL_BY_PATH& call = *static_cast<CALL_BY_PATH*>(context);
    const int base = lua_gettop(state);
    if (!ResolveScriptPath(state, *call._path))
        return 0;
    if (lua_type(state, -1) != LUA_TFUNCTION)
    {
        lua_settop(state, base);
        return 0;
    }
    const i32 pushed = VM_SERVICE::PushValueArray(state, *call._arguments, call._argumentCount);
    lua_call(state, pushed, call._resultCount < 0 ? LUA_MULTRET : call._resultCount);
    return lua_gettop(state) - base;
}
} // namespace

VALUE_ARRAY& VM_SERVICE::CallScriptFunctionOn(VALUE_ARRAY& results, lua_State* state, const STRING& path,
                                              const VALUE_ARRAY& arguments, i32 argumentCount,
                                              i32 resultCount)
{
    results.Clear();
    if (state == nullptr)
        return results;
    SCRIPT_STATE_LOCK_SCOPE lock(state);
    const i32 height = lua_gettop(state);
    CALL_BY_PATH call{&path, &arguments, argumentCount, resultCount};
    STRING error;
    if (RunProtected(state, CallByPathBody, &call, 0, -1, &error) != 0)
        PrintScriptError(error.GetData());
    const i32 n = lua_gettop(state) - height;
    if (n > 0)
        StackToValueArray(state, results, height + 1, n);
    lua_settop(state, height);
    return results;
}
} // namespace KMT
