// The entry points higher layers lend the object model: the script VM's (running methods and
// property accessors through a script state, packing script values, the generic Lua accessors)
// and the frame renderer's.
#pragma once

#include "object_model/com_class_descriptor.h"

#include "core/types.h"

struct lua_State;

namespace KMT
{
class COM_ARGUMENT_PACK;
class COM_HANDLE;
class COM_PROPERTY;
struct COM_METHOD_PARAMETER;

// Installed once at start-up, before any thread runs; every member may stay null (no VM: the
// callers answer false and do nothing).
struct COM_SCRIPT_HOOKS
{
    bool (*_callMethodFromScript)(COM_CLASS_DESCRIPTOR* descriptor, i32 index, const COM_HANDLE* handle,
                                  lua_State* state) = nullptr;
    bool (*_getViaScript)(const COM_PROPERTY* property, const COM_HANDLE* handle,
                          COM_CLASS_DESCRIPTOR* descriptor, void* result, lua_State* state) = nullptr;
    bool (*_setViaScript)(const COM_PROPERTY* property, const COM_HANDLE* handle,
                          COM_CLASS_DESCRIPTOR* descriptor, const void* value, lua_State* state) = nullptr;
    bool (*_callGetter)(const COM_PROPERTY* property, const COM_HANDLE* handle,
                        COM_CLASS_DESCRIPTOR* descriptor, lua_State* state) = nullptr;
    bool (*_pushFromScript)(COM_ARGUMENT_PACK& pack, lua_State* state, i32 index,
                            const COM_METHOD_PARAMETER* parameter) = nullptr;
    // The Lua functions of the generic setters and getters (entries 6 to 43 of every root class).
    COM_LUA_FUNCTION _genericSetValue = nullptr;
    COM_LUA_FUNCTION _genericGetValue = nullptr;
    // Scriptable objects (values of class 59) are known by the id their script interface is
    // registered under: the pair of a live object (false for anything else), and the object
    // registered under a pair (null when none).
    bool (*_scriptableObjectIdentity)(const void* object, u64& id, u64& contextId) = nullptr;
    void* (*_findScriptableObject)(u64 id, u64 contextId) = nullptr;
};

void SetComScriptHooks(const COM_SCRIPT_HOOKS& hooks);
const COM_SCRIPT_HOOKS& GetComScriptHooks();

// Installed by the frame renderer; null: nothing to do.
struct COM_RENDER_HOOKS
{
    // Called on every turn of a wait for a load: on the main thread, flushes the render queue
    // when it is idle or waiting, so that a load that needs the render thread cannot dead-lock
    // against the waiting main thread.
    void (*_flushWhileWaiting)() = nullptr;
};

void SetComRenderHooks(const COM_RENDER_HOOKS& hooks);
const COM_RENDER_HOOKS& GetComRenderHooks();
} // namespace KMT
