// The script call path: readers of self and arguments, handle pushing, the preparation and
// running of engine-to-script calls with their typed results, the FX table and named instances.
#include "script/script_call.h"

#include "script/vm_service.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"
#include "object_model/communicator.h"

#include "core/maths/scalar_maths.h"

#include "platform/threads/thread_id.h"

#include <lua5.1/lua.hpp>

#include <cstring>
#include <new>

namespace KMT
{
namespace
{
constexpr const char* BAD_STRING = "Bad string parameter";

bool OnMainScriptThread()
{
    return GetCurrentThreadId() == SCRIPT_CALL::GetMainScriptThread();
}

// Result reads that may raise (number checks, number-to-text conversion) run protected on a copy.
struct READ_CONTEXT
{
    i32 _kind;
    void* _out;
};

int ReadResultBody(lua_State* state, void* context)
{
    READ_CONTEXT& read = *static_cast<READ_CONTEXT*>(context);
    switch (read._kind)
    {
    case 0:
        *static_cast<i32*>(read._out) = static_cast<i32>(luaL_checkinteger(state, 1));
        break;
    case 1:
    case 2:
        *static_cast<double*>(read._out) = static_cast<float>(luaL_checknumber(state, 1));
        break;
    case 4:
    {
        size_t length = 0;
        const char* text = lua_isstring(state, 1) ? lua_tolstring(state, 1, &length) : nullptr;
        STRING& out = *static_cast<STRING*>(read._out);
        if (text != nullptr)
            out.Assign(text, static_cast<i32>(length));
        else
            out = BAD_STRING;
        break;
    }
    default:
        break;
    }
    return 0;
}

bool ReadProtected(lua_State* state, i32 kind, void* out)
{
    if (!ScriptCheckStack(state, 1))
        return false;
    lua_pushvalue(state, -1);
    READ_CONTEXT read{kind, out};
    return RunProtected(state, ReadResultBody, &read, 1, 0) == 0;
}

struct PREPARE_CONTEXT
{
    const char* _instanceName;
    const char* _methodName;
    const char* _namedTable;
    i32 _outcome; // CALL_SCRIPT_READY, CALL_NATIVE_USED or CALL_FAILED
};

int PrepareScriptBody(lua_State* state, void* context)
{
    PREPARE_CONTEXT& prepare = *static_cast<PREPARE_CONTEXT*>(context);
    prepare._outcome = SCRIPT_CALL::CALL_FAILED;
    lua_getglobal(state, prepare._namedTable);
    if (lua_type(state, -1) != LUA_TTABLE)
        return 0;
    prepare._outcome = SCRIPT_CALL::CALL_NATIVE_USED;
    if (!PushGlobalPath(state, prepare._instanceName))
        return 0;
    lua_gettable(state, -2);
    if (lua_type(state, -1) != LUA_TTABLE)
        return 0;
    const int table = lua_gettop(state);
    lua_getfield(state, table, prepare._methodName);
    if (lua_isnil(state, -1) || lua_type(state, -1) == LUA_TTABLE)
        return 0;
    lua_pushvalue(state, table);
    prepare._outcome = SCRIPT_CALL::CALL_SCRIPT_READY;
    return 2;
}

struct NATIVE_CONTEXT
{
    lua_CFunction _function;
    const char* _className;
    const char* _methodName;
    COM_HANDLE* _self;
    bool _found;
};

int PrepareNativeBody(lua_State* state, void* context)
{
    NATIVE_CONTEXT& prepare = *static_cast<NATIVE_CONTEXT*>(context);
    prepare._found = false;
    if (prepare._function != nullptr)
        PushEngineFunction(state, prepare._function);
    else
    {
        lua_getfield(state, LUA_REGISTRYINDEX, prepare._className);
        if (lua_type(state, -1) != LUA_TTABLE)
            return 0;
        lua_getfield(state, -1, prepare._methodName);
        if (lua_isnil(state, -1) || lua_type(state, -1) == LUA_TTABLE)
            return 0;
        lua_remove(state, -2);
    }
    lua_pushlightuserdata(state, prepare._self);
    prepare._found = true;
    return 2;
}

struct FX_CONTEXT
{
    const char* _first;
    const char* _second;
    float _value;
    i32 _mode; // 0 ensure, 1 set, 2 get, 3 push function
};

int FxBody(lua_State* state, void* context)
{
    FX_CONTEXT& fx = *static_cast<FX_CONTEXT*>(context);
    VM_SERVICE* service = VM_SERVICE::Get();
    lua_getglobal(state, service ? service->GetNamedInstanceTableName().GetData() : "KMR");
    if (fx._mode == 0)
    {
        lua_getfield(state, -1, "FX");
        if (lua_isnil(state, -1))
        {
            lua_newtable(state);
            lua_setfield(state, -3, "FX");
        }
        return 0;
    }
    lua_getfield(state, -1, "FX");
    lua_remove(state, -2);
    lua_getfield(state, -1, fx._first);
    lua_remove(state, -2);
    if (fx._mode == 1)
    {
        lua_pushnumber(state, fx._value);
        lua_setfield(state, -2, fx._second);
        return 0;
    }
    lua_getfield(state, -1, fx._second);
    lua_remove(state, -2);
    if (fx._mode == 2)
        fx._value = static_cast<float>(luaL_checknumber(state, -1));
    return fx._mode == 3 ? 1 : 0;
}

struct REMOVE_CONTEXT
{
    const char* _name;
    bool _removed;
};

int RemoveNamedBody(lua_State* state, void* context)
{
    REMOVE_CONTEXT& remove = *static_cast<REMOVE_CONTEXT*>(context);
    VM_SERVICE* service = VM_SERVICE::Get();
    lua_getglobal(state, service ? service->GetNamedInstanceTableName().GetData() : "KMR");
    if (PushGlobalPath(state, remove._name) && lua_type(state, -2) == LUA_TTABLE)
    {
        lua_pushnil(state);
        lua_settable(state, -3);
        remove._removed = true;
    }
    return 0;
}

i32 s_fxCallsInProgress = 0;
} // namespace

// ---------------------------------------------------------------------------------------------
// Readers.

i32 SCRIPT_CALL::GetDeclaredParameterCount() const
{
    const COM_METHOD_DESCRIPTOR* method = MethodOf(_class, _methodIndex);
    return method ? static_cast<i32>(method->GetParameterCount()) : 0;
}

bool SCRIPT_CALL::ReadHandleAt(i32 index, COM_HANDLE& out, bool acceptEmpty)
{
    if (index < 1 || index > lua_gettop(_state))
        return false;
    COM_HANDLE* handle = nullptr;
    if (lua_type(_state, index) == LUA_TTABLE)
    {
        if (!ScriptCheckStack(_state, 1))
            return false;
        lua_getfield(_state, index, "_Instance");
        handle = lua_isnil(_state, -1) ? nullptr : GetHandleFromStack(_state, lua_gettop(_state));
        lua_pop(_state, 1);
    }
    else
        handle = GetHandleFromStack(_state, index);
    if (handle == nullptr || (!acceptEmpty && handle->IsEmpty()))
        return false;
    out.Copy(*handle);
    return true;
}

bool SCRIPT_CALL::GetSelfHandle(COM_HANDLE& out)
{
    if (_class == nullptr || _methodIndex == -1 || _state == nullptr)
        return false;
    if (_class->HasStaticMethods())
        return true;
    COM_HANDLE self;
    if (!ReadHandleAt(lua_gettop(_state) - GetDeclaredParameterCount(), self, false))
        return false;
    // A self of another class is treated as a missing one: its native expects its own class.
    const COM_CLASS_DESCRIPTOR* selfClass = ClassOfInstance(self.Get());
    if (selfClass == nullptr || !selfClass->IsA(_class))
        return false;
    out = self;
    return true;
}

bool SCRIPT_CALL::GetArgumentHandle(i32 k, COM_HANDLE& out)
{
    const i32 count = GetDeclaredParameterCount();
    if (_state == nullptr || k < 0 || k >= count)
        return false;
    return ReadHandleAt(lua_gettop(_state) - count + 1 + k, out, true);
}

COM_HANDLE* SCRIPT_CALL::GetSelfPointer()
{
    if (_state == nullptr || _class == nullptr || _methodIndex == -1 || _class->HasStaticMethods())
        return nullptr;
    const i32 index = lua_gettop(_state) - GetDeclaredParameterCount();
    if (index < 1)
        return nullptr;
    COM_HANDLE* handle = GetHandleFromValue(_state, index);
    return handle != nullptr && !handle->IsEmpty() ? handle : nullptr;
}

COM_HANDLE* SCRIPT_CALL::GetFirstArgumentPointer()
{
    const i32 count = GetDeclaredParameterCount();
    if (_state == nullptr || count < 1)
        return nullptr;
    return GetHandleFromValue(_state, lua_gettop(_state) - count + 1);
}

void* SCRIPT_CALL::GetLightUserdata(i32 index) const
{
    return _state != nullptr && lua_type(_state, index) == LUA_TLIGHTUSERDATA ? lua_touserdata(_state, index)
                                                                              : nullptr;
}

COM_HANDLE* GetHandleFromValue(lua_State* state, i32 index)
{
    if (lua_type(state, index) != LUA_TTABLE)
        return GetHandleFromStack(state, index);
    if (!ScriptCheckStack(state, 1))
        return nullptr;
    const i32 absolute = index > 0 ? index : lua_gettop(state) + 1 + index;
    lua_pushstring(state, "_Instance");
    lua_rawget(state, absolute);
    // The pointer stays valid while the table holds the userdata.
    COM_HANDLE* handle = GetHandleFromStack(state, lua_gettop(state));
    lua_pop(state, 1);
    return handle;
}

bool IsValueOfClass(lua_State* state, i32 index, const COM_CLASS_DESCRIPTOR* descriptor)
{
    if (descriptor == nullptr)
        return false;
    const i32 absolute = index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(state) + 1 + index;
    STRING type = GetValueTypeName(state, absolute);
    const char* t = type.GetData();
    const i32 id = descriptor->GetClassId();
    if (std::strcmp(t, "COM_NO_TABLE") == 0)
        return false;
    if (std::strcmp(t, "number") == 0)
        return id == CLASS_FLOAT || id == CLASS_INT;
    if (std::strcmp(t, "boolean") == 0)
        return id == CLASS_BOOL;
    if (std::strcmp(t, "string") == 0)
        return id == CLASS_STRING;
    if (std::strcmp(t, "pointer") == 0 || std::strcmp(t, "nil") == 0)
        return id == CLASS_SCRIPTABLE_OBJECT;
    if (std::strcmp(t, "table") == 0 && ScriptCheckStack(state, 1))
    {
        lua_pushstring(state, "_Instance");
        lua_rawget(state, absolute);
        if (!lua_isnil(state, -1))
        {
            const bool fits = IsValueOfClass(state, lua_gettop(state), descriptor);
            lua_pop(state, 1);
            return fits;
        }
        lua_pop(state, 1);
    }
    if (std::strcmp(t, descriptor->GetName()) == 0)
        return true;
    if (*t == 0)
        return false;
    MODULE_ABC* registry = MODULE_ABC::Get();
    const COM_CLASS_DESCRIPTOR* named = registry ? registry->GetClassDescriptorByName(t) : nullptr;
    return named != nullptr && named->IsA(id);
}

bool PushComHandle(SCRIPT_CALL& call, const COM_HANDLE& handle)
{
    lua_State* state = call.GetState();
    if (state == nullptr || !ScriptCheckStack(state, 2))
        return false;
    void* payload = lua_newuserdata(state, sizeof(COM_HANDLE));
    std::memset(payload, 0, sizeof(COM_HANDLE));
    COM_HANDLE* copy = new (payload) COM_HANDLE(handle);
    if (copy->IsEmpty())
        return true;
    const COM_CLASS_DESCRIPTOR* descriptor = ClassOfInstance(copy->Get());
    lua_getfield(state, LUA_REGISTRYINDEX, descriptor ? descriptor->GetName() : "");
    if (lua_isnil(state, -1))
    {
        lua_pop(state, 1);
        lua_getfield(state, LUA_REGISTRYINDEX, "MINIMTCOM");
    }
    lua_setmetatable(state, -2);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Preparation of engine-to-script calls.

bool SCRIPT_CALL::PrepareScriptMethod(COM_HANDLE* self, COM_CLASS_DESCRIPTOR* descriptor, i32 index)
{
    const COM_METHOD_DESCRIPTOR* method = MethodOf(descriptor, index);
    if (method == nullptr)
        return false;
    return PrepareScriptOverride(self, descriptor, index, method->GetName());
}

bool SCRIPT_CALL::PrepareScriptMethodByName(COM_HANDLE* self, const char* name)
{
    if (self == nullptr || self->IsEmpty() || name == nullptr)
        return false;
    COM_CLASS_DESCRIPTOR* descriptor = self->GetClassDescriptor();
    if (descriptor == nullptr)
        return false;
    return PrepareScriptOverride(self, descriptor, -1, name);
}

bool SCRIPT_CALL::PrepareScriptOverride(COM_HANDLE* self, COM_CLASS_DESCRIPTOR* descriptor, i32 index,
                                        const char* name)
{
    if (self == nullptr || self->IsEmpty() || _state == nullptr)
        return false;
    _rawSelf = nullptr;
    _methodIndex = -1;
    _stackBase = lua_gettop(_state);
    VM_SERVICE* service = VM_SERVICE::Get();
    PREPARE_CONTEXT prepare{self->Get()->GetName().GetData(), name,
                            service ? service->GetNamedInstanceTableName().GetData() : "KMR", CALL_FAILED};
    if (RunProtected(_state, PrepareScriptBody, &prepare, 0, -1) != 0 || prepare._outcome == CALL_FAILED)
    {
        lua_settop(_state, _stackBase);
        _callState = CALL_FAILED;
        return false;
    }
    if (prepare._outcome == CALL_SCRIPT_READY)
    {
        _selfHandle = self;
        _class = descriptor;
        _methodIndex = index;
        _callState = CALL_SCRIPT_READY;
        return true;
    }
    lua_settop(_state, _stackBase);
    _callState = CALL_NATIVE_USED;
    // By name, the native fallback is the class's method of that name.
    return PrepareNativeMethod(self, descriptor, index >= 0 ? index : descriptor->FindMethod(name));
}

bool SCRIPT_CALL::PrepareNativeMethod(COM_HANDLE* self, COM_CLASS_DESCRIPTOR* descriptor, i32 index)
{
    _selfHandle = nullptr;
    _methodIndex = -1;
    const COM_METHOD_DESCRIPTOR* method = MethodOf(descriptor, index);
    if (method == nullptr || _state == nullptr || self == nullptr)
        return false;
    _stackBase = lua_gettop(_state);
    NATIVE_CONTEXT prepare{descriptor->GetMethodScriptFunction(index), descriptor->GetName(),
                           method->GetName(), self, false};
    if (RunProtected(_state, PrepareNativeBody, &prepare, 0, -1) != 0 || !prepare._found)
    {
        lua_settop(_state, _stackBase);
        return false;
    }
    _rawSelf = self;
    _class = descriptor;
    _methodIndex = index;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Running the call.

void SCRIPT_CALL::Reset()
{
    _methodIndex = -1;
    _argumentCount = -1;
    _selfHandle = nullptr;
    _rawSelf = nullptr;
    _class = nullptr;
    _stackBase = 0;
}

bool SCRIPT_CALL::CallAndRead(void* out, i32 kind, i32 size, bool pop, const COM_CLASS_DESCRIPTOR* descriptor)
{
    if (_state == nullptr)
        return false;
    const COM_CLASS_DESCRIPTOR* callClass = _class;
    if (_selfHandle != nullptr && !_selfHandle->IsEmpty() && _selfHandle->Get()->IsReady())
        if (const COM_CLASS_DESCRIPTOR* own = ClassOfInstance(_selfHandle->Get()); own != nullptr)
            callClass = own;
    const COM_METHOD_DESCRIPTOR* method = MethodOf(callClass, _methodIndex);
    i32 argumentCount =
        _argumentCount != -1 ? _argumentCount : (method ? static_cast<i32>(method->GetParameterCount()) : 0);
    if (callClass == nullptr || !callClass->HasStaticMethods())
        ++argumentCount;
    const i32 results = method != nullptr && method->_result != nullptr ? 1 : 0;
    if (descriptor == nullptr)
        descriptor = _class;

    SCRIPT_STATE_LOCK_SCOPE lock(_state);
    // The function and its arguments must all be above the frame's bottom.
    if (argumentCount < 0 || argumentCount + 1 > lua_gettop(_state) ||
        lua_type(_state, -argumentCount - 1) != LUA_TFUNCTION)
    {
        lua_settop(_state, _stackBase <= lua_gettop(_state) ? _stackBase : lua_gettop(_state));
        Reset();
        return false;
    }
    const bool mainThread = OnMainScriptThread();
    if (mainThread)
        AdjustScriptCallDepth(1);
    i32 status = lua_pcall(_state, argumentCount, results, 0);
    bool succeeded = status == 0;
    if (!succeeded)
        lua_pop(_state, 1);
    else if (results == 1)
    {
        switch (kind)
        {
        case 0:
        case 4:
            ReadProtected(_state, kind, out);
            break;
        case 1:
        case 2:
            ReadProtected(_state, kind, out);
            break;
        case 3:
            *static_cast<bool*>(out) = lua_toboolean(_state, -1) != 0;
            break;
        case 5:
            if (COM_HANDLE* handle = GetHandleFromValue(_state, -1); handle != nullptr)
                static_cast<COM_HANDLE*>(out)->Copy(*handle);
            else
                static_cast<COM_HANDLE*>(out)->Release();
            break;
        case 6:
        {
            // The value must be of the class and hold its size: never copy from another userdata.
            const i32 classId = descriptor ? descriptor->GetClassId() : -1;
            if (const void* payload = GetValuePayload(_state, lua_gettop(_state), classId, size);
                payload != nullptr && size > 0)
                std::memcpy(out, payload, static_cast<size_t>(size));
            break;
        }
        case 7:
            *static_cast<void**>(out) = GetLightUserdata(-1);
            break;
        default:
            break;
        }
        if (pop)
            lua_pop(_state, 1);
    }
    Reset();
    if (mainThread)
        AdjustScriptCallDepth(-1);
    return succeeded;
}

bool SCRIPT_CALL::CallBool(bool& out)
{
    return CallAndRead(&out, 3, 1, true, nullptr);
}

bool SCRIPT_CALL::CallFloat(float& out)
{
    double value = out;
    const bool succeeded = CallAndRead(&value, 1, 4, true, nullptr);
    out = static_cast<float>(value);
    return succeeded;
}

bool SCRIPT_CALL::CallString(STRING& out)
{
    return CallAndRead(&out, 4, 0, true, nullptr);
}

bool SCRIPT_CALL::CallHandle(COM_HANDLE& out)
{
    COM_HANDLE result;
    const bool succeeded = CallAndRead(&result, 5, 8, true, nullptr);
    if (succeeded)
        out = result;
    return succeeded;
}

bool SCRIPT_CALL::CallValue(void* out, const COM_CLASS_DESCRIPTOR* descriptor)
{
    if (descriptor == nullptr)
        return false;
    return CallAndRead(out, 6, descriptor->GetInstanceSize(), true, descriptor);
}

bool SCRIPT_CALL::CallValueOfClass(void* out, i32 classId)
{
    return CallValue(out, FindClass(classId));
}

bool SCRIPT_CALL::CallPointer(void*& out)
{
    return CallAndRead(&out, 7, 8, true, nullptr);
}

// ---------------------------------------------------------------------------------------------
// FX table and named instances.

bool SCRIPT_CALL::EnsureFxTable()
{
    FX_CONTEXT fx{nullptr, nullptr, 0.0f, 0};
    return _state != nullptr && RunProtected(_state, FxBody, &fx, 0, 0) == 0;
}

bool SCRIPT_CALL::SetFxVariable(const char* effect, const char* variable, float value)
{
    FX_CONTEXT fx{effect, variable, value, 1};
    return _state != nullptr && effect && variable && RunProtected(_state, FxBody, &fx, 0, 0) == 0;
}

bool SCRIPT_CALL::GetFxVariable(const char* effect, const char* variable, float& out)
{
    FX_CONTEXT fx{effect, variable, 0.0f, 2};
    if (_state == nullptr || !effect || !variable || RunProtected(_state, FxBody, &fx, 0, 0) != 0)
        return false;
    out = fx._value;
    return true;
}

bool SCRIPT_CALL::PushFxFunction(const char* a, const char* b)
{
    FX_CONTEXT fx{a, b, 0.0f, 3};
    return _state != nullptr && a && b && RunProtected(_state, FxBody, &fx, 0, 1) == 0;
}

bool SCRIPT_CALL::CallFxFunction(i32 argumentCount)
{
    if (_state == nullptr)
        return true;
    SCRIPT_STATE_LOCK_SCOPE lock(_state);
    if (argumentCount < 0 || argumentCount + 1 > lua_gettop(_state))
        return true;
    ++s_fxCallsInProgress; // the generic C-call check is on while FX callbacks run
    if (lua_pcall(_state, argumentCount, 0, 0) != 0)
        lua_pop(_state, 1);
    --s_fxCallsInProgress;
    return true;
}

bool SCRIPT_CALL::RemoveNamedInstance(const STRING& name)
{
    REMOVE_CONTEXT remove{name.GetData(), false};
    return _state != nullptr && RunProtected(_state, RemoveNamedBody, &remove, 0, 0) == 0 && remove._removed;
}
} // namespace KMT

namespace KMT
{
// ---------------------------------------------------------------------------------------------
// The method-function frame.

SCRIPT_METHOD_FRAME::SCRIPT_METHOD_FRAME(lua_State* state, i32 classId, i32 methodIndex) : _call(state)
{
    const COM_CLASS_DESCRIPTOR* descriptor = FindClass(classId);
    if (descriptor == nullptr || (!descriptor->HasInstances() && !descriptor->HasStaticMethods()))
        descriptor = nullptr;
    _call._class = const_cast<COM_CLASS_DESCRIPTOR*>(descriptor);
    _call._methodIndex = descriptor != nullptr ? methodIndex : -1;
    _hasSelf =
        descriptor != nullptr && MethodOf(descriptor, methodIndex) != nullptr && _call.GetSelfHandle(_self);
}

const COM_HANDLE& SCRIPT_METHOD_FRAME::GetSelf() const
{
    return _self;
}

COMMUNICATOR* SCRIPT_METHOD_FRAME::GetObject() const
{
    if (!_hasSelf)
        return nullptr;
    if (_call._class != nullptr && _call._class->HasStaticMethods())
        return nullptr;
    return _self.GetObject();
}

i32 SCRIPT_METHOD_FRAME::ParameterIndex(i32 k) const
{
    return lua_gettop(_call._state) - _call.GetDeclaredParameterCount() + 1 + k;
}

i32 SCRIPT_METHOD_FRAME::ReadInt(i32 k) const
{
    const i32 index = ParameterIndex(k);
    // Not luaL_checkinteger: its conversion of NaN or of a number past 64 bits is undefined.
    return TruncateToInt(luaL_checknumber(_call._state, index < 1 ? lua_gettop(_call._state) + 1 : index));
}

float SCRIPT_METHOD_FRAME::ReadFloat(i32 k) const
{
    const i32 index = ParameterIndex(k);
    return static_cast<float>(
        luaL_checknumber(_call._state, index < 1 ? lua_gettop(_call._state) + 1 : index));
}

bool SCRIPT_METHOD_FRAME::ReadBool(i32 k) const
{
    const i32 index = ParameterIndex(k);
    return index >= 1 && lua_toboolean(_call._state, index) != 0;
}

STRING SCRIPT_METHOD_FRAME::ReadString(i32 k) const
{
    const i32 index = ParameterIndex(k);
    if (index < 1 || !lua_isstring(_call._state, index))
        return STRING(BAD_STRING);
    size_t length = 0;
    const char* text = lua_tolstring(_call._state, index, &length);
    return STRING(text, static_cast<i32>(length));
}

bool SCRIPT_METHOD_FRAME::ReadHandle(i32 k, COM_HANDLE& out)
{
    if (!_call.GetArgumentHandle(k, out))
    {
        out.Release();
        return false;
    }
    return true;
}

void SCRIPT_METHOD_FRAME::ReadValue(i32 k, void* out, const COM_CLASS_DESCRIPTOR* descriptor) const
{
    if (out == nullptr || descriptor == nullptr || descriptor->GetInstanceSize() <= 0)
        return;
    const i32 size = descriptor->GetInstanceSize();
    const i32 index = ParameterIndex(k);
    const void* payload =
        index >= 1 ? GetValuePayload(_call._state, index, descriptor->GetClassId(), size) : nullptr;
    if (payload != nullptr)
        std::memcpy(out, payload, static_cast<size_t>(size));
    else
        std::memset(out, 0, static_cast<size_t>(size));
}

void* SCRIPT_METHOD_FRAME::ReadLightUserdata(i32 k) const
{
    const i32 index = ParameterIndex(k);
    return index >= 1 ? _call.GetLightUserdata(index) : nullptr;
}

int SCRIPT_METHOD_FRAME::PushBool(bool value)
{
    if (!ScriptCheckStack(_call._state, 1))
        return 0;
    lua_pushboolean(_call._state, value);
    return 1;
}

int SCRIPT_METHOD_FRAME::PushInt(i32 value)
{
    if (!ScriptCheckStack(_call._state, 1))
        return 0;
    lua_pushinteger(_call._state, value);
    return 1;
}

int SCRIPT_METHOD_FRAME::PushFloat(float value)
{
    if (!ScriptCheckStack(_call._state, 1))
        return 0;
    lua_pushnumber(_call._state, value);
    return 1;
}

int SCRIPT_METHOD_FRAME::PushString(const STRING& value)
{
    if (!ScriptCheckStack(_call._state, 1))
        return 0;
    lua_pushlstring(_call._state, value.GetData(), static_cast<size_t>(value.GetLength()));
    return 1;
}

int SCRIPT_METHOD_FRAME::PushValue(const void* value, const COM_CLASS_DESCRIPTOR* descriptor)
{
    return PushValueObject(_call._state, value, descriptor) ? 1 : 0;
}

int SCRIPT_METHOD_FRAME::PushHandle(const COM_HANDLE& handle)
{
    return PushComHandle(_call, handle) ? 1 : 0;
}

int SCRIPT_METHOD_FRAME::PushDefault()
{
    const COM_METHOD_DESCRIPTOR* method = MethodOf(_call._class, _call._methodIndex);
    if (method == nullptr || method->_result == nullptr || method->_result->_type == nullptr)
        return 0;
    const COM_CLASS_DESCRIPTOR* type = method->_result->_type;
    switch (type->GetClassId())
    {
    case CLASS_BOOL:
        return PushBool(false);
    case CLASS_CHAR:
    case CLASS_FLOAT:
    case CLASS_INT:
    case CLASS_SHORT:
        return PushFloat(0.0f);
    case CLASS_STRING:
        return PushString(STRING());
    default:
        break;
    }
    if (type->HasInstances())
    {
        if (!ScriptCheckStack(_call._state, 1))
            return 0;
        lua_pushnil(_call._state);
        return 1;
    }
    return PushValue(nullptr, type);
}
} // namespace KMT
