// The loading job base: the driver, the job graph (pre-jobs, sub-jobs, aliases) and the reads.
#include "data/loading/loading_job.h"

#include "data/loading/loading_stack.h"

#include "object_model/com_database.h"
#include "object_model/com_destroyer.h"
#include "object_model/com_instance.h"

#include "core/endian.h"
#include "core/mem.h"
#include "kernel/io/file.h"

#include <zlib.h>

#include <cstdarg>
#include <cstring>

namespace KMT
{
namespace LOADING
{
namespace
{
constexpr u32 KZIP_HEADER_STORED = 5;
constexpr u32 KZIP_HEADER_COMPRESSED = 9;

void RemoveValue(ARRAY<LOADING_JOB*>& array, LOADING_JOB* job)
{
    for (u32 i = 0; i < array.GetCount(); ++i)
    {
        if (array[i] == job)
        {
            // The last element moves into the gap.
            array[i] = array[array.GetCount() - 1];
            array.PopBack();
            return;
        }
    }
}
} // namespace

LOADING_JOB::LOADING_JOB()
{
    _completion._user = this;
}

LOADING_JOB::~LOADING_JOB()
{
    if (_ownedBuffer != nullptr && !HasFlag(JOB_BUFFER_NOT_OWNED))
        MEM::Free(_ownedBuffer);
    ReleaseAllReads();
    _aliasLock.Lock();
    if (_aliased != nullptr)
    {
        LOADING_JOB* aliased = _aliased;
        _aliased = nullptr;
        aliased->_aliasLock.Lock();
        RemoveValue(aliased->_aliases, this);
        aliased->_aliasLock.Unlock();
    }
    for (LOADING_JOB* alias : _aliases)
        alias->_aliased = nullptr;
    _aliases.Clear();
    _aliasLock.Unlock();
    _handle.Release();
}

void LOADING_JOB::Release()
{
    (void)IsObjectJob();
    (void)IsRawDataJob();
    (void)IsGpuDataJob();
    this->~LOADING_JOB();
    MEM::Free(this);
}

i32 LOADING_JOB::Step(i32 depth)
{
    (void)depth;
    return 1;
}

void LOADING_JOB::SetFailed(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    _error.FormatArguments(format, arguments);
    va_end(arguments);
}

void LOADING_JOB::SetInstance(COM_INSTANCE* instance)
{
    _instance = instance;
    _handle.Assign(instance);
    if (instance != nullptr)
    {
        _database = instance->GetDatabase();
        const COM_STORED_INSTANCE* stored = instance->AsStored();
        _dataFileNumber = stored != nullptr ? stored->GetDataFileNumber() : 0;
    }
}

void LOADING_JOB::SetRange(u32 offset, u32 size, bool notOwned)
{
    if (_database == nullptr && _instance != nullptr)
    {
        _database = _instance->GetDatabase();
        const COM_STORED_INSTANCE* stored = _instance->AsStored();
        _dataFileNumber = stored != nullptr ? stored->GetDataFileNumber() : 0;
    }
    _offset = static_cast<i32>(offset);
    _firstOffset = _offset;
    _size = size;
    SetFlag(JOB_RANGE_SET);
    if (notOwned)
        SetFlag(JOB_BUFFER_NOT_OWNED);
    else
        ClearFlag(JOB_BUFFER_NOT_OWNED);
}

void LOADING_JOB::SetPreJob(LOADING_JOB* pre)
{
    _preJob = pre;
    if (pre != nullptr)
        pre->_preJobOf = this;
}

// ---------------------------------------------------------------------------------------------
// Graph

void LOADING_JOB::AddSubJob(LOADING_JOB* parent, LOADING_JOB* sub)
{
    parent->_subJobLock.Lock();
    sub->_priority = parent->_priority;
    if (parent->HasFlag2(JOB_PROMOTED_READ))
        sub->SetFlag2(JOB_PROMOTED_READ);
    else
        sub->ClearFlag2(JOB_PROMOTED_READ);
    if (parent->_readDelay < sub->_readDelay)
        sub->_readDelay = parent->_readDelay;
    sub->_holders.PushBack(parent);
    if (sub->IsGpuDataJob())
        parent->_subJobs.PushBack(sub);
    else
        parent->_subJobs.Insert(parent->_subJobs.Begin(), sub);
    parent->_subJobLock.Unlock();
}

void LOADING_JOB::RemoveSubJob(LOADING_JOB* parent, LOADING_JOB* sub)
{
    parent->_subJobLock.Lock();
    for (u32 i = 0; i < parent->_subJobs.GetCount(); ++i)
    {
        if (parent->_subJobs[i] == sub)
        {
            parent->_subJobs.EraseAt(i);
            break;
        }
    }
    sub->_queue = nullptr;
    RemoveValue(sub->_holders, parent);
    parent->_subJobLock.Unlock();
}

void LOADING_JOB::AddAlias(LOADING_JOB* job, LOADING_JOB* alias)
{
    job->_aliasLock.Lock();
    alias->_aliasLock.Lock();
    alias->_aliased = job;
    alias->_aliasLock.Unlock();
    job->_aliases.PushBack(alias);
    job->_aliasLock.Unlock();
}

void LOADING_JOB::RemoveAlias(LOADING_JOB* job, LOADING_JOB* alias)
{
    job->_aliasLock.Lock();
    RemoveValue(job->_aliases, alias);
    alias->_aliased = nullptr;
    job->_aliasLock.Unlock();
}

u32 LOADING_JOB::GetAliasCount()
{
    _aliasLock.Lock();
    const u32 count = _aliases.GetCount();
    _aliasLock.Unlock();
    return count;
}

u32 LOADING_JOB::GetSubJobCount()
{
    _subJobLock.Lock();
    const u32 count = _subJobs.GetCount();
    _subJobLock.Unlock();
    return count;
}

LOADING_JOB* LOADING_JOB::Detach(LOADING_JOB* job, bool shallow)
{
    if (job->_holders.IsEmpty())
    {
        if (LOADING_QUEUE* queue = job->_queue)
        {
            queue->_lock.Lock();
            if (job->_queue == queue)
                queue->Unlink(job);
            queue->_lock.Unlock();
        }
        else if (LOADING_STACK* stack = LOADING_STACK::Get())
            stack->UnqueueJob(job);
    }
    else
    {
        while (!job->_holders.IsEmpty())
            RemoveSubJob(job->_holders[job->_holders.GetCount() - 1], job);
    }
    if (shallow)
        return job;
    job->_subJobLock.Lock();
    ARRAY<LOADING_JOB*> subs = job->_subJobs;
    job->_subJobLock.Unlock();
    for (LOADING_JOB* sub : subs)
        Detach(sub, false);
    job->_aliasLock.Lock();
    if (job->_aliased != nullptr)
    {
        LOADING_JOB* aliased = job->_aliased;
        job->_aliasLock.Unlock();
        RemoveAlias(aliased, job);
        return job;
    }
    for (LOADING_JOB* alias : job->_aliases)
    {
        alias->_aliasLock.Lock();
        alias->_aliased = nullptr;
        alias->_aliasLock.Unlock();
    }
    job->_aliases.Clear();
    job->_aliasLock.Unlock();
    return job;
}

void LOADING_JOB::DetachChildren(LOADING_JOB* job)
{
    job->_aliasLock.Lock();
    if (job->_aliased != nullptr)
    {
        LOADING_JOB* aliased = job->_aliased;
        job->_aliasLock.Unlock();
        RemoveAlias(aliased, job);
        return;
    }
    if (!job->_aliases.IsEmpty())
    {
        // The first alias becomes the real load; the others follow it.
        LOADING_JOB* heir = job->_aliases[0];
        heir->_aliasLock.Lock();
        heir->_aliased = nullptr;
        for (u32 i = 1; i < job->_aliases.GetCount(); ++i)
        {
            LOADING_JOB* alias = job->_aliases[i];
            alias->_aliased = heir;
            heir->_aliases.PushBack(alias);
        }
        heir->_aliasLock.Unlock();
        job->_aliases.Clear();
    }
    job->_aliasLock.Unlock();
}

void LOADING_JOB::PropagatePriority(LOADING_JOB* job)
{
    job->_subJobLock.Lock();
    for (LOADING_JOB* sub : job->_subJobs)
        PropagatePriority(sub);
    job->_subJobLock.Unlock();
    job->_readLock.Lock();
    job->_completion._priority.store(job->_priority, std::memory_order_release);
    for (AIO_REQUEST* request : job->_reads)
    {
        request->_delay = job->GetEffectiveReadDelay();
        request->_requeue.store(1, std::memory_order_release);
    }
    job->_readLock.Unlock();
}

// ---------------------------------------------------------------------------------------------
// Driver

i32 LOADING_JOB::Run(LOADING_QUEUE* queue, i32 depth)
{
    if (_preJob != nullptr)
    {
        if (_preJob->Run(queue, depth) == RUN_BLOCKED)
            return RUN_PROGRESS;
        _finishedPreJob = _preJob;
        _preJob = nullptr;
    }
    if (HasFlag2(JOB_SUSPENDED))
        return RUN_PROGRESS;
    const bool loaded = IsLoaded();
    if (loaded && IsObjectJob() && _instance != nullptr)
    {
        if (COM_DESTROYER* destroyer = COM_DESTROYER::Get())
            destroyer->Rescue(_instance);
    }
    if (loaded || !HasObject() || _stop.load(std::memory_order_acquire) != 0)
    {
        if (_instance != nullptr)
            _instance->ClearFlags(INSTANCE_LOAD_PENDING);
        _subJobLock.Lock();
        ARRAY<LOADING_JOB*> subs;
        subs.Swap(_subJobs);
        _subJobLock.Unlock();
        for (LOADING_JOB* sub : subs)
        {
            RemoveValue(sub->_holders, this);
            sub->_queue = nullptr;
            if (sub->_holders.IsEmpty())
                sub->Release();
        }
        OnDropped();
        return RUN_FINISHED;
    }
    _aliasLock.Lock();
    LOADING_JOB* aliased = _aliased;
    _aliasLock.Unlock();
    if (aliased != nullptr)
    {
        const i32 own = aliased->_priority;
        aliased->_priority = _priority;
        const i32 result = aliased->Run(aliased->_queue, depth);
        aliased->_priority = own;
        return result;
    }
    if (HasFlag(JOB_ABANDONED))
    {
        if (FILE* file = GetFile())
            file->CancelIo();
    }
    i32 result = RUN_BLOCKED;
    if (!HasFlag(JOB_WORK_DONE))
    {
        if (_instance != nullptr)
            _instance->SetFlags(INSTANCE_LOAD_PENDING);
        if (_preJobOf != nullptr && _preJobOf->_instance != nullptr)
            _preJobOf->_instance->SetFlags(INSTANCE_LOAD_PENDING);
        SetFlag(JOB_MARKED_LOADING);
        if (IsGpuDataJob())
        {
            LOADING_STACK* stack = LOADING_STACK::Get();
            if (stack != nullptr && !stack->CountGpuStep())
                return RUN_BLOCKED;
        }
        result = Step(depth);
    }
    return RunSubJobs(queue, depth, result);
}

i32 LOADING_JOB::RunSubJobs(LOADING_QUEUE* queue, i32 depth, i32 result)
{
    _subJobLock.Lock();
    if (!_subJobs.IsEmpty())
    {
        ARRAY<LOADING_JOB*> subs = _subJobs;
        for (LOADING_JOB* sub : subs)
        {
            sub->Lock();
            const i32 subResult = sub->Run(queue, depth + 1);
            sub->Unlock();
            if (subResult == RUN_FINISHED)
            {
                RemoveSubJob(this, sub);
                if (sub->IsObjectJob() && sub->IsLoaded())
                {
                    if (LOADING_STACK* stack = LOADING_STACK::Get())
                        stack->RetireJob(sub);
                }
                else
                {
                    sub->SetFlag2(JOB_WAITING_FOR_PARENT);
                    _completedSubJobs.PushBack(sub);
                }
            }
            else if (subResult == RUN_PROGRESS)
                result = RUN_PROGRESS;
        }
        _subJobLock.Unlock();
        return result;
    }
    _subJobLock.Unlock();
    if (HasFlag2(JOB_WAITING_FOR_PARENT))
        return RUN_FINISHED;
    if (!HasFlag(JOB_WORK_DONE))
        return result;
    _finished.store(1, std::memory_order_release);
    if (_stop.load(std::memory_order_acquire) == 0)
    {
        ClearFlag(JOB_RANGE_SET);
        if (_holders.IsEmpty() && _preJobOf == nullptr)
            FinishTree(this);
    }
    return RUN_FINISHED;
}

void LOADING_JOB::FinishTree(LOADING_JOB* job)
{
    job->_subJobLock.Lock();
    LOADING_STACK* stack = LOADING_STACK::Get();
    for (LOADING_JOB* sub : job->_completedSubJobs)
    {
        FinishTree(sub);
        sub->ClearFlag2(JOB_WAITING_FOR_PARENT);
        if (sub->_holders.IsEmpty() && stack != nullptr)
            stack->RetireJob(sub);
    }
    job->_completedSubJobs.Clear();
    job->_aliasLock.Lock();
    LOADING_JOB* aliased = job->_aliased;
    job->_aliasLock.Unlock();
    if (aliased != nullptr)
        FinishTree(aliased);
    else
    {
        if (LOADING_JOB* pre = job->_finishedPreJob)
        {
            job->_finishedPreJob = nullptr;
            pre->_preJobOf = nullptr;
            FinishTree(pre);
            if (stack != nullptr)
                stack->RetireJob(pre);
        }
        job->AfterChunks();
        job->OnDone();
    }
    job->ClearFlag2(JOB_WAITING_FOR_PARENT);
    job->_subJobLock.Unlock();
}

// ---------------------------------------------------------------------------------------------
// Reads

void LOADING_JOB::AddRead(AIO_REQUEST* request)
{
    _readLock.Lock();
    _reads.PushBack(request);
    _readLock.Unlock();
}

AIO_REQUEST* LOADING_JOB::TakeCompletedRead()
{
    _readLock.Lock();
    AIO_REQUEST* request = nullptr;
    if (!_reads.IsEmpty() && _reads[0]->_done.load(std::memory_order_acquire) != 0)
    {
        request = _reads[0];
        _reads.EraseAt(0);
        _currentRead = request;
    }
    _readLock.Unlock();
    return request;
}

AIO_REQUEST* LOADING_JOB::ReleaseRead(AIO_REQUEST* request)
{
    if (request == nullptr)
        return nullptr;
    _readLock.Lock();
    for (u32 i = 0; i < _reads.GetCount(); ++i)
    {
        if (_reads[i] == request)
        {
            _reads.EraseAt(i);
            break;
        }
    }
    if (_currentRead == request)
        _currentRead = nullptr;
    _readLock.Unlock();
    request->_lock.Lock();
    request->_completion = nullptr;
    request->_pending.store(0, std::memory_order_release);
    request->_lock.Unlock();
    return request;
}

void LOADING_JOB::ReleaseAllReads()
{
    _readLock.Lock();
    ARRAY<AIO_REQUEST*> kept;
    auto drop = [](AIO_REQUEST* request)
    {
        request->_lock.Lock();
        request->_completion = nullptr;
        request->_pending.store(0, std::memory_order_release);
        request->_cancelled.store(1, std::memory_order_release);
        request->_lock.Unlock();
    };
    for (AIO_REQUEST* request : _reads)
    {
        // A read in progress keeps its completion until the reader is done with it.
        if (request->_inFlight.load(std::memory_order_acquire) != 0 &&
            request->_done.load(std::memory_order_acquire) == 0)
            kept.PushBack(request);
        else
            drop(request);
    }
    if (_currentRead != nullptr)
        drop(_currentRead);
    _currentRead = nullptr;
    _reads.Swap(kept);
    _readLock.Unlock();
}

bool LOADING_JOB::CancelReads()
{
    if (!_readLock.TryLock())
        return false;
    for (AIO_REQUEST* request : _reads)
    {
        request->_lock.Lock();
        request->_completion = nullptr;
        request->_cancelled.store(1, std::memory_order_release);
        request->_lock.Unlock();
    }
    _reads.Clear();
    if (_currentRead != nullptr)
    {
        AIO_REQUEST* request = _currentRead;
        request->_lock.Lock();
        request->_completion = nullptr;
        request->_pending.store(0, std::memory_order_release);
        request->_lock.Unlock();
        _currentRead = nullptr;
    }
    _readsCancelled.store(1, std::memory_order_release);
    _readLock.Unlock();
    return true;
}

bool LOADING_JOB::HasReads()
{
    _readLock.Lock();
    const bool any = !_reads.IsEmpty() || _currentRead != nullptr;
    _readLock.Unlock();
    return any;
}

// ---------------------------------------------------------------------------------------------
// In-place block

bool LOADING_JOB::DecompressInPlace()
{
    u8* block = IsGpuDataJob() ? _data : _destination;
    if (block == nullptr || _size < KZIP_HEADER_STORED || std::memcmp(block, "KZIP", 4) != 0)
        return false;
    if (block[4] == 0)
    {
        _destination = block + KZIP_HEADER_STORED;
        _size -= KZIP_HEADER_STORED;
        _offset = 0;
        return false;
    }
    if (_size < KZIP_HEADER_COMPRESSED)
        return false;
    u32 plain = 0;
    std::memcpy(&plain, block + 5, 4);
    plain = ENDIAN::IsSwapping() ? ENDIAN::Reverse32(plain) : plain;
    u8* output = static_cast<u8*>(MEM::Allocate(plain != 0 ? plain : 1));
    uLongf produced = plain;
    if (output == nullptr ||
        uncompress(output, &produced, block + KZIP_HEADER_COMPRESSED, _size - KZIP_HEADER_COMPRESSED) !=
            Z_OK ||
        produced != plain)
    {
        MEM::Free(output);
        return false;
    }
    if (_ownedBuffer != nullptr && !HasFlag(JOB_BUFFER_NOT_OWNED))
        MEM::Free(_ownedBuffer);
    ClearFlag(JOB_BUFFER_NOT_OWNED);
    _ownedBuffer = output;
    _destination = output;
    _size = plain;
    _offset = 0;
    return true;
}
} // namespace LOADING
} // namespace KMT
