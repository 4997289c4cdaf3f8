// PROVIDER: forwards to the object services once they registered, fixed texts before.
#include "kernel/provider.h"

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
    return _catalogClass != nullptr && _catalogClass->IsClassOrDerived(classId);
}

void PROVIDER::LookupInstance(u32 classId, u32 instanceId, void* out)
{
    if (_comLookup != nullptr)
        _comLookup->LookupInstance(classId, instanceId, out);
}

STRING& PROVIDER::GetTypeName(STRING& out, u32 classId)
{
    if (_comService != nullptr)
        return _comService->GetClassName(out, classId);
    out.Format("ComServiceUnavailable_TypeID_%d", static_cast<i32>(classId));
    return out;
}

STRING& PROVIDER::GetInstanceName(STRING& out, u32 classId, u32 instanceId)
{
    if (_comService != nullptr && _databaseService != nullptr)
        return _databaseService->GetInstanceName(out, classId, instanceId);
    out.Format("DatabaseServiceUnavailable_Type_%d_ID_%d", static_cast<i32>(classId),
               static_cast<i32>(instanceId));
    return out;
}
} // namespace KMT
