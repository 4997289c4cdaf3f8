// The shared steps of attribute value holders and the attribute-type names and slots.
#include "game_objects/types/gca_value.h"

namespace KMT
{
namespace
{
const char* const ATTRIBUTE_TYPE_NAMES[GCA_TYPE_COUNT] = {
    "GCA_BOOL",
    "GCA_INT32",
    "GCA_INT64",
    "GCA_FLOAT32",
    "GCA_FLOAT64",
    "GCA_ENUM",
    "GCA_TIME_UNIT",
    "GCA_ANGLE",
    "GCA_COLOR",
    "GCA_VECTOR2",
    "GCA_VECTOR4",
    "GCA_EULER_ANGLES",
    "GCA_STRING",
    "GCA_COM_INSTANCE",
    "GCA_GAME_OBJECT",
    "GCA_GUID_REF",
    "GCA_RESOURCE",
    "GCA_PROPERTY",
    "GCA_BOOL_ARRAY",
    "GCA_INT32_ARRAY",
    "GCA_INT64_ARRAY",
    "GCA_FLOAT32_ARRAY",
    "GCA_FLOAT64_ARRAY",
    "GCA_ANGLE_ARRAY",
    "GCA_COLOR_ARRAY",
    "GCA_VECTOR2_ARRAY",
    "GCA_VECTOR4_ARRAY",
    "GCA_EULER_ANGLES_ARRAY",
    "GCA_STRING_ARRAY",
    "GCA_COM_INSTANCE_ARRAY",
    "GCA_GAME_OBJECT_ARRAY",
    "GCA_GUID_REF_ARRAY",
    "GCA_RESOURCE_ARRAY",
    "GCA_PROPERTY_ARRAY",
};

GCA_DESCRIPTOR* g_attributeTypeSlots[GCA_TYPE_COUNT] = {};
} // namespace

const char* GetAttributeTypeName(u32 typeId)
{
    return typeId < GCA_TYPE_COUNT ? ATTRIBUTE_TYPE_NAMES[typeId] : nullptr;
}

GCA_DESCRIPTOR*& GetAttributeTypeSlot(GCA_TYPE_ID typeId)
{
    static GCA_DESCRIPTOR* s_none = nullptr;
    if (typeId >= GCA_TYPE_COUNT)
    {
        s_none = nullptr;
        return s_none;
    }
    return g_attributeTypeSlots[typeId];
}

i64 ReadDocumentContextId(DATA_NODE_REF value)
{
    if (value.GetKind() == DNK_STRING)
    {
        const STRING text = value.GetString();
        return static_cast<i64>(ElfHash(text.GetData(), text.GetLength()));
    }
    return value.IsNull() ? 0 : value.GetInt64();
}

void GCA_VALUE::CollectHolders(ARRAY<VALUE_HOLDER_ENTRY>& list, const STRING& path)
{
    if (_guid == 0)
        _guid = ElfHash(path.GetData(), path.GetLength());
    VALUE_HOLDER_ENTRY entry;
    entry._path = path;
    entry._holder = this;
    list.PushBack(static_cast<VALUE_HOLDER_ENTRY&&>(entry));
}

bool GCA_VALUE::Save(PROPERTY_NODE node) const
{
    // No node, or a full tree: the holder could not be written.
    return node.IsValid() && node.AddI64("Guid", static_cast<i64>(_guid)) != nullptr;
}

bool GCA_VALUE::Load(PROPERTY_NODE node)
{
    i64 guid = 0;
    if (node.ReadI64("Guid", guid))
        _guid = static_cast<u64>(guid);
    return true;
}
} // namespace KMT
