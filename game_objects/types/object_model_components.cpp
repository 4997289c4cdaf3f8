// Members, events and script methods of the object model's component types other than
// controllers.
#include "game_objects/types/object_model_components.h"

#include <cstdio>
#include <string_view>

namespace KMT
{
void GC_ROOT_CONTROLLER::DeclareMembers()
{
    MEMBER_DECLARATION<GC_ROOT_CONTROLLER> members(GetType());
    members.Method("GetRootController", "Get the root controller of the object");
}

void GC_VARIABLE_CONTAINER::DeclareMembers()
{
    MEMBER_DECLARATION<GC_VARIABLE_CONTAINER> members(GetType());
    members.PropertyArray("Variables", &GC_VARIABLE_CONTAINER::_variables, "GCP_VARIABLE_ABC",
                          "Component's list of variables");
    char name[64];
    for (const char* kind : VARIABLE_KIND_NAMES)
        for (const char* verb : {"Add", "Get", "Set"})
        {
            std::snprintf(name, sizeof(name), "%sVariable%s", verb, kind);
            members.Method(name);
        }
    for (const char* kind : VARIABLE_KIND_NAMES)
        if (std::string_view(kind) != "Vector4")
        {
            std::snprintf(name, sizeof(name), "SetAllVariable%s", kind);
            members.Method(name);
        }
    for (const char* verb : {"Get", "Set"})
        for (const char* axis : {"X", "Y", "Z"})
        {
            std::snprintf(name, sizeof(name), "%sVariableVector4%s", verb, axis);
            members.Method(name);
        }
    for (const char* method : {"RemoveVariable", "HasVariable", "Reset", "ResetVariable", "Duplicate",
                               "Synchronize", "OutputVariables", "DumpProgressMaps",
                               "ProgressMapsCheckFirstRun", "BloubiBoulgMyProgressMapsForMultiCheckpoint"})
        members.Method(method);
    if (GC_DESCRIPTOR* type = GetType())
        BindVariableContainerMethods(*type);
}

void GC_VARIABLE_CONNECTOR::DeclareMembers()
{
    MEMBER_DECLARATION<GC_VARIABLE_CONNECTOR> members(GetType());
    members.Attribute("Connector", &GC_VARIABLE_CONNECTOR::_connector, "Variable connector");
    members.Attribute("Enabled", &GC_VARIABLE_CONNECTOR::_enabled, "Connector started on activation");
    members.PropertyArray("Aliases", &GC_VARIABLE_CONNECTOR::_aliases, "GCP_CONNECTOR_ALIAS_ABC",
                          "Connector's aliases");
    members.Method("Start", "Start the connector");
    members.Method("Stop", "Stop the connector");
}

void GC_LOADING_GROUP::DeclareMembers()
{
    MEMBER_DECLARATION<GC_LOADING_GROUP> members(GetType());
    members.Metadata("Category", "Loading");
    members.Metadata("Hidden", "true");
    for (GAME_ATTRIBUTE* attribute :
         {members.Attribute("LoadingZoneID", &GC_LOADING_GROUP::_loadingZoneId, "Loading Zone ID"),
          members.Attribute("LoadingZoneType", &GC_LOADING_GROUP::_loadingZoneType, "Loading Zone Type")})
    {
        if (attribute != nullptr)
            DeclareMetadata(*attribute, "Hidden", "true", false);
    }
}

void GC_LOADING::DeclareMembers()
{
    MEMBER_DECLARATION<GC_LOADING> members(GetType());
    members.Metadata("Category", "Loading");
    members.Metadata("Hidden", "true");
}

void GC_ACTIVATION_CONFIG::DeclareMembers()
{
    MEMBER_DECLARATION<GC_ACTIVATION_CONFIG> members(GetType());
    members.Metadata("Category", "Game engine");
    members.Metadata("Comment", "Holds object's activation configuration.");
    members.Attribute("ActivateChildren", &GC_ACTIVATION_CONFIG::_activateChildren,
                      "activate children during object's activation (or not).");
    members.Attribute("PackageRoot", &GC_ACTIVATION_CONFIG::_packageRoot,
                      "This object is the root of a package (or not).");
    GAME_ATTRIBUTE* package =
        members.Attribute("Package", &GC_ACTIVATION_CONFIG::_package,
                          "Create & destroy children group collection during object's registration (or "
                          "unregistration).");
    if (package != nullptr)
    {
        DeclareMetadata(*package, "Hidden", "true", false);
        DeclareMetadata(*package, "Base type", "19001", false);
        // The one entry the loading layer reads at run time.
        DeclareMetadata(*package, "Excluded from data holder", "true", true);
    }
}

void GC_GAME_SERVICE::DeclareMembers()
{
    MEMBER_DECLARATION<GC_GAME_SERVICE> members(GetType());
    members.Metadata("Category", "Game engine");
    members.Metadata("Obsolete", "true");
    members.Metadata("Comment", "[deprecated] Use GAME_ENGINE_SERVICE instead.");
    DeclareGameServiceMethods(members);
}

void GC_ALIAS::DeclareMembers()
{
    MEMBER_DECLARATION<GC_ALIAS> members(GetType());
    members.Metadata("Category", "Game engine");
    members.Metadata("Comment", "Define an alias' target.");
    members.Attribute("AliasTarget", &GC_ALIAS::_aliasTarget, "Alias' target.");
    members.Attribute("FallBackAliasTarget", &GC_ALIAS::_fallBackAliasTarget,
                      "Activate target during this component's activation.");
    members.Attribute("OldAlias", &GC_ALIAS::_oldAlias, "Retrocompatibility usage, for Alias Database");
    for (GAME_ATTRIBUTE* attribute :
         {members.Attribute("AutoActivateTarget", &GC_ALIAS::_autoActivateTarget,
                            "[obsolete] not supported anymore"),
          members.Attribute("AutoDeactivateTarget", &GC_ALIAS::_autoDeactivateTarget,
                            "[obsolete] not supported anymore")})
    {
        if (attribute != nullptr)
            DeclareMetadata(*attribute, "Obsolete", "true", false);
    }
}

void GC_COM_INSTANCE::DeclareMembers()
{
    MEMBER_DECLARATION<GC_COM_INSTANCE> members(GetType());
    members.Metadata("Comment", "Communicator instance of the game object");
}

void GC_SCRIPT_CONTEXT::DeclareMembers()
{
    MEMBER_DECLARATION<GC_SCRIPT_CONTEXT> members(GetType());
    members.Metadata("Category", "Script");
    members.Metadata("Comment", "Script context");
    members.Event("OnRegistered", &GC_SCRIPT_CONTEXT::_onRegistered);
    members.Event("OnInit", &GC_SCRIPT_CONTEXT::_onInit);
    members.Event("OnClear", &GC_SCRIPT_CONTEXT::_onClear);
    members.Event("OnUnregistered", &GC_SCRIPT_CONTEXT::_onUnregistered);
    members.Event("OnActiveControllers", &GC_SCRIPT_CONTEXT::_onActiveControllers);
    members.Event("OnNoActiveControllers", &GC_SCRIPT_CONTEXT::_onNoActiveControllers);
    members.Event("OnScriptEvent", &GC_SCRIPT_CONTEXT::_onScriptEvent);
    members.Event("OnReloaded", &GC_SCRIPT_CONTEXT::_onReloaded);
    members.Attribute("ScriptRegister", &GC_SCRIPT_CONTEXT::_scriptRegister,
                      "First Initialization script data (executed when first instance of a component is "
                      "registered (aka: constructed))");
    members.Attribute("ScriptUnregister", &GC_SCRIPT_CONTEXT::_scriptUnregister,
                      "Last clear script data (executed when last instance of a component is unregistered "
                      "(aka: destructed))");
    members.Attribute("UsedResources", &GC_SCRIPT_CONTEXT::_usedResources, "Resources used by script");
    members.Attribute("UsedComInstances", &GC_SCRIPT_CONTEXT::_usedComInstances,
                      "ComInstances used by script");
    members.Attribute("UsedGameObjects", &GC_SCRIPT_CONTEXT::_usedGameObjects, "game objects used by script");
    for (const char* method :
         {"InstantiateObjectPack", "FirstScriptEventOverride", "NextScriptEventOverride",
          "GetCurrentScriptEventOverrideFunction", "GetCurrentScriptEventOverrideObjectId",
          "GetCurrentScriptEventOverrideObjectContext", "ProcessScriptEvent"})
        members.Method(method);
}

void GC_SCRIPT_EXPRESSIONS::DeclareMembers()
{
    MEMBER_DECLARATION<GC_SCRIPT_EXPRESSIONS> members(GetType());
    members.PropertyArray("Expressions", &GC_SCRIPT_EXPRESSIONS::_expressions,
                          GCP_SCRIPT_EXPRESSION::TYPE_NAME, "Script expressions");
    for (const char* method :
         {"Evaluate", "EvaluateBool", "EvaluateInt", "EvaluateFloat", "EvaluateString", "EvaluateAngle3D",
          "EvaluateVector2", "EvaluateVector4", "EvaluateQuaternion", "EvaluateColor", "EvaluateColorFloat",
          "EvaluateComInstance", "EvaluateGameObject", "Output"})
        members.Method(method);
}

void GC_ALIAS_BANK::DeclareMembers()
{
    MEMBER_DECLARATION<GC_ALIAS_BANK> members(GetType());
    members.Metadata("Category", "Game engine");
    members.Metadata("Comment", "Define an alias' target.");
    members.PropertyArray("Aliases", &GC_ALIAS_BANK::_aliases, GCP_ALIAS::TYPE_NAME, "Aliases");
}

void GC_DATA_CONTAINER::DeclareMembers()
{
    MEMBER_DECLARATION<GC_DATA_CONTAINER> members(GetType());
    members.Metadata("Category", "Loading");
    members.Metadata("Hidden", "true");
    members.Metadata("Comment",
                     "Merge children (except those having such a component) data in a data container");
    members.Attribute("ID", &GC_DATA_CONTAINER::_id);
    members.Attribute("Type", &GC_DATA_CONTAINER::_type);
}

void GC_SHARED_OBJECTS::DeclareMembers()
{
    MEMBER_DECLARATION<GC_SHARED_OBJECTS> members(GetType());
    members.Metadata("Category", "Game engine");
    members.Metadata("Comment", "Holds object's activation configuration.");
    members.Attribute("GameObjects", &GC_SHARED_OBJECTS::_gameObjects, "List of shared objects");
}

void GC_SAMPLE::DeclareMembers()
{
    MEMBER_DECLARATION<GC_SAMPLE> members(GetType());
    members.Metadata("Comment", "sample component for developers");
    members.Metadata("Hidden", "true");
    members.Metadata("Category", "C++ only");
    if (GAME_SCRIPT_METHOD* event = members.Event("OnEvent", &GC_SAMPLE::_onEvent, "Sample event"))
        event->AddParameter("ParamBool", "sample param for this event", GAME_TYPE_INFO{GVK_BOOL});
    // The defaults are the printed zero values.
    struct SAMPLE_DEFAULT
    {
        GAME_ATTRIBUTE* _attribute;
        const char* _text;
    };
    const SAMPLE_DEFAULT defaults[] = {
        {members.Attribute("MyBool", &GC_SAMPLE::_myBool,
                           "Be careful, this is really important ! Its purpose is to be very very important"),
         "false"},
        {members.Attribute("MyInt32", &GC_SAMPLE::_myInt32, "This is an int32 ..."), "0"},
        {members.Attribute("MyInt64", &GC_SAMPLE::_myInt64, "But this one is an int64 ..."), "0"},
        {members.Attribute("MyFloat32", &GC_SAMPLE::_myFloat32,
                           "You have to use this float32 when you want to use a float32"),
         "0"},
        {members.Attribute("MyFloat64", &GC_SAMPLE::_myFloat64,
                           "You can't use this float64 when you want to set a string"),
         "0"},
        {members.Attribute("MyString", &GC_SAMPLE::_myString,
                           "You can use this string in order to set a name... or so."),
         "<empty>"},
        {members.Attribute("MyGameObject", &GC_SAMPLE::_myGameObject, "Yeah ! A game object !"),
         "invalid game object"},
    };
    for (const SAMPLE_DEFAULT& row : defaults)
        if (row._attribute != nullptr)
            DeclareMetadata(*row._attribute, "Default value", row._text, false);
    if (const SAMPLE_DEFAULT& last = defaults[6]; last._attribute != nullptr)
        DeclareMetadata(*last._attribute, "Component capabilities", "[GC_MESH]", false);
}
} // namespace KMT
