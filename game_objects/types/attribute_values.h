// The attribute value holders: single values, typed arrays of them, and property holders that
// nest a GCP_ property object (or a list of them) inside an attribute.
#pragma once

#include "game_objects/game_object_values.h"
#include "game_objects/types/gca_value.h"

#include "core/array.h"
#include "core/maths/quaternion.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class GCA_BOOL_VALUE : public GCA_TYPED_VALUE<GCA_TYPE_BOOL>
{
public:
    void ToText(STRING& out) const override;
    void ReadFromDocument(DATA_NODE_REF node) override;
    void CopyFrom(const GCA_VALUE& other) override;
    bool Save(PROPERTY_NODE node) const override;
    bool Load(PROPERTY_NODE node) override;

    bool _value = false;
};

// GCA_INT32 and GCA_ENUM: one signed 32-bit value; only GCA_INT32 reads a variable instead.
template <GCA_TYPE_ID TYPE_ID> class GCA_I32_HOLDER : public GCA_TYPED_VALUE<TYPE_ID>
{
public:
    void ToText(STRING& out) const override;
    void ReadFromDocument(DATA_NODE_REF node) override;
    void CopyFrom(const GCA_VALUE& other) override;
    bool Save(PROPERTY_NODE node) const override;
    bool Load(PROPERTY_NODE node) override;

    i32 _value = 0;
};
using GCA_INT32_VALUE = GCA_I32_HOLDER<GCA_TYPE_INT32>;
using GCA_ENUM_VALUE = GCA_I32_HOLDER<GCA_TYPE_ENUM>;

class GCA_INT64_VALUE : public GCA_TYPED_VALUE<GCA_TYPE_INT64>
{
public:
    void ToText(STRING& out) const override;
    void ReadFromDocument(DATA_NODE_REF node) override;
    void CopyFrom(const GCA_VALUE& other) override;
    bool Save(PROPERTY_NODE node) const override;
    bool Load(PROPERTY_NODE node) override;

    i64 _value = 0;
};

// GCA_FLOAT32, GCA_TIME_UNIT and GCA_ANGLE (radians, shown and edited in degrees).
template <GCA_TYPE_ID TYPE_ID> class GCA_F32_HOLDER : public GCA_TYPED_VALUE<TYPE_ID>
{
public:
    void ToText(STRING& out) const override;
    void ReadFromDocument(DATA_NODE_REF node) override;
    void CopyFrom(const GCA_VALUE& other) override;
    bool Save(PROPERTY_NODE node) const override;
    bool Load(PROPERTY_NODE node) override;

    float _value = 0.0f;
};
using GCA_FLOAT32_VALUE = GCA_F32_HOLDER<GCA_TYPE_FLOAT32>;
using GCA_TIME_UNIT_VALUE = GCA_F32_HOLDER<GCA_TYPE_TIME_UNIT>;
using GCA_ANGLE_VALUE = GCA_F32_HOLDER<GCA_TYPE_ANGLE>;

class GCA_FLOAT64_VALUE : public GCA_TYPED_VALUE<GCA_TYPE_FLOAT64>
{
public:
    void ToText(STRING& out) const override;
    void ReadFromDocument(DATA_NODE_REF node) override;
    void CopyFrom(const GCA_VALUE& other) override;
    bool Save(PROPERTY_NODE node) const override;
    bool Load(PROPERTY_NODE node) override;

    double _value = 0.0;
};

class GCA_COLOR_VALUE : public GCA_TYPED_VALUE<GCA_TYPE_COLOR>
{
public:
    void ToText(STRING& out) const override;
    // "#AARRGGBB"; a character that is no hexadecimal digit, or missing, counts as 0.
    void ReadFromDocument(DATA_NODE_REF node) override;
    void CopyFrom(const GCA_VALUE& other) override;
    bool Save(PROPERTY_NODE node) const override;
    bool Load(PROPERTY_NODE node) override;

    // Opaque black until set.
    u8 _r = 0, _g = 0, _b = 0, _a = 0xFF;
};

class GCA_VECTOR2_VALUE : public GCA_TYPED_VALUE<GCA_TYPE_VECTOR2>
{
public:
    void ToText(STRING& out) const override;
    void ReadFromDocument(DATA_NODE_REF node) override;
    void CopyFrom(const GCA_VALUE& other) override;
    bool Save(PROPERTY_NODE node) const override;
    bool Load(PROPERTY_NODE node) override;

    float _x = 0.0f, _y = 0.0f;
};

