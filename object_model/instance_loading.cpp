// Objects behind instance records (creation, release, detaching) and their loading: the load
// jobs of stored records, their queues and the waits for them.
#include "object_model/instance_loading.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_database.h"
#include "object_model/com_destroyer.h"
#include "object_model/com_instance.h"
#include "object_model/com_script_hooks.h"
#include "object_model/com_service.h"
#include "object_model/communicator.h"
#include "object_model/communicator_container.h"

#include "core/chunk_stream.h"
#include "core/mem.h"
#include "core/wait_objects.h"
#include "kernel/io/file.h"
#include "kernel/thread.h"
#include "platform/time/clock.h"

#include <cstdarg>
#include <new>

namespace KMT
{
namespace
{
constexpr i32 CLASS_COMMUNICATOR_PARTITION = 4;
constexpr i32 CLASS_PARTITION_OTHER = 1024;
constexpr i32 CLASS_ANIM_EVENTS = 2212;
constexpr u32 ANIM_EVENTS_EMPTY_SIZE = 29;
constexpr i32 CLASS_TEXTURE_FILE_RAW = 2229;
constexpr i32 CLASS_TEXTURE_FILE_RAW_LOD = 2230;

std::atomic<LOADING_STACK*> s_stack{nullptr};
SPIN_FLAG s_stackFlag;

// Finished jobs are kept for reuse: a load makes and frees one job, and a lone block of its size
// would otherwise take and give back a fresh page of the pool every time.
constexpr u32 SPARE_JOB_LIMIT = 64;
SPIN_FLAG s_spareFlag;
LOADING_JOB* s_spareJobs[SPARE_JOB_LIMIT];
u32 s_spareCount = 0;

constexpr u32 SMALL_RECORD_SIZE = 2048;

bool IsClassWithoutRead(i32 classId, u32 storedSize)
{
    return (classId == CLASS_ANIM_EVENTS && storedSize == ANIM_EVENTS_EMPTY_SIZE) ||
           classId == CLASS_TEXTURE_FILE_RAW || classId == CLASS_TEXTURE_FILE_RAW_LOD;
}

bool PumpAllowedHere(const LOADING_STACK* stack)
{
    return stack->_pumpSwitch != 0 &&
           (stack->_pumpThreadId == 0 || stack->_pumpThreadId == GetCurrentThreadId());
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Jobs

LOADING_JOB* LOADING_JOB::Create()
{
    void* memory = nullptr;
    SpinAcquireFlag(s_spareFlag);
    if (s_spareCount != 0)
        memory = s_spareJobs[--s_spareCount];
    SpinReleaseFlag(s_spareFlag);
    if (memory == nullptr)
        memory = MEM::Allocate(sizeof(LOADING_JOB));
    return new (memory) LOADING_JOB();
}

void LOADING_JOB::Destroy(LOADING_JOB* job)
{
    if (job == nullptr)
        return;
    job->~LOADING_JOB();
    SpinAcquireFlag(s_spareFlag);
    if (s_spareCount < SPARE_JOB_LIMIT)
    {
        s_spareJobs[s_spareCount++] = job;
        job = nullptr;
    }
    SpinReleaseFlag(s_spareFlag);
    if (job != nullptr)
        MEM::Free(job);
}

void LOADING_JOB::SetRange(u32 offset, u32 length, u8* buffer)
{
    _offset = offset;
    _length = length;
    _buffer = buffer;
}

void LOADING_JOB::AddFollower(LOADING_JOB* leader, LOADING_JOB* follower)
{
    leader->Lock();
    follower->_leader = leader;
    follower->_chain = leader->_chain;
    if (const COM_INSTANCE* instance = leader->_instance)
        follower->_chain.PushBack(
            COM_ID{static_cast<u32>(instance->GetClassId()), static_cast<u32>(instance->GetInstanceId())});
    leader->_followers.PushBack(follower);
    leader->Unlock();
}

bool LOADING_JOB::FollowsLoadOf(const COM_INSTANCE* instance) const
{
    if (instance == nullptr)
        return false;
    if (instance == _instance)
        return true;
    const u32 classId = static_cast<u32>(instance->GetClassId());
    const u32 instanceId = static_cast<u32>(instance->GetInstanceId());
    for (const COM_ID& id : _chain)
    {
        if (id._classId == classId && id._instanceId == instanceId)
            return true;
    }
    return false;
}

void LOADING_JOB::SetFailed(const char* format, ...)
{
    _failed = 1;
    va_list arguments;
    va_start(arguments, format);
    _error.FormatArguments(format, arguments);
    va_end(arguments);
}

FILE* LOADING_JOB::OpenRange()
{
    COM_STORED_INSTANCE* stored = _instance->AsStored();
    COM_DATABASE* database = _instance->GetDatabase();
    const u32 n = stored != nullptr ? stored->GetDataFileNumber() : 0;
    FILE* file = database != nullptr ? database->GetDataFile(n) : nullptr;
    STRING name;
    if (file == nullptr)
    {
        _instance->GetDebugName(name);
        SetFailed("load of %s failed: data file %u of its archive is not open", name.GetData(), n);
        return nullptr;
    }
    if (static_cast<u64>(_offset) + _length > file->GetSize())
    {
        _instance->GetDebugName(name);
        SetFailed("load of %s failed: %u bytes at offset %u lie outside its data file (%u bytes)",
                  name.GetData(), _length, _offset, file->GetSize());
        return nullptr;
    }
    return file;
}

bool LOADING_JOB::ReadBytes(FILE* file, u8* destination)
{
    STRING name;
    u32 done = 0;
    while (done < _length)
    {
        u32 count = 0;
        if (!file->ReadAtOnce(destination + done, _offset + done, _length - done, &count, true) || count == 0)
            break;
        done += count;
    }
    if (done != _length)
    {
        _instance->GetDebugName(name);
        SetFailed("load of %s failed: read %u of %u bytes at offset %u", name.GetData(), done, _length,
                  _offset);
        return false;
    }
    return true;
}

bool LOADING_JOB::Run()
{
    _started = 1;
    COM_INSTANCE* instance = _instance;
    if (_cancelled != 0 || instance == nullptr)
    {
        Complete(false);
        return false;
    }
    instance->ClearFlags(COM_INSTANCE::FLAG_LOADED);
    COMMUNICATOR* object = instance->PeekObject();
    if (object == nullptr)
        object = instance->GetObject();
    bool ok = object != nullptr;
    if (!ok)
    {
        STRING name;
        instance->GetDebugName(name);
        SetFailed("load of %s failed: its class has no object", name.GetData());
    }
    // The stated size is checked against the data file before any memory is taken for it.
    FILE* file = ok ? OpenRange() : nullptr;
    ok = file != nullptr;
    // Small records are read into the stack: most stored objects are a few hundred bytes.
    u8 local[SMALL_RECORD_SIZE];
    u8* bytes = nullptr;
    if (ok)
    {
        bytes = _buffer != nullptr             ? _buffer
                : _length <= SMALL_RECORD_SIZE ? local
                                               : static_cast<u8*>(MEM::Allocate(_length));
        if (bytes == nullptr)
        {
            STRING name;
            instance->GetDebugName(name);
            SetFailed("load of %s failed: no memory for its %u bytes", name.GetData(), _length);
        }
        ok = bytes != nullptr && ReadBytes(file, bytes);
    }
    if (ok)
    {
        CHUNK_STREAM stream(bytes, _length);
        ok = instance->ReadChunkBlocks(stream, this);
    }
    if (bytes != nullptr && bytes != _buffer && bytes != local)
        MEM::Free(bytes);
    if (ok)
    {
        // The object's content is requested once per object.
        if (!instance->HasAnyFlag(COM_INSTANCE::FLAG_OBJECT_KEPT))
        {
            instance->SetFlags(COM_INSTANCE::FLAG_OBJECT_KEPT);
            object->RequestContentLoad();
        }
        instance->FinishContainerLoad(this, nullptr);
    }
    Complete(ok);
    return ok;
}

void LOADING_JOB::Complete(bool ok)
{
    COM_INSTANCE* instance = _instance;
    LOADING_STACK* stack = LOADING_STACK::Get();
    if (!ok && _failed != 0)
    {
        stack->SetLastError(_error);
    }
    // Followers run after their leader.
    Lock();
    ARRAY<LOADING_JOB*> followers;
    followers.Swap(_followers);
    Unlock();
    for (LOADING_JOB* follower : followers)
    {
        follower->_leader = nullptr;
        stack->QueueJob(follower->_queueIndex, follower, 1);
    }
    if (instance != nullptr)
    {
        // The outcome is published under the record's job lock, so that a load started
        // meanwhile sees either this job or the finished record, never neither. Load pending
        // is cleared last: until then the destroyer leaves the record alone, so a waiter that
        // drops its last reference at once cannot free it under this thread.
        COM_STORED_INSTANCE* stored = instance->AsStored();
        instance->LockLoad();
        if (ok)
        {
            instance->ClearFlags(COM_INSTANCE::FLAG_LOAD_CANCELLED);
            instance->SetFlags(COM_INSTANCE::FLAG_LOADED | COM_INSTANCE::FLAG_READY);
        }
        else
        {
            if (stored != nullptr && _failed != 0)
                stored->SetLoadFailed(true);
            instance->SetFlags(COM_INSTANCE::FLAG_LOADED | COM_INSTANCE::FLAG_LOAD_CANCELLED);
        }
        if (instance->GetLoadJob() == this)
            instance->SetLoadJob(nullptr);
        instance->UnlockLoad();
        instance->ClearFlags(COM_INSTANCE::FLAG_LOAD_PENDING);
    }
    if (!ok)
        stack->CountFailure();
}

LOADING_GROUP::~LOADING_GROUP()
{
    for (LOADING_JOB* job : _jobs)
        LOADING_JOB::Destroy(job);
}

void LOADING_GROUP::Submit(i32 queue)
{
    LOADING_STACK* stack = LOADING_STACK::Get();
    for (LOADING_JOB* job : _jobs)
    {
        // A follower waits for its leader, which queues it when done.
        if (job->_leader == nullptr)
            stack->QueueJob(queue, job, 0);
        else
            job->_queueIndex = queue;
    }
    _jobs.Clear();
}

// ---------------------------------------------------------------------------------------------
// The stack

LOADING_STACK* LOADING_STACK::Get()
{
    LOADING_STACK* stack = s_stack.load(std::memory_order_acquire);
    if (stack != nullptr)
        return stack;
    SpinAcquireFlag(s_stackFlag);
    stack = s_stack.load(std::memory_order_acquire);
    if (stack == nullptr)
    {
        void* memory = MEM::Allocate(sizeof(LOADING_STACK));
        stack = new (memory) LOADING_STACK();
        s_stack.store(stack, std::memory_order_release);
    }
    SpinReleaseFlag(s_stackFlag);
    return stack;
}

void LOADING_STACK::Destroy()
{
    LOADING_STACK* stack = s_stack.exchange(nullptr, std::memory_order_acq_rel);
    if (stack == nullptr)
        return;
    stack->~LOADING_STACK();
    MEM::Free(stack);
}

LOADING_STACK::LOADING_STACK()
{
    void* memory = MEM::Allocate(sizeof(EVENT));
    _wake = new (memory) EVENT(true);
}

LOADING_STACK::~LOADING_STACK()
{
    StopThread();
    _closing.store(1, std::memory_order_release);
    for (ARRAY<LOADING_JOB*>& queue : _queues)
    {
        for (LOADING_JOB* job : queue)
            LOADING_JOB::Destroy(job);
        queue.Clear();
    }
    _wake->~EVENT();
    MEM::Free(_wake);
}

LOADING_JOB* LOADING_STACK::QueueJob(i32 queue, LOADING_JOB* job, u8 front)
{
    if (_closing.load(std::memory_order_acquire) != 0)
    {
        LOADING_JOB::Destroy(job);
        return nullptr;
    }
    if (queue < 0)
        queue = 0;
    if (queue >= QUEUE_COUNT)
        queue = QUEUE_COUNT - 1;
    job->_queueIndex = queue;
    _queueLock.Lock();
    ARRAY<LOADING_JOB*>& list = _queues[queue];
    if (front != 0)
        list.Insert(list.Begin(), job);
    else
        list.PushBack(job);
    job->_queued.store(1, std::memory_order_release);
    _queueLock.Unlock();
    if (IsThreadRunning())
        _wake->Signal();
    return job;
}

bool LOADING_STACK::Withdraw(LOADING_JOB* job, bool keepFollowers)
{
    bool withdrawn = false;
    _queueLock.Lock();
    for (ARRAY<LOADING_JOB*>& list : _queues)
    {
        if (list.RemoveValue(job) != 0)
        {
            job->_queued.store(0, std::memory_order_release);
            withdrawn = true;
        }
    }
    _queueLock.Unlock();
    (void)keepFollowers; // followers are queued by their leader, never before it
    return withdrawn;
}

bool LOADING_STACK::MoveToFront(LOADING_JOB* job, i32 queue)
{
    // One step under the queue lock: a job taken by a loading thread in between must not be
    // queued a second time.
    _queueLock.Lock();
    bool withdrawn = false;
    for (ARRAY<LOADING_JOB*>& list : _queues)
        withdrawn = list.RemoveValue(job) != 0 || withdrawn;
    if (withdrawn)
    {
        job->_queueIndex = queue;
        _queues[queue].Insert(_queues[queue].Begin(), job);
    }
    _queueLock.Unlock();
    if (withdrawn && IsThreadRunning())
        _wake->Signal();
    return withdrawn;
}

LOADING_JOB* LOADING_STACK::PopJob()
{
    LOADING_JOB* job = nullptr;
    _queueLock.Lock();
    for (ARRAY<LOADING_JOB*>& list : _queues)
    {
        if (!list.IsEmpty())
        {
            job = list[0];
            list.EraseAt(0);
            job->_queued.store(0, std::memory_order_release);
            break;
        }
    }
    _queueLock.Unlock();
    return job;
}

void LOADING_STACK::RunJob(LOADING_JOB* job)
{
    job->Run();
    LOADING_JOB::Destroy(job);
}

bool LOADING_STACK::PumpOnce()
{
    LOADING_JOB* job = PopJob();
    if (job == nullptr)
        return false;
    RunJob(job);
    return true;
}

void LOADING_STACK::PumpAll()
{
    while (PumpOnce())
    {
    }
}

bool LOADING_STACK::HasQueuedJobs()
{
    _queueLock.Lock();
    bool any = false;
    for (const ARRAY<LOADING_JOB*>& list : _queues)
        any = any || !list.IsEmpty();
    _queueLock.Unlock();
    return any;
}

u32 LOADING_STACK::ThreadMain(void* argument)
{
    LOADING_STACK* stack = static_cast<LOADING_STACK*>(argument);
    while (stack->IsThreadRunning())
    {
        if (!stack->PumpOnce())
            stack->_wake->Wait(0);
    }
    return 0;
}

bool LOADING_STACK::StartThread()
{
    if (IsThreadRunning())
        return true;
    _threadRunning.store(1, std::memory_order_release);
    _thread = CreateNamedThread(&LOADING_STACK::ThreadMain, this, "Loading Thread", 2);
    if (_thread == 0)
    {
        _threadRunning.store(0, std::memory_order_release);
        return false;
    }
    return true;
}

void LOADING_STACK::StopThread()
{
    if (_thread == 0)
        return;
    _threadRunning.store(0, std::memory_order_release);
    _wake->Signal();
    WaitForThread(_thread);
    _thread = 0;
}

void LOADING_STACK::PushInstance(COM_INSTANCE* instance)
{
    _instanceLock.Lock();
    if (!_instances.Contains(instance))
        _instances.PushBack(instance);
    instance->SetFlags(COM_INSTANCE::FLAG_LISTED);
    _instanceLock.Unlock();
}

void LOADING_STACK::RemoveInstance(COM_INSTANCE* instance)
{
    _instanceLock.Lock();
    _instances.RemoveValue(instance);
    instance->ClearFlags(COM_INSTANCE::FLAG_LISTED);
    _instanceLock.Unlock();
}

u32 LOADING_STACK::GetListedInstanceCount()
{
    _instanceLock.Lock();
    const u32 count = _instances.GetCount();
    _instanceLock.Unlock();
    return count;
}

void LOADING_STACK::SetCurrentWaitText(const STRING& text)
{
    _textLock.Lock();
    _currentWaitText = text;
    _textLock.Unlock();
}

STRING LOADING_STACK::GetLastError()
{
    _textLock.Lock();
    STRING copy = _lastError;
    _textLock.Unlock();
    return copy;
}

void LOADING_STACK::SetLastError(const STRING& text)
{
    _textLock.Lock();
    _lastError = text;
    _textLock.Unlock();
}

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
        if (!(PumpAllowedHere(stack) && stack->PumpOnce()))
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
    if (PumpAllowedHere(stack) && stack->PumpOnce() && record->HasAnyFlag(DONE))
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
        if (PumpAllowedHere(stack) && stack->PumpOnce())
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
    return descriptor != nullptr && descriptor->IsA(COM_CLASS_DESCRIPTOR::ID_DATA_CONTAINER);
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
