// Single-value attribute holders (truth values, numbers, strings): texts, editor-document keys,
// copies and saved records.
#include "game_objects/types/attribute_values.h"

#include "game_objects/types/holder_support.h"

#include "GameEngine/Sources/Variables/variable_type.h"

#include <cinttypes>
#include <cstring>

namespace KMT
{
using namespace HOLDER_SUPPORT;

// ---------------------------------------------------------------------------------------------

void GCA_BOOL_VALUE::ToText(STRING& out) const
{
    out.Format("%s", _value ? "true" : "false");
}

void GCA_BOOL_VALUE::ReadFromDocument(DATA_NODE_REF node)
{
    const DATA_NODE_REF value = node.GetChild("Value");
    if (!value.IsNull())
        _value = value.GetBool();
    else if (const void* variable = DesignatedValue(node, VT_BOOL))
        _value = *static_cast<const u8*>(variable) != 0;
}

void GCA_BOOL_VALUE::CopyFrom(const GCA_VALUE& other)
{
    if (const auto* from = SameType(*this, other))
        _value = from->_value;
}

bool GCA_BOOL_VALUE::Save(PROPERTY_NODE node) const
{
    if (!GCA_VALUE::Save(node))
        return false;
    node.AddBool("value", _value);
    return true;
}

bool GCA_BOOL_VALUE::Load(PROPERTY_NODE node)
{
    GCA_VALUE::Load(node);
    node.ReadBool("value", _value);
    return true;
}

// ---------------------------------------------------------------------------------------------

template <GCA_TYPE_ID TYPE_ID> void GCA_I32_HOLDER<TYPE_ID>::ToText(STRING& out) const
{
    out.Format("%d", _value);
}

template <GCA_TYPE_ID TYPE_ID> void GCA_I32_HOLDER<TYPE_ID>::ReadFromDocument(DATA_NODE_REF node)
{
    const DATA_NODE_REF value = node.GetChild("Value");
    if (!value.IsNull())
        _value = static_cast<i32>(value.GetInt64());
    else if constexpr (TYPE_ID == GCA_TYPE_INT32)
    {
        if (const void* variable = DesignatedValue(node, VT_INT))
            std::memcpy(&_value, variable, sizeof(_value));
    }
}

template <GCA_TYPE_ID TYPE_ID> void GCA_I32_HOLDER<TYPE_ID>::CopyFrom(const GCA_VALUE& other)
{
    if (const auto* from = SameType(*this, other))
        _value = from->_value;
}

template <GCA_TYPE_ID TYPE_ID> bool GCA_I32_HOLDER<TYPE_ID>::Save(PROPERTY_NODE node) const
{
    if (!GCA_VALUE::Save(node))
        return false;
    node.AddI32("value", _value);
    return true;
}

template <GCA_TYPE_ID TYPE_ID> bool GCA_I32_HOLDER<TYPE_ID>::Load(PROPERTY_NODE node)
{
    GCA_VALUE::Load(node);
    node.ReadI32("value", _value);
    return true;
}

template class GCA_I32_HOLDER<GCA_TYPE_INT32>;
template class GCA_I32_HOLDER<GCA_TYPE_ENUM>;

// ---------------------------------------------------------------------------------------------

void GCA_INT64_VALUE::ToText(STRING& out) const
{
    out.Format("%" PRId64, _value);
}

void GCA_INT64_VALUE::ReadFromDocument(DATA_NODE_REF node)
{
    const DATA_NODE_REF value = node.GetChild("Value");
    if (!value.IsNull())
        _value = value.GetInt64();
    else if (const void* variable = DesignatedValue(node, VT_INT))
    {
        i32 narrow = 0;
        std::memcpy(&narrow, variable, sizeof(narrow));
        _value = narrow;
    }
}

void GCA_INT64_VALUE::CopyFrom(const GCA_VALUE& other)
{
    if (const auto* from = SameType(*this, other))
        _value = from->_value;
}

bool GCA_INT64_VALUE::Save(PROPERTY_NODE node) const
{
    if (!GCA_VALUE::Save(node))
        return false;
    node.AddI64("value", _value);
    return true;
}

bool GCA_INT64_VALUE::Load(PROPERTY_NODE node)
{
    GCA_VALUE::Load(node);
    node.ReadI64("value", _value);
    return true;
}

// ---------------------------------------------------------------------------------------------

template <GCA_TYPE_ID TYPE_ID> void GCA_F32_HOLDER<TYPE_ID>::ToText(STRING& out) const
{
    if constexpr (TYPE_ID == GCA_TYPE_ANGLE)
    {
        const float degrees = _value * DEGREES_PER_RADIAN;
        out.Format("%f", static_cast<double>(degrees));
    }
    else
        out.Format("%f", static_cast<double>(_value));
}

template <GCA_TYPE_ID TYPE_ID> void GCA_F32_HOLDER<TYPE_ID>::ReadFromDocument(DATA_NODE_REF node)
{
    const DATA_NODE_REF value = node.GetChild("Value");
    if (value.IsNull())
    {
        // Angles have no variable form.
        if constexpr (TYPE_ID != GCA_TYPE_ANGLE)
            if (const void* variable = DesignatedValue(node, VT_FLOAT))
                std::memcpy(&_value, variable, sizeof(_value));
        return;
    }
    const float number = static_cast<float>(value.GetDouble());
    if constexpr (TYPE_ID == GCA_TYPE_ANGLE)
        _value = number * RADIANS_PER_DEGREE;
    else
        _value = number;
}

template <GCA_TYPE_ID TYPE_ID> void GCA_F32_HOLDER<TYPE_ID>::CopyFrom(const GCA_VALUE& other)
{
    if (const auto* from = SameType(*this, other))
        _value = from->_value;
}

template <GCA_TYPE_ID TYPE_ID> bool GCA_F32_HOLDER<TYPE_ID>::Save(PROPERTY_NODE node) const
{
    if (!GCA_VALUE::Save(node))
        return false;
    node.AddFloat("value", _value);
    return true;
}

template <GCA_TYPE_ID TYPE_ID> bool GCA_F32_HOLDER<TYPE_ID>::Load(PROPERTY_NODE node)
{
    GCA_VALUE::Load(node);
    node.ReadFloat("value", _value);
    return true;
}

template class GCA_F32_HOLDER<GCA_TYPE_FLOAT32>;
template class GCA_F32_HOLDER<GCA_TYPE_TIME_UNIT>;
template class GCA_F32_HOLDER<GCA_TYPE_ANGLE>;

// ---------------------------------------------------------------------------------------------

void GCA_FLOAT64_VALUE::ToText(STRING& out) const
{
    out.Format("%lf", _value);
}

void GCA_FLOAT64_VALUE::ReadFromDocument(DATA_NODE_REF node)
{
    const DATA_NODE_REF value = node.GetChild("Value");
    if (!value.IsNull())
        _value = value.GetDouble();
    else if (const void* variable = DesignatedValue(node, VT_FLOAT))
    {
        float narrow = 0.0f;
        std::memcpy(&narrow, variable, sizeof(narrow));
        _value = narrow;
    }
}

void GCA_FLOAT64_VALUE::CopyFrom(const GCA_VALUE& other)
{
    if (const auto* from = SameType(*this, other))
        _value = from->_value;
}

bool GCA_FLOAT64_VALUE::Save(PROPERTY_NODE node) const
{
    if (!GCA_VALUE::Save(node))
        return false;
    AddDoubleRecord(node, "value", _value);
    return true;
}

bool GCA_FLOAT64_VALUE::Load(PROPERTY_NODE node)
{
    GCA_VALUE::Load(node);
    ReadDoubleRecord(node, "value", _value);
    return true;
}

// ---------------------------------------------------------------------------------------------

void GCA_STRING_VALUE::ToText(STRING& out) const
{
    out = _value.IsEmpty() ? STRING("<empty buffer>") : _value;
}

void GCA_STRING_VALUE::ReadFromDocument(DATA_NODE_REF node)
{
    const DATA_NODE_REF value = node.GetChild("Value");
    if (!value.IsNull())
        _value = value.GetString();
    else if (const void* variable = DesignatedValue(node, VT_STRING))
        _value = *static_cast<const STRING*>(variable);
}

void GCA_STRING_VALUE::CopyFrom(const GCA_VALUE& other)
{
    if (const auto* from = SameType(*this, other))
        _value = from->_value;
}

bool GCA_STRING_VALUE::Save(PROPERTY_NODE node) const
{
    if (!GCA_VALUE::Save(node))
        return false;
    node.AddString("value", _value.GetData());
    return true;
}

bool GCA_STRING_VALUE::Load(PROPERTY_NODE node)
{
    GCA_VALUE::Load(node);
    ReadStringRecord(node, "value", _value);
    return true;
}
} // namespace KMT
