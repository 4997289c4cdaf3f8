// The variable container's search, GAME_OBJECT::FindVariable and the container's string and
// presence script methods.
#include "game_objects/components/variable_container.h"

#include "game_objects/game_object.h"
#include "game_objects/types/object_model_components.h"

#include "GameEngine/Sources/Variables/variable_entry.h"
#include "GameEngine/Sources/Variables/variable_path.h"
#include "GameEngine/Sources/Variables/variable_type.h"

#include "script/game_class_descriptor.h"
#include "script/value_array.h"

#include "kernel/io/data_node.h"

namespace KMT
{
namespace
{
VARIABLE_CONTAINER* ContainerOf(void* object)
{
    auto* component = static_cast<GAME_COMPONENT_ABC*>(object);
    if (component == nullptr || component->GetDescriptor() != GC_VARIABLE_CONTAINER::GetType())
        return nullptr;
    return static_cast<VARIABLE_CONTAINER*>(component->GetInstanceData());
}

// The variable name: the first argument, a string.
const STRING* VariableName(const VALUE_ARRAY& arguments)
{
    return arguments.GetCount() > 0 && arguments[0]._kind == BOX_STRING ? &arguments[0]._text : nullptr;
}

// Results replace the arguments; a failed call leaves none.
bool HasVariable(void* object, VALUE_ARRAY& arguments)
{
    VARIABLE_CONTAINER* container = ContainerOf(object);
    const STRING* name = VariableName(arguments);
    if (container == nullptr || name == nullptr)
    {
        arguments.Clear();
        return false;
    }
    const bool found = container->Find(*name) != nullptr;
    arguments.Clear();
    arguments.PushBool(found);
    return true;
}

bool AddVariableString(void* object, VALUE_ARRAY& arguments)
{
    VARIABLE_CONTAINER* container = ContainerOf(object);
    const STRING* name = VariableName(arguments);
    VARIABLE_ENTRY* entry = container != nullptr && name != nullptr
                                ? container->GetStore().GetOrCreateLocalVariable(*name, VT_STRING, false)
                                : nullptr;
    // An existing variable of another kind keeps its value.
    const bool added = entry != nullptr && entry->GetType() == VT_STRING;
    if (added)
    {
        const bool hasValue = arguments.GetCount() > 1 && arguments[1]._kind == BOX_STRING;
        entry->AssignStringValue(hasValue ? arguments[1]._text.GetData() : "");
    }
    arguments.Clear();
    return added;
}

bool GetVariableString(void* object, VALUE_ARRAY& arguments)
{
    VARIABLE_CONTAINER* container = ContainerOf(object);
    const STRING* name = VariableName(arguments);
    VARIABLE_ENTRY* entry = container != nullptr && name != nullptr ? container->Find(*name) : nullptr;
    if (entry == nullptr || entry->GetType() != VT_STRING || entry->GetValue() == nullptr)
    {
        arguments.Clear();
        return false;
    }
    const STRING value = *static_cast<const STRING*>(entry->GetValue());
    arguments.Clear();
    arguments.PushString(value);
    return true;
}
} // namespace

VARIABLE_ENTRY* VARIABLE_CONTAINER::Find(const STRING& path)
{
    VARIABLE_PATH parsed;
    parsed.Parse(path);
    return parsed.Resolve(_store);
}

VARIABLE_ENTRY* GAME_OBJECT::FindVariable(const STRING& path) const
{
    GAME_COMPONENT_ABC* component = GetComponentExact(GC_VARIABLE_CONTAINER::GetType());
    auto* container =
        component != nullptr ? static_cast<VARIABLE_CONTAINER*>(component->GetInstanceData()) : nullptr;
    return container != nullptr ? container->Find(path) : nullptr;
}

void BindVariableContainerMethods(GAME_CLASS_DESCRIPTOR& variableContainer)
{
    const struct
    {
        const char* _name;
        GAME_SCRIPT_METHOD_FUNCTION _body;
    } bodies[] = {
        {"HasVariable", HasVariable},
        {"AddVariableString", AddVariableString},
        {"GetVariableString", GetVariableString},
    };
    for (const auto& row : bodies)
        if (GAME_SCRIPT_METHOD* method = variableContainer.FindScriptMethod(ElfHash(row._name)))
            method->SetImplementation(row._body);
}
} // namespace KMT
