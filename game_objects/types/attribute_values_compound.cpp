// Compound attribute holders (colours, vectors, angles, communicator, object and resource
// references): texts, editor-document keys, copies and saved records.
#include "game_objects/types/attribute_values.h"

#include "game_objects/types/holder_support.h"

#include "GameEngine/Sources/Variables/variable_type.h"
#include "object_model/com_handle.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace KMT
{
namespace
{
i32 HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// Two hexadecimal digits at position; characters past the end count as 0.
u8 HexByte(const STRING& text, i32 position)
{
    const i32 length = text.GetLength();
    const i32 high = position < length ? HexDigit(text.GetData()[position]) : 0;
    const i32 low = position + 1 < length ? HexDigit(text.GetData()[position + 1]) : 0;
    return static_cast<u8>(high * 16 + low);
}
} // namespace

using namespace HOLDER_SUPPORT;

// ---------------------------------------------------------------------------------------------

void GCA_COLOR_VALUE::ToText(STRING& out) const
{
    out.Format("(R:%d, G:%d, B:%d, A:%d)", _r, _g, _b, _a);
}

void GCA_COLOR_VALUE::ReadFromDocument(DATA_NODE_REF node)
{
    const DATA_NODE_REF value = node.GetChild("Value");
    if (value.IsNull())
        return;
    const STRING text = value.GetString();
    _a = HexByte(text, 1);
    _r = HexByte(text, 3);
    _g = HexByte(text, 5);
    _b = HexByte(text, 7);
}

void GCA_COLOR_VALUE::CopyFrom(const GCA_VALUE& other)
{
    if (const auto* from = SameType(*this, other))
    {
        _r = from->_r;
        _g = from->_g;
        _b = from->_b;
        _a = from->_a;
    }
}

bool GCA_COLOR_VALUE::Save(PROPERTY_NODE node) const
{
    if (!GCA_VALUE::Save(node))
        return false;
    const u32 word = u32(_r) | (u32(_g) << 8) | (u32(_b) << 16) | (u32(_a) << 24);
    node.AddI32("value", static_cast<i32>(word));
    return true;
}

bool GCA_COLOR_VALUE::Load(PROPERTY_NODE node)
{
    GCA_VALUE::Load(node);
    i32 value = 0;
    if (node.ReadI32("value", value))
    {
        const u32 word = static_cast<u32>(value);
        _r = static_cast<u8>(word);
        _g = static_cast<u8>(word >> 8);
        _b = static_cast<u8>(word >> 16);
        _a = static_cast<u8>(word >> 24);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

void GCA_VECTOR2_VALUE::ToText(STRING& out) const
{
    out.Format("(X:%f, Y:%f)", static_cast<double>(_x), static_cast<double>(_y));
}

void GCA_VECTOR2_VALUE::ReadFromDocument(DATA_NODE_REF node)
{
    if (HasChild(node, "X"))
        _x = static_cast<float>(node.GetChild("X").GetDouble());
    if (HasChild(node, "Y"))
        _y = static_cast<float>(node.GetChild("Y").GetDouble());
}

void GCA_VECTOR2_VALUE::CopyFrom(const GCA_VALUE& other)
{
    if (const auto* from = SameType(*this, other))
    {
        _x = from->_x;
        _y = from->_y;
    }
}

bool GCA_VECTOR2_VALUE::Save(PROPERTY_NODE node) const
{
    if (!GCA_VALUE::Save(node))
        return false;
    const float values[2] = {_x, _y};
    node.AddFloatArray("value", values, 2);
    return true;
}

bool GCA_VECTOR2_VALUE::Load(PROPERTY_NODE node)
{
    GCA_VALUE::Load(node);
    float values[2];
    if (node.ReadFloatArray("value", values, 2))
    {
        _x = values[0];
        _y = values[1];
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

void GCA_VECTOR4_VALUE::ToText(STRING& out) const
{
    out.Format("(X:%f, Y:%f, Z:%f, W:%f)", static_cast<double>(_x), static_cast<double>(_y),
               static_cast<double>(_z), static_cast<double>(_w));
}

void GCA_VECTOR4_VALUE::ReadFromDocument(DATA_NODE_REF node)
{
    float* const fields[4] = {&_x, &_y, &_z, &_w};
    const char* const keys[4] = {"X", "Y", "Z", "W"};
    for (u32 i = 0; i < 4; ++i)
        if (HasChild(node, keys[i]))
            *fields[i] = static_cast<float>(node.GetChild(keys[i]).GetDouble());
    if (const void* variable = DesignatedValue(node, VT_VECTOR_4))
    {
        float values[4];
        std::memcpy(values, variable, sizeof(values));
        _x = values[0];
        _y = values[1];
        _z = values[2];
        _w = values[3];
    }
}

void GCA_VECTOR4_VALUE::CopyFrom(const GCA_VALUE& other)
{
    if (const auto* from = SameType(*this, other))
    {
        _x = from->_x;
        _y = from->_y;
        _z = from->_z;
        _w = from->_w;
    }
}

bool GCA_VECTOR4_VALUE::Save(PROPERTY_NODE node) const
{
    if (!GCA_VALUE::Save(node))
        return false;
    const float values[4] = {_x, _y, _z, _w};
    node.AddFloatArray("value", values, 4);
    return true;
}

bool GCA_VECTOR4_VALUE::Load(PROPERTY_NODE node)
{
    GCA_VALUE::Load(node);
    float values[4];
    if (node.ReadFloatArray("value", values, 4))
    {
        _x = values[0];
        _y = values[1];
        _z = values[2];
        _w = values[3];
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

void GCA_EULER_ANGLES_VALUE::ToText(STRING& out) const
{
    out.Format("(Head:%f, Pitch:%f, Roll:%f)", static_cast<double>(_value.y), static_cast<double>(_value.x),
               static_cast<double>(_value.z));
}

void GCA_EULER_ANGLES_VALUE::ReadFromDocument(DATA_NODE_REF node)
{
    const auto angle = [&node](const char* key)
    {
        const DATA_NODE_REF value = node.GetChild(key);
        return value.IsNull() ? 0.0f : static_cast<float>(value.GetDouble()) * RADIANS_PER_DEGREE;
    };
    QUATERNION::FromEulerAngles(_value, angle("Head"), angle("Pitch"), angle("Roll"));
}

void GCA_EULER_ANGLES_VALUE::CopyFrom(const GCA_VALUE& other)
{
    if (const auto* from = SameType(*this, other))
        _value = from->_value;
}

bool GCA_EULER_ANGLES_VALUE::Save(PROPERTY_NODE node) const
{
    if (!GCA_VALUE::Save(node))
        return false;
    node.AddFloatArray("value", &_value.x, 4);
    return true;
}

bool GCA_EULER_ANGLES_VALUE::Load(PROPERTY_NODE node)
{
    GCA_VALUE::Load(node);
    float values[4];
    if (node.ReadFloatArray("value", values, 4))
        _value = QUATERNION{values[0], values[1], values[2], values[3]};
    return true;
}

// ---------------------------------------------------------------------------------------------

void GCA_COM_INSTANCE_VALUE::ToText(STRING& out) const
{
    out.Format("(%d::%d)", static_cast<i32>(_classId), static_cast<i32>(_instanceId));
}

void GCA_COM_INSTANCE_VALUE::ReadFromDocument(DATA_NODE_REF node)
{
    if (!HasChild(node, "Type") || !HasChild(node, "Id"))
    {
        const void* variable = DesignatedValue(node, VT_COM_INSTANCE);
        const auto* handle = static_cast<const COM_HANDLE*>(variable);
        if (handle != nullptr && !handle->IsEmpty())
        {
            const COM_ID id = GetComId(*handle);
            _classId = id._classId;
            _instanceId = id._instanceId;
        }
        return;
    }
    _classId = static_cast<u32>(node.GetChild("Type").GetInt64());
    _instanceId = static_cast<u32>(node.GetChild("Id").GetInt64());
}

void GCA_COM_INSTANCE_VALUE::CopyFrom(const GCA_VALUE& other)
{
    if (const auto* from = SameType(*this, other))
    {
        _classId = from->_classId;
        _instanceId = from->_instanceId;
    }
}

bool GCA_COM_INSTANCE_VALUE::Save(PROPERTY_NODE node) const
{
    if (!GCA_VALUE::Save(node))
        return false;
    node.AddI32("type", static_cast<i32>(_classId));
    node.AddI32("id", static_cast<i32>(_instanceId));
    node.AddBool("NotLoadRawData", _doNotLoadRawData);
    return true;
}

bool GCA_COM_INSTANCE_VALUE::Load(PROPERTY_NODE node)
{
    GCA_VALUE::Load(node);
    i32 classId = 0, instanceId = 0;
    node.ReadI32("type", classId);
    node.ReadI32("id", instanceId);
    _classId = static_cast<u32>(classId);
    _instanceId = static_cast<u32>(instanceId);
    node.ReadBool("NotLoadRawData", _doNotLoadRawData);
    return true;
}

// ---------------------------------------------------------------------------------------------

void GCA_GUID_REF_VALUE::ToText(STRING& out) const
{
    out.Format("%" PRId64 ":%" PRId64 "(guid:%" PRId64 ")", _id, _contextId, _targetElement);
}

void GCA_GUID_REF_VALUE::ReadFromDocument(DATA_NODE_REF node)
{
    const DATA_NODE_REF id = node.GetChild("ObjectGuid");
    const DATA_NODE_REF context = node.GetChild("ObjectContext");
    _id = id.IsNull() ? 0 : id.GetInt64();
    _contextId = ReadDocumentContextId(context);
    const DATA_NODE_REF target = node.GetChild("Guid");
    if (!target.IsNull())
        _targetElement = target.GetInt64();
}

void GCA_GUID_REF_VALUE::CopyFrom(const GCA_VALUE& other)
{
    if (const auto* from = SameType(*this, other))
    {
        _id = from->_id;
        _contextId = from->_contextId;
        _targetElement = from->_targetElement;
    }
}

bool GCA_GUID_REF_VALUE::Save(PROPERTY_NODE node) const
{
    if (!GCA_VALUE::Save(node))
        return false;
    node.AddI64("Object.Id", _id);
    node.AddI64("Object.ContextId", _contextId);
    node.AddI64("TargetElement", _targetElement);
    return true;
}

bool GCA_GUID_REF_VALUE::Load(PROPERTY_NODE node)
{
    GCA_VALUE::Load(node);
    _id = 0;
    _contextId = 0;
    node.ReadI64("Object.Id", _id);
    node.ReadI64("Object.ContextId", _contextId);
    node.ReadI64("TargetElement", _targetElement);
    return true;
}

// ---------------------------------------------------------------------------------------------

void GCA_RESOURCE_VALUE::ParseId(const char* text, u64& high, u64& low)
{
    high = 0;
    low = 0;
    // A short text has no dash positions to test.
    if (text == nullptr || std::strlen(text) < 24 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-')
        return;
    unsigned long long a = 0, b = 0, c = 0, d = 0, e = 0;
    if (std::sscanf(text, "%8llx-%4llx-%4llx-%4llx-%12llx", &a, &b, &c, &d, &e) != 5)
        return;
    high = (static_cast<u64>(a) << 32) + (static_cast<u64>(b) << 16) + c;
    low = (static_cast<u64>(d) << 48) + e;
}

STRING GCA_RESOURCE_VALUE::FormatId(u64 high, u64 low)
{
    return STRING::FromFormat("%08x-%04x-%04x-%04x-%012llx", static_cast<u32>(high >> 32),
                              static_cast<u32>((high >> 16) & 0xFFFF), static_cast<u32>(high & 0xFFFF),
                              static_cast<u32>(low >> 48),
                              static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
}

void GCA_RESOURCE_VALUE::ToText(STRING& out) const
{
    out = FormatId(_high, _low);
}

void GCA_RESOURCE_VALUE::ReadFromDocument(DATA_NODE_REF node)
{
    if (!HasChild(node, "Type") || !HasChild(node, "UID"))
        return;
    _resourceType = node.GetChild("Type").GetInt64();
    const STRING text = node.GetChild("UID").GetString();
    ParseId(text.GetData(), _high, _low);
}

void GCA_RESOURCE_VALUE::CopyFrom(const GCA_VALUE& other)
{
    if (const auto* from = SameType(*this, other))
    {
        _resourceType = from->_resourceType;
        _high = from->_high;
        _low = from->_low;
    }
}

bool GCA_RESOURCE_VALUE::Save(PROPERTY_NODE node) const
{
    if (!GCA_VALUE::Save(node))
        return false;
    node.AddI64("type", _resourceType);
    node.AddString("uid", FormatId(_high, _low).GetData());
    return true;
}

bool GCA_RESOURCE_VALUE::Load(PROPERTY_NODE node)
{
    GCA_VALUE::Load(node);
    node.ReadI64("type", _resourceType);
    STRING text;
    ReadStringRecord(node, "uid", text);
    ParseId(text.GetData(), _high, _low);
    return true;
}
} // namespace KMT
