// The asynchronous reader: filing, merging, the scheduler and reader threads, and the cache.
#include "data/loading/aio_manager.h"

#include "core/mem.h"
#include "kernel/io/file.h"
#include "kernel/thread.h"
#include "platform/threads/thread_id.h"
#include "platform/time/clock.h"

namespace KMT
{
namespace LOADING
{
std::atomic<u8> AIO_MANAGER::s_noPromotion{0};

namespace
{
constexpr u32 AIO_BUFFER_ALIGNMENT = 16;
constexpr i32 AIO_SCHEDULER_PRIORITY = 2;
constexpr i32 AIO_READ_PRIORITY = 4;

u8* AllocateReadBuffer(u32 size)
{
    return static_cast<u8*>(MEM::AllocateAligned(AIO_BUFFER_ALIGNMENT, size != 0 ? size : 1));
}
} // namespace

double AioNowMilliseconds()
{
    static const i64 frequency = ReadCounterFrequency();
    return static_cast<double>(ReadPerformanceCounter()) * 1000.0 / static_cast<double>(frequency);
}

bool AIO_REQUEST::GoesBefore(AIO_REQUEST* a, AIO_REQUEST* b)
{
    a->_lock.Lock();
    b->_lock.Lock();
    bool before = false;
    if (a->_completion != nullptr && b->_completion != nullptr)
    {
        const i32 pa = a->_completion->_priority.load(std::memory_order_acquire);
        const i32 pb = b->_completion->_priority.load(std::memory_order_acquire);
        if (pa < pb)
            before = true;
        else if (pa == pb)
            before = (pa == 3 || pa == 4 || a->_completion == b->_completion) && b->_created > a->_created;
    }
    b->_lock.Unlock();
    a->_lock.Unlock();
    return before;
}

// ---------------------------------------------------------------------------------------------
// Cache

AIO_READ_CACHE::~AIO_READ_CACHE()
{
    while (AIO_CACHE_BLOCK* block = _blocks.GetHead())
        FreeBlock(_blocks.Unlink(block));
    _total = 0;
}

void AIO_READ_CACHE::FreeBlock(AIO_CACHE_BLOCK* block)
{
    MEM::FreeAligned(block->_data);
    block->~AIO_CACHE_BLOCK();
    MEM::Free(block);
}

AIO_CACHE_BLOCK* AIO_READ_CACHE::Find(FILE* file, u32 offset, u32 size)
{
    for (AIO_CACHE_BLOCK* block = _blocks.GetHead(); block != nullptr;
         block = INTRUSIVE_LIST<AIO_CACHE_BLOCK>::Next(block))
    {
        if (block->_file == file && offset >= block->_offset &&
            static_cast<u64>(offset) + size <= static_cast<u64>(block->_offset) + block->_size)
        {
            _blocks.Unlink(block);
            _blocks.PushBack(block);
            return block;
        }
    }
    return nullptr;
}

bool AIO_READ_CACHE::TryServe(AIO_REQUEST* request)
{
    SpinAcquireFlag(_flag);
    AIO_CACHE_BLOCK* block = Find(request->_file, request->_offset, request->_size);
    const bool hit = block != nullptr && block->_valid.load(std::memory_order_acquire) != 0;
    if (hit)
    {
        block->_references.fetch_add(1, std::memory_order_acq_rel);
        request->_destination = block->_data + (request->_offset - block->_offset);
        request->_needsBuffer = 0;
        request->_cacheBlock = block;
    }
    SpinReleaseFlag(_flag);
    return hit;
}

bool AIO_READ_CACHE::EvictOne()
{
    for (AIO_CACHE_BLOCK* block = _blocks.GetHead(); block != nullptr;
         block = INTRUSIVE_LIST<AIO_CACHE_BLOCK>::Next(block))
    {
        if (block->_references.load(std::memory_order_acquire) == 0)
        {
            _total -= block->_size;
            FreeBlock(_blocks.Unlink(block));
            return true;
        }
    }
    return false;
}

AIO_CACHE_BLOCK* AIO_READ_CACHE::Insert(FILE* file, u32 offset, u32 size)
{
    SpinAcquireFlag(_flag);
    while (static_cast<u64>(_total) + size > _limit)
    {
        if (!EvictOne())
        {
            SpinReleaseFlag(_flag);
            return nullptr;
        }
    }
    void* memory = MEM::Allocate(sizeof(AIO_CACHE_BLOCK));
    AIO_CACHE_BLOCK* block = new (memory) AIO_CACHE_BLOCK();
    block->_file = file;
    block->_offset = offset;
    block->_size = size;
    block->_data = AllocateReadBuffer(size);
    _blocks.PushBack(block);
    _total += size;
    SpinReleaseFlag(_flag);
    return block;
}

void AIO_READ_CACHE::RemoveFile(FILE* file)
{
    SpinAcquireFlag(_flag);
    AIO_CACHE_BLOCK* block = _blocks.GetHead();
    while (block != nullptr)
    {
        AIO_CACHE_BLOCK* next = INTRUSIVE_LIST<AIO_CACHE_BLOCK>::Next(block);
        // A block still read into or referenced is only forgotten: its last user frees it.
        if (block->_file == file)
        {
            _total -= block->_size;
            _blocks.Unlink(block);
            if (block->_references.load(std::memory_order_acquire) == 0)
                FreeBlock(block);
            else
                block->_file = nullptr;
        }
        block = next;
    }
    SpinReleaseFlag(_flag);
}

u32 AIO_READ_CACHE::GetBlockCount()
{
    SpinAcquireFlag(_flag);
    const u32 count = static_cast<u32>(_blocks.GetCount());
    SpinReleaseFlag(_flag);
    return count;
}

// ---------------------------------------------------------------------------------------------
// Requests

AIO_MANAGER::AIO_MANAGER() = default;

AIO_MANAGER::~AIO_MANAGER()
{
    StopThreads();
}

bool AIO_MANAGER::StartThreads()
{
    _schedulerRunning.store(1, std::memory_order_release);
    _schedulerThread =
        CreateNamedThread(&AIO_MANAGER::SchedulerThreadMain, this, "Aio Scheduler", AIO_SCHEDULER_PRIORITY);
    _readRunning.store(1, std::memory_order_release);
    _readThread = CreateNamedThread(&AIO_MANAGER::ReadThreadMain, this, "Aio Read", AIO_READ_PRIORITY);
    if (_schedulerThread == 0 || _readThread == 0)
    {
        StopThreads();
        return false;
    }
    return true;
}

void AIO_MANAGER::StopThreads()
{
    if (_schedulerThread != 0)
    {
        _schedulerRunning.store(0, std::memory_order_release);
        _schedulerSemaphore.Post();
        WaitForThread(_schedulerThread);
        _schedulerThread = 0;
    }
    if (_readThread != 0)
    {
        _readRunning.store(0, std::memory_order_release);
        _readSemaphore.Post();
        WaitForThread(_readThread);
        _readThread = 0;
    }
    FreeAll();
}

void AIO_MANAGER::FreeAll()
{
    auto free = [this](AIO_REQUEST* request)
    {
        if (request->_ownedBuffer != nullptr)
            MEM::FreeAligned(request->_ownedBuffer);
        if (request->_cacheBlock != nullptr)
            request->_cacheBlock->_references.fetch_sub(1, std::memory_order_acq_rel);
        request->~AIO_REQUEST();
        MEM::Free(request);
        _alive.fetch_sub(1, std::memory_order_acq_rel);
    };
    for (ARRAY<AIO_REQUEST*>& submissions : _submissions)
    {
        for (AIO_REQUEST* request : submissions)
            free(request);
        submissions.Clear();
    }
    for (INTRUSIVE_LIST<AIO_REQUEST>& list : _lists)
    {
        while (AIO_REQUEST* request = list.GetHead())
            free(list.Unlink(request));
    }
    while (AIO_REQUEST* request = _inFlight.GetHead())
        free(_inFlight.Unlink(request));
    _batches[0].Clear();
    _batches[1].Clear();
    _countedFiles.Clear();
    _fileCounts.Clear();
}

void AIO_MANAGER::CountFile(FILE* file, i32 delta)
{
    // Caller holds the submission lock.
    for (u32 i = 0; i < _countedFiles.GetCount(); ++i)
    {
        if (_countedFiles[i] == file)
        {
            _fileCounts[i] = static_cast<u32>(static_cast<i32>(_fileCounts[i]) + delta);
            if (_fileCounts[i] == 0)
            {
                _countedFiles.EraseAt(i);
                _fileCounts.EraseAt(i);
            }
            return;
        }
    }
    if (delta > 0)
    {
        _countedFiles.PushBack(file);
        _fileCounts.PushBack(static_cast<u32>(delta));
    }
}

u32 AIO_MANAGER::GetOutstandingCount(FILE* file)
{
    _submissionLock.Lock();
    u32 count = 0;
    for (u32 i = 0; i < _countedFiles.GetCount(); ++i)
    {
        if (_countedFiles[i] == file)
            count = _fileCounts[i];
    }
    _submissionLock.Unlock();
    return count;
}

AIO_REQUEST* AIO_MANAGER::CreateRequest(FILE* file, u8* destination, u32 offset, u32 size, float delay,
                                        bool cacheable, AIO_COMPLETION* completion, i32 instanceId)
{
    void* memory = MEM::Allocate(sizeof(AIO_REQUEST));
    AIO_REQUEST* request = new (memory) AIO_REQUEST();
    _alive.fetch_add(1, std::memory_order_acq_rel);
    request->_size = size;
    request->_offset = offset;
    request->_delay = delay;
    request->_destination = destination;
    request->_completion = completion;
    request->_file = file;
    request->_cacheable = cacheable ? 1 : 0;
    request->_instanceId = instanceId;
    request->_needsBuffer = destination == nullptr ? 1 : 0;
    if (cacheable && _cache._disabled.load(std::memory_order_acquire) == 0 && destination == nullptr &&
        _cache.TryServe(request))
    {
        request->_lock.Lock();
        if (request->_completion != nullptr && request->_completion->_callback != nullptr)
            request->_completion->_callback(request->_completion->_user, request);
        request->_done.store(1, std::memory_order_release);
        request->_lock.Unlock();
    }
    request->_created = AioNowMilliseconds();
    Submit(request);
    return request;
}

void AIO_MANAGER::Submit(AIO_REQUEST* request)
{
    _submissionLock.Lock();
    if (request->_done.load(std::memory_order_acquire) == 0)
        CountFile(request->_file, 1);
    _submissions[_submissionIndex].PushBack(request);
    _submissionLock.Unlock();
    _schedulerSemaphore.Post();
}

void AIO_MANAGER::SetPaused(bool paused)
{
    _paused.store(paused ? 1 : 0, std::memory_order_release);
    if (!paused)
        _schedulerSemaphore.Post();
}

void AIO_MANAGER::RemoveFile(FILE* file)
{
    _cache.RemoveFile(file);
    // The scheduler owns the lists: cancelling is a byte it acts on in its next pass.
    _submissionLock.Lock();
    for (ARRAY<AIO_REQUEST*>& submissions : _submissions)
    {
        for (AIO_REQUEST* request : submissions)
        {
            if (request->_file == file)
                request->_cancelled.store(1, std::memory_order_release);
        }
    }
    _submissionLock.Unlock();
    _cancelFile.store(file, std::memory_order_release);
    _schedulerSemaphore.Post();
    // Wait until the scheduler has cancelled what it holds and the reader is past the file.
    while (_cancelFile.load(std::memory_order_acquire) != nullptr && _schedulerThread != 0)
        YieldThread();
}

bool AIO_MANAGER::IsBusy()
{
    return _alive.load(std::memory_order_acquire) != 0;
}

// ---------------------------------------------------------------------------------------------
// Scheduler

void AIO_MANAGER::ToInFlight(AIO_REQUEST* request)
{
    if (request->_reapListed == 0)
    {
        request->_reapListed = 1;
        _inFlight.PushBack(request);
    }
}

void AIO_MANAGER::InsertNormal(AIO_REQUEST* request)
{
    INTRUSIVE_LIST<AIO_REQUEST>& list = _lists[AIO_LIST_NORMAL];
    // A job's reads arrive in order: one that goes after the tail is appended without a walk.
    AIO_REQUEST* tail = list.GetTail();
    if (tail != nullptr && AIO_REQUEST::GoesBefore(tail, request))
    {
        list.PushBack(request);
        return;
    }
    AIO_REQUEST* node = list.GetHead();
    while (node != nullptr && AIO_REQUEST::GoesBefore(node, request))
        node = INTRUSIVE_LIST<AIO_REQUEST>::Next(node);
    list.InsertBefore(node, request);
}

void AIO_MANAGER::Dispatch(AIO_REQUEST* request)
{
    if (request->_done.load(std::memory_order_acquire) != 0)
    {
        ToInFlight(request);
        return;
    }
    request->_lock.Lock();
    AIO_COMPLETION* completion = request->_completion;
    const i32 priority = completion != nullptr ? completion->_priority.load(std::memory_order_acquire) : -1;
    request->_lock.Unlock();
    if (completion == nullptr)
    {
        // Released by its job before it was filed: reaped like a cancelled one.
        request->_cancelled.store(1, std::memory_order_release);
        request->_list = AIO_LIST_NONE;
        ToInFlight(request);
        return;
    }
    if (priority <= 0)
    {
        INTRUSIVE_LIST<AIO_REQUEST>& list = _lists[AIO_LIST_URGENT];
        AIO_REQUEST* node = list.GetHead();
        while (node != nullptr && node->_completion == completion && node->_created <= request->_created)
            node = INTRUSIVE_LIST<AIO_REQUEST>::Next(node);
        list.InsertBefore(node, request);
        request->_list = AIO_LIST_URGENT;
    }
    else if (request->_delay != 0.0f)
    {
        INTRUSIVE_LIST<AIO_REQUEST>& list = _lists[AIO_LIST_DEFERRED];
        AIO_REQUEST* node = list.GetHead();
        while (node != nullptr && !(node->_file > request->_file ||
                                    (node->_file == request->_file && node->_offset >= request->_offset)))
            node = INTRUSIVE_LIST<AIO_REQUEST>::Next(node);
        list.InsertBefore(node, request);
        request->_list = AIO_LIST_DEFERRED;
    }
    else
    {
        InsertNormal(request);
        request->_list = AIO_LIST_NORMAL;
    }
}

void AIO_MANAGER::Reap()
{
    AIO_REQUEST* request = _inFlight.GetHead();
    while (request != nullptr)
    {
        AIO_REQUEST* next = INTRUSIVE_LIST<AIO_REQUEST>::Next(request);
        const bool inFlight = request->_inFlight.load(std::memory_order_acquire) != 0;
        const bool held = request->_pending.load(std::memory_order_acquire) != 0 &&
                          request->_cancelled.load(std::memory_order_acquire) == 0;
        bool keep = inFlight || held;
        if (!keep && request->_ownedBuffer != nullptr &&
            request->_bufferReferences.load(std::memory_order_acquire) > 1)
            keep = true;
        if (!keep)
        {
            if (request->_leader != nullptr)
                request->_leader->_bufferReferences.fetch_sub(1, std::memory_order_acq_rel);
            if (request->_ownedBuffer != nullptr)
                MEM::FreeAligned(request->_ownedBuffer);
            if (request->_cacheBlock != nullptr)
                request->_cacheBlock->_references.fetch_sub(1, std::memory_order_acq_rel);
            if (request->_done.load(std::memory_order_acquire) == 0)
            {
                _submissionLock.Lock();
                CountFile(request->_file, -1);
                _submissionLock.Unlock();
            }
            _inFlight.Unlink(request);
            request->_lock.Lock();
            request->_lock.Unlock();
            request->~AIO_REQUEST();
            MEM::Free(request);
            _alive.fetch_sub(1, std::memory_order_acq_rel);
        }
        request = next;
    }
}

void AIO_MANAGER::BuildAndStartBatch(u32 listIndex)
{
    INTRUSIVE_LIST<AIO_REQUEST>& list = _lists[listIndex];
    // Built while the reader may still work through the other batch.
    ARRAY<AIO_REQUEST*>& batch = _batches[_buildingBatch];
    batch.Clear();
    AIO_REQUEST* first = list.GetHead();
    while (first != nullptr && first->_cancelled.load(std::memory_order_acquire) != 0)
        first = INTRUSIVE_LIST<AIO_REQUEST>::Next(first);
    if (first == nullptr)
        return;
    batch.PushBack(first);
    bool cacheable = first->_cacheable != 0;
    u64 span = first->_size;
    AIO_REQUEST* last = first;
    for (AIO_REQUEST* node = INTRUSIVE_LIST<AIO_REQUEST>::Next(first); node != nullptr;
         node = INTRUSIVE_LIST<AIO_REQUEST>::Next(node))
    {
        if (node->_cancelled.load(std::memory_order_acquire) != 0)
            continue;
        const u64 lastEnd = static_cast<u64>(last->_offset) + last->_size;
        if (last->_needsBuffer == 0 || node->_needsBuffer == 0 || node->_file != last->_file ||
            node->_offset < lastEnd || node->_offset - lastEnd > MERGE_GAP || span >= BATCH_LIMIT)
            break;
        span = static_cast<u64>(node->_offset) + node->_size - first->_offset;
        cacheable = cacheable || node->_cacheable != 0;
        batch.PushBack(node);
        last = node;
    }
    for (AIO_REQUEST* request : batch)
    {
        request->_inFlight.store(1, std::memory_order_release);
        list.Unlink(request);
        request->_reapListed = 1;
        _inFlight.PushBack(request);
    }
    u32 size = first->_size;
    if (first->_needsBuffer != 0)
    {
        size = static_cast<u32>(span);
        AIO_CACHE_BLOCK* block = nullptr;
        if (cacheable && _cache._disabled.load(std::memory_order_acquire) == 0)
            block = _cache.Insert(first->_file, first->_offset, size);
        if (block != nullptr)
        {
            block->_references.fetch_add(1, std::memory_order_acq_rel);
            first->_cacheBlock = block;
            first->_destination = block->_data;
        }
        else
        {
            first->_ownedBuffer = AllocateReadBuffer(size);
            first->_bufferReferences.store(1, std::memory_order_release);
            first->_destination = first->_ownedBuffer;
        }
        first->_needsBuffer = 0;
        AIO_REQUEST* previous = first;
        for (u32 i = 1; i < batch.GetCount(); ++i)
        {
            AIO_REQUEST* member = batch[i];
            member->_needsBuffer = 0;
            member->_destination = previous->_destination + (member->_offset - previous->_offset);
            if (block != nullptr)
            {
                block->_references.fetch_add(1, std::memory_order_acq_rel);
                member->_cacheBlock = block;
            }
            else
            {
                first->_bufferReferences.fetch_add(1, std::memory_order_acq_rel);
                member->_leader = first;
            }
            previous = member;
        }
    }
    while (_readBusy.load(std::memory_order_acquire) != 0)
        YieldThread();
    _readBuffer = first->_destination;
    _readFile = first->_file;
    _readOffset = first->_offset;
    _readSize = size;
    _readingBatch = _buildingBatch;
    _buildingBatch ^= 1;
    _readBusy.store(1, std::memory_order_release);
    _readSemaphore.Post();
}

void AIO_MANAGER::SchedulerPass()
{
    Reap();
    for (INTRUSIVE_LIST<AIO_REQUEST>& list : _lists)
    {
        AIO_REQUEST* request = list.GetHead();
        while (request != nullptr)
        {
            AIO_REQUEST* next = INTRUSIVE_LIST<AIO_REQUEST>::Next(request);
            if (request->_cancelled.load(std::memory_order_acquire) != 0)
            {
                list.Unlink(request);
                request->_list = AIO_LIST_NONE;
                ToInFlight(request);
            }
            else if (request->_requeue.load(std::memory_order_acquire) != 0)
            {
                list.Unlink(request);
                request->_requeue.store(0, std::memory_order_release);
                Dispatch(request);
            }
            request = next;
        }
    }
    _submissionLock.Lock();
    ARRAY<AIO_REQUEST*>& filled = _submissions[_submissionIndex];
    _submissionIndex ^= 1;
    _submissionLock.Unlock();
    for (AIO_REQUEST* request : filled)
    {
        if (request->_cancelled.load(std::memory_order_acquire) != 0)
        {
            request->_pending.store(0, std::memory_order_release);
            ToInFlight(request);
        }
        else
            Dispatch(request);
    }
    filled.Clear();
    if (FILE* file = _cancelFile.load(std::memory_order_acquire))
    {
        for (INTRUSIVE_LIST<AIO_REQUEST>& list : _lists)
        {
            for (AIO_REQUEST* request = list.GetHead(); request != nullptr;
                 request = INTRUSIVE_LIST<AIO_REQUEST>::Next(request))
            {
                if (request->_file == file)
                    request->_cancelled.store(1, std::memory_order_release);
            }
        }
        while (_readBusy.load(std::memory_order_acquire) != 0)
            YieldThread();
        _cancelFile.store(nullptr, std::memory_order_release);
    }
    if (s_noPromotion.load(std::memory_order_acquire) == 0)
    {
        const double now = AioNowMilliseconds();
        INTRUSIVE_LIST<AIO_REQUEST>& deferred = _lists[AIO_LIST_DEFERRED];
        AIO_REQUEST* request = deferred.GetHead();
        while (request != nullptr)
        {
            AIO_REQUEST* next = INTRUSIVE_LIST<AIO_REQUEST>::Next(request);
            if (request->_cancelled.load(std::memory_order_acquire) == 0 &&
                now - request->_created >= static_cast<double>(request->_delay))
            {
                deferred.Unlink(request);
                request->_promoted.store(1, std::memory_order_release);
                request->_list = AIO_LIST_NORMAL;
                InsertNormal(request);
            }
            request = next;
        }
    }
    u32 chosen = AIO_LIST_NONE;
    if (_lists[AIO_LIST_URGENT].GetCount() != 0)
        chosen = AIO_LIST_URGENT;
    else if (_paused.load(std::memory_order_acquire) != 0)
        YieldThread();
    else if (_lists[AIO_LIST_NORMAL].GetCount() != 0)
        chosen = AIO_LIST_NORMAL;
    else if (_lists[AIO_LIST_DEFERRED].GetCount() != 0)
        chosen = AIO_LIST_DEFERRED;
    if (chosen != AIO_LIST_NONE)
        BuildAndStartBatch(chosen);
}

u32 AIO_MANAGER::SchedulerThreadMain(void* argument)
{
    AIO_MANAGER* manager = static_cast<AIO_MANAGER*>(argument);
    while (manager->_schedulerRunning.load(std::memory_order_acquire) != 0)
    {
        manager->_schedulerSemaphore.Wait();
        if (manager->_schedulerRunning.load(std::memory_order_acquire) == 0)
            break;
        manager->SchedulerPass();
        bool queued = false;
        for (const INTRUSIVE_LIST<AIO_REQUEST>& list : manager->_lists)
            queued = queued || list.GetCount() != 0;
        manager->_submissionLock.Lock();
        queued = queued || !manager->_submissions[0].IsEmpty() || !manager->_submissions[1].IsEmpty();
        manager->_submissionLock.Unlock();
        if (!queued && manager->_inFlight.GetCount() == 0)
            continue;
        // Requests still wait for their jobs to let them go: come back after a while. Queued
        // requests are served at once (the next batch waits for the reader in its build step).
        if (!queued || (manager->_paused.load(std::memory_order_acquire) != 0 &&
                        manager->_lists[AIO_LIST_URGENT].GetCount() == 0))
            SleepMilliseconds(1);
        manager->_schedulerSemaphore.Post();
    }
    return 0;
}

void AIO_MANAGER::PerformRead()
{
    u32 count = 0;
    const bool ok =
        _readFile != nullptr && _readFile->ReadAtOnce(_readBuffer, _readOffset, _readSize, &count, true);
    bool complete = ok && count == _readSize;
    // A short first answer is not the end: positional reads may come back in pieces.
    while (ok && !complete && count < _readSize)
    {
        u32 more = 0;
        if (!_readFile->ReadAtOnce(_readBuffer + count, _readOffset + count, _readSize - count, &more,
                                   true) ||
            more == 0)
            break;
        count += more;
        complete = count == _readSize;
    }
    _reads.fetch_add(1, std::memory_order_relaxed);
    ARRAY<AIO_REQUEST*>& batch = _batches[_readingBatch];
    if (!batch.IsEmpty() && batch[0]->_cacheBlock != nullptr && complete)
        batch[0]->_cacheBlock->_valid.store(1, std::memory_order_release);
    for (AIO_REQUEST* request : batch)
    {
        if (!complete)
            request->_error.store(1, std::memory_order_release);
        _submissionLock.Lock();
        CountFile(request->_file, -1);
        _submissionLock.Unlock();
        request->_lock.Lock();
        if (request->_completion != nullptr && request->_completion->_callback != nullptr)
            request->_completion->_callback(request->_completion->_user, request);
        request->_done.store(1, std::memory_order_release);
        request->_inFlight.store(0, std::memory_order_release);
        request->_lock.Unlock();
    }
    batch.Clear();
}

u32 AIO_MANAGER::ReadThreadMain(void* argument)
{
    AIO_MANAGER* manager = static_cast<AIO_MANAGER*>(argument);
    while (manager->_readRunning.load(std::memory_order_acquire) != 0)
    {
        manager->_readSemaphore.Wait();
        if (manager->_readBusy.load(std::memory_order_acquire) == 0)
            continue;
        manager->PerformRead();
        manager->_readBusy.store(0, std::memory_order_release);
        manager->_schedulerSemaphore.Post();
    }
    return 0;
}
} // namespace LOADING
} // namespace KMT
