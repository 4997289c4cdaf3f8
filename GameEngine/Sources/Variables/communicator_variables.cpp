// Communicator variables over VARIABLE_STORE: the store each communicator gets on first use and
// the bodies of the twenty variable methods. Getters and setters act only on a variable of their
// own type (the Int and CRC32 pairs take int and CRC variables), so that a store's
// "ThisCommunicator", whose value is the object itself, is never read or written as a number.
#include "GameEngine/Sources/Variables/communicator_variables.h"

#include "GameEngine/Sources/Variables/variable_path.h"
#include "GameEngine/Sources/Variables/variable_store.h"

#include "object_model/class_ids.h"
#include "object_model/communicator.h"

#include "core/hash.h"

namespace KMT
{
namespace
{
constexpr const char* THIS_COMMUNICATOR = "ThisCommunicator";

VARIABLE_STORE* CreateStore(COMMUNICATOR* owner, const STRING& name)
{
    VARIABLE_STORE* store = new VARIABLE_STORE();
    store->SetName(name);
    if (VARIABLE_ENTRY* self = store->RegisterVariableNoText(THIS_COMMUNICATOR, VT_COMMUNICATOR, owner))
        self->_flags |= VARIABLE_ENTRY::FLAG_THIS_COMMUNICATOR;
    return store;
}

void DestroyStore(VARIABLE_STORE* store)
{
    delete store;
}

void RenameStore(VARIABLE_STORE* store, const STRING& name)
{
    store->SetName(name);
}

VARIABLE_ENTRY* FindVariable(VARIABLE_STORE* store, const STRING& path)
{
    VARIABLE_PATH parsed;
    parsed.Parse(path);
    return parsed.Resolve(*store);
}

// The variable type of a property's value class; VT_NONE for the classes not exposed.
u8 TypeOfValueClass(i32 classId)
{
    switch (classId)
    {
    case CLASS_BOOL:
        return VT_BOOL;
    case CLASS_INT:
        return VT_INT;
    case CLASS_FLOAT:
        return VT_FLOAT;
    case CLASS_VECTOR:
        return VT_VECTOR_4;
    case CLASS_STRING:
        return VT_STRING;
    default:
        return VT_NONE;
    }
}

void ExposeField(VARIABLE_STORE* store, const char* name, i32 valueClassId, void* field)
{
    const u8 type = TypeOfValueClass(valueClassId);
    if (type != VT_NONE)
        store->RegisterVariableNoText(name, type, field); // a name already present is refused
}

void CopyVariables(VARIABLE_STORE* from, VARIABLE_STORE* to, COMMUNICATOR* owner)
{
    from->CopyLocalVariablesTo(*to);
    if (VARIABLE_ENTRY* self = to->FindVariableByCrc(StringCrc32(STRING(THIS_COMMUNICATOR))))
    {
        if (self->GetType() == VT_COMMUNICATOR)
            self->SetValue(owner);
    }
}

// ---------------------------------------------------------------------------------------------
// The variable methods.

// The type a method reads or writes; the int-sized methods also take VT_CRC.
bool AcceptsType(i32 method, u8 type)
{
    switch (method)
    {
    case METHOD_GET_VARIABLE_BOOL:
    case METHOD_SET_VARIABLE_BOOL:
    case METHOD_ADD_LOCAL_VARIABLE_BOOL:
        return type == VT_BOOL;
    case METHOD_GET_VARIABLE_INT:
    case METHOD_SET_VARIABLE_INT:
    case METHOD_GET_VARIABLE_CRC32:
    case METHOD_SET_VARIABLE_CRC32:
    case METHOD_ADD_LOCAL_VARIABLE_INT:
        return type == VT_INT || type == VT_CRC;
    case METHOD_GET_VARIABLE_FLOAT:
    case METHOD_SET_VARIABLE_FLOAT:
    case METHOD_ADD_LOCAL_VARIABLE_FLOAT:
        return type == VT_FLOAT;
    case METHOD_GET_VARIABLE_STRING:
    case METHOD_SET_VARIABLE_STRING:
    case METHOD_ADD_LOCAL_VARIABLE_STRING:
        return type == VT_STRING;
    default:
        return false;
    }
}

// Reads the variable into the call (getters) or writes the call's value into it (setters and
// the AddLocal methods); the variable's type has been checked.
void Access(i32 method, VARIABLE_ENTRY& entry, COM_VARIABLE_CALL& call)
{
    void* value = entry.GetValue();
    switch (method)
    {
    case METHOD_GET_VARIABLE_BOOL:
        call._bool = *static_cast<const u8*>(value) != 0;
        break;
    case METHOD_GET_VARIABLE_INT:
    case METHOD_GET_VARIABLE_CRC32:
        call._int = *static_cast<const i32*>(value);
        break;
    case METHOD_GET_VARIABLE_FLOAT:
        call._float = *static_cast<const float*>(value);
        break;
    case METHOD_GET_VARIABLE_STRING:
        call._text = *static_cast<const STRING*>(value);
        break;
    case METHOD_SET_VARIABLE_BOOL:
    case METHOD_ADD_LOCAL_VARIABLE_BOOL:
        *static_cast<u8*>(value) = call._bool ? 1 : 0;
        break;
    case METHOD_SET_VARIABLE_INT:
    case METHOD_ADD_LOCAL_VARIABLE_INT:
        *static_cast<i32*>(value) = call._int;
        break;
    case METHOD_SET_VARIABLE_CRC32:
        *static_cast<u32*>(value) = StringCrc32(call._text);
        break;
    case METHOD_SET_VARIABLE_FLOAT:
    case METHOD_ADD_LOCAL_VARIABLE_FLOAT:
        *static_cast<float*>(value) = call._float;
        break;
    case METHOD_SET_VARIABLE_STRING:
    case METHOD_ADD_LOCAL_VARIABLE_STRING:
        *static_cast<STRING*>(value) = call._text;
        break;
    default:
        break;
    }
}

u8 LocalTypeOf(i32 method)
{
    switch (method)
    {
    case METHOD_ADD_LOCAL_VARIABLE_BOOL:
        return VT_BOOL;
    case METHOD_ADD_LOCAL_VARIABLE_INT:
        return VT_INT;
    case METHOD_ADD_LOCAL_VARIABLE_FLOAT:
        return VT_FLOAT;
    default:
        return VT_STRING;
    }
}

void RunMethod(i32 method, COMMUNICATOR* object, COM_VARIABLE_CALL& call)
{
    if (method == METHOD_HAS_VARIABLE)
    {
        // Never makes the store.
        const VARIABLE_ENTRY* entry = object->FindVariable(call._name);
        call._int = entry ? entry->GetType() : -1;
        return;
    }
    if (method == METHOD_FULL_DUMP)
        return; // reads its argument and gets the object, nothing more
    VARIABLE_STORE* store = object->GetVariableContainer();
    if (store == nullptr)
        return;
    SPIN_LOCK_SCOPE scope(store->GetDataLock());
    switch (method)
    {
    case METHOD_GET_VARIABLE_BOOL:
    case METHOD_GET_VARIABLE_INT:
    case METHOD_GET_VARIABLE_FLOAT:
    case METHOD_GET_VARIABLE_CRC32:
    case METHOD_GET_VARIABLE_STRING:
    case METHOD_SET_VARIABLE_BOOL:
    case METHOD_SET_VARIABLE_INT:
    case METHOD_SET_VARIABLE_FLOAT:
    case METHOD_SET_VARIABLE_CRC32:
    case METHOD_SET_VARIABLE_STRING:
    {
        // Never creates a variable; one of another type is left alone.
        VARIABLE_ENTRY* entry = object->FindVariable(call._name);
        if (entry != nullptr && entry->GetValue() != nullptr && AcceptsType(method, entry->GetType()))
            Access(method, *entry, call);
        break;
    }
    case METHOD_ADD_LOCAL_VARIABLE_BOOL:
    case METHOD_ADD_LOCAL_VARIABLE_INT:
    case METHOD_ADD_LOCAL_VARIABLE_FLOAT:
    case METHOD_ADD_LOCAL_VARIABLE_STRING:
    {
        // An existing variable is left unchanged.
        VARIABLE_ENTRY* entry = store->GetOrCreateLocalVariable(call._name, LocalTypeOf(method), true);
        if (entry != nullptr && entry->GetValue() != nullptr)
            Access(method, *entry, call);
        break;
    }
    case METHOD_REMOVE_LOCAL_VARIABLE:
        store->RemoveLocalVariable(StringCrc32(call._name));
        break;
    case METHOD_REMOVE_LOCAL_VARIABLES:
        store->RemoveLocalVariables();
        break;
    default:
        // DumpVariables only makes the store.
        break;
    }
}
} // namespace

COM_VARIABLE_HOOKS GetVariableComHooks()
{
    COM_VARIABLE_HOOKS hooks;
    hooks._createStore = CreateStore;
    hooks._destroyStore = DestroyStore;
    hooks._renameStore = RenameStore;
    hooks._findVariable = FindVariable;
    hooks._exposeField = ExposeField;
    hooks._copyVariables = CopyVariables;
    hooks._runMethod = RunMethod;
    return hooks;
}
} // namespace KMT
