// The object model's entries behind the kernel hooks.
#include "object_model/kernel_hook_entries.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_database.h"
#include "object_model/com_handle.h"
#include "object_model/com_service.h"

namespace KMT
{
namespace
{
// The catalog class; the archive keeps only catalogs' dependency lists.
constexpr i32 CATALOG_CLASS_ID = 3;
// What the registry order answers for an empty slot: no class has it.
constexpr u32 NO_CLASS_ID = 0xFFFFFFFFu;

bool IsCatalogClass(u32 classId)
{
    const COM_CLASS_DESCRIPTOR* catalog = GetRegisteredClassDescriptor(static_cast<i32>(CATALOG_CLASS_ID));
    return catalog != nullptr && catalog->IsCatalogClass(static_cast<i32>(classId));
}

bool LookupInstance(u32 classId, u32 instanceId, void* out)
{
    if (COM_SERVICE::Get() == nullptr)
        return false;
    if (out != nullptr)
        static_cast<COM_HANDLE*>(out)->SetFromIds(static_cast<i32>(classId), static_cast<i32>(instanceId));
    return true;
}

bool GetClassName(STRING& out, u32 classId)
{
    const COM_SERVICE* service = COM_SERVICE::Get();
    if (service == nullptr)
        return false;
    out = service->GetClassName(static_cast<i32>(classId));
    return true;
}

bool GetInstanceName(STRING& out, u32 classId, u32 instanceId)
{
    COM_SERVICE* service = COM_SERVICE::Get();
    if (service == nullptr || DATABASE_SERVICE::Get() == nullptr)
        return false;
    out = service->GetInstanceName(static_cast<i32>(classId), static_cast<i32>(instanceId));
    return true;
}

u32 GetClassFlags(u32 classId)
{
    const COM_CLASS_DESCRIPTOR* descriptor = GetRegisteredClassDescriptor(static_cast<i32>(classId));
    return descriptor != nullptr ? descriptor->GetClassFlags() : 0;
}

u32 GetClassCount()
{
    const MODULE_ABC* registry = MODULE_ABC::Get();
    if (registry == nullptr)
        return 0;
    u32 count = 0;
    for (const COM_CLASS_MODULE* module : registry->GetModules())
        count += module->GetClassCount();
    return count;
}

u32 GetClassIdAt(u32 index)
{
    const MODULE_ABC* registry = MODULE_ABC::Get();
    const COM_CLASS_DESCRIPTOR* descriptor =
        registry != nullptr ? registry->GetClassDescriptorByIndex(index) : nullptr;
    return descriptor != nullptr ? static_cast<u32>(descriptor->GetClassId()) : NO_CLASS_ID;
}

bool IsClassOrDerived(u32 classId, u32 ancestorId)
{
    const COM_CLASS_DESCRIPTOR* descriptor =
        classId != NO_CLASS_ID ? GetRegisteredClassDescriptor(static_cast<i32>(classId)) : nullptr;
    return descriptor != nullptr && descriptor->IsA(static_cast<i32>(ancestorId));
}
} // namespace

KERNEL_HOOKS GetObjectModelKernelHooks()
{
    KERNEL_HOOKS hooks;
    hooks._isCatalogClass = IsCatalogClass;
    hooks._lookupInstance = LookupInstance;
    hooks._getClassName = GetClassName;
    hooks._getInstanceName = GetInstanceName;
    hooks._getClassFlags = GetClassFlags;
    hooks._getClassCount = GetClassCount;
    hooks._getClassIdAt = GetClassIdAt;
    hooks._isClassOrDerived = IsClassOrDerived;
    return hooks;
}
} // namespace KMT
