// Members, events and script methods of the object model's controllers, the save listener and
// the variable controller.
#include "game_objects/types/object_model_controllers.h"

#include <cstdio>

namespace KMT
{
void GC_CONTROLLER_ABC::DeclareMembers()
{
    MEMBER_DECLARATION<GC_CONTROLLER_ABC> members(GetType());
    members.Metadata("Comment", "Base class for controller components.");
    members.Metadata("Category", "GameControl");
    members.Method("Start", "Start control");
    members.Method("Stop", "Stop control.");
    if (GC_DESCRIPTOR* type = GetType())
        BindControllerMethods(*type);
}

void GC_MESSAGE_CONTROLLER::DeclareMembers()
{
    MEMBER_DECLARATION<GC_MESSAGE_CONTROLLER> members(GetType());
    members.Event("OnMessage", &GC_MESSAGE_CONTROLLER::_onMessage, "Event raised when the message comes.");
    members.Attribute("Message", &GC_MESSAGE_CONTROLLER::_message, "Message to wait for");
}

void GC_ASYNCHRONOUS_SCRIPT_CONTROLLER::DeclareMembers()
{
    MEMBER_DECLARATION<GC_ASYNCHRONOUS_SCRIPT_CONTROLLER> members(GetType());
    members.Event("OnStart", &GC_ASYNCHRONOUS_SCRIPT_CONTROLLER::_onStart, "Event raised when started.");
    members.Event("OnDone", &GC_ASYNCHRONOUS_SCRIPT_CONTROLLER::_onDone, "Event raised when done.");
}

void GC_DELAY_CONTROLLER::DeclareMembers()
{
    MEMBER_DECLARATION<GC_DELAY_CONTROLLER> members(GetType());
    members.Metadata("Comment", "Delay controller");
    members.Metadata("Category", "Time");
    members.Attribute("Delay", &GC_DELAY_CONTROLLER::_delay);
    members.Attribute("UseSystemTime", &GC_DELAY_CONTROLLER::_useSystemTime,
                      "Use system time instead of game time.");
    members.Attribute("ExcludeTimeScale", &GC_DELAY_CONTROLLER::_excludeTimeScale,
                      "Exclude time scale from game time (no impact on system time mode).");
    members.Attribute("AlterOnDifficulty", &GC_DELAY_CONTROLLER::_alterOnDifficulty,
                      "This flag allows the setup delay to be altered by a global game difficulty setting.");
    members.Method("Pause", "Pause this delay");
    members.Method("Resume", "Resume this delay");
    members.Event("OnFinish", &GC_DELAY_CONTROLLER::_onFinish, "Event raised when delay is reached.");
    if (GC_DESCRIPTOR* type = GetType())
        BindDelayControllerMethods(*type);
}

void GC_OBJECT_REGISTRATION_CONTROLLER::DeclareMembers()
{
    MEMBER_DECLARATION<GC_OBJECT_REGISTRATION_CONTROLLER> members(GetType());
    members.Metadata("Category", "Game engine");
    members.Metadata("Comment", "Object's (un)registration controller");
    members.Event("OnFinish", &GC_OBJECT_REGISTRATION_CONTROLLER::_onFinish,
                  "Event raised when (un)registration is done.");
    members.Attribute("GameObject", &GC_OBJECT_REGISTRATION_CONTROLLER::_gameObject,
                      "Game object to (un)register");
    members.Attribute("Unregister", &GC_OBJECT_REGISTRATION_CONTROLLER::_unregister,
                      "false: register objects, true: unregister objects");
}

void GC_STORE_TO_SAVE_CONTROLLER::DeclareMembers()
{
    using T = GC_STORE_TO_SAVE_CONTROLLER;
    MEMBER_DECLARATION<T> members(GetType());
    members.Attribute("Entry", &T::_entry, "Save entry");
    members.Attribute("RootObjects", &T::_rootObjects, "Root objects to store");
    members.Attribute("File", &T::_file, "Save file");
    members.Attribute("MaxEntrySize", &T::_maxEntrySize, "Largest size of the entry");
    members.Attribute("BackupOnSuccess", &T::_backupOnSuccess, "Back the entry up once stored");
    members.Attribute("StoreServices", &T::_storeServices, "Store the services");
    members.Attribute("StoreStaticDB", &T::_storeStaticDatabase, "Store the static database");
    members.Attribute("DebugName", &T::_debugName, "Name shown while debugging");
    for (const char* method :
         {"ClearRootObjects", "AddRootObject", "SetEntry", "SetMaxEntrySize", "SetBackupOnSuccess", "SetFile",
          "SetStoreServices", "SetStoreStaticDB", "SetDebugName"})
        members.Method(method);
    members.Event("OnStoreCollectionDone", &T::_onStoreCollectionDone);
    members.Event("OnDone", &T::_onDone);
    members.Event("OnRestored", &T::_onRestored);
    members.Event("OnAborted", &T::_onAborted);
}

namespace
{
// A save controller's entry and, when it has one, its second setting (file, directory or path),
// each with its setter; then "OnDone" and the events that follow it.
template <typename T>
void DeclareSaveSettings(MEMBER_DECLARATION<T>& members, const char* secondName, GCA_STRING_VALUE T::*second)
{
    members.Attribute("Entry", &T::_entry, "Save entry");
    if (second != nullptr)
        members.Attribute(secondName, second, "Save location");
    members.Method("SetEntry");
    char setter[64];
    std::snprintf(setter, sizeof(setter), "Set%s", secondName);
    if (second != nullptr)
        members.Method(setter);
    members.Event("OnDone", &T::_onDone);
}
} // namespace

void GC_RESTORE_FROM_SAVE_CONTROLLER::DeclareMembers()
{
    using T = GC_RESTORE_FROM_SAVE_CONTROLLER;
    MEMBER_DECLARATION<T> members(GetType());
    DeclareSaveSettings(members, "File", &T::_file);
    members.Event("OnAborted", &T::_onAborted);
    members.Event("OnNewProgress", &T::_onNewProgress);
}

void GC_HAS_SAVE_CONTROLLER::DeclareMembers()
{
    using T = GC_HAS_SAVE_CONTROLLER;
    MEMBER_DECLARATION<T> members(GetType());
    DeclareSaveSettings(members, "File", &T::_file);
    members.Event("OnAborted", &T::_onAborted);
}

void GC_BACKUP_SAVE_CONTROLLER::DeclareMembers()
{
    using T = GC_BACKUP_SAVE_CONTROLLER;
    MEMBER_DECLARATION<T> members(GetType());
    DeclareSaveSettings<T>(members, "", nullptr);
    members.Event("OnAborted", &T::_onAborted);
}

void GC_SAVE_LISTENER::DeclareMembers()
{
    using T = GC_SAVE_LISTENER;
    MEMBER_DECLARATION<T> members(GetType());
    members.Event("OnSystemStoreStarted", &T::_onSystemStoreStarted);
    members.Event("OnSystemStoreStopped", &T::_onSystemStoreStopped);
    members.Event("OnScriptReloadRequested", &T::_onScriptReloadRequested);
}

void GC_FIND_LAST_MODIFIED_SAVE_CONTROLLER::DeclareMembers()
{
    using T = GC_FIND_LAST_MODIFIED_SAVE_CONTROLLER;
    MEMBER_DECLARATION<T> members(GetType());
    DeclareSaveSettings(members, "Directory", &T::_directory);
    members.Event("OnDone2", &T::_onDone2);
    members.Event("OnAborted", &T::_onAborted);
}

void GC_GET_SAVE_INFO_CONTROLLER::DeclareMembers()
{
    using T = GC_GET_SAVE_INFO_CONTROLLER;
    MEMBER_DECLARATION<T> members(GetType());
    DeclareSaveSettings(members, "Path", &T::_path);
    members.Event("OnAborted", &T::_onAborted);
}

void GC_VARIABLE_CONTROLLER::DeclareMembers()
{
    using T = GC_VARIABLE_CONTROLLER;
    MEMBER_DECLARATION<T> members(GetType());
    members.Attribute("Variable", &T::_variable, "Watched variable");
    members.Event("OnChanged", &T::_onChanged);
    members.Event("OnValid", &T::_onValid);
    members.Event("OnInvalid", &T::_onInvalid);
    members.Event("OnStop", &T::_onStop);
}
} // namespace KMT
