// The few operations on instance records and handles that the class side of the object model
// uses, in one place (the records themselves are defined in com_instance.h).
#pragma once

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class COMMUNICATOR;
class COM_DATABASE;
class COM_HANDLE;
class COM_INSTANCE;
class LOADING_JOB;

u32 ComInstanceFlags(const COM_INSTANCE* record);
void ComInstanceSetFlags(COM_INSTANCE* record, u32 bits, bool on);
i32 ComInstanceClassId(const COM_INSTANCE* record);
i32 ComInstanceId(const COM_INSTANCE* record);
// The instance name; the empty text when the record has none.
const STRING& ComInstanceName(const COM_INSTANCE* record);
COM_DATABASE* ComInstanceDatabase(const COM_INSTANCE* record);
bool ComInstanceIsStored(const COM_INSTANCE* record);
// The record's object when it exists, never created or loaded.
COMMUNICATOR* ComInstanceCachedObject(const COM_INSTANCE* record);
// Object on use: created for a resident record, loaded and waited for a stored one.
COMMUNICATOR* ComInstanceObjectOnUse(COM_INSTANCE* record);
// Queues the load of a stored record as a follower of a leader job, at the highest priority.
void ComInstanceFollowLoad(COM_INSTANCE* record, LOADING_JOB* leader);
// The instance table links.
COM_INSTANCE*& ComInstanceNext(COM_INSTANCE* record);
COM_INSTANCE*& ComInstancePrevious(COM_INSTANCE* record);

COM_INSTANCE* ComHandleInstance(const COM_HANDLE& handle);
void ComHandleAssign(COM_HANDLE& handle, COM_INSTANCE* record);
void ComHandleRelease(COM_HANDLE& handle);
// The live record of those ids, else the one the communicator service finds or creates for
// them; the handle is empty when neither exists.
void ComHandleSetFromIds(COM_HANDLE& handle, u32 classId, i32 instanceId);
} // namespace KMT
