// GC_SCRIPT_INTERFACE: script method calls on a component type, run on the calling object's
// component of that type.
#include "game_objects/types/game_type_descriptors.h"

#include "game_objects/game_component.h"
#include "game_objects/game_engine.h"
#include "game_objects/game_object.h"
#include "game_objects/game_object_ref.h"

#include "script/value_array.h"

#include "kernel/io/data_node.h"

namespace KMT
{
namespace
{
constexpr i32 CALL_NOT_HANDLED = 1;
constexpr i32 CALL_NO_OBJECT = 2;
constexpr i32 CALL_NO_COMPONENT = 3;

// The entry a script handed over, when the interface is one the world holds.
GAME_OBJECT_ENTRY* EntryOfInterface(SCRIPT_INTERFACE* candidate)
{
    GAME_ENGINE* world = GAME_ENGINE::Get();
    if (world == nullptr || candidate == nullptr)
        return nullptr;
    const SCRIPT_INTERFACE_ID& id = candidate->GetRegistration()._id;
    GAME_OBJECT_ENTRY* entry = world->FindObjectEntry(static_cast<i64>(id._high), static_cast<i64>(id._low));
    // Only the world's own entry under that identity is taken for an object.
    return entry != nullptr && static_cast<SCRIPT_INTERFACE*>(entry) == candidate ? entry : nullptr;
}
} // namespace

i32 GC_SCRIPT_INTERFACE::Dispatch(i32 functionId, VALUE_ARRAY& arguments, VALUE_ARRAY& results)
{
    if (_type == nullptr || _type->GetFactory() == nullptr)
        return DISPATCH_UNKNOWN;
    const u32 methodId = static_cast<u32>(functionId);
    const GAME_SCRIPT_METHOD* method = nullptr;
    u32 depth = 0;
    for (const GC_DESCRIPTOR* type = _type; type != nullptr && method == nullptr && depth < MAX_TYPE_DEPTH;
         type = type->GetParent(), ++depth)
        method = type->FindScriptMethod(methodId);
    const GAME_SCRIPT_METHOD_FUNCTION body = method != nullptr ? method->GetImplementation() : nullptr;
    if (body == nullptr)
        return DISPATCH_UNKNOWN;
    if (arguments.GetCount() == 0)
        return CALL_NOT_HANDLED;
    const VALUE_BOX& last = arguments[arguments.GetCount() - 1];
    if (last._kind == BOX_NIL)
        return CALL_NO_OBJECT;
    if (last._kind != BOX_INTERFACE)
        return CALL_NOT_HANDLED;
    GAME_OBJECT_ENTRY* entry = EntryOfInterface(last._interface);
    GAME_OBJECT* object = entry != nullptr ? entry->GetObject() : nullptr;
    if (object == nullptr)
        return CALL_NO_OBJECT;
    GAME_COMPONENT_ABC* component = object->GetComponentExact(_type);
    if (component == nullptr)
        return CALL_NO_COMPONENT;
    // Asking for the root controller must not wake the object up.
    static const u32 s_rootControllerId = ElfHash("GetRootController");
    if (methodId != s_rootControllerId)
    {
        GAME_OBJECT_REF reference(entry);
        GAME_ENGINE::Get()->RequestTargetState(reference);
    }
    if (!body(component, arguments))
        return DISPATCH_FAILED;
    // The bodies leave their results in the argument list.
    results.Assign(arguments);
    return DISPATCH_HANDLED;
}
} // namespace KMT
