// Objects of run-time classes, built and undone by their first built-in ancestor, and the Lua
// function of their actions.
#include "script/dynamic_class_module.h"

#include "script/script_call.h"
#include "script/script_globals.h"
#include "script/vm_service.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"
#include "object_model/communicator.h"

#include <lua5.1/lua.hpp>

namespace KMT
{
namespace
{
// The class whose natives build the objects of a run-time class: its first ancestor that is not
// one.
COM_CLASS_DESCRIPTOR* FirstBuiltInClass(COM_CLASS_DESCRIPTOR* cls)
{
    while (cls != nullptr && (cls->GetFormFlags() & COM_CLASS_DESCRIPTOR::FORM_DYNAMIC) != 0)
        cls = cls->GetParent();
    return cls;
}
} // namespace

void DeclareDynamicClass(COM_CLASS_DESCRIPTOR* descriptor)
{
    // Without an ancestor that builds objects the class stays without them.
    const COM_CLASS_DESCRIPTOR* builder = FirstBuiltInClass(descriptor);
    if (builder == nullptr || builder->GetMethodNative(METHOD_CONSTRUCTOR) == nullptr ||
        builder->GetMethodNative(METHOD_DESTRUCTOR) == nullptr)
        return;
    descriptor->SetMethodNative(METHOD_CONSTRUCTOR, ConstructDynamicObject);
    descriptor->SetMethodNative(METHOD_DESTRUCTOR, DestroyDynamicObject);
}

i64 ConstructDynamicObject(void* memory, void* a, void* record)
{
    COM_INSTANCE* instance = static_cast<COM_INSTANCE*>(record);
    COM_CLASS_DESCRIPTOR* cls =
        instance != nullptr ? GetInstantiableClassDescriptor(instance->GetClassId()) : nullptr;
    COM_CLASS_DESCRIPTOR* builder = FirstBuiltInClass(cls);
    if (builder == nullptr)
        return 0;
    builder->CallMethod(METHOD_CONSTRUCTOR, memory, a, record);
    COMMUNICATOR* object = static_cast<COMMUNICATOR*>(memory);
    object->SetClass(cls);
    object->FreeAttributeValues(cls);
    object->BuildAttributeValues(cls);
    return 0;
}

i64 DestroyDynamicObject(void* object, void* a, void* b)
{
    COMMUNICATOR* communicator = static_cast<COMMUNICATOR*>(object);
    COM_CLASS_DESCRIPTOR* builder = FirstBuiltInClass(communicator->GetClass());
    communicator->FreeAttributeValues(communicator->GetClass());
    if (builder != nullptr)
        builder->CallMethod(METHOD_DESTRUCTOR, object, a, b);
    return 0;
}

int CallDynamicAction(lua_State* state)
{
    const i32 top = lua_gettop(state);
    if (top < 2)
        return 0;
    const COM_HANDLE* held = GetHandleFromValue(state, top - 1);
    const char* text = lua_isstring(state, top) ? lua_tostring(state, top) : "Bad string parameter";
    if (held == nullptr || held->IsEmpty())
        return 0;
    COM_HANDLE handle(*held);
    COMMUNICATOR* object = handle.GetObject();
    if (object == nullptr || !ScriptCheckStack(state, 1))
        return 0;
    lua_pushstring(state, text);
    CallControllerScriptEventHook(object, state);
    lua_settop(state, top);
    return 0;
}
} // namespace KMT
