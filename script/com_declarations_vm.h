// The script-VM side of the class declarations: the generic Lua property accessors, properties
// read and written through script states, script values packed into argument packs, methods run
// as script text, and the script copy functions of the simple value classes.
#pragma once

#include "object_model/com_script_hooks.h"

struct lua_State;

namespace KMT
{
// The VM's entries behind the object model's script hooks (start-up installs them).
COM_SCRIPT_HOOKS GetScriptComHooks();
// Gives every registered class the generic accessors' and the simple value classes' Lua
// functions where they lack them; repeatable.
void InstallComDeclarationsVm();

// (Lua) self:GenericSetXxx(class id, property index, value) and self:GenericGetXxx(class id,
// property index).
int GenericSetValue(lua_State* state);
int GenericGetValue(lua_State* state);
} // namespace KMT
