// VARIABLE_CONTAINER: the instance data of GC_VARIABLE_CONTAINER, owning the object's variable
// store; the component's script methods over it and GAME_OBJECT::FindVariable search it.
#pragma once

#include "game_objects/game_component.h"

#include "GameEngine/Sources/Variables/variable_store.h"

namespace KMT
{
class GAME_CLASS_DESCRIPTOR;

class VARIABLE_CONTAINER : public GAME_COMPONENT_INSTANCE
{
public:
    explicit VARIABLE_CONTAINER(GAME_COMPONENT_ABC* owner) : _owner(owner) {}

    GAME_COMPONENT_ABC* GetOwner() const { return _owner; }
    VARIABLE_STORE& GetStore() { return _store; }
    // The variable the dotted path names; null when none does.
    VARIABLE_ENTRY* Find(const STRING& path);

private:
    GAME_COMPONENT_ABC* _owner;
    VARIABLE_STORE _store;
};

// The bodies of "HasVariable", "AddVariableString" and "GetVariableString".
void BindVariableContainerMethods(GAME_CLASS_DESCRIPTOR& variableContainer);
} // namespace KMT
