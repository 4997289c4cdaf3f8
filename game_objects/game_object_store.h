// The two records a game object is saved as: its definition (identity links, label, flags,
// components with their attribute values) and its instance state (what its components' instance
// data hold), and how an object and its components are rebuilt from them.
#pragma once

#include "kernel/io/property_tree.h"

namespace KMT
{
class GAME_COMPONENT_ABC;
class GAME_OBJECT;

// False at the first component that fails.
bool StoreDefinition(GAME_OBJECT& object, PROPERTY_NODE node);
// Into an object made beforehand: a "Components" element whose "Type" names no registered
// component type with a factory is skipped; false when a component's record fails to read.
bool RestoreDefinition(GAME_OBJECT& object, PROPERTY_NODE node);
bool StoreComponent(const GAME_COMPONENT_ABC& component, PROPERTY_NODE node);
bool RestoreComponent(GAME_COMPONENT_ABC& component, PROPERTY_NODE node);
// Abstract objects store and post-restore nothing.
bool StoreInstanceState(GAME_OBJECT& object, PROPERTY_NODE node);
bool PostRestoreInstance(GAME_OBJECT& object, void* restoreContext);
} // namespace KMT
