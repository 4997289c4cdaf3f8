// COMMUNICATOR's script methods as Lua functions: self read below the declared parameters, the
// class's native called with the self handle, one result pushed (or its default without self).
#include "script/communicator_script_methods.h"

#include "script/script_call.h"
#include "script/vm_service.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"
#include "object_model/com_handle.h"

#include "core/string.h"

#include <lua5.1/lua.hpp>

namespace KMT
{
namespace
{
enum RESULT_KIND
{
    RESULT_NONE,
    RESULT_BOOL,
    RESULT_INT,
    RESULT_STRING,
};

int CallCommunicatorMethod(lua_State* state, const char* name, RESULT_KIND kind)
{
    const int self = lua_gettop(state);
    COM_HANDLE* handle = self >= 1 ? GetHandleFromValue(state, self) : nullptr;
    COM_CLASS_DESCRIPTOR* descriptor = handle != nullptr ? handle->GetClassDescriptor() : nullptr;
    const i32 index = descriptor != nullptr ? descriptor->FindMethod(name) : -1;
    COM_NATIVE_FUNCTION native = index >= 0 ? descriptor->GetMethodNative(index) : nullptr;
    if (!ScriptCheckStack(state, 1))
        return 0;
    STRING text;
    const i64 answer = native != nullptr ? native(handle, &text, nullptr) : 0;
    switch (kind)
    {
    case RESULT_BOOL:
        lua_pushboolean(state, answer != 0);
        return 1;
    case RESULT_INT:
        lua_pushinteger(state, native != nullptr ? static_cast<lua_Integer>(answer) : 0);
        return 1;
    case RESULT_STRING:
        lua_pushstring(state, text.GetData());
        return 1;
    default:
        return 0;
    }
}

int LoadMethod(lua_State* state)
{
    return CallCommunicatorMethod(state, "Load", RESULT_NONE);
}
int IsLoadedMethod(lua_State* state)
{
    return CallCommunicatorMethod(state, "IsLoaded", RESULT_BOOL);
}
int GetTypeMethod(lua_State* state)
{
    return CallCommunicatorMethod(state, "GetType", RESULT_INT);
}
int GetIdMethod(lua_State* state)
{
    return CallCommunicatorMethod(state, "GetID", RESULT_INT);
}
int GetNameMethod(lua_State* state)
{
    return CallCommunicatorMethod(state, "GetName", RESULT_STRING);
}
int DisableGameSaveMethod(lua_State* state)
{
    return CallCommunicatorMethod(state, "DisableGameSave", RESULT_NONE);
}

struct METHOD_FUNCTION
{
    const char* _name;
    COM_LUA_FUNCTION _function;
};
const METHOD_FUNCTION FUNCTIONS[] = {
    {"Load", LoadMethod},   {"IsLoaded", IsLoadedMethod}, {"GetType", GetTypeMethod},
    {"GetID", GetIdMethod}, {"GetName", GetNameMethod},   {"DisableGameSave", DisableGameSaveMethod},
};

void DeclareOn(COM_CLASS_DESCRIPTOR* descriptor)
{
    if (descriptor == nullptr || !descriptor->IsA(1))
        return;
    for (const METHOD_FUNCTION& entry : FUNCTIONS)
    {
        const i32 index = descriptor->FindMethod(entry._name);
        if (index >= 0 && descriptor->GetMethodScriptFunction(index) == nullptr)
            descriptor->SetMethodScriptFunction(index, entry._function);
    }
}
} // namespace

void DeclareCommunicatorScriptMethods()
{
    MODULE_ABC* registry = MODULE_ABC::Get();
    if (registry == nullptr)
        return;
    for (COM_CLASS_MODULE* module : registry->GetModules())
        for (u32 i = 0; i < module->GetClassCount(); ++i)
            DeclareOn(module->GetClassAt(i));
    for (COM_CLASS_DESCRIPTOR* descriptor : registry->GetDynamicClasses())
        DeclareOn(descriptor);
}
} // namespace KMT
