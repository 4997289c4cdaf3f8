// The variable store of every communicator, lent to the object model as its variable hooks.
#pragma once

#include "object_model/com_variable_hooks.h"

namespace KMT
{
// Installed by start-up (and by tests) with SetComVariableHooks.
COM_VARIABLE_HOOKS GetVariableComHooks();
} // namespace KMT