class GCA_VECTOR4_VALUE : public GCA_TYPED_VALUE<GCA_TYPE_VECTOR4>
{
public:
    void ToText(STRING& out) const override;
    void ReadFromDocument(DATA_NODE_REF node) override;
    void CopyFrom(const GCA_VALUE& other) override;
    bool Save(PROPERTY_NODE node) const override;
    bool Load(PROPERTY_NODE node) override;

    float _x = 0.0f, _y = 0.0f, _z = 0.0f, _w = 0.0f;
};

class GCA_EULER_ANGLES_VALUE : public GCA_TYPED_VALUE<GCA_TYPE_EULER_ANGLES>
{
public:
    void ToText(STRING& out) const override;
    // "Head", "Pitch", "Roll" in degrees (missing ones 0) into the quaternion.
    void ReadFromDocument(DATA_NODE_REF node) override;
    void CopyFrom(const GCA_VALUE& other) override;
    bool Save(PROPERTY_NODE node) const override;
    bool Load(PROPERTY_NODE node) override;

    // The identity rotation until set.
    QUATERNION _value{0.0f, 0.0f, 0.0f, 1.0f};
};

class GCA_STRING_VALUE : public GCA_TYPED_VALUE<GCA_TYPE_STRING>
{
public:
    void ToText(STRING& out) const override;
    void ReadFromDocument(DATA_NODE_REF node) override;
    void CopyFrom(const GCA_VALUE& other) override;
    bool Save(PROPERTY_NODE node) const override;
    bool Load(PROPERTY_NODE node) override;

    STRING _value;
};

class GCA_COM_INSTANCE_VALUE : public GCA_TYPED_VALUE<GCA_TYPE_COM_INSTANCE>
{
public:
    void ToText(STRING& out) const override;
    void ReadFromDocument(DATA_NODE_REF node) override;
    // The two ids, not the flag.
    void CopyFrom(const GCA_VALUE& other) override;
    bool Save(PROPERTY_NODE node) const override;
    bool Load(PROPERTY_NODE node) override;

    u32 _classId = 0;
    u32 _instanceId = 0;
    bool _doNotLoadRawData = false;
};

class GCA_GUID_REF_VALUE : public GCA_TYPED_VALUE<GCA_TYPE_GUID_REF>
{
public:
    void ToText(STRING& out) const override;
    // The target element comes from "Guid" when the node has it.
    void ReadFromDocument(DATA_NODE_REF node) override;
    void CopyFrom(const GCA_VALUE& other) override;
    bool Save(PROPERTY_NODE node) const override;
    bool Load(PROPERTY_NODE node) override;

    i64 _id = 0;
    i64 _contextId = 0;
    i64 _targetElement = 0;
};

class GCA_RESOURCE_VALUE : public GCA_TYPED_VALUE<GCA_TYPE_RESOURCE>
{
public:
    void ToText(STRING& out) const override;
    void ReadFromDocument(DATA_NODE_REF node) override;
    void CopyFrom(const GCA_VALUE& other) override;
    bool Save(PROPERTY_NODE node) const override;
    bool Load(PROPERTY_NODE node) override;

    // "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"; anything else gives the id 0.
    static void ParseId(const char* text, u64& high, u64& low);
    static STRING FormatId(u64 high, u64 low);

    i64 _resourceType = 0;
    u64 _high = 0;
    u64 _low = 0;
};

// Holds one property object, or none.
class GCA_PROPERTY_VALUE : public GCA_TYPED_VALUE<GCA_TYPE_PROPERTY>
{
public:
    GCA_PROPERTY_VALUE() = default;
    GCA_PROPERTY_VALUE(const GCA_PROPERTY_VALUE& other);
    GCA_PROPERTY_VALUE& operator=(const GCA_PROPERTY_VALUE&) = delete;
    ~GCA_PROPERTY_VALUE() override;

    void ToText(STRING& out) const override;
    void CollectHolders(ARRAY<VALUE_HOLDER_ENTRY>& list, const STRING& path) override;
    void ReadFromDocument(DATA_NODE_REF node) override;
    void CopyFrom(const GCA_VALUE& other) override;
    bool Save(PROPERTY_NODE node) const override;
    // A saved property that cannot be read back (damaged, or nested deeper than any declared
    // type needs) leaves the holder unchanged; false only at that excessive depth itself.
    bool Load(PROPERTY_NODE node) override;

    GCP_VALUE* GetProperty() const { return _property; }
    // Takes ownership; the held one is deleted.
    void SetProperty(GCP_VALUE* property);

private:
    GCP_VALUE* _property = nullptr;
};

