// The object model's property types: script expressions, variable declarations, transforms,
// aliases, connector aliases, script buffers, the animation-pose and foot-lock settings and the
// sample type, each a GCP_VALUE holding the members its registration declares.
#pragma once

#include "game_objects/types/type_registration.h"

#include "GameEngine/Sources/Variables/variable_path.h"
#include "GameEngine/Sources/Variables/variable_type.h"

#include "object_model/com_handle.h"

namespace KMT
{
// The variable kinds as script method names spell them ("AddVariableBool" ... "SetVariableVector4").
inline constexpr const char* VARIABLE_KIND_NAMES[] = {"Bool",        "Int",        "Float",  "String",
                                                      "ComInstance", "GameObject", "Vector4"};

class GCP_SCRIPT_EXPRESSION : public GCP_TYPE<GCP_SCRIPT_EXPRESSION>
{
public:
    static constexpr const char* TYPE_NAME = "GCP_SCRIPT_EXPRESSION";
    static void DeclareMembers();

    GCA_STRING_VALUE _name;
    GCA_STRING_VALUE _expression;
};

// A default-value holder into a variable's value of the matching type.
void CopyVariableDefault(const GCA_BOOL_VALUE& holder, void* value);
void CopyVariableDefault(const GCA_INT32_VALUE& holder, void* value);
void CopyVariableDefault(const GCA_FLOAT32_VALUE& holder, void* value);
void CopyVariableDefault(const GCA_STRING_VALUE& holder, void* value);
void CopyVariableDefault(const GCA_VECTOR4_VALUE& holder, void* value);
void CopyVariableDefault(const GCA_COM_INSTANCE_VALUE& holder, void* value);
void CopyVariableDefault(const GCA_GAME_OBJECT_VALUE& holder, void* value);

// The variable declaration base: an id, a name and the parsed path of the variable.
class GCP_VARIABLE_ABC : public GCP_TYPE<GCP_VARIABLE_ABC>
{
public:
    static constexpr const char* TYPE_NAME = "GCP_VARIABLE_ABC";
    static constexpr bool HAS_FACTORY = false;
    static void DeclareMembers();

    GCP_VARIABLE_ABC() { _name._value = "<empty buffer>"; }

    // The variable's type code (VARIABLE_TYPE); VT_NONE for the base.
    virtual u8 GetVariableType() const { return VT_NONE; }
    // Writes the default value into a variable's value of that type (what its value pointer
    // designates); nothing for the base or a null value.
    virtual void CopyDefaultValue(void*) const {}

    GCA_STRING_VALUE _id;
    GCA_STRING_VALUE _name;
    VARIABLE_PATH _path;
};

// The seven typed variable declarations: the base, then the default value ("Value").
template <typename T, typename VALUE> class GCP_VARIABLE_TYPE : public GCP_TYPE<T, GCP_VARIABLE_ABC>
{
public:
    static constexpr const char* PARENT_NAME = "GCP_VARIABLE_ABC";

    u8 GetVariableType() const override { return T::VARIABLE_TYPE; }
    void CopyDefaultValue(void* value) const override
    {
        if (value != nullptr)
            CopyVariableDefault(_value, value);
    }

    VALUE _value;
};

class GCP_VARIABLE_BOOL : public GCP_VARIABLE_TYPE<GCP_VARIABLE_BOOL, GCA_BOOL_VALUE>
{
public:
    static constexpr const char* TYPE_NAME = "GCP_VARIABLE_BOOL";
    static constexpr u8 VARIABLE_TYPE = VT_BOOL;
    static void DeclareMembers();
};

class GCP_VARIABLE_COM_INSTANCE : public GCP_VARIABLE_TYPE<GCP_VARIABLE_COM_INSTANCE, GCA_COM_INSTANCE_VALUE>
{
public:
    static constexpr const char* TYPE_NAME = "GCP_VARIABLE_COM_INSTANCE";
    static constexpr u8 VARIABLE_TYPE = VT_COM_INSTANCE;
    static void DeclareMembers();

    GCA_BOOL_VALUE _dynamic;
};

class GCP_VARIABLE_FLOAT : public GCP_VARIABLE_TYPE<GCP_VARIABLE_FLOAT, GCA_FLOAT32_VALUE>
{
public:
    static constexpr const char* TYPE_NAME = "GCP_VARIABLE_FLOAT";
    static constexpr u8 VARIABLE_TYPE = VT_FLOAT;
    static void DeclareMembers();
};

class GCP_VARIABLE_INT : public GCP_VARIABLE_TYPE<GCP_VARIABLE_INT, GCA_INT32_VALUE>
{
public:
    static constexpr const char* TYPE_NAME = "GCP_VARIABLE_INT";
    static constexpr u8 VARIABLE_TYPE = VT_INT;
    static void DeclareMembers();
};

class GCP_VARIABLE_STRING : public GCP_VARIABLE_TYPE<GCP_VARIABLE_STRING, GCA_STRING_VALUE>
{
public:
    static constexpr const char* TYPE_NAME = "GCP_VARIABLE_STRING";
    static constexpr u8 VARIABLE_TYPE = VT_STRING;
    static void DeclareMembers();
};

class GCP_VARIABLE_GAME_OBJECT : public GCP_VARIABLE_TYPE<GCP_VARIABLE_GAME_OBJECT, GCA_GAME_OBJECT_VALUE>
{
public:
    static constexpr const char* TYPE_NAME = "GCP_VARIABLE_GAME_OBJECT";
    static constexpr u8 VARIABLE_TYPE = VT_GAME_OBJECT;
    static void DeclareMembers();
};

class GCP_VARIABLE_VECTOR4 : public GCP_VARIABLE_TYPE<GCP_VARIABLE_VECTOR4, GCA_VECTOR4_VALUE>
{
public:
    static constexpr const char* TYPE_NAME = "GCP_VARIABLE_VECTOR4";
    static constexpr u8 VARIABLE_TYPE = VT_VECTOR_4;
    static void DeclareMembers();
};

class GCP_TRANSFORM : public GCP_TYPE<GCP_TRANSFORM>
{
public:
    static constexpr const char* TYPE_NAME = "GCP_TRANSFORM";
    static void DeclareMembers();

