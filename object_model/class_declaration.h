// One way to declare a class: a row for the class (id, name, form, parent, size, declaration
// callback), rows for its methods, rows binding script functions onto a class and its
// descendants, and the checked downcast of an object by class id.
#pragma once

#include "object_model/class_ids.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/communicator.h"

#include "core/types.h"

#include <new>

namespace KMT
{
class COM_INSTANCE;

enum COM_CLASS_FORM : u8
{
    FORM_PLAIN,        // values: no instances, no singleton
    FORM_INSTANTIABLE, // objects per instance record
    FORM_CONTAINER,
    FORM_CONTROLLER,
    FORM_DATA_CONTAINER,
    FORM_PARTITION,
    FORM_PROXY,
    FORM_SINGLETON, // one object, created on first use; never given a parent
};

// A row's parent id when the class has none given (instantiable forms then take COMMUNICATOR
// once it is registered; the plain form stays a root).
constexpr i32 NO_PARENT = -1;
// A row's instance size when the class's objects are its parent's.
constexpr i32 SIZE_OF_PARENT = -1;

struct COM_CLASS_ROW
{
    i32 _id;
    const char* _name;
    COM_CLASS_FORM _form;
    i32 _parentId;
    i32 _instanceSize;
    COM_DECLARATION_CALLBACK _declare;
    u32 _classFlags = 0;  // added to the descriptor's (CLASS_ABSTRACT, CLASS_PLACEHOLDER)
    u32 _stateFlags = 0;  // added to the descriptor's (STATE_SCALAR_VALUE, STATE_VALUE_OBJECT)
    u32 _bucketCount = 0; // instance-table slots of the instantiable forms; 0: the default
    i16 _accessLevel = 2; // what scripts may see of the class
};

// The descriptor of a row on a registry, not yet registered.
COM_CLASS_DESCRIPTOR* CreateClass(MODULE_ABC* registry, const COM_CLASS_ROW& row);
// Creates and registers each row in order (parents before their children).
void RegisterClassRows(MODULE_ABC* registry, const COM_CLASS_ROW* rows, u32 count);
template <u32 N> void RegisterClassRows(MODULE_ABC* registry, const COM_CLASS_ROW (&rows)[N])
{
    RegisterClassRows(registry, rows, N);
}

struct COM_METHOD_ROW
{
    const char* _name;
    i16 _accessLevel;
    COM_LUA_FUNCTION _script; // null: bound later by the script VM, or native only
    COM_NATIVE_FUNCTION _native;
    i32 _parameters[4]; // class ids; CLASS_RESERVED ends the list
    i32 _result;        // class id; CLASS_RESERVED for none
    u32 _flags = 0;     // beyond COM_METHOD_DESCRIPTOR::FLAG_DECLARED, which every row gets
};

// Appends one method entry per row (parameter and result classes from the process's registry);
// a class already finalised also gets the names indexed.
void AddMethodRows(COM_CLASS_DESCRIPTOR* descriptor, const COM_METHOD_ROW* rows, u32 count);
template <u32 N> void AddMethodRows(COM_CLASS_DESCRIPTOR* descriptor, const COM_METHOD_ROW (&rows)[N])
{
    AddMethodRows(descriptor, rows, N);
}

// Every registered class: the banks' in module order, then the dynamic classes.
template <typename VISIT> void ForEachRegisteredClass(MODULE_ABC* registry, VISIT visit)
{
    if (registry == nullptr)
        return;
    for (COM_CLASS_MODULE* module : registry->GetModules())
    {
        if (module->IsDynamicModule())
            continue;
        for (u32 i = 0; i < module->GetClassCount(); ++i)
            if (COM_CLASS_DESCRIPTOR* descriptor = module->GetClassAt(i); descriptor != nullptr)
                visit(descriptor);
    }
    // A copy: the visit may look classes up, which takes the list's lock.
    ARRAY<COM_CLASS_DESCRIPTOR*> dynamicClasses;
    registry->CopyDynamicClasses(dynamicClasses);
    for (COM_CLASS_DESCRIPTOR* descriptor : dynamicClasses)
        visit(descriptor);
}

struct COM_SCRIPT_FUNCTION_ROW
{
    i32 _methodIndex;
    COM_LUA_FUNCTION _function;
};

// Gives the class of that id and every registered class derived from it the script functions
// their entries lack (an entry a class set itself is kept). Run by the script VM before its
// states build the class tables; repeatable.
void BindScriptFunctions(MODULE_ABC* registry, i32 classId, const COM_SCRIPT_FUNCTION_ROW* rows, u32 count);
template <u32 N>
void BindScriptFunctions(MODULE_ABC* registry, i32 classId, const COM_SCRIPT_FUNCTION_ROW (&rows)[N])
{
    BindScriptFunctions(registry, classId, rows, N);
}

// The constructor native of a class whose objects are T: builds one in place for the record, naming
// the class CLASS (T's own, or a class that keeps T's objects).
template <typename T, i32 CLASS = T::CLASS_ID> i64 ConstructObject(void* memory, void*, void* record)
{
    MODULE_ABC* registry = MODULE_ABC::Get();
    new (memory)
        T(static_cast<COM_INSTANCE*>(record), registry ? registry->GetClassDescriptor(CLASS) : nullptr);
    return 0;
}

// Entries 0 (constructor), 1 (destructor) and 4 (constructor in memory) of a class of T objects.
template <typename T, i32 CLASS = T::CLASS_ID> void DeclareObjectNatives(COM_CLASS_DESCRIPTOR* descriptor)
{
    descriptor->SetMethodNative(METHOD_CONSTRUCTOR, ConstructObject<T, CLASS>);
    descriptor->SetMethodNative(METHOD_DESTRUCTOR, DestroyCommunicator);
    descriptor->SetMethodNative(METHOD_CONSTRUCTOR_IN_MEMORY, ConstructObject<T, CLASS>);
}

// The object as a T when its class is T::CLASS_ID or derives from it; null otherwise. Sound
// because every class at or below T::CLASS_ID builds T objects (its constructor native makes one).
template <typename T> T* ComCast(COMMUNICATOR* object)
{
    if (object == nullptr || object->GetClass() == nullptr || !object->GetClass()->IsA(T::CLASS_ID))
        return nullptr;
    return static_cast<T*>(object);
}

template <typename T> const T* ComCast(const COMMUNICATOR* object)
{
    return ComCast<T>(const_cast<COMMUNICATOR*>(object));
}
} // namespace KMT
