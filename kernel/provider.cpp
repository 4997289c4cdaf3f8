// PROVIDER: forwards to the object services through the kernel hooks, fixed texts before.
#include "kernel/provider.h"

#include "kernel/kernel_hooks.h"
#include "core/manager_registry.h"

namespace KMT
{
PROVIDER* PROVIDER::s_instance = nullptr;

PROVIDER* PROVIDER::Create()
{
    if (s_instance == nullptr)
        s_instance = new PROVIDER();
    return s_instance;
}

void PROVIDER::Destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

bool PROVIDER::Register()
{
    return RegisterManager("PROVIDER", this);
}

bool PROVIDER::IsCatalogClass(u32 classId)
{
    const KERNEL_HOOKS& hooks = GetKernelHooks();
    return hooks._isCatalogClass != nullptr && hooks._isCatalogClass(classId);
}

void PROVIDER::LookupInstance(u32 classId, u32 instanceId, void* out)
{
    const KERNEL_HOOKS& hooks = GetKernelHooks();
    if (hooks._lookupInstance != nullptr)
        hooks._lookupInstance(classId, instanceId, out);
}

STRING& PROVIDER::GetTypeName(STRING& out, u32 classId)
{
    const KERNEL_HOOKS& hooks = GetKernelHooks();
    if (hooks._getClassName != nullptr && hooks._getClassName(out, classId))
        return out;
    out.Format("ComServiceUnavailable_TypeID_%d", static_cast<i32>(classId));
    return out;
}

STRING& PROVIDER::GetInstanceName(STRING& out, u32 classId, u32 instanceId)
{
    const KERNEL_HOOKS& hooks = GetKernelHooks();
    if (hooks._getInstanceName != nullptr && hooks._getInstanceName(out, classId, instanceId))
        return out;
    out.Format("DatabaseServiceUnavailable_Type_%d_ID_%d", static_cast<i32>(classId),
               static_cast<i32>(instanceId));
    return out;
}
} // namespace KMT
