// The script globals of run-time classes: they find the module of bank 66000 and answer -1 (or
// nothing) when there is none.
#include "script/dynamic_class_module.h"

#include "script/lua_class_wrappers.h"
#include "script/script_call.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"

#include <lua5.1/lua.hpp>

namespace KMT
{
namespace
{
constexpr i32 DYNAMIC_GLOBALS_THRESHOLD = 2;

const char* DynamicTextArgument(lua_State* state, int index)
{
    return lua_isstring(state, index) ? lua_tostring(state, index) : "Bad string parameter";
}

i32 DynamicIntArgument(lua_State* state, int index)
{
    return static_cast<i32>(luaL_checkinteger(state, index));
}

MODULE_ABC* DynamicRegistry(const DYNAMIC_CLASS_MODULE* module)
{
    return module != nullptr ? module->GetRegistry() : nullptr;
}

// The run-time class of that id, null for any other class.
COM_CLASS_DESCRIPTOR* DynamicClassOf(const DYNAMIC_CLASS_MODULE* module, i32 classId)
{
    MODULE_ABC* registry = DynamicRegistry(module);
    COM_CLASS_DESCRIPTOR* cls = registry != nullptr ? registry->GetClassDescriptor(classId) : nullptr;
    return cls != nullptr && module->OwnsClass(cls) ? cls : nullptr;
}

COM_CLASS_DESCRIPTOR* DynamicTypeNamed(const DYNAMIC_CLASS_MODULE* module, const char* name)
{
    MODULE_ABC* registry = DynamicRegistry(module);
    return registry != nullptr ? registry->GetClassDescriptorByName(name) : nullptr;
}

int AddDynamicMethod(lua_State* state, bool event)
{
    SCRIPT_CALL call(state);
    const i32 classId = DynamicIntArgument(state, 1);
    const char* name = luaL_checkstring(state, 2);
    DYNAMIC_CLASS_MODULE* module = DYNAMIC_CLASS_MODULE::Find();
    COM_CLASS_DESCRIPTOR* cls = DynamicClassOf(module, classId);
    i32 index = -1;
    if (cls != nullptr)
        index = event ? module->AddEvent(cls, name) : module->AddAction(cls, name);
    lua_pushinteger(state, index);
    return 1;
}
} // namespace

int CreateDynCommunicatorGlobal(lua_State* state)
{
    SCRIPT_CALL call(state);
    const char* name = DynamicTextArgument(state, 1);
    const i32 parentId = DynamicIntArgument(state, 2);
    DYNAMIC_CLASS_MODULE* module = DYNAMIC_CLASS_MODULE::Find();
    i32 id = -1;
    if (module != nullptr)
    {
        COM_CLASS_DESCRIPTOR* parent = module->GetRegistry()->GetClassDescriptor(parentId);
        if (parent != nullptr)
            id = module->RegisterClass(name, DYNAMIC_CLASS_MODULE::SCRIPT_DESCRIPTION, parent, -1);
    }
    lua_pushinteger(state, id);
    return 1;
}

int AddDynAttributeGlobal(lua_State* state)
{
    SCRIPT_CALL call(state);
    const i32 classId = DynamicIntArgument(state, 1);
    const char* typeName = DynamicTextArgument(state, 2);
    const char* name = DynamicTextArgument(state, 3);
    const u8 kind = static_cast<u8>(luaL_optinteger(state, 4, 0));
    DYNAMIC_CLASS_MODULE* module = DYNAMIC_CLASS_MODULE::Find();
    if (COM_CLASS_DESCRIPTOR* cls = DynamicClassOf(module, classId))
        module->AddAttribute(cls, DynamicTypeNamed(module, typeName), name, kind);
    return 0;
}

int AddDynActionGlobal(lua_State* state)
{
    return AddDynamicMethod(state, false);
}

int AddDynEventGlobal(lua_State* state)
{
    return AddDynamicMethod(state, true);
}

int AddDynEventParamGlobal(lua_State* state)
{
    SCRIPT_CALL call(state);
    const i32 classId = DynamicIntArgument(state, 1);
    const i32 eventIndex = DynamicIntArgument(state, 2);
    const char* typeName = DynamicTextArgument(state, 3);
    const char* name = DynamicTextArgument(state, 4);
    if (DYNAMIC_CLASS_MODULE* module = DYNAMIC_CLASS_MODULE::Find())
        module->AddEventParameter(classId, eventIndex, DynamicTypeNamed(module, typeName), name);
    return 0;
}

int RegisterDynCommunicatorGlobal(lua_State* state)
{
    SCRIPT_CALL call(state);
    const i32 classId = DynamicIntArgument(state, 1);
    DYNAMIC_CLASS_MODULE* module = DYNAMIC_CLASS_MODULE::Find();
    if (COM_CLASS_DESCRIPTOR* cls = DynamicClassOf(module, classId))
        GenerateAttributeAccessorScript(state, cls, DYNAMIC_GLOBALS_THRESHOLD, true);
    return 0;
}

int UnRegisterDynCommunicatorGlobal(lua_State* state)
{
    SCRIPT_CALL call(state);
    const i32 classId = DynamicIntArgument(state, 1);
    DYNAMIC_CLASS_MODULE* module = DYNAMIC_CLASS_MODULE::Find();
    lua_pushboolean(state, module != nullptr && module->UnregisterClass(classId));
    return 1;
}
} // namespace KMT
