// The object model's controller components (message, asynchronous script, delay, registration,
// the four object controllers, the save controllers), the save listener and the variable
// controller.
#pragma once

#include "game_objects/components/delay_task.h"
#include "game_objects/types/object_model_properties.h"
#include "game_objects/types/type_registration.h"

#include "game_objects/game_component_task.h"
#include "game_objects/game_object_ref.h"

#include "core/listener_list.h"

namespace KMT
{
// The base of the controllers: abstract, scripts start and stop them.
class GC_CONTROLLER_ABC : public GC_TYPE<GC_CONTROLLER_ABC>
{
public:
    static constexpr const char* TYPE_NAME = "GC_CONTROLLER_ABC";
    static constexpr bool HAS_FACTORY = false;
    static void DeclareMembers();
};

template <typename T> class GC_CONTROLLER_TYPE : public GC_TYPE<T, GC_CONTROLLER_ABC>
{
public:
    static constexpr const char* PARENT_NAME = "GC_CONTROLLER_ABC";
};

class GC_MESSAGE_CONTROLLER : public GC_CONTROLLER_TYPE<GC_MESSAGE_CONTROLLER>
{
public:
    static constexpr const char* TYPE_NAME = "GC_MESSAGE_CONTROLLER";
    static void DeclareMembers();

    GCP_SCRIPT_EVENT _onMessage;
    GCA_STRING_VALUE _message;
};

class GC_ASYNCHRONOUS_SCRIPT_CONTROLLER : public GC_CONTROLLER_TYPE<GC_ASYNCHRONOUS_SCRIPT_CONTROLLER>
{
public:
    static constexpr const char* TYPE_NAME = "GC_ASYNCHRONOUS_SCRIPT_CONTROLLER";
    static void DeclareMembers();

    GCP_SCRIPT_EVENT _onStart;
    GCP_SCRIPT_EVENT _onDone;
};

class GC_DELAY_CONTROLLER : public GC_CONTROLLER_TYPE<GC_DELAY_CONTROLLER>
{
public:
    static constexpr const char* TYPE_NAME = "GC_DELAY_CONTROLLER";
    using INSTANCE_DATA = DELAY_CONTROLLER_INSTANCE;
    static void DeclareMembers();

    GCA_TIME_UNIT_VALUE _delay;
    GCA_BOOL_VALUE _useSystemTime;
    GCA_BOOL_VALUE _excludeTimeScale;
    GCA_BOOL_VALUE _alterOnDifficulty;
    GCP_SCRIPT_EVENT _onFinish;
};

// Requests the target's registration (or unregistration) and tells its completion listeners
// (one argument: the task) once the request's job is no longer live; at once when the
// request made no job.
class OBJECT_REGISTRATION_TASK : public TASK_OWNER
{
public:
    ~OBJECT_REGISTRATION_TASK() override;

    u32 GetTaskPhase() const override;
    bool OnStart(void* argument) override;
    bool OnStop() override;
    void Execute() override;

    LISTENER_LIST _listeners;
    GAME_OBJECT_REF _target;
    u8 _unregister = 0;
    GAME_FACTORY_JOB* _job = nullptr;
};

class GC_OBJECT_REGISTRATION_CONTROLLER;

class OBJECT_REGISTRATION_DATA : public GAME_COMPONENT_INSTANCE
{
public:
    OBJECT_REGISTRATION_DATA();
    void BindComponent(GC_OBJECT_REGISTRATION_CONTROLLER* component) { _component = component; }
    // The controller's start: the task takes "GameObject" and "Unregister" and starts.
    bool Start();
    void Stop() { _task.StopTask(); }
    OBJECT_REGISTRATION_TASK& GetTask() { return _task; }

private:
    static void OnTaskDone(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG);

    GC_OBJECT_REGISTRATION_CONTROLLER* _component = nullptr;
    CALLBACK_LISTENER _done;
    OBJECT_REGISTRATION_TASK _task;
};

class GC_OBJECT_REGISTRATION_CONTROLLER : public GC_CONTROLLER_TYPE<GC_OBJECT_REGISTRATION_CONTROLLER>
{
public:
    static constexpr const char* TYPE_NAME = "GC_OBJECT_REGISTRATION_CONTROLLER";
    static constexpr u32 INSTANCE_SIZE = 416;
    static constexpr u32 INSTANCE_DATA_SIZE = 72;
    using INSTANCE_DATA = OBJECT_REGISTRATION_DATA;
    static void DeclareMembers();

    GCP_SCRIPT_EVENT _onFinish;
    GCA_GAME_OBJECT_VALUE _gameObject;
    GCA_BOOL_VALUE _unregister;
};

// Register, unregister, activate or deactivate one object, then "OnDone".
template <typename T> class GC_OBJECT_CONTROLLER_TYPE : public GC_CONTROLLER_TYPE<T>
{
public:
    static void DeclareMembers()
    {
        MEMBER_DECLARATION<T> members(T::GetType());
        members.Attribute("Object", &T::_object, "Game object to act on");
        members.Event("OnDone", &T::_onDone, "Event raised when done.");
    }

    GCA_GAME_OBJECT_VALUE _object;
    GCP_SCRIPT_EVENT _onDone;
};

class GC_REGISTER_OBJECT_CONTROLLER : public GC_OBJECT_CONTROLLER_TYPE<GC_REGISTER_OBJECT_CONTROLLER>
{
public:
    static constexpr const char* TYPE_NAME = "GC_REGISTER_OBJECT_CONTROLLER";
};

class GC_UNREGISTER_OBJECT_CONTROLLER : public GC_OBJECT_CONTROLLER_TYPE<GC_UNREGISTER_OBJECT_CONTROLLER>
{
public:
    static constexpr const char* TYPE_NAME = "GC_UNREGISTER_OBJECT_CONTROLLER";
};

class GC_ACTIVATE_OBJECT_CONTROLLER : public GC_OBJECT_CONTROLLER_TYPE<GC_ACTIVATE_OBJECT_CONTROLLER>
{
public:
    static constexpr const char* TYPE_NAME = "GC_ACTIVATE_OBJECT_CONTROLLER";
};

class GC_DEACTIVATE_OBJECT_CONTROLLER : public GC_OBJECT_CONTROLLER_TYPE<GC_DEACTIVATE_OBJECT_CONTROLLER>
{
public:
    static constexpr const char* TYPE_NAME = "GC_DEACTIVATE_OBJECT_CONTROLLER";
};

class GC_STORE_TO_SAVE_CONTROLLER : public GC_CONTROLLER_TYPE<GC_STORE_TO_SAVE_CONTROLLER>
{
public:
    static constexpr const char* TYPE_NAME = "GC_STORE_TO_SAVE_CONTROLLER";
    static void DeclareMembers();

