// The object model's component types other than controllers: root controller, variables and
// their connector, loading markers, activation configuration, aliases, the communicator wrapper,
// script context and expressions, shared objects, the old-script service and the sample type.
#pragma once

#include "game_objects/components/root_controller_instance.h"
#include "game_objects/components/variable_container.h"
#include "game_objects/types/object_model_properties.h"
#include "game_objects/types/type_registration.h"

namespace KMT
{
// Loading components step first, so that data are there before the others need them.
constexpr i32 LOADING_STEP_PRIORITY = 1;

class GC_ROOT_CONTROLLER : public GC_TYPE<GC_ROOT_CONTROLLER>
{
public:
    static constexpr const char* TYPE_NAME = "GC_ROOT_CONTROLLER";
    // Up after the object's other components, down before them.
    static constexpr i32 STEP_PRIORITY = 24;
    using INSTANCE_DATA = ROOT_CONTROLLER_INSTANCE;
    static void DeclareMembers();
};

class GC_VARIABLE_CONTAINER : public GC_TYPE<GC_VARIABLE_CONTAINER>
{
public:
    static constexpr const char* TYPE_NAME = "GC_VARIABLE_CONTAINER";
    // Up before the object's other components, down after them.
    static constexpr i32 STEP_PRIORITY = 4;
    using INSTANCE_DATA = VARIABLE_CONTAINER;
    static void DeclareMembers();

    GCA_PROPERTY_ARRAY_VALUE _variables;
};

class GC_VARIABLE_CONNECTOR : public GC_TYPE<GC_VARIABLE_CONNECTOR>
{
public:
    static constexpr const char* TYPE_NAME = "GC_VARIABLE_CONNECTOR";
    // After the variables it connects, before the other components.
    static constexpr i32 STEP_PRIORITY = 11;
    static void DeclareMembers();

    GCA_COM_INSTANCE_VALUE _connector;
    GCA_BOOL_VALUE _enabled;
    GCA_PROPERTY_ARRAY_VALUE _aliases;
};

class GC_LOADING_GROUP : public GC_TYPE<GC_LOADING_GROUP>
{
public:
    static constexpr const char* TYPE_NAME = "GC_LOADING_GROUP";
    static constexpr i32 STEP_PRIORITY = LOADING_STEP_PRIORITY;
    static void DeclareMembers();

    GCA_INT32_VALUE _loadingZoneType;
    GCA_INT32_VALUE _loadingZoneId;
};

class GC_ACTIVATION_CONFIG : public GC_TYPE<GC_ACTIVATION_CONFIG>
{
public:
    static constexpr const char* TYPE_NAME = "GC_ACTIVATION_CONFIG";
    static void DeclareMembers();

    GC_ACTIVATION_CONFIG() { _activateChildren._value = true; }

    GCA_BOOL_VALUE _activateChildren;
    GCA_BOOL_VALUE _packageRoot;
    GCA_COM_INSTANCE_VALUE _package;
};

// Methods only, for old scripts.
class GC_GAME_SERVICE : public GC_TYPE<GC_GAME_SERVICE>
{
public:
    static constexpr const char* TYPE_NAME = "GC_GAME_SERVICE";
    static void DeclareMembers();
};

class GC_ALIAS : public GC_TYPE<GC_ALIAS>
{
public:
    static constexpr const char* TYPE_NAME = "GC_ALIAS";
    static void DeclareMembers();

    GCA_GAME_OBJECT_VALUE _aliasTarget;
    GCA_GAME_OBJECT_VALUE _fallBackAliasTarget;
    GCA_STRING_VALUE _oldAlias;
    GCA_BOOL_VALUE _autoActivateTarget;
    GCA_BOOL_VALUE _autoDeactivateTarget;
};

// The communicator the object wraps lives in its instance data.
class GC_COM_INSTANCE : public GC_TYPE<GC_COM_INSTANCE>
{
public:
    static constexpr const char* TYPE_NAME = "GC_COM_INSTANCE";
    static void DeclareMembers();
};

class GC_SCRIPT_CONTEXT : public GC_TYPE<GC_SCRIPT_CONTEXT>
{
public:
    static constexpr const char* TYPE_NAME = "GC_SCRIPT_CONTEXT";
    static void DeclareMembers();

    GCP_SCRIPT_EVENT _onRegistered;
    GCP_SCRIPT_EVENT _onInit;
    GCP_SCRIPT_EVENT _onClear;
    GCP_SCRIPT_EVENT _onUnregistered;
    GCP_SCRIPT_EVENT _onActiveControllers;
    GCP_SCRIPT_EVENT _onNoActiveControllers;
    GCP_SCRIPT_EVENT _onScriptEvent;
    GCP_SCRIPT_EVENT _onReloaded;
    GCP_SCRIPT_BUFFER _scriptRegister;
    GCP_SCRIPT_BUFFER _scriptUnregister;
    GCA_RESOURCE_ARRAY_VALUE _usedResources;
    GCA_COM_INSTANCE_ARRAY_VALUE _usedComInstances;
    GCA_GAME_OBJECT_ARRAY_VALUE _usedGameObjects;
};

class GC_SCRIPT_EXPRESSIONS : public GC_TYPE<GC_SCRIPT_EXPRESSIONS>
{
public:
    static constexpr const char* TYPE_NAME = "GC_SCRIPT_EXPRESSIONS";
    static void DeclareMembers();

    GCA_PROPERTY_ARRAY_VALUE _expressions;
};

class GC_ALIAS_BANK : public GC_TYPE<GC_ALIAS_BANK>
{
public:
    static constexpr const char* TYPE_NAME = "GC_ALIAS_BANK";
    static void DeclareMembers();

    GCA_PROPERTY_ARRAY_VALUE _aliases;
};

class GC_LOADING : public GC_TYPE<GC_LOADING>
{
public:
    static constexpr const char* TYPE_NAME = "GC_LOADING";
    static constexpr i32 STEP_PRIORITY = LOADING_STEP_PRIORITY;
};

class GC_DATA_CONTAINER : public GC_TYPE<GC_DATA_CONTAINER>
{
public:
    static constexpr const char* TYPE_NAME = "GC_DATA_CONTAINER";
    static constexpr i32 STEP_PRIORITY = LOADING_STEP_PRIORITY;
    static void DeclareMembers();

    GCA_INT32_VALUE _type;
    GCA_INT32_VALUE _id;
};

class GC_SHARED_OBJECTS : public GC_TYPE<GC_SHARED_OBJECTS>
{
public:
    static constexpr const char* TYPE_NAME = "GC_SHARED_OBJECTS";
    static void DeclareMembers();

    GCA_GAME_OBJECT_ARRAY_VALUE _gameObjects;
};

// A sample type: abstract, with one event.
class GC_SAMPLE : public GC_TYPE<GC_SAMPLE>
{
public:
    static constexpr const char* TYPE_NAME = "GC_SAMPLE";
    static constexpr bool HAS_FACTORY = false;
    static void DeclareMembers();

    GCP_SCRIPT_EVENT _onEvent;
    GCA_BOOL_VALUE _myBool;
    GCA_INT32_VALUE _myInt32;
    GCA_INT64_VALUE _myInt64;
    GCA_FLOAT32_VALUE _myFloat32;
    GCA_FLOAT64_VALUE _myFloat64;
    GCA_STRING_VALUE _myString;
    GCA_GAME_OBJECT_VALUE _myGameObject;
};
} // namespace KMT
