// The object model's services: the world's script interface, the script environment, messages,
// the script text run after a restore, global variables and saves.
#pragma once

#include "game_objects/types/object_model_properties.h"
#include "game_objects/types/type_registration.h"

#include "game_objects/game_object_ref.h"

#include "object_model/com_handle.h"

#include "GameEngine/Sources/Variables/variable_store.h"

#include "core/array.h"
#include "core/listener_list.h"
#include "core/spin_lock.h"
#include "core/string.h"

#include <atomic>

namespace KMT
{
class GAME_ENGINE_SERVICE : public GS_TYPE<GAME_ENGINE_SERVICE>
{
public:
    static constexpr const char* TYPE_NAME = "GAME_ENGINE_SERVICE";
    static void DeclareMembers();
};

class SCRIPT_ENVIRONMENT : public GS_TYPE<SCRIPT_ENVIRONMENT>
{
public:
    static constexpr const char* TYPE_NAME = "SCRIPT_ENVIRONMENT";
    static void DeclareMembers();
};

class MESSAGE_SERVICE : public GS_TYPE<MESSAGE_SERVICE>
{
public:
    static constexpr const char* TYPE_NAME = "MESSAGE_SERVICE";
    static void DeclareMembers();

    LISTENER_LIST& GetMessageListeners() { return _messageListeners; }

private:
    LISTENER_LIST _messageListeners;
};

class GS_VM_SERVICE : public GS_TYPE<GS_VM_SERVICE>
{
public:
    static constexpr const char* TYPE_NAME = "GS_VM_SERVICE";
    static void DeclareMembers();

    // Empties the text.
    void Stop() override;
    // The text as "ScriptToRestore"; reading it back runs it.
    bool WriteInstance(PROPERTY_NODE node) override;
    bool ReadInstance(PROPERTY_NODE node) override;

    // Run once a saved game is restored.
    STRING _scriptToRestore;
};

class GS_GLOBAL_VARIABLES : public GS_TYPE<GS_GLOBAL_VARIABLES>
{
public:
    static constexpr const char* TYPE_NAME = "GS_GLOBAL_VARIABLES";
    static void DeclareMembers();

    // Empties the store.
    void Stop() override;
    // The variables under "GlobalVariableContainer"; reading answers false without that node.
    bool WriteInstance(PROPERTY_NODE node) override;
    bool ReadInstance(PROPERTY_NODE node) override;

    VARIABLE_STORE& GetStore() { return _store; }

private:
    VARIABLE_STORE _store;
};

// The global state of the save system: its switches, the live group collections, what the world
// fills while it restores a saved game, and the listeners of the save side's events.
class GS_SAVE_SERVICE : public GS_TYPE<GS_SAVE_SERVICE>
{
public:
    static constexpr const char* TYPE_NAME = "GS_SAVE_SERVICE";
    static constexpr u32 TASK_LISTENER_LIST_COUNT = 3;
    static void DeclareMembers();
    // The world's instance; null while no world runs its services.
    static GS_SAVE_SERVICE* Find();

    // Tells the shutdown listeners.
    void Stop() override;
    // "CutsceneCheck" in the service's node; an absent key keeps the switch.
    bool WriteInstance(PROPERTY_NODE node) override;
    bool ReadInstance(PROPERTY_NODE node) override;

    // Around a save-file write: the storing flag and the store-started and -stopped listeners.
    void BeginStore();
    void EndStore();

    // The started group collections; an instance id that is not positive is never listed.
    void AddLiveCollection(const COM_ID& id);
    void RemoveLiveCollection(const COM_ID& id);
    bool HasLiveCollection(const COM_ID& id);
    u32 GetLiveCollectionCount();

    // Whether the identity is one of the root objects of the save being restored.
    bool HasRootObject(const GAME_OBJECT_IDENTITY& identity) const;

    LISTENER_LIST _shutdownListeners;
    LISTENER_LIST _storeStartedListeners;
    LISTENER_LIST _storeStoppedListeners;
    LISTENER_LIST _taskListeners[TASK_LISTENER_LIST_COUNT];
    // Told with two texts: the save entry and the path to reload.
    LISTENER_LIST _reloadRequestedListeners;
    // Told once, with the finished restore job, when a restore ends (refused ones included).
    LISTENER_LIST _restoreListeners;
    // Guards the storing flag with its notifications, the shutdown notice and the live list.
    SPIN_FLAG _lock;
    bool _storing = false;
    bool _enabled = true;
    bool _writeLastSaveRecord = false;
    // The queue switch: restored objects' step queues run time-sliced.
    bool _objectRestore = true;
    // The pause switch: script-event dispatch halts while a saved game is restored.
    bool _pauseEventsWhileRestoring = true;
    bool _cutsceneCheck = true;
    ARRAY<COM_ID> _liveCollections;
    // Filled from a restored save's "RootObjects" and its objects' identities; emptied when that
    // restore ends.
    ARRAY<GAME_OBJECT_REF> _restoredRootObjects;
    ARRAY<GAME_OBJECT_IDENTITY> _restoredIdentities;
    u32 _codeVersion = 1;
    u32 _scriptVersion = 0;
    // Raised and lowered around work in progress by other subsystems, from any thread.
    std::atomic<i32> _busyCount{0};
};
} // namespace KMT
