// Members of the object model's property types.
#include "game_objects/types/object_model_properties.h"

namespace KMT
{
namespace
{
// The editor's script vocabulary of a variable kind: its type and its accessor methods.
template <typename T> void DeclareVariableMembers(const char* kind)
{
    MEMBER_DECLARATION<T> members(T::GetType());
    members.Attribute("Value", &T::_value, "Default value");
    char text[64];
    members.Metadata("Script type", kind);
    std::snprintf(text, sizeof(text), "GetVariable%s", kind);
    members.Metadata("Script get method", text);
    std::snprintf(text, sizeof(text), "SetVariable%s", kind);
    members.Metadata("Script set method", text);
    std::snprintf(text, sizeof(text), "AddVariable%s", kind);
    members.Metadata("Script add method", text);
}
} // namespace

void GCP_SCRIPT_EXPRESSION::DeclareMembers()
{
    MEMBER_DECLARATION<GCP_SCRIPT_EXPRESSION> members(GetType());
    members.Attribute("Name", &GCP_SCRIPT_EXPRESSION::_name);
    members.Attribute("Expression", &GCP_SCRIPT_EXPRESSION::_expression);
}

void GCP_VARIABLE_ABC::DeclareMembers()
{
    MEMBER_DECLARATION<GCP_VARIABLE_ABC> members(GetType());
    members.Attribute("Id", &GCP_VARIABLE_ABC::_id, "Variable's id");
    members.Attribute("Name", &GCP_VARIABLE_ABC::_name, "Variable's name");
}

void GCP_VARIABLE_BOOL::DeclareMembers()
{
    DeclareVariableMembers<GCP_VARIABLE_BOOL>("Bool");
}

void GCP_VARIABLE_COM_INSTANCE::DeclareMembers()
{
    DeclareVariableMembers<GCP_VARIABLE_COM_INSTANCE>("ComInstance");
    MEMBER_DECLARATION<GCP_VARIABLE_COM_INSTANCE> members(GetType());
    members.Attribute("Dynamic", &GCP_VARIABLE_COM_INSTANCE::_dynamic);
}

void GCP_VARIABLE_FLOAT::DeclareMembers()
{
    DeclareVariableMembers<GCP_VARIABLE_FLOAT>("Float");
}

void GCP_VARIABLE_INT::DeclareMembers()
{
    DeclareVariableMembers<GCP_VARIABLE_INT>("Int");
}

void GCP_VARIABLE_STRING::DeclareMembers()
{
    DeclareVariableMembers<GCP_VARIABLE_STRING>("String");
}

void GCP_VARIABLE_GAME_OBJECT::DeclareMembers()
{
    DeclareVariableMembers<GCP_VARIABLE_GAME_OBJECT>("GameObject");
}

void GCP_VARIABLE_VECTOR4::DeclareMembers()
{
    DeclareVariableMembers<GCP_VARIABLE_VECTOR4>("Vector4");
}

GCP_TRANSFORM::GCP_TRANSFORM()
{
    _rotation._value = QUATERNION{0.0f, 0.0f, 0.0f, 1.0f};
    _scale._x = _scale._y = _scale._z = 1.0f;
}

void GCP_TRANSFORM::DeclareMembers()
{
    MEMBER_DECLARATION<GCP_TRANSFORM> members(GetType());
    members.Metadata("Focusable", "true");
    members.Metadata("Comment", "Position and rotation aggregate");
    members.Attribute("Position", &GCP_TRANSFORM::_position, "Position (X, Y, Z)");
    members.Attribute("Rotation", &GCP_TRANSFORM::_rotation, "Rotation (Head/Yaw, Pitch, Roll)");
    members.Attribute("Scale", &GCP_TRANSFORM::_scale, "Scale (X, Y, Z)");
}

void GCP_ALIAS::DeclareMembers()
{
    MEMBER_DECLARATION<GCP_ALIAS> members(GetType());
    members.Metadata("Comment", "Alias definition");
    members.Attribute("Source", &GCP_ALIAS::_source, "Source game object");
    members.Attribute("Target", &GCP_ALIAS::_target, "Target game object");
}

void GCP_CONNECTOR_ALIAS_ABC::DeclareMembers()
{
    MEMBER_DECLARATION<GCP_CONNECTOR_ALIAS_ABC> members(GetType());
    members.Attribute("Name", &GCP_CONNECTOR_ALIAS_ABC::_name);
}

void GCP_CONNECTOR_ALIAS_CI::DeclareMembers()
{
    MEMBER_DECLARATION<GCP_CONNECTOR_ALIAS_CI> members(GetType());
    members.Attribute("Target", &GCP_CONNECTOR_ALIAS_CI::_target);
}

void GCP_CONNECTOR_ALIAS_GO::DeclareMembers()
{
    MEMBER_DECLARATION<GCP_CONNECTOR_ALIAS_GO> members(GetType());
    members.Attribute("Target", &GCP_CONNECTOR_ALIAS_GO::_target);
}

void GCP_SCRIPT_SUB_OBJECT_GROUP::DeclareMembers()
{
    MEMBER_DECLARATION<GCP_SCRIPT_SUB_OBJECT_GROUP> members(GetType());
    members.Metadata("Comment", "Script sub object group");
    members.Metadata("Category", "Script");
    members.Attribute("ID", &GCP_SCRIPT_SUB_OBJECT_GROUP::_id, "Sub object group ID");
    members.Attribute("InitBuffer", &GCP_SCRIPT_SUB_OBJECT_GROUP::_initBuffer,
                      "Sub object group init buffer");
}

void GCP_SCRIPT_COLLECTION_ITEM::DeclareMembers()
{
    MEMBER_DECLARATION<GCP_SCRIPT_COLLECTION_ITEM> members(GetType());
    members.Metadata("Comment", "Script collection item");
    members.Metadata("Category", "Script");
    members.Attribute("Script collection", &GCP_SCRIPT_COLLECTION_ITEM::_collection,
                      "Script collection data");
    members.Attribute("Script item ID", &GCP_SCRIPT_COLLECTION_ITEM::_itemId,
                      "ID of script buffer in collection");
}

void GCP_SCRIPT_BUFFER::DeclareMembers()
{
    MEMBER_DECLARATION<GCP_SCRIPT_BUFFER> members(GetType());
    members.Metadata("Comment", "Script buffer");
    members.Metadata("Category", "Script");
    members.Attribute("RawBuffer", &GCP_SCRIPT_BUFFER::_rawBuffer,
                      "Script raw buffer [override \"CollectionItem\" if set]");
    members.PropertyArray("SubObjectGroups", &GCP_SCRIPT_BUFFER::_subObjectGroups,
                          GCP_SCRIPT_SUB_OBJECT_GROUP::TYPE_NAME,
                          "Sub object groups definition [fill \"CollectionItem\" if set]");
    members.Attribute("CollectionItem", &GCP_SCRIPT_BUFFER::_collectionItem, "Item in script collection");
}

void GCP_ANIMATION_POSE::DeclareMembers()
{
    MEMBER_DECLARATION<GCP_ANIMATION_POSE> members(GetType());
    members.Attribute("Animation", &GCP_ANIMATION_POSE::_animation, "Animation the pose is taken from");
    members.Attribute("Time", &GCP_ANIMATION_POSE::_time, "Time of the pose in the animation");
}

void GCP_HIERARCHY_IK_FOOTLOCK::DeclareMembers()
{
    MEMBER_DECLARATION<GCP_HIERARCHY_IK_FOOTLOCK> members(GetType());
    members.Attribute("ActiveAtStart", &GCP_HIERARCHY_IK_FOOTLOCK::_activeAtStart,
                      "Foot lock active at start");
    members.Attribute("EffectiveOnMokitStart", &GCP_HIERARCHY_IK_FOOTLOCK::_effectiveOnMokitStart,
                      "Foot lock effective when motion starts");
    members.Attribute("EffectiveOnMokitStop", &GCP_HIERARCHY_IK_FOOTLOCK::_effectiveOnMokitStop,
                      "Foot lock effective when motion stops");
    members.Attribute("MaxDeltaHeight", &GCP_HIERARCHY_IK_FOOTLOCK::_maxDeltaHeight,
                      "Highest height difference the lock corrects");
}

void GCP_VARIABLE_ID::DeclareMembers()
{
    MEMBER_DECLARATION<GCP_VARIABLE_ID> members(GetType());
    members.Attribute("VariableObject", &GCP_VARIABLE_ID::_variableObject,
                      "Game object holding the variable");
    members.Attribute("VariableId", &GCP_VARIABLE_ID::_variableId, "Variable's id or label");
}

void GCP_SAMPLE::DeclareMembers()
{
    MEMBER_DECLARATION<GCP_SAMPLE> members(GetType());
    members.Metadata("Comment", "sample class for developers");
    members.Metadata("Hidden", "true");
    members.Metadata("Category", "C++ only");
    members.ElementAttribute("Value0", &GCP_SAMPLE::_values, 0,
                             "This property's value is very very important");
    members.ElementAttribute("Value1", &GCP_SAMPLE::_values, 1,
                             "This property's value is very very important");
}
} // namespace KMT
