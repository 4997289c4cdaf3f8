// COMMUNICATOR's variable methods (indexes 50 to 69, "DisableGameSave" at 66 among them) as Lua functions:
// self read below the declared parameters, the name and value read from the stack, the class's native called
// with a COM_VARIABLE_CALL, and the result (or the method's not-found value) pushed.
#include "script/communicator_script_methods.h"

#include "script/script_call.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_variable_hooks.h"

#include "core/maths/scalar_maths.h"

#include <lua5.1/lua.hpp>

#include <array>
#include <utility>

namespace KMT
{
namespace
{
enum VALUE_KIND : u8
{
    VALUE_NONE,
    VALUE_BOOL,
    VALUE_INT,
    VALUE_FLOAT,
    VALUE_STRING,
};

struct VARIABLE_METHOD_FORM
{
    i32 _index;
    bool _hasName;
    VALUE_KIND _argument; // read after the name
    VALUE_KIND _result;
};

constexpr VARIABLE_METHOD_FORM FORMS[] = {
    {METHOD_HAS_VARIABLE, true, VALUE_NONE, VALUE_INT},
    {METHOD_GET_VARIABLE_BOOL, true, VALUE_NONE, VALUE_BOOL},
    {METHOD_GET_VARIABLE_INT, true, VALUE_NONE, VALUE_INT},
    {METHOD_GET_VARIABLE_FLOAT, true, VALUE_NONE, VALUE_FLOAT},
    {METHOD_GET_VARIABLE_CRC32, true, VALUE_NONE, VALUE_INT},
    {METHOD_SET_VARIABLE_BOOL, true, VALUE_BOOL, VALUE_NONE},
    {METHOD_SET_VARIABLE_INT, true, VALUE_INT, VALUE_NONE},
    {METHOD_SET_VARIABLE_FLOAT, true, VALUE_FLOAT, VALUE_NONE},
    {METHOD_SET_VARIABLE_CRC32, true, VALUE_STRING, VALUE_NONE},
    {METHOD_DUMP_VARIABLES, false, VALUE_NONE, VALUE_NONE},
    {METHOD_ADD_LOCAL_VARIABLE_BOOL, true, VALUE_BOOL, VALUE_NONE},
    {METHOD_ADD_LOCAL_VARIABLE_INT, true, VALUE_INT, VALUE_NONE},
    {METHOD_ADD_LOCAL_VARIABLE_FLOAT, true, VALUE_FLOAT, VALUE_NONE},
    {METHOD_REMOVE_LOCAL_VARIABLE, true, VALUE_NONE, VALUE_NONE},
    {METHOD_REMOVE_LOCAL_VARIABLES, false, VALUE_NONE, VALUE_NONE},
    {METHOD_FULL_DUMP, true, VALUE_NONE, VALUE_NONE},
    {METHOD_DISABLE_GAME_SAVE, false, VALUE_NONE, VALUE_NONE},
    {METHOD_ADD_LOCAL_VARIABLE_STRING, true, VALUE_STRING, VALUE_NONE},
    {METHOD_SET_VARIABLE_STRING, true, VALUE_STRING, VALUE_NONE},
    {METHOD_GET_VARIABLE_STRING, true, VALUE_NONE, VALUE_STRING},
};

int PushResult(SCRIPT_METHOD_FRAME& frame, VALUE_KIND kind, const COM_VARIABLE_CALL& call)
{
    switch (kind)
    {
    case VALUE_BOOL:
        return frame.PushBool(call._bool);
    case VALUE_INT:
        return frame.PushInt(call._int);
    case VALUE_FLOAT:
        return frame.PushFloat(call._float);
    case VALUE_STRING:
        return frame.PushString(call._text);
    default:
        return 0;
    }
}

template <u32 FORM> int VariableMethod(lua_State* state)
{
    constexpr VARIABLE_METHOD_FORM form = FORMS[FORM];
    SCRIPT_METHOD_FRAME frame(state, CLASS_COMMUNICATOR, form._index);
    COM_VARIABLE_CALL call(form._index);
    if (!frame.HasSelf())
        return PushResult(frame, form._result, call);
    i32 k = 0;
    if (form._hasName)
        call._name = frame.ReadString(k++);
    switch (form._argument)
    {
    case VALUE_BOOL:
        call._bool = frame.ReadBool(k);
        break;
    case VALUE_INT:
        call._int = TruncateToInt(frame.ReadFloat(k)); // a non-number raises the script error
        break;
    case VALUE_FLOAT:
        call._float = frame.ReadFloat(k);
        break;
    case VALUE_STRING:
        call._text = frame.ReadString(k);
        break;
    default:
        break;
    }
    const COM_CLASS_DESCRIPTOR* descriptor = frame.GetSelf().GetClassDescriptor();
    if (COM_NATIVE_FUNCTION native = descriptor ? descriptor->GetMethodNative(form._index) : nullptr)
        native(const_cast<COM_HANDLE*>(&frame.GetSelf()), &call, nullptr);
    return PushResult(frame, form._result, call);
}

template <u32... I> constexpr auto MakeRows(std::integer_sequence<u32, I...>)
{
    return std::array<COM_SCRIPT_FUNCTION_ROW, sizeof...(I)>{
        COM_SCRIPT_FUNCTION_ROW{FORMS[I]._index, VariableMethod<I>}...};
}

constexpr auto ROWS = MakeRows(std::make_integer_sequence<u32, sizeof(FORMS) / sizeof(FORMS[0])>{});
} // namespace

void DeclareCommunicatorVariableScriptMethods()
{
    BindScriptFunctions(MODULE_ABC::Get(), CLASS_COMMUNICATOR, ROWS.data(), static_cast<u32>(ROWS.size()));
}
} // namespace KMT
