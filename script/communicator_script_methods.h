// The Lua functions of COMMUNICATOR's script methods (Load, IsLoaded, GetType, GetID, GetName,
// and the variable methods), given to every class that inherits them.
#pragma once

namespace KMT
{
// Sets the functions on every registered class derived from COMMUNICATOR that lacks them; runs
// before the states build their class tables.
void DeclareCommunicatorScriptMethods();
// The same for the variable methods (indexes 50 to 69); called by the one above.
void DeclareCommunicatorVariableScriptMethods();
} // namespace KMT
