// Template trees copied into contexts, references pointed at the copies, and components made by
// cloning, from stored descriptions or because a type requires them.
#include "game_objects/game_object_instantiate.h"

#include "game_objects/game_component.h"
#include "game_objects/game_factory.h"
#include "game_objects/game_object.h"
#include "game_objects/game_object_pool.h"
#include "game_objects/game_object_values.h"
#include "game_objects/types/attribute_values.h"
#include "game_objects/types/game_type_descriptors.h"

#include <bit>

namespace KMT
{
namespace
{
// Property values nest through property arrays; deeper chains are not walked.
constexpr u32 MAX_REMAP_DEPTH = 64;

void RemapIdentity(i64& id, i64& contextId, const IDENTITY_REMAP& map)
{
    if (const GAME_OBJECT_IDENTITY* to = map.Find({id, contextId}))
    {
        id = to->_id;
        contextId = to->_contextId;
    }
}

void RemapGameObjectValue(GCA_GAME_OBJECT_VALUE& value, const IDENTITY_REMAP& map)
{
    if (const GAME_OBJECT_IDENTITY* to = map.Find({value._id, value._contextId}))
        value.SetIdentity(to->_id, to->_contextId);
}

void RemapTables(const ATTRIBUTE_TABLES& tables, void* instance, const IDENTITY_REMAP& map, u32 depth);

void RemapProperty(GCP_VALUE& value, const IDENTITY_REMAP& map, u32 depth)
{
    const GCP_DESCRIPTOR* type = value.GetDescriptor();
    if (type != nullptr && depth < MAX_REMAP_DEPTH)
        RemapTables(type->GetTables(), &value, map, depth + 1);
}

void RemapTables(const ATTRIBUTE_TABLES& tables, void* instance, const IDENTITY_REMAP& map, u32 depth)
{
    const MEMBER_TABLE& attributes = tables.GetAttributes();
    for (u32 i = 0; i < attributes.GetCount(); ++i)
    {
        const auto* attribute = static_cast<const GAME_ATTRIBUTE*>(attributes.GetMember(i));
        GCA_VALUE* holder = attribute->GetHolder(instance);
        switch (holder->GetTypeId())
        {
        case GCA_TYPE_GAME_OBJECT:
            RemapGameObjectValue(*static_cast<GCA_GAME_OBJECT_VALUE*>(holder), map);
            break;
        case GCA_TYPE_GUID_REF:
        {
            auto* guidRef = static_cast<GCA_GUID_REF_VALUE*>(holder);
            RemapIdentity(guidRef->_id, guidRef->_contextId, map);
            break;
        }
        case GCA_TYPE_GAME_OBJECT_ARRAY:
            for (GCA_GAME_OBJECT_VALUE& element :
                 static_cast<GCA_GAME_OBJECT_ARRAY_VALUE*>(holder)->_elements)
                RemapGameObjectValue(element, map);
            break;
        case GCA_TYPE_PROPERTY_ARRAY:
            for (GCP_VALUE* element : static_cast<GCA_PROPERTY_ARRAY_VALUE*>(holder)->_elements)
                if (element != nullptr)
                    RemapProperty(*element, map, depth);
            break;
        default:
            break;
        }
    }
    const MEMBER_TABLE& properties = tables.GetProperties();
    for (u32 i = 0; i < properties.GetCount(); ++i)
    {
        const auto* property = static_cast<const GAME_ATTRIBUTE*>(properties.GetMember(i));
        if (GCP_VALUE* value = property->GetPropertyValue(instance))
            RemapProperty(*value, map, depth);
    }
}

bool HasComponentGuid(const GAME_OBJECT& object, u64 guid)
{
    for (const GAME_COMPONENT_ABC* component : const_cast<GAME_OBJECT&>(object).GetComponents())
        if (component->GetGuid() == guid)
            return true;
    return false;
}

GAME_COMPONENT_ABC* MakeComponent(const GC_DESCRIPTOR* type)
{
    return type != nullptr && type->GetFactory() != nullptr ? type->GetFactory()() : nullptr;
}
} // namespace

void RemapComponentReferences(GAME_COMPONENT_ABC& component, const IDENTITY_REMAP& map)
{
    // Only the component's own type: its ancestors' values are not rewritten.
    if (const GC_DESCRIPTOR* type = component.GetDescriptor(); type != nullptr && !map.IsEmpty())
        RemapTables(type->GetTables(), &component, map, 0);
}

void RemapObjectReferences(GAME_OBJECT& object, const IDENTITY_REMAP& map)
{
    for (GAME_COMPONENT_ABC* component : object.GetComponents())
        RemapComponentReferences(*component, map);
}

// --- Instantiation ---------------------------------------------------------------------------

GAME_OBJECT* NewObject(bool dynamic, bool saveDefinition)
{
    return new GAME_OBJECT(dynamic, saveDefinition);
}

i64 ContextHashOf(const char* contextName)
{
    return contextName != nullptr && contextName[0] != 0
               ? static_cast<i64>(static_cast<u64>(ElfHash(contextName)))
               : 0;
}

i64 ContextHashOf(DATA_NODE_REF text)
{
    if (text.IsNull())
        return 0;
    const STRING name = text.GetString();
    return ContextHashOf(name.GetData());
}

void InstantiateTemplates(INSTANTIATION_CONTEXT& context, const ARRAY<GAME_OBJECT*>& templates,
                          const char* contextName, const GAME_OBJECT_IDENTITY& owner, bool saveDefinition,
                          ARRAY<GAME_OBJECT*>* created)
{
    context._map.Clear();
    const i64 contextHash = ContextHashOf(contextName);
    for (GAME_OBJECT* templateObject : templates)
    {
        if (templateObject == nullptr)
            continue;
        GAME_OBJECT* root = InstantiateTree(context, templateObject, contextName, contextHash, owner, true,
                                            saveDefinition, COM_ID(), created);
        root->SetParentIdentity(GAME_OBJECT_IDENTITY());
        root->SetOwner(GAME_OBJECT_REF(owner));
        context._roots.PushBack(root);
    }
    RemapReferences(context);
}

GAME_OBJECT* InstantiateTree(INSTANTIATION_CONTEXT& context, GAME_OBJECT* templateObject,
                             const char* contextName, i64 contextHash, const GAME_OBJECT_IDENTITY& parent,
                             bool dynamic, bool saveDefinition, const COM_ID& origin,
                             ARRAY<GAME_OBJECT*>* created)
{
    INSTANCE_POOL* pool = templateObject->GetInstancePool();
    GAME_OBJECT* instance = pool != nullptr ? pool->Take() : nullptr;
    if (instance != nullptr)
    {
        instance->SetFlag(GAME_OBJECT::FLAG_DYNAMIC, dynamic);
        instance->SetFlag(GAME_OBJECT::FLAG_SAVE_DEFINITION, saveDefinition);
    }
    else
    {
        instance = NewObject(dynamic, saveDefinition);
        instance->SetOrigin(origin);
        if (!(instance->GetLabel() == templateObject->GetLabel()))
            instance->SetLabel(templateObject->GetLabel().GetData());
        CloneComponents(*instance, *templateObject);
    }
    instance->SetContextName(contextName != nullptr ? contextName : "");
    instance->SetIdentity(templateObject->GetId(), contextHash);
    instance->SetParentIdentity(parent);
    context._map.PushBack({templateObject, instance});
    if (created != nullptr)
        created->PushBack(instance);

    // A copy of the child list: instantiating must not hold the template's hierarchy lock.
    templateObject->LockHierarchy();
    ARRAY<GAME_OBJECT_IDENTITY> children;
    children.Reserve(templateObject->GetChildren().GetCount());
    for (const GAME_OBJECT_REF& child : templateObject->GetChildren())
        children.PushBack(child.GetIdentity());
    templateObject->UnlockHierarchy();
    for (const GAME_OBJECT_IDENTITY& identity : children)
    {
        GAME_OBJECT_REF reference(identity);
        reference.Resolve();
        const GAME_OBJECT_ENTRY* entry = reference.GetEntry();
        if (entry == nullptr || entry->GetOwnObject() == nullptr)
            continue;
        InstantiateTree(context, entry->GetOwnObject(), contextName, contextHash, instance->GetIdentity(),
                        dynamic, saveDefinition, origin, created);
    }
    return instance;
}

void RemapReferences(INSTANTIATION_CONTEXT& context)
{
    IDENTITY_REMAP map;
    map.Reserve(context._map.GetCount());
    for (const INSTANTIATION_CONTEXT::PAIR& pair : context._map)
        map.Add(pair._template->GetIdentity(), pair._instance->GetIdentity());
    for (const INSTANTIATION_CONTEXT::PAIR& pair : context._map)
        RemapObjectReferences(*pair._instance, map);
}

// --- Components ------------------------------------------------------------------------------

u32 ComponentTypeChain(const GAME_COMPONENT_ABC& component, const GC_DESCRIPTOR* (&chain)[MAX_TYPE_DEPTH])
{
    u32 count = 0;
    for (const GC_DESCRIPTOR* type = component.GetDescriptor(); type && count < MAX_TYPE_DEPTH;
         type = type->GetParent())
        chain[count++] = type;
    return count;
}

void CloneComponents(GAME_OBJECT& object, const GAME_OBJECT& templateObject)
{
    for (const GAME_COMPONENT_ABC* source : const_cast<GAME_OBJECT&>(templateObject).GetComponents())
    {
        GAME_COMPONENT_ABC* component = MakeComponent(source->GetDescriptor());
        if (component == nullptr)
            continue;
        component->SetGuid(source->GetGuid());
        object.AddComponent(component);
        CopyComponent(*component, *source);
    }
}

void CopyComponent(GAME_COMPONENT_ABC& component, const GAME_COMPONENT_ABC& source)
{
    component.SetFlag(GAME_COMPONENT_ABC::FLAG_FROM_DEPENDENCY,
                      source.HasFlag(GAME_COMPONENT_ABC::FLAG_FROM_DEPENDENCY));
    const GC_DESCRIPTOR* chain[MAX_TYPE_DEPTH];
    const u32 count = ComponentTypeChain(component, chain);
    for (u32 i = 0; i < count; ++i)
        chain[i]->GetTables().CopyValues(&source, &component);
}

void ReadComponent(GAME_COMPONENT_ABC& component, DATA_NODE_REF description)
{
    const GC_DESCRIPTOR* chain[MAX_TYPE_DEPTH];
    const u32 count = ComponentTypeChain(component, chain);
    for (u32 i = 0; i < count; ++i)
        chain[i]->GetTables().ReadFromData(&component, description);
}

void AddComponentsFromData(GAME_OBJECT& object, DATA_NODE_REF descriptions)
{
    const u32 count = descriptions.GetChildCount();
    for (u32 i = 0; i < count; ++i)
    {
        const DATA_NODE_REF description = descriptions.GetChildAt(i);
        const u32 typeHash = static_cast<u32>(description.GetChild("IdHash").GetInt64());
        const auto* type = static_cast<const GC_DESCRIPTOR*>(FindGameType(GAME_TYPE_GC, typeHash));
        if (type == nullptr)
            continue;
        if (GAME_COMPONENT_ABC* existing = object.GetComponentExact(type))
        {
            ReadComponent(*existing, description);
            continue;
        }
        GAME_COMPONENT_ABC* component = MakeComponent(type);
        if (component == nullptr)
            continue;
        const DATA_NODE_REF guid = description.GetChild("Guid");
        component->SetGuid(guid.IsNull() ? FreshComponentGuid(object) : static_cast<u64>(guid.GetInt64()));
        object.AddComponent(component);
        ReadComponent(*component, description);
    }
    AddDependencyComponents(object);
}

void AddDependencyComponents(GAME_OBJECT& object)
{
    ARRAY<GAME_COMPONENT_ABC*>& components = object.GetComponents();
    // Components added during the walk are walked too.
    for (u32 index = 0; index < components.GetCount(); ++index)
    {
        const GC_DESCRIPTOR* chain[MAX_TYPE_DEPTH];
        const u32 count = ComponentTypeChain(*components[index], chain);
        for (u32 c = 0; c < count; ++c)
        {
            for (const u32 required : chain[c]->GetRequiredTypes())
            {
                const auto* type = static_cast<const GC_DESCRIPTOR*>(FindGameType(GAME_TYPE_GC, required));
                if (type == nullptr || type->GetFactory() == nullptr || object.GetComponent(type) != nullptr)
                    continue;
                GAME_COMPONENT_ABC* component = MakeComponent(type);
                if (component == nullptr)
                    continue;
                component->SetGuid(FreshComponentGuid(object));
                component->SetFlag(GAME_COMPONENT_ABC::FLAG_FROM_DEPENDENCY, true);
                object.AddComponent(component);
            }
        }
    }
}

u64 TimeGuid()
{
    return std::bit_cast<u64>(GAME_FACTORY::Now());
}

u64 FreshComponentGuid(const GAME_OBJECT& object)
{
    u64 guid = TimeGuid();
    while (HasComponentGuid(object, guid))
        guid = TimeGuid();
    return guid;
}
} // namespace KMT
