// Game type descriptors: construction into the world's type tables, finalizing, parent walks by
// hash, descriptions, and the attribute-table walks over instances.
#include "game_objects/types/game_type_descriptors.h"

#include "kernel/io/data_node.h"

namespace KMT
{
namespace
{
const u32 SCRIPT_EVENT_TYPE_HASH = ElfHash("GCP_SCRIPT_EVENT");

void EnterTypeTable(GAME_TYPE_KIND kind, NAMED_MEMBER* descriptor)
{
    if (GAME_ENGINE* world = GAME_ENGINE::Get())
        world->RegisterType(kind, descriptor);
}

NAMED_MEMBER* FindInTable(const MEMBER_TABLE& table, u32 nameHash)
{
    for (const MEMBER_TABLE::BUCKET_NODE* node = table.GetBucket(nameHash).GetFirst(); node;
         node = node->_next)
        if (node->_value->GetNameHash() == nameHash)
            return node->_value;
    return nullptr;
}

STRING QualifiedName(const STRING& prefix, const STRING& name)
{
    if (prefix.IsEmpty())
        return name;
    STRING out(prefix);
    out.AppendCString(".");
    out.Append(name);
    return out;
}

u8* AtOffset(void* instance, u32 offset)
{
    return static_cast<u8*>(instance) + offset;
}

const u8* AtOffset(const void* instance, u32 offset)
{
    return static_cast<const u8*>(instance) + offset;
}

// The descriptors of a property value's chain, its own type first.
u32 PropertyChain(const GCP_VALUE& value, const GCP_DESCRIPTOR* (&chain)[MAX_TYPE_DEPTH])
{
    u32 count = 0;
    for (const GCP_DESCRIPTOR* type = value.GetDescriptor(); type && count < MAX_TYPE_DEPTH;
         type = type->GetParent())
        chain[count++] = type;
    return count;
}
} // namespace

NAMED_MEMBER* FindGameType(GAME_TYPE_KIND kind, u32 nameHash)
{
    const GAME_ENGINE* world = GAME_ENGINE::Get();
    return world != nullptr && kind < GAME_TYPE_KIND_COUNT ? world->FindType(kind, nameHash) : nullptr;
}

GCP_DESCRIPTOR* FindPropertyType(u32 nameHash)
{
    return static_cast<GCP_DESCRIPTOR*>(FindGameType(GAME_TYPE_GCP, nameHash));
}

GCA_DESCRIPTOR* FindAttributeType(u32 nameHash)
{
    return static_cast<GCA_DESCRIPTOR*>(FindGameType(GAME_TYPE_GCA, nameHash));
}

void DeclareMetadata(NAMED_MEMBER& member, const char* name, const char* value, bool keep)
{
    member.GetMetadata().Set(name, value, 0, keep);
}

// ---------------------------------------------------------------------------------------------

GAME_ATTRIBUTE::GAME_ATTRIBUTE(TYPED_MEMBER* type, const char* name, u32 instanceOffset, MEMBER_TABLE* table)
    : NAMED_MEMBER(name), _type(type), _instanceOffset(instanceOffset), _declaredName(name ? name : "")
{
    if (table == nullptr)
        return;
    SetOwner(table);
    const bool eventSlot = type != nullptr && type->GetNameHash() == SCRIPT_EVENT_TYPE_HASH;
    table->Add(this, !eventSlot);
}

GCA_VALUE* GAME_ATTRIBUTE::GetHolder(void* instance) const
{
    return reinterpret_cast<GCA_VALUE*>(AtOffset(instance, _instanceOffset));
}

const GCA_VALUE* GAME_ATTRIBUTE::GetHolder(const void* instance) const
{
    return reinterpret_cast<const GCA_VALUE*>(AtOffset(instance, _instanceOffset));
}

GCP_VALUE* GAME_ATTRIBUTE::GetPropertyValue(void* instance) const
{
    return reinterpret_cast<GCP_VALUE*>(AtOffset(instance, _instanceOffset));
}

const GCP_VALUE* GAME_ATTRIBUTE::GetPropertyValue(const void* instance) const
{
    return reinterpret_cast<const GCP_VALUE*>(AtOffset(instance, _instanceOffset));
}

// ---------------------------------------------------------------------------------------------

GAME_ATTRIBUTE* ATTRIBUTE_TABLES::FindAttribute(u32 nameHash) const
{
    return static_cast<GAME_ATTRIBUTE*>(FindInTable(_attributes, nameHash));
}

GAME_ATTRIBUTE* ATTRIBUTE_TABLES::FindProperty(u32 nameHash) const
{
    return static_cast<GAME_ATTRIBUTE*>(FindInTable(_properties, nameHash));
}

void ATTRIBUTE_TABLES::ReadFromData(void* instance, DATA_NODE_REF data) const
{
    const DATA_NODE_REF attributes = data.GetChild("Attributes");
    for (u32 i = 0; i < attributes.GetChildCount(); ++i)
    {
        const DATA_NODE_REF entry = attributes.GetChildAt(i);
        const GAME_ATTRIBUTE* attribute =
            FindAttribute(static_cast<u32>(entry.GetChild("IdHash").GetInt64()));
        if (attribute == nullptr)
            continue;
        GCA_VALUE* holder = attribute->GetHolder(instance);
        // An entry without "Guid" keeps the holder's identity.
        const DATA_NODE_REF guid = entry.GetChild("Guid");
        if (!guid.IsNull())
            holder->SetGuid(static_cast<u64>(guid.GetInt64()));
        holder->ReadFromDocument(entry);
    }
    const DATA_NODE_REF properties = data.GetChild("Properties");
    for (u32 i = 0; i < properties.GetChildCount(); ++i)
    {
        const DATA_NODE_REF entry = properties.GetChildAt(i);
        const GAME_ATTRIBUTE* property = FindProperty(static_cast<u32>(entry.GetChild("IdHash").GetInt64()));
        if (property != nullptr)
            ReadPropertyFromData(*property->GetPropertyValue(instance), entry);
    }
}

bool ATTRIBUTE_TABLES::WriteState(const void* instance, PROPERTY_NODE node) const
{
    if (!node.IsValid())
        return false;
    for (u32 i = 0; i < _attributes.GetCount(); ++i)
    {
        const auto* attribute = static_cast<const GAME_ATTRIBUTE*>(_attributes.GetMember(i));
        const PROPERTY_NODE child = node.AddObject(attribute->GetName().GetData());
        if (!child.IsValid() || !attribute->GetHolder(instance)->Save(child))
            return false;
    }
    for (u32 i = 0; i < _properties.GetCount(); ++i)
    {
        const auto* property = static_cast<const GAME_ATTRIBUTE*>(_properties.GetMember(i));
        const PROPERTY_NODE child = node.AddObject(property->GetName().GetData());
        if (!child.IsValid() || !WritePropertyState(*property->GetPropertyValue(instance), child))
            return false;
    }
    return true;
}

bool ATTRIBUTE_TABLES::ReadState(void* instance, PROPERTY_NODE node) const
{
    for (u32 i = 0; i < _attributes.GetCount(); ++i)
    {
        const auto* attribute = static_cast<const GAME_ATTRIBUTE*>(_attributes.GetMember(i));
        const PROPERTY_NODE child = node.FindObject(attribute->GetName().GetData());
        if (child.IsValid() && !attribute->GetHolder(instance)->Load(child))
            return false;
    }
    for (u32 i = 0; i < _properties.GetCount(); ++i)
    {
        const auto* property = static_cast<const GAME_ATTRIBUTE*>(_properties.GetMember(i));
        const PROPERTY_NODE child = node.FindObject(property->GetName().GetData());
        if (child.IsValid() && !ReadPropertyState(*property->GetPropertyValue(instance), child))
            return false;
    }
    return true;
}

void ATTRIBUTE_TABLES::CopyValues(const void* source, void* destination) const
{
    for (u32 i = 0; i < _attributes.GetCount(); ++i)
    {
        const auto* attribute = static_cast<const GAME_ATTRIBUTE*>(_attributes.GetMember(i));
        const GCA_VALUE* from = attribute->GetHolder(source);
        GCA_VALUE* to = attribute->GetHolder(destination);
        to->SetGuid(from->GetGuid());
        to->CopyFrom(*from);
    }
    for (u32 i = 0; i < _properties.GetCount(); ++i)
    {
        const auto* property = static_cast<const GAME_ATTRIBUTE*>(_properties.GetMember(i));
        CopyPropertyValues(*property->GetPropertyValue(source), *property->GetPropertyValue(destination));
    }
}

void ATTRIBUTE_TABLES::ListValues(void* instance, VALUE_LISTS& out, const STRING& prefix) const
{
    out._attributes.Reserve(out._attributes.GetCount() + _attributes.GetCount());
    out._properties.Reserve(out._properties.GetCount() + _properties.GetCount());
    for (u32 i = 0; i < _attributes.GetCount(); ++i)
    {
        const auto* attribute = static_cast<const GAME_ATTRIBUTE*>(_attributes.GetMember(i));
        attribute->GetHolder(instance)->CollectHolders(out._attributes,
                                                       QualifiedName(prefix, attribute->GetName()));
    }
    for (u32 i = 0; i < _properties.GetCount(); ++i)
    {
        const auto* property = static_cast<const GAME_ATTRIBUTE*>(_properties.GetMember(i));
        ListPropertyValues(*property->GetPropertyValue(instance), out,
                           QualifiedName(prefix, property->GetName()));
    }
}

void ATTRIBUTE_TABLES::WriteDescription(DATA_NODE& node) const
{
    _attributes.WriteAll(node, "Attributes");
    _properties.WriteAll(node, "Properties");
}

// ---------------------------------------------------------------------------------------------

GC_DESCRIPTOR::GC_DESCRIPTOR(const char* name, const char* parentName, GC_FACTORY factory)
    : GAME_CLASS_DESCRIPTOR(STRING(name ? name : ""), STRING(parentName ? parentName : "")), _factory(factory)
{
    EnterTypeTable(KIND, this);
    DeclareMetadata(*this, "Hidden", factory ? "false" : "true", false);
}

void GC_DESCRIPTOR::Finalize()
{
    GetScriptMethods().ForEach(nullptr);
    // A second call must not give the events a second "Context".
    if (!_finalized)
        for (u32 i = 0; i < _events.GetCount(); ++i)
            static_cast<GAME_SCRIPT_METHOD*>(_events.GetMember(i))
                ->AddParameter("Context", "Game component's context", GAME_TYPE_INFO{GVK_STRING});
    _finalized = true;
    _events.ForEach(nullptr);
}

void GC_DESCRIPTOR::Describe(DATA_NODE& node) const
{
    GAME_CLASS_DESCRIPTOR::Describe(node);
    _tables.WriteDescription(node);
    _events.WriteAll(node, "ScriptEvents");
}

GAME_SCRIPT_METHOD* GC_DESCRIPTOR::AddEvent(const char* name, const char* comment, GCP_DESCRIPTOR* eventType,
                                            u32 instanceOffset)
{
    new GAME_ATTRIBUTE(eventType, name, instanceOffset, &_tables.GetProperties());
    return new GAME_SCRIPT_METHOD(STRING(name ? name : ""), STRING(comment ? comment : ""), &_events);
}

GAME_SCRIPT_METHOD* GC_DESCRIPTOR::FindEvent(u32 nameHash) const
{
    return static_cast<GAME_SCRIPT_METHOD*>(FindInTable(_events, nameHash));
}

GC_DESCRIPTOR* GC_DESCRIPTOR::GetParent() const
{
    GC_DESCRIPTOR* parent = _parent.load(std::memory_order_acquire);
    if (parent != nullptr || GetParentTypeHash() == 0)
        return parent;
    parent = static_cast<GC_DESCRIPTOR*>(FindGameType(KIND, GetParentTypeHash()));
    // A type named as its own parent would make every walk loop.
    if (parent == this)
        return nullptr;
    if (parent != nullptr)
        _parent.store(parent, std::memory_order_release);
    return parent;
}

bool GC_DESCRIPTOR::IsKindOf(u32 typeHash) const
{
    u32 depth = 0;
    for (const GC_DESCRIPTOR* type = this; type && depth < MAX_TYPE_DEPTH; type = type->GetParent(), ++depth)
        if (type->GetNameHash() == typeHash)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------

GCA_DESCRIPTOR::GCA_DESCRIPTOR(const char* name, const char* parentName, GCA_FACTORY factory)
    : TYPED_MEMBER(name, parentName), _factory(factory)
{
    EnterTypeTable(KIND, this);
    if (factory == nullptr)
        DeclareMetadata(*this, "Hidden", "true", false);
}

// ---------------------------------------------------------------------------------------------

GCP_DESCRIPTOR::GCP_DESCRIPTOR(const char* name, const char* parentName, GCP_FACTORY factory)
    : TYPED_MEMBER(name, parentName), _factory(factory)
{
    EnterTypeTable(KIND, this);
    // The display name drops the four-character "GCP_" prefix.
    const STRING& typeName = GetName();
    _displayName = typeName.GetLength() > 4 ? STRING(typeName.GetData() + 4) : STRING();
    DeclareMetadata(*this, "DisplayName", _displayName.GetData(), false);
    DeclareMetadata(*this, "Edit format", "Default", false);
    DeclareMetadata(*this, "Comment", "", false);
    DeclareMetadata(*this, "Hidden", factory ? "false" : "true", false);
}

void GCP_DESCRIPTOR::Describe(DATA_NODE& node) const
{
    TYPED_MEMBER::Describe(node);
    _tables.WriteDescription(node);
}

GCP_DESCRIPTOR* GCP_DESCRIPTOR::GetParent() const
{
    if (GetParentTypeHash() == 0)
        return nullptr;
    GCP_DESCRIPTOR* parent = FindPropertyType(GetParentTypeHash());
    return parent == this ? nullptr : parent;
}

bool GCP_DESCRIPTOR::IsKindOf(u32 typeHash) const
{
    u32 depth = 0;
    for (const GCP_DESCRIPTOR* type = this; type && depth < MAX_TYPE_DEPTH; type = type->GetParent(), ++depth)
        if (type->GetNameHash() == typeHash)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------

GS_DESCRIPTOR::GS_DESCRIPTOR(const char* name, GS_FACTORY factory)
    : GAME_CLASS_DESCRIPTOR(STRING(name ? name : ""), STRING()), _factory(factory)
{
    EnterTypeTable(KIND, this);
}

void GS_DESCRIPTOR::Finalize()
{
    GetScriptMethods().ForEach(nullptr);
}

void GS_DESCRIPTOR::Describe(DATA_NODE& node) const
{
    GAME_CLASS_DESCRIPTOR::Describe(node);
    _tables.WriteDescription(node);
}

GAME_OBJECT_CLASS_DESCRIPTOR::GAME_OBJECT_CLASS_DESCRIPTOR()
    : GAME_CLASS_DESCRIPTOR(STRING("GAME_OBJECT"), STRING())
{
}

void GAME_OBJECT_CLASS_DESCRIPTOR::Finalize()
{
    GetScriptMethods().ForEach(nullptr);
}

void GAME_OBJECT_CLASS_DESCRIPTOR::Describe(DATA_NODE& node) const
{
    GAME_CLASS_DESCRIPTOR::Describe(*node.AddChild("GameObject"));
}

// ---------------------------------------------------------------------------------------------

void ReadPropertyFromData(GCP_VALUE& value, DATA_NODE_REF entry)
{
    const DATA_NODE_REF guid = entry.GetChild("Guid");
    if (!guid.IsNull())
        value.SetGuid(static_cast<u64>(guid.GetInt64()));
    const GCP_DESCRIPTOR* chain[MAX_TYPE_DEPTH];
    const u32 count = PropertyChain(value, chain);
    for (u32 i = 0; i < count; ++i)
        chain[i]->GetTables().ReadFromData(&value, entry);
}

bool WritePropertyState(const GCP_VALUE& value, PROPERTY_NODE node)
{
    if (!node.IsValid())
        return false;
    if (node.AddI64("Guid", static_cast<i64>(value.GetGuid())) == nullptr)
        return false;
    const PROPERTY_NODE descriptors = node.AddObject("Descriptors");
    if (!descriptors.IsValid())
        return false;
    const GCP_DESCRIPTOR* chain[MAX_TYPE_DEPTH];
    const u32 count = PropertyChain(value, chain);
    for (u32 i = 0; i < count; ++i)
    {
        const PROPERTY_NODE child = descriptors.AddObject(chain[i]->GetName().GetData());
        if (!child.IsValid() || !chain[i]->GetTables().WriteState(&value, child))
            return false;
    }
    return true;
}

bool ReadPropertyState(GCP_VALUE& value, PROPERTY_NODE node)
{
    if (!node.IsValid())
        return false;
    i64 guid = 0;
    if (node.ReadI64("Guid", guid))
        value.SetGuid(static_cast<u64>(guid));
    const PROPERTY_NODE descriptors = node.FindObject("Descriptors");
    if (!descriptors.IsValid())
        return false;
    const GCP_DESCRIPTOR* chain[MAX_TYPE_DEPTH];
    const u32 count = PropertyChain(value, chain);
    for (u32 i = 0; i < count; ++i)
    {
        const PROPERTY_NODE child = descriptors.FindObject(chain[i]->GetName().GetData());
        if (child.IsValid() && !chain[i]->GetTables().ReadState(&value, child))
            return false;
    }
    return true;
}

void CopyPropertyValues(const GCP_VALUE& source, GCP_VALUE& destination)
{
    if (&source == &destination || source.GetDescriptor() != destination.GetDescriptor())
        return;
    destination.SetGuid(source.GetGuid());
    const GCP_DESCRIPTOR* chain[MAX_TYPE_DEPTH];
    const u32 count = PropertyChain(source, chain);
    for (u32 i = 0; i < count; ++i)
        chain[i]->GetTables().CopyValues(&source, &destination);
}

void ListPropertyValues(GCP_VALUE& value, VALUE_LISTS& out, const STRING& prefix)
{
    // Values are matched by Guid: a property without one takes the hash of its path.
    if (value.GetGuid() == 0 && !prefix.IsEmpty())
        value.SetGuid(ElfHash(prefix.GetData(), prefix.GetLength()));
    PROPERTY_VALUE_ENTRY entry;
    entry._path = prefix;
    entry._value = &value;
    out._properties.PushBack(static_cast<PROPERTY_VALUE_ENTRY&&>(entry));
    const GCP_DESCRIPTOR* chain[MAX_TYPE_DEPTH];
    const u32 count = PropertyChain(value, chain);
    for (u32 i = 0; i < count; ++i)
        chain[i]->GetTables().ListValues(&value, out, prefix);
}

void CollectPropertyHolders(GCP_VALUE& value, ARRAY<VALUE_HOLDER_ENTRY>& list, const STRING& path)
{
    const GCP_DESCRIPTOR* chain[MAX_TYPE_DEPTH];
    const u32 count = PropertyChain(value, chain);
    for (u32 i = 0; i < count; ++i)
    {
        const MEMBER_TABLE& attributes = chain[i]->GetTables().GetAttributes();
        for (u32 j = 0; j < attributes.GetCount(); ++j)
        {
            const auto* attribute = static_cast<const GAME_ATTRIBUTE*>(attributes.GetMember(j));
            attribute->GetHolder(&value)->CollectHolders(list, QualifiedName(path, attribute->GetName()));
        }
    }
}

void GCP_VALUE::ToText(STRING& out) const
{
    out = "(";
    bool first = true;
    const GCP_DESCRIPTOR* chain[MAX_TYPE_DEPTH];
    const u32 count = PropertyChain(*this, chain);
    for (u32 i = 0; i < count; ++i)
    {
        const MEMBER_TABLE& attributes = chain[i]->GetTables().GetAttributes();
        for (u32 j = 0; j < attributes.GetCount(); ++j)
        {
            const auto* attribute = static_cast<const GAME_ATTRIBUTE*>(attributes.GetMember(j));
            STRING text;
            attribute->GetHolder(this)->ToText(text);
            out.AppendFormat("%s%s: %s", first ? "" : ", ", attribute->GetName().GetData(), text.GetData());
            first = false;
        }
    }
    out.AppendCString(")");
}
} // namespace KMT
