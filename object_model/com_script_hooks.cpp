// The object model's side of the hooks: the operations that forward to the VM, the renderer's
// hooks.
#include "object_model/com_script_hooks.h"

#include "object_model/com_declarations.h"

namespace KMT
{
namespace
{
COM_SCRIPT_HOOKS s_hooks;
COM_RENDER_HOOKS s_renderHooks;
} // namespace

void SetComRenderHooks(const COM_RENDER_HOOKS& hooks)
{
    s_renderHooks = hooks;
}

const COM_RENDER_HOOKS& GetComRenderHooks()
{
    return s_renderHooks;
}

void SetComScriptHooks(const COM_SCRIPT_HOOKS& hooks)
{
    s_hooks = hooks;
}

const COM_SCRIPT_HOOKS& GetComScriptHooks()
{
    return s_hooks;
}

bool COM_CLASS_DESCRIPTOR::CallMethodFromScript(i32 index, const COM_HANDLE* handle, lua_State* state)
{
    return s_hooks._callMethodFromScript != nullptr &&
           s_hooks._callMethodFromScript(this, index, handle, state);
}

bool COM_PROPERTY::GetViaScript(const COM_HANDLE* handle, COM_CLASS_DESCRIPTOR* descriptor, void* result,
                                lua_State* state) const
{
    return s_hooks._getViaScript != nullptr && s_hooks._getViaScript(this, handle, descriptor, result, state);
}

bool COM_PROPERTY::SetViaScript(const COM_HANDLE* handle, COM_CLASS_DESCRIPTOR* descriptor, const void* value,
                                lua_State* state) const
{
    return s_hooks._setViaScript != nullptr && s_hooks._setViaScript(this, handle, descriptor, value, state);
}

bool COM_PROPERTY::CallGetter(const COM_HANDLE* handle, COM_CLASS_DESCRIPTOR* descriptor,
                              lua_State* state) const
{
    return s_hooks._callGetter != nullptr && s_hooks._callGetter(this, handle, descriptor, state);
}

bool COM_ARGUMENT_PACK::PushFromScript(lua_State* state, i32 index, const COM_METHOD_PARAMETER* parameter)
{
    return s_hooks._pushFromScript != nullptr && s_hooks._pushFromScript(*this, state, index, parameter);
}
} // namespace KMT
