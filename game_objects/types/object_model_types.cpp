// RegisterObjectModelTypes: the script methods of game objects, then every type of the object
// model in its fixed order.
#include "game_objects/types/object_model_types.h"

#include "game_objects/types/object_model_components.h"
#include "game_objects/types/object_model_controllers.h"
#include "game_objects/types/object_model_properties.h"
#include "game_objects/types/object_model_services.h"

namespace KMT
{
namespace
{
struct OBJECT_METHOD_ROW
{
    const char* _name;
    const char* _help;
    const char* _marker;
};

// Bodies come with the game objects' script methods; until then a call answers nothing.
constexpr OBJECT_METHOD_ROW GAME_OBJECT_METHODS[] = {
    {"Register", "[deprecated] Use GAME_ENGINE_SERVICE::RegisterObject instead", "Obsolete"},
    {"RegisterChildren", "", nullptr},
    {"Activate", "[deprecated] Use GAME_ENGINE_SERVICE::ActivateObject instead", "Obsolete"},
    {"ActivateChildren", "", nullptr},
    {"Deactivate", "[deprecated] Use GAME_ENGINE_SERVICE::DeactivateObject instead", "Obsolete"},
    {"DeactivateChildren", "", nullptr},
    {"Unregister", "[deprecated] Use GAME_ENGINE_SERVICE::UnregisterObject instead", "Obsolete"},
    {"UnregisterChildren", "", nullptr},
    {"GetLabel", "", nullptr},
    {"GetRuntimeId", "", nullptr},
    {"SetAttributeBool", "", "Hidden"},
    {"GetAttributeBool", "", "Hidden"},
    {"SetAttributeInt", "", "Hidden"},
    {"GetAttributeInt", "", "Hidden"},
    {"SetAttributeFloat", "", "Hidden"},
    {"GetAttributeFloat", "", "Hidden"},
    {"SetAttributeString", "", "Hidden"},
    {"GetAttributeString", "", "Hidden"},
    {"SetAttributeVector2", "", "Hidden"},
    {"GetAttributeVector2", "", "Hidden"},
    {"SetAttributeVector", "", "Hidden"},
    {"GetAttributeVector", "", "Hidden"},
    {"SetAttributeComInstance", "", "Hidden"},
    {"GetAttributeComInstance", "", "Hidden"},
    {"SetAttributeGameObject", "", "Hidden"},
    {"GetAttributeGameObject", "", "Hidden"},
    {"GetCI", "", nullptr},
    {"SetCI", "", nullptr},
    {"SetPoolCapacity", "", nullptr},
};

void BuildGameObjectClass()
{
    auto* objectClass = new (std::nothrow) GAME_OBJECT_CLASS_DESCRIPTOR();
    if (objectClass == nullptr)
        return;
    for (const OBJECT_METHOD_ROW& row : GAME_OBJECT_METHODS)
    {
        GAME_SCRIPT_METHOD* method = objectClass->AddScriptMethod(row._name, row._help, nullptr);
        if (row._marker != nullptr)
            DeclareMetadata(*method, row._marker, "true", false);
    }
    objectClass->Finalize();
    GAME_ENGINE::Create()->SetObjectClassDescriptor(objectClass);
}

using REGISTRATION = void (*)();

// The order of registration; parents precede their children, though nothing depends on it.
constexpr REGISTRATION OBJECT_MODEL_TYPES[] = {
    // Attribute types (2-35).
    GCA_BOOL::RegisterType,
    GCA_COM_INSTANCE::RegisterType,
    GCA_FLOAT32::RegisterType,
    GCA_FLOAT64::RegisterType,
    GCA_GAME_OBJECT::RegisterType,
    GCA_INT32::RegisterType,
    GCA_INT64::RegisterType,
    GCA_GUID_REF::RegisterType,
    GCA_GUID_REF_ARRAY::RegisterType,
    GCA_PROPERTY::RegisterType,
    GCA_PROPERTY_ARRAY::RegisterType,
    GCA_STRING::RegisterType,
    GCA_ANGLE::RegisterType,
    GCA_COLOR::RegisterType,
    GCA_EULER_ANGLES::RegisterType,
    GCA_VECTOR2::RegisterType,
    GCA_VECTOR4::RegisterType,
    GCA_BOOL_ARRAY::RegisterType,
    GCA_COM_INSTANCE_ARRAY::RegisterType,
    GCA_FLOAT32_ARRAY::RegisterType,
    GCA_FLOAT64_ARRAY::RegisterType,
    GCA_INT32_ARRAY::RegisterType,
    GCA_INT64_ARRAY::RegisterType,
    GCA_STRING_ARRAY::RegisterType,
    GCA_GAME_OBJECT_ARRAY::RegisterType,
    GCA_ANGLE_ARRAY::RegisterType,
    GCA_COLOR_ARRAY::RegisterType,
    GCA_EULER_ANGLES_ARRAY::RegisterType,
    GCA_VECTOR2_ARRAY::RegisterType,
    GCA_VECTOR4_ARRAY::RegisterType,
    GCA_RESOURCE::RegisterType,
    GCA_RESOURCE_ARRAY::RegisterType,
    GCA_TIME_UNIT::RegisterType,
    GCA_ENUM::RegisterType,
    // Property types (36-56).
    GCP_SCRIPT_EVENT::RegisterType,
    GCP_SCRIPT_EXPRESSION::RegisterType,
    GCP_VARIABLE_ABC::RegisterType,
    GCP_VARIABLE_BOOL::RegisterType,
    GCP_VARIABLE_COM_INSTANCE::RegisterType,
    GCP_VARIABLE_FLOAT::RegisterType,
    GCP_VARIABLE_INT::RegisterType,
    GCP_VARIABLE_STRING::RegisterType,
    GCP_VARIABLE_GAME_OBJECT::RegisterType,
    GCP_VARIABLE_VECTOR4::RegisterType,
    GCP_TRANSFORM::RegisterType,
    GCP_ALIAS::RegisterType,
    GCP_CONNECTOR_ALIAS_ABC::RegisterType,
    GCP_CONNECTOR_ALIAS_CI::RegisterType,
    GCP_CONNECTOR_ALIAS_GO::RegisterType,
    GCP_SCRIPT_SUB_OBJECT_GROUP::RegisterType,
    GCP_SCRIPT_COLLECTION_ITEM::RegisterType,
    GCP_SCRIPT_BUFFER::RegisterType,
    GCP_ANIMATION_POSE::RegisterType,
    GCP_HIERARCHY_IK_FOOTLOCK::RegisterType,
    GCP_VARIABLE_ID::RegisterType,
    // Component types (57-87).
    GC_CONTROLLER_ABC::RegisterType,
    GC_ROOT_CONTROLLER::RegisterType,
    GC_VARIABLE_CONTAINER::RegisterType,
    GC_VARIABLE_CONNECTOR::RegisterType,
    GC_LOADING_GROUP::RegisterType,
    GC_ACTIVATION_CONFIG::RegisterType,
    GC_GAME_SERVICE::RegisterType,
    GC_ALIAS::RegisterType,
    GC_COM_INSTANCE::RegisterType,
    GC_SCRIPT_CONTEXT::RegisterType,
    GC_SCRIPT_EXPRESSIONS::RegisterType,
    GC_MESSAGE_CONTROLLER::RegisterType,
    GC_ASYNCHRONOUS_SCRIPT_CONTROLLER::RegisterType,
    GC_DELAY_CONTROLLER::RegisterType,
    GC_OBJECT_REGISTRATION_CONTROLLER::RegisterType,
    GC_ALIAS_BANK::RegisterType,
    GC_LOADING::RegisterType,
    GC_DATA_CONTAINER::RegisterType,
    GC_SHARED_OBJECTS::RegisterType,
    GC_REGISTER_OBJECT_CONTROLLER::RegisterType,
    GC_UNREGISTER_OBJECT_CONTROLLER::RegisterType,
    GC_ACTIVATE_OBJECT_CONTROLLER::RegisterType,
    GC_DEACTIVATE_OBJECT_CONTROLLER::RegisterType,
    GC_STORE_TO_SAVE_CONTROLLER::RegisterType,
    GC_RESTORE_FROM_SAVE_CONTROLLER::RegisterType,
    GC_HAS_SAVE_CONTROLLER::RegisterType,
    GC_BACKUP_SAVE_CONTROLLER::RegisterType,
    GC_SAVE_LISTENER::RegisterType,
    GC_FIND_LAST_MODIFIED_SAVE_CONTROLLER::RegisterType,
    GC_GET_SAVE_INFO_CONTROLLER::RegisterType,
    GC_VARIABLE_CONTROLLER::RegisterType,
    // Services (88-93).
    GAME_ENGINE_SERVICE::RegisterType,
    SCRIPT_ENVIRONMENT::RegisterType,
    MESSAGE_SERVICE::RegisterType,
    GS_VM_SERVICE::RegisterType,
    GS_GLOBAL_VARIABLES::RegisterType,
    GS_SAVE_SERVICE::RegisterType,
    // The sample types (94, 95).
    GCP_SAMPLE::RegisterType,
    GC_SAMPLE::RegisterType,
};
static_assert(sizeof(OBJECT_MODEL_TYPES) / sizeof(OBJECT_MODEL_TYPES[0]) == 94);
} // namespace

void RegisterObjectModelTypes()
{
    GAME_ENGINE::Create();
    BuildGameObjectClass();
    for (const REGISTRATION registration : OBJECT_MODEL_TYPES)
        registration();
}
} // namespace KMT
