// The communicator variables: the object's variable store (made on first use, released with the
// object) and the natives of its twenty script methods, all through the variable hooks.
#include "object_model/com_variable_hooks.h"

#include "object_model/class_declaration.h"
#include "object_model/class_ids.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance_access.h"
#include "object_model/communicator.h"

#include "kernel/module.h"
#include "core/array.h"

#include <bit>

namespace KMT
{
namespace
{
COM_VARIABLE_HOOKS s_hooks;

// The float answered for a missing variable: 666.003.
constexpr u32 MISSING_FLOAT_BITS = 0x44268031u;
constexpr i32 MISSING_INT = 7777;
} // namespace

void SetComVariableHooks(const COM_VARIABLE_HOOKS& hooks)
{
    s_hooks = hooks;
}

const COM_VARIABLE_HOOKS& GetComVariableHooks()
{
    return s_hooks;
}

COM_VARIABLE_CALL::COM_VARIABLE_CALL(i32 methodIndex)
    : _int(methodIndex == METHOD_GET_VARIABLE_INT ? MISSING_INT : -1),
      _float(std::bit_cast<float>(MISSING_FLOAT_BITS))
{
}

// ---------------------------------------------------------------------------------------------

VARIABLE_STORE* COMMUNICATOR::GetVariableContainer()
{
    if (_variables == nullptr && s_hooks._createStore != nullptr)
        _variables = s_hooks._createStore(this, _instance ? ComInstanceName(_instance) : STRING());
    return _variables;
}

VARIABLE_ENTRY* COMMUNICATOR::FindVariable(const STRING& path) const
{
    if (_variables == nullptr || s_hooks._findVariable == nullptr)
        return nullptr;
    return s_hooks._findVariable(_variables, path);
}

void COMMUNICATOR::ExposePropertiesAsVariables(const COM_CLASS_DESCRIPTOR* cls)
{
    VARIABLE_STORE* store = GetVariableContainer();
    if (store == nullptr || cls == nullptr || s_hooks._exposeField == nullptr)
        return;
    for (const COM_PROPERTY* property : cls->GetProperties())
    {
        if (property->_type == nullptr || property->_offset < 0)
            continue;
        s_hooks._exposeField(store, property->GetName(), property->_type->GetClassId(),
                             reinterpret_cast<u8*>(this) + property->_offset);
    }
}

void COMMUNICATOR::CopyVariablesFrom(const COMMUNICATOR& other)
{
    if (other._variables == nullptr || s_hooks._copyVariables == nullptr)
        return;
    if (VARIABLE_STORE* store = GetVariableContainer())
        s_hooks._copyVariables(other._variables, store, this);
}

void COMMUNICATOR::ShareVariableContainer(VARIABLE_STORE* store)
{
    DropVariableContainer();
    _variables = store;
    _flags2 |= FLAG2_VARIABLES_NOT_OWNED;
}

void COMMUNICATOR::RenameVariableContainer(const STRING& name)
{
    if (_variables != nullptr && (_flags2 & FLAG2_VARIABLES_NOT_OWNED) == 0 &&
        s_hooks._renameStore != nullptr)
        s_hooks._renameStore(_variables, name);
}

void COMMUNICATOR::ReleaseVariables()
{
    if (const ARRAY<MODULE*>* modules = GetModuleList())
    {
        for (MODULE* module : *modules)
        {
            // Stop runs the module's own stop hook and marks it stopped.
            if (module != nullptr && module->GetState() == MODULE_STARTED)
                module->Stop();
        }
    }
    DropVariableContainer();
}

void COMMUNICATOR::DropVariableContainer()
{
    if (_variables != nullptr && (_flags2 & FLAG2_VARIABLES_NOT_OWNED) == 0 &&
        s_hooks._destroyStore != nullptr)
        s_hooks._destroyStore(_variables);
    _variables = nullptr;
    _flags2 &= static_cast<u8>(~FLAG2_VARIABLES_NOT_OWNED);
}

// ---------------------------------------------------------------------------------------------
// Natives: (self handle, COM_VARIABLE_CALL* in and out, null). A self without an instance, or
// whose object cannot be had, leaves the call's not-found result.

template <i32 INDEX> i64 VariableMethod(void* self, void* call, void*)
{
    COM_INSTANCE* record = self ? ComHandleInstance(*static_cast<const COM_HANDLE*>(self)) : nullptr;
    COMMUNICATOR* object = record ? ComInstanceObjectOnUse(record) : nullptr;
    if (object == nullptr || call == nullptr)
        return 0;
    if (s_hooks._runMethod != nullptr)
        s_hooks._runMethod(INDEX, object, *static_cast<COM_VARIABLE_CALL*>(call));
    return 1;
}

void DeclareCommunicatorVariableMethods(COM_CLASS_DESCRIPTOR* d, COM_NATIVE_FUNCTION disableGameSave)
{
    constexpr i16 KIND = 4;
    const COM_METHOD_ROW methods[] = {
        {"HasVariable", KIND, nullptr, VariableMethod<METHOD_HAS_VARIABLE>, {CLASS_STRING}, CLASS_INT},
        {"GetVariableBool",
         KIND,
         nullptr,
         VariableMethod<METHOD_GET_VARIABLE_BOOL>,
         {CLASS_STRING},
         CLASS_BOOL},
        {"GetVariableInt", KIND, nullptr, VariableMethod<METHOD_GET_VARIABLE_INT>, {CLASS_STRING}, CLASS_INT},
        {"GetVariableFloat",
         KIND,
         nullptr,
         VariableMethod<METHOD_GET_VARIABLE_FLOAT>,
         {CLASS_STRING},
         CLASS_FLOAT},
        {"GetVariableCRC32",
         KIND,
         nullptr,
         VariableMethod<METHOD_GET_VARIABLE_CRC32>,
         {CLASS_STRING},
         CLASS_INT},
        {"SetVariableBool",
         KIND,
         nullptr,
         VariableMethod<METHOD_SET_VARIABLE_BOOL>,
         {CLASS_STRING, CLASS_BOOL},
         CLASS_RESERVED},
        {"SetVariableInt",
         KIND,
         nullptr,
         VariableMethod<METHOD_SET_VARIABLE_INT>,
         {CLASS_STRING, CLASS_INT},
         CLASS_RESERVED},
        {"SetVariableFloat",
         KIND,
         nullptr,
         VariableMethod<METHOD_SET_VARIABLE_FLOAT>,
         {CLASS_STRING, CLASS_FLOAT},
         CLASS_RESERVED},
        {"SetVariableCRC32",
         KIND,
         nullptr,
         VariableMethod<METHOD_SET_VARIABLE_CRC32>,
         {CLASS_STRING, CLASS_STRING},
         CLASS_RESERVED},
        {"DumpVariables", KIND, nullptr, VariableMethod<METHOD_DUMP_VARIABLES>, {}, CLASS_RESERVED},
        {"AddLocalVariableBool",
         KIND,
         nullptr,
         VariableMethod<METHOD_ADD_LOCAL_VARIABLE_BOOL>,
         {CLASS_STRING, CLASS_BOOL},
         CLASS_RESERVED},
        {"AddLocalVariableInt",
         KIND,
         nullptr,
         VariableMethod<METHOD_ADD_LOCAL_VARIABLE_INT>,
         {CLASS_STRING, CLASS_INT},
         CLASS_RESERVED},
        {"AddLocalVariableFloat",
         KIND,
         nullptr,
         VariableMethod<METHOD_ADD_LOCAL_VARIABLE_FLOAT>,
         {CLASS_STRING, CLASS_FLOAT},
         CLASS_RESERVED},
        {"RemoveLocalVariable",
         KIND,
         nullptr,
         VariableMethod<METHOD_REMOVE_LOCAL_VARIABLE>,
         {CLASS_STRING},
         CLASS_RESERVED},
        {"RemoveLocalVariables",
         KIND,
         nullptr,
         VariableMethod<METHOD_REMOVE_LOCAL_VARIABLES>,
         {},
         CLASS_RESERVED},
        {"FullDump", KIND, nullptr, VariableMethod<METHOD_FULL_DUMP>, {CLASS_STRING}, CLASS_RESERVED},
        {"DisableGameSave", KIND, nullptr, disableGameSave, {}, CLASS_RESERVED},
        {"AddLocalVariableString",
         KIND,
         nullptr,
         VariableMethod<METHOD_ADD_LOCAL_VARIABLE_STRING>,
         {CLASS_STRING, CLASS_STRING},
         CLASS_RESERVED},
        {"SetVariableString",
         KIND,
         nullptr,
         VariableMethod<METHOD_SET_VARIABLE_STRING>,
         {CLASS_STRING, CLASS_STRING},
         CLASS_RESERVED},
        {"GetVariableString",
         KIND,
         nullptr,
         VariableMethod<METHOD_GET_VARIABLE_STRING>,
         {CLASS_STRING},
         CLASS_STRING},
    };
    AddMethodRows(d, methods);
}
} // namespace KMT
