// SCRIPT_CALL construction, the readers of script values, value pushing and stack descriptions.
#include "script/script_call.h"

#include "script/vm_service.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"
#include "object_model/communicator.h"

#include "core/string.h"
#include "platform/threads/thread_id.h"

#include <lua5.1/lua.hpp>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace KMT
{
namespace
{

std::atomic<u32> s_mainScriptThread{0};
i32 s_scriptCallDepth = 0;

lua_State* CurrentScriptState()
{
    VM_SERVICE* service = VM_SERVICE::Get();
    return service ? service->GetCurrentState() : nullptr;
}

void RecordMainThread()
{
    u32 expected = 0;
    s_mainScriptThread.compare_exchange_strong(expected, GetCurrentThreadId(), std::memory_order_relaxed);
}

// The text of one value of a description.
void AppendValueText(lua_State* state, i32 index, STRING& out)
{
    char buffer[64];
    switch (lua_type(state, index))
    {
    case LUA_TNUMBER:
        std::snprintf(buffer, sizeof(buffer), LUA_NUMBER_FMT, lua_tonumber(state, index));
        out.AppendCString(buffer);
        return;
    case LUA_TSTRING:
    {
        size_t length = 0;
        const char* text = lua_tolstring(state, index, &length);
        out.AppendBuffer(text, static_cast<i32>(length));
        return;
    }
    case LUA_TNIL:
        out.AppendCString("nil");
        return;
    case LUA_TBOOLEAN:
        out.AppendCString(lua_toboolean(state, index) ? "true" : "false");
        return;
    case LUA_TUSERDATA:
    {
        const STRING type = GetValueTypeName(state, index);
        MODULE_ABC* registry = MODULE_ABC::Get();
        const COM_CLASS_DESCRIPTOR* descriptor =
            registry ? registry->GetClassDescriptorByName(type) : nullptr;
        const bool noTable = std::strcmp(type.GetData(), "COM_NO_TABLE") == 0;
        if ((descriptor != nullptr && descriptor->HasInstances()) || noTable)
        {
            const COM_HANDLE* handle =
                lua_objlen(state, index) >= sizeof(COM_HANDLE) ? GetHandleFromStack(state, index) : nullptr;
            if (handle != nullptr && !handle->IsEmpty())
            {
                const COM_CLASS_DESCRIPTOR* instanceClass = FindClass(handle->Get()->GetClassId());
                out.AppendCString(instanceClass ? instanceClass->GetName() : "");
                out.AppendCString("::");
                out.Append(handle->Get()->GetName());
                return;
            }
            out.Append(type);
            out.AppendCString("::NULL");
            return;
        }
        out.Append(type);
        return;
    }
    default:
        std::snprintf(buffer, sizeof(buffer), "%s:%p", lua_typename(state, lua_type(state, index)),
                      lua_topointer(state, index));
        out.AppendCString(buffer);
        return;
    }
}
} // namespace

SCRIPT_CALL::SCRIPT_CALL() : SCRIPT_CALL(nullptr) {}

SCRIPT_CALL::SCRIPT_CALL(lua_State* state) : _state(state ? state : CurrentScriptState())
{
    RecordMainThread();
}

u32 SCRIPT_CALL::GetMainScriptThread()
{
    return s_mainScriptThread.load(std::memory_order_relaxed);
}

i32 SCRIPT_CALL::GetScriptCallDepth()
{
    return s_scriptCallDepth;
}

void SCRIPT_CALL::AdjustScriptCallDepth(i32 delta)
{
    s_scriptCallDepth += delta;
}

void SCRIPT_CALL::DescribeStack(STRING& out, bool topOnly) const
{
    out = "";
    if (_state == nullptr)
        return;
    SCRIPT_STATE_LOCK_SCOPE lock(_state);
    const i32 count = lua_gettop(_state);
    if (count == 0)
        return;
    i32 first = count;
    STRING prefix;
    bool hasPrefix = false;
    if (!topOnly && count > 1 && lua_type(_state, count) == LUA_TSTRING)
    {
        size_t length = 0;
        const char* text = lua_tolstring(_state, count, &length);
        if (length > 0 && text[0] == '[')
        {
            prefix.Assign(text, static_cast<i32>(length));
            hasPrefix = true;
            first = count - 1;
        }
    }
    const i32 last = topOnly ? first : 1;
    for (i32 i = first; i >= last; --i)
    {
        if (i != first)
            out.AppendCString("\n");
        if (hasPrefix)
        {
            out.Append(prefix);
            out.AppendCString(" ");
        }
        AppendValueText(_state, i, out);
    }
}

i32 GetValueClassId(lua_State* state, i32 index)
{
    if (lua_type(state, index) != LUA_TUSERDATA || !ScriptCheckStack(state, 2))
        return -1;
    if (!lua_getmetatable(state, index))
        return -1;
    lua_pushstring(state, "_nType");
    lua_rawget(state, -2);
    i32 id = 0;
    if (lua_isnumber(state, -1))
        id = static_cast<i32>(lua_tonumber(state, -1));
    lua_pop(state, 2);
    return id;
}

STRING GetValueTypeName(lua_State* state, i32 index)
{
    const int type = lua_type(state, index);
    if (type == LUA_TNONE)
        return STRING("no value");
    if (type == LUA_TLIGHTUSERDATA)
        return STRING("pointer");
    if (type != LUA_TUSERDATA)
        return STRING(lua_typename(state, type));
    const i32 id = GetValueClassId(state, index);
    if (id == -1)
        return STRING("COM_NO_TABLE");
    const COM_CLASS_DESCRIPTOR* descriptor = FindClass(id);
    return STRING(descriptor ? descriptor->GetName() : "");
}

COM_HANDLE* GetHandleFromStack(lua_State* state, i32 index)
{
    const int type = lua_type(state, index);
    if (type == LUA_TLIGHTUSERDATA)
        return static_cast<COM_HANDLE*>(lua_touserdata(state, index));
    if (type == LUA_TUSERDATA && IsHandleUserdata(state, index))
        return static_cast<COM_HANDLE*>(lua_touserdata(state, index));
    return nullptr;
}

bool IsHandleUserdata(lua_State* state, i32 index)
{
    if (lua_type(state, index) != LUA_TUSERDATA || lua_objlen(state, index) != sizeof(COM_HANDLE))
        return false;
    if (!ScriptCheckStack(state, 1))
        return false;
    if (!lua_getmetatable(state, index))
        return true;
    lua_pop(state, 1);
    const i32 id = GetValueClassId(state, index);
    if (id == -1)
        return true;
    const COM_CLASS_DESCRIPTOR* descriptor = FindClass(id);
    return descriptor != nullptr && descriptor->HasInstances();
}

void* GetValuePayload(lua_State* state, i32 index, i32 classId, i32 size)
{
    if (lua_type(state, index) != LUA_TUSERDATA || size < 0 ||
        lua_objlen(state, index) < static_cast<size_t>(size))
        return nullptr;
    if (GetValueClassId(state, index) != classId)
        return nullptr;
    return lua_touserdata(state, index);
}

COM_CLASS_DESCRIPTOR* FindClass(i32 classId)
{
    MODULE_ABC* registry = MODULE_ABC::Get();
    return registry != nullptr ? registry->GetClassDescriptor(classId) : nullptr;
}

const COM_METHOD_DESCRIPTOR* MethodOf(const COM_CLASS_DESCRIPTOR* descriptor, i32 index)
{
    if (descriptor == nullptr || index < 0 || static_cast<u32>(index) >= descriptor->GetMethodCount())
        return nullptr;
    return descriptor->GetMethods()[static_cast<u32>(index)]._descriptor;
}

const COM_CLASS_DESCRIPTOR* ClassOfInstance(const COM_INSTANCE* instance)
{
    if (instance == nullptr)
        return nullptr;
    if (const COMMUNICATOR* object = instance->PeekObject();
        object != nullptr && object->GetClass() != nullptr)
        return object->GetClass();
    return FindClass(instance->GetClassId());
}

bool PushValueObject(lua_State* state, const void* source, const COM_CLASS_DESCRIPTOR* descriptor)
{
    if (descriptor == nullptr || descriptor->GetInstanceSize() <= 0 || !ScriptCheckStack(state, 2))
        return false;
    const size_t size = static_cast<size_t>(descriptor->GetInstanceSize());
    void* value = lua_newuserdata(state, size);
    // New userdata memory is uninitialised; some constructors leave their bytes as they are.
    std::memset(value, 0, size);
    const_cast<COM_CLASS_DESCRIPTOR*>(descriptor)->CallMethod(0, value, nullptr, nullptr);
    // A string value owns its text: copy it as a STRING, or both values would free one block.
    if (source != nullptr && descriptor->GetClassId() == CLASS_STRING)
        *static_cast<STRING*>(value) = *static_cast<const STRING*>(source);
    else if (source != nullptr)
        std::memcpy(value, source, size);
    lua_getfield(state, LUA_REGISTRYINDEX, descriptor->GetName());
    if (lua_isnil(state, -1) && descriptor->HasInstances())
    {
        lua_pop(state, 1);
        lua_getfield(state, LUA_REGISTRYINDEX, "MINIMTCOM");
    }
    lua_setmetatable(state, -2);
    return true;
}
} // namespace KMT
