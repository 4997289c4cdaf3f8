// Array holders and property holders: element paths, saved "Array"/"Properties" lists, editor
// items matched by "Guid", and property objects made through the property-type table.
#include "game_objects/types/attribute_values.h"

#include "game_objects/types/game_type_descriptors.h"

namespace KMT
{
namespace
{
STRING ElementPath(const STRING& path, u32 index)
{
    return STRING::FromFormat("%s[%u]", path.GetData(), index);
}

// The element made earlier in this pass with that Guid, or count when none.
template <typename GUID_OF> u32 FindMadeInPass(u32 count, u64 guid, GUID_OF guidOf)
{
    for (u32 i = 0; i < count; ++i)
        if (guidOf(i) == guid)
            return i;
    return count;
}

GCP_VALUE* CreatePropertyOfType(u32 typeHash)
{
    const GCP_DESCRIPTOR* type = FindPropertyType(typeHash);
    return type ? type->Create() : nullptr;
}

// A new property of the other's type holding its Guid and values; null when the type is gone.
GCP_VALUE* ClonePropertyValue(const GCP_VALUE& other)
{
    const GCP_DESCRIPTOR* type = other.GetDescriptor();
    GCP_VALUE* copy = type ? type->Create() : nullptr;
    if (copy != nullptr)
        CopyPropertyValues(other, *copy);
    return copy;
}

void AppendPropertyText(STRING& out, const GCP_VALUE* property)
{
    if (property == nullptr)
    {
        out.AppendCString("NULL");
        return;
    }
    STRING text;
    property->ToText(text);
    out.Append(text);
}

// Saved property values nest through property attributes; a stored tree nested deeper than any
// declared type needs is refused rather than followed down the stack.
constexpr u32 MAX_PROPERTY_NESTING = 64;
thread_local u32 t_propertyLoadDepth = 0;
// Set once a load went too deep, so every enclosing level fails too; cleared by the outermost.
thread_local bool t_propertyLoadRefused = false;

class PROPERTY_LOAD_DEPTH
{
public:
    PROPERTY_LOAD_DEPTH()
    {
        if (t_propertyLoadDepth++ == 0)
            t_propertyLoadRefused = false;
        if (t_propertyLoadDepth > MAX_PROPERTY_NESTING)
            t_propertyLoadRefused = true;
    }
    ~PROPERTY_LOAD_DEPTH() { --t_propertyLoadDepth; }
    PROPERTY_LOAD_DEPTH(const PROPERTY_LOAD_DEPTH&) = delete;
    PROPERTY_LOAD_DEPTH& operator=(const PROPERTY_LOAD_DEPTH&) = delete;
    bool TooDeep() const { return t_propertyLoadDepth > MAX_PROPERTY_NESTING; }
};

u32 PropertyTypeHash(const GCP_VALUE& property)
{
    const GCP_DESCRIPTOR* type = property.GetDescriptor();
    return type ? type->GetNameHash() : 0;
}
} // namespace

// ---------------------------------------------------------------------------------------------

template <typename ELEMENT, GCA_TYPE_ID TYPE_ID>
void GCA_ARRAY_VALUE<ELEMENT, TYPE_ID>::ToText(STRING& out) const
{
    out = "[";
    for (u32 i = 0; i < _elements.GetCount(); ++i)
    {
        STRING text;
        _elements[i].ToText(text);
        if (i != 0)
            out.AppendCString(", ");
        out.Append(text);
    }
    out.AppendCString("]");
}

template <typename ELEMENT, GCA_TYPE_ID TYPE_ID>
void GCA_ARRAY_VALUE<ELEMENT, TYPE_ID>::CollectHolders(ARRAY<VALUE_HOLDER_ENTRY>& list, const STRING& path)
{
    GCA_VALUE::CollectHolders(list, path);
    for (u32 i = 0; i < _elements.GetCount(); ++i)
        _elements[i].CollectHolders(list, ElementPath(path, i));
}

template <typename ELEMENT, GCA_TYPE_ID TYPE_ID>
void GCA_ARRAY_VALUE<ELEMENT, TYPE_ID>::ReadFromDocument(DATA_NODE_REF node)
{
    const DATA_NODE_REF items = node.GetChild("Array");
    if (items.IsNull())
        return;
    _elements.Resize(0);
    const u32 itemCount = items.GetChildCount();
    _elements.Reserve(itemCount);
    for (u32 i = 0; i < itemCount; ++i)
    {
        const DATA_NODE_REF item = items.GetChildAt(i);
        const u64 guid = static_cast<u64>(item.GetChild("Guid").GetInt64());
        u32 index =
            FindMadeInPass(_elements.GetCount(), guid, [this](u32 at) { return _elements[at].GetGuid(); });
        if (index == _elements.GetCount())
            _elements.Resize(index + 1);
        _elements[index].SetGuid(guid);
        _elements[index].ReadFromDocument(item);
    }
}

template <typename ELEMENT, GCA_TYPE_ID TYPE_ID>
void GCA_ARRAY_VALUE<ELEMENT, TYPE_ID>::CopyFrom(const GCA_VALUE& other)
{
    if (other.GetTypeId() != TYPE_ID || &other == this)
        return;
    const auto& from = static_cast<const GCA_ARRAY_VALUE&>(other);
    _elements.Resize(from._elements.GetCount());
    for (u32 i = 0; i < _elements.GetCount(); ++i)
    {
        _elements[i].SetGuid(from._elements[i].GetGuid());
        _elements[i].CopyFrom(from._elements[i]);
    }
}

template <typename ELEMENT, GCA_TYPE_ID TYPE_ID>
bool GCA_ARRAY_VALUE<ELEMENT, TYPE_ID>::Save(PROPERTY_NODE node) const
{
    if (!GCA_VALUE::Save(node))
        return false;
    const PROPERTY_NODE items = node.AddArray("Array");
    if (!items.IsValid())
        return true;
    for (u32 i = 0; i < _elements.GetCount(); ++i)
    {
        const PROPERTY_NODE item = items.AddArrayObject();
        if (item.IsValid())
            _elements[i].Save(item);
    }
    return true;
}

template <typename ELEMENT, GCA_TYPE_ID TYPE_ID>
bool GCA_ARRAY_VALUE<ELEMENT, TYPE_ID>::Load(PROPERTY_NODE node)
{
    GCA_VALUE::Load(node);
    const PROPERTY_NODE items = node.Find("Array");
    const bool isList = items.IsValid() && PROPERTY_TREE::IsParent(items.GetRecord());
    _elements.Resize(isList ? items.ChildCount() : 0);
    if (!isList)
        return true;
    PROPERTY_NODE item = items.FirstChild();
    for (u32 i = 0; i < _elements.GetCount() && item.IsValid(); ++i, item = item.NextSibling())
        _elements[i].Load(item);
    return true;
}

template class GCA_ARRAY_VALUE<GCA_BOOL_VALUE, GCA_TYPE_BOOL_ARRAY>;
template class GCA_ARRAY_VALUE<GCA_INT32_VALUE, GCA_TYPE_INT32_ARRAY>;
template class GCA_ARRAY_VALUE<GCA_INT64_VALUE, GCA_TYPE_INT64_ARRAY>;
template class GCA_ARRAY_VALUE<GCA_FLOAT32_VALUE, GCA_TYPE_FLOAT32_ARRAY>;
template class GCA_ARRAY_VALUE<GCA_FLOAT64_VALUE, GCA_TYPE_FLOAT64_ARRAY>;
template class GCA_ARRAY_VALUE<GCA_ANGLE_VALUE, GCA_TYPE_ANGLE_ARRAY>;
template class GCA_ARRAY_VALUE<GCA_COLOR_VALUE, GCA_TYPE_COLOR_ARRAY>;
template class GCA_ARRAY_VALUE<GCA_VECTOR2_VALUE, GCA_TYPE_VECTOR2_ARRAY>;
template class GCA_ARRAY_VALUE<GCA_VECTOR4_VALUE, GCA_TYPE_VECTOR4_ARRAY>;
template class GCA_ARRAY_VALUE<GCA_EULER_ANGLES_VALUE, GCA_TYPE_EULER_ANGLES_ARRAY>;
template class GCA_ARRAY_VALUE<GCA_STRING_VALUE, GCA_TYPE_STRING_ARRAY>;
template class GCA_ARRAY_VALUE<GCA_COM_INSTANCE_VALUE, GCA_TYPE_COM_INSTANCE_ARRAY>;
template class GCA_ARRAY_VALUE<GCA_GAME_OBJECT_VALUE, GCA_TYPE_GAME_OBJECT_ARRAY>;
template class GCA_ARRAY_VALUE<GCA_GUID_REF_VALUE, GCA_TYPE_GUID_REF_ARRAY>;
template class GCA_ARRAY_VALUE<GCA_RESOURCE_VALUE, GCA_TYPE_RESOURCE_ARRAY>;

// ---------------------------------------------------------------------------------------------

GCA_PROPERTY_VALUE::GCA_PROPERTY_VALUE(const GCA_PROPERTY_VALUE& other)
    : GCA_TYPED_VALUE<GCA_TYPE_PROPERTY>(other),
      _property(other._property ? ClonePropertyValue(*other._property) : nullptr)
{
}

GCA_PROPERTY_VALUE::~GCA_PROPERTY_VALUE()
{
    delete _property;
}

void GCA_PROPERTY_VALUE::SetProperty(GCP_VALUE* property)
{
    if (property == _property)
        return;
    delete _property;
    _property = property;
}

void GCA_PROPERTY_VALUE::ToText(STRING& out) const
{
    out = STRING();
    AppendPropertyText(out, _property);
}

void GCA_PROPERTY_VALUE::CollectHolders(ARRAY<VALUE_HOLDER_ENTRY>& list, const STRING& path)
{
    GCA_VALUE::CollectHolders(list, path);
    if (_property != nullptr)
        CollectPropertyHolders(*_property, list, path);
}

void GCA_PROPERTY_VALUE::ReadFromDocument(DATA_NODE_REF node)
{
    const DATA_NODE_REF item = node.GetChild("Property");
    if (item.IsNull())
        return;
    const u32 typeHash = static_cast<u32>(item.GetChild("TypeHash").GetInt64());
    if (_property != nullptr && PropertyTypeHash(*_property) != typeHash)
        SetProperty(nullptr);
    if (_property == nullptr)
        _property = CreatePropertyOfType(typeHash);
    if (_property != nullptr)
        ReadPropertyFromData(*_property, item);
}

void GCA_PROPERTY_VALUE::CopyFrom(const GCA_VALUE& other)
{
    if (other.GetTypeId() != GCA_TYPE_PROPERTY || &other == this)
        return;
    const auto& from = static_cast<const GCA_PROPERTY_VALUE&>(other);
    SetProperty(from._property ? ClonePropertyValue(*from._property) : nullptr);
}

bool GCA_PROPERTY_VALUE::Save(PROPERTY_NODE node) const
{
    if (!GCA_VALUE::Save(node))
        return false;
    if (_property == nullptr)
        return true;
    const PROPERTY_NODE record = node.AddObject("GCA_PROPERTY");
    if (!record.IsValid())
        return true;
    record.AddI32("type", static_cast<i32>(PropertyTypeHash(*_property)));
    record.AddI64("guid", static_cast<i64>(_property->GetGuid()));
    const PROPERTY_NODE data = record.AddObject("data");
    if (data.IsValid())
        WritePropertyState(*_property, data);
    return true;
}

bool GCA_PROPERTY_VALUE::Load(PROPERTY_NODE node)
{
    const PROPERTY_LOAD_DEPTH depth;
    if (depth.TooDeep())
        return false;
    GCA_VALUE::Load(node);
    const PROPERTY_NODE record = node.FindObject("GCA_PROPERTY");
    if (!record.IsValid())
        return true;
    i32 typeHash = 0;
    i64 guid = 0;
    record.ReadI32("type", typeHash);
    record.ReadI64("guid", guid);
    GCP_VALUE* property = CreatePropertyOfType(static_cast<u32>(typeHash));
    if (property == nullptr)
        return true;
    property->SetGuid(static_cast<u64>(guid));
    // A property that cannot be read back (damaged data) is not held: the holder stays as it was.
    if (!ReadPropertyState(*property, record.FindObject("data")))
    {
        delete property;
        return !t_propertyLoadRefused;
    }
    SetProperty(property);
    return true;
}

// ---------------------------------------------------------------------------------------------

GCA_PROPERTY_ARRAY_VALUE::~GCA_PROPERTY_ARRAY_VALUE()
{
    DeleteElements();
}

void GCA_PROPERTY_ARRAY_VALUE::DeleteElements()
{
    for (GCP_VALUE* element : _elements)
        delete element;
    _elements.Resize(0);
}

void GCA_PROPERTY_ARRAY_VALUE::ToText(STRING& out) const
{
    out = "[";
    for (u32 i = 0; i < _elements.GetCount(); ++i)
    {
        if (i != 0)
            out.AppendCString(", ");
        AppendPropertyText(out, _elements[i]);
    }
    out.AppendCString("]");
}

void GCA_PROPERTY_ARRAY_VALUE::CollectHolders(ARRAY<VALUE_HOLDER_ENTRY>& list, const STRING& path)
{
    GCA_VALUE::CollectHolders(list, path);
    list.Reserve(list.GetCount() + _elements.GetCount());
    for (u32 i = 0; i < _elements.GetCount(); ++i)
    {
        GCP_VALUE* element = _elements[i];
        if (element == nullptr)
            continue;
        const STRING elementPath = ElementPath(path, i);
        if (element->GetGuid() == 0)
            element->SetGuid(ElfHash(elementPath.GetData(), elementPath.GetLength()));
        CollectPropertyHolders(*element, list, elementPath);
    }
}

void GCA_PROPERTY_ARRAY_VALUE::ReadFromDocument(DATA_NODE_REF node)
{
    const DATA_NODE_REF items = node.GetChild("Array");
    if (items.IsNull())
        return;
    DeleteElements();
    for (u32 i = 0; i < items.GetChildCount(); ++i)
    {
        const DATA_NODE_REF item = items.GetChildAt(i);
        const u32 typeHash = static_cast<u32>(item.GetChild("TypeHash").GetInt64());
        const u64 guid = static_cast<u64>(item.GetChild("Guid").GetInt64());
        const u32 index =
            FindMadeInPass(_elements.GetCount(), guid, [this](u32 at) { return _elements[at]->GetGuid(); });
        GCP_VALUE* element = index < _elements.GetCount() ? _elements[index] : CreatePropertyOfType(typeHash);
        if (element == nullptr)
            continue;
        if (index == _elements.GetCount())
        {
            element->SetGuid(guid);
            _elements.PushBack(element);
        }
        ReadPropertyFromData(*element, item);
    }
}

void GCA_PROPERTY_ARRAY_VALUE::CopyFrom(const GCA_VALUE& other)
{
    if (other.GetTypeId() != GCA_TYPE_PROPERTY_ARRAY || &other == this)
        return;
    const auto& from = static_cast<const GCA_PROPERTY_ARRAY_VALUE&>(other);
    DeleteElements();
    _elements.Reserve(from._elements.GetCount());
    for (const GCP_VALUE* element : from._elements)
        if (GCP_VALUE* copy = element ? ClonePropertyValue(*element) : nullptr)
            _elements.PushBack(copy);
}

bool GCA_PROPERTY_ARRAY_VALUE::Save(PROPERTY_NODE node) const
{
    if (!GCA_VALUE::Save(node))
        return false;
    const PROPERTY_NODE items = node.AddArray("Properties");
    if (!items.IsValid())
        return false;
    for (const GCP_VALUE* element : _elements)
    {
        if (element == nullptr)
            continue;
        const PROPERTY_NODE item = items.AddArrayObject();
        if (!item.IsValid() || item.AddI32("type", static_cast<i32>(PropertyTypeHash(*element))) == nullptr)
            return false;
        const PROPERTY_NODE content = item.AddObject("Content");
        if (!content.IsValid() || !WritePropertyState(*element, content))
            return false;
    }
    return true;
}

bool GCA_PROPERTY_ARRAY_VALUE::Load(PROPERTY_NODE node)
{
    const PROPERTY_LOAD_DEPTH depth;
    if (depth.TooDeep())
        return false;
    GCA_VALUE::Load(node);
    // Replaces rather than appends: a restore into a live holder must not duplicate elements.
    DeleteElements();
    const PROPERTY_NODE items = node.Find("Properties");
    if (!items.IsValid() || !PROPERTY_TREE::IsParent(items.GetRecord()))
        return true;
    _elements.Reserve(items.ChildCount());
    for (PROPERTY_NODE item = items.FirstChild(); item.IsValid(); item = item.NextSibling())
    {
        i32 typeHash = 0;
        item.ReadI32("type", typeHash);
        GCP_VALUE* element = CreatePropertyOfType(static_cast<u32>(typeHash));
        if (element == nullptr)
            continue;
        if (!ReadPropertyState(*element, item.FindObject("Content")))
        {
            delete element;
            return false;
        }
        _elements.PushBack(element);
    }
    return true;
}
} // namespace KMT