    GCA_STRING_VALUE _entry;
    GCA_GAME_OBJECT_ARRAY_VALUE _rootObjects;
    GCA_STRING_VALUE _file;
    GCA_INT32_VALUE _maxEntrySize;
    GCA_BOOL_VALUE _backupOnSuccess;
    GCA_BOOL_VALUE _storeServices;
    GCA_BOOL_VALUE _storeStaticDatabase;
    GCA_STRING_VALUE _debugName;
    GCP_SCRIPT_EVENT _onStoreCollectionDone;
    GCP_SCRIPT_EVENT _onDone;
    GCP_SCRIPT_EVENT _onRestored;
    GCP_SCRIPT_EVENT _onAborted;
};

class GC_RESTORE_FROM_SAVE_CONTROLLER : public GC_CONTROLLER_TYPE<GC_RESTORE_FROM_SAVE_CONTROLLER>
{
public:
    static constexpr const char* TYPE_NAME = "GC_RESTORE_FROM_SAVE_CONTROLLER";
    static void DeclareMembers();

    GCA_STRING_VALUE _entry;
    GCA_STRING_VALUE _file;
    GCP_SCRIPT_EVENT _onDone;
    GCP_SCRIPT_EVENT _onAborted;
    GCP_SCRIPT_EVENT _onNewProgress;
};

class GC_HAS_SAVE_CONTROLLER : public GC_CONTROLLER_TYPE<GC_HAS_SAVE_CONTROLLER>
{
public:
    static constexpr const char* TYPE_NAME = "GC_HAS_SAVE_CONTROLLER";
    static void DeclareMembers();

    GCA_STRING_VALUE _entry;
    GCA_STRING_VALUE _file;
    GCP_SCRIPT_EVENT _onDone;
    GCP_SCRIPT_EVENT _onAborted;
};

class GC_BACKUP_SAVE_CONTROLLER : public GC_CONTROLLER_TYPE<GC_BACKUP_SAVE_CONTROLLER>
{
public:
    static constexpr const char* TYPE_NAME = "GC_BACKUP_SAVE_CONTROLLER";
    static void DeclareMembers();

    GCA_STRING_VALUE _entry;
    GCP_SCRIPT_EVENT _onDone;
    GCP_SCRIPT_EVENT _onAborted;
};

// Names GAME_COMPONENT_ABC as its parent, which is no registered type.
class GC_SAVE_LISTENER : public GC_TYPE<GC_SAVE_LISTENER>
{
public:
    static constexpr const char* TYPE_NAME = "GC_SAVE_LISTENER";
    static constexpr const char* PARENT_NAME = "GAME_COMPONENT_ABC";
    static void DeclareMembers();

    GCP_SCRIPT_EVENT _onSystemStoreStarted;
    GCP_SCRIPT_EVENT _onSystemStoreStopped;
    GCP_SCRIPT_EVENT _onScriptReloadRequested;
};

class GC_FIND_LAST_MODIFIED_SAVE_CONTROLLER : public GC_CONTROLLER_TYPE<GC_FIND_LAST_MODIFIED_SAVE_CONTROLLER>
{
public:
    static constexpr const char* TYPE_NAME = "GC_FIND_LAST_MODIFIED_SAVE_CONTROLLER";
    static void DeclareMembers();

    GCA_STRING_VALUE _entry;
    GCA_STRING_VALUE _directory;
    GCP_SCRIPT_EVENT _onDone;
    GCP_SCRIPT_EVENT _onDone2;
    GCP_SCRIPT_EVENT _onAborted;
};

class GC_GET_SAVE_INFO_CONTROLLER : public GC_CONTROLLER_TYPE<GC_GET_SAVE_INFO_CONTROLLER>
{
public:
    static constexpr const char* TYPE_NAME = "GC_GET_SAVE_INFO_CONTROLLER";
    static void DeclareMembers();

    GCA_STRING_VALUE _entry;
    GCA_STRING_VALUE _path;
    GCP_SCRIPT_EVENT _onDone;
    GCP_SCRIPT_EVENT _onAborted;
};

class GC_VARIABLE_CONTROLLER : public GC_CONTROLLER_TYPE<GC_VARIABLE_CONTROLLER>
{
public:
    static constexpr const char* TYPE_NAME = "GC_VARIABLE_CONTROLLER";
    static void DeclareMembers();

    GCP_VARIABLE_ID _variable;
    GCP_SCRIPT_EVENT _onValid;
    GCP_SCRIPT_EVENT _onInvalid;
    GCP_SCRIPT_EVENT _onChanged;
    GCP_SCRIPT_EVENT _onStop;
};
} // namespace KMT
