// The entry points the visual-scripting runtime lends the object model: every communicator's
// variable store lives in that higher layer, and COMMUNICATOR reaches it only through these.
#pragma once

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class COMMUNICATOR;
class VARIABLE_STORE;
class VARIABLE_ENTRY;

// The arguments and the result of one variable method (indexes 50 to 69 of COMMUNICATOR): the
// name, then the value the method reads or answers. Made for a method, it holds that method's
// not-found result.
struct COM_VARIABLE_CALL
{
    explicit COM_VARIABLE_CALL(i32 methodIndex);

    STRING _name;
    STRING _text;
    i32 _int;
    float _float;
    bool _bool = false;
};

// Installed once at start-up; every member may stay null (no store: the variable methods answer
// their not-found values and change nothing).
struct COM_VARIABLE_HOOKS
{
    // A new store named after the instance, holding "ThisCommunicator" for the owner.
    VARIABLE_STORE* (*_createStore)(COMMUNICATOR* owner, const STRING& name) = nullptr;
    void (*_destroyStore)(VARIABLE_STORE* store) = nullptr;
    void (*_renameStore)(VARIABLE_STORE* store, const STRING& name) = nullptr;
    VARIABLE_ENTRY* (*_findVariable)(VARIABLE_STORE* store, const STRING& path) = nullptr;
    // A variable bound to an object's field, for a property of that value class; a class the
    // store has no type for, or a name already present, is left out.
    void (*_exposeField)(VARIABLE_STORE* store, const char* name, i32 valueClassId, void* field) = nullptr;
    // The other store's local variables into this one; "ThisCommunicator" then names the owner.
    void (*_copyVariables)(VARIABLE_STORE* from, VARIABLE_STORE* to, COMMUNICATOR* owner) = nullptr;
    // The body of one variable method on a live object.
    void (*_runMethod)(i32 methodIndex, COMMUNICATOR* object, COM_VARIABLE_CALL& call) = nullptr;
};

void SetComVariableHooks(const COM_VARIABLE_HOOKS& hooks);
const COM_VARIABLE_HOOKS& GetComVariableHooks();
} // namespace KMT
