// The variable fallback of attribute holders: editor data may name a variable of a game object
// ("VariableId" of "VariableObjectId"/"VariableObjectContext") instead of giving the value.
#pragma once

#include "kernel/io/data_node.h"

#include "core/types.h"

namespace KMT
{
class VARIABLE_ENTRY;
class VARIABLE_STORE;

// The store of the variable container of the object {Id, ContextId}; null when the object or
// its container is missing. Installed by the owner of variable containers; until then no
// variable is found and holders keep their values.
using ATTRIBUTE_VARIABLE_STORE_LOOKUP = VARIABLE_STORE* (*)(i64 id, i64 contextId);
void InstallAttributeVariableLookup(ATTRIBUTE_VARIABLE_STORE_LOOKUP lookup);

// The variable the node designates when it has that type; null when the node names none, or
// the object, its container or the variable is missing, or the variable is of another type (a
// value is never read through the wrong type).
VARIABLE_ENTRY* FindDesignatedVariable(DATA_NODE_REF node, u8 expectedType);
} // namespace KMT
