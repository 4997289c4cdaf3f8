// The engine's global script functions set in every Lua state, and the math library's
// replacement random generator.
#pragma once

#include "core/types.h"

struct lua_State;

namespace KMT
{
class COMMUNICATOR;

// SendEvent's call of a controller's script-event hook (the controller class gives it its body).
void CallControllerScriptEventHook(COMMUNICATOR* controller, lua_State* state);
// Sets the globals (the VM service's default globals installer).
void InstallEngineGlobalFunctions(lua_State* state);

// The random generator of the math replacements: advances the state, answers a number in [0, 1).
float NextScriptRandom(u32& state);

// Largest count SendEvent accepts from a script.
constexpr i32 MAX_SEND_EVENT_VALUES = 64;
} // namespace KMT
