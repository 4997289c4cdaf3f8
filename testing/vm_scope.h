// The script VM for one test, on the services it needs; destroyed at the end of the scope, so
// each test starts with fresh states. A header: the test programs that use it link the scripts.
#pragma once

#include "script/script_call.h"
#include "script/script_services.h"
#include "script/vm_service.h"
#include "testing/object_model_scope.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <string>

namespace KMT::TESTING
{
class VM_SCOPE
{
public:
    // What the VM runs on: the class module alone, the object model's services too, or those and
    // the script interface manager.
    enum class SERVICES : u8
    {
        CLASSES,
        OBJECT_MODEL,
        INTERFACES,
    };

    explicit VM_SCOPE(SERVICES services = SERVICES::CLASSES)
    {
        KERNEL_CLASS_MODULE::Create();
        if (services != SERVICES::CLASSES)
            EnsureObjectModel();
        if (services == SERVICES::INTERFACES)
            SCRIPT_INTERFACE_MANAGER::Create();
        VM_SERVICE::Create();
    }
    ~VM_SCOPE() { VM_SERVICE::Destroy(); }
    VM_SCOPE(const VM_SCOPE&) = delete;
    VM_SCOPE& operator=(const VM_SCOPE&) = delete;

    VM_SERVICE* GetService() const { return VM_SERVICE::Get(); }
    lua_State* GetState(i32 index = 0) const { return VM_SERVICE::Get()->GetState(index); }
};

// Runs the text on the state; a failure is a test failure carrying the script's message.
inline i32 RunScript(lua_State* state, const std::string& text)
{
    STRING error;
    const i32 status = SCRIPT_CALL(state).RunBuffer(text.c_str(), static_cast<i32>(text.size()), &error);
    EXPECT_EQ(status, 0) << error.GetData();
    return status;
}

// The global's text (a number as its text), empty when it is neither.
inline std::string GlobalText(lua_State* state, const char* name)
{
    lua_getglobal(state, name);
    std::string text = lua_isstring(state, -1) ? lua_tostring(state, -1) : "";
    lua_pop(state, 1);
    return text;
}
} // namespace KMT::TESTING
