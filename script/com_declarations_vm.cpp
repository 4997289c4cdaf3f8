// The script-VM side of the class declarations: generic accessors, script-run property access,
// argument packing from script values, methods run as text and the value classes' script copies.
#include "script/com_declarations_vm.h"

#include "script/script_call.h"
#include "script/script_interface.h"
#include "script/script_services.h"
#include "script/vm_service.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"
#include "object_model/com_script_hooks.h"
#include "object_model/communicator.h"

#include "core/endian.h"
#include "core/string.h"

#include <lua5.1/lua.hpp>

#include <cstring>

namespace KMT
{
namespace
{
constexpr const char* BAD_STRING = "Bad string parameter";
constexpr i32 STORAGE_CLEARED_BY_NIL = 6;
// The largest plain value the accessors carry on the stack (QUATERNION, VECTOR, COLOR_FLOAT).
constexpr i32 MAX_PLAIN_VALUE = 16;

// "bad argument #n to 'f' (<expected> expected, got <type>)"; does not return.
int RaiseTypeError(lua_State* state, int index, const char* expected)
{
    const STRING got = GetValueTypeName(state, index);
    const char* message = lua_pushfstring(state, "%s expected, got %s", expected, got.GetData());
    return luaL_argerror(state, index, message);
}

bool IsPlainValueClass(const COM_CLASS_DESCRIPTOR* type)
{
    return !type->HasInstances() && type->GetInstanceSize() > 0 && type->GetInstanceSize() <= MAX_PLAIN_VALUE;
}

// ---------------------------------------------------------------------------------------------
// The generic accessors.

struct ACCESS
{
    COM_CLASS_DESCRIPTOR* _class;
    const COM_PROPERTY* _property;
};

ACCESS ReadAccess(lua_State* state)
{
    const i32 classId = static_cast<i32>(luaL_checkinteger(state, 2));
    const i32 index = static_cast<i32>(luaL_checkinteger(state, 3));
    COM_CLASS_DESCRIPTOR* descriptor = FindClass(classId);
    if (descriptor == nullptr)
        luaL_argerror(state, 2, "no class of that id");
    const ARRAY<COM_PROPERTY*>& properties = descriptor->GetProperties();
    if (index < 0 || static_cast<u32>(index) >= properties.GetCount() ||
        properties[static_cast<u32>(index)] == nullptr)
        luaL_argerror(state, 3, "no property of that index");
    return ACCESS{descriptor, properties[static_cast<u32>(index)]};
}

// The memory the property lives in: the handle's object (loaded when asked), the singleton, or
// the payload of a value of the class. Null for an empty handle or an object not yet there.
void* ResolveObject(lua_State* state, COM_CLASS_DESCRIPTOR* descriptor, bool load,
                    COMMUNICATOR** communicator)
{
    *communicator = nullptr;
    if (descriptor->IsSingletonClass())
        return static_cast<COM_SINGLETON_CLASS_DESCRIPTOR*>(descriptor)->GetSingleton();
    if (!descriptor->HasInstances())
    {
        void* payload = GetValuePayload(state, 1, descriptor->GetClassId(), descriptor->GetInstanceSize());
        if (payload == nullptr)
            RaiseTypeError(state, 1, descriptor->GetName());
        return payload;
    }
    COM_HANDLE* handle = GetHandleFromValue(state, 1);
    if (handle == nullptr)
        luaL_argerror(state, 1, "COM_INSTANCE expected");
    if (handle->IsEmpty())
        return nullptr;
    // A self of another class would be written at offsets that are not its own.
    const COM_CLASS_DESCRIPTOR* own = ClassOfInstance(handle->Get());
    if (own == nullptr || !own->IsA(descriptor))
        RaiseTypeError(state, 1, descriptor->GetName());
    COMMUNICATOR* object = load ? handle->GetObject() : handle->Get()->PeekObject();
    if (object == nullptr || (!load && !handle->Get()->IsReady()))
        return nullptr;
    *communicator = object;
    return object;
}

int GenericSetValueBody(lua_State* state)
{
    const ACCESS access = ReadAccess(state);
    const COM_PROPERTY* property = access._property;
    COMMUNICATOR* communicator = nullptr;
    void* object = ResolveObject(state, access._class, false, &communicator);
    const COM_CLASS_DESCRIPTOR* type = property->_type;
    if (type == nullptr)
        return 0;

    alignas(16) u8 bytes[MAX_PLAIN_VALUE] = {};
    STRING text;
    COM_HANDLE handle;
    const void* value = bytes;
    const i32 typeId = type->GetClassId();
    if (type->HasInstances())
    {
        if (lua_isnoneornil(state, 4))
        {
            // nil clears only the properties stored as kind 6; the others keep their handle.
            if (property->_storageKind != STORAGE_CLEARED_BY_NIL)
                return 0;
        }
        else
        {
            COM_HANDLE* given = GetHandleFromValue(state, 4);
            if (given == nullptr)
                return luaL_argerror(state, 4, "COM_INSTANCE expected");
            if (!given->IsEmpty())
            {
                const COM_CLASS_DESCRIPTOR* own = ClassOfInstance(given->Get());
                if (own == nullptr || !own->IsA(type))
                    return RaiseTypeError(state, 4, type->GetName());
                handle.Copy(*given);
            }
        }
        value = &handle;
    }
    else
    {
        switch (typeId)
        {
        case CLASS_BOOL:
            bytes[0] = lua_toboolean(state, 4) ? 1 : 0;
            break;
        case CLASS_CHAR:
            bytes[0] = lua_type(state, 4) == LUA_TSTRING ? static_cast<u8>(*lua_tostring(state, 4))
                                                         : static_cast<u8>(luaL_checkinteger(state, 4));
            break;
        case CLASS_FLOAT:
        {
            const float shown = static_cast<float>(luaL_checknumber(state, 4));
            std::memcpy(bytes, &shown, sizeof(shown));
            break;
        }
        case CLASS_INT:
        {
            const i32 number = static_cast<i32>(luaL_checkinteger(state, 4));
            std::memcpy(bytes, &number, sizeof(number));
            break;
        }
        case CLASS_SHORT:
        {
            const i16 number = static_cast<i16>(luaL_checkinteger(state, 4));
            std::memcpy(bytes, &number, sizeof(number));
            break;
        }
        case CLASS_STRING:
        {
            const int kind = lua_type(state, 4);
            text = kind == LUA_TSTRING || kind == LUA_TNUMBER ? STRING(lua_tostring(state, 4))
                                                              : STRING(BAD_STRING);
            value = &text;
            break;
        }
        case CLASS_SCRIPTABLE_OBJECT:
        {
            const int kind = lua_type(state, 4);
            if (kind != LUA_TLIGHTUSERDATA && kind != LUA_TNIL && kind != LUA_TNONE)
                return RaiseTypeError(state, 4, type->GetName());
            void* pointer = kind == LUA_TLIGHTUSERDATA ? lua_touserdata(state, 4) : nullptr;
            std::memcpy(bytes, &pointer, sizeof(pointer));
            break;
        }
        default:
        {
            // A value of exactly the property's class, never bytes of another userdata.
            const void* payload = GetValuePayload(state, 4, typeId, type->GetInstanceSize());
            if (payload == nullptr)
                return RaiseTypeError(state, 4, type->GetName());
            value = payload;
            break;
        }
        }
    }
    if (object == nullptr)
        return 0;
    // A run-time attribute lives in the object's attribute records, not at an offset.
    if ((property->_flags & COM_PROPERTY::FLAG_DYNAMIC_ATTRIBUTE) != 0)
        SetPropertyValue(communicator, property, value);
    else
        property->SetNative(object, value);
    return 0;
}

int GenericGetValueBody(lua_State* state)
{
    const ACCESS access = ReadAccess(state);
    const COM_PROPERTY* property = access._property;
    COMMUNICATOR* communicator = nullptr;
    const void* object = ResolveObject(state, access._class, true, &communicator);
    const COM_CLASS_DESCRIPTOR* type = property->_type;
    if (!ScriptCheckStack(state, 2))
        return 0;
    const bool dynamic = (property->_flags & COM_PROPERTY::FLAG_DYNAMIC_ATTRIBUTE) != 0;
    if (object == nullptr || type == nullptr || (dynamic ? communicator == nullptr : property->_offset < 0))
    {
        lua_pushnil(state);
        return 1;
    }
    // A run-time attribute is read from the object's attribute records.
    const auto read = [&](void* out)
    {
        if (dynamic)
            GetPropertyValue(communicator, property, out);
        else
            property->GetNative(object, out);
    };
    if (type->HasInstances())
    {
        COM_HANDLE handle;
        read(&handle);
        SCRIPT_CALL call(state);
        return PushComHandle(call, handle) ? 1 : 0;
    }
    alignas(16) u8 bytes[MAX_PLAIN_VALUE] = {};
    switch (type->GetClassId())
    {
    case CLASS_BOOL:
        read(bytes);
        lua_pushboolean(state, bytes[0] != 0);
        return 1;
    case CLASS_CHAR:
        read(bytes);
        lua_pushinteger(state, static_cast<char>(bytes[0]));
        return 1;
    case CLASS_FLOAT:
    {
        float shown = 0.0f;
        read(&shown);
        lua_pushnumber(state, shown);
        return 1;
    }
    case CLASS_INT:
    {
        i32 number = 0;
        read(&number);
        lua_pushinteger(state, number);
        return 1;
    }
    case CLASS_SHORT:
    {
        i16 number = 0;
        read(&number);
        lua_pushinteger(state, number);
        return 1;
    }
    case CLASS_STRING:
    {
        STRING text;
        read(&text);
        lua_pushlstring(state, text.GetData(), static_cast<size_t>(text.GetLength()));
        return 1;
    }
    case CLASS_SCRIPTABLE_OBJECT:
    {
        void* pointer = nullptr;
        read(&pointer);
        if (pointer != nullptr)
            lua_pushlightuserdata(state, pointer);
        else
            lua_pushnil(state);
        return 1;
    }
    default:
        break;
    }
    if (!IsPlainValueClass(type))
    {
        lua_pushnil(state);
        return 1;
    }
    read(bytes);
    return PushValueObject(state, bytes, type) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Properties through script states.

// Prepares the accessor on the handle's instance and pushes class id and property index when the
// property lives in the object; false when nothing can be called.
bool PrepareAccessor(SCRIPT_CALL& call, const COM_PROPERTY* property, const COM_HANDLE* handle,
                     COM_CLASS_DESCRIPTOR* descriptor, i32 index)
{
    lua_State* state = call.GetState();
    // Classes without instances have no self the call path can hand over.
    if (state == nullptr || !descriptor->HasInstances() || handle == nullptr || handle->IsEmpty())
        return false;
    if (!call.PrepareScriptMethod(const_cast<COM_HANDLE*>(handle), descriptor, index))
        return false;
    call._argumentCount = 0;
    if (property->_offset != -1 || (property->_flags & COM_PROPERTY::FLAG_DYNAMIC_ATTRIBUTE) != 0)
    {
        if (!ScriptCheckStack(state, 2))
            return false;
        lua_pushinteger(state, descriptor->GetClassId());
        lua_pushinteger(state, property->_index);
        call._argumentCount = 2;
    }
    return true;
}

// Numbers read for a thread that writes the other byte order come out swapped, as stored.
void SwapNumbers(const COM_CLASS_DESCRIPTOR* type, void* result)
{
    const i32 id = type->GetClassId();
    if (id == CLASS_FLOAT || id == CLASS_INT)
        ENDIAN::Swap32InPlace(static_cast<u32*>(result));
    else if (id == CLASS_SHORT)
    {
        u16 half;
        std::memcpy(&half, result, sizeof(half));
        half = ENDIAN::Swap16(half);
        std::memcpy(result, &half, sizeof(half));
    }
    else if (id != CLASS_BOOL && id != CLASS_CHAR && id != CLASS_STRING && id != CLASS_SCRIPTABLE_OBJECT &&
             IsPlainValueClass(type))
        ENDIAN::Swap32Array(result, static_cast<u32>(type->GetInstanceSize()));
}

bool CallAndReadTypedRaw(SCRIPT_CALL& call, const COM_CLASS_DESCRIPTOR* type, void* result);

bool CallAndReadTyped(SCRIPT_CALL& call, const COM_CLASS_DESCRIPTOR* type, void* result)
{
    if (!CallAndReadTypedRaw(call, type, result))
        return false;
    if (!type->HasInstances())
        SwapNumbers(type, result);
    return true;
}

bool CallAndReadTypedRaw(SCRIPT_CALL& call, const COM_CLASS_DESCRIPTOR* type, void* result)
{
    if (type->HasInstances())
        return call.CallHandle(*static_cast<COM_HANDLE*>(result));
    switch (type->GetClassId())
    {
    case CLASS_BOOL:
    {
        bool value = false;
        if (!call.CallBool(value))
            return false;
        *static_cast<u8*>(result) = value ? 1 : 0;
        return true;
    }
    case CLASS_CHAR:
    case CLASS_INT:
    case CLASS_SHORT:
    {
        i32 value = 0;
        if (!call.CallAndRead(&value, 0, 4, true, nullptr))
            return false;
        if (type->GetClassId() == CLASS_CHAR)
            *static_cast<char*>(result) = static_cast<char>(value);
        else if (type->GetClassId() == CLASS_SHORT)
            *static_cast<i16*>(result) = static_cast<i16>(value);
        else
            *static_cast<i32*>(result) = value;
        return true;
    }
    case CLASS_FLOAT:
        return call.CallFloat(*static_cast<float*>(result));
    case CLASS_STRING:
        return call.CallString(*static_cast<STRING*>(result));
    case CLASS_SCRIPTABLE_OBJECT:
        return call.CallPointer(*static_cast<void**>(result));
    default:
        return call.CallValue(result, type);
    }
}

bool PushTyped(SCRIPT_CALL& call, const COM_CLASS_DESCRIPTOR* type, const void* value)
{
    lua_State* state = call.GetState();
    if (!ScriptCheckStack(state, 1))
        return false;
    if (type->HasInstances())
        return PushComHandle(call, *static_cast<const COM_HANDLE*>(value));
    switch (type->GetClassId())
    {
    case CLASS_BOOL:
        lua_pushboolean(state, *static_cast<const u8*>(value) != 0);
        return true;
    case CLASS_CHAR:
        lua_pushinteger(state, *static_cast<const char*>(value));
        return true;
    case CLASS_FLOAT:
    {
        float number;
        std::memcpy(&number, value, sizeof(number));
        lua_pushnumber(state, number);
        return true;
    }
    case CLASS_INT:
    {
        i32 number;
        std::memcpy(&number, value, sizeof(number));
        lua_pushinteger(state, number);
        return true;
    }
    case CLASS_SHORT:
    {
        i16 number;
        std::memcpy(&number, value, sizeof(number));
        lua_pushinteger(state, number);
        return true;
    }
    case CLASS_STRING:
    {
        const STRING& text = *static_cast<const STRING*>(value);
        lua_pushlstring(state, text.GetData(), static_cast<size_t>(text.GetLength()));
        return true;
    }
    case CLASS_SCRIPTABLE_OBJECT:
    {
        void* pointer = *static_cast<void* const*>(value);
        if (pointer != nullptr)
            lua_pushlightuserdata(state, pointer);
        else
            lua_pushnil(state);
        return true;
    }
    default:
        return IsPlainValueClass(type) && PushValueObject(state, value, type);
    }
}

bool GetViaScriptVm(const COM_PROPERTY* property, const COM_HANDLE* handle, COM_CLASS_DESCRIPTOR* descriptor,
                    void* result, lua_State* state)
{
    if (property == nullptr || descriptor == nullptr || result == nullptr || property->_type == nullptr)
        return false;
    const COM_METHOD_DESCRIPTOR* getter = MethodOf(descriptor, property->_getterIndex);
    if (getter == nullptr)
        return false;
    if ((getter->GetFlags() & COM_METHOD_DESCRIPTOR::FLAG_GENERIC_ACCESSOR) != 0)
    {
        if (descriptor->IsSingletonClass())
            return property->GetNative(
                static_cast<COM_SINGLETON_CLASS_DESCRIPTOR*>(descriptor)->GetSingleton(), result);
        return handle != nullptr && property->GetNative(*handle, result);
    }
    SCRIPT_CALL call(state);
    if (!PrepareAccessor(call, property, handle, descriptor, property->_getterIndex))
        return false;
    return CallAndReadTyped(call, property->_type, result);
}

bool SetViaScriptVm(const COM_PROPERTY* property, const COM_HANDLE* handle, COM_CLASS_DESCRIPTOR* descriptor,
                    const void* value, lua_State* state)
{
    if (property == nullptr || descriptor == nullptr || value == nullptr || property->_type == nullptr ||
        MethodOf(descriptor, property->_setterIndex) == nullptr)
        return false;
    SCRIPT_CALL call(state);
    if (call.GetState() == nullptr)
        return false;
    SCRIPT_STATE_LOCK_SCOPE lock(call.GetState());
    COMMUNICATOR* object = nullptr;
    if (descriptor->HasInstances() && handle != nullptr && !handle->IsEmpty())
    {
        object = handle->GetObject();
        if (object != nullptr && !object->CanSetAttribute(const_cast<COM_PROPERTY*>(property), value))
            return false;
    }
    const i32 top = lua_gettop(call.GetState());
    if (!PrepareAccessor(call, property, handle, descriptor, property->_setterIndex))
        return false;
    if (!PushTyped(call, property->_type, value))
    {
        lua_settop(call.GetState(), top);
        return false;
    }
    ++call._argumentCount;
    const bool done = call.CallAndRead(nullptr, -1, 0, true, nullptr);
    if (object != nullptr)
        object->OnAttributeChanged(const_cast<COM_PROPERTY*>(property));
    return done;
}

bool CallGetterVm(const COM_PROPERTY* property, const COM_HANDLE* handle, COM_CLASS_DESCRIPTOR* descriptor,
                  lua_State* state)
{
    if (property == nullptr || descriptor == nullptr ||
        MethodOf(descriptor, property->_getterIndex) == nullptr)
        return false;
    SCRIPT_CALL call(state);
    if (!PrepareAccessor(call, property, handle, descriptor, property->_getterIndex))
        return false;
    return call.CallAndRead(nullptr, -1, 0, true, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Argument packs and methods run as text.

bool PushFromScriptVm(COM_ARGUMENT_PACK& pack, lua_State* state, i32 index,
                      const COM_METHOD_PARAMETER* parameter)
{
    const COM_CLASS_DESCRIPTOR* type = parameter != nullptr ? parameter->_type : nullptr;
    if (state == nullptr || type == nullptr)
        return false;
    if (type->HasInstances())
    {
        const COM_HANDLE* handle = GetHandleFromValue(state, index);
        if (handle == nullptr)
            return false;
        if (!handle->IsEmpty())
        {
            const COM_CLASS_DESCRIPTOR* own = ClassOfInstance(handle->Get());
            if (own == nullptr || !own->IsA(type))
                return false;
        }
        pack.PushComInstance(*handle);
        return true;
    }
    switch (type->GetClassId())
    {
    case CLASS_BOOL:
        pack.PushBool(lua_toboolean(state, index) != 0);
        return true;
    case CLASS_FLOAT:
        pack.PushFloat(static_cast<float>(lua_tonumber(state, index)));
        return true;
    case CLASS_INT:
        pack.PushInt(static_cast<i32>(lua_tointeger(state, index)));
        return true;
    case CLASS_STRING:
    {
        const int kind = lua_type(state, index);
        if (kind == LUA_TSTRING || kind == LUA_TNUMBER)
        {
            size_t length = 0;
            const char* chars = lua_tolstring(state, index, &length);
            pack.PushString(chars, static_cast<u32>(length));
        }
        else
            pack.PushString(BAD_STRING, static_cast<u32>(std::strlen(BAD_STRING)));
        return true;
    }
    case CLASS_VECTOR:
    {
        const void* payload = GetValuePayload(state, index, CLASS_VECTOR, 16);
        if (payload == nullptr)
            return false;
        float vector[4];
        std::memcpy(vector, payload, sizeof(vector));
        pack.PushVector(vector);
        return true;
    }
    case CLASS_SCRIPTABLE_OBJECT:
        pack.PushScriptableObject(lua_type(state, index) == LUA_TLIGHTUSERDATA ? lua_touserdata(state, index)
                                                                               : nullptr);
        return true;
    default:
        return false;
    }
}

bool CallMethodFromScriptVm(COM_CLASS_DESCRIPTOR* descriptor, i32 index, const COM_HANDLE* handle,
                            lua_State* state)
{
    const COM_METHOD_DESCRIPTOR* method = MethodOf(descriptor, index);
    if (method == nullptr)
        return false;
    SCRIPT_CALL call(state);
    if (call.GetState() == nullptr)
        return false;
    const char* instanceName =
        handle != nullptr && !handle->IsEmpty() ? handle->Get()->GetName().GetData() : "";
    const STRING text = STRING::FromFormat("%s:%s()", instanceName, method->GetName());
    SCRIPT_STATE_LOCK_SCOPE lock(call.GetState());
    const i32 top = lua_gettop(call.GetState());
    const i32 status = call.RunBuffer(text.GetData(), text.GetLength());
    lua_settop(call.GetState(), top);
    return status == 0;
}

// ---------------------------------------------------------------------------------------------
// Script copies of the simple value classes: self below the one parameter, the argument on top,
// both values of the class (the argument may also be the plain script value).

template <i32 CLASS> int SimpleCopyBody(lua_State* state)
{
    const COM_CLASS_DESCRIPTOR* descriptor = FindClass(CLASS);
    const int top = lua_gettop(state);
    if (descriptor == nullptr)
        return 0;
    void* self = top >= 2 ? GetValuePayload(state, top - 1, CLASS, descriptor->GetInstanceSize()) : nullptr;
    if (self == nullptr)
        return RaiseTypeError(state, top >= 2 ? top - 1 : 1, descriptor->GetName());
    const void* source = GetValuePayload(state, top, CLASS, descriptor->GetInstanceSize());
    const int kind = lua_type(state, top);
    if constexpr (CLASS == CLASS_BOOL)
    {
        if (source == nullptr && kind != LUA_TBOOLEAN)
            return RaiseTypeError(state, top, descriptor->GetName());
        *static_cast<u8*>(self) =
            source ? (*static_cast<const u8*>(source) != 0 ? 1 : 0) : (lua_toboolean(state, top) ? 1 : 0);
    }
    else if constexpr (CLASS == CLASS_FLOAT)
    {
        if (source == nullptr && kind != LUA_TNUMBER)
            return RaiseTypeError(state, top, descriptor->GetName());
        const float value =
            source ? *static_cast<const float*>(source) : static_cast<float>(lua_tonumber(state, top));
        std::memcpy(self, &value, sizeof(value));
    }
    else if constexpr (CLASS == CLASS_INT)
    {
        if (source == nullptr && kind != LUA_TNUMBER)
            return RaiseTypeError(state, top, descriptor->GetName());
        i32 value = 0;
        if (source)
            std::memcpy(&value, source, sizeof(value));
        else
            value = static_cast<i32>(lua_tointeger(state, top));
        std::memcpy(self, &value, sizeof(value));
    }
    else if constexpr (CLASS == CLASS_STRING)
    {
        if (source != nullptr)
        {
            if (source != self)
                *static_cast<STRING*>(self) = *static_cast<const STRING*>(source);
        }
        else if (kind == LUA_TSTRING || kind == LUA_TNUMBER)
        {
            size_t length = 0;
            const char* chars = lua_tolstring(state, top, &length);
            static_cast<STRING*>(self)->Assign(chars, static_cast<i32>(length));
        }
        else
            return RaiseTypeError(state, top, descriptor->GetName());
    }
    return 0;
}

template <i32 CLASS> int SimpleCopyScript(lua_State* state)
{
    return SimpleCopyBody<CLASS>(state);
}

// char and short copy nothing from scripts.
int CopyNothingScript(lua_State*)
{
    return 0;
}

// KPF_COM_CLASS: the argument's object pointer (its second word) into self. Both must be values
// of the class: any other argument's bytes would be taken for a pointer.
int KpfCopyScript(lua_State* state)
{
    const COM_CLASS_DESCRIPTOR* descriptor = FindClass(CLASS_KPF_COM_CLASS);
    const int top = lua_gettop(state);
    if (descriptor == nullptr)
        return 0;
    const i32 size = descriptor->GetInstanceSize();
    void* self = top >= 2 ? GetValuePayload(state, top - 1, CLASS_KPF_COM_CLASS, size) : nullptr;
    if (self == nullptr)
        return RaiseTypeError(state, top >= 2 ? top - 1 : 1, descriptor->GetName());
    const void* source = GetValuePayload(state, top, CLASS_KPF_COM_CLASS, size);
    if (source == nullptr)
        return RaiseTypeError(state, top, descriptor->GetName());
    constexpr size_t POINTER_OFFSET = 8;
    std::memmove(static_cast<u8*>(self) + POINTER_OFFSET, static_cast<const u8*>(source) + POINTER_OFFSET,
                 sizeof(u64));
    return 0;
}

void SetIfMissing(COM_CLASS_DESCRIPTOR* descriptor, i32 index, COM_LUA_FUNCTION function)
{
    if (descriptor->GetMethodScriptFunction(index) == nullptr)
        descriptor->SetMethodScriptFunction(index, function);
}

void InstallOn(COM_CLASS_DESCRIPTOR* descriptor)
{
    if (descriptor->GetMethodCount() < static_cast<u32>(METHOD_GENERIC_COUNT))
        return;
    for (i32 i = METHOD_FIRST_GENERIC_ACCESSOR; i < METHOD_GENERIC_COUNT; i += 2)
    {
        SetIfMissing(descriptor, i, GenericSetValue);
        SetIfMissing(descriptor, i + 1, GenericGetValue);
    }
    if (descriptor->GetParent() != nullptr)
        return;
    switch (descriptor->GetClassId())
    {
    case CLASS_BOOL:
        SetIfMissing(descriptor, METHOD_COPY, SimpleCopyScript<CLASS_BOOL>);
        break;
    case CLASS_FLOAT:
        SetIfMissing(descriptor, METHOD_COPY, SimpleCopyScript<CLASS_FLOAT>);
        break;
    case CLASS_INT:
        SetIfMissing(descriptor, METHOD_COPY, SimpleCopyScript<CLASS_INT>);
        break;
    case CLASS_STRING:
        SetIfMissing(descriptor, METHOD_COPY, SimpleCopyScript<CLASS_STRING>);
        break;
    case CLASS_CHAR:
    case CLASS_SHORT:
        SetIfMissing(descriptor, METHOD_COPY, CopyNothingScript);
        break;
    case CLASS_KPF_COM_CLASS:
        SetIfMissing(descriptor, METHOD_COPY, KpfCopyScript);
        break;
    default:
        break;
    }
}
} // namespace

int GenericSetValue(lua_State* state)
{
    return GenericSetValueBody(state);
}

int GenericGetValue(lua_State* state)
{
    return GenericGetValueBody(state);
}

// A scriptable object is a script interface; its pair is its registration id {low, high}.
static bool ScriptableObjectIdentity(const void* object, u64& id, u64& contextId)
{
    if (!SCRIPT_INTERFACE::IsLive(object))
        return false;
    const SCRIPT_INTERFACE_ID& key =
        const_cast<SCRIPT_INTERFACE*>(static_cast<const SCRIPT_INTERFACE*>(object))->GetRegistration()._id;
    id = key._low;
    contextId = key._high;
    return true;
}

static void* FindScriptableObjectVm(u64 id, u64 contextId)
{
    const SCRIPT_INTERFACE_MANAGER* manager = SCRIPT_INTERFACE_MANAGER::Get();
    if (manager == nullptr)
        return nullptr;
    SCRIPT_INTERFACE_ID key;
    key._low = id;
    key._high = contextId;
    return manager->Find(key);
}

COM_SCRIPT_HOOKS GetScriptComHooks()
{
    COM_SCRIPT_HOOKS hooks;
    hooks._callMethodFromScript = CallMethodFromScriptVm;
    hooks._getViaScript = GetViaScriptVm;
    hooks._setViaScript = SetViaScriptVm;
    hooks._callGetter = CallGetterVm;
    hooks._pushFromScript = PushFromScriptVm;
    hooks._genericSetValue = GenericSetValue;
    hooks._genericGetValue = GenericGetValue;
    hooks._scriptableObjectIdentity = ScriptableObjectIdentity;
    hooks._findScriptableObject = FindScriptableObjectVm;
    return hooks;
}

void InstallComDeclarationsVm()
{
    ForEachRegisteredClass(MODULE_ABC::Get(), InstallOn);
}
} // namespace KMT
