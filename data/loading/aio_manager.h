// The asynchronous reader of the loading machinery: requests filed by urgency and delay, merged
// per file into reads of up to 2 MiB, read one at a time on "Aio Read", and a bounded read cache.
#pragma once

#include "core/array.h"
#include "core/list.h"
#include "core/spin_lock.h"
#include "core/types.h"
#include "core/wait_objects.h"

#include <atomic>

namespace KMT
{
class FILE;

namespace LOADING
{
struct AIO_REQUEST;

// Shared by every read of one job: priority 0 is urgent, a negative one is never filed.
struct AIO_COMPLETION
{
    void (*_callback)(void* user, AIO_REQUEST* request) = nullptr;
    void* _user = nullptr;
    std::atomic<i32> _priority{-1};
};

struct AIO_CACHE_BLOCK : INTRUSIVE_LINK
{
    FILE* _file = nullptr;
    u32 _offset = 0;
    u32 _size = 0;
    std::atomic<u8> _valid{0};
    std::atomic<i32> _references{0};
    u8* _data = nullptr;
};

enum AIO_LIST : u32
{
    AIO_LIST_URGENT,
    AIO_LIST_NORMAL,
    AIO_LIST_DEFERRED,
    AIO_LIST_COUNT,
    AIO_LIST_NONE = 0xFFFFFFFFu,
};

struct AIO_REQUEST : INTRUSIVE_LINK
{
    u32 _list = AIO_LIST_NONE;
    u32 _size = 0;
    u32 _offset = 0;
    float _delay = 0.0f;
    double _created = 0.0;
    u8* _destination = nullptr;
    u8* _ownedBuffer = nullptr;
    std::atomic<i32> _bufferReferences{0};
    AIO_REQUEST* _leader = nullptr;
    u8 _needsBuffer = 0;
    AIO_CACHE_BLOCK* _cacheBlock = nullptr;
    u8 _cacheable = 0;
    AIO_COMPLETION* _completion = nullptr;
    SPIN_LOCK _lock;
    FILE* _file = nullptr;
    i32 _kind = 1;
    i32 _instanceId = 0;
    std::atomic<u8> _error{0};
    std::atomic<u8> _promoted{0};
    std::atomic<u8> _cancelled{0};
    std::atomic<u8> _requeue{0};
    std::atomic<u8> _done{0};
    std::atomic<u8> _pending{1};
    std::atomic<u8> _inFlight{0};
    // Set once the scheduler has seen it in the in-flight list (reaped there).
    u8 _reapListed = 0;

    // Whether a goes before b in the normal list (both locks are taken here).
    static bool GoesBefore(AIO_REQUEST* a, AIO_REQUEST* b);
};

class AIO_READ_CACHE
{
public:
    static constexpr u32 LIMIT = 0x40000000u;

    ~AIO_READ_CACHE();
    // A valid block holding [offset, offset + size) of the file serves the request at once.
    bool TryServe(AIO_REQUEST* request);
    // A new, not yet valid block for a batch; null when no room can be made.
    AIO_CACHE_BLOCK* Insert(FILE* file, u32 offset, u32 size);
    void RemoveFile(FILE* file);
    u32 GetTotal() const { return _total; }
    u32 GetBlockCount();

    std::atomic<u8> _disabled{0};
    // Bound on the bytes kept (tests lower it).
    u32 _limit = LIMIT;

private:
    AIO_CACHE_BLOCK* Find(FILE* file, u32 offset, u32 size);
    bool EvictOne();
    static void FreeBlock(AIO_CACHE_BLOCK* block);

    SPIN_FLAG _flag;
    INTRUSIVE_LIST<AIO_CACHE_BLOCK> _blocks; // least recently used first
    u32 _total = 0;
};

class AIO_MANAGER
{
public:
    static constexpr u32 MERGE_GAP = 0x10000;
    static constexpr u32 BATCH_LIMIT = 0x200000;

    AIO_MANAGER();
    ~AIO_MANAGER();
    AIO_MANAGER(const AIO_MANAGER&) = delete;
    AIO_MANAGER& operator=(const AIO_MANAGER&) = delete;

    // Starts "Aio Scheduler" and "Aio Read"; false when the system refuses a thread.
    bool StartThreads();
    // Clears the running bytes, posts both semaphores and joins the threads; every request
    // left is freed (its completion is not called).
    void StopThreads();

    // A new request, already submitted (or already done when the cache served it).
    AIO_REQUEST* CreateRequest(FILE* file, u8* destination, u32 offset, u32 size, float delay, bool cacheable,
                               AIO_COMPLETION* completion, i32 instanceId);
    void Submit(AIO_REQUEST* request);

    // Only the urgent list is served while paused.
    void SetPaused(bool paused);
    bool IsPaused() const { return _paused.load(std::memory_order_acquire) != 0; }

    // Drops the file's cached blocks and cancels the reads still wanted from it.
    void RemoveFile(FILE* file);
    // Outstanding (submitted, not yet completed) requests of a file.
    u32 GetOutstandingCount(FILE* file);

    AIO_READ_CACHE& GetCache() { return _cache; }
    // Reads performed and requests completed by them: merged requests share one read.
    u64 GetReadCount() const { return _reads.load(std::memory_order_relaxed); }
    // True while a request is anywhere between submission and freeing.
    bool IsBusy();
    u32 GetSchedulerThreadId() const { return _schedulerThread; }
    u32 GetReadThreadId() const { return _readThread; }

    // Jobs hold this while they create a group of reads so that the group is filed together.
    SPIN_FLAG _submissionFlag;
    // Set by loading controllers and movies: deferred reads are not promoted.
    static std::atomic<u8> s_noPromotion;

private:
    static u32 SchedulerThreadMain(void* argument);
    static u32 ReadThreadMain(void* argument);
    void SchedulerPass();
    void Dispatch(AIO_REQUEST* request);
    void InsertNormal(AIO_REQUEST* request);
    void ToInFlight(AIO_REQUEST* request);
    void Reap();
    void BuildAndStartBatch(u32 list);
    void PerformRead();
    void CountFile(FILE* file, i32 delta);
    void FreeAll();

    SEMAPHORE _schedulerSemaphore{true};
    std::atomic<u8> _schedulerRunning{0};
    u32 _schedulerThread = 0;
    SPIN_LOCK _submissionLock;
    u32 _submissionIndex = 0;
    ARRAY<AIO_REQUEST*> _submissions[2];
    INTRUSIVE_LIST<AIO_REQUEST> _lists[AIO_LIST_COUNT];
    INTRUSIVE_LIST<AIO_REQUEST> _inFlight;
    ARRAY<AIO_REQUEST*> _batches[2];
    u32 _readingBatch = 0;
    u32 _buildingBatch = 1;
    SEMAPHORE _readSemaphore{false};
    std::atomic<u8> _readRunning{0};
    u32 _readThread = 0;
    std::atomic<u8> _readBusy{0};
    u8* _readBuffer = nullptr;
    FILE* _readFile = nullptr;
    u32 _readOffset = 0;
    u32 _readSize = 0;
    std::atomic<u8> _paused{0};
    AIO_READ_CACHE _cache;
    // Outstanding requests per file (under the submission lock).
    ARRAY<FILE*> _countedFiles;
    ARRAY<u32> _fileCounts;
    std::atomic<u64> _reads{0};
    std::atomic<i32> _alive{0};
    // A file whose queued reads the scheduler cancels in its next pass.
    std::atomic<FILE*> _cancelFile{nullptr};
};

// Milliseconds since the clock's start, from the performance counter.
double AioNowMilliseconds();
} // namespace LOADING
} // namespace KMT
