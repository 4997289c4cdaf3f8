// The loading stack: object-loading jobs (reading a stored record's bytes and running its chunk
// readers), loading groups, and the queues worked by the "Loading Thread" or by waiting threads.
#include "object_model/instance_loading.h"

#include "object_model/com_database.h"
#include "object_model/com_instance.h"
#include "object_model/communicator.h"
#include "object_model/communicator_partition.h"

#include "core/chunk_stream.h"
#include "core/mem.h"
#include "core/wait_objects.h"
#include "kernel/io/file.h"
#include "kernel/thread.h"

#include <cstdarg>
#include <new>

namespace KMT
{
namespace
{
std::atomic<LOADING_STACK*> s_stack{nullptr};
SPIN_FLAG s_stackFlag;

// Finished jobs are kept for reuse: a load makes and frees one job, and a lone block of its size
// would otherwise take and give back a fresh page of the pool every time.
constexpr u32 SPARE_JOB_LIMIT = 64;
SPIN_FLAG s_spareFlag;
LOADING_JOB* s_spareJobs[SPARE_JOB_LIMIT];
u32 s_spareCount = 0;

constexpr u32 SMALL_RECORD_SIZE = 2048;
constexpr u32 RECORD_HEADER_SIZE = 16;
constexpr u32 RECORD_HEADER_BLOCK_WORD = 12;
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

bool LOADING_JOB::SkipRecordHeader(FILE* file)
{
    STRING name;
    u8 header[RECORD_HEADER_SIZE];
    u32 count = 0;
    if (_length < RECORD_HEADER_SIZE ||
        !file->ReadAtOnce(header, _offset, RECORD_HEADER_SIZE, &count, true) || count != RECORD_HEADER_SIZE)
    {
        _instance->GetDebugName(name);
        SetFailed("load of %s failed: its 16-byte record header could not be read", name.GetData());
        return false;
    }
    // Always little-endian, whatever the reading thread swaps.
    const u32 block = static_cast<u32>(header[RECORD_HEADER_BLOCK_WORD]) |
                      static_cast<u32>(header[RECORD_HEADER_BLOCK_WORD + 1]) << 8 |
                      static_cast<u32>(header[RECORD_HEADER_BLOCK_WORD + 2]) << 16 |
                      static_cast<u32>(header[RECORD_HEADER_BLOCK_WORD + 3]) << 24;
    if (block > _length - RECORD_HEADER_SIZE)
    {
        _instance->GetDebugName(name);
        SetFailed("load of %s failed: its record header skips %u bytes of a %u-byte record", name.GetData(),
                  block, _length);
        return false;
    }
    _offset += RECORD_HEADER_SIZE + block;
    _length -= RECORD_HEADER_SIZE + block;
    return true;
}

void LOADING_JOB::SetPartRead(COMMUNICATOR_PARTITION* partition, u8* rawBuffer)
{
    _partition = partition;
    _partRecord.Assign(_instance);
    _partRawBuffer = rawBuffer;
    _partState.store(PART_PENDING, std::memory_order_release);
}

bool LOADING_JOB::Detach()
{
    _cancelled.store(1, std::memory_order_release);
    u8 expected = PART_PENDING;
    return _partState.compare_exchange_strong(expected, PART_DETACHED, std::memory_order_acq_rel);
}

void LOADING_JOB::FinishPartRead(const u8* bytes)
{
    u8 expected = PART_PENDING;
    bool heard = false;
    if (_partState.compare_exchange_strong(expected, PART_DELIVERING, std::memory_order_acq_rel))
    {
        // The partition stays alive while one of its entries holds this request, which it does
        // until one of these two calls clears it under the partition lock.
        heard = bytes != nullptr && _cancelled.load(std::memory_order_acquire) == 0
                    ? _partition->OnPartData(this, bytes, _length)
                    : _partition->ForgetRequest(this);
        _partState.store(PART_DONE, std::memory_order_release);
    }
    // Detached, or no entry holds the request any more: the read buffer is nobody else's.
    if (!heard && _partRawBuffer != nullptr)
        MEM::Free(_partRawBuffer);
    _partRawBuffer = nullptr;
    _partRecord.Release();
}

void LOADING_JOB::Drop()
{
    _started.store(1, std::memory_order_release);
    FinishPartRead(nullptr);
}

bool LOADING_JOB::RunPartRead()
{
    _started.store(1, std::memory_order_release);
    bool ok = _cancelled.load(std::memory_order_acquire) == 0 && !IsDetached() && !_partRecord.IsEmpty();
    FILE* file = ok ? OpenRange() : nullptr;
    ok = file != nullptr;
    u8* bytes = nullptr;
    if (ok)
    {
        bytes = _buffer != nullptr ? _buffer : static_cast<u8*>(MEM::Allocate(_length));
        ok = ReadBytes(file, bytes);
    }
    FinishPartRead(ok ? bytes : nullptr);
    if (bytes != nullptr && bytes != _buffer)
        MEM::Free(bytes);
    if (!ok && _failed != 0)
    {
        LOADING_STACK* stack = LOADING_STACK::Get();
        stack->SetLastError(_error);
        stack->CountFailure();
    }
    return ok;
}

bool LOADING_JOB::Run()
{
    if (IsPartRead())
        return RunPartRead();
    _started.store(1, std::memory_order_release);
    COM_INSTANCE* instance = _instance;
    if (_cancelled.load(std::memory_order_acquire) != 0 || instance == nullptr)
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
    if (ok && instance->IsPartition())
        ok = SkipRecordHeader(file);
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

LOADING_STACK* LOADING_STACK::Peek()
{
    return s_stack.load(std::memory_order_acquire);
}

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
        {
            if (job->IsPartRead())
                job->Drop();
            LOADING_JOB::Destroy(job);
        }
        queue.Clear();
    }
    _wake->~EVENT();
    MEM::Free(_wake);
}

LOADING_JOB* LOADING_STACK::QueueJob(i32 queue, LOADING_JOB* job, u8 front)
{
    if (_closing.load(std::memory_order_acquire) != 0)
    {
        // A refused part request gets no entry: its partition frees the buffer itself.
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

bool LOADING_STACK::Resubmit(LOADING_JOB* job, i32 queue, u8 front)
{
    if (queue < 0)
        queue = 0;
    if (queue >= QUEUE_COUNT)
        queue = QUEUE_COUNT - 1;
    _queueLock.Lock();
    bool moved = false;
    const bool accepted = job->_started.load(std::memory_order_acquire) == 0 &&
                          (queue < job->_queueIndex || (queue == job->_queueIndex && front != 0));
    if (accepted)
    {
        for (ARRAY<LOADING_JOB*>& list : _queues)
            moved = list.RemoveValue(job) != 0 || moved;
    }
    if (moved)
    {
        job->_queueIndex = queue;
        ARRAY<LOADING_JOB*>& list = _queues[queue];
        if (front != 0)
            list.Insert(list.Begin(), job);
        else
            list.PushBack(job);
    }
    _queueLock.Unlock();
    if (moved && IsThreadRunning())
        _wake->Signal();
    return moved;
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

bool LOADING_STACK::MayPumpHere() const
{
    return _pumpSwitch != 0 && (_pumpThreadId == 0 || _pumpThreadId == GetCurrentThreadId());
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

bool LOADING_STACK::HasWorkNow()
{
    if (!_queueLock.TryLock())
        return true;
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

STRING LOADING_STACK::GetCurrentWaitText()
{
    _textLock.Lock();
    STRING copy = _currentWaitText;
    _textLock.Unlock();
    return copy;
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
} // namespace KMT
