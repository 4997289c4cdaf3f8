// The object model's component types other than controllers: root controller, variables and
// their connector, loading markers, activation configuration, aliases, the communicator wrapper,
// script context and expressions, shared objects, the old-script service and the sample type.
#pragma once

#include "game_objects/components/root_controller_instance.h"
#include "game_objects/components/variable_container.h"
#include "game_objects/types/object_model_properties.h"
#include "game_objects/types/type_registration.h"

#include "object_model/com_handle.h"

namespace KMT
{
// Instance data that only knows its component.
class LINKED_COMPONENT_DATA : public GAME_COMPONENT_INSTANCE
{
public:
    void BindComponent(GAME_COMPONENT_ABC* component) { _component = component; }
    GAME_COMPONENT_ABC* GetComponent() const { return _component; }

private:
    GAME_COMPONENT_ABC* _component = nullptr;
};

// Instance data holding one communicator handle, empty when made (released with the data).
class HANDLE_COMPONENT_DATA : public GAME_COMPONENT_INSTANCE
{
public:
    COM_HANDLE _handle;
};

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
    static constexpr u32 INSTANCE_SIZE = 288;
    static constexpr u32 INSTANCE_DATA_SIZE = 24;
    using INSTANCE_DATA = HANDLE_COMPONENT_DATA;
    static void DeclareMembers();

    GCA_INT32_VALUE _loadingZoneType;
    GCA_INT32_VALUE _loadingZoneId;
};

class ACTIVATION_CONFIG_DATA;

class GC_ACTIVATION_CONFIG : public GC_TYPE<GC_ACTIVATION_CONFIG>
{
public:
    static constexpr const char* TYPE_NAME = "GC_ACTIVATION_CONFIG";
    static constexpr u32 INSTANCE_SIZE = 320;
    static constexpr u32 INSTANCE_DATA_SIZE = 24;
    using INSTANCE_DATA = ACTIVATION_CONFIG_DATA;
    static void DeclareMembers();

    GC_ACTIVATION_CONFIG() { _activateChildren._value = true; }

    // The owner's children follow it (or not) from its entering the world on.
    void OnRegisterEntry(GAME_OBJECT* object) override;
    // A package root's package is an active package of the save service while the owner's
    // target is registered or above.
    void OnTargetStateChange(i32 oldState, i32 newState) override;
    COM_ID GetPackageId() const { return {_package._classId, _package._instanceId}; }

    GCA_BOOL_VALUE _activateChildren;
    GCA_BOOL_VALUE _packageRoot;
    GCA_COM_INSTANCE_VALUE _package;
};

// The package's handle, taken when the owner is registered on the main thread; its objects
// follow the owner's steps through the package set jobs.
class ACTIVATION_CONFIG_DATA : public HANDLE_COMPONENT_DATA
{
public:
    void BindComponent(GC_ACTIVATION_CONFIG* component) { _component = component; }
    void OnRegisterMain(PROPERTY_NODE restore) override;
    void OnActivate(PROPERTY_NODE restore) override;
    void OnDeactivate() override;
    void OnUnregisterMain() override;

private:
    GC_ACTIVATION_CONFIG* _component = nullptr;
};

// Methods only, for old scripts.
class GC_GAME_SERVICE : public GC_TYPE<GC_GAME_SERVICE>
{
public:
    static constexpr const char* TYPE_NAME = "GC_GAME_SERVICE";
    static constexpr u32 INSTANCE_SIZE = 240;
    using INSTANCE_DATA = LINKED_COMPONENT_DATA;
    static void DeclareMembers();
};

// The old-script methods: parameters, metadata and the bodies that call the world's requests.
void DeclareGameServiceMethods(MEMBER_DECLARATION<GC_GAME_SERVICE>& members);
// Adds a scriptable-object parameter whose "SubType" is the given type id.
GAME_PARAMETER* DeclareScriptableObjectParameter(GAME_SCRIPT_METHOD& method, const char* name,
                                                 const char* comment, u32 subType);

class GC_ALIAS : public GC_TYPE<GC_ALIAS>
{
public:
    static constexpr const char* TYPE_NAME = "GC_ALIAS";
    static constexpr u32 INSTANCE_SIZE = 448;
    using INSTANCE_DATA = LINKED_COMPONENT_DATA;
    static void DeclareMembers();

    // While the owner is in the world its identity redirects to the fallback target (which
    // redirects to the target), or straight to the target.
    void OnRegisterEntry(GAME_OBJECT* object) override;
    void OnUnregisterEntry(GAME_OBJECT* object) override;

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

class ALIAS_BANK_DATA : public LINKED_COMPONENT_DATA
{
public:
    void OnActivate(PROPERTY_NODE restore) override;
    void OnDeactivate() override;
};

class GC_ALIAS_BANK : public GC_TYPE<GC_ALIAS_BANK>
{
public:
    static constexpr const char* TYPE_NAME = "GC_ALIAS_BANK";
    static constexpr u32 INSTANCE_SIZE = 272;
    using INSTANCE_DATA = ALIAS_BANK_DATA;
    static void DeclareMembers();

    // Each pair's redirect, from activation to deactivation.
    void SetRedirects();
    void ClearRedirects();

    GCA_PROPERTY_ARRAY_VALUE _aliases;
};

class GC_LOADING : public GC_TYPE<GC_LOADING>
{
public:
    static constexpr const char* TYPE_NAME = "GC_LOADING";
    static constexpr i32 STEP_PRIORITY = LOADING_STEP_PRIORITY;
    static constexpr u32 INSTANCE_SIZE = 240;
    using INSTANCE_DATA = LINKED_COMPONENT_DATA;
    static void DeclareMembers();
};

class GC_DATA_CONTAINER : public GC_TYPE<GC_DATA_CONTAINER>
{
public:
    static constexpr const char* TYPE_NAME = "GC_DATA_CONTAINER";
    static constexpr i32 STEP_PRIORITY = LOADING_STEP_PRIORITY;
    static constexpr u32 INSTANCE_SIZE = 288;
    static constexpr u32 INSTANCE_DATA_SIZE = 24;
    using INSTANCE_DATA = HANDLE_COMPONENT_DATA;
    static void DeclareMembers();

    GCA_INT32_VALUE _type;
    GCA_INT32_VALUE _id;
};

class SHARED_OBJECTS_DATA : public LINKED_COMPONENT_DATA
{
public:
    void OnRegisterMain(PROPERTY_NODE restore) override;
    void OnActivate(PROPERTY_NODE restore) override;
    void OnDeactivate() override;
    void OnUnregisterMain() override;
    // False while a shared object is not among the saved roots of the save being restored.
    bool StoreInstanceState(PROPERTY_NODE node) override;
};

// Objects that several owners keep registered and active: each stays registered while one
// owner is and active while one owner is.
class GC_SHARED_OBJECTS : public GC_TYPE<GC_SHARED_OBJECTS>
{
public:
    static constexpr const char* TYPE_NAME = "GC_SHARED_OBJECTS";
    static constexpr u32 INSTANCE_SIZE = 272;
    using INSTANCE_DATA = SHARED_OBJECTS_DATA;
    static void DeclareMembers();

    void OnTargetStateChange(i32 oldState, i32 newState) override;

    // How many owners hold the identity registered (active), over the process.
    static u32 CountRegisteredShares(const GAME_OBJECT_IDENTITY& identity);
    static u32 CountActivatedShares(const GAME_OBJECT_IDENTITY& identity);
    static void ClearShareLists();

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
