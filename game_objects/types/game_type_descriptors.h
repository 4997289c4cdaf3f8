// Descriptors of game types: components (GC_), attribute values (GCA_), properties (GCP_),
// services (GS_) and the "GAME_OBJECT" class, with their attribute tables and the walks that read,
// save, restore, copy and list an instance's values through them.
#pragma once

#include "game_objects/game_engine.h"
#include "game_objects/types/gca_value.h"

#include "script/game_class_descriptor.h"
#include "script/script_interface.h"

#include "kernel/io/member_table.h"

#include "core/array.h"
#include "core/string.h"
#include "core/types.h"

#include <atomic>

namespace KMT
{
class GAME_COMPONENT_ABC;
class GAME_SERVICE;
class GCA_DESCRIPTOR;
class GCP_DESCRIPTOR;

// Bucket count of a descriptor's own member tables (attributes, properties, events).
constexpr u32 DESCRIPTOR_TABLE_BUCKETS = 1024;
// Ancestor walks stop here, so a parent chain that loops back ends instead of hanging.
constexpr u32 MAX_TYPE_DEPTH = 64;

// Descriptors enter the world's type table of their kind when they are made (a descriptor made
// while there is no world enters none). The first type entered with that name hash in the
// world's table; null when none, or when there is no world.
NAMED_MEMBER* FindGameType(GAME_TYPE_KIND kind, u32 nameHash);
GCP_DESCRIPTOR* FindPropertyType(u32 nameHash);
GCA_DESCRIPTOR* FindAttributeType(u32 nameHash);

// Editor metadata: stored only when keep is set.
void DeclareMetadata(NAMED_MEMBER& member, const char* name, const char* value, bool keep);

// The declaration of one value of a type: its type (a GCA_ or GCP_ descriptor) and where its
// holder lies in an instance.
class GAME_ATTRIBUTE : public NAMED_MEMBER
{
public:
    // Appended to the table, except an event slot (a GCP_SCRIPT_EVENT value), which goes first.
    GAME_ATTRIBUTE(TYPED_MEMBER* type, const char* name, u32 instanceOffset, MEMBER_TABLE* table);

    void Visit(void*) override {}
    // An attribute exports as an empty element.
    void Describe(DATA_NODE&) const override {}

    TYPED_MEMBER* GetValueType() const { return _type; }
    u32 GetInstanceOffset() const { return _instanceOffset; }
    const STRING& GetDeclaredName() const { return _declaredName; }

    GCA_VALUE* GetHolder(void* instance) const;
    const GCA_VALUE* GetHolder(const void* instance) const;
    GCP_VALUE* GetPropertyValue(void* instance) const;
    const GCP_VALUE* GetPropertyValue(const void* instance) const;

private:
    TYPED_MEMBER* _type;
    u32 _instanceOffset;
    STRING _declaredName;
};

struct PROPERTY_VALUE_ENTRY
{
    STRING _path;
    GCP_VALUE* _value = nullptr;
};

// What ListValues fills: the attribute holders and the property values, each under its
// qualified name.
struct VALUE_LISTS
{
    ARRAY<VALUE_HOLDER_ENTRY> _attributes;
    ARRAY<PROPERTY_VALUE_ENTRY> _properties;
};

class ATTRIBUTE_TABLES
{
public:
    ATTRIBUTE_TABLES() = default;
    ATTRIBUTE_TABLES(const ATTRIBUTE_TABLES&) = delete;
    ATTRIBUTE_TABLES& operator=(const ATTRIBUTE_TABLES&) = delete;
    // The tables delete every member.
    virtual ~ATTRIBUTE_TABLES() = default;

    MEMBER_TABLE& GetAttributes() { return _attributes; }
    const MEMBER_TABLE& GetAttributes() const { return _attributes; }
    MEMBER_TABLE& GetProperties() { return _properties; }
    const MEMBER_TABLE& GetProperties() const { return _properties; }
    GAME_ATTRIBUTE* FindAttribute(u32 nameHash) const;
    GAME_ATTRIBUTE* FindProperty(u32 nameHash) const;

