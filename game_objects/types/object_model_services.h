// The object model's services: the world's script interface, the script environment, messages,
// the script text run after a restore, global variables and saves.
#pragma once

#include "game_objects/types/object_model_properties.h"
#include "game_objects/types/type_registration.h"

#include "GameEngine/Sources/Variables/variable_store.h"

#include "core/listener_list.h"
#include "core/string.h"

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

    // Run once a saved game is restored.
    STRING _scriptToRestore;
};

class GS_GLOBAL_VARIABLES : public GS_TYPE<GS_GLOBAL_VARIABLES>
{
public:
    static constexpr const char* TYPE_NAME = "GS_GLOBAL_VARIABLES";
    static void DeclareMembers();

    VARIABLE_STORE& GetStore() { return _store; }

private:
    VARIABLE_STORE _store;
};

class GS_SAVE_SERVICE : public GS_TYPE<GS_SAVE_SERVICE>
{
public:
    static constexpr const char* TYPE_NAME = "GS_SAVE_SERVICE";
    static void DeclareMembers();
};
} // namespace KMT
