// Definition and instance-state records of game objects and their components.
#include "game_objects/game_object_store.h"

#include "game_objects/game_component.h"
#include "game_objects/game_object.h"
#include "game_objects/game_object_instantiate.h"
#include "game_objects/types/game_type_descriptors.h"

namespace KMT
{
namespace
{
bool StoreIdentity(PROPERTY_NODE parent, const char* name, const GAME_OBJECT_IDENTITY& identity)
{
    const PROPERTY_NODE node = parent.AddObject(name);
    return node.IsValid() && node.AddI64("Id", identity._id) != nullptr &&
           node.AddI64("ContextId", identity._contextId) != nullptr;
}

GAME_OBJECT_IDENTITY RestoreIdentity(PROPERTY_NODE parent, const char* name)
{
    GAME_OBJECT_IDENTITY identity;
    const PROPERTY_NODE node = parent.FindObject(name);
    if (node.IsValid())
    {
        node.ReadI64("Id", identity._id);
        node.ReadI64("ContextId", identity._contextId);
    }
    return identity;
}

bool ReadFlag(PROPERTY_NODE flags, const char* name)
{
    bool value = false;
    if (flags.IsValid())
        flags.ReadBool(name, value);
    return value;
}

STRING ReadText(PROPERTY_NODE node, const char* name, bool& found)
{
    const char* text = nullptr;
    u32 length = 0;
    found = node.ReadString(name, text, length);
    return found ? STRING(text, static_cast<i32>(length)) : STRING();
}
} // namespace

bool StoreDefinition(GAME_OBJECT& object, PROPERTY_NODE node)
{
    if (!node.IsValid() || node.AddString("Context", object.GetContextName().GetData()) == nullptr ||
        node.AddString("Label", object.GetLabel().GetData()) == nullptr)
        return false;
    const PROPERTY_NODE flags = node.AddObject("Flags");
    if (!flags.IsValid() ||
        flags.AddBool("Abstract", object.HasFlag(GAME_OBJECT::FLAG_ABSTRACT)) == nullptr ||
        flags.AddBool("ActivateChildren", object.HasFlag(GAME_OBJECT::FLAG_ACTIVATE_CHILDREN)) == nullptr ||
        flags.AddBool("Dynamic", object.HasFlag(GAME_OBJECT::FLAG_DYNAMIC)) == nullptr)
        return false;
    if (!StoreIdentity(node, "Parent", object.GetParentIdentity()) ||
        !StoreIdentity(node, "Owner", object.GetOwnerIdentity()))
        return false;
    const PROPERTY_NODE components = node.AddArray("Components");
    if (!components.IsValid())
        return false;
    for (const GAME_COMPONENT_ABC* component : object.GetComponents())
    {
        const PROPERTY_NODE element = components.AddArrayObject();
        const GC_DESCRIPTOR* type = component->GetDescriptor();
        if (!element.IsValid() || type == nullptr ||
            element.AddI32("Type", static_cast<i32>(GAME_ENGINE::HashTypeName(type->GetName().GetData()))) ==
                nullptr)
            return false;
        if (!StoreComponent(*component, element.AddObject("Data")))
            return false;
    }
    return true;
}

bool RestoreDefinition(GAME_OBJECT& object, PROPERTY_NODE node)
{
    if (!node.IsValid())
        return false;
    bool found = false;
    const STRING context = ReadText(node, "Context", found);
    if (found)
        object.SetContextName(context.GetData());
    const STRING label = ReadText(node, "Label", found);
    if (found)
        object.SetLabel(label.GetData());
    const PROPERTY_NODE flags = node.FindObject("Flags");
    object.SetFlag(GAME_OBJECT::FLAG_ABSTRACT, ReadFlag(flags, "Abstract"));
    object.SetFlag(GAME_OBJECT::FLAG_ACTIVATE_CHILDREN, ReadFlag(flags, "ActivateChildren"));
    object.SetFlag(GAME_OBJECT::FLAG_DYNAMIC, ReadFlag(flags, "Dynamic"));
    object.SetFlag(GAME_OBJECT::FLAG_SAVE_DEFINITION, true);
    object.SetParentIdentity(RestoreIdentity(node, "Parent"));
    object.SetOwnerIdentity(RestoreIdentity(node, "Owner"));

    const PROPERTY_NODE components = node.Find("Components");
    if (!components.IsValid())
        return true;
    for (PROPERTY_NODE element = components.FirstChild(); element.IsValid(); element = element.NextSibling())
    {
        i32 typeHash = 0;
        element.ReadI32("Type", typeHash);
        const auto* type =
            static_cast<const GC_DESCRIPTOR*>(FindGameType(GAME_TYPE_GC, static_cast<u32>(typeHash)));
        // Types that are no longer registered (or cannot be made) drop their component.
        if (type == nullptr || type->GetFactory() == nullptr)
            continue;
        GAME_COMPONENT_ABC* component = type->GetFactory()();
        if (component == nullptr)
            continue;
        component->SetGuid(TimeGuid());
        if (!RestoreComponent(*component, element.FindObject("Data")))
        {
            delete component;
            return false;
        }
        object.AddComponent(component);
    }
    return true;
}

bool StoreComponent(const GAME_COMPONENT_ABC& component, PROPERTY_NODE node)
{
    if (!node.IsValid() || node.AddI64("Guid", static_cast<i64>(component.GetGuid())) == nullptr)
        return false;
    const PROPERTY_NODE flags = node.AddObject("Flags");
    if (!flags.IsValid() ||
        flags.AddBool("FromDependency", component.HasFlag(GAME_COMPONENT_ABC::FLAG_FROM_DEPENDENCY)) ==
            nullptr)
        return false;
    const PROPERTY_NODE descriptors = node.AddObject("Descriptors");
    if (!descriptors.IsValid())
        return false;
    const GC_DESCRIPTOR* chain[MAX_TYPE_DEPTH];
    const u32 count = ComponentTypeChain(component, chain);
    for (u32 i = 0; i < count; ++i)
    {
        const PROPERTY_NODE child = descriptors.AddObject(chain[i]->GetName().GetData());
        if (!child.IsValid() || !chain[i]->GetTables().WriteState(&component, child))
            return false;
    }
    return true;
}

bool RestoreComponent(GAME_COMPONENT_ABC& component, PROPERTY_NODE node)
{
    component.FreeMemberViews();
    if (!node.IsValid())
        return false;
    i64 guid = 0;
    if (node.ReadI64("Guid", guid))
        component.SetGuid(static_cast<u64>(guid));
    component.SetFlag(GAME_COMPONENT_ABC::FLAG_FROM_DEPENDENCY,
                      ReadFlag(node.FindObject("Flags"), "FromDependency"));
    const PROPERTY_NODE descriptors = node.FindObject("Descriptors");
    if (!descriptors.IsValid())
        return true;
    const GC_DESCRIPTOR* chain[MAX_TYPE_DEPTH];
    const u32 count = ComponentTypeChain(component, chain);
    for (u32 i = 0; i < count; ++i)
    {
        const PROPERTY_NODE child = descriptors.FindObject(chain[i]->GetName().GetData());
        if (child.IsValid() && !chain[i]->GetTables().ReadState(&component, child))
            return false;
    }
    return true;
}

bool StoreInstanceState(GAME_OBJECT& object, PROPERTY_NODE node)
{
    if (object.HasFlag(GAME_OBJECT::FLAG_ABSTRACT))
        return true;
    if (!node.IsValid())
        return false;
    for (GAME_COMPONENT_ABC* component : object.GetComponents())
    {
        const GC_DESCRIPTOR* type = component->GetDescriptor();
        if (type == nullptr)
            return false;
        const PROPERTY_NODE child = node.AddObject(type->GetName().GetData());
        if (!child.IsValid())
            return false;
        GAME_COMPONENT_INSTANCE* data = component->GetInstanceData();
        if (data != nullptr && !data->StoreInstanceState(child))
            return false;
    }
    return true;
}

bool PostRestoreInstance(GAME_OBJECT& object, void* restoreContext)
{
    if (object.HasFlag(GAME_OBJECT::FLAG_ABSTRACT))
        return true;
    for (GAME_COMPONENT_ABC* component : object.GetComponents())
    {
        GAME_COMPONENT_INSTANCE* data = component->GetInstanceData();
        if (data != nullptr && !data->PostRestore(restoreContext))
            return false;
    }
    return true;
}
} // namespace KMT