    // Template form: "Attributes" and "Properties" arrays of entries keyed by "IdHash"; entries
    // naming no member are skipped.
    void ReadFromData(void* instance, DATA_NODE_REF data) const;
    // One child object per member; the first failing member ends the walk with false.
    bool WriteState(const void* instance, PROPERTY_NODE node) const;
    // Missing children are skipped; the first failing member ends the walk with false.
    bool ReadState(void* instance, PROPERTY_NODE node) const;
    void CopyValues(const void* source, void* destination) const;
    // Names are prefix + "." + member name, or the member name under an empty prefix.
    void ListValues(void* instance, VALUE_LISTS& out, const STRING& prefix) const;
    void WriteDescription(DATA_NODE& node) const;

private:
    MEMBER_TABLE _attributes{DESCRIPTOR_TABLE_BUCKETS};
    MEMBER_TABLE _properties{DESCRIPTOR_TABLE_BUCKETS};
};

using GC_FACTORY = GAME_COMPONENT_ABC* (*)();
using GCA_FACTORY = GCA_VALUE* (*)();
using GCP_FACTORY = GCP_VALUE* (*)();
using GS_FACTORY = GAME_SERVICE* (*)();

class GC_DESCRIPTOR;

// A component type as scripts see it: a method call (the game object last) runs the type's
// method body on that object's component of exactly this type (gc_script_interface.cpp).
class GC_SCRIPT_INTERFACE : public SCRIPT_INTERFACE
{
public:
    explicit GC_SCRIPT_INTERFACE(GC_DESCRIPTOR* type) : _type(type) {}

    // 0 done (results from the body), 1 no argument or a last one that is no object, 2 no
    // object, 3 no component of this type, 4 no method with a body, 5 the body failed.
    i32 Dispatch(i32 functionId, VALUE_ARRAY& arguments, VALUE_ARRAY& results) override;

private:
    GC_DESCRIPTOR* _type;
};

class GC_DESCRIPTOR : public GAME_CLASS_DESCRIPTOR
{
public:
    static constexpr GAME_TYPE_KIND KIND = GAME_TYPE_GC;

    GC_DESCRIPTOR(const char* name, const char* parentName, GC_FACTORY factory);

    // Finalizes the methods, ends every event's parameters with "Context", finalizes the events.
    virtual void Finalize();
    void Describe(DATA_NODE& node) const override;

    // Declares the event slot (a property of the given type at the offset) and the event method,
    // for the caller to give parameters.
    GAME_SCRIPT_METHOD* AddEvent(const char* name, const char* comment, GCP_DESCRIPTOR* eventType,
                                 u32 instanceOffset);
    GAME_SCRIPT_METHOD* FindEvent(u32 nameHash) const;

    // The parent found by hash in the component table (cached once found); null when the parent
    // is not registered or the type has none.
    GC_DESCRIPTOR* GetParent() const;
    // This type or one of its ancestors has that name hash.
    bool IsKindOf(u32 typeHash) const;

    GC_FACTORY GetFactory() const { return _factory; }
    ATTRIBUTE_TABLES& GetTables() { return _tables; }
    const ATTRIBUTE_TABLES& GetTables() const { return _tables; }
    MEMBER_TABLE& GetEvents() { return _events; }
    const MEMBER_TABLE& GetEvents() const { return _events; }
    ARRAY<u32>& GetRequiredTypes() { return _requiredTypes; }
    const ARRAY<u32>& GetRequiredTypes() const { return _requiredTypes; }
    u32 GetInstanceSize() const { return _instanceSize; }
    void SetInstanceSize(u32 size) { _instanceSize = size; }
    u32 GetInstanceDataSize() const { return _instanceDataSize; }
    void SetInstanceDataSize(u32 size) { _instanceDataSize = size; }
    // The type as scripts see it: bound under the type name while the world's services run, for
    // types with a factory.
    SCRIPT_INTERFACE& GetScriptInterface() { return _scriptInterface; }

private:
    GC_FACTORY _factory;
    ATTRIBUTE_TABLES _tables;
    MEMBER_TABLE _events{DESCRIPTOR_TABLE_BUCKETS};
    ARRAY<u32> _requiredTypes;
    u32 _instanceSize = 0;
    u32 _instanceDataSize = 0;
    bool _finalized = false;
    GC_SCRIPT_INTERFACE _scriptInterface{this};
    // Written by several threads alike: each stores the same value.
    mutable std::atomic<GC_DESCRIPTOR*> _parent{nullptr};
};

class GCA_DESCRIPTOR : public TYPED_MEMBER
{
public:
    static constexpr GAME_TYPE_KIND KIND = GAME_TYPE_GCA;

