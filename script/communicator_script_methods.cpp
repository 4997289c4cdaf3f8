// COMMUNICATOR's script methods as Lua functions: self read below the declared parameters, the
// class's native called with the self handle, one result pushed (or its default without self).
#include "script/communicator_script_methods.h"

#include "script/script_call.h"
#include "script/vm_service.h"

#include "object_model/class_declaration.h"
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

int CallCommunicatorMethod(lua_State* state, i32 index, RESULT_KIND kind)
{
    const int self = lua_gettop(state);
    COM_HANDLE* handle = self >= 1 ? GetHandleFromValue(state, self) : nullptr;
    COM_CLASS_DESCRIPTOR* descriptor = handle != nullptr ? handle->GetClassDescriptor() : nullptr;
    COM_NATIVE_FUNCTION native = descriptor != nullptr ? descriptor->GetMethodNative(index) : nullptr;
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
    return CallCommunicatorMethod(state, METHOD_LOAD, RESULT_NONE);
}
int IsLoadedMethod(lua_State* state)
{
    return CallCommunicatorMethod(state, METHOD_IS_LOADED, RESULT_BOOL);
}
int GetTypeMethod(lua_State* state)
{
    return CallCommunicatorMethod(state, METHOD_GET_TYPE, RESULT_INT);
}
int GetIdMethod(lua_State* state)
{
    return CallCommunicatorMethod(state, METHOD_GET_ID, RESULT_INT);
}
int GetNameMethod(lua_State* state)
{
    return CallCommunicatorMethod(state, METHOD_GET_NAME, RESULT_STRING);
}

const COM_SCRIPT_FUNCTION_ROW FUNCTIONS[] = {
    {METHOD_LOAD, LoadMethod},    {METHOD_IS_LOADED, IsLoadedMethod}, {METHOD_GET_TYPE, GetTypeMethod},
    {METHOD_GET_ID, GetIdMethod}, {METHOD_GET_NAME, GetNameMethod},
};
} // namespace

void DeclareCommunicatorScriptMethods()
{
    BindScriptFunctions(MODULE_ABC::Get(), CLASS_COMMUNICATOR, FUNCTIONS);
    DeclareCommunicatorVariableScriptMethods();
}
} // namespace KMT
