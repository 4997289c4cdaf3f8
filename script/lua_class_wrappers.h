// The Lua side of every registered class: its metatable and class table, the generated
// constructors, type and id lookups, and one getter and setter per property.
#pragma once

#include "core/types.h"

struct lua_State;

namespace KMT
{
class COM_CLASS_DESCRIPTOR;
class COM_CLASS_MODULE;

// The wrapper of one class on a state (inside a protected sequence); always true.
bool GenerateAttributeAccessorScript(lua_State* state, COM_CLASS_DESCRIPTOR* descriptor, i32 threshold,
                                     bool full);
// Every class of one module in slot order, skipping the classes flagged "no script wrapper".
void GenerateModuleScripts(lua_State* state, COM_CLASS_MODULE* module, i32 threshold, bool full);
// (Lua) GetFunc(object, key): the method function or property accessor of the object's class,
// generating the accessor on first use; a do-nothing function for unknown keys.
int GetFunc(lua_State* state);

// Every module of the class registry in its order.
void GenerateAllClassWrappers(i32 stateIndex, lua_State* state, i32 threshold, bool full);
} // namespace KMT