    GCA_DESCRIPTOR(const char* name, const char* parentName, GCA_FACTORY factory);

    virtual void Finalize() {}

    GCA_FACTORY GetFactory() const { return _factory; }
    bool IsSingleValue() const { return _singleValue; }
    bool IsArray() const { return !_singleValue; }
    void SetArray(bool isArray) { _singleValue = !isArray; }
    u32 GetValueSize() const { return _valueSize; }
    void SetValueSize(u32 size) { _valueSize = size; }

private:
    GCA_FACTORY _factory;
    bool _singleValue = true;
    u32 _valueSize = 0;
};

class GCP_DESCRIPTOR : public TYPED_MEMBER
{
public:
    static constexpr GAME_TYPE_KIND KIND = GAME_TYPE_GCP;

    GCP_DESCRIPTOR(const char* name, const char* parentName, GCP_FACTORY factory);

    virtual void Finalize() {}
    void Describe(DATA_NODE& node) const override;

    // The parent found by hash in the property table; null when not registered or none.
    GCP_DESCRIPTOR* GetParent() const;
    bool IsKindOf(u32 typeHash) const;

    GCP_FACTORY GetFactory() const { return _factory; }
    // A new property value of this type; null for a type without factory.
    GCP_VALUE* Create() const { return _factory ? _factory() : nullptr; }
    ATTRIBUTE_TABLES& GetTables() { return _tables; }
    const ATTRIBUTE_TABLES& GetTables() const { return _tables; }
    u32 GetValueSize() const { return _valueSize; }
    void SetValueSize(u32 size) { _valueSize = size; }
    const STRING& GetDisplayName() const { return _displayName; }

private:
    GCP_FACTORY _factory;
    ATTRIBUTE_TABLES _tables;
    STRING _displayName;
    u32 _valueSize = 0;
};

class GS_DESCRIPTOR : public GAME_CLASS_DESCRIPTOR
{
public:
    static constexpr GAME_TYPE_KIND KIND = GAME_TYPE_GS;

    // Services have no parent.
    GS_DESCRIPTOR(const char* name, GS_FACTORY factory);

    virtual void Finalize();
    void Describe(DATA_NODE& node) const override;

    GS_FACTORY GetFactory() const { return _factory; }
    ATTRIBUTE_TABLES& GetTables() { return _tables; }
    const ATTRIBUTE_TABLES& GetTables() const { return _tables; }
    GAME_SERVICE* GetInstance() const { return _instance; }
    void SetInstance(GAME_SERVICE* instance) { _instance = instance; }

private:
    GS_FACTORY _factory;
    ATTRIBUTE_TABLES _tables;
    GAME_SERVICE* _instance = nullptr;
};

// The script class of game objects: no parent, no table entry of its own.
class GAME_OBJECT_CLASS_DESCRIPTOR : public GAME_CLASS_DESCRIPTOR
{
public:
    GAME_OBJECT_CLASS_DESCRIPTOR();

    virtual void Finalize();
    // The class part inside a child element "GameObject".
    void Describe(DATA_NODE& node) const override;
};

// Walks of a property value through its type chain (its own type, then each parent).
void ReadPropertyFromData(GCP_VALUE& value, DATA_NODE_REF entry);
// "Guid", then "Descriptors" with one object per type of the chain.
bool WritePropertyState(const GCP_VALUE& value, PROPERTY_NODE node);
// False without "Descriptors"; a missing per-type child is skipped.
bool ReadPropertyState(GCP_VALUE& value, PROPERTY_NODE node);
// Guid, then the members of each type; values of different types are left alone.
void CopyPropertyValues(const GCP_VALUE& source, GCP_VALUE& destination);
void ListPropertyValues(GCP_VALUE& value, VALUE_LISTS& out, const STRING& prefix);
// The attribute holders of the chain under a path (for CollectHolders).
void CollectPropertyHolders(GCP_VALUE& value, ARRAY<VALUE_HOLDER_ENTRY>& list, const STRING& path);
} // namespace KMT
