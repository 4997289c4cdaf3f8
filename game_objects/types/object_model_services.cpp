// Script methods and metadata of the object model's services.
#include "game_objects/types/object_model_services.h"

#include <cstdio>

namespace KMT
{
void GAME_ENGINE_SERVICE::DeclareMembers()
{
    MEMBER_DECLARATION<GAME_ENGINE_SERVICE> members(GetType());
    members.Method("ActivateObject", "Activate a game object");
    members.Method("DeactivateObject", "Deactivate a game object");
    members.Method("IsObjectActivated",
                   "Check a game object's activation state (return false if object doesn't "
                   "exists and raise a C++ error)");
    members.Method("CreateObjectInstance", "Create a new game object instance (within a context)");
    members.Method("CreateObjectInstanceEx",
                   "Create a new game object instance (within a context) under a specific parent");
    members.Method("DestroyObject", "Destroy an existing game object, and its hierarchy");
    members.Method("DestroyAllObjects", "Destroy all game objects");
    members.Method("RegisterObject", "Register an object");
    members.Method("UnregisterObject", "Unregister an object");
    members.Method("IsObjectRegistered", "Check a game object's registration state (return false if object "
                                         "doesn't exists and raise a C++ error)");
    members.Method("SetObjectMapping", "Creates a mapping of one game object onto a target game object.");
    members.Method("ClearObjectMapping", "Removes a mapping previously set on a given game object.");
    members.Method("ClearObjectMappings", "Remove all object mappings from the object manager.");
    members.Method("GetObjectFromComInstance", "Search for a game object holding a GC_COM_INSTANCE.");
    members.Method("TestObject", "Select the object to test");
    members.Method("GetObjectToTest", "The object to test");
    members.Method("RegisterScriptEventOverride");
    members.Method("UnregisterScriptEventOverride");
    members.Method("UnregisterScriptEventOverrides");
    char name[64];
    for (const char* verb : {"Add", "", "Get", "Set"})
    {
        if (verb[0] == 0)
        {
            members.Method("RemoveGlobalVariable", "Remove a global variable ; if variable doesn't exists, "
                                                   "generate an output");
            members.Method("HasGlobalVariable", "Check global variable was created");
            continue;
        }
        for (const char* kind : VARIABLE_KIND_NAMES)
        {
            std::snprintf(name, sizeof(name), "%sGlobalVariable%s", verb, kind);
            members.Method(name);
        }
    }
    members.Method("GetGameDeltaTime", "Return game delta time (in seconds).");
}

void SCRIPT_ENVIRONMENT::DeclareMembers()
{
    MEMBER_DECLARATION<SCRIPT_ENVIRONMENT> members(GetType());
    members.Metadata("Comment", "Script environment");
    members.Metadata("Category", "Script");
}

void MESSAGE_SERVICE::DeclareMembers()
{
    MEMBER_DECLARATION<MESSAGE_SERVICE> members(GetType());
    members.Method("DispatchMessage", "Dispatch a message to its listeners");
}

void GS_VM_SERVICE::DeclareMembers()
{
    MEMBER_DECLARATION<GS_VM_SERVICE> members(GetType());
    members.Method("SetScriptToRestore", "Script to run once a saved game is restored");
}

void GS_GLOBAL_VARIABLES::DeclareMembers()
{
    MEMBER_DECLARATION<GS_GLOBAL_VARIABLES> members(GetType());
    char name[64];
    for (const char* kind : VARIABLE_KIND_NAMES)
        for (const char* verb : {"Add", "Get", "Set"})
        {
            std::snprintf(name, sizeof(name), "%sVariable%s", verb, kind);
            members.Method(name);
        }
    members.Method("RemoveVariable");
    members.Method("HasVariable");
    members.Method("OutputVariables");
}

void GS_SAVE_SERVICE::DeclareMembers()
{
    MEMBER_DECLARATION<GS_SAVE_SERVICE> members(GetType());
    for (const char* method :
         {"Enable", "SetScriptVersion", "EnableCutsceneCheck", "RaiseError", "CancelStaticDatabaseRestore"})
        members.Method(method);
}
} // namespace KMT