// An array of single-value holders stored by value, each with its own Guid.
template <typename ELEMENT, GCA_TYPE_ID TYPE_ID> class GCA_ARRAY_VALUE : public GCA_TYPED_VALUE<TYPE_ID>
{
public:
    void ToText(STRING& out) const override;
    void CollectHolders(ARRAY<VALUE_HOLDER_ENTRY>& list, const STRING& path) override;
    // Without "Array" nothing changes; items that repeat a "Guid" update one element.
    void ReadFromDocument(DATA_NODE_REF node) override;
    void CopyFrom(const GCA_VALUE& other) override;
    bool Save(PROPERTY_NODE node) const override;
    // Without "Array" the array ends empty.
    bool Load(PROPERTY_NODE node) override;

    ARRAY<ELEMENT> _elements;
};

using GCA_BOOL_ARRAY_VALUE = GCA_ARRAY_VALUE<GCA_BOOL_VALUE, GCA_TYPE_BOOL_ARRAY>;
using GCA_INT32_ARRAY_VALUE = GCA_ARRAY_VALUE<GCA_INT32_VALUE, GCA_TYPE_INT32_ARRAY>;
using GCA_INT64_ARRAY_VALUE = GCA_ARRAY_VALUE<GCA_INT64_VALUE, GCA_TYPE_INT64_ARRAY>;
using GCA_FLOAT32_ARRAY_VALUE = GCA_ARRAY_VALUE<GCA_FLOAT32_VALUE, GCA_TYPE_FLOAT32_ARRAY>;
using GCA_FLOAT64_ARRAY_VALUE = GCA_ARRAY_VALUE<GCA_FLOAT64_VALUE, GCA_TYPE_FLOAT64_ARRAY>;
using GCA_ANGLE_ARRAY_VALUE = GCA_ARRAY_VALUE<GCA_ANGLE_VALUE, GCA_TYPE_ANGLE_ARRAY>;
using GCA_COLOR_ARRAY_VALUE = GCA_ARRAY_VALUE<GCA_COLOR_VALUE, GCA_TYPE_COLOR_ARRAY>;
using GCA_VECTOR2_ARRAY_VALUE = GCA_ARRAY_VALUE<GCA_VECTOR2_VALUE, GCA_TYPE_VECTOR2_ARRAY>;
using GCA_VECTOR4_ARRAY_VALUE = GCA_ARRAY_VALUE<GCA_VECTOR4_VALUE, GCA_TYPE_VECTOR4_ARRAY>;
using GCA_EULER_ANGLES_ARRAY_VALUE = GCA_ARRAY_VALUE<GCA_EULER_ANGLES_VALUE, GCA_TYPE_EULER_ANGLES_ARRAY>;
using GCA_STRING_ARRAY_VALUE = GCA_ARRAY_VALUE<GCA_STRING_VALUE, GCA_TYPE_STRING_ARRAY>;
using GCA_COM_INSTANCE_ARRAY_VALUE = GCA_ARRAY_VALUE<GCA_COM_INSTANCE_VALUE, GCA_TYPE_COM_INSTANCE_ARRAY>;
using GCA_GAME_OBJECT_ARRAY_VALUE = GCA_ARRAY_VALUE<GCA_GAME_OBJECT_VALUE, GCA_TYPE_GAME_OBJECT_ARRAY>;
using GCA_GUID_REF_ARRAY_VALUE = GCA_ARRAY_VALUE<GCA_GUID_REF_VALUE, GCA_TYPE_GUID_REF_ARRAY>;
using GCA_RESOURCE_ARRAY_VALUE = GCA_ARRAY_VALUE<GCA_RESOURCE_VALUE, GCA_TYPE_RESOURCE_ARRAY>;

// A list of owned property objects; types that are not registered are skipped, never held.
class GCA_PROPERTY_ARRAY_VALUE : public GCA_TYPED_VALUE<GCA_TYPE_PROPERTY_ARRAY>
{
public:
    GCA_PROPERTY_ARRAY_VALUE() = default;
    GCA_PROPERTY_ARRAY_VALUE(const GCA_PROPERTY_ARRAY_VALUE&) = delete;
    GCA_PROPERTY_ARRAY_VALUE& operator=(const GCA_PROPERTY_ARRAY_VALUE&) = delete;
    ~GCA_PROPERTY_ARRAY_VALUE() override;

    void ToText(STRING& out) const override;
    void CollectHolders(ARRAY<VALUE_HOLDER_ENTRY>& list, const STRING& path) override;
    void ReadFromDocument(DATA_NODE_REF node) override;
    void CopyFrom(const GCA_VALUE& other) override;
    bool Save(PROPERTY_NODE node) const override;
    // Replaces the elements with the saved ones; false at the first element that fails.
    bool Load(PROPERTY_NODE node) override;

    void DeleteElements();

    ARRAY<GCP_VALUE*> _elements;
};
} // namespace KMT
