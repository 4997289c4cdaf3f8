// GCA_VALUE, the value holder of one attribute inside an instance, and GCP_VALUE, the structured
// property value whose attributes are holders at the offsets its descriptor chain declares.
#pragma once

#include "kernel/io/data_node.h"
#include "kernel/io/property_tree.h"

#include "core/array.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class GCA_DESCRIPTOR;
class GCP_DESCRIPTOR;
class GCA_VALUE;

// The attribute types; a holder answers its own so that copies between holders of different
// types are refused instead of reinterpreting the other's bytes.
enum GCA_TYPE_ID : u32
{
    GCA_TYPE_BOOL,
    GCA_TYPE_INT32,
    GCA_TYPE_INT64,
    GCA_TYPE_FLOAT32,
    GCA_TYPE_FLOAT64,
    GCA_TYPE_ENUM,
    GCA_TYPE_TIME_UNIT,
    GCA_TYPE_ANGLE,
    GCA_TYPE_COLOR,
    GCA_TYPE_VECTOR2,
    GCA_TYPE_VECTOR4,
    GCA_TYPE_EULER_ANGLES,
    GCA_TYPE_STRING,
    GCA_TYPE_COM_INSTANCE,
    GCA_TYPE_GAME_OBJECT,
    GCA_TYPE_GUID_REF,
    GCA_TYPE_RESOURCE,
    GCA_TYPE_PROPERTY,
    GCA_TYPE_BOOL_ARRAY,
    GCA_TYPE_INT32_ARRAY,
    GCA_TYPE_INT64_ARRAY,
    GCA_TYPE_FLOAT32_ARRAY,
    GCA_TYPE_FLOAT64_ARRAY,
    GCA_TYPE_ANGLE_ARRAY,
    GCA_TYPE_COLOR_ARRAY,
    GCA_TYPE_VECTOR2_ARRAY,
    GCA_TYPE_VECTOR4_ARRAY,
    GCA_TYPE_EULER_ANGLES_ARRAY,
    GCA_TYPE_STRING_ARRAY,
    GCA_TYPE_COM_INSTANCE_ARRAY,
    GCA_TYPE_GAME_OBJECT_ARRAY,
    GCA_TYPE_GUID_REF_ARRAY,
    GCA_TYPE_RESOURCE_ARRAY,
    GCA_TYPE_PROPERTY_ARRAY,
    GCA_TYPE_COUNT,
};

// "GCA_BOOL" ... "GCA_PROPERTY_ARRAY"; null outside the table.
const char* GetAttributeTypeName(u32 typeId);
// The process-wide slot of each attribute type's descriptor, filled by its registration.
GCA_DESCRIPTOR*& GetAttributeTypeSlot(GCA_TYPE_ID typeId);
// The attribute type's GetType: its slot, or when empty the first type registered under its name
// (then kept in the slot); null when none is.
GCA_DESCRIPTOR* GetAttributeType(GCA_TYPE_ID typeId);

// A context in editor data: an integer, or a context name standing for its ELF hash; 0 when
// absent.
i64 ReadDocumentContextId(DATA_NODE_REF value);

struct VALUE_HOLDER_ENTRY
{
    STRING _path;
    GCA_VALUE* _holder = nullptr;
};

class GCA_VALUE
{
public:
    GCA_VALUE() = default;
    virtual ~GCA_VALUE() = default;

    // The attribute type's descriptor (null until registered).
    virtual GCA_DESCRIPTOR* GetType() const { return GetAttributeType(GetTypeId()); }
    virtual void ToText(STRING& out) const = 0;
    // Gives a holder without Guid the ELF hash of its path, then lists it under the path.
    virtual void CollectHolders(ARRAY<VALUE_HOLDER_ENTRY>& list, const STRING& path);
    virtual void ReadFromDocument(DATA_NODE_REF node) = 0;
    // Copies the value (never the Guid); a holder of another type is ignored.
    virtual void CopyFrom(const GCA_VALUE& other) = 0;
    // "Guid" as a 64-bit record; false without a node or room in its tree.
    virtual bool Save(PROPERTY_NODE node) const;
    // "Guid" when present.
    virtual bool Load(PROPERTY_NODE node);
    virtual GCA_TYPE_ID GetTypeId() const = 0;

    u64 GetGuid() const { return _guid; }
    void SetGuid(u64 guid) { _guid = guid; }

protected:
    GCA_VALUE(const GCA_VALUE&) = default;
    GCA_VALUE& operator=(const GCA_VALUE&) = default;

private:
    u64 _guid = 0;
};

// Fixes a holder's attribute type; CopyFrom of a holder of another type does nothing.
template <GCA_TYPE_ID TYPE_ID> class GCA_TYPED_VALUE : public GCA_VALUE
{
public:
    static constexpr GCA_TYPE_ID TYPE = TYPE_ID;
    GCA_TYPE_ID GetTypeId() const override { return TYPE_ID; }
};

// A property object: an instance of a GCP_ type; its members are walked through its descriptor
// chain (GCP_DESCRIPTOR's ATTRIBUTE_TABLES).
class GCP_VALUE
{
public:
    GCP_VALUE() = default;
    GCP_VALUE(const GCP_VALUE&) = delete;
    GCP_VALUE& operator=(const GCP_VALUE&) = delete;
    virtual ~GCP_VALUE() = default;

    virtual GCP_DESCRIPTOR* GetDescriptor() const = 0;
    // "(name: text, ...)" of the attribute holders of its chain.
    virtual void ToText(STRING& out) const;

    u64 GetGuid() const { return _guid; }
    void SetGuid(u64 guid) { _guid = guid; }

private:
    u64 _guid = 0;
};
} // namespace KMT
