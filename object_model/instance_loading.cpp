// Objects behind instance records (creation, release, detaching) and their loading: starting
// the load jobs of stored records and waiting for them.
#include "object_model/instance_loading.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_destroyer.h"
#include "object_model/com_instance.h"
#include "object_model/com_script_hooks.h"
#include "object_model/com_service.h"
#include "object_model/communicator.h"
#include "object_model/communicator_container.h"

#include "kernel/thread.h"
#include "platform/time/clock.h"

namespace KMT
{
namespace
{
constexpr i32 CLASS_PARTITION_OTHER = 1024;
constexpr i32 CLASS_ANIM_EVENTS = 2212;
constexpr u32 ANIM_EVENTS_EMPTY_SIZE = 29;
constexpr i32 CLASS_TEXTURE_FILE_RAW = 2229;
constexpr i32 CLASS_TEXTURE_FILE_RAW_LOD = 2230;

bool IsClassWithoutRead(i32 classId, u32 storedSize)
{
    return (classId == CLASS_ANIM_EVENTS && storedSize == ANIM_EVENTS_EMPTY_SIZE) ||
           classId == CLASS_TEXTURE_FILE_RAW || classId == CLASS_TEXTURE_FILE_RAW_LOD;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Objects of instance records

COMMUNICATOR* COM_INSTANCE::CreateObject(COM_CLASS_DESCRIPTOR* descriptor)
{
    if (descriptor == nullptr || descriptor->GetMethodNative(0) == nullptr)
        return nullptr;
    void* memory = descriptor->AllocateInstance(_classId, _instanceId);
    descriptor->CallMethod(0, memory, nullptr, this);
    COMMUNICATOR* object = static_cast<COMMUNICATOR*>(memory);
    object->SetInstance(this);
    // Two threads may create at once: the first stored wins, the other object is undone.
    COMMUNICATOR* expected = nullptr;
    if (!_object.compare_exchange_strong(expected, object, std::memory_order_acq_rel))
    {
        descriptor->CallMethod(1, object, nullptr, nullptr);
        descriptor->FreeInstance(object);
        return expected;
    }
    return object;
}

void COM_INSTANCE::DestroyObject(COMMUNICATOR* object)
{
    COM_CLASS_DESCRIPTOR* descriptor = object->GetClass();
    if (descriptor == nullptr)
        descriptor = GetInstantiableClassDescriptor(_classId);
    if (descriptor == nullptr)
        return; // unknown class: nothing knows how to undo the object
    descriptor->CallMethod(1, object, nullptr, nullptr);
    descriptor->FreeInstance(object);
}

COMMUNICATOR* COM_INSTANCE::GetObject()
{
    if (COMMUNICATOR* object = PeekObject())
        return object;
    COM_CLASS_DESCRIPTOR* descriptor = GetInstantiableClassDescriptor(_classId);
    if (descriptor == nullptr || (descriptor->GetClassFlags() & COM_CLASS_DESCRIPTOR::CLASS_ABSTRACT) != 0)
        return nullptr;
    return CreateObject(descriptor);
}

COMMUNICATOR* COM_INSTANCE::GetObjectOnUse()
{
    if (HasAnyFlag(FLAG_RESIDENT))
        return GetObject();
    return GetLoadedObject(0, FLT_MAX, 0, nullptr);
}

void COM_INSTANCE::SetReadyWithoutLoad()
{
    ClearFlags(FLAG_LOAD_PENDING);
    SetFlags(FLAG_READY);
}

COMMUNICATOR* COM_INSTANCE::GetLoadedObject(i32 queue, float priority, u8 front, LOADING_JOB* companion)
{
    if (IsReady())
        return PeekObject();
    COM_STORED_INSTANCE* stored = AsStored();
    if (stored == nullptr)
    {
        // Resident records have nothing to read.
        COMMUNICATOR* object = PeekObject();
        if (object == nullptr)
            object = CreateObject(GetInstantiableClassDescriptor(_classId));
        while (HasAnyFlag(FLAG_BUSY))
            YieldThread();
        StartLoad(queue, priority, front, companion);
        return PeekObject();
    }
    SpinAcquireFlag(stored->_loadFlag);
    if (HasAnyFlag(FLAG_LOAD_PENDING) && queue == 0 && !HasAnyFlag(FLAG_CONTAINER_MEMBER))
    {
        // Release the flag before waiting: the job that completes the record never takes it,
        // but a second waiter on this record must be able to reach the same wait.
        SpinReleaseFlag(stored->_loadFlag);
        StartLoad(0, priority, front, nullptr);
        WaitLoaded();
    }
    else
    {
        if (PeekObject() == nullptr)
            CreateObject(GetInstantiableClassDescriptor(_classId));
        while (HasAnyFlag(FLAG_BUSY))
            YieldThread();
        if (_classId == CLASS_ANIM_EVENTS && _storedSize == ANIM_EVENTS_EMPTY_SIZE)
            SetReadyWithoutLoad();
        else
        {
            SpinReleaseFlag(stored->_loadFlag);
            // A container member's data come with its data container, whose load is waited for.
            if (!HasAnyFlag(FLAG_CONTAINER_MEMBER) && _classId != CLASS_TEXTURE_FILE_RAW &&
                _classId != CLASS_TEXTURE_FILE_RAW_LOD)
                StartLoad(queue, priority, front, companion);
            if (queue == 0)
                WaitLoaded();
            SpinAcquireFlag(stored->_loadFlag);
        }
        SpinReleaseFlag(stored->_loadFlag);
    }
    // A record whose load failed or was cancelled keeps its object as constructed.
    return PeekObject();
}

void COM_INSTANCE::LockLoad()
{
    if (COM_STORED_INSTANCE* stored = AsStored())
        stored->_jobLock.Lock();
}

void COM_INSTANCE::UnlockLoad()
{
    if (COM_STORED_INSTANCE* stored = AsStored())
        stored->_jobLock.Unlock();
}

void COM_INSTANCE::SetLoadJob(LOADING_JOB* job)
{
    if (COM_STORED_INSTANCE* stored = AsStored())
    {
        stored->_jobLock.Lock();
        stored->_pendingJob = job;
        stored->_jobLock.Unlock();
    }
}

LOADING_JOB* COM_INSTANCE::GetLoadJob() const
{
    const COM_STORED_INSTANCE* stored = AsStored();
    return stored != nullptr ? stored->_pendingJob : nullptr;
}

void COM_INSTANCE::StartLoad(i32 queue, float priority, u8 front, LOADING_JOB* companion)
{
    COM_STORED_INSTANCE* stored = AsStored();
    if (!HasAnyFlag(FLAG_ARCHIVE_BACKED) || stored == nullptr)
    {
        if (!HasAnyFlag(FLAG_CONTAINER_MEMBER))
            SetReadyWithoutLoad();
        return;
    }
    if (stored->_location == NO_LOCATION || _storedSize == 0)
    {
        SetReadyWithoutLoad();
        return;
    }
    // An index word above the size would read past the record: read nothing rather than wrap.
    const u32 length = _storedSize >= stored->_indexWord ? _storedSize - stored->_indexWord : 0;
    LOADING_STACK* stack = LOADING_STACK::Get();
    LOADING_JOB* waitFor = nullptr;
    stored->_jobLock.Lock();
    auto makeJob = [&]()
    {
        LOADING_JOB* job = LOADING_JOB::Create();
        job->SetInstance(this);
        if (companion != nullptr)
        {
            job->_companion = companion;
            companion->_companionBack = job;
        }
        job->SetRange(stored->_location, length, nullptr);
        job->_priority = priority;
        stored->SetLoadFailed(false);
        ClearFlags(FLAG_LOAD_CANCELLED);
        SetFlags(FLAG_LOAD_PENDING);
        return job;
    };
    if (queue != 0)
    {
        LOADING_JOB* job = makeJob();
        if (stored->_pendingJob != nullptr)
        {
            job->_queueIndex = queue;
            LOADING_JOB::AddFollower(stored->_pendingJob, job);
        }
        else
        {
            stored->_pendingJob = job;
            stack->QueueJob(queue, job, front);
        }
    }
    else if (stored->_pendingJob != nullptr)
    {
        LOADING_JOB* job = stored->_pendingJob;
        job->Lock();
        // A job already running is not queued again; it is simply waited for.
        if (!IsReady())
            stack->MoveToFront(job, 0);
        waitFor = job;
        job->Unlock();
    }
    else if (!IsReady())
    {
        LOADING_JOB* job = makeJob();
        stored->_pendingJob = job;
        stack->QueueJob(0, job, front);
        waitFor = job;
    }
    stored->_jobLock.Unlock();
    if (queue == 0 && waitFor != nullptr)
        WaitForLoad(PeekObject());
}

void COM_INSTANCE::QueueLoad(LOADING_GROUP* group, float priority)
{
    if (IsReady())
        return;
    COM_STORED_INSTANCE* stored = AsStored();
    if (stored == nullptr)
    {
        GetLoadedObject();
        return;
    }
    SpinAcquireFlag(stored->_loadFlag);
    if (PeekObject() == nullptr)
        CreateObject(GetInstantiableClassDescriptor(_classId));
    if (stored->_location != NO_LOCATION && _storedSize != 0 && !IsClassWithoutRead(_classId, _storedSize) &&
        _storedSize >= stored->_indexWord)
    {
        LOADING_JOB* job = LOADING_JOB::Create();
        job->SetInstance(this);
        job->SetRange(stored->_location, _storedSize - stored->_indexWord, nullptr);
        job->_priority = priority;
        stored->_jobLock.Lock();
        SetFlags(FLAG_LOAD_PENDING);
        if (stored->_pendingJob != nullptr)
            LOADING_JOB::AddFollower(stored->_pendingJob, job);
        else
            stored->_pendingJob = job;
        stored->_jobLock.Unlock();
        group->AddJob(job);
    }
    else
        SetReadyWithoutLoad();
    SpinReleaseFlag(stored->_loadFlag);
}

LOADING_JOB* COM_INSTANCE::CreateLoadJob(float priority)
{
    COM_STORED_INSTANCE* stored = AsStored();
    if (stored == nullptr)
        return nullptr;
    if (PeekObject() == nullptr)
        CreateObject(GetInstantiableClassDescriptor(_classId));
    while (HasAnyFlag(FLAG_BUSY))
        YieldThread();
    LOADING_JOB* job = LOADING_JOB::Create();
    job->SetInstance(this);
    const u32 length = _storedSize >= stored->_indexWord ? _storedSize - stored->_indexWord : 0;
    job->SetRange(stored->_location, length, nullptr);
    job->_priority = priority;
    SetLoadJob(job);
    return job;
}

void COM_INSTANCE::WaitLoaded()
{
    if (!HasAnyFlag(FLAG_ARCHIVE_BACKED) || PeekObject() == nullptr || IsPartition())
        return;
    LOADING_STACK* stack = LOADING_STACK::Get();
    // A failed or cancelled job also ends the wait.
    while (!HasAnyFlag(FLAG_LOADED))
    {
        if (!(stack->MayPumpHere() && stack->PumpOnce()))
            YieldThread();
    }
}

void WaitForLoad(COMMUNICATOR* object)
{
    if (object == nullptr)
        return;
    COM_INSTANCE* record = object->GetInstance();
    if (record == nullptr || record->IsReady())
        return;
    LOADING_STACK* stack = LOADING_STACK::Get();
    constexpr u32 DONE = COM_INSTANCE::FLAG_READY | COM_INSTANCE::FLAG_LOAD_CANCELLED;
    // With no loading thread the waiting thread does the work itself; a wait that its own pump
    // ends at once never shows.
    if (stack->MayPumpHere() && stack->PumpOnce() && record->HasAnyFlag(DONE))
        return;
    STRING text;
    const COM_CLASS_DESCRIPTOR* descriptor = object->GetClass();
    text.Format("%s(%d)::%s(%d)", descriptor ? descriptor->GetName() : "", record->GetClassId(),
                record->GetName().GetData(), record->GetInstanceId());
    stack->SetCurrentWaitText(text);
    const COM_RENDER_HOOKS& render = GetComRenderHooks();
    while (!record->HasAnyFlag(DONE))
    {
        if (render._flushWhileWaiting != nullptr)
            render._flushWhileWaiting();
        if (stack->MayPumpHere() && stack->PumpOnce())
            continue;
        SleepMilliseconds(1);
    }
}

bool COM_INSTANCE::IsDataContainer() const
{
    if (const COMMUNICATOR* object = PeekObject())
    {
        if (object->GetClass() != nullptr)
            return object->GetClass()->IsDataContainerClass();
    }
    const COM_CLASS_DESCRIPTOR* descriptor = GetInstantiableClassDescriptor(_classId);
    return descriptor != nullptr && descriptor->IsA(CLASS_DATA_CONTAINER);
}

bool COM_INSTANCE::IsPartition() const
{
    const COM_CLASS_DESCRIPTOR* descriptor = GetClassDescriptor();
    return descriptor != nullptr &&
           (descriptor->IsA(CLASS_COMMUNICATOR_PARTITION) || descriptor->IsA(CLASS_PARTITION_OTHER));
}

void COM_INSTANCE::FinishContainerLoad(LOADING_JOB* job, void* argument)
{
    (void)argument;
    // Containers queue their stored contents as followers of this job. Data containers complete
    // through the loading subsystem, which this build does not have yet.
    COMMUNICATOR* object = PeekObject();
    if (object == nullptr || object->GetClass() == nullptr || !object->GetClass()->IsContainerClass())
        return;
    static_cast<COMMUNICATOR_CONTAINER*>(object)->FollowContentLoads(job);
}

void COM_INSTANCE::ReleaseObject()
{
    COMMUNICATOR* object = PeekObject();
    if (object == nullptr)
        return;
    SetObjectPointer(nullptr);
    ClearFlags(FLAG_CHUNKS_READ | FLAG_READY | FLAG_OBJECT_KEPT);
    DestroyObject(object);
    if (HasAnyFlag(FLAG_CONTAINER_MEMBER) && !HasAnyFlag(FLAG_MEMORY_DATABASE))
    {
        COM_SERVICE* service = COM_SERVICE::Get();
        COM_LOCATION location;
        if (service != nullptr && service->FindLocation(_classId, _instanceId, location))
        {
            _storedSize = location._size;
            ClearFlags(FLAG_CONTAINER_MEMBER);
        }
    }
}

void COM_INSTANCE::ReleaseObjectLocked()
{
    SpinAcquireFlag(_busyFlag);
    SetFlags(FLAG_BUSY);
    ReleaseObject();
    ClearFlags(FLAG_BUSY);
    SpinReleaseFlag(_busyFlag);
}

void COM_INSTANCE::DetachObject()
{
    COMMUNICATOR* object = PeekObject();
    if (object == nullptr)
        return;
    COM_CLASS_DESCRIPTOR* descriptor = GetInstantiableClassDescriptor(_classId);
    if (descriptor == nullptr)
        return;
    COM_INSTANCE* holder = descriptor->NewInstance(nullptr, false);
    if (holder == nullptr)
        return;
    const bool wasReady = IsReady();
    SetObjectPointer(nullptr);
    ClearFlags(FLAG_CHUNKS_READ | FLAG_READY | FLAG_OBJECT_KEPT);
    // The holder may have made an object of its own when created; it gives way to ours.
    if (COMMUNICATOR* own = holder->PeekObject())
    {
        holder->SetObjectPointer(nullptr);
        holder->DestroyObject(own);
    }
    object->SetInstance(holder);
    holder->SetObjectPointer(object);
    holder->SetFlags(FLAG_DETACHED_HOLDER);
    if (wasReady)
    {
        holder->SetFlags(FLAG_READY);
        holder->ClearFlags(FLAG_LOAD_PENDING);
    }
    object->OnInstanceMoved(holder);
    if (COM_DESTROYER* destroyer = COM_DESTROYER::Get())
    {
        // Out of the table first, as a released record would be.
        descriptor->RemoveInstance(holder);
        u8 keep = 1;
        destroyer->QueueInstance(holder, keep);
    }
}
} // namespace KMT
