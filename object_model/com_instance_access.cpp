// The class side's view of instance records and handles.
#include "object_model/com_instance_access.h"

#include "object_model/com_handle.h"
#include "object_model/com_instance.h"
#include "object_model/instance_loading.h"

#include <cfloat>

namespace KMT
{
u32 ComInstanceFlags(const COM_INSTANCE* record)
{
    return record->GetFlags();
}

void ComInstanceSetFlags(COM_INSTANCE* record, u32 bits, bool on)
{
    if (on)
        record->SetFlags(bits);
    else
        record->ClearFlags(bits);
}

i32 ComInstanceClassId(const COM_INSTANCE* record)
{
    return record->GetClassId();
}

i32 ComInstanceId(const COM_INSTANCE* record)
{
    return record->GetInstanceId();
}

const STRING& ComInstanceName(const COM_INSTANCE* record)
{
    return record->GetName();
}

COM_DATABASE* ComInstanceDatabase(const COM_INSTANCE* record)
{
    return record->GetDatabase();
}

bool ComInstanceIsStored(const COM_INSTANCE* record)
{
    return record->IsStored();
}

COMMUNICATOR* ComInstanceCachedObject(const COM_INSTANCE* record)
{
    return record->PeekObject();
}

COMMUNICATOR* ComInstanceObjectOnUse(COM_INSTANCE* record)
{
    return record->GetObjectOnUse();
}

COM_INSTANCE*& ComInstanceNext(COM_INSTANCE* record)
{
    return record->_next;
}

COM_INSTANCE*& ComInstancePrevious(COM_INSTANCE* record)
{
    return record->_previous;
}

COM_INSTANCE* ComHandleInstance(const COM_HANDLE& handle)
{
    return handle.Get();
}

void ComHandleAssign(COM_HANDLE& handle, COM_INSTANCE* record)
{
    handle.Assign(record);
}

void ComHandleRelease(COM_HANDLE& handle)
{
    handle.Release();
}

void ComHandleSetFromIds(COM_HANDLE& handle, u32 classId, i32 instanceId)
{
    handle.Release();
    handle.SetFromIds(static_cast<i32>(classId), instanceId);
}

void ComInstanceFollowLoad(COM_INSTANCE* record, LOADING_JOB* leader)
{
    if (!leader)
        return;
    if (LOADING_JOB* job = record->CreateLoadJob(FLT_MAX))
        LOADING_JOB::AddFollower(leader, job);
}
} // namespace KMT
