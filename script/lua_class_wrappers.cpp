// Generation of the class metatables, class tables and accessor texts of the registered classes.
#include "script/lua_class_wrappers.h"

#include "script/script_call.h"
#include "script/vm_service.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"
#include "object_model/communicator.h"

#include "core/array.h"
#include "core/string.h"

#include <lua5.1/lua.hpp>

#include <cstring>

namespace KMT
{
namespace
{
void RunFormatted(lua_State* state, const STRING& text)
{
    RunScriptText(state, text.GetData());
}

// The accessor name: blanks removed, '.' made '_'.
STRING AccessorName(const char* name)
{
    STRING out;
    for (const char* c = name; *c != 0; ++c)
    {
        if (*c == ' ')
            continue;
        const char one[2] = {*c == '.' ? '_' : *c, 0};
        out.AppendCString(one);
    }
    return out;
}

const char* MethodScriptName(const COM_CLASS_DESCRIPTOR* descriptor, i32 index)
{
    if (index < 0 || static_cast<u32>(index) >= descriptor->GetMethodCount())
        return nullptr;
    const COM_METHOD_DESCRIPTOR* method = descriptor->GetMethods()[static_cast<u32>(index)]._descriptor;
    return method ? method->GetName() : nullptr;
}
} // namespace

bool GenerateAttributeAccessorScript(lua_State* state, COM_CLASS_DESCRIPTOR* descriptor, i32 threshold,
                                     bool full)
{
    VM_SERVICE* service = VM_SERVICE::Get();
    if (state == nullptr || descriptor == nullptr || service == nullptr)
        return true;
    const i32 kind = descriptor->GetAccessLevel();
    const bool instances = descriptor->HasInstances();
    const bool singleton = descriptor->HasStaticMethods();
    if (!full && instances)
        return true;

    ARRAY<luaL_Reg> methods;
    if (kind >= threshold || !instances)
    {
        for (u32 i = 0; i < descriptor->GetMethodCount(); ++i)
        {
            const COM_METHOD_ENTRY& entry = descriptor->GetMethods()[i];
            const lua_CFunction function = descriptor->GetMethodScriptFunction(static_cast<i32>(i));
            if (entry._descriptor == nullptr || function == nullptr ||
                entry._descriptor->_accessLevel < threshold)
                continue;
            methods.PushBack(luaL_Reg{entry._descriptor->GetName(), function});
        }
    }

    const char* name = descriptor->GetName();
    const i32 id = descriptor->GetClassId();
    STRING path = service->GetClassTableName();
    path.AppendCString(".");
    path.AppendCString(name);
    const char* named = service->GetNamedInstanceTableName().GetData();
    STRING text;
    if (singleton)
    {
        if (!ScriptCheckStack(state, 4))
            return true;
        lua_getglobal(state, service->GetClassTableName().GetData());
        if (lua_type(state, -1) == LUA_TTABLE)
        {
            lua_newtable(state);
            for (const luaL_Reg& method : methods)
            {
                PushEngineFunction(state, method.func);
                lua_setfield(state, -2, method.name);
            }
            lua_getglobal(state, "GetFunc");
            lua_setfield(state, -2, "__index");
            lua_setfield(state, -2, name);
        }
        lua_pop(state, 1);
    }
    else if (instances)
    {
        methods.PushBack(luaL_Reg{"__eq", VM_SERVICE::HandleEquals});
        methods.PushBack(luaL_Reg{"__gc", VM_SERVICE::HandleCollect});
        methods.PushBack(luaL_Reg{nullptr, nullptr});
        VM_SERVICE::RegisterClassTables(state, name, id, methods.GetData());
        const char* p = path.GetData();
        text.Format(
            "%s.New=function(nom,id) %s[nom]={_Instance=NewOS(nom,%d,id)} setmetatable(%s[nom],{__index="
            "function(table,key) return(table._Instance[key])end})end",
            p, named, id, named);
        RunFormatted(state, text);
        text.Format(
            "%s.NewPlaced=function(table,nom,id) %s[table][nom]={_Instance=NewOS(table..\".\"..nom,%d,id)} "
            "setmetatable(%s[table][nom],{__index=function(table,key) return(table._Instance[key])end})end",
            p, named, id, named);
        RunFormatted(state, text);
        text.Format("%s.NewPlacedCtx=function(table1,table2,nom,id) %s[table1][table2][nom]={_Instance=NewOS("
                    "table1..\".\"..table2..\".\"..nom,%d,id)} setmetatable(%s[table1][table2][nom],{__index="
                    "function(table,key) return(table._Instance[key])end})end",
                    p, named, id, named);
        RunFormatted(state, text);
        text.Format("%s.GetIdFromName = function (nom) return GetDbIdFromTypeAndName(%d, nom) end", p, id);
        RunFormatted(state, text);
        text.Format("%s.GetType = function () return %d end", p, id);
        RunFormatted(state, text);
    }
    else
    {
        methods.PushBack(luaL_Reg{"__gc", VM_SERVICE::ValueCollect});
        methods.PushBack(luaL_Reg{nullptr, nullptr});
        VM_SERVICE::RegisterClassTables(state, name, id, methods.GetData());
        const char* p = path.GetData();
        text.Format("%s.New = function (nom) %s[nom] = NewSimpleType(nom, %d) end", p, named, id);
        RunFormatted(state, text);
        text.Format("%s.NewPlaced = function (table, nom) %s[table][nom] = NewSimpleType(nom, %d) end", p,
                    named, id);
        RunFormatted(state, text);
        text.Format(
            "%s.NewPlacedCtx=function(table1,table2,nom) %s[table1][table2][nom]= NewSimpleType(nom, %d) end",
            p, named, id);
        RunFormatted(state, text);
        text.Format("%s.GetType = function () return %d end", p, id);
        RunFormatted(state, text);
        text.Format(
            "%s._MT.__persist=function(ud) local buf=GetSimpleTypeBuffer(ud) local mt=getmetatable(ud) "
            "return function() newud=NewSimpleTypeFromBuffer(buf, %d) SetUserDataMetatable(newud,mt) "
            "return newud end end",
            p, id);
        RunFormatted(state, text);
    }

    if (!instances || (kind >= threshold && full))
    {
        const ARRAY<COM_PROPERTY*>& properties = descriptor->GetProperties();
        for (u32 i = 0; i < properties.GetCount(); ++i)
        {
            const COM_PROPERTY* property = properties[i];
            // Proxy properties index the proxied class's methods: not generated here.
            if (property == nullptr || property->IsProxyProperty())
                continue;
            if (property->_getterIndex == -1 || property->_setterIndex == -1)
                continue;
            if (property->_offset == -1 && (property->_flags & COM_PROPERTY::FLAG_DYNAMIC_ATTRIBUTE) == 0)
                continue;
            const char* getter = MethodScriptName(descriptor, property->_getterIndex);
            const char* setter = MethodScriptName(descriptor, property->_setterIndex);
            if (getter == nullptr || setter == nullptr)
                continue;
            const STRING accessor = AccessorName(property->GetName());
            text.Format("%s._MT.Get%s = function (self) return ( self:%s(%d, %d) ) end", path.GetData(),
                        accessor.GetData(), getter, id, static_cast<i32>(i));
            RunFormatted(state, text);
            text.Format("%s._MT.Set%s = function (self, value) return ( self:%s(%d, %d, value) ) end",
                        path.GetData(), accessor.GetData(), setter, id, static_cast<i32>(i));
            RunFormatted(state, text);
        }
    }
    return true;
}

namespace
{
int DoNothing(lua_State*)
{
    return 0;
}

int PushDoNothing(lua_State* state)
{
    if (!ScriptCheckStack(state, 1))
        return 0;
    PushEngineFunction(state, DoNothing);
    return 1;
}
} // namespace

int GetFunc(lua_State* state)
{
    VM_SERVICE* service = VM_SERVICE::Get();
    if (service == nullptr || lua_type(state, 2) != LUA_TSTRING)
        return 0;
    const char* key = lua_tostring(state, 2);
    const COM_HANDLE* handle = GetHandleFromValue(state, 1);
    if (handle == nullptr || handle->IsEmpty())
        return 0;
    const COM_INSTANCE* instance = handle->Get();
    const COMMUNICATOR* object = instance->PeekObject();
    MODULE_ABC* registry = MODULE_ABC::Get();
    const COM_CLASS_DESCRIPTOR* descriptor =
        object != nullptr && object->GetClass() != nullptr
            ? object->GetClass()
            : (registry ? registry->GetClassDescriptor(instance->GetClassId()) : nullptr);
    if (descriptor == nullptr)
        return 0;

    const i32 method = descriptor->FindMethod(key);
    if (method >= 0)
    {
        const lua_CFunction function = descriptor->GetMethodScriptFunction(method);
        if (function == nullptr)
            return PushDoNothing(state);
        if (!ScriptCheckStack(state, 1))
            return 0;
        PushEngineFunction(state, function);
        return 1;
    }
    if (std::strlen(key) < 3)
        return PushDoNothing(state);
    const ARRAY<COM_PROPERTY*>& properties = descriptor->GetProperties();
    i32 propertyIndex = -1;
    for (u32 i = 0; i < properties.GetCount(); ++i)
    {
        if (properties[i] != nullptr && std::strcmp(properties[i]->GetName(), key + 3) == 0)
        {
            propertyIndex = static_cast<i32>(i);
            break;
        }
    }
    if (propertyIndex < 0)
        return PushDoNothing(state);
    const COM_PROPERTY* property = properties[static_cast<u32>(propertyIndex)];
    const bool setter = key[0] == 'S';
    if (!setter && key[0] != 'G')
        return 0;
    const char* accessor =
        MethodScriptName(descriptor, setter ? property->_setterIndex : property->_getterIndex);
    if (accessor == nullptr)
        return 0;
    STRING text;
    text.Format("%s.%s._MT.%s = function (self%s) return ( self:%s(%d, %d%s) ) end",
                service->GetClassTableName().GetData(), descriptor->GetName(), key, setter ? ", value" : "",
                accessor, descriptor->GetClassId(), propertyIndex, setter ? ", value" : "");
    RunScriptText(state, text.GetData());
    if (!ScriptCheckStack(state, 3))
        return 0;
    lua_getglobal(state, service->GetClassTableName().GetData());
    STRING path(descriptor->GetName());
    path.AppendCString("._MT.");
    path.AppendCString(key);
    if (!PushGlobalPath(state, path))
        return 0;
    lua_gettable(state, -2);
    return 1;
}

void GenerateModuleScripts(lua_State* state, COM_CLASS_MODULE* module, i32 threshold, bool full)
{
    if (module == nullptr)
        return;
    for (u32 i = 0; i < module->GetClassCount(); ++i)
    {
        COM_CLASS_DESCRIPTOR* descriptor = module->GetClassAt(i);
        if (descriptor == nullptr ||
            (descriptor->GetClassFlags() & COM_CLASS_DESCRIPTOR::CLASS_PLACEHOLDER) != 0)
            continue;
        GenerateAttributeAccessorScript(state, descriptor, threshold, full);
    }
}

void GenerateAllClassWrappers(i32, lua_State* state, i32 threshold, bool full)
{
    MODULE_ABC* registry = MODULE_ABC::Get();
    if (registry == nullptr)
        return;
    for (COM_CLASS_MODULE* module : registry->GetModules())
        GenerateModuleScripts(state, module, threshold, full);
}
} // namespace KMT
