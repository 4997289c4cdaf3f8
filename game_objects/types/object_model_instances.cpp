// What the object model's instances add to their base interfaces: the default values the variable
// declarations give their variables, and the reset, store and restore of the script-text and
// global-variable services.
#include "game_objects/types/object_model_properties.h"
#include "game_objects/types/object_model_services.h"

#include "script/script_call.h"
#include "script/value_array.h"

#include "GameEngine/Sources/Variables/game_object_value.h"

#include "object_model/com_handle.h"

#include <lua5.1/lua.hpp>

#include <cstring>

namespace KMT
{
namespace
{
constexpr const char* SCRIPT_TO_RESTORE_KEY = "ScriptToRestore";
constexpr const char* SCRIPT_TO_RESTORE_CHUNK = "GS_VM_SERVICE::OnRestore";
constexpr const char* GLOBAL_VARIABLES_KEY = "GlobalVariableContainer";
} // namespace

void CopyVariableDefault(const GCA_BOOL_VALUE& holder, void* value)
{
    *static_cast<u8*>(value) = holder._value ? 1 : 0;
}

void CopyVariableDefault(const GCA_INT32_VALUE& holder, void* value)
{
    std::memcpy(value, &holder._value, sizeof(holder._value));
}

void CopyVariableDefault(const GCA_FLOAT32_VALUE& holder, void* value)
{
    std::memcpy(value, &holder._value, sizeof(holder._value));
}

void CopyVariableDefault(const GCA_STRING_VALUE& holder, void* value)
{
    *static_cast<STRING*>(value) = holder._value;
}

void CopyVariableDefault(const GCA_VECTOR4_VALUE& holder, void* value)
{
    const float components[4] = {holder._x, holder._y, holder._z, holder._w};
    std::memcpy(value, components, sizeof(components));
}

void CopyVariableDefault(const GCA_COM_INSTANCE_VALUE& holder, void* value)
{
    COM_HANDLE& handle = *static_cast<COM_HANDLE*>(value);
    handle.Release();
    handle.SetFromIds(static_cast<i32>(holder._classId), static_cast<i32>(holder._instanceId));
}

void CopyVariableDefault(const GCA_GAME_OBJECT_VALUE& holder, void* value)
{
    GAME_OBJECT_VALUE_ID id;
    id._id = holder._id;
    id._contextId = holder._contextId;
    SetGameObjectValueId(value, id);
}

// ---------------------------------------------------------------------------------------------

void GS_VM_SERVICE::Stop()
{
    _scriptToRestore.Release();
}

bool GS_VM_SERVICE::WriteInstance(PROPERTY_NODE node)
{
    // No node: nothing to keep the text in, and nothing lost either.
    if (!node.IsValid())
        return true;
    node.AddString(SCRIPT_TO_RESTORE_KEY,
                   _scriptToRestore.GetData() != nullptr ? _scriptToRestore.GetData() : "");
    return true;
}

bool GS_VM_SERVICE::ReadInstance(PROPERTY_NODE node)
{
    const char* text = nullptr;
    u32 length = 0;
    if (node.ReadString(SCRIPT_TO_RESTORE_KEY, text, length))
        _scriptToRestore.Assign(text, static_cast<i32>(length));
    if (_scriptToRestore.IsEmpty())
        return true;
    lua_State* state = SCRIPT_CALL().GetState();
    if (state == nullptr)
        return true;
    const int top = lua_gettop(state);
    CompileNamedChunk(state, _scriptToRestore.GetData(), _scriptToRestore.GetLength(),
                      SCRIPT_TO_RESTORE_CHUNK, VALUE_ARRAY());
    lua_settop(state, top);
    return true;
}

void GS_GLOBAL_VARIABLES::Stop()
{
    _store.Clear();
}

bool GS_GLOBAL_VARIABLES::WriteInstance(PROPERTY_NODE node)
{
    if (!node.IsValid())
        return false;
    return _store.SaveLocalVariables(node.AddObject(GLOBAL_VARIABLES_KEY));
}

bool GS_GLOBAL_VARIABLES::ReadInstance(PROPERTY_NODE node)
{
    const PROPERTY_NODE variables = node.FindObject(GLOBAL_VARIABLES_KEY);
    return variables.IsValid() && _store.LoadLocalVariables(variables);
}
} // namespace KMT
