// Objects described in code, made through a SPAWN_OBJECT job, and their described values.
#include "game_objects/game_object_spawn.h"

#include "game_objects/game_component.h"
#include "game_objects/game_engine.h"
#include "game_objects/game_factory_object_jobs.h"
#include "game_objects/game_object.h"
#include "game_objects/types/attribute_values.h"
#include "game_objects/types/game_type_descriptors.h"

namespace KMT
{
namespace
{
// The views of a new property-array element: the element under the name it is spawned with, its
// chain's attributes under their own names.
void ListElementValues(GCP_VALUE& element, const STRING& name, VALUE_LISTS& views)
{
    PROPERTY_VALUE_ENTRY entry;
    entry._path = name;
    entry._value = &element;
    views._properties.PushBack(static_cast<PROPERTY_VALUE_ENTRY&&>(entry));
    u32 depth = 0;
    for (const GCP_DESCRIPTOR* type = element.GetDescriptor(); type && depth < MAX_TYPE_DEPTH;
         type = type->GetParent(), ++depth)
        type->GetTables().ListValues(&element, views, STRING());
}
} // namespace

SPAWN_ITEM::~SPAWN_ITEM()
{
    for (SPAWN_ATTRIBUTE* attribute : _attributes)
        delete attribute;
    _attributes.Destroy();
    for (SPAWN_COMPONENT* property : _properties)
        delete property;
    _properties.Destroy();
}

SPAWN_ATTRIBUTE* SPAWN_COMPONENT::SetAttribute(const char* name, GCA_VALUE* holder)
{
    auto* attribute = new SPAWN_ATTRIBUTE(name, holder);
    _attributes.PushBack(attribute);
    return attribute;
}

void SPAWN_COMPONENT::ApplyValues(VALUE_LISTS& views)
{
    for (SPAWN_ATTRIBUTE* attribute : _attributes)
    {
        const GCA_VALUE* holder = attribute->GetHolder();
        if (holder == nullptr)
            continue;
        for (VALUE_HOLDER_ENTRY& entry : views._attributes)
        {
            if (entry._holder->GetGuid() != holder->GetGuid())
                continue;
            // The first Guid match decides, whether or not the types agree.
            if (entry._holder->GetTypeId() == holder->GetTypeId())
                attribute->Apply(*entry._holder);
            break;
        }
    }
    for (SPAWN_COMPONENT* nested : _properties)
    {
        const u64 hash = ElfHash(nested->GetName().GetData(), nested->GetName().GetLength());
        GCP_VALUE* target = nullptr;
        for (const PROPERTY_VALUE_ENTRY& entry : views._properties)
        {
            if (entry._value->GetGuid() != hash)
                continue;
            if (entry._value->GetDescriptor() == nested->GetType())
                target = entry._value;
            break;
        }
        if (target == nullptr)
            continue;
        VALUE_LISTS propertyViews;
        ListPropertyValues(*target, propertyViews, nested->GetName());
        nested->ApplyValues(propertyViews);
    }
}

SPAWN_ATTRIBUTE::SPAWN_ATTRIBUTE(const char* name, GCA_VALUE* holder) : SPAWN_ITEM(name), _holder(holder)
{
    if (_holder != nullptr)
        _holder->SetGuid(ElfHash(_name.GetData(), _name.GetLength()));
}

SPAWN_ATTRIBUTE::~SPAWN_ATTRIBUTE()
{
    delete _holder;
}

void SPAWN_ATTRIBUTE::Apply(GCA_VALUE& target)
{
    if (_holder == nullptr)
        return;
    target.SetGuid(_holder->GetGuid());
    target.CopyFrom(*_holder);
    if (target.GetTypeId() != GCA_TYPE_PROPERTY_ARRAY || _properties.IsEmpty())
        return;
    auto& elements = static_cast<GCA_PROPERTY_ARRAY_VALUE&>(target)._elements;
    elements.Reserve(elements.GetCount() + _properties.GetCount());
    for (SPAWN_COMPONENT* nested : _properties)
    {
        const auto* type = static_cast<const GCP_DESCRIPTOR*>(nested->GetType());
        GCP_VALUE* element = type != nullptr ? type->Create() : nullptr;
        if (element == nullptr)
            continue;
        elements.PushBack(element);
        VALUE_LISTS views;
        ListElementValues(*element, nested->GetName(), views);
        nested->ApplyValues(views);
    }
}

GAME_OBJECT_SPAWN::~GAME_OBJECT_SPAWN()
{
    for (SPAWN_COMPONENT* component : _components)
        delete component;
    _components.Destroy();
}

SPAWN_COMPONENT* GAME_OBJECT_SPAWN::AddComponent(GC_DESCRIPTOR* type)
{
    auto* component = new SPAWN_COMPONENT("", type);
    _components.PushBack(component);
    return component;
}

GAME_OBJECT_REF GAME_OBJECT_SPAWN::Spawn()
{
    const GAME_OBJECT_IDENTITY identity{static_cast<i64>(_id), static_cast<i64>(_contextId)};
    GAME_ENGINE* world = GAME_ENGINE::Get();
    if (world != nullptr)
    {
        auto* job = static_cast<SPAWN_OBJECT_JOB*>(world->GetFactory().CreateJob(GFJ_SPAWN_OBJECT));
        if (job != nullptr)
        {
            job->SetIdentity(identity);
            job->SetOwnerIdentity({static_cast<i64>(_ownerId), static_cast<i64>(_ownerContextId)});
            job->SetLabel(_label.GetData());
            // Spawned objects are not written into saves.
            job->SetSaveFlag(false);
            ARRAY<u32>& types = job->GetComponentTypes();
            types.Clear();
            for (const SPAWN_COMPONENT* component : _components)
                types.PushBack(component->GetType() != nullptr
                                   ? GAME_ENGINE::HashTypeName(component->GetType()->GetName().GetData())
                                   : 0);
            world->GetFactory().Submit(job, GFM_RUN_HERE);
        }
    }
    GAME_OBJECT_REF result(identity);
    GAME_OBJECT* object = identity._id != 0 ? result.GetObject() : nullptr;
    if (object == nullptr)
        return result;
    for (SPAWN_COMPONENT* wanted : _components)
    {
        for (GAME_COMPONENT_ABC* component : object->GetComponents())
        {
            if (component->GetDescriptor() != wanted->GetType())
                continue;
            wanted->ApplyValues(component->GetMemberViews());
            break;
        }
    }
    return result;
}
} // namespace KMT
