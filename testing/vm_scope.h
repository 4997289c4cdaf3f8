// The script VM for one test, on the services it needs; destroyed at the end of the scope, so
// each test starts with fresh states. A header: the test programs that use it link the scripts.
#pragma once

#include "script/script_services.h"
#include "script/vm_service.h"
#include "testing/object_model_scope.h"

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
} // namespace KMT::TESTING