    GCP_TRANSFORM();

    GCA_VECTOR4_VALUE _position;
    GCA_EULER_ANGLES_VALUE _rotation;
    GCA_VECTOR4_VALUE _scale;
};

class GCP_ALIAS : public GCP_TYPE<GCP_ALIAS>
{
public:
    static constexpr const char* TYPE_NAME = "GCP_ALIAS";
    static void DeclareMembers();

    GCA_GAME_OBJECT_VALUE _source;
    GCA_GAME_OBJECT_VALUE _target;
};

class GCP_CONNECTOR_ALIAS_ABC : public GCP_TYPE<GCP_CONNECTOR_ALIAS_ABC>
{
public:
    static constexpr const char* TYPE_NAME = "GCP_CONNECTOR_ALIAS_ABC";
    static void DeclareMembers();

    GCA_STRING_VALUE _name;
};

class GCP_CONNECTOR_ALIAS_CI : public GCP_TYPE<GCP_CONNECTOR_ALIAS_CI, GCP_CONNECTOR_ALIAS_ABC>
{
public:
    static constexpr const char* TYPE_NAME = "GCP_CONNECTOR_ALIAS_CI";
    static constexpr const char* PARENT_NAME = "GCP_CONNECTOR_ALIAS_ABC";
    static void DeclareMembers();

    GCA_COM_INSTANCE_VALUE _target;
};

class GCP_CONNECTOR_ALIAS_GO : public GCP_TYPE<GCP_CONNECTOR_ALIAS_GO, GCP_CONNECTOR_ALIAS_ABC>
{
public:
    static constexpr const char* TYPE_NAME = "GCP_CONNECTOR_ALIAS_GO";
    static constexpr const char* PARENT_NAME = "GCP_CONNECTOR_ALIAS_ABC";
    static void DeclareMembers();

    GCA_GAME_OBJECT_VALUE _target;
};

class GCP_SCRIPT_SUB_OBJECT_GROUP : public GCP_TYPE<GCP_SCRIPT_SUB_OBJECT_GROUP>
{
public:
    static constexpr const char* TYPE_NAME = "GCP_SCRIPT_SUB_OBJECT_GROUP";
    static void DeclareMembers();

    GCA_STRING_VALUE _id;
    GCA_STRING_VALUE _initBuffer;
    // The loaded group; released with the property.
    COM_HANDLE _group;
};

class GCP_SCRIPT_COLLECTION_ITEM : public GCP_TYPE<GCP_SCRIPT_COLLECTION_ITEM>
{
public:
    static constexpr const char* TYPE_NAME = "GCP_SCRIPT_COLLECTION_ITEM";
    static void DeclareMembers();

    GCA_COM_INSTANCE_VALUE _collection;
    GCA_INT64_VALUE _itemId;
};

class GCP_SCRIPT_BUFFER : public GCP_TYPE<GCP_SCRIPT_BUFFER>
{
public:
    static constexpr const char* TYPE_NAME = "GCP_SCRIPT_BUFFER";
    static void DeclareMembers();

    GCA_STRING_VALUE _rawBuffer;
    GCA_PROPERTY_ARRAY_VALUE _subObjectGroups;
    GCP_SCRIPT_COLLECTION_ITEM _collectionItem;
};

// The pose that places an object from a frame of an animation.
class GCP_ANIMATION_POSE : public GCP_TYPE<GCP_ANIMATION_POSE>
{
public:
    static constexpr const char* TYPE_NAME = "GCP_ANIMATION_POSE";
    static void DeclareMembers();

    GCA_RESOURCE_VALUE _animation;
    GCA_FLOAT32_VALUE _time;
};

class GCP_HIERARCHY_IK_FOOTLOCK : public GCP_TYPE<GCP_HIERARCHY_IK_FOOTLOCK>
{
public:
    static constexpr const char* TYPE_NAME = "GCP_HIERARCHY_IK_FOOTLOCK";
    static void DeclareMembers();

    GCP_HIERARCHY_IK_FOOTLOCK() { _effectiveOnMokitStart._value = true; }

    GCA_BOOL_VALUE _activeAtStart;
    GCA_BOOL_VALUE _effectiveOnMokitStart;
    GCA_BOOL_VALUE _effectiveOnMokitStop;
    GCA_FLOAT32_VALUE _maxDeltaHeight;
};

class GCP_VARIABLE_ID : public GCP_TYPE<GCP_VARIABLE_ID>
{
public:
    static constexpr const char* TYPE_NAME = "GCP_VARIABLE_ID";
    static void DeclareMembers();

    GCA_GAME_OBJECT_VALUE _variableObject;
    GCA_STRING_VALUE _variableId;
};

// A sample type: an inline array of two booleans.
class GCP_SAMPLE : public GCP_TYPE<GCP_SAMPLE>
{
public:
    static constexpr const char* TYPE_NAME = "GCP_SAMPLE";
    static void DeclareMembers();

    GCA_BOOL_VALUE _values[2];
};
} // namespace KMT
